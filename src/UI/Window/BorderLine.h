#pragma once

#include <QWidget>

namespace sprylo {

// A 1-pixel line in the rail's border colour: under a tab bar (horizontal) or
// between the rail and the page (vertical).
class BorderLine : public QWidget {
public:
    BorderLine(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sprylo
