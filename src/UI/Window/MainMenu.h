#pragma once

#include "Core/Settings.h"
#include <QObject>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace sprylo {

class AppNavigator;

// The program's own menu commands, routed through the navigator. One shared
// instance; the window commands go to the active window instead.
class MenuActions : public QObject {
    Q_OBJECT
public:
    static MenuActions& shared();

    // What the commands act on; the program sets the shared navigator and
    // the settings store, tests their own.
    void configure(AppNavigator* navigator, Settings* settings);
    // Commands whose services live elsewhere; absent leaves them disabled.
    void setCheckForUpdates(std::function<void()> action);
    void setSendReport(std::function<void()> action);
    bool canCheckForUpdates() const { return bool(m_checkForUpdates); }
    bool canSendReport() const { return bool(m_sendReport); }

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

private:
    MenuActions() = default;

    AppNavigator* m_navigator = nullptr;
    Settings* m_settings = nullptr;
    std::function<void()> m_checkForUpdates;
    std::function<void()> m_sendReport;
};

// The main window's menu bar, laid out as Linux desktops expect: File
// (Settings…, Close Window, Quit), View (the sections, the sidebar), Help
// (Send a Report…, Check for Updates…, About Sprylo).
namespace MainMenu {

QMenuBar* make(QWidget* parent = nullptr);
QMenu* viewMenu(QWidget* parent = nullptr);
// The About dialog: icon, name, one line on what Sprylo does, version, licence.
QDialog* aboutDialog(QWidget* parent = nullptr);

} // namespace MainMenu
} // namespace sprylo
