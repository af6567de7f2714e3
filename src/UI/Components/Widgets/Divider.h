#pragma once

#include <QWidget>

namespace sprylo {

// A horizontal hairline in the separator colour, at the given opacity, across
// the whole width or inset at either end (the line between a list's rows).
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(double opacity = 1.0, QWidget* parent = nullptr);
    Divider(double leadingInset, double trailingInset, double opacity, QWidget* parent);
    double opacity() const { return m_opacity; }
    // Points left blank at the leading edge (rows whose text starts later).
    void setInset(double inset);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_leading = 0;
    double m_trailing = 0;
    double m_opacity;
};

} // namespace sprylo
