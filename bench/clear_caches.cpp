// How clearing a big cache scales: a temporary home holds 5,000 and then
// 50,000 files in ~/.cache/Homebrew (installer archives, the way Homebrew
// leaves them). The program's window opens on Storage, the cleanup scan
// finds them, and the run goes the way a person's does: "Clear …" on the
// capacity card, the check-up of caches it opens, its "Clear …" button, and
// the move to the Trash until the check-up shows its result, with the
// Storage page and the check-up's progress on screen throughout.
//
// Measured for each size: the time per item of the run, and the longest
// the main thread was held at once (a precise 5 ms timer notes every gap
// between its ticks), with the event that held it longest (what received
// it, and for a timer or a call handed over, the object it belongs to). Beside them, in the same run: `trash-put` (trash-cli)
// moving a copy of the same 5,000 files into the same home's Trash.
//
// Fails (exit 1) when the time per item at 50,000 is over 1.5 times that at
// 5,000, when the main thread is held over 50 ms at once, or when 5,000
// files take over twice what trash-put takes for them.
//
//   bench_clear_caches [small] [large]     (default 5000 50000)
#include "AppDelegate.h"
#include "BenchFiles.h"
#include "CheckUp/CheckUpEngine.h"
#include "Core/Clock.h"
#include "Core/Settings.h"
#include "Services/AppNavigator.h"
#include "UI/CheckUp/CheckUpView.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Window/MainWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMetaEnum>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

using namespace sprylo;

namespace {

constexpr double perItemGrowthLimit = 1.5;
constexpr double stallLimitMs = 50;
constexpr double trashPutFactorLimit = 2.0;
constexpr int fileBytes = 4096;

// The XDG folders of a temporary home, where the desktop puts them.
constexpr std::pair<const char*, const char*> xdgFolders[] = {{"XDG_CONFIG_HOME", "/.config"},
                                                              {"XDG_DATA_HOME", "/.local/share"},
                                                              {"XDG_CACHE_HOME", "/.cache"},
                                                              {"XDG_STATE_HOME", "/.local/state"}};

// Spins the event loop until `done` holds, or gives up after `ms`.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void writeCache(const QString& folder, int count)
{
    QDir().mkpath(folder);
    const QByteArray data(fileBytes, 'b');
    for (int i = 0; i < count; ++i)
        bench::writeFile(
            QFile::encodeName(
                folder
                + QStringLiteral("/%1--package-%2-1.0.%3.tar.gz").arg(i * 7919 % 100000, 5, 10, QLatin1Char('0')).arg(i).arg(i % 10)),
            data);
}

// The longest gap between the ticks of a precise timer on the main thread,
// less the timer's own interval.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            const double cpu = threadCpuMs();
            if (now - m_last - intervalMs > m_longest) {
                m_longest = now - m_last - intervalMs;
                m_longestCpu = cpu - m_lastCpu;
            }
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    // The main thread's own processor time: a hold it spent waiting for
    // the processor (a loaded machine) is told apart from one it worked.
    static double threadCpuMs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    static constexpr int intervalMs = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;

public:
    double m_longestCpu = 0; // the main thread's processor time in the longest hold
};

// Which delivered event held the main thread longest: the application
// times each event it hands out from the event loop (not those sent from
// inside another), and keeps the longest with its receiver's class.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || !m_watching)
            return deliver(receiver, event);
        // Read before delivery: the receiver may be gone after it.
        const char* receiverClass = receiver->metaObject()->className();
        const char* parentClass = receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr;
        const QEvent::Type type = event->type();
        QElapsedTimer timer;
        timer.start();
        const bool result = deliver(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (ms > m_longestMs) {
            m_longestMs = ms;
            m_longest = QStringLiteral("%1 to %2%3, %4 s into the run")
                            .arg(QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)),
                                 QString::fromLatin1(receiverClass),
                                 parentClass ? QStringLiteral(" (in %1)").arg(QString::fromLatin1(parentClass)) : QString(),
                                 QString::number(m_since.nsecsElapsed() / 1e9, 'f', 2));
        }
        return result;
    }

    void watch()
    {
        m_watching = true;
        m_since.start();
        m_longestMs = 0;
        m_longest.clear();
    }
    // The longest event since `watch`, and what it was.
    std::pair<double, QString> stop()
    {
        m_watching = false;
        return {m_longestMs, m_longest};
    }

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    int m_depth = 0;
    bool m_watching = false;
    QElapsedTimer m_since;
    double m_longestMs = 0;
    QString m_longest;
};

