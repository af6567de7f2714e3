#include "UI/Window/MainMenu.h"

#include "Services/AppNavigator.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/Window/MainWindowContent.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace sprylo {

namespace {

const char* const showSectionAction = "showSection";
const char* const toggleSidebarAction = "toggleSidebar";

// Edit commands go to the focused widget when it has a slot of that name.
void sendToFocus(const char* slot)
{
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> action)
{
    QAction* item = menu->addAction(title);
    if (!key.isEmpty())
        item->setShortcut(key);
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
    return item;
}

} // namespace

MenuActions& MenuActions::shared()
{
    static MenuActions* actions = new MenuActions; // lives to the end of the process
    return *actions;
}

void MenuActions::configure(AppNavigator* navigator, Settings* settings)
{
    m_navigator = navigator;
    m_settings = settings;
}

void MenuActions::setCheckForUpdates(std::function<void()> action)
{
    m_checkForUpdates = std::move(action);
    Q_EMIT servicesChanged();
}

void MenuActions::setSendReport(std::function<void()> action)
{
    m_sendReport = std::move(action);
    Q_EMIT servicesChanged();
}

void MenuActions::openSettings()
{
    if (!m_navigator)
        return;
    m_navigator->show(AppDestination::settings);
    m_navigator->presentWindow();
}

void MenuActions::showSection(const QAction* item)
{
    if (!m_navigator || !item)
        return;
    const QVariant represented = item->data();
    if (represented.typeId() != QMetaType::QString)
        return;
    const auto section = appSectionFromString(represented.toString());
    if (!section)
        return;
    m_navigator->selectSection(*section);
    m_navigator->presentWindow();
}

void MenuActions::toggleSidebar()
{
    if (!m_settings)
        return;
    m_settings->setValue(SettingKey::sidebarCollapsed, !m_settings->value(SettingKey::sidebarCollapsed, false).toBool());
    Q_EMIT sidebarSettingChanged();
}

void MenuActions::checkForUpdates()
{
    if (m_checkForUpdates)
        m_checkForUpdates();
}

void MenuActions::sendReport()
{
    if (m_sendReport)
        m_sendReport();
}

void MenuActions::validate(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        const QByteArray action = item->property("spryloAction").toByteArray();
        if (action == showSectionAction && m_navigator) {
            item->setChecked(item->data().toString() == stringValue(m_navigator->section()));
        } else if (action == toggleSidebarAction && m_settings) {
            item->setText(m_settings->value(SettingKey::sidebarCollapsed, false).toBool()
                              ? QStringLiteral("Expand Sidebar")
                              : QStringLiteral("Collapse Sidebar"));
        } else if (action == "checkForUpdates") {
            item->setEnabled(canCheckForUpdates());
        } else if (action == "sendReport") {
            item->setEnabled(canSendReport());
        }
    }
}

namespace MainMenu {

QMenu* viewMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("&View"), parent);
    MenuActions& actions = MenuActions::shared();
    const QList<AppSection> sections {AppSection::home, AppSection::storage, AppSection::memory, AppSection::apps,
                                      AppSection::health};
    for (qsizetype i = 0; i < sections.size(); ++i) {
        QAction* item = menu->addAction(title(sections.at(i)));
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))));
        item->setData(stringValue(sections.at(i)));
        item->setCheckable(true);
        item->setProperty("spryloAction", QByteArray(showSectionAction));
        QObject::connect(item, &QAction::triggered, item, [item] { MenuActions::shared().showSection(item); });
    }
    menu->addSeparator();
    QAction* sidebar = addItem(menu, QStringLiteral("Collapse Sidebar"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
                               [] { MenuActions::shared().toggleSidebar(); });
    sidebar->setProperty("spryloAction", QByteArray(toggleSidebarAction));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &actions] { actions.validate(menu); });
    return menu;
}

QMenuBar* make(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    MenuActions& actions = MenuActions::shared();

    QMenu* app = bar->addMenu(QStringLiteral("&Sprylo"));
    addItem(app, QStringLiteral("About Sprylo"), {}, [] {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Sprylo"),
                        QStringLiteral("Sprylo ") + QCoreApplication::applicationVersion(), QMessageBox::Ok,
                        QApplication::activeWindow());
        ControlPalette::apply(&box);
        box.exec();
    });
    addItem(app, QStringLiteral("Check for Updates…"), {}, [] { MenuActions::shared().checkForUpdates(); })
        ->setProperty("spryloAction", QByteArray("checkForUpdates"));
    app->addSeparator();
    addItem(app, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
            [] { MenuActions::shared().openSettings(); });
    app->addSeparator();
    addItem(app, QStringLiteral("Hide Sprylo"), QKeySequence(Qt::CTRL | Qt::Key_H), [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
    app->addSeparator();
    addItem(app, QStringLiteral("Quit Sprylo"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });
    QObject::connect(app, &QMenu::aboutToShow, app, [app, &actions] { actions.validate(app); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { sendToFocus("undo"); });
    addItem(edit, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { sendToFocus("redo"); });
    edit->addSeparator();
    addItem(edit, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { sendToFocus("cut"); });
    addItem(edit, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { sendToFocus("copy"); });
    addItem(edit, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { sendToFocus("paste"); });
    addItem(edit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { sendToFocus("selectAll"); });

    bar->addMenu(viewMenu(bar));

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    addItem(window, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget* active = QApplication::activeWindow())
            active->close();
    });
    addItem(window, QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addItem(help, QStringLiteral("Send a Report…"), {}, [] { MenuActions::shared().sendReport(); })
        ->setProperty("spryloAction", QByteArray("sendReport"));
    QObject::connect(help, &QMenu::aboutToShow, help, [help, &actions] { actions.validate(help); });
    // Disabled commands must also refuse their shortcuts before a menu was opened.
    for (QMenu* menu : {app, help})
        actions.validate(menu);
    QObject::connect(&actions, &MenuActions::servicesChanged, bar, [app, help, &actions] {
        actions.validate(app);
        actions.validate(help);
    });
    return bar;
}

} // namespace MainMenu
} // namespace sprylo
