#pragma once

#include <QAbstractButton>

class QBoxLayout;

namespace sprylo {

class HoverAffordance;

// A plain button whose label is a row of widgets: the whole rectangle takes
// clicks, and it shows the hover highlight of clickable rows. Controls inside
// it (a button of their own) keep their clicks.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    // `cornerRadius` of the hover highlight; none is drawn when it is 0.
    explicit RowButton(double cornerRadius, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    HoverAffordance* m_hover = nullptr;
};

} // namespace sprylo
