#pragma once

#include <QWidget>

namespace sprylo {

// A horizontal hairline in the separator colour, at the given opacity, across
// the whole width.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(double opacity = 1.0, QWidget* parent = nullptr);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_opacity;
};

} // namespace sprylo
