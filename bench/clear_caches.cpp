// How clearing a big cache scales: a temporary home holds 5,000 and then
// 50,000 files in ~/.cache/Homebrew (installer archives, the way Homebrew
// leaves them). The program's window opens on Storage, the cleanup scan
// finds them, and the run goes the way a person's does: "Clear …" on the
// capacity card, the check-up of caches it opens, its "Clear …" button, and
// the move to the Trash until the check-up shows its result, with the
// Storage page and the check-up's progress on screen throughout.
//
// Each run is a process of its own in a home of its own (the program keeps
// its data folder for the life of the process), which this driver makes
// before the run and removes after it: nothing is left in the temporary
// folder.
//
// Measured for each size: the time per item of the run; the longest the
// main thread was held at once (a precise 5 ms timer notes every gap
// between its ticks, and the last gap up to the run's end), what that hold
// was made of (the events in it, and what the thread was doing: working,
// waiting for a processor, a lock or the disk), and the event that held it
// longest over the run (what received it, and for a timer or a call handed
// over, the object it belongs to); and
// the main thread's share of the run, its processor time (read from the
// thread's own clock) against the run's time. Beside them: `trash-put`
// (trash-cli, its own process) moving the same number of files of the same
// kind into a fresh home's Trash.
//
// Fails (exit 1) when the time per item at the large size is over 1.5 times
// that at the small one, when the main thread is held over 50 ms at once,
// when its processor time is a quarter of the run's or more, or when a run
// takes longer per item than trash-put at the same size.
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
#include <QCoreApplication>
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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sprylo;

namespace {

constexpr double perItemGrowthLimit = 1.5;
constexpr double stallLimitMs = 50;
constexpr double mainThreadShareLimit = 0.25;
constexpr double trashPutFactorLimit = 1.0;
constexpr int fileBytes = 4096;
// The scan and the check-up's review before the run are waited for this
// long: on a machine busy with builds a scan of 200,000 files takes minutes.
constexpr int setupWaitMs = 15 * 60'000;

// The XDG folders of a temporary home, where the desktop puts them.
constexpr std::pair<const char*, const char*> xdgFolders[] = {{"XDG_CONFIG_HOME", "/.config"},
                                                              {"XDG_DATA_HOME", "/.local/share"},
                                                              {"XDG_CACHE_HOME", "/.cache"},
                                                              {"XDG_STATE_HOME", "/.local/state"}};

// Runs the event loop until `done` holds, or gives up after `ms`. It
// sleeps between events, as the program's own loop does: a loop that spun
// would be counted as the main thread's work.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer look; // wakes the loop to look again when nothing else does
    look.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

// Milliseconds on the monotonic clock, which the hold and the events it
// held are both dated by.
double monotonicMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// What the longest hold was made of: the events delivered in it, longest first.
QString eventsBetween(double from, double to);

// What the main thread is doing while it has not ticked for a while, from
// its own entry under /proc every 2 ms: running or waiting for a processor
// ("R"), asleep in a system call ("S 202" is a futex: a lock), or waiting
// for the disk ("D"). A hold with no events in it and little processor
// time is told apart this way: a lock a worker holds, the disk, or a
// machine too busy to run the thread.
class ThreadWatch {
public:
    ThreadWatch()
        : m_tid(::gettid())
        , m_thread([this] { watch(); })
    {
    }
    ~ThreadWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    // The main thread ticked at `now`: a new gap starts.
    void ticked(double now) { m_lastTick = now; }
    // The samples of the gap that began at `since`, most frequent first.
    QString gap(double since)
    {
        const std::lock_guard lock(m_lock);
        if (m_gapStart != since)
            return {};
        std::vector<std::pair<int, QString>> counted;
        for (auto it = m_samples.cbegin(); it != m_samples.cend(); ++it)
            counted.push_back({it.value(), it.key()});
        std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList parts;
        for (const auto& [n, what] : counted)
            parts.append(QStringLiteral("%1×%2").arg(n).arg(what));
        return parts.join(QLatin1Char(' '));
    }

private:
    void watch()
    {
        const QByteArray stat = "/proc/self/task/" + QByteArray::number(m_tid) + "/stat";
        const QByteArray syscall = "/proc/self/task/" + QByteArray::number(m_tid) + "/syscall";
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const double last = m_lastTick;
            if (last == 0 || monotonicMs() - last < 10)
                continue;
            QString state = firstWordAfterName(stat);
            if (state != QLatin1String("R"))
                state += QLatin1Char(' ') + firstWord(syscall);
            const std::lock_guard lock(m_lock);
            if (m_gapStart != last) {
                m_gapStart = last;
                m_samples.clear();
            }
            ++m_samples[state];
        }
    }
    static QString read(const QByteArray& path)
    {
        char buffer[512];
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        return got > 0 ? QString::fromLatin1(buffer, got) : QString();
    }
    static QString firstWordAfterName(const QByteArray& path)
    {
        const QString text = read(path);
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        return close < 0 ? QStringLiteral("?") : text.mid(close + 2, 1);
    }
    static QString firstWord(const QByteArray& path) { return read(path).section(QLatin1Char(' '), 0, 0).trimmed(); }

