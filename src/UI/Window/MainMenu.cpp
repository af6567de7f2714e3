/*
 * Builds the menu bar, the View menu and the About dialog, and carries out the commands behind
 * their items. Most items call a MenuActions object, which acts on the navigator or settings given
 * to configure, or emits a signal for work done elsewhere. Items whose look depends on state carry
 * a "spryloAction" property, which validate reads to set ticks, titles and enabled states. The
 * item handlers hold MenuActions by reference, so it has to outlive the menus.
 */
#include "UI/Window/MainMenu.h"

#include "Services/AppNavigator.h"
#include "UI/Components/Widgets/ProgramIcon.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/Window/MainWindowContent.h"

#include "Core/Bundle.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <memory>

namespace sprylo {

namespace {

// These tags are written on items in viewMenu and compared in validate; an item whose tag matches
// nothing there is left as it was.
const char* const showSectionAction = "showSection";
const char* const toggleSidebarAction = "toggleSidebar";

// The program's icon: the installed one when the desktop has it, else the built-in copy.
QPixmap applicationIcon(int side, const QWidget* in)
{
    return ProgramIcon::pixmap(side, in);
}

// An empty key leaves the item without a shortcut. The item is also the context of its connection,
// so the stored action goes when the item does.
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> action)
{
    QAction* item = menu->addAction(title);
    if (!key.isEmpty())
        item->setShortcut(key);
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
    return item;
}

} // namespace

MenuActions::MenuActions(QObject* parent)
    : QObject(parent)
{
}

// Both pointers are borrowed. Either may be null, and the commands that need it then do nothing.
void MenuActions::configure(AppNavigator* navigator, Settings* settings)
{
    m_navigator = navigator;
    m_settings = settings;
}

void MenuActions::setCanCheckForUpdates(bool can)
{
    m_canCheckForUpdates = can;
    // Emitted even when the value stays the same; the bar built by make answers by validating its
    // Help menu again.
    Q_EMIT servicesChanged();
}

void MenuActions::setCanSendReport(bool can)
{
    m_canSendReport = can;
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
    // An item that was given no data holds an invalid variant and stops here.
    if (represented.typeId() != QMetaType::QString)
        return;
    const auto section = appSectionFromString(represented.toString());
    if (!section)
        return;
    // The section changes before the window is presented: MainWindowContent moves the keyboard to
    // the section's sidebar entry on windowPresented only if it has already seen the place change
    // in the same turn.
    m_navigator->selectSection(*section);
    m_navigator->presentWindow();
}

void MenuActions::toggleSidebar()
{
    if (!m_settings)
        return;
    // A setting never stored counts as expanded, so the first toggle stores true.
    m_settings->setValue(SettingKey::sidebarCollapsed, !m_settings->value(SettingKey::sidebarCollapsed, false).toBool());
    Q_EMIT sidebarSettingChanged();
}

void MenuActions::checkForUpdates()
{
    // Checked here as well as through the item's enabled state, so a direct call emits nothing
    // while the service is absent.
    if (m_canCheckForUpdates)
        Q_EMIT checkForUpdatesRequested();
}

void MenuActions::sendReport()
{
    if (m_canSendReport)
        Q_EMIT sendReportRequested();
}

// Can run any number of times: setChecked does not emit triggered, so updating the ticks never
// selects a section.
void MenuActions::validate(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        const QByteArray action = item->property("spryloAction").toByteArray();
        if (action == showSectionAction && m_navigator) {
            item->setChecked(item->data().toString() == stringValue(m_navigator->section()));
        } else if (action == toggleSidebarAction && m_settings) {
            // The title names what the next click does, so a collapsed sidebar reads "Expand
            // Sidebar".
            item->setText(m_settings->value(SettingKey::sidebarCollapsed, false).toBool() ? QStringLiteral("Expand Sidebar")
                                                                                          : QStringLiteral("Collapse Sidebar"));
        } else if (action == "checkForUpdates") {
            item->setEnabled(canCheckForUpdates());
        } else if (action == "sendReport") {
            item->setEnabled(canSendReport());
        }
    }
}

