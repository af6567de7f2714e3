#pragma once

#include "Core/ProcessGroup.h"
#include "UI/Components/Rows/RowDelegate.h"
#include "UI/Components/Widgets/AppIconView.h"

namespace sprylo {

class Appearance;

// Paints one row of the process list: the icon, the name over its note or
// subtitle, a meter of its size against the first row, the size, and a quit
// button that shows while the row is hovered (or is the keyboard's row).
// A click on the button asks for the quit; tooltips follow the part under
// the pointer.
class ProcessRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    // Where a row's parts sit inside its rectangle.
    struct Layout {
        QRectF background;
        QRectF icon;
        QRectF name;
        QRectF subtitle;
        QRectF meter;
        QRectF size;
        QRectF quit;
    };

    ProcessRowDelegate(double rowSpacing, QObject* parent = nullptr);

    double rowSpacing() const { return m_rowSpacing; }
    static Layout layout(const QRect& itemRect, double rowSpacing);
    static int rowHeight();
    // The quit button's colour: the critical colour while the row is
    // highlighted, clear otherwise and for rows that may not be quit (the
    // system's own, another person's).
    static QColor quitColor(bool highlighted, bool refused, Appearance appearance);
    // Whether a row is highlighted: under the pointer, or the keyboard's row
    // of a focused list.
    static bool isHighlighted(const QStyleOptionViewItem& option, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void quitRequested(const sprylo::ProcessGroup& group);

protected:
    bool clicked(const Click& click, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    std::optional<ToolTip> toolTipAt(const QPointF& at, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double m_rowSpacing;
    AppIconCache m_icons;
};

} // namespace sprylo
