#include "UI/Components/Widgets/TextLabel.h"

#include "UI/Components/Widgets/Card.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace ColorRoles {
ColorRole primary(double opacity)
{
    return [opacity](Appearance a) { return withOpacity(SystemColor::primary(a), opacity); };
}
ColorRole secondary()
{
    return [](Appearance a) { return SystemColor::secondary(a); };
}
ColorRole tertiary()
{
    return [](Appearance a) { return SystemColor::tertiary(a); };
}
ColorRole of(const PaletteColor& color, double opacity)
{
    return [color, opacity](Appearance a) { return withOpacity(color.resolve(a), opacity); };
}
ColorRole fixed(const QColor& color)
{
    return [color](Appearance) { return color; };
}
} // namespace ColorRoles

TextLabel::TextLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent)
    : QLabel(text, parent)
    , m_color(std::move(color))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    // Its own colour everywhere: inside a button a label would otherwise take
    // the button's text colour, which the appearance does not set.
    setForegroundRole(QPalette::WindowText);
    connect(&AppearanceNotifier::instance(), &AppearanceNotifier::changed, this, &TextLabel::refreshColor);
    refreshColor();
}

void TextLabel::setColorRole(ColorRole color)
{
    m_color = std::move(color);
    refreshColor();
}

void TextLabel::setWrapping(bool wrap)
{
    setWordWrap(wrap);
    QSizePolicy policy = sizePolicy();
    if (wrap) {
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
    }
    setSizePolicy(policy);
}

void TextLabel::setElided(bool elided, Qt::TextElideMode mode)
{
    m_elided = elided;
    m_elideMode = mode;
    setWordWrap(false);
    if (elided)
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    updateGeometry();
    update();
}

void TextLabel::setMaximumLines(int lines)
{
    m_maxLines = lines;
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextLabel::setChangingText(const QString& text)
{
    // A label held at one size does not ask the layouts above it to look
    // again, and on a card's plain middle it is drawn alone.
    Card::takeOwnBackdrop(this);
    setText(text);
    const QSize size = sizeHint();
    if (minimumSize() != size || maximumSize() != size)
        setFixedSize(size);
}

void TextLabel::setMinimumScale(double scale)
{
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    update();
}

QFont TextLabel::fittedFont(int width) const
{
    const QFont natural = font();
    const double advance = QFontMetricsF(natural).horizontalAdvance(text());
    if (!m_elided || m_minimumScale >= 1.0 || advance <= width || advance <= 0)
        return natural;
    // Sizes are given in whole pixels; points take any fraction.
    const double points = natural.pointSizeF() > 0 ? natural.pointSizeF() : QFontInfo(natural).pointSizeF();
    if (points <= 0)
        return natural;
    const double floor = points * m_minimumScale;
    double size = std::max(floor, points * double(std::max(width, 0)) / advance);
    QFont f = natural;
    f.setPointSizeF(size);
    // Glyphs do not scale exactly: step down within the limit.
    while (QFontMetricsF(f).horizontalAdvance(text()) > width && size - 0.25 >= floor) {
        size -= 0.25;
        f.setPointSizeF(size);
    }
    return f;
}

QFont TextLabel::drawnFont() const
{
    return fittedFont(contentsRect().width());
}

QString TextLabel::drawnText() const
{
    if (!m_elided)
        return text();
    const QFont f = drawnFont();
    return QFontMetrics(f).elidedText(text(), m_elideMode, contentsRect().width());
}

bool TextLabel::showsWholeText() const
{
    const int width = contentsRect().width();
    if (m_elided)
        return drawnText() == text();
    if (m_maxLines > 0) {
        const QStringList lines = layoutLines(width);
        return lines.isEmpty() || !lines.last().endsWith(QChar(0x2026)) || text().endsWith(QChar(0x2026));
    }
    if (wordWrap()) {
        // Every word fits on a line of its own.
        return QLabel::minimumSizeHint().width() - contentsMargins().left() - contentsMargins().right() <= width + 1;
    }
    return std::ceil(QFontMetricsF(font()).horizontalAdvance(text())) <= width + 1;
}

QStringList TextLabel::layoutLines(int width) const
{
    QStringList lines;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = text().mid(line.textStart());
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, std::max(1, width));
            break;
        }
        lines << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize TextLabel::sizeHint() const
{
    if (m_maxLines > 0) {
        const QMargins m = contentsMargins();
        return QSize(fontMetrics().horizontalAdvance(text()) + 1 + m.left() + m.right(),
                     fontMetrics().height() + m.top() + m.bottom());
    }
    return QLabel::sizeHint();
}

QSize TextLabel::minimumSizeHint() const
{
    if (m_elided || m_maxLines > 0)
        return QSize(0, fontMetrics().height());
    const QSize natural = QLabel::minimumSizeHint();
    // Wrapped, it needs the height of its lines at the width it was given:
    // a layout that passes the width on without asking the height for it (a
    // row beside a button, a row in a card) still keeps it that tall.
    if (wordWrap() && width() > 0)
        return QSize(natural.width(), heightForWidth(width()));
    return natural;
}

bool TextLabel::hasHeightForWidth() const
{
    return m_maxLines > 0 || QLabel::hasHeightForWidth();
}

int TextLabel::heightForWidth(int width) const
{
    if (m_maxLines > 0) {
        const QMargins m = contentsMargins();
        const int lines = static_cast<int>(std::max<qsizetype>(1, layoutLines(width - m.left() - m.right()).size()));
        return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
    }
    return QLabel::heightForWidth(width);
}

void TextLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    if (wordWrap() && m_maxLines <= 0 && heightForWidth(width()) != m_wrappedHeight) {
        m_wrappedHeight = heightForWidth(width());
        updateGeometry();
    }
}

bool TextLabel::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == QEvent::Polish)
        refreshColor();
    return QLabel::event(e);
}

void TextLabel::paintEvent(QPaintEvent* e)
{
    // Resolved when drawn, since an ancestor may have been given another
    // appearance after this label was polished.
    refreshColor();
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        QPainter backdrop(this);
        if (!Card::paintOwnBackdrop(this, backdrop, Appearance::of(this)))
            return;
    }
    if (!m_elided && m_maxLines <= 0) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect r = contentsRect();
    if (m_maxLines > 0) {
        const QStringList lines = layoutLines(r.width());
        const int step = fontMetrics().lineSpacing();
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(r.left(), r.top() + i * step, r.width(), step), Qt::AlignLeft | Qt::AlignTop, lines[i]);
        return;
    }
    p.setFont(drawnFont());
    p.drawText(r, (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, drawnText());
}

void TextLabel::refreshColor()
{
    if (!m_color)
        return;
    const QColor c = m_color(Appearance::of(this));
    QPalette pal = palette();
    if (pal.color(QPalette::WindowText) == c && pal.color(QPalette::Text) == c)
        return;
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    setPalette(pal);
}

} // namespace sprylo
