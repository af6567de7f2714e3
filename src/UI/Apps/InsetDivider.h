#pragma once

#include <QWidget>

namespace sprylo {

// The 1-pixel line between the rows of a list, inset from the leading edge.
class InsetDivider : public QWidget {
    Q_OBJECT
public:
    explicit InsetDivider(double leadingInset = 0, double opacity = 1.0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_inset;
    double m_opacity;
};

} // namespace sprylo
