// The read transformations the recovery client uses: palette and grey
// expansion, grey to RGB, compositing over a background, 16 to 8 bits,
// B-G-R order and a filler byte, applied to each row in the classic order,
// plus the replication that spreads an Adam7 pass's pixels over the row.
// Gamma correction is not applied: no gamma tables are built, so the
// background is composited with the samples as they are.
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {
namespace {

png_byte composite8(unsigned fg, unsigned alpha, unsigned bg) {
    png_uint_16 temp = png_uint_16(fg * alpha + bg * (255 - alpha) + 128);
    return png_byte((temp + (temp >> 8)) >> 8);
}

png_uint_16 composite16(png_uint_32 fg, png_uint_32 alpha, png_uint_32 bg) {
    png_uint_32 temp = fg * alpha + bg * (65535u - alpha) + 32768u;
    return png_uint_16((temp + (temp >> 16)) >> 16);
}

void setRowSize(png_row_infop ri) {
    ri->pixel_depth = png_byte(ri->channels * ri->bit_depth);
    ri->rowbytes = png_uint_32(png_rowbytes(ri->pixel_depth, ri->width));
}

void doExpandPalette(png_row_infop ri, png_bytep row, png_colorp palette, png_bytep trans, int num_trans) {
    if (ri->color_type != PNG_COLOR_TYPE_PALETTE || palette == nullptr) return;
    png_uint_32 width = ri->width;
    if (ri->bit_depth < 8) {
        unsigned depth = ri->bit_depth;
        if (depth != 1 && depth != 2 && depth != 4) return;
        unsigned per_byte = 8 / depth, mask = (1u << depth) - 1;
        for (png_uint_32 i = width; i-- > 0;) {
            unsigned shift = 8 - depth - (i % per_byte) * depth;
            row[i] = png_byte((row[i / per_byte] >> shift) & mask);
        }
        ri->bit_depth = 8;
        ri->pixel_depth = 8;
        ri->rowbytes = width;
    }
    if (ri->bit_depth != 8) return;
    if (num_trans > 0 && trans != nullptr) {
        for (png_uint_32 i = width; i-- > 0;) {
            png_byte idx = row[i];
            png_bytep dp = row + size_t(i) * 4;
            dp[3] = int(idx) >= num_trans ? 0xff : trans[idx];
            dp[2] = palette[idx].blue;
            dp[1] = palette[idx].green;
            dp[0] = palette[idx].red;
        }
        ri->bit_depth = 8;
        ri->channels = 4;
        ri->color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    } else {
        for (png_uint_32 i = width; i-- > 0;) {
            png_byte idx = row[i];
            png_bytep dp = row + size_t(i) * 3;
            dp[2] = palette[idx].blue;
            dp[1] = palette[idx].green;
            dp[0] = palette[idx].red;
        }
        ri->bit_depth = 8;
        ri->channels = 3;
        ri->color_type = PNG_COLOR_TYPE_RGB;
    }
    setRowSize(ri);
}

void doExpand(png_row_infop ri, png_bytep row, png_color_16p trans_value) {
    png_uint_32 width = ri->width;
    if (ri->color_type == PNG_COLOR_TYPE_GRAY) {
        png_uint_16 gray = png_uint_16(trans_value ? trans_value->gray : 0);
        if (ri->bit_depth < 8) {
            unsigned depth = ri->bit_depth;
            if (depth != 1 && depth != 2 && depth != 4) return;
            unsigned per_byte = 8 / depth, mask = (1u << depth) - 1;
            unsigned scale = depth == 1 ? 0xff : depth == 2 ? 0x55 : 0x11;
            gray = png_uint_16(gray * scale);
            for (png_uint_32 i = width; i-- > 0;) {
                unsigned shift = 8 - depth - (i % per_byte) * depth;
                row[i] = png_byte(((row[i / per_byte] >> shift) & mask) * scale);
            }
            ri->bit_depth = 8;
            ri->pixel_depth = 8;
            ri->rowbytes = width;
        }
        if (trans_value != nullptr) {
            if (ri->bit_depth == 8) {
                for (png_uint_32 i = width; i-- > 0;) {
                    png_byte v = row[i];
                    row[2 * size_t(i) + 1] = v == (gray & 0xff) ? 0 : 0xff;
                    row[2 * size_t(i)] = v;
                }
            } else if (ri->bit_depth == 16) {
                for (png_uint_32 i = width; i-- > 0;) {
                    png_byte hi = row[2 * size_t(i)], lo = row[2 * size_t(i) + 1];
                    bool match = hi == ((gray >> 8) & 0xff) && lo == (gray & 0xff);
                    png_bytep dp = row + 4 * size_t(i);
                    dp[3] = dp[2] = match ? 0 : 0xff;
                    dp[1] = lo;
                    dp[0] = hi;
                }
            } else {
                return;
            }
            ri->color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
            ri->channels = 2;
            setRowSize(ri);
        }
    } else if (ri->color_type == PNG_COLOR_TYPE_RGB && trans_value != nullptr) {
        if (ri->bit_depth == 8) {
            for (png_uint_32 i = width; i-- > 0;) {
                png_bytep sp = row + 3 * size_t(i);
                png_byte r = sp[0], g = sp[1], b = sp[2];
                png_bytep dp = row + 4 * size_t(i);
                dp[3] = (r == trans_value->red && g == trans_value->green && b == trans_value->blue) ? 0 : 0xff;
                dp[2] = b;
                dp[1] = g;
                dp[0] = r;
            }
        } else if (ri->bit_depth == 16) {
            for (png_uint_32 i = width; i-- > 0;) {
                png_byte s[6];
                std::memcpy(s, row + 6 * size_t(i), 6);
                bool match = png_get_uint_16(s) == trans_value->red && png_get_uint_16(s + 2) == trans_value->green &&
                             png_get_uint_16(s + 4) == trans_value->blue;
                png_bytep dp = row + 8 * size_t(i);
                std::memcpy(dp, s, 6);
                dp[6] = dp[7] = match ? 0 : 0xff;
            }
        } else {
            return;
        }
        ri->color_type = PNG_COLOR_TYPE_RGB_ALPHA;
        ri->channels = 4;
        setRowSize(ri);
    }
}

void doGrayToRgb(png_row_infop ri, png_bytep row) {
    if (ri->bit_depth < 8 || (ri->color_type & PNG_COLOR_MASK_COLOR)) return;
    png_uint_32 width = ri->width;
    if (ri->color_type == PNG_COLOR_TYPE_GRAY) {
        if (ri->bit_depth == 8) {
            for (png_uint_32 i = width; i-- > 0;) {
                png_byte g = row[i];
                png_bytep dp = row + 3 * size_t(i);
                dp[0] = dp[1] = dp[2] = g;
            }
        } else if (ri->bit_depth == 16) {
            for (png_uint_32 i = width; i-- > 0;) {
                png_byte hi = row[2 * size_t(i)], lo = row[2 * size_t(i) + 1];
                png_bytep dp = row + 6 * size_t(i);
                dp[0] = dp[2] = dp[4] = hi;
                dp[1] = dp[3] = dp[5] = lo;
            }
        } else {
            return;
        }
    } else if (ri->color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (ri->bit_depth == 8) {
            for (png_uint_32 i = width; i-- > 0;) {
                png_byte g = row[2 * size_t(i)], a = row[2 * size_t(i) + 1];
                png_bytep dp = row + 4 * size_t(i);
                dp[3] = a;
                dp[0] = dp[1] = dp[2] = g;
            }
        } else if (ri->bit_depth == 16) {
            for (png_uint_32 i = width; i-- > 0;) {
                png_byte s[4];
                std::memcpy(s, row + 4 * size_t(i), 4);
                png_bytep dp = row + 8 * size_t(i);
                dp[6] = s[2];
                dp[7] = s[3];
                dp[0] = dp[2] = dp[4] = s[0];
                dp[1] = dp[3] = dp[5] = s[1];
            }
        } else {
            return;
        }
    } else {
        return;
    }
    ri->channels = png_byte(ri->channels + 2);
    ri->color_type |= PNG_COLOR_MASK_COLOR;
    setRowSize(ri);
}

// Grey samples of 1, 2 or 4 bits packed in bytes, the first in the high bits.
void replaceTransparentPackedGray(png_bytep row, png_uint_32 width, unsigned depth, const png_color_16& trans,
                                  const png_color_16& bg) {
    unsigned mask = (1u << depth) - 1;
    unsigned top = 8 - depth;
    png_bytep sp = row;
    unsigned shift = top;
    for (png_uint_32 i = 0; i < width; i++) {
        if (png_uint_16((*sp >> shift) & mask) == trans.gray) {
            *sp = png_byte(*sp & ~(mask << shift));
            *sp = png_byte(*sp | png_byte(bg.gray << shift));
        }
        if (!shift) {
            shift = top;
            sp++;
        } else {
            shift -= depth;
        }
    }
}

// A grey row with a transparent grey value (tRNS): that value becomes the
// background. False for a depth it does not know.
bool replaceTransparentGray(png_bytep row, png_uint_32 width, png_byte depth, const png_color_16& trans,
                            const png_color_16& bg) {
    switch (depth) {
        case 1:
        case 2:
        case 4: replaceTransparentPackedGray(row, width, depth, trans, bg); return true;
        case 8:
            for (png_uint_32 i = 0; i < width; i++)
                if (row[i] == trans.gray) row[i] = png_byte(bg.gray);
            return true;
        case 16:
            for (png_uint_32 i = 0; i < width; i++) {
                png_bytep sp = row + 2 * size_t(i);
                if (png_get_uint_16(sp) == trans.gray) {
                    sp[0] = png_byte(bg.gray >> 8);
                    sp[1] = png_byte(bg.gray);
                }
            }
            return true;
        default: return false;
    }
}

// An RGB row with a transparent colour (tRNS): that colour becomes the
// background. False for a depth other than 8 or 16.
bool replaceTransparentRgb(png_bytep row, png_uint_32 width, png_byte depth, const png_color_16& trans,
                           const png_color_16& bg) {
    if (depth == 8) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep sp = row + 3 * size_t(i);
            if (sp[0] == trans.red && sp[1] == trans.green && sp[2] == trans.blue) {
                sp[0] = png_byte(bg.red);
                sp[1] = png_byte(bg.green);
                sp[2] = png_byte(bg.blue);
            }
        }
        return true;
    }
    if (depth == 16) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep sp = row + 6 * size_t(i);
            if (png_get_uint_16(sp) == trans.red && png_get_uint_16(sp + 2) == trans.green &&
                png_get_uint_16(sp + 4) == trans.blue) {
                sp[0] = png_byte(bg.red >> 8);
                sp[1] = png_byte(bg.red);
                sp[2] = png_byte(bg.green >> 8);
                sp[3] = png_byte(bg.green);
                sp[4] = png_byte(bg.blue >> 8);
                sp[5] = png_byte(bg.blue);
            }
        }
        return true;
    }
    return false;
}

