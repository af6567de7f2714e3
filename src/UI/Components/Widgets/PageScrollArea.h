#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace sprylo {

// A page that scrolls vertically: one column with 24 points of padding and
// 20 between its items, on the page's own colour. When its view grows
// shorter (a bar below it grew), the control with the keyboard (in a list,
// its current row) stays in sight if it was.
class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScrollArea(QWidget* parent = nullptr);

    // The column's widget and layout, where the page puts its items.
    QWidget* content() const { return m_content; }
    QVBoxLayout* pageColumn() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    QVBoxLayout* m_column;
};

} // namespace sprylo
