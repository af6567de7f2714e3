#pragma once

#include "Core/Settings.h"
#include <QObject>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace sprylo {

class AppNavigator;

// The program's own menu commands, routed through the navigator. The root
// makes one for the menu bar; the window commands go to the active window instead.
class MenuActions : public QObject {
    Q_OBJECT
public:
    explicit MenuActions(QObject* parent = nullptr);

    // What the commands act on; the program sets its navigator and
    // the settings store, tests their own.
    void configure(AppNavigator* navigator, Settings* settings);
    // Commands whose services live elsewhere: enabled once the program says
    // the service is there, they ask for it through checkForUpdatesRequested
    // and sendReportRequested.
    void setCanCheckForUpdates(bool can);
    void setCanSendReport(bool can);
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool canSendReport() const { return m_canSendReport; }

    void openSettings();
    void showSection(const QAction* item);
    void toggleSidebar();
    void checkForUpdates();
    void sendReport();
    // Check marks of the section items and the sidebar item's title, as the
    // menu is about to show.
    void validate(QMenu* menu);

Q_SIGNALS:
    void sidebarSettingChanged();
    void servicesChanged();
    void checkForUpdatesRequested();
    void sendReportRequested();

private:
    AppNavigator* m_navigator = nullptr;
    Settings* m_settings = nullptr;
    bool m_canCheckForUpdates = false;
    bool m_canSendReport = false;
};

// The main window's menu bar, laid out as Linux desktops expect: File
// (Settings…, Close Window, Quit), View (the sections, the sidebar), Help
// (Send a Report…, Check for Updates…, About Sprylo).
namespace MainMenu {

QMenuBar* make(MenuActions& actions, QWidget* parent = nullptr);
QMenu* viewMenu(MenuActions& actions, QWidget* parent = nullptr);
// The About dialog: icon, name, one line on what Sprylo does, version, licence.
QDialog* aboutDialog(QWidget* parent = nullptr);

} // namespace MainMenu
} // namespace sprylo
