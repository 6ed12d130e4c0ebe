// Version texts, the signature check and the info structure's get and set
// calls.
#include <cstdlib>
#include <cstring>

#include "codecs/png/png_internal.h"

namespace zol {

png_charp png_get_libpng_ver(png_structp) { return const_cast<png_charp>("1.2.5"); }
png_charp png_get_header_ver(png_structp) { return const_cast<png_charp>(PNG_LIBPNG_VER_STRING); }
png_charp png_get_header_version(png_structp) { return const_cast<png_charp>(PNG_HEADER_VERSION_STRING); }
png_uint_32 png_access_version_number() { return png_uint_32(PNG_LIBPNG_VER); }

int png_sig_cmp(png_bytep sig, png_size_t start, png_size_t num_to_check) {
    static const png_byte png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (num_to_check > 8)
        num_to_check = 8;
    else if (num_to_check < 1)
        return -1;
    if (start > 7) return -1;
    if (start + num_to_check > 8) num_to_check = 8 - start;
    return std::memcmp(&sig[start], &png_signature[start], num_to_check);
}

png_uint_32 png_get_valid(png_structp png_ptr, png_infop info_ptr, png_uint_32 flag) {
    return png_ptr && info_ptr ? info_ptr->valid & flag : 0;
}
png_uint_32 png_get_rowbytes(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->rowbytes : 0;
}
png_byte png_get_channels(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->channels : 0;
}
png_uint_32 png_get_image_width(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->width : 0;
}
png_uint_32 png_get_image_height(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->height : 0;
}
png_byte png_get_bit_depth(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->bit_depth : 0;
}
png_byte png_get_color_type(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->color_type : 0;
}
png_byte png_get_interlace_type(png_structp png_ptr, png_infop info_ptr) {
    return png_ptr && info_ptr ? info_ptr->interlace_type : 0;
}

png_uint_32 png_get_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32* width, png_uint_32* height,
                         int* bit_depth, int* color_type, int* interlace_type, int* compression_type,
                         int* filter_type) {
    if (png_ptr == nullptr || info_ptr == nullptr || width == nullptr || height == nullptr ||
        bit_depth == nullptr || color_type == nullptr)
        return 0;
    *width = info_ptr->width;
    *height = info_ptr->height;
    *bit_depth = info_ptr->bit_depth;
    if (info_ptr->bit_depth < 1 || info_ptr->bit_depth > 16) png_error(png_ptr, "Invalid bit depth");
    *color_type = info_ptr->color_type;
    if (info_ptr->color_type > 6) png_error(png_ptr, "Invalid color type");
    if (compression_type) *compression_type = info_ptr->compression_type;
    if (filter_type) *filter_type = info_ptr->filter_type;
    if (interlace_type) *interlace_type = info_ptr->interlace_type;
    if (*width == 0 || *width > 0x7fffffffu) png_error(png_ptr, "Invalid image width");
    if (*height == 0 || *height > 0x7fffffffu) png_error(png_ptr, "Invalid image height");
    return 1;
}

png_uint_32 png_get_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp* palette, int* num_palette) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_PLTE) && palette && num_palette) {
        *palette = info_ptr->palette;
        *num_palette = info_ptr->num_palette;
        return PNG_INFO_PLTE;
    }
    return 0;
}

png_uint_32 png_get_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep* trans, int* num_trans,
                         png_color_16p* trans_values) {
    if (!png_ptr || !info_ptr || !(info_ptr->valid & PNG_INFO_tRNS)) return 0;
    if (info_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
        if (trans) *trans = info_ptr->trans;
        if (trans_values) *trans_values = &info_ptr->trans_values;
    } else {
        if (trans_values) *trans_values = &info_ptr->trans_values;
        if (trans) *trans = nullptr;
    }
    if (num_trans) *num_trans = info_ptr->num_trans;
    return PNG_INFO_tRNS;
}

png_uint_32 png_get_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p* background) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_bKGD) && background) {
        *background = &info_ptr->background;
        return PNG_INFO_bKGD;
    }
    return 0;
}

png_uint_32 png_get_gAMA(png_structp png_ptr, png_infop info_ptr, double* file_gamma) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_gAMA) && file_gamma) {
        *file_gamma = double(info_ptr->gamma);
        return PNG_INFO_gAMA;
    }
    return 0;
}

png_uint_32 png_get_sRGB(png_structp png_ptr, png_infop info_ptr, int* intent) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_sRGB) && intent) {
        *intent = info_ptr->srgb_intent;
        return PNG_INFO_sRGB;
    }
    return 0;
}

