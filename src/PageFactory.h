#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace sprylo {

class AppDelegate;
class LivePopoverView;
class MainWindowContent;

// Builds the program's pages for the root: the main window's content with
// its sections, tabs and pages, each made when it is first shown, and the
// tray popover's content. The pages observe the engines the root owns
// (made on first use through it); what a page asks for goes to the
// navigator or to the engine that acts on it. Main thread only.
class PageFactory {
public:
    explicit PageFactory(AppDelegate& root);

    MainWindowContent* mainWindowContent();
    LivePopoverView* popoverContent();

private:
    QWidget* home();
    QWidget* settings();
    QWidget* memoryNow();
    QWidget* memoryHistory();
    QWidget* spryloNowPage(MainWindowContent* content, const QString& returnTitle, std::function<void()> back);
    void showSpryloNow();

    AppDelegate& m_root;
};

} // namespace sprylo
