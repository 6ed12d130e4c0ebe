// Writes recovered pictures as PNG files.
#pragma once

#include "output/single_file_save.h"

namespace zol {

class PNGConverter : public SingleFileConverter {
public:
    explicit PNGConverter(const RunContext& run);
};

}  // namespace zol
