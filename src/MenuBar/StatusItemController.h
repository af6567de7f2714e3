#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/Settings.h"
#include "MenuBar/StatusPopover.h"
#include "Platform/DesktopAppearance.h"
#include "Services/AppDestination.h"
#include "Services/MenuBarReadout.h"
#include "UI/DesignSystem/Appearance.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QMenu;

namespace sprylo {

class LivePopoverView;

// The program's tray icon: the memory-pressure gauge drawn into the icon, a
// tooltip saying the same in words, a left click that opens or closes the
// popup with the live readings, and a right click that opens the small menu
// trays expect (Open Sprylo, Settings…, Quit Sprylo).
class StatusItemController : public QObject {
    Q_OBJECT
public:
    // Makes the popup's content, on its first opening; absent: the popup never opens.
    using MakeContent = std::function<LivePopoverView*()>;

    explicit StatusItemController(Settings& settings, MakeContent makeContent = {}, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Whether the desktop has a tray to put the icon in.
    static bool isTrayAvailable();
    // The icon is drawn for the panel it sits on, not for the window: the
    // tray host's own hint first, then the desktop's colour scheme, and only
    // without either the program's appearance.
    static Appearance trayAppearance(std::optional<bool> panelIsDark, const DesktopAppearanceValues& desktop, Appearance program);

    // Redraws the icon and the tooltip when what they show changed; no
    // snapshot yet draws the minimum fill.
    void updateButton(const std::optional<MemorySnapshot>& snapshot, MenuBarReadout readout);
    static QString toolTip(const MemorySnapshot& snapshot);
    // The same, led by the chosen readout's figure ("48% memory used").
    static QString toolTip(const MemorySnapshot& snapshot, MenuBarReadout readout);
    static constexpr const char* readingToolTip = "Reading memory statistics…";

    void togglePopover();
    void showPopover();
    void closePopover();
    bool isPopoverShown() const;

    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Null until the popup first opens.
    StatusPopover* popover() const { return m_popover; }
    QMenu* contextMenu() const { return m_menu; }
    // How many times an icon has been handed to the tray, and how many of
    // them were made anew (drawn when the tray first paints them) rather
    // than taken from the recent ones.
    int iconUpdates() const { return m_iconUpdates; }
    int iconsMade() const { return m_iconsMade; }
    // How many of the last icons are kept to be handed again.
    static constexpr int recentIconCount = 16;

Q_SIGNALS:
    void openRequested(sprylo::AppDestination destination);
    void spryloNowRequested();
    void checkUpRequested(sprylo::CheckUpScope scope);
    void quitRequested();
    // As the popup opens (refresh what it shows, sample more often), and
    // after it has closed.
    void popoverAboutToOpen();
    void popoverClosed();

private:
    void popoverDidClose();
    void setTray(PressureLevel level, std::optional<double> percent, std::optional<double> readout, Appearance appearance,
                 const QString& toolTip);

    void makePopover();

    Settings& m_settings;
    MakeContent m_makeContent;
    QSystemTrayIcon* m_tray;
    QMenu* m_menu;
    QPointer<StatusPopover> m_popover;
    // What the tray icon shows now: it is drawn and handed to the tray only
    // when this changes, not for changes too small to see.
    struct TrayState {
        PressureLevel level = PressureLevel::normal;
        int fillStep = 0; // the fill in 64ths: under a pixel of the largest icon
        int figure = -1;  // the readout as drawn; -1: none
        Appearance appearance;
        bool operator==(const TrayState&) const = default;
    };
    std::optional<TrayState> m_trayState;
    // The icons of the last few states, the latest first: a figure that
    // goes back and forth between two values (a machine whose pressure
    // hovers at 40.5 %) is drawn once for each, not at every change.
    QList<std::pair<TrayState, QIcon>> m_recentIcons;
    // What the tray host and the desktop say, read at the start and again
    // when the desktop's appearance changes (not at every redraw).
    std::optional<bool> m_panelIsDark;
    DesktopAppearanceValues m_desktop;
    std::optional<double> m_lastPercent;
    std::optional<double> m_lastReadout;
    int m_iconUpdates = 0;
    int m_iconsMade = 0;
    QElapsedTimer m_sinceClose;
};

} // namespace sprylo
