#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace sprylo {

// A long column of rows of one height, each followed by a hairline divider,
// inside a scroll area: rows are built only as they come into view and
// dropped once they are far out of it, so a folder of thousands of entries
// costs no more than a screenful.
class LazyColumn : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(int index)>;

    // Becomes the scroll area's widget.
    explicit LazyColumn(QScrollArea* area);

    // Replaces every row; the first one built gives the height of all.
    void setRows(int count, Factory factory);
    int count() const { return m_count; }
    int rowHeight() const { return m_rowHeight; }
    // The row at an index when it is built, else null.
    QWidget* rowAt(int index) const { return m_rows.value(index); }
    // Builds the row at an index if it is not (tests, keyboard navigation).
    QWidget* ensureRow(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillViewport();
    void place(int index, QWidget* row);

    QScrollArea* m_area;
    int m_count = 0;
    int m_rowHeight = 0;
    Factory m_factory;
    QHash<int, QWidget*> m_rows;
};

} // namespace sprylo
