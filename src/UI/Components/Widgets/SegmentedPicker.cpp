/*
 * Draws a row of text segments and turns clicks and arrow keys into chosen() signals. Input does
 * not move the selection: the receiver answers by calling setCurrentIndex(), which repaints.
 * Painting, hit testing and the size hint all derive from segmentWidths(), so what is drawn and
 * what is clicked stay in step.
 */
#include "UI/Components/Widgets/SegmentedPicker.h"

#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace sprylo {

namespace {

constexpr int segmentPadding = 12;
constexpr int pickerHeight = 24;

} // namespace

SegmentedPicker::SegmentedPicker(QStringList titles, QWidget* parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed once from the titles, which have no setter.
    setFixedSize(sizeHint());
}

QList<int> SegmentedPicker::segmentWidths() const
{
    // Measured in the semibold face of the selected segment, even for the others, so that segments
    // keep their width when the selection moves.
    const QFontMetrics metrics(Fonts::system(TextStyle::body, QFont::DemiBold));
    QList<int> widths;
    for (const QString& title : m_titles)
        widths << metrics.horizontalAdvance(title) + 2 * segmentPadding;
    return widths;
}

QSize SegmentedPicker::sizeHint() const
{
    // The 4 is an inset of 2 at each end. Titles 30 and 40 wide give segments of 54 and 64, a
    // picker 122 wide and a second segment starting at x = 56.
    int width = 4;
    for (int w : segmentWidths())
        width += w;
    return {width, pickerHeight};
}

// The index must not be negative; one past the end gives a rectangle of zero width after the last
// segment.
QRect SegmentedPicker::segmentRect(int index) const
{
    const QList<int> widths = segmentWidths();
    int x = 2;
    for (int i = 0; i < index && i < widths.size(); ++i)
        x += widths.at(i);
    return QRect(x, 2, index < widths.size() ? widths.at(index) : 0, pickerHeight - 4);
}

// Ignores an index out of range and emits nothing, so a receiver of chosen() can call it without a
// loop.
void SegmentedPicker::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_titles.size() || index == m_current)
        return;
    m_current = index;
    update();
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    // A click on the selected segment is reported too; one on the 2-wide margin hits no segment.
    for (int i = 0; i < m_titles.size(); ++i)
        if (segmentRect(i).contains(event->position().toPoint())) {
            Q_EMIT chosen(i);
            return;
        }
}

// At either end the arrow key goes to the base class instead of wrapping round.
void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left && m_current > 0)
        Q_EMIT chosen(m_current - 1);
    else if (event->key() == Qt::Key_Right && m_current + 1 < m_titles.size())
        Q_EMIT chosen(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Appearance::of(this);
    painter.fillPath(Shapes::continuousRoundedRect(rect(), 7), Palette::tile.resolve(appearance));
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect segment = segmentRect(i);
        const bool selected = i == m_current;
        if (selected) {
            const QPainterPath shape = Shapes::continuousRoundedRect(segment, 5);
            // The shadow is the same shape half a unit lower and must be filled before the surface
            // that covers it.
            painter.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, appearance.isDark() ? 70 : 25));
            painter.fillPath(shape, Palette::surface.resolve(appearance));
        }
        painter.setFont(Fonts::system(TextStyle::body, selected ? QFont::DemiBold : QFont::Normal));
        painter.setPen(selected ? SystemColor::primary(appearance) : SystemColor::secondary(appearance));
        painter.drawText(segment, Qt::AlignCenter, m_titles.at(i));
    }
    if (hasFocus()) {
        painter.setPen(QPen(SystemColor::blue(appearance), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen width, so the whole stroke stays inside the widget.
        painter.drawPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7));
    }
}

} // namespace sprylo