// A grey-alpha row composited over the background into grey samples, in
// place: opaque samples stay, transparent ones take bg, the rest are mixed
// with bg1. False for a depth other than 8 or 16.
bool compositeGrayAlpha(png_bytep row, png_uint_32 width, png_byte depth, const png_color_16& bg,
                        const png_color_16& bg1) {
    if (depth == 8) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_byte g = row[2 * size_t(i)], a = row[2 * size_t(i) + 1];
            if (a == 0xff)
                row[i] = g;
            else if (a == 0)
                row[i] = png_byte(bg.gray);
            else
                row[i] = composite8(g, a, bg1.gray);
        }
        return true;
    }
    if (depth == 16) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep sp = row + 4 * size_t(i);
            png_bytep dp = row + 2 * size_t(i);
            png_uint_16 a = png_get_uint_16(sp + 2);
            png_uint_16 g = png_get_uint_16(sp);
            png_uint_16 v = a == 65535 ? g : a == 0 ? bg.gray : composite16(g, a, bg1.gray);
            dp[0] = png_byte(v >> 8);
            dp[1] = png_byte(v);
        }
        return true;
    }
    return false;
}

// An RGBA row composited over the background into RGB samples, in place,
// as compositeGrayAlpha does for grey. False for a depth other than 8 or 16.
bool compositeRgbAlpha(png_bytep row, png_uint_32 width, png_byte depth, const png_color_16& bg,
                       const png_color_16& bg1) {
    if (depth == 8) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep sp = row + 4 * size_t(i);
            png_bytep dp = row + 3 * size_t(i);
            png_byte r = sp[0], g = sp[1], b = sp[2], a = sp[3];
            if (a == 0xff) {
                dp[0] = r;
                dp[1] = g;
                dp[2] = b;
            } else if (a == 0) {
                dp[0] = png_byte(bg.red);
                dp[1] = png_byte(bg.green);
                dp[2] = png_byte(bg.blue);
            } else {
                dp[0] = composite8(r, a, bg1.red);
                dp[1] = composite8(g, a, bg1.green);
                dp[2] = composite8(b, a, bg1.blue);
            }
        }
        return true;
    }
    if (depth == 16) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep sp = row + 8 * size_t(i);
            png_bytep dp = row + 6 * size_t(i);
            png_uint_16 r = png_get_uint_16(sp), g = png_get_uint_16(sp + 2), b = png_get_uint_16(sp + 4);
            png_uint_16 a = png_get_uint_16(sp + 6);
            png_uint_16 v[3];
            if (a == 65535) {
                v[0] = r, v[1] = g, v[2] = b;
            } else if (a == 0) {
                v[0] = bg.red, v[1] = bg.green, v[2] = bg.blue;
            } else {
                v[0] = composite16(r, a, bg1.red);
                v[1] = composite16(g, a, bg1.green);
                v[2] = composite16(b, a, bg1.blue);
            }
            for (int k = 0; k < 3; ++k) {
                dp[2 * k] = png_byte(v[k] >> 8);
                dp[2 * k + 1] = png_byte(v[k]);
            }
        }
        return true;
    }
    return false;
}