namespace MainMenu {

QMenu* viewMenu(MenuActions& actions, QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("&View"), parent);
    const QList<AppSection> sections {AppSection::home, AppSection::storage, AppSection::memory, AppSection::apps,
                                      AppSection::health};
    // One radio group: at most one section is shown (none while Settings is).
    auto* group = new QActionGroup(menu);
    // With this policy, clicking the ticked section unticks it; validate puts the tick back when
    // the menu next opens.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        QAction* item = menu->addAction(title(sections.at(i)));
        group->addAction(item);
        // The shortcut follows the position in the list: index 0 gives Ctrl+1 and index 4 gives
        // Ctrl+5, so reordering the sections also moves their keys.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))));
        // showSection parses this string back into a section, and validate compares it with the
        // navigator's current one.
        item->setData(stringValue(sections.at(i)));
        item->setCheckable(true);
        item->setProperty("spryloAction", QByteArray(showSectionAction));
        QObject::connect(item, &QAction::triggered, item, [item, &actions] { actions.showSection(item); });
    }
    menu->addSeparator();
    QAction* sidebar = addItem(menu, QStringLiteral("Collapse Sidebar"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
                               [&actions] { actions.toggleSidebar(); });
    sidebar->setProperty("spryloAction", QByteArray(toggleSidebarAction));
    // Ticks and the sidebar title are brought up to date only here, so until the first opening no
    // section is ticked and the title is the one set above.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &actions] { actions.validate(menu); });
    return menu;
}

// The dialog is returned unshown; without a parent, the caller has to delete it.
QDialog* aboutDialog(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("About Sprylo"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(8);
    auto* icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(applicationIcon(64, dialog));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    const auto line = [&](const QString& text, const char* name, const QFont& font) {
        auto* label = new QLabel(text, dialog);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    };
    line(QStringLiteral("Sprylo"), "aboutName", Fonts::system(TextStyle::title3, QFont::Bold));
    line(QStringLiteral("Shows why the computer is slow and helps fix it."), "aboutDescription", Fonts::system(TextStyle::body));
    line(QStringLiteral("Version ") + QStringLiteral(SPRYLO_VERSION), "aboutVersion", Fonts::system(TextStyle::callout));
    line(QStringLiteral("Licence: ") + QStringLiteral(SPRYLO_LICENSE), "aboutLicence", Fonts::system(TextStyle::callout));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role, so the button box reports it as rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Wide enough that the window manager shows the whole title.
    const int titleWidth = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
    // A title 100 pixels wide keeps the minimum of 360, while one of 130 raises it to 390.
    dialog->setMinimumWidth(std::max(360, 3 * titleWidth));
    ControlPalette::follow(dialog); // and keeps to the program's appearance while open
    return dialog;
}

QMenuBar* make(MenuActions& actions, QWidget* parent)
{
    auto* bar = new QMenuBar(parent);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    addItem(file, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [&actions] { actions.openSettings(); });
    file->addSeparator();
    // Closing the window leaves Sprylo in the tray; Quit ends it.
    addItem(file, QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget* active = QApplication::activeWindow())
            active->close();
    });
    addItem(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });

    // addMenu does not take ownership of an existing menu, so the bar is passed as its parent to
    // delete it.
    bar->addMenu(viewMenu(actions, bar));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addItem(help, QStringLiteral("Send a Report…"), {}, [&actions] {
        actions.sendReport();
    })->setProperty("spryloAction", QByteArray("sendReport"));
    addItem(help, QStringLiteral("Check for Updates…"), {}, [&actions] {
        actions.checkForUpdates();
    })->setProperty("spryloAction", QByteArray("checkForUpdates"));
    help->addSeparator();
    addItem(help, QStringLiteral("About Sprylo"), {}, [] {
        // The pointer deletes the dialog once exec returns; otherwise each opening would leave
        // another one alive under the active window.
        std::unique_ptr<QDialog> about(aboutDialog(QApplication::activeWindow()));
        about->exec();
    });
    QObject::connect(help, &QMenu::aboutToShow, help, [help, &actions] { actions.validate(help); });
    // Disabled commands must also refuse their shortcuts before a menu was opened.
    actions.validate(help);
    // The bar is the context because the handler uses help, which the bar owns: the connection
    // ends when the bar is destroyed.
    QObject::connect(&actions, &MenuActions::servicesChanged, bar, [help, &actions] { actions.validate(help); });
    return bar;
}

} // namespace MainMenu
} // namespace sprylo