    const pid_t m_tid;
    std::atomic<double> m_lastTick {0};
    std::atomic<bool> m_stop {false};
    std::mutex m_lock;
    double m_gapStart = 0;         // guarded by m_lock
    QHash<QString, int> m_samples; // guarded by m_lock
    std::thread m_thread;          // last: starts once the rest is made
};

// The longest gap between the ticks of a precise timer on the main thread,
// less the timer's own interval.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = monotonicMs();
            const double cpu = threadCpuMs();
            if (now - m_last - intervalMs > m_longest) {
                m_longest = now - m_last - intervalMs;
                m_longestCpu = cpu - m_lastCpu;
                m_longestParts = eventsBetween(m_last, now);
                m_longestWait = m_watch.gap(m_last)
                    + QStringLiteral(" (ended at %1 s on the monotonic clock)").arg(now / 1e3, 0, 'f', 3);
            }
            m_last = now;
            m_watch.ticked(now);
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestParts.clear();
        m_longestWait.clear();
        m_last = monotonicMs();
        m_watch.ticked(m_last);
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    // The gap the last events made counts too: the run's end is the main
    // thread's, up to the moment it is seen done, whether or not the
    // timer ticked after it.
    double stop()
    {
        m_timer.stop();
        const double now = monotonicMs();
        if (now - m_last - intervalMs > m_longest) {
            m_longest = now - m_last - intervalMs;
            m_longestCpu = threadCpuMs() - m_lastCpu;
            m_longestParts = eventsBetween(m_last, now);
            m_longestWait = m_watch.gap(m_last)
                + QStringLiteral(" (the run's last, ended at %1 s on the monotonic clock)").arg(now / 1e3, 0, 'f', 3);
        }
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
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;

public:
    double m_longestCpu = 0; // the main thread's processor time in the longest hold
    QString m_longestParts;  // the events delivered in it
    QString m_longestWait;   // what the thread was doing in it

private:
    ThreadWatch m_watch;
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
        const double started = monotonicMs();
        const bool result = deliver(receiver, event);
        const double ms = monotonicMs() - started;
        while (!m_delivered.empty() && m_delivered.front().started < started - 5'000)
            m_delivered.pop_front(); // older than any hold the meter will ask about
        if (ms >= 1)                 // the events a hold is made of; shorter ones are counted, not named
            m_delivered.push_back({started, ms, describe(type, receiverClass, parentClass)});
        else
            m_delivered.push_back({started, ms, {}});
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

    // The events delivered from `from` to `to`: the three longest, and how
    // many more there were and how long they took together.
    QString between(double from, double to)
    {
        while (!m_delivered.empty() && m_delivered.front().started < from)
            m_delivered.pop_front();
        std::vector<Delivered> in(m_delivered.begin(), m_delivered.end());
        std::erase_if(in, [to](const Delivered& d) { return d.started > to; });
        std::sort(in.begin(), in.end(), [](const Delivered& a, const Delivered& b) { return a.ms > b.ms; });
        QStringList parts;
        double rest = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            if (i < 3 && !in[i].what.isEmpty())
                parts.append(QStringLiteral("%1 ms %2").arg(in[i].ms, 0, 'f', 1).arg(in[i].what));
            else
                rest += in[i].ms;
        }
        const qsizetype named = parts.size();
        if (qsizetype(in.size()) > named)
            parts.append(QStringLiteral("%1 more events, %2 ms").arg(qsizetype(in.size()) - named).arg(rest, 0, 'f', 1));
        return parts.join(QStringLiteral("; "));
    }

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    static QString describe(QEvent::Type type, const char* receiverClass, const char* parentClass)
    {
        return QStringLiteral("%1 to %2%3")
            .arg(QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)), QString::fromLatin1(receiverClass),
                 parentClass ? QStringLiteral(" (in %1)").arg(QString::fromLatin1(parentClass)) : QString());
    }

    struct Delivered {
        double started;
        double ms;
        QString what;
    };
    std::deque<Delivered> m_delivered; // since the meter's last tick

    int m_depth = 0;
    bool m_watching = false;
    QElapsedTimer m_since;
    double m_longestMs = 0;
    QString m_longest;
};

QString eventsBetween(double from, double to)
{
    return static_cast<TimedApplication*>(qApp)->between(from, to);
}

