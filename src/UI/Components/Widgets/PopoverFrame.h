#pragma once

#include <QFrame>

#include <functional>

namespace sprylo {

// A small popup window on the card surface with a thin border, drawn in its
// owner's appearance. It closes on an outside click, deletes itself when
// closed and then runs `onClosed`.
class PopoverFrame : public QFrame {
    Q_OBJECT
public:
    explicit PopoverFrame(QWidget* owner, std::function<void()> onClosed = {});

    // Shows it centred below `anchor`, 4 points under its bottom edge.
    void showBelow(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> m_onClosed;
};

} // namespace sprylo