// The row over the background: a transparent colour replaced, or the alpha
// channel composited and dropped.
void doBackground(png_row_infop ri, png_bytep row, const png_color_16& trans, const png_color_16& bg,
                  const png_color_16& bg1) {
    const png_uint_32 width = ri->width;
    const png_byte depth = ri->bit_depth;
    bool handled = false;
    switch (ri->color_type) {
        case PNG_COLOR_TYPE_GRAY: handled = replaceTransparentGray(row, width, depth, trans, bg); break;
        case PNG_COLOR_TYPE_RGB: handled = replaceTransparentRgb(row, width, depth, trans, bg); break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: handled = compositeGrayAlpha(row, width, depth, bg, bg1); break;
        case PNG_COLOR_TYPE_RGB_ALPHA: handled = compositeRgbAlpha(row, width, depth, bg, bg1); break;
        default: break;
    }
    if (handled && (ri->color_type & PNG_COLOR_MASK_ALPHA)) {
        ri->color_type = png_byte(ri->color_type & ~PNG_COLOR_MASK_ALPHA);
        ri->channels--;
        setRowSize(ri);
    }
}

void doChop(png_row_infop ri, png_bytep row) {
    if (ri->bit_depth != 16) return;
    png_uint_32 n = png_uint_32(ri->width) * ri->channels;
    for (png_uint_32 i = 0; i < n; i++) row[i] = row[2 * size_t(i)];
    ri->bit_depth = 8;
    setRowSize(ri);
}

