#include "Services/AppNavigator.h"
#include "TestSettings.h"
#include "UI/Window/MainMenu.h"
#include "UI/Window/MainWindowContent.h"

#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace sprylo;

namespace {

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
    std::unique_ptr<Settings> m_settings;
    AppNavigator m_navigator;
    int m_presented = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_settings = test::iniSettings(m_dir.filePath("menu.ini"));
        m_navigator.setPresentWindow([this] { ++m_presented; });
        MenuActions::shared().configure(&m_navigator, m_settings.get());
    }

    void menusAndKeys()
    {
        std::unique_ptr<QMenuBar> bar(MainMenu::make());
        QStringList titles;
        for (QAction* top : bar->actions())
            titles << top->text().remove(QLatin1Char('&'));
        QCOMPARE(titles, (QStringList {"Sprylo", "Edit", "View", "Window", "Help"}));
        QMenu* app = bar->actions().at(0)->menu();
        QCOMPARE(find(app, "Settings…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QCOMPARE(find(app, "Quit Sprylo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(find(bar->actions().at(1)->menu(), "Redo")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QMenu* view = bar->actions().at(2)->menu();
        QStringList sections;
        for (QAction* item : view->actions())
            if (!item->isSeparator())
                sections << item->text() + QLatin1Char('=') + item->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(sections, (QStringList {"Home=Ctrl+1", "Storage=Ctrl+2", "Memory=Ctrl+3", "Apps=Ctrl+4", "Health=Ctrl+5",
                                         "Collapse Sidebar=Ctrl+Alt+S"}));
        // Services not built yet leave their commands disabled rather than doing nothing.
        QVERIFY(!find(app, "Check for Updates…")->isEnabled());
        int reports = 0;
        MenuActions::shared().setSendReport([&reports] { ++reports; });
        QAction* report = find(bar->actions().at(4)->menu(), "Send a Report…");
        QVERIFY(report->isEnabled());
        report->trigger();
        QCOMPARE(reports, 1);
        MenuActions::shared().setSendReport({});
    }

    void sectionItemsRouteAndShowTheirCheckMark()
    {
        std::unique_ptr<QMenu> view(MainMenu::viewMenu());
        m_navigator.select(SectionTab::memoryHistory);
        m_navigator.setPage(AppPage::spryloNow());
        const int presented = m_presented;
        find(view.get(), "Memory")->trigger();
        QCOMPARE(m_navigator.section(), AppSection::memory);
        QCOMPARE(m_navigator.tab(AppSection::memory), SectionTab::memoryHistory); // the remembered tab
        QVERIFY(!m_navigator.page());
        QCOMPARE(m_presented, presented + 1);

        m_navigator.setSection(AppSection::storage);
        m_navigator.setPage(AppPage::checkUp(CheckUpScope::everything));
        MenuActions::shared().validate(view.get());
        for (QAction* item : view->actions())
            if (item->isCheckable())
                QCOMPARE(item->isChecked(), item->text() == QStringLiteral("Storage"));
    }

    void settingsOpensTheWindowAtSettings()
    {
        const int presented = m_presented;
        MenuActions::shared().openSettings();
        QCOMPARE(m_navigator.section(), AppSection::settings);
        QCOMPARE(m_presented, presented + 1);
    }

    void sidebarItemTogglesTheSettingAndItsTitle()
    {
        std::unique_ptr<QMenu> view(MainMenu::viewMenu());
        QSignalSpy changed(&MenuActions::shared(), &MenuActions::sidebarSettingChanged);
        QAction* item = view->actions().last();
        const bool before = m_settings->value(SettingKey::sidebarCollapsed, false).toBool();
        item->trigger();
        MenuActions::shared().validate(view.get());
        QCOMPARE(item->text(), before ? QStringLiteral("Collapse Sidebar") : QStringLiteral("Expand Sidebar"));
        item->trigger();
        QCOMPARE(m_settings->value(SettingKey::sidebarCollapsed, false).toBool(), before);
        QCOMPARE(changed.count(), 2);
    }

    void anUnknownRepresentedObjectDoesNothing()
    {
        m_navigator.setSection(AppSection::home);
        QAction stray(QStringLiteral("Stray"));
        stray.setData(QStringLiteral("Memory")); // wrong case
        MenuActions::shared().showSection(&stray);
        stray.setData(3);
        MenuActions::shared().showSection(&stray);
        QCOMPARE(m_navigator.section(), AppSection::home);
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_MainMenu.moc"
