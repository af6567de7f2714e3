#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/SystemVitals.h"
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

    // The popover owns its vitals and follows them only while it is shown.
    explicit StatusPopover(SystemVitals* vitals, QWidget* parent = nullptr);

    // The processor load and chip temperature stand under the memory figures
    // only while one of them is high: 60 % or more, 80 °C or more.
    static constexpr double highCpuPercent = 60;
    static constexpr double highChipCelsius = 80;
    static bool vitalsAreHigh(std::optional<double> cpuPercent, std::optional<double> chipCelsius);

    void setSnapshot(const std::optional<MemorySnapshot>& snapshot);
    QPushButton* openButton() const { return m_open; }
    QString readingsText() const;
    SystemVitals* vitals() const { return m_vitals; }
    // The vitals row as it reads, empty while it is hidden.
    QString vitalsText() const;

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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateVitals();

    SystemVitals* m_vitals;
    bool m_hasSnapshot = false;
    QWidget* m_vitalsRow;
    QWidget* m_cpu;
    QWidget* m_vitalsSeparator;
    QWidget* m_chip;
    QLabel* m_cpuText;
    QLabel* m_chipText;
    QLabel* m_level;
    QLabel* m_used;
    QLabel* m_swap;
    QPushButton* m_open;
};

} // namespace sprylo
