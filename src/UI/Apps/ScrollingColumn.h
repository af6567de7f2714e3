#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace sprylo {

// A page's scrolling column: no frame, the page's own background showing
// through, the column as wide as the view.
class ScrollingColumn : public QScrollArea {
    Q_OBJECT
public:
    ScrollingColumn(int margin, int spacing, Qt::ScrollBarPolicy bar, QWidget* parent = nullptr);
    QWidget* body() const { return m_body; }
    QVBoxLayout* column() const { return m_column; }

private:
    QWidget* m_body;
    QVBoxLayout* m_column;
};

} // namespace sprylo
