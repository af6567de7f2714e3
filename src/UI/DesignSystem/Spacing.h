#pragma once

namespace sprylo {

// The spacing scale: gaps between items and the margins inside them, in
// pixels at 1x. Views name a step, never a number.
namespace Spacing {

inline constexpr int none = 0;
inline constexpr int hairline = 1;
inline constexpr int xxxs = 2;
inline constexpr int xxs = 4;
inline constexpr int xs = 6;
inline constexpr int s = 8;
inline constexpr int m = 10;
inline constexpr int l = 12;
inline constexpr int xl = 14;
inline constexpr int xxl = 16;
inline constexpr int section = 20;
inline constexpr int page = 24;

} // namespace Spacing
} // namespace sprylo
