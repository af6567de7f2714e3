#pragma once

#include <QWidget>

class QTimer;

namespace sprylo {

// The small indeterminate progress indicator: twelve spokes, the brightest
// turning while the spinner is on screen (still when motion is reduced).
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(double size = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isTurning() const;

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
