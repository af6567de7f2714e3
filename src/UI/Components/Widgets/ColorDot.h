#pragma once

#include "UI/Components/Widgets/TextLabel.h"

#include <QWidget>

namespace sprylo {

// A filled circle of a colour role, `size` points across: a legend's key,
// a row's status.
class ColorDot : public QWidget {
    Q_OBJECT
public:
    ColorDot(ColorRole color, double size, QWidget* parent = nullptr);
    void setColor(ColorRole color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ColorRole m_color;
    double m_size;
};

} // namespace sprylo
