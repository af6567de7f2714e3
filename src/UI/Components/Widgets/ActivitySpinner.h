#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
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

    // Shown in the place of `control` while its work runs (Rescan): the
    // spinner takes the keyboard as the control goes, is read as `name`
    // ("Scanning"), and gives the keyboard back when the control returns.
    void standIn(QWidget* control, const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double m_size;
    int m_step = 0;
    QTimer* m_timer;
    // The twelve steps, drawn once for a colour, a scale and a place within
    // a pixel: a turn repaints only a copy of one of them.
    QList<QPixmap> m_frames;
    QColor m_framesColor;
    qreal m_framesScale = 0;
    QPointF m_framesWithin;
};

} // namespace sprylo
