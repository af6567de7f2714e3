#pragma once

#include <QAbstractButton>

namespace sprylo {

// A painted button that knows whether the pointer is over it and keeps to the
// size of its content.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
};

} // namespace sprylo
