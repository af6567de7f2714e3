#pragma once

#include <QFrame>

namespace sprylo {

// A small popup window on the card surface with a thin border, drawn in its
// owner's appearance. It closes on an outside click, deletes itself when
// closed and says `closed` once on the way out.
class PopoverFrame : public QFrame {
    Q_OBJECT
public:
    explicit PopoverFrame(QWidget* owner);

    // Shows it centred below `anchor`, 4 points under its bottom edge.
    void showBelow(QWidget* anchor);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_closed = false;
};

} // namespace sprylo
