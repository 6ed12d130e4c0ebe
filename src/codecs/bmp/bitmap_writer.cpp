#include "codecs/bmp/bitmap_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/bmp/bitmap_types.h"
#include "codecs/io/cx_file.h"
#include "codecs/jpeg/jpeg_simd.h"
#include "platform/file.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

constexpr int32_t pixelsPerMetre = 3780;

void fillHeader(uint8_t* h, uint32_t width, uint32_t height, uint32_t imageSize) {
    BitmapInfoHeader info;
    info.biSize = 40;
    info.biWidth = static_cast<int32_t>(width);
    info.biHeight = static_cast<int32_t>(height);
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = imageSize;
    info.biXPelsPerMeter = pixelsPerMetre;
    info.biYPelsPerMeter = pixelsPerMetre;
    storeBitmapHeaders(info, 0, h);
}

}  // namespace

bool EncodeBitmap(CxFile& file, const BitmapInfoHeader& info, const RgbQuad* palette, uint32_t paletteBytes,
                  const uint8_t* bits) {
    uint8_t headers[BITMAP_HEADERS_SIZE];
    storeBitmapHeaders(info, paletteBytes, headers);
    return file.Write(headers, 1, sizeof headers) == sizeof headers &&
           (!palette || file.Write(palette, 1, paletteBytes) == paletteBytes) &&
           file.Write(bits, 1, info.biSizeImage) == info.biSizeImage;
}

int WriteBmpFile(const BitmapRows& rows, uint32_t width, uint32_t height, const WString& path, BitmapTarget target,
                 CancelToken cancel) {
    const uint32_t pad = (width % 4) ? 4 - (3 * width) % 4 : 0;
    const size_t rowBytes = size_t{width} * 3;
    const size_t storedRow = rowBytes + pad;
    const uint32_t imageSize = static_cast<uint32_t>(storedRow * height);
    // Pictures are at most 30000 pixels wide, so a row always fits the buffer.
    if (storedRow >= WRITE_BUFFER_SIZE) return bitmapNotCreated;
    // Memory first: a bitmap that could not be filled is never created. The
    // buffer is not cleared: every byte written from it was stored first,
    // and pages never used are never touched.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[WRITE_BUFFER_SIZE]);
    if (!buffer) throw RunError{rcOutOfMemory};

    platform::FileError error = platform::FileError::none;
    platform::NativeFile file = target == BitmapTarget::replace
                                    ? platform::NativeFile::createAlways(path, platform::Share::write, &error)
                                    : platform::NativeFile::createNew(path, platform::Share::write, &error);
    if (!file.valid()) return error == platform::FileError::exists ? bitmapNameTaken : bitmapNotCreated;
    // From here on a bitmap that is not whole is removed again: a cut-off
    // file must never pass for the recovered picture.
    const auto abandon = [&](int code) {
        file.close();
        platform::deleteFile(path);
        return code;
    };
    const auto put = [&](const uint8_t* bytes, size_t count) {
        return file.write(bytes, count) == static_cast<int64_t>(count);
    };

    uint8_t header[BITMAP_HEADERS_SIZE];
    fillHeader(header, width, height, imageSize);
    if (!put(header, sizeof header)) return abandon(bitmapWriteFailed);

    const bool bgr = rows.stride != 0;
    if (bgr && pad == 0 && rows.stride == storedRow) {
        // The rows in memory are the file's rows, bottom row first and
        // without padding: they go to the file as they are, many rows a
        // write, the token polled for each row.
        const uint32_t perWrite = static_cast<uint32_t>(std::max<size_t>(1, DIRECT_WRITE_SIZE / storedRow));
        for (uint32_t y = 0; y < height;) {
            const uint32_t count = std::min(perWrite, height - y);
            for (uint32_t k = 0; k < count; ++k) {
                if (cancel.requested()) return abandon(bitmapCancelled);
            }
            if (!put(rows.data + size_t{y} * storedRow, size_t{count} * storedRow)) return abandon(bitmapWriteFailed);
            y += count;
        }
    } else {
        size_t waiting = 0;
        for (uint32_t r = height; r-- > 0;) {
            if (cancel.requested()) return abandon(bitmapCancelled);
            if (waiting + storedRow > WRITE_BUFFER_SIZE - 1) {
                if (!put(buffer.get(), waiting)) return abandon(bitmapWriteFailed);
                waiting = 0;
            }
            uint8_t* out = buffer.get() + waiting;
            if (bgr) {
                std::memcpy(out, rows.data + size_t{height - 1 - r} * rows.stride, rowBytes);
            } else {
                jpeg_simd::swapRedBlue(rows.data + size_t{r} * rowBytes, out, width);
            }
            std::memset(out + rowBytes, 0, pad);
            waiting += storedRow;
        }
        if (!put(buffer.get(), waiting)) return abandon(bitmapWriteFailed);
    }
    if (!file.closeChecked()) {
        platform::deleteFile(path);
        return bitmapWriteFailed;
    }
    return bitmapWritten;
}

}  // namespace zol
