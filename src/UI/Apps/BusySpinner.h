#pragma once

#include <QWidget>

class QTimer;

namespace sprylo {

// The small indeterminate progress indicator: twelve spokes whose brightest
// turns while it is on screen (still when motion is reduced).
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(double size = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double m_size;
    int m_step = 0;
    QTimer* m_timer;
};

} // namespace sprylo
