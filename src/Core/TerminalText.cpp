#include "Core/TerminalText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace sprylo::TerminalText {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Code points a terminal draws two columns wide: the East Asian Wide and
// Fullwidth ones and the emoji shown as pictures by default, as glibc 2.36's
// wcwidth() answers in C.UTF-8 (Unicode 14). Taken from the library once so
// the answer does not hang on the locale the program runs in.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range wideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x2E99},
    {0x2E9B, 0x2EF3},   {0x2F00, 0x2FD5},   {0x2FF0, 0x2FFB},   {0x3000, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3096},
    {0x309B, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},   {0x3190, 0x31E3},   {0x31F0, 0x321E},   {0x3220, 0xA48C},
    {0xA490, 0xA4C6},   {0xA960, 0xA97C},   {0xAC00, 0xD7A3},   {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE52},   {0xFE54, 0xFE66},   {0xFE68, 0xFE6B},   {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE3},
    {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3}, {0x1AFF5, 0x1AFFB},
    {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152}, {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248},
    {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7},
    {0x1F6DD, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA74}, {0x1FA78, 0x1FA7C}, {0x1FA80, 0x1FA86}, {0x1FA90, 0x1FAAC},
    {0x1FAB0, 0x1FABA}, {0x1FAC0, 0x1FAC5}, {0x1FAD0, 0x1FAD9}, {0x1FAE0, 0x1FAE7}, {0x1FAF0, 0x1FAF6}, {0x20000, 0x2A6DF},
    {0x2A700, 0x2B738}, {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x2F800, 0x2FA1D}, {0x30000, 0x3134A},
};

bool isWide(char32_t c)
{
    const auto* it = std::upper_bound(std::begin(wideRanges), std::end(wideRanges), c,
                                      [](char32_t value, const Range& r) { return value < r.first; });
    return it != std::begin(wideRanges) && c <= std::prev(it)->last;
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Bidirectional formatting: embeddings and overrides, isolates, and the
// marks that can move neutral characters around them.
bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// The code point at `i` and how many UTF-16 units it takes; a lone
// surrogate comes back as U+FFFD.
char32_t codePointAt(const QString& text, qsizetype i, int& units)
{
    const QChar c = text.at(i);
    units = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    if (c.isSurrogate())
        return replacement;
    return c.unicode();
}

QString cleaned(const QString& text, bool keepLineFeeds)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        const char32_t c = codePointAt(text, i, units);
        if (c == U'\t')
            out += QLatin1Char(' ');
        else if (c == U'\n' && keepLineFeeds)
            out += QLatin1Char('\n');
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isBidiControl(c))
            out += QChar(char16_t(replacement));
        else if (c == replacement && units == 1 && text.at(i).isSurrogate())
            out += QChar(char16_t(replacement));
        else
            out += text.mid(i, units);
        i += units;
    }
    return out;
}

// The columns of one grapheme cluster of harmless text.
int clusterColumns(const QString& text, qsizetype from, qsizetype to)
{
    int units = 1;
    const char32_t first = codePointAt(text, from, units);
    int regional = 0;
    bool picture = isWide(first);
    for (qsizetype i = from; i < to; i += units) {
        const char32_t c = codePointAt(text, i, units);
        if (c == 0xFE0F) // emoji presentation asked for
            picture = true;
        if (isRegionalIndicator(c))
            ++regional;
    }
    if (picture || regional >= 2)
        return 2;
    // A mark or joiner with nothing before it to sit on takes no column.
    switch (QChar::category(first)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return 0;
    default: return 1;
    }
}

// Walks the clusters of harmless text, handing each one's end and columns
// to `visit` until it returns false.
template <class Visit> void forEachCluster(const QString& text, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (!visit(end, clusterColumns(text, start, end)))
            return;
        start = end;
    }
}

} // namespace

QString harmless(const QString& text)
{
    return cleaned(text, false);
}

QString harmlessLines(const QString& text)
{
    return cleaned(text, true);
}

int columns(const QString& text)
{
    const QString safe = harmless(text);
    int total = 0;
    forEachCluster(safe, [&](qsizetype, int width) {
        total += width;
        return true;
    });
    return total;
}

QString fit(const QString& text, int width)
{
    const QString safe = harmless(text);
    int used = 0;
    qsizetype cut = 0;
    forEachCluster(safe, [&](qsizetype end, int clusterWidth) {
        if (used + clusterWidth > width)
            return false;
        used += clusterWidth;
        cut = end;
        return true;
    });
    return safe.left(cut) + QString(std::max(0, width - used), QLatin1Char(' '));
}

} // namespace sprylo::TerminalText
