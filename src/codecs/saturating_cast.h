// Floating-point to integer conversion for values that come from a file.
// A plain cast is undefined when the truncated value does not fit the
// integer type (a resolution of 4e9 dpi, an infinite or NaN coefficient);
// this one gives the nearest end of the type's range instead, and 0 for NaN.
#pragma once

#include <concepts>
#include <limits>

namespace zol {

template <std::integral Int, std::floating_point Float>
constexpr Int saturatingCast(Float v) {
    using Limits = std::numeric_limits<Int>;
    if (v != v) return 0;
    // Both bounds are powers of two (or zero) and so exact in any floating
    // type: the lowest value, and one past the highest.
    constexpr Float lowest = static_cast<Float>(Limits::min());
    constexpr Float pastHighest = static_cast<Float>(Limits::max() / 2 + 1) * 2;
    if (v <= lowest) return Limits::min();
    if (v >= pastHighest) return Limits::max();
    return static_cast<Int>(v);
}

}  // namespace zol