void doBgr(png_row_infop ri, png_bytep row) {
    if (!(ri->color_type & PNG_COLOR_MASK_COLOR)) return;
    png_uint_32 width = ri->width;
    int step;
    if (ri->color_type == PNG_COLOR_TYPE_RGB)
        step = 3;
    else if (ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA)
        step = 4;
    else
        return;
    if (ri->bit_depth == 8) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep p = row + size_t(i) * step;
            png_byte t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    } else if (ri->bit_depth == 16) {
        for (png_uint_32 i = 0; i < width; i++) {
            png_bytep p = row + size_t(i) * step * 2;
            png_byte t0 = p[0], t1 = p[1];
            p[0] = p[4];
            p[1] = p[5];
            p[4] = t0;
            p[5] = t1;
        }
    }
}

void doFiller(png_row_infop ri, png_bytep row, png_uint_32 filler, png_uint_32 flags) {
    png_uint_32 width = ri->width;
    png_byte hi = png_byte(filler >> 8), lo = png_byte(filler);
    bool after = (flags & PNG_FLAG_FILLER_AFTER) != 0;
    int in_ch;
    if (ri->color_type == PNG_COLOR_TYPE_GRAY && ri->channels == 1)
        in_ch = 1;
    else if (ri->color_type == PNG_COLOR_TYPE_RGB && ri->channels == 3)
        in_ch = 3;
    else
        return;
    if (ri->bit_depth == 8) {
        for (png_uint_32 i = width; i-- > 0;) {
            png_byte s[3];
            std::memcpy(s, row + size_t(i) * in_ch, size_t(in_ch));
            png_bytep dp = row + size_t(i) * (in_ch + 1);
            if (after) {
                std::memcpy(dp, s, size_t(in_ch));
                dp[in_ch] = lo;
            } else {
                dp[0] = lo;
                std::memcpy(dp + 1, s, size_t(in_ch));
            }
        }
    } else if (ri->bit_depth == 16) {
        for (png_uint_32 i = width; i-- > 0;) {
            png_byte s[6];
            std::memcpy(s, row + size_t(i) * in_ch * 2, size_t(in_ch) * 2);
            png_bytep dp = row + size_t(i) * (in_ch + 1) * 2;
            if (after) {
                std::memcpy(dp, s, size_t(in_ch) * 2);
                dp[2 * in_ch] = hi;
                dp[2 * in_ch + 1] = lo;
            } else {
                dp[0] = hi;
                dp[1] = lo;
                std::memcpy(dp + 2, s, size_t(in_ch) * 2);
            }
        }
    } else {
        return;
    }
    ri->channels = png_byte(in_ch + 1);
    setRowSize(ri);
}

