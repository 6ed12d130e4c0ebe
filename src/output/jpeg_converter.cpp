#include "output/jpeg_converter.h"

namespace zol {

namespace {

constexpr SingleFileFormat jpegFile = {FORMAT_JPG, ZOL_W("jpg"), "Trying to save output file to JPEG format",
                                       "Saving output file to JPEG format finished"};

}  // namespace

JPEGConverter::JPEGConverter(const RunContext& run) : SingleFileConverter(run, jpegFile) {}

}  // namespace zol
