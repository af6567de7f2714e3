/*
 * Builds the real menus and the About dialog through MainMenu, triggers their actions, and reads
 * the effect from the navigator, the settings and the signals of MenuActions. One navigator,
 * settings file and MenuActions serve the whole run, so sections, pages and remembered tabs carry
 * over from test to test, and a test sets the state it depends on first. The menus are never
 * popped up here; where state changes behind a menu, the test calls validate() before reading its
 * check marks or titles.
 */
#include "ScreenImages.h"
#include "Services/AppNavigator.h"
#include "TestSettings.h"
#include "UI/Window/MainMenu.h"
#include "UI/Window/MainWindowContent.h"

#include <QActionGroup>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

// Matches the whole text exactly, ellipsis character included, and looks only at the menu's own
// actions, not into submenus. Callers use the result directly, so a changed item title has to be
// changed here too.
QAction* find(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after the directory and before m_actions, which is given a raw pointer to it:
    // members are destroyed in reverse, so the actions go first and the directory last.
    std::unique_ptr<Settings> m_settings;
    AppNavigator m_navigator;
    MenuActions m_actions;
    // Grows over the whole run, so tests compare it with a value taken just before the step they
    // check.
    int m_presented = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_settings = test::iniSettings(m_dir.filePath("menu.ini"));
        // Counting takes the place of raising a window, so routing can be checked without one.
        m_navigator.setPresentWindow([this] { ++m_presented; });
        m_actions.configure(&m_navigator, m_settings.get());
    }

    // File, View and Help as Linux desktops lay them out: no menu named
    // after the program, no Hide, no Edit menu with nothing to edit.
    void menusAndKeys()
    {
        std::unique_ptr<QMenuBar> bar(MainMenu::make(m_actions));
        // Turns a menu into strings that can be compared in one go: a separator becomes "-", an
        // item with a key "Quit=Ctrl+Q", one without just its text. PortableText keeps key names
        // the same on every platform and in every language.
        const auto items = [](QMenu* menu) {
            QStringList out;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator())
                    out << QStringLiteral("-");
                else
                    out << item->text()
                            + (item->shortcut().isEmpty()
                                   ? QString()
                                   : QLatin1Char('=') + item->shortcut().toString(QKeySequence::PortableText));
            }
            return out;
        };
        QStringList titles;
        // text() returns a copy, so stripping the mnemonic marker leaves the action alone; a title
        // "&File" compares as "File".
        for (QAction* top : bar->actions())
            titles << top->text().remove(QLatin1Char('&'));
        QCOMPARE(titles, (QStringList {"File", "View", "Help"}));
        QCOMPARE(items(bar->actions().at(0)->menu()),
                 (QStringList {"Settings…=Ctrl+,", "-", "Close Window=Ctrl+W", "Quit=Ctrl+Q"}));
        // "Collapse Sidebar" is the title for an expanded sidebar, so this relies on the setting
        // not being stored as true at this point.
        QCOMPARE(items(bar->actions().at(1)->menu()),
                 (QStringList {"Home=Ctrl+1", "Storage=Ctrl+2", "Memory=Ctrl+3", "Apps=Ctrl+4", "Health=Ctrl+5", "-",
                               "Collapse Sidebar=Ctrl+Alt+S"}));
        QMenu* help = bar->actions().at(2)->menu();
        QCOMPARE(items(help), (QStringList {"Send a Report…", "Check for Updates…", "-", "About Sprylo"}));
        // Services not built yet leave their commands disabled rather than doing nothing.
        QVERIFY(!find(help, "Check for Updates…")->isEnabled());
        int reports = 0;
        // The connection's context: m_actions outlives this test, and destroying reporter cuts the
        // connection before the counter it writes to is gone.
        QObject reporter;
        QObject::connect(&m_actions, &MenuActions::sendReportRequested, &reporter, [&reports] { ++reports; });
        // The menu already exists, so this also checks that the change reaches a built item
        // without a validate().
        m_actions.setCanSendReport(true);
        QAction* report = find(help, "Send a Report…");
        QVERIFY(report->isEnabled());
        report->trigger();
        QCOMPARE(reports, 1);
        m_actions.setCanSendReport(false);
        QVERIFY(!report->isEnabled());
    }

    // The sections are one radio group: choosing one unchecks the others.
    void sectionsAreOneRadioGroup()
    {
        std::unique_ptr<QMenu> view(MainMenu::viewMenu(m_actions));
        QActionGroup* group = find(view.get(), "Home")->actionGroup();
        QVERIFY(group);
        // Home, Storage, Memory, Apps and Health; Settings and the sidebar item stay outside the
        // group.
        QCOMPARE(group->actions().size(), 5);
        find(view.get(), "Apps")->trigger();
        QCOMPARE(group->checkedAction(), find(view.get(), "Apps"));
        // With Settings shown, no section is checked.
        m_navigator.setSection(AppSection::settings);
        m_actions.validate(view.get());
        QCOMPARE(group->checkedAction(), nullptr);
    }

    // Icon, name, what Sprylo does, version and licence; wide enough for its title.
    void aboutDialogSaysWhatItIs()
    {
        std::unique_ptr<QDialog> about(MainMenu::aboutDialog());
        QCOMPARE(about->windowTitle(), QStringLiteral("About Sprylo"));
        // The labels are found by object name, so the dialog has to keep these names even if its
        // layout changes.
        QVERIFY(!about->findChild<QLabel*>("aboutIcon")->pixmap().isNull());
        QCOMPARE(about->findChild<QLabel*>("aboutName")->text(), QStringLiteral("Sprylo"));
        QCOMPARE(about->findChild<QLabel*>("aboutDescription")->text(),
                 QStringLiteral("Shows why the computer is slow and helps fix it."));
        QCOMPARE(about->findChild<QLabel*>("aboutVersion")->text(), QStringLiteral("Version " SPRYLO_VERSION));
        QCOMPARE(about->findChild<QLabel*>("aboutLicence")->text(),
                 QStringLiteral("Licence: GNU General Public License, version 3 or later"));
        // The width is read only after showing, when the layout has given the dialog its size. A
        // title 90 pixels wide, for example, asks for a dialog of at least 270.
        about->show();
        QVERIFY(about->width() >= 3 * about->fontMetrics().horizontalAdvance(about->windowTitle()));
        QVERIFY(test::saveScreens(*about, QStringLiteral("about")));
    }

    // Choosing a section closes a page lying over the content, keeps the tab last used there and
    // presents the window exactly once.
    void sectionItemsRouteAndShowTheirCheckMark()
    {
        std::unique_ptr<QMenu> view(MainMenu::viewMenu(m_actions));
        m_navigator.select(SectionTab::memoryHistory);
        m_navigator.setPage(AppPage::spryloNow());
        const int presented = m_presented;
        find(view.get(), "Memory")->trigger();
        QCOMPARE(m_navigator.section(), AppSection::memory);
        QCOMPARE(m_navigator.tab(AppSection::memory), SectionTab::memoryHistory); // the remembered tab
        QVERIFY(!m_navigator.page());
        QCOMPARE(m_presented, presented + 1);

        // The second half goes the other way: the navigator moves without the menu, and the check
        // mark must follow the section even with a page lying over it.
        m_navigator.setSection(AppSection::storage);
        m_navigator.setPage(AppPage::checkUp(CheckUpScope::everything));
        m_actions.validate(view.get());
        for (QAction* item : view->actions())
            if (item->isCheckable())
                QCOMPARE(item->isChecked(), item->text() == QStringLiteral("Storage"));
    }

    void settingsOpensTheWindowAtSettings()
    {
        const int presented = m_presented;
        m_actions.openSettings();
        QCOMPARE(m_navigator.section(), AppSection::settings);
        QCOMPARE(m_presented, presented + 1);
    }

    void sidebarItemTogglesTheSettingAndItsTitle()
    {
        std::unique_ptr<QMenu> view(MainMenu::viewMenu(m_actions));
        QSignalSpy changed(&m_actions, &MenuActions::sidebarSettingChanged);
        // Taken by position because its text changes with the setting.
        QAction* item = view->actions().last();
        const bool before = m_settings->value(SettingKey::sidebarCollapsed, false).toBool();
        item->trigger();
        m_actions.validate(view.get());
        // If the setting was false, the first trigger stores true and the title now offers "Expand
        // Sidebar".
        QCOMPARE(item->text(), before ? QStringLiteral("Collapse Sidebar") : QStringLiteral("Expand Sidebar"));
        // The second trigger restores the stored value, so the shared settings are left as they
        // were found.
        item->trigger();
        QCOMPARE(m_settings->value(SettingKey::sidebarCollapsed, false).toBool(), before);
        QCOMPARE(changed.count(), 2);
    }

    void anUnknownRepresentedObjectDoesNothing()
    {
        // Starting from Home makes a wrongly accepted value visible as a change of section.
        m_navigator.setSection(AppSection::home);
        QAction stray(QStringLiteral("Stray"));
        stray.setData(QStringLiteral("Memory")); // wrong case
        m_actions.showSection(&stray);
        // Action data is a QVariant and can hold other types, so a number is tried as well as a
        // misspelt string.
        stray.setData(3);
        m_actions.showSection(&stray);
        QCOMPARE(m_navigator.section(), AppSection::home);
    }
};

// Creates the QApplication the widgets need and runs the slots in order. The .moc include has to
// stay because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestMainMenu)
#include "tst_MainMenu.moc"
