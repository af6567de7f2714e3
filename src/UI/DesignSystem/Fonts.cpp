/*
 * Builds fonts around one family choice: the forced family if set, else the application font's,
 * else the packaged one. The forced name sits in a function-local static read when a font is
 * built, so a change reaches only fonts made afterwards.
 */
#include "UI/DesignSystem/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace sprylo::Fonts {

namespace {

QString& forcedFamily()
{
    static QString family;
    return family;
}

int pixels(double size)
{
    // lround() takes halves away from zero, so 12.5 becomes 13; the floor of 1 is there because Qt
    // rejects a pixel size of 0 or less.
    return std::max(1, static_cast<int>(std::lround(size)));
}

bool digitsHaveEqualWidth(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - width) > 0.01)
            return false;
    }
    return true;
}

} // namespace

void setFamily(const QString& family)
{
    forcedFamily() = family;
}

QString family()
{
    if (!forcedFamily().isEmpty())
        return forcedFamily();
    // Without a QGuiApplication there is no application font to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::font().family();
    return QString::fromLatin1(stableFamily);
}

QFont system(double pixelSize, QFont::Weight weight)
{
    QFont font(family());
    font.setPixelSize(pixels(pixelSize));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont monospaced(double pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!forcedFamily().isEmpty())
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixels(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont withTabularDigits(const QFont& font)
{
    if (digitsHaveEqualWidth(font))
        return font;
    QFont fallback = font;
    fallback.setFamily(QString::fromLatin1(stableFamily));
    // Qt quietly substitutes a family that isn't installed, so the resolved name is compared
    // before the fallback is used.
    if (QFontInfo(fallback).family() == QLatin1String(stableFamily) && digitsHaveEqualWidth(fallback))
        return fallback;
    return font;
}

} // namespace sprylo::Fonts
