// Writes recovered pictures as JPEG files at quality 100.
#pragma once

#include "output/single_file_save.h"

namespace zol {

class JPEGConverter : public SingleFileConverter {
public:
    explicit JPEGConverter(const RunContext& run);
};

}  // namespace zol
