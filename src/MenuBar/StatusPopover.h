#pragma once

#include <QRect>
#include <QWidget>

namespace sprylo {

class LivePopoverView;

// The frameless popup the tray icon opens, holding the live readings: 360
// pixels wide, as tall as its content, closed by a click outside it or by
// Escape. It stays beside the icon (or the pointer) as its content grows.
class StatusPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 360;

    // Takes the content.
    explicit StatusPopover(LivePopoverView* content, QWidget* parent = nullptr);

    LivePopoverView* content() const { return m_content; }

    // Shows it beside the icon, or at the cursor when the icon's place is not known.
    void showAt(const QRect& icon, const QPoint& cursor, const QRect& available);

    // Where the popup goes: below an icon in the upper half of the screen,
    // above one in the lower half, centred on it and kept on the screen. An
    // empty icon rectangle (the tray host does not say) places it at the cursor.
    static QRect placement(const QRect& icon, const QPoint& cursor, const QRect& available, const QSize& size);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit();

    LivePopoverView* m_content;
    QRect m_icon;
    QPoint m_cursor;
    QRect m_available;
};

} // namespace sprylo
