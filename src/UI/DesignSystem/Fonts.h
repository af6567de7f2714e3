#pragma once

#include <QFont>
#include <QString>

namespace sprylo {

// The program's fonts. Sizes are pixels at 1x; fractional sizes round to the
// nearest whole pixel. The family is the desktop's unless one is forced
// (previews and tests force a packaged font so images stay the same).
namespace Fonts {

QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospaced(double pixelSize, QFont::Weight weight = QFont::Normal);
// The same font with digits of equal width: kept when its digits already are
// (as in DejaVu Sans), otherwise the packaged DejaVu Sans when installed.
QFont withTabularDigits(const QFont& font);

// Forces one family for every font (empty: back to the desktop's).
void setFamily(const QString& family);
QString family();

// The family of the packaged font that previews and tests use.
inline constexpr const char* stableFamily = "DejaVu Sans";

// Views name their sizes from TextStyle.

} // namespace Fonts
} // namespace sprylo