struct Figures {
    bool ok = false;
    int moved = 0;
    double seconds = 0;
    double longestStallMs = 0;
    double longestStallCpuMs = 0;
    QString longestStallParts;
    double clickMs = 0; // the button's own click, as the run starts
    double longestEventMs = 0;
    QString longestEvent;
    double mainCpuSeconds = 0; // the main thread's processor time during the run
    double perItemMs() const { return moved > 0 ? seconds * 1000.0 / moved : 0; }
    double mainShare() const { return seconds > 0 ? mainCpuSeconds / seconds : 0; }

    // One line from the run's process to this driver.
    QByteArray line() const
    {
        return QStringLiteral("figures %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
            .arg(int(ok))
            .arg(moved)
            .arg(seconds, 0, 'f', 6)
            .arg(longestStallMs, 0, 'f', 3)
            .arg(longestStallCpuMs, 0, 'f', 3)
            .arg(clickMs, 0, 'f', 3)
            .arg(longestEventMs, 0, 'f', 3)
            .arg(mainCpuSeconds, 0, 'f', 6)
            .arg(QString::fromLatin1(longestEvent.toUtf8().toBase64()))
            .arg(QString::fromLatin1(longestStallParts.toUtf8().toBase64()))
            .toUtf8();
    }
    static std::optional<Figures> fromLine(const QByteArray& text)
    {
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> f = line.trimmed().split(' ');
            if (f.size() != 11 || f.at(0) != "figures")
                continue;
            Figures r;
            r.ok = f.at(1) == "1";
            r.moved = f.at(2).toInt();
            r.seconds = f.at(3).toDouble();
            r.longestStallMs = f.at(4).toDouble();
            r.longestStallCpuMs = f.at(5).toDouble();
            r.clickMs = f.at(6).toDouble();
            r.longestEventMs = f.at(7).toDouble();
            r.mainCpuSeconds = f.at(8).toDouble();
            r.longestEvent = QString::fromUtf8(QByteArray::fromBase64(f.at(9)));
            r.longestStallParts = QString::fromUtf8(QByteArray::fromBase64(f.at(10)));
            return r;
        }
        return std::nullopt;
    }
};

// The calling thread's processor time, from its own clock.
double threadCpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One run in the home the environment names: the program's window, the
// scan, the two buttons, the move.
Figures clearRun(int count)
{
    Figures f;
    const QString home = qEnvironmentVariable("HOME");
    const QString cache = home + QStringLiteral("/.cache/Homebrew");
    writeCache(cache, count);

    Settings settings(std::make_unique<QSettings>(home + QStringLiteral("/window.ini"), QSettings::IniFormat));
    AppNavigator navigator;
    AppDelegate::Context c;
    c.navigator = &navigator;
    c.settings = &settings;
    c.clock = &Clock::system();
    c.trayAvailable = [] { return false; };
    c.startupVolume = [] { return std::optional<VolumeCapacity>(VolumeCapacity {500'000'000'000, 120'000'000'000}); };
    const QString path = home;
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
                     setupWaitMs)) {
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
        if (!waitFor([&] { return checkUp.phase() == CheckUpEngine::Phase::reviewing && startButton(); }, setupWaitMs)) {
            std::fprintf(stderr, "  %d files: the check-up of caches never offered to clear\n", count);
            return f;
        }

        StallMeter stalls;
        QElapsedTimer timer;
        auto* timed = static_cast<TimedApplication*>(qApp);
        clockid_t mainClock {};
        pthread_getcpuclockid(pthread_self(), &mainClock);
        stalls.start();
        timed->watch();
        const double cpuBefore = threadCpuSeconds(mainClock);
        timer.start();
        startButton()->click();
        f.clickMs = timer.nsecsElapsed() / 1e6;
        const bool done = waitFor([&] { return checkUp.phase() == CheckUpEngine::Phase::done && !storage.trashRuns().isMoving(); },
                                  24 * 3'600'000);
        f.seconds = timer.nsecsElapsed() / 1e9;
        f.mainCpuSeconds = threadCpuSeconds(mainClock) - cpuBefore;
        f.longestStallMs = stalls.stop();
        f.longestStallCpuMs = stalls.m_longestCpu;
        f.longestStallParts = stalls.m_longestParts + QStringLiteral(" | thread seen: ") + stalls.m_longestWait;
        std::tie(f.longestEventMs, f.longestEvent) = timed->stop();
        f.moved = storage.trashRuns().run() ? int(storage.trashRuns().run()->moved.size()) : 0;
        f.ok = done && f.moved == count;
        if (!f.ok)
            std::fprintf(stderr, "  %d files: %d moved\n", count, f.moved);
        app.applicationWillTerminate();
    }
    return f;
}