png_uint_32 png_get_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32* res_x, png_uint_32* res_y,
                         int* unit_type) {
    if (!png_ptr || !info_ptr || !(info_ptr->valid & PNG_INFO_pHYs)) return 0;
    if (res_x) *res_x = info_ptr->x_pixels_per_unit;
    if (res_y) *res_y = info_ptr->y_pixels_per_unit;
    if (unit_type) *unit_type = info_ptr->phys_unit_type;
    return PNG_INFO_pHYs;
}

png_uint_32 png_get_oFFs(png_structp png_ptr, png_infop info_ptr, png_int_32* offset_x, png_int_32* offset_y,
                         int* unit_type) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_oFFs) && offset_x && offset_y && unit_type) {
        *offset_x = info_ptr->x_offset;
        *offset_y = info_ptr->y_offset;
        *unit_type = info_ptr->offset_unit_type;
        return PNG_INFO_oFFs;
    }
    return 0;
}

png_uint_32 png_get_tIME(png_structp png_ptr, png_infop info_ptr, png_timep* mod_time) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_tIME) && mod_time) {
        *mod_time = &info_ptr->mod_time;
        return PNG_INFO_tIME;
    }
    return 0;
}

png_uint_32 png_get_sBIT(png_structp png_ptr, png_infop info_ptr, png_color_8p* sig_bit) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_sBIT) && sig_bit) {
        *sig_bit = &info_ptr->sig_bit;
        return PNG_INFO_sBIT;
    }
    return 0;
}

png_uint_32 png_get_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_16p* hist) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_hIST) && hist) {
        *hist = info_ptr->hist;
        return PNG_INFO_hIST;
    }
    return 0;
}

png_uint_32 png_get_cHRM(png_structp png_ptr, png_infop info_ptr, double* white_x, double* white_y, double* red_x,
                         double* red_y, double* green_x, double* green_y, double* blue_x, double* blue_y) {
    if (!png_ptr || !info_ptr || !(info_ptr->valid & PNG_INFO_cHRM)) return 0;
    if (white_x) *white_x = info_ptr->x_white;
    if (white_y) *white_y = info_ptr->y_white;
    if (red_x) *red_x = info_ptr->x_red;
    if (red_y) *red_y = info_ptr->y_red;
    if (green_x) *green_x = info_ptr->x_green;
    if (green_y) *green_y = info_ptr->y_green;
    if (blue_x) *blue_x = info_ptr->x_blue;
    if (blue_y) *blue_y = info_ptr->y_blue;
    return PNG_INFO_cHRM;
}

png_uint_32 png_get_text(png_structp png_ptr, png_infop info_ptr, png_textp* text_ptr, int* num_text) {
    if (png_ptr && info_ptr && info_ptr->num_text > 0) {
        if (text_ptr) *text_ptr = info_ptr->text;
        if (num_text) *num_text = info_ptr->num_text;
        return png_uint_32(info_ptr->num_text);
    }
    if (num_text) *num_text = 0;
    return 0;
}

png_uint_32 png_get_iCCP(png_structp png_ptr, png_infop info_ptr, png_charp* name, int* compression_type,
                         png_charp* profile, png_uint_32* proflen) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_iCCP) && name && profile && proflen) {
        *name = info_ptr->iccp_name;
        *profile = reinterpret_cast<png_charp>(info_ptr->iccp_profile);
        *proflen = info_ptr->iccp_proflen;
        if (compression_type) *compression_type = info_ptr->iccp_compression;
        return PNG_INFO_iCCP;
    }
    return 0;
}

png_uint_32 png_get_sCAL(png_structp png_ptr, png_infop info_ptr, int* unit, double* width, double* height) {
    if (png_ptr && info_ptr && (info_ptr->valid & PNG_INFO_sCAL) && unit && width && height) {
        *unit = info_ptr->scal_unit;
        *width = info_ptr->scal_pixel_width;
        *height = info_ptr->scal_pixel_height;
        return PNG_INFO_sCAL;
    }
    return 0;
}

