#pragma once

#include <QWidget>

class QPainter;
class QTimer;

namespace sprylo {

// The small indeterminate progress indicator: twelve spokes, the brightest
// turning while the spinner is on screen (still when motion is reduced).
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(double size = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Draws the spinner at `step` (0 to 11) centred in `box`, for views that
    // paint their rows themselves and turn it with their own timer.
    static void paint(QPainter& painter, const QRectF& box, int step, const QColor& color);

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