// A fresh home for one run, its XDG folders where the desktop puts them
// and its runtime folder inside it, removed when this goes.
struct RunHome {
    QTemporaryDir dir;
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        for (const auto& [name, below] : xdgFolders)
            env.insert(QString::fromLatin1(name), dir.path() + QLatin1String(below));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/.runtime"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    RunHome()
    {
        QDir().mkpath(dir.path() + QStringLiteral("/.runtime"));
        QFile::setPermissions(dir.path() + QStringLiteral("/.runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// One clearing run of `count` files, as a process of its own in a home of its own.
Figures clearRunApart(int count)
{
    RunHome home;
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::number(count)});
    if (!process.waitForFinished(24 * 3'600'000)) {
        process.kill();
        process.waitForFinished();
    }
    const std::optional<Figures> figures = Figures::fromLine(process.readAllStandardOutput());
    if (!figures)
        std::fprintf(stderr, "  %d files: the run told no figures (exit status %d)\n", count, process.exitCode());
    return figures.value_or(Figures {});
}

// trash-put moving `count` files of the same kind into a fresh home's
// Trash, handed a megabyte of names at a time (one command for 5,000, about
// sixteen for 200,000, as xargs would split them); seconds, or none.
std::optional<double> trashPutRun(int count)
{
    const QString trashPut = QStandardPaths::findExecutable(QStringLiteral("trash-put"));
    if (trashPut.isEmpty())
        return std::nullopt;
    RunHome home;
    const QString cache = home.dir.path() + QStringLiteral("/copy");
    writeCache(cache, count);
    QList<QStringList> commands;
    qsizetype bytes = 0;
    QDirIterator it(cache, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        if (commands.isEmpty() || bytes + file.size() + 1 > 1024 * 1024) {
            commands.append(QStringList {QStringLiteral("--")});
            bytes = 0;
        }
        commands.last() << file;
        bytes += file.size() + 1;
    }
    QElapsedTimer timer;
    timer.start();
    for (const QStringList& arguments : std::as_const(commands)) {
        QProcess process;
        process.setProcessEnvironment(home.environment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(trashPut, arguments);
        if (!process.waitForFinished(3'600'000) || process.exitCode() != 0)
            return std::nullopt;
    }
    return timer.nsecsElapsed() / 1e9;
}

// The run itself, in the process the driver started.
int runOnce(int argc, char** argv, int count)
{
    TimedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const Figures f = clearRun(count);
    std::printf("%s\n", f.line().constData());
    std::fflush(stdout);
    return f.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--run") == 0)
        return runOnce(argc, argv, std::max(1, atoi(argv[2])));
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const int large = argc > 2 ? std::max(1, atoi(argv[2])) : 50000;

    const Figures a = clearRunApart(small);
    const Figures b = clearRunApart(large);
    const std::optional<double> peerSmall = trashPutRun(small);
    const std::optional<double> peerLarge = trashPutRun(large);

    std::printf("Clearing ~/.cache/Homebrew through Storage › Clear › the check-up's Clear, %d B files\n", fileBytes);
    bool pass = a.ok && b.ok;
    for (const auto& [count, f, peer] : {std::tuple(small, a, peerSmall), std::tuple(large, b, peerLarge)}) {
        std::printf("  %6d files: %8.2f s, %7.3f ms per item", count, f.seconds, f.perItemMs());
        if (peer) {
            const double factor = f.perItemMs() / (*peer * 1000.0 / count);
            std::printf("; trash-put %8.2f s, %7.3f ms per item: %5.2f× (budget %.1f×)\n", *peer, *peer * 1000.0 / count, factor,
                        trashPutFactorLimit);
            pass = pass && factor <= trashPutFactorLimit;
        } else {
            std::printf("; trash-put not run (trash-cli missing or it failed)\n");
            pass = false;
        }
        std::printf("                main thread: %6.2f s on the processor, %5.1f %% of the run (budget %.0f %%)\n",
                    f.mainCpuSeconds, f.mainShare() * 100, mainThreadShareLimit * 100);
        pass = pass && f.mainShare() < mainThreadShareLimit;
        std::printf("                longest main-thread hold %6.1f ms (%.1f ms on the processor) (budget %.0f ms)\n",
                    f.longestStallMs, f.longestStallCpuMs, stallLimitMs);
        pass = pass && f.longestStallMs <= stallLimitMs;
        std::printf("                    made of: %s\n", qUtf8Printable(f.longestStallParts));
        std::printf("                the click that starts the run %6.1f ms; longest event after it %6.1f ms: %s\n", f.clickMs,
                    f.longestEventMs, qUtf8Printable(f.longestEvent));
    }
    const double growth = a.perItemMs() > 0 ? b.perItemMs() / a.perItemMs() : 0;
    std::printf("  time per item, %d against %d:   %5.2f× (budget %.1f×)\n", large, small, growth, perItemGrowthLimit);
    pass = pass && growth <= perItemGrowthLimit;
    std::printf("  %s\n", pass ? "within budget" : "OVER BUDGET");
    return pass ? 0 : 1;
}
