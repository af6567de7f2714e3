#pragma once

#include "Core/Services.h"
#include "Core/VolumeCapacity.h"
#include "Engines.h"
#include "UI/Components/Widgets/SummaryParts.h"
#include "UI/Storage/StoragePageSources.h"
#include "UI/Window/MainWindowContent.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace sprylo {

class AppNavigator;
class AppUpdater;
class MenuActions;
class LivePopoverView;
class Preferences;

// Builds the program's pages: the main window's content with its sections,
// tabs and pages, each made when it is first shown, and the tray popover's
// content. The pages observe the engines they are handed; what a page asks
// for goes to the navigator or to the engine that acts on it. Main thread only.
class PageFactory {
public:
    // What the pages are built with besides the engines and the services.
    struct Parts {
        AppNavigator* navigator = nullptr;
        // Absent in most tests: the pages that need them (and the services'
        // notifications) show their placeholder.
        Preferences* preferences = nullptr;
        // Reads the startup volume; absent: this machine's.
        std::function<std::optional<VolumeCapacity>()> startupVolume;
        // The startup volume as last read (at launch and on each opening of the popup).
        std::function<std::optional<VolumeCapacity>()> volume;
        // Whether the user's private folders can be read (the Apps pages ask).
        std::function<bool()> fullDiskAccess;
        // What the window's sidebar badges show now.
        std::function<BadgeReadings()> badgeReadings;
        std::function<void()> sendReport;
        QString pressureLogPath;
        AppUpdater* updater = nullptr;      // the program's own update checks
        MenuActions* menuActions = nullptr; // the main menu's, whose sidebar item the window follows
    };

    PageFactory(Engines engines, Services services, Parts parts);

    MainWindowContent* mainWindowContent();
    LivePopoverView* popoverContent();

private:
    QWidget* home();
    QWidget* settings();
    QWidget* memoryNow();
    QWidget* memoryHistory();
    QWidget* spryloNowPage(MainWindowContent* content, const QString& returnTitle, std::function<void()> back);
    void showSpryloNow();
    // This computer's volume and Full Disk Access, with the root's application owners.
    StoragePageSources storagePages() const;
    // What the home page and the tray popover are built with; each reads the parts it shows.
    SummaryParts summaryParts() const;

    Engines m_engines;
    Services m_services;
    Parts m_parts;
};

} // namespace sprylo
