// A stand-in libraw.dll for the Windows tests: LibRaw's C names, the C
// structures of the LibRaw headers, and one tiny made-up camera format, so
// that zol.dll's run-time binding and its decode through LibRaw's C
// functions can be checked without LibRaw for Windows.
//
// The format: a TIFF header with one empty directory (14 bytes, so that
// the engine's screening hands the file over), then "ZOLFAKE1" (a camera
// with a loader) or "ZOLFAKE0" (a camera without one), width and height
// as 16-bit little-endian numbers, then width x height R, G, B samples,
// top row first. Missing samples are zero and reported once through the
// data error handler. Processing reports the stages a bilinear LibRaw
// decode reports; a progress handler answering non-zero cancels it.
//
// Built three times: as LibRaw 0.20.2 (the version of the headers); with
// ZOL_STUB_LIBRAW_VERSION set, as another version that zol.dll must refuse;
// with ZOL_STUB_WITHOUT_OPEN_BUFFER, lacking one of the functions.
#include <libraw_types.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifndef ZOL_STUB_LIBRAW_VERSION
#define ZOL_STUB_LIBRAW_VERSION LIBRAW_VERSION
#endif

#define STUB_EXPORT extern "C" __declspec(dllexport)

namespace {

struct StubState {
    libraw_data_t data;  // first: libraw_data_t* and StubState* are one address
    memory_callback memoryHandler = nullptr;
    void* memoryData = nullptr;
    data_callback dataHandler = nullptr;
    void* dataData = nullptr;
    progress_callback progressHandler = nullptr;
    void* progressData = nullptr;
    std::vector<unsigned char> pixels;
    bool opened = false;
};

StubState* state(libraw_data_t* raw) { return reinterpret_cast<StubState*>(raw); }

[[maybe_unused]] unsigned readU16(const unsigned char* p) { return p[0] | (p[1] << 8); }

[[maybe_unused]] constexpr size_t tiffPrefixSize = 14;  // "II*\0", offset 8, no entries, no next
[[maybe_unused]] constexpr size_t headerSize = 12;

}  // namespace

STUB_EXPORT int libraw_versionNumber() { return ZOL_STUB_LIBRAW_VERSION; }

STUB_EXPORT const char* libraw_strerror(int code) {
    switch (code) {
        case LIBRAW_SUCCESS: return "No error";
        case LIBRAW_FILE_UNSUPPORTED: return "Unsupported file format or not RAW file";
        case LIBRAW_OUT_OF_ORDER_CALL: return "Out of order call of libraw function";
        case LIBRAW_CANCELLED_BY_CALLBACK: return "Cancelled by user callback";
        case LIBRAW_IO_ERROR: return "Input/output error";
        default: return "Unknown error code";
    }
}

STUB_EXPORT libraw_data_t* libraw_init(unsigned int) {
    StubState* s = new (std::nothrow) StubState{};
    if (!s) return nullptr;
    s->data.idata.filters = UINT_MAX;
    return &s->data;
}

STUB_EXPORT void libraw_close(libraw_data_t* raw) { delete state(raw); }

STUB_EXPORT void libraw_set_memerror_handler(libraw_data_t* raw, memory_callback handler, void* data) {
    state(raw)->memoryHandler = handler;
    state(raw)->memoryData = data;
}

STUB_EXPORT void libraw_set_dataerror_handler(libraw_data_t* raw, data_callback handler, void* data) {
    state(raw)->dataHandler = handler;
    state(raw)->dataData = data;
}

STUB_EXPORT void libraw_set_progress_handler(libraw_data_t* raw, progress_callback handler, void* data) {
    state(raw)->progressHandler = handler;
    state(raw)->progressData = data;
}

STUB_EXPORT void libraw_set_demosaic(libraw_data_t* raw, int quality) { raw->params.user_qual = quality; }

STUB_EXPORT libraw_iparams_t* libraw_get_iparams(libraw_data_t* raw) { return &raw->idata; }

// The made-up format's samples are stored flat.
STUB_EXPORT int libraw_get_decoder_info(libraw_data_t*, libraw_decoder_info_t* info) {
    if (!info) return LIBRAW_UNSPECIFIED_ERROR;
    info->decoder_name = "stub_load_raw()";
    info->decoder_flags = LIBRAW_DECODER_FLATDATA;
    return LIBRAW_SUCCESS;
}

