#pragma once

namespace sprylo {

// The text styles, as pixel sizes at 1x for Fonts::system(); the weight is
// the view's. Views name a style, never a number.
namespace TextStyle {

inline constexpr double display = 30;    // the one large figure of a card
inline constexpr double largeTitle = 24; // a card's headline figure
inline constexpr double title = 22;      // page titles
inline constexpr double title2 = 20;     // a page's own heading, summary figures
inline constexpr double figure = 18;     // tile figures
inline constexpr double title3 = 17;     // sheet titles, section headlines
inline constexpr double subtitle = 15;
inline constexpr double headline = 14; // card titles, large buttons
inline constexpr double body = 13;
inline constexpr double callout = 12;
inline constexpr double footnote = 11;
inline constexpr double caption = 10;
inline constexpr double caption2 = 8; // tiny capitals on badges

} // namespace TextStyle
} // namespace sprylo
