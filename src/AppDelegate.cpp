#include "AppDelegate.h"

#include "Core/Clock.h"
#include "Impact/ImpactLog.h"
#include "MenuBar/SnapshotSource.h"
#include "MenuBar/StatusItemController.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "UI/Window/MainMenu.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/MainWindowController.h"

#include <QSettings>

namespace sprylo {

AppDelegate::Context AppDelegate::sharedContext()
{
    Context context;
    context.navigator = &AppNavigator::shared();
    context.preferences = &Preferences::shared();
    context.settings = &context.preferences->store();
    context.clock = &Clock::system();
    return context;
}

AppDelegate::AppDelegate(Context context, std::unique_ptr<SnapshotSource> sampler, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_impact(ImpactLog::shared())
    , m_navigator(*m_context.navigator)
    , m_sampler(sampler ? std::move(sampler) : std::make_unique<ProbeSnapshotSource>())
{
}

AppDelegate::~AppDelegate()
{
    delete m_statusItem;
    delete m_mainWindow;
}

bool AppDelegate::applyLaunchArguments(const QStringList& arguments, AppNavigator& navigator)
{
    bool any = false;
    const auto wordAfter = [&arguments](qsizetype at) {
        return at + 1 < arguments.size() ? std::optional<QString>(arguments.at(at + 1)) : std::nullopt;
    };
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--open-window")); at >= 0) {
        const auto word = wordAfter(at);
        const auto destination = word ? AppDestination::fromArgument(*word) : std::nullopt;
        navigator.show(destination.value_or(AppDestination::home));
        navigator.presentWindow();
        any = true;
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--open-check-up")); at >= 0) {
        const bool caches = wordAfter(at) == QStringLiteral("caches");
        navigator.setPage(AppPage::checkUp(caches ? CheckUpScope::caches : CheckUpScope::everything));
        navigator.presentWindow();
        any = true;
    }
    if (arguments.contains(QStringLiteral("--open-sprylo-now"))) {
        navigator.setPage(AppPage::spryloNow());
        navigator.presentWindow();
        any = true;
    }
    return any;
}

MainWindowContent* AppDelegate::makeContent()
{
    auto* content = new MainWindowContent(m_navigator, *m_context.settings, *m_context.clock);
    QPointer<AppDelegate> self(this);
    content->setReadings([self] {
        BadgeReadings readings;
        if (!self)
            return readings;
        if (const auto snapshot = self->m_sampler->snapshot())
            readings.pressureLevel = snapshot->pressureLevel;
        return readings;
    });
    connect(m_sampler.get(), &SnapshotSource::snapshotChanged, content, &MainWindowContent::refreshBadges);
    connect(&MenuActions::shared(), &MenuActions::sidebarSettingChanged, content,
            &MainWindowContent::followCollapseSetting);
    return content;
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    // The main menu acts on the navigator and the shell's settings.
    MenuActions::shared().configure(&m_navigator, m_context.settings);

    // The main window, created on its first showing.
    m_mainWindow = new MainWindowController([this] { return makeContent(); }, *m_context.settings, this);
    m_mainWindow->setMakeMenuBar([] { return MainMenu::make(); });
    QPointer<AppDelegate> self(this);
    m_mainWindow->setOnVisibilityChange([self](bool visible) {
        if (!self)
            return;
        self->m_isWindowVisible = visible;
        self->m_sampler->setInterfaceVisible(visible);
    });
    QPointer<MainWindowController> window(m_mainWindow);
    m_navigator.setPresentWindow([window] {
        if (window)
            window->show();
    });

    const bool trayAvailable = m_context.trayAvailable ? m_context.trayAvailable()
                                                       : StatusItemController::isTrayAvailable();
    createStatusItem();

    m_sampler->start();

    const bool routed = applyLaunchArguments(arguments, m_navigator);
    // Without a tray there is no other way in: the main window opens.
    if (!trayAvailable && !routed) {
        m_navigator.show(AppDestination::home);
        m_navigator.presentWindow();
    }
}

void AppDelegate::createStatusItem()
{
    m_statusItem = new StatusItemController(*m_context.settings, this);
    AppNavigator& navigator = m_navigator;
    QPointer<AppDelegate> self(this);
    m_statusItem->setOnOpen([&navigator](AppDestination destination) {
        navigator.show(destination);
        navigator.presentWindow();
    });
    m_statusItem->setOnSpryloNow([&navigator] {
        navigator.setPage(AppPage::spryloNow());
        navigator.presentWindow();
    });
    m_statusItem->setOnCheckUp([self](CheckUpScope scope) {
        if (!self)
            return;
        self->m_navigator.setPage(AppPage::checkUp(scope));
        self->m_navigator.presentWindow();
    });
    m_statusItem->setOnPopoverOpen([self] {
        if (self)
            self->m_sampler->setInterfaceVisible(true);
    });
    m_statusItem->setOnPopoverClose([self] {
        if (self)
            self->m_sampler->setInterfaceVisible(self->m_isWindowVisible);
    });
    connect(m_sampler.get(), &SnapshotSource::snapshotChanged, this, &AppDelegate::updateStatusItem);
    if (m_context.preferences)
        connect(m_context.preferences, &Preferences::menuBarReadoutChanged, this, &AppDelegate::updateStatusItem);
    updateStatusItem();
}

void AppDelegate::updateStatusItem()
{
    if (!m_statusItem)
        return;
    const MenuBarReadout readout = m_context.preferences ? m_context.preferences->menuBarReadout()
                                                         : MenuBarReadout::pressure;
    m_statusItem->updateButton(m_sampler->snapshot(), readout);
}

void AppDelegate::reopen()
{
    if (m_mainWindow && m_mainWindow->isVisible()) {
        m_mainWindow->show(); // bring it forward
        return;
    }
    m_navigator.show(m_navigator.current());
    m_navigator.presentWindow();
}

void AppDelegate::handleLaterLaunch(const QStringList& launchWords)
{
    if (!applyLaunchArguments(launchWords, m_navigator))
        reopen();
}

void AppDelegate::applicationWillTerminate()
{
    m_sampler->stop();
}

} // namespace sprylo
