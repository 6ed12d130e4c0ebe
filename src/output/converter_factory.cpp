#include "output/converter.h"
#include "output/gif_converter.h"
#include "output/jpeg_converter.h"
#include "output/png_converter.h"
#include "output/tiff_converter.h"
#include "platform/path.h"
#include "platform/wide_format.h"

namespace zol {

namespace {

struct OutputKind {
    const WChar* extension;
    const WChar* description;
};

constexpr OutputKind outputKinds[] = {
    {ZOL_W(".jpg"), ZOL_W("JPEG Image File")}, {ZOL_W(".tif"), ZOL_W("TIFF Image File")},
    {ZOL_W(".gif"), ZOL_W("GIF Image File")},  {ZOL_W(".png"), ZOL_W("PNG Image File")},
    {ZOL_W(".bmp"), ZOL_W("BMP Image File")},
};

constexpr size_t pathCapacity = 512;

}  // namespace

std::unique_ptr<Converter> CreateConverterForFormat(const RunContext& run, uint32_t sourceFormat) {
    switch (sourceFormat) {
        case FORMAT_GIF: return std::make_unique<GIFConverter>(run);
        case FORMAT_JPG: return std::make_unique<JPEGConverter>(run);
        case FORMAT_PNG: return std::make_unique<PNGConverter>(run);
        case FORMAT_TIF: return std::make_unique<TIFFConverter>(run);
        default: return nullptr;
    }
}

std::unique_ptr<Converter> CreateConverterForExtension(const RunContext& run, uint32_t sourceFormat,
                                                       const WString& extension) {
    if (extension == ZOL_W(".*")) return CreateConverterForFormat(run, sourceFormat);
    if (platform::equalsIgnoreCase(extension, ZOL_W(".jpg"))) return std::make_unique<JPEGConverter>(run);
    if (platform::equalsIgnoreCase(extension, ZOL_W(".gif"))) return std::make_unique<GIFConverter>(run);
    if (platform::equalsIgnoreCase(extension, ZOL_W(".png"))) return std::make_unique<PNGConverter>(run);
    if (platform::equalsIgnoreCase(extension, ZOL_W(".tif"))) return std::make_unique<TIFFConverter>(run);
    return nullptr;
}

WString OutputDescription(const WString& extension, const WString& defaultText) {
    for (const OutputKind& kind : outputKinds) {
        if (platform::equalsIgnoreCase(extension, kind.extension)) return kind.description;
    }
    return defaultText;
}

WString MakeOutputName(const WString& outputPath, int index, int count, const WString& extension) {
    const platform::PathParts parts = platform::splitPath(outputPath);
    WString stem = parts.stem;
    if (count > 1) {
        WChar numbered[pathCapacity];
        if (platform::formatWide(numbered, pathCapacity, ZOL_W("%s_(%d)"), stem.c_str(), index) < 0) return {};
        stem = numbered;
    }
    WString name = parts.directory + stem + ZOL_W(".") + extension;
    return name.size() < pathCapacity ? name : WString();
}

}  // namespace zol