unsigned getPixelBits(png_bytep row, png_uint_32 i, unsigned depth) {
    unsigned per_byte = 8 / depth;
    unsigned shift = 8 - depth - (i % per_byte) * depth;
    return (row[i / per_byte] >> shift) & ((1u << depth) - 1);
}

void setPixelBits(png_bytep row, png_uint_32 i, unsigned depth, unsigned v) {
    unsigned per_byte = 8 / depth;
    unsigned shift = 8 - depth - (i % per_byte) * depth;
    unsigned mask = ((1u << depth) - 1) << shift;
    png_bytep b = row + i / per_byte;
    *b = png_byte((*b & ~mask) | ((v << shift) & mask));
}

}  // namespace

void png_set_background(png_structp png_ptr, png_color_16p background_color, int background_gamma_code,
                        int need_expand, double background_gamma) {
    if (png_ptr == nullptr || background_color == nullptr) return;
    if (background_gamma_code == PNG_BACKGROUND_GAMMA_UNKNOWN) {
        png_warning(png_ptr, "Application must supply a known background gamma");
        return;
    }
    png_ptr->transformations |= PNG_BACKGROUND;
    png_ptr->background = *background_color;
    png_ptr->background_gamma = float(background_gamma);
    png_ptr->background_gamma_type = png_byte(background_gamma_code);
    png_ptr->transformations |= (need_expand ? PNG_BACKGROUND_EXPAND : 0);
    if ((need_expand && !(png_ptr->color_type & PNG_COLOR_MASK_COLOR)) ||
        (!need_expand && background_color->red == background_color->green &&
         background_color->red == background_color->blue))
        png_ptr->mode |= PNG_BACKGROUND_IS_GRAY;
}

void png_set_strip_16(png_structp png_ptr) {
    if (png_ptr) png_ptr->transformations |= PNG_16_TO_8;
}

void png_set_gray_to_rgb(png_structp png_ptr) {
    if (png_ptr) png_ptr->transformations |= PNG_GRAY_TO_RGB;
}

void png_set_expand(png_structp png_ptr) {
    if (png_ptr) png_ptr->transformations |= PNG_EXPAND;
}

void png_set_bgr(png_structp png_ptr) {
    if (png_ptr) png_ptr->transformations |= PNG_BGR;
}

void png_set_filler(png_structp png_ptr, png_uint_32 filler, int filler_loc) {
    if (png_ptr == nullptr) return;
    png_ptr->transformations |= PNG_FILLER;
    png_ptr->filler = png_byte(filler);
    if (filler_loc == PNG_FILLER_AFTER)
        png_ptr->flags |= PNG_FLAG_FILLER_AFTER;
    else
        png_ptr->flags &= ~PNG_FLAG_FILLER_AFTER;
    if (png_ptr->color_type == PNG_COLOR_TYPE_RGB) png_ptr->usr_channels = 4;
    if (png_ptr->color_type == PNG_COLOR_TYPE_GRAY && png_ptr->bit_depth >= 8) png_ptr->usr_channels = 2;
}

int png_set_interlace_handling(png_structp png_ptr) {
    if (png_ptr != nullptr && png_ptr->interlaced) {
        png_ptr->transformations |= PNG_INTERLACE;
        return 7;
    }
    return 1;
}