#ifndef ZOL_STUB_WITHOUT_OPEN_BUFFER
STUB_EXPORT int libraw_open_buffer(libraw_data_t* raw, void* buffer, size_t size) {
    StubState* s = state(raw);
    if (!buffer || size < tiffPrefixSize) return LIBRAW_FILE_UNSUPPORTED;
    const auto* bytes = static_cast<const unsigned char*>(buffer) + tiffPrefixSize;
    size -= tiffPrefixSize;
    if (!bytes || size < headerSize || std::memcmp(bytes, "ZOLFAKE", 7) != 0 || (bytes[7] != '0' && bytes[7] != '1')) {
        return LIBRAW_FILE_UNSUPPORTED;
    }
    std::strcpy(raw->idata.make, "Zol");
    std::strcpy(raw->idata.model, "Fake");
    raw->idata.filters = 0x94949494;
    raw->idata.colors = 3;
    if (bytes[7] == '0') return LIBRAW_FILE_UNSUPPORTED;
    const unsigned width = readU16(bytes + 8);
    const unsigned height = readU16(bytes + 10);
    raw->sizes.width = raw->sizes.iwidth = raw->sizes.raw_width = static_cast<ushort>(width);
    raw->sizes.height = raw->sizes.iheight = raw->sizes.raw_height = static_cast<ushort>(height);
    raw->sizes.flip = 0;
    const size_t samples = size_t{width} * height * 3;
    s->pixels.assign(samples, 0);
    const size_t present = size - headerSize < samples ? size - headerSize : samples;
    if (present > 0) std::memcpy(s->pixels.data(), bytes + headerSize, present);
    if (present < samples && s->dataHandler) s->dataHandler(s->dataData, "", -1);
    s->opened = true;
    return LIBRAW_SUCCESS;
}
#endif

STUB_EXPORT int libraw_unpack(libraw_data_t* raw) {
    return state(raw)->opened ? LIBRAW_SUCCESS : LIBRAW_OUT_OF_ORDER_CALL;
}

STUB_EXPORT int libraw_dcraw_process(libraw_data_t* raw) {
    StubState* s = state(raw);
    if (!s->opened) return LIBRAW_OUT_OF_ORDER_CALL;
    struct Report {
        LibRaw_progress stage;
        int iteration, expected;
    };
    static const Report reports[] = {
        {LIBRAW_PROGRESS_SCALE_COLORS, 0, 2},   {LIBRAW_PROGRESS_SCALE_COLORS, 1, 2},
        {LIBRAW_PROGRESS_PRE_INTERPOLATE, 0, 2}, {LIBRAW_PROGRESS_PRE_INTERPOLATE, 1, 2},
        {LIBRAW_PROGRESS_INTERPOLATE, 0, 3},    {LIBRAW_PROGRESS_INTERPOLATE, 1, 3},
        {LIBRAW_PROGRESS_INTERPOLATE, 2, 3},    {LIBRAW_PROGRESS_CONVERT_RGB, 0, 2},
        {LIBRAW_PROGRESS_CONVERT_RGB, 1, 2},
    };
    for (const Report& r : reports) {
        if (s->progressHandler && s->progressHandler(s->progressData, r.stage, r.iteration, r.expected) != 0) {
            return LIBRAW_CANCELLED_BY_CALLBACK;
        }
    }
    return LIBRAW_SUCCESS;
}

STUB_EXPORT libraw_processed_image_t* libraw_dcraw_make_mem_image(libraw_data_t* raw, int* error) {
    StubState* s = state(raw);
    if (!s->opened) {
        if (error) *error = LIBRAW_OUT_OF_ORDER_CALL;
        return nullptr;
    }
    const size_t bytes = s->pixels.size();
    void* block = std::malloc(sizeof(libraw_processed_image_t) + bytes);
    if (!block) {
        if (s->memoryHandler) s->memoryHandler(s->memoryData, "", "dcraw_make_mem_image()");
        if (error) *error = LIBRAW_UNSUFFICIENT_MEMORY;
        return nullptr;
    }
    auto* image = static_cast<libraw_processed_image_t*>(block);
    image->type = LIBRAW_IMAGE_BITMAP;
    image->width = raw->sizes.width;
    image->height = raw->sizes.height;
    image->colors = 3;
    image->bits = 8;
    image->data_size = static_cast<unsigned>(bytes);
    if (bytes > 0) std::memcpy(image->data, s->pixels.data(), bytes);
    if (error) *error = LIBRAW_SUCCESS;
    return image;
}

STUB_EXPORT void libraw_dcraw_clear_mem(libraw_processed_image_t* image) { std::free(image); }
