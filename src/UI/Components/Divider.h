#pragma once

#include <QWidget>

namespace sprylo {

// A horizontal hairline in the separator colour, at the given opacity, across
// the whole width or from a leading inset on.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(double opacity = 1.0, QWidget* parent = nullptr);
    double opacity() const { return m_opacity; }
    // Points left blank at the leading edge (rows whose text starts later).
    void setInset(double inset);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_opacity;
    double m_inset = 0;
};

} // namespace sprylo
