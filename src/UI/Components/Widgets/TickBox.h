#pragma once

#include <QAbstractButton>

namespace sprylo {

// A tick box: a small rounded box, filled and ticked in the accent text
// colour when on, drawn in the appearance of the page it is on.
class TickBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit TickBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sprylo
