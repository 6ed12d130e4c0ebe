#include "output/png_converter.h"

namespace zol {

namespace {

constexpr SingleFileFormat pngFile = {FORMAT_PNG, ZOL_W("png"), "Trying to save output file to PNG format",
                                      "Saving output file to PNG format finished"};

}  // namespace

PNGConverter::PNGConverter(const RunContext& run) : SingleFileConverter(run, pngFile) {}

}  // namespace zol
