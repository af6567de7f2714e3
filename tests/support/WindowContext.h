#pragma once

#include "AppDelegate.h"
#include "Core/VolumeCapacity.h"
#include "ScriptedSampler.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Controllers/StorageEngine.h"
#include "TestSettings.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>

namespace sprylo::test {

// A storage engine over a temporary home that reads nothing else of this
// machine's disk: no cleanup rules, developer tools or AI tools, and no
// system folders or installed packages in the breakdown.
inline void quietStorage(StorageEngine::Sources& sources, const QString& home)
{
    sources.rules = [](const QString&) { return QList<CleanupRule> {}; };
    sources.toolCleanups = [] { return QList<ToolCleanup> {}; };
    sources.aiTools = [](const QString&) { return QList<AIToolUsage> {}; };
    sources.breakdownSources.systemRoot = home + "/none";
    sources.breakdownSources.installedBytes = [] { return std::optional<uint64_t>(0); };
}

// The program's window over a temporary home: no tray, a startup volume of
// 500 GB with 120 GB free, a quiet storage engine and a disk history in the home.
inline AppDelegate::Context windowContext(AppNavigator& navigator, Settings& settings, const Clock& clock, const QString& home)
{
    AppDelegate::Context c;
    c.navigator = &navigator;
    c.settings = &settings;
    c.clock = &clock;
    c.trayAvailable = [] { return false; };
    c.startupVolume = [] { return std::optional<VolumeCapacity>(VolumeCapacity {500'000'000'000, 120'000'000'000}); };
    c.storageSources = [home](StorageEngine::Sources& sources) { quietStorage(sources, home); };
    c.diskHistory = std::make_shared<DiskHistoryStore>(home + QStringLiteral("/disk-history.json"));
    return c;
}

// The program with its whole window over a temporary home, launched as
// "sprylo --open-window" is: the window's own settings file in the home, a
// navigator, and a sampler with no processes, over windowContext(). A test
// changes `context` and the sampler's script before open(); the program
// ends with the object, so a check that fails leaves nothing running.
class ProgramWindow {
public:
    ProgramWindow(const Clock& clock, const QString& home, const QString& settingsFile = QStringLiteral("window.ini"))
        : settings(iniSettings(home + QLatin1Char('/') + settingsFile))
        , sampler(clock)
        , context(windowContext(navigator, *settings, clock, home))
    {
        sampler.script->groups.clear();
    }
    ~ProgramWindow() { quit(); }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // The user's settings, kept in the window's settings file: the pages
    // that show them (Settings, the Apps pages' updates card) are the real
    // ones, and the pressure log follows them.
    Preferences& withPreferences()
    {
        preferences.emplace(*settings);
        context.preferences = &*preferences;
        return *preferences;
    }

    // Launches the program with `arguments` after its name; its main window.
    QMainWindow* open(const QStringList& arguments = {QStringLiteral("--open-window")})
    {
        delegate = std::make_unique<AppDelegate>(context, std::move(sampler.sampler));
        delegate->applicationDidFinishLaunching(QStringList {QStringLiteral("sprylo")} + arguments);
        window = delegate->mainWindow()->window();
        return window;
    }
    // Whether the window is on screen (exposed), or in front with the keyboard's focus (active).
    bool exposed() const { return QTest::qWaitForWindowExposed(window); }
    bool active() const
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    // Ends the program, once.
    void quit()
    {
        if (delegate && !m_quit)
            delegate->applicationWillTerminate();
        m_quit = true;
    }

    AppNavigator navigator;
    std::unique_ptr<Settings> settings;
    std::optional<Preferences> preferences;
    ScriptedSampler sampler;
    AppDelegate::Context context;
    std::unique_ptr<AppDelegate> delegate;
    QMainWindow* window = nullptr;

private:
    bool m_quit = false;
};

} // namespace sprylo::test
