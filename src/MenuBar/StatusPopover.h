#pragma once

#include "Core/MemorySnapshot.h"
#include "Services/AppDestination.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace sprylo {

// The frameless popup the tray icon opens: 360 pixels wide, as tall as its
// content, closed by any click outside it. Until the live readings view is
// built it shows the current memory figures and a way into the main window.
class StatusPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 360;

    explicit StatusPopover(QWidget* parent = nullptr);

    void setSnapshot(const std::optional<MemorySnapshot>& snapshot);
    QPushButton* openButton() const { return m_open; }
    QString readingsText() const;

    // Where the popup goes: below an icon in the upper half of the screen,
    // above one in the lower half, centred on it and kept on the screen. An
    // empty icon rectangle (the tray host does not say) places it at the cursor.
    static QRect placement(const QRect& icon, const QPoint& cursor, const QRect& available, const QSize& size);

Q_SIGNALS:
    void closed();
    // The user asked for the main window at a destination.
    void openRequested(sprylo::AppDestination destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_level;
    QLabel* m_used;
    QLabel* m_swap;
    QPushButton* m_open;
};

} // namespace sprylo
