/*
 * Draws a capsule in one of two modes, chosen by whether the label is empty: with a label it
 * measures and paints its own text, without one it paints only the background and leaves its size
 * to the caller's layout. sizeHint and paintEvent rely on the same fonts, padding and gap, so a
 * change to one has to be made in the other. The setters only alter the look and ask for a
 * repaint.
 */
#include "UI/Components/Widgets/Chip.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace sprylo {

namespace {
constexpr double padX = 7;
constexpr double padY = 2;
constexpr double countGap = 4;
} // namespace

Chip::Chip(QString label, std::optional<int> count, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_count(count)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setOutlined(true);
}

// Leaves out the mouse transparency of the label chip, which would also keep clicks from the
// hosted controls.
Chip::Chip(QWidget* parent)
    : QWidget(parent)
{
}

QFont Chip::labelFont()
{
    return Fonts::system(TextStyle::footnote, QFont::Medium);
}
QFont Chip::countFont()
{
    return Fonts::withTabularDigits(Fonts::system(TextStyle::caption, QFont::DemiBold));
}

void Chip::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    update();
}

void Chip::setOutlined(bool outlined)
{
    m_outlined = outlined;
    update();
}

QSize Chip::sizeHint() const
{
    if (m_label.isEmpty())
        return QWidget::sizeHint();
    const QFontMetricsF lm(labelFont()), cm(countFont());
    double w = lm.horizontalAdvance(m_label);
    if (m_count)
        w += countGap + cm.horizontalAdvance(QString::number(*m_count));
    // A label 40.3 wide with a count 8 wide gives 40.3 + 4 + 8 + 14 = 66.3, rounded up to 67 so
    // that the text is not cut.
    return QSize(static_cast<int>(std::ceil(w + 2 * padX)), static_cast<int>(std::ceil(lm.height() + 2 * padY)));
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const QRectF r = rect();
    // A label chip is the faintest; a host chip carries a control and shows a little more.
    const double fill = m_label.isEmpty() ? (m_dimmed ? 0.03 : 0.07) : 0.035;
    p.fillPath(Shapes::capsule(r), withOpacity(SystemColor::primary(a), fill));
    if (m_outlined) {
        p.setPen(QPen(withOpacity(SystemColor::primary(a), 0.08), 0.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the whole stroke stays inside the widget.
        p.drawPath(Shapes::capsule(r.adjusted(0.25, 0.25, -0.25, -0.25)));
    }
    if (m_label.isEmpty())
        return;
    const QFontMetricsF lm(labelFont());
    p.setFont(labelFont());
    p.setPen(m_dimmed ? SystemColor::secondary(a) : withOpacity(SystemColor::primary(a), 0.8));
    p.drawText(r.adjusted(padX, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_count) {
        p.setFont(countFont());
        p.setPen(SystemColor::secondary(a));
        p.drawText(r.adjusted(padX + lm.horizontalAdvance(m_label) + countGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(*m_count));
    }
}

} // namespace sprylo
