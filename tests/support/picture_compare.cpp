#include "picture_compare.h"

#include <cmath>

namespace zol::test {

double lumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    double sum = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        const double d = luma(&a[i]) - luma(&b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size() / 3) / sum);
}

}  // namespace zol::test