void png_set_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int color_type, int interlace_type, int compression_type, int filter_type) {
    if (png_ptr == nullptr || info_ptr == nullptr) return;

    // Checks as the classic reader makes them; the values are stored anyway.
    if (width == 0 || height == 0) png_error(png_ptr, "Image width or height is zero in IHDR");
    if (width > 0x7fffffffu || height > 0x7fffffffu) png_error(png_ptr, "Invalid image size in IHDR");
    if (bit_depth != 1 && bit_depth != 2 && bit_depth != 4 && bit_depth != 8 && bit_depth != 16)
        png_error(png_ptr, "Invalid bit depth in IHDR");
    if (color_type < 0 || color_type == 1 || color_type == 5 || color_type > 6)
        png_error(png_ptr, "Invalid color type in IHDR");
    if ((color_type == PNG_COLOR_TYPE_PALETTE && bit_depth > 8) ||
        ((color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_GRAY_ALPHA ||
          color_type == PNG_COLOR_TYPE_RGB_ALPHA) &&
         bit_depth < 8))
        png_error(png_ptr, "Invalid color type/bit depth combination in IHDR");
    if (interlace_type >= PNG_INTERLACE_LAST) png_error(png_ptr, "Unknown interlace method in IHDR");
    if (compression_type != PNG_COMPRESSION_TYPE_BASE) png_error(png_ptr, "Unknown compression method in IHDR");
    if (filter_type != PNG_FILTER_TYPE_BASE) png_error(png_ptr, "Unknown filter method in IHDR");

    info_ptr->width = width;
    info_ptr->height = height;
    info_ptr->bit_depth = png_byte(bit_depth);
    info_ptr->color_type = png_byte(color_type);
    info_ptr->compression_type = png_byte(compression_type);
    info_ptr->filter_type = png_byte(filter_type);
    info_ptr->interlace_type = png_byte(interlace_type);
    if (info_ptr->color_type == PNG_COLOR_TYPE_PALETTE)
        info_ptr->channels = 1;
    else if (info_ptr->color_type & PNG_COLOR_MASK_COLOR)
        info_ptr->channels = 3;
    else
        info_ptr->channels = 1;
    if (info_ptr->color_type & PNG_COLOR_MASK_ALPHA) info_ptr->channels++;
    info_ptr->pixel_depth = png_byte(info_ptr->channels * info_ptr->bit_depth);

    uint64_t rowbytes = png_rowbytes(info_ptr->pixel_depth, width);
    if (rowbytes > 0x7fffffffu) {
        png_warning(png_ptr, "Width too large to process image data; rowbytes will overflow.");
        info_ptr->rowbytes = 0;
    } else {
        info_ptr->rowbytes = png_uint_32(rowbytes);
    }
}

void png_set_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp palette, int num_palette) {
    if (png_ptr == nullptr || info_ptr == nullptr) return;
    if (num_palette < 0) num_palette = 0;
    if (num_palette > PNG_MAX_PALETTE_LENGTH) num_palette = PNG_MAX_PALETTE_LENGTH;  // storage holds 256
    if (png_ptr->palette == nullptr) {
        png_ptr->palette = static_cast<png_colorp>(std::calloc(PNG_MAX_PALETTE_LENGTH, sizeof(png_color)));
        if (png_ptr->palette == nullptr) {
            png_error(png_ptr, "Out of Memory!");
            return;
        }
    }
    for (int i = 0; i < PNG_MAX_PALETTE_LENGTH; ++i) png_ptr->palette[i] = png_color{};
    if (num_palette > 0) std::memcpy(png_ptr->palette, palette, size_t(num_palette) * sizeof(png_color));
    info_ptr->palette = png_ptr->palette;
    info_ptr->num_palette = png_ptr->num_palette = png_uint_16(num_palette);
    info_ptr->valid |= PNG_INFO_PLTE;
}

void png_set_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep trans, int num_trans,
                  png_color_16p trans_values) {
    if (png_ptr == nullptr || info_ptr == nullptr) return;
    if (num_trans < 0) num_trans = 0;
    if (num_trans > PNG_MAX_PALETTE_LENGTH) num_trans = PNG_MAX_PALETTE_LENGTH;
    if (trans != nullptr) {
        if (png_ptr->trans == nullptr) {
            png_ptr->trans = static_cast<png_bytep>(std::malloc(PNG_MAX_PALETTE_LENGTH));
            if (png_ptr->trans == nullptr) {
                png_error(png_ptr, "Out of Memory!");
                return;
            }
        }
        std::memset(png_ptr->trans, 0xff, PNG_MAX_PALETTE_LENGTH);
        if (num_trans > 0) std::memcpy(png_ptr->trans, trans, size_t(num_trans));
        info_ptr->trans = png_ptr->trans;
    }
    if (trans_values != nullptr) info_ptr->trans_values = *trans_values;
    info_ptr->num_trans = png_uint_16(num_trans);
    info_ptr->valid |= PNG_INFO_tRNS;
}

void png_set_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p background) {
    if (png_ptr == nullptr || info_ptr == nullptr || background == nullptr) return;
    info_ptr->background = *background;
    info_ptr->valid |= PNG_INFO_bKGD;
}

void png_set_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 res_x, png_uint_32 res_y, int unit_type) {
    if (png_ptr == nullptr || info_ptr == nullptr) return;
    info_ptr->x_pixels_per_unit = res_x;
    info_ptr->y_pixels_per_unit = res_y;
    info_ptr->phys_unit_type = png_byte(unit_type);
    info_ptr->valid |= PNG_INFO_pHYs;
}

}  // namespace zol
