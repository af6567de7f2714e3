#pragma once

#include <QObject>

class QWidget;

namespace sprylo {

// Shows the pointing-hand cursor while the pointer is over a widget. Cursors
// form a stack (the application's override cursors): entering pushes one,
// leaving pops it, and hiding or destroying the widget while the pointer is
// over it pops it too, so every push is matched by exactly one pop.
class PointingHandCursor : public QObject {
    Q_OBJECT
public:
    // Attaches to target and lives as long as it.
    explicit PointingHandCursor(QWidget* target);
    ~PointingHandCursor() override;

    bool isHovering() const { return m_hovering; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A hover change reported by the pointer (true on entering).
    virtual void hoverChanged(bool hovering);
    void push();
    void pop();

    QWidget* m_target;
    bool m_hovering = false;
};

} // namespace sprylo
