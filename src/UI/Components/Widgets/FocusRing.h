#pragma once

#include "UI/DesignSystem/Appearance.h"

#include <QPointer>
#include <QWidget>

namespace sprylo {

// The ring around the control that has the keyboard focus, drawn over the
// host (the window's content) just outside the control's edge. Every control
// gets the same ring without drawing its own. It is on once the keyboard
// moved the focus (Tab, Shift+Tab, a shortcut) and off after a click; while
// on, it follows the focus wherever the program hands it. It is clipped to
// what is visible of the control (a row half scrolled away), and it is never
// drawn round a page or a frame, only round a control Tab stops at.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* host);

    // Every dialog the program opens (a sheet, a question, the about box)
    // gets the ring and a FocusKeeper walking it in reading order, and opens
    // with the ring on where its focus starts; as it closes with the
    // keyboard, the window it was opened over is activated again, so the
    // keyboard comes back to a control that shows it. Any window of the
    // program that closes under a key hands the keyboard on with the ring:
    // it is on in the window that takes the focus next. Installing again
    // does nothing.
    static void coverDialogs();

    QWidget* target() const { return m_target; }
    // Whether the ring is on: the keyboard moved the focus last.
    bool isOn() const { return m_on; }
    void setOn(bool on);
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
    bool m_on = false;
    bool m_tabKey = false; // a Tab key press is being delivered
    QRect m_ringRect;      // the ring's outline, in the ring widget's coordinates
};

} // namespace sprylo
