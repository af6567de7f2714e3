#pragma once

#include "Storage/Breakdown/DiskBreakdown.h"

#include <QList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace sprylo {

class InkLinkButton;
class RowButton;

// What fills the startup disk as one bar: a segment per category as wide as
// its share of the disk, the free space as the bare track after them and a
// line where the free space the system needs should begin. Hovering the bar
// tells about the category under the pointer (or the free space); clicking a
// segment, or a row of the legend below, selects its category. The selection
// belongs to the caller: the map shows the one it is given and asks for
// changes through selectionRequested().
class DiskMap : public QWidget {
    Q_OBJECT
public:
    using Kind = DiskBreakdown::Kind;

    explicit DiskMap(const DiskBreakdown& breakdown, QWidget* parent = nullptr);

    void setBreakdown(const DiskBreakdown& breakdown);
    const DiskBreakdown& breakdown() const { return m_breakdown; }
    void setSelected(std::optional<Kind> selected);
    std::optional<Kind> selected() const { return m_selected; }

    // The pointer over the bar at x (bar coordinates), or off it.
    void hoverBar(double x);
    void leaveBar();
    void clickBar(double x);
    std::optional<Kind> hovered() const { return m_hovered; }
    bool isShowingTooltip() const;
    QWidget* tooltip() const { return m_tooltip; }
    QWidget* bar() const;
    QList<RowButton*> legendRows() const { return m_rows; }
    InkLinkButton* showAllButton() const { return m_showAll; }

    // The geometry and texts, for a bar of width w over a disk of total bytes t.
    static double segmentWidth(uint64_t bytes, uint64_t total, double width);
    static std::optional<Kind> kindAt(double x, double width, const QList<DiskBreakdown::Category>& categories, uint64_t total);
    static double markerOffset(uint64_t total, double width);
    static double tooltipX(double width, double hoverX);
    static QString percent(uint64_t bytes, uint64_t total);
    static QList<DiskBreakdown::Category> legendOrder(const QList<DiskBreakdown::Category>& categories);
    // The opacity of a segment: others dim while one is hovered, or selected.
    static double emphasis(Kind kind, std::optional<Kind> hovered, std::optional<Kind> selected);

    static constexpr double barHeight = 18;
    static constexpr double tooltipWidth = 260;
    static constexpr int collapsedRows = 6;

Q_SIGNALS:
    void selectionRequested(std::optional<DiskBreakdown::Kind> kind);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Bar;
    friend class Bar;
    void rebuildTooltip();
    void rebuildLegend();
    void placeTooltip();
    void request(std::optional<Kind> kind);
    void toggleShowAll();

    DiskBreakdown m_breakdown;
    std::optional<Kind> m_selected;
    std::optional<Kind> m_hovered;
    double m_hoverX = 0;
    bool m_isHoveringBar = false;
    bool m_showsAll = false;
    Bar* m_bar;
    QWidget* m_tooltip;
    QGraphicsOpacityEffect* m_tooltipFade;
    QPropertyAnimation* m_tooltipAnimation;
    QWidget* m_legend;
    QGridLayout* m_grid;
    QList<RowButton*> m_rows;
    InkLinkButton* m_showAll;
};

} // namespace sprylo