void png_init_read_transformations(png_structp png_ptr) {
    int color_type = png_ptr->color_type;
    if ((png_ptr->transformations & PNG_BACKGROUND_EXPAND) && (png_ptr->transformations & PNG_EXPAND)) {
        if (!(color_type & PNG_COLOR_MASK_COLOR)) {
            png_color_16& b = png_ptr->background;
            switch (png_ptr->bit_depth) {
                case 1: b.gray = png_uint_16(b.gray * 0xff); break;
                case 2: b.gray = png_uint_16(b.gray * 0x55); break;
                case 4: b.gray = png_uint_16(b.gray * 0x11); break;
                default: break;
            }
            if (png_ptr->bit_depth <= 16) b.red = b.green = b.blue = b.gray;
        } else if (color_type == PNG_COLOR_TYPE_PALETTE && png_ptr->palette != nullptr) {
            png_color& c = png_ptr->palette[png_ptr->background.index];
            png_ptr->background.red = c.red;
            png_ptr->background.green = c.green;
            png_ptr->background.blue = c.blue;
        }
    }
    png_ptr->background_1 = png_ptr->background;

    // Without gamma tables a palette picture's transparency is composited
    // into its palette once, here.
    if ((png_ptr->transformations & PNG_BACKGROUND) && color_type == PNG_COLOR_TYPE_PALETTE &&
        png_ptr->palette != nullptr && png_ptr->trans != nullptr) {
        png_color back;
        back.red = png_byte(png_ptr->background.red);
        back.green = png_byte(png_ptr->background.green);
        back.blue = png_byte(png_ptr->background.blue);
        int istop = png_ptr->num_trans > PNG_MAX_PALETTE_LENGTH ? PNG_MAX_PALETTE_LENGTH : png_ptr->num_trans;
        for (int i = 0; i < istop; i++) {
            png_color& p = png_ptr->palette[i];
            if (png_ptr->trans[i] == 0) {
                p = back;
            } else if (png_ptr->trans[i] != 0xff) {
                p.red = composite8(p.red, png_ptr->trans[i], back.red);
                p.green = composite8(p.green, png_ptr->trans[i], back.green);
                p.blue = composite8(p.blue, png_ptr->trans[i], back.blue);
            }
        }
    }
}

void png_do_read_transformations(png_structp png_ptr) {
    png_row_infop ri = &png_ptr->row_info;
    png_bytep row = png_ptr->row_buf + 1;
    png_uint_32 t = png_ptr->transformations;

    if (t & PNG_EXPAND) {
        if (ri->color_type == PNG_COLOR_TYPE_PALETTE)
            doExpandPalette(ri, row, png_ptr->palette, png_ptr->trans, png_ptr->num_trans);
        else
            doExpand(ri, row, png_ptr->num_trans ? &png_ptr->trans_values : nullptr);
    }
    if ((t & PNG_GRAY_TO_RGB) && !(png_ptr->mode & PNG_BACKGROUND_IS_GRAY)) doGrayToRgb(ri, row);
    if ((t & PNG_BACKGROUND) && (png_ptr->num_trans != 0 || (png_ptr->color_type & PNG_COLOR_MASK_ALPHA)))
        doBackground(ri, row, png_ptr->trans_values, png_ptr->background, png_ptr->background_1);
    if (t & PNG_16_TO_8) doChop(ri, row);
    if (t & PNG_BGR) doBgr(ri, row);
    if ((t & PNG_GRAY_TO_RGB) && (png_ptr->mode & PNG_BACKGROUND_IS_GRAY)) doGrayToRgb(ri, row);
    if (t & PNG_FILLER) doFiller(ri, row, png_ptr->filler, png_ptr->flags);
}

void png_do_read_interlace(png_row_infop ri, png_bytep row, int pass) {
    static constexpr int kPassInc[7] = {8, 8, 4, 4, 2, 2, 1};
    if (row == nullptr || ri == nullptr || pass < 0 || pass > 5) return;
    unsigned depth = ri->pixel_depth;
    if (depth == 0) return;
    png_uint_32 width = ri->width;
    png_uint_32 inc = png_uint_32(kPassInc[pass]);
    png_uint_32 final_width = width * inc;
    if (depth < 8) {
        if (depth != 1 && depth != 2 && depth != 4) return;
        for (png_uint_32 i = width; i-- > 0;) {
            unsigned v = getPixelBits(row, i, depth);
            for (png_uint_32 j = inc; j-- > 0;) setPixelBits(row, i * inc + j, depth, v);
        }
    } else {
        size_t bytes = depth >> 3;
        for (png_uint_32 i = width; i-- > 0;) {
            png_byte v[32];
            std::memcpy(v, row + size_t(i) * bytes, bytes);
            for (png_uint_32 j = inc; j-- > 0;) std::memcpy(row + (size_t(i) * inc + j) * bytes, v, bytes);
        }
    }
    ri->width = final_width;
    ri->rowbytes = png_uint_32(png_rowbytes(depth, final_width));
}

}  // namespace zol
