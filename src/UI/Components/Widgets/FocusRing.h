#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QPointer>
#include <QWidget>

namespace sprylo {

// The ring around the control that has the keyboard focus, drawn over the
// host (the window's content) just outside the control's edge. Every control
// gets the same ring without drawing its own. It shows when the focus moved
// by keyboard (Tab, Shift+Tab, a shortcut) and stays off after a click, and it
// is clipped to what is visible of the control (a row half scrolled away).
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* host);

    QWidget* target() const { return m_target; }
    // The ring's colour: at least 3:1 against the page, surface and tile in
    // every appearance.
    static QColor color(Appearance appearance);
    static constexpr int thickness = 2;
    static constexpr int gap = 1; // between the control's edge and the ring

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void follow(QWidget* target);
    void place();
    void watchAncestors(bool on);

    QWidget* m_host;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    QRect m_ringRect; // the ring's outline, in the ring widget's coordinates
};

} // namespace sprylo