struct Figures {
    bool ok = false;
    int moved = 0;
    double seconds = 0;
    double longestStallMs = 0;
    double longestStallCpuMs = 0;
    double clickMs = 0; // the button's own click, as the run starts
    double longestEventMs = 0;
    QString longestEvent;
    double perItemMs() const { return moved > 0 ? seconds * 1000.0 / moved : 0; }
};

// One run in a fresh home: the program's window, the scan, the two buttons, the move.
Figures clearRun(int count)
{
    Figures f;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const auto& [name, below] : xdgFolders)
        qputenv(name, (home.path() + QLatin1String(below)).toUtf8());
    const QString cache = home.path() + QStringLiteral("/.cache/Homebrew");
    writeCache(cache, count);

    Settings settings(std::make_unique<QSettings>(home.path() + QStringLiteral("/window.ini"), QSettings::IniFormat));
    AppNavigator navigator;
    AppDelegate::Context c;
    c.navigator = &navigator;
    c.settings = &settings;
    c.clock = &Clock::system();
    c.trayAvailable = [] { return false; };
    c.startupVolume = [] { return std::optional<VolumeCapacity>(VolumeCapacity {500'000'000'000, 120'000'000'000}); };
    const QString path = home.path();
    c.storageSources = [path](StorageEngine::Sources& sources) {
        // The catalogue's rules over this home; nothing of the machine's own disk.
        sources.toolCleanups = [] { return QList<ToolCleanup> {}; };
        sources.aiTools = [](const QString&) { return QList<AIToolUsage> {}; };
        sources.breakdownSources.systemRoot = path + QStringLiteral("/none");
        sources.breakdownSources.installedBytes = [] { return std::optional<uint64_t>(0); };
    };
    {
        AppDelegate app(c);
        app.applicationDidFinishLaunching({QStringLiteral("sprylo"), QStringLiteral("--open-window"), QStringLiteral("storage")});
        QMainWindow* window = app.mainWindow()->window();
        window->resize(1200, 900);
        StorageEngine& storage = app.storage();
        CheckUpEngine& checkUp = *app.engines().checkUp;

        const auto clearButton = [window]() -> QAbstractButton* {
            auto* card = window->findChild<CapacityCard*>();
            QAbstractButton* button = card ? card->clearSafelyButton() : nullptr;
            return button && button->isVisible() && button->isEnabled() ? button : nullptr;
        };
        if (!waitFor([&] { return storage.cleanupScan().lastScan() && !storage.cleanupScan().isScanning() && clearButton(); },
                     60'000)) {
            auto* card = window->findChild<CapacityCard*>();
            std::fprintf(stderr, "  %d files: the Clear button never came (scanned %d, card %d, button %d, candidates %d)\n",
                         count, bool(storage.cleanupScan().lastScan()), card != nullptr, card && card->clearSafelyButton(),
                         int(storage.model().candidates().size()));
            return f;
        }
        clearButton()->click();
        const auto startButton = [window]() -> QAbstractButton* {
            auto* view = window->findChild<CheckUpView*>();
            QAbstractButton* button = view && view->isVisible() ? view->defaultButton() : nullptr;
            return button && button->isVisible() && button->isEnabled() ? button : nullptr;
        };
        if (!waitFor([&] { return checkUp.phase() == CheckUpEngine::Phase::reviewing && startButton(); }, 60'000)) {
            std::fprintf(stderr, "  %d files: the check-up of caches never offered to clear\n", count);
            return f;
        }

        StallMeter stalls;
        QElapsedTimer timer;
        auto* timed = static_cast<TimedApplication*>(qApp);
        stalls.start();
        timed->watch();
        timer.start();
        startButton()->click();
        f.clickMs = timer.nsecsElapsed() / 1e6;
        const bool done = waitFor([&] { return checkUp.phase() == CheckUpEngine::Phase::done && !storage.trashRuns().isMoving(); },
                                  24 * 3'600'000);
        f.seconds = timer.nsecsElapsed() / 1e9;
        f.longestStallMs = stalls.stop();
        f.longestStallCpuMs = stalls.m_longestCpu;
        std::tie(f.longestEventMs, f.longestEvent) = timed->stop();
        f.moved = storage.trashRuns().run() ? int(storage.trashRuns().run()->moved.size()) : 0;
        f.ok = done && f.moved == count;
        if (!f.ok)
            std::fprintf(stderr, "  %d files: %d moved\n", count, f.moved);
        app.applicationWillTerminate();
    }
    return f;
}

// trash-put moving `count` files of the same kind into a fresh home's Trash; seconds, or none.
std::optional<double> trashPutRun(int count)
{
    const QString trashPut = QStandardPaths::findExecutable(QStringLiteral("trash-put"));
    if (trashPut.isEmpty())
        return std::nullopt;
    QTemporaryDir home;
    const QString cache = home.path() + QStringLiteral("/copy");
    writeCache(cache, count);
    QStringList files;
    QDirIterator it(cache, QDir::Files);
    while (it.hasNext())
        files << it.next();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const auto& [name, below] : xdgFolders)
        env.insert(QString::fromLatin1(name), home.path() + QLatin1String(below));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(trashPut, QStringList {QStringLiteral("--")} + files);
    if (!process.waitForFinished(3'600'000) || process.exitCode() != 0)
        return std::nullopt;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TimedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int small = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const int large = argc > 2 ? std::max(1, atoi(argv[2])) : 50000;

    const Figures a = clearRun(small);
    const Figures b = clearRun(large);
    const std::optional<double> peer = trashPutRun(small);

    std::printf("Clearing ~/.cache/Homebrew through Storage › Clear › the check-up's Clear, %d B files\n", fileBytes);
    for (const auto& [count, f] : {std::pair(small, a), std::pair(large, b)}) {
        std::printf("  %6d files: %8.2f s, %7.3f ms per item, longest main-thread hold %6.1f ms (%.1f ms on the processor)\n",
                    count, f.seconds, f.perItemMs(), f.longestStallMs, f.longestStallCpuMs);
        std::printf("                the click that starts the run %6.1f ms; longest event after it %6.1f ms: %s\n", f.clickMs,
                    f.longestEventMs, qUtf8Printable(f.longestEvent));
    }
    if (peer)
        std::printf("  trash-put, %d files: %8.2f s, %7.3f ms per item\n", small, *peer, *peer * 1000.0 / small);
    else
        std::printf("  trash-put: not run (trash-cli missing or it failed)\n");

    bool pass = a.ok && b.ok;
    const double growth = a.perItemMs() > 0 ? b.perItemMs() / a.perItemMs() : 0;
    std::printf("  time per item, %d against %d:   %5.2f× (budget %.1f×)\n", large, small, growth, perItemGrowthLimit);
    pass = pass && growth <= perItemGrowthLimit;
    const double stall = std::max(a.longestStallMs, b.longestStallMs);
    std::printf("  longest main-thread hold:          %5.1f ms (budget %.0f ms)\n", stall, stallLimitMs);
    pass = pass && stall <= stallLimitMs;
    if (peer) {
        const double factor = a.seconds / *peer;
        std::printf("  %d files against trash-put:     %5.2f× (budget %.1f×)\n", small, factor, trashPutFactorLimit);
        pass = pass && factor <= trashPutFactorLimit;
    } else {
        pass = false;
    }
    std::printf("  %s\n", pass ? "within budget" : "OVER BUDGET");
    return pass ? 0 : 1;
}
