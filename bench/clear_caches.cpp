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
// waiting for a processor, a lock or the disk, and where), and the event
// that held it longest over the run (what received it, and for a timer or
// a call handed over, the object it belongs to); the same before the run, from the
// window's first paint through the scan's result, the capacity card's click
// and the check-up's review (the person waits through them too); and
// the main thread's processor time (read from the thread's own clock) per
// item moved. Beside them: `trash-put` (trash-cli, its own process) moving
// the same number of files of the same kind into a fresh home's Trash, its
// time and its processor time (its own and its children's, as the kernel
// counted them) per item.
//
// A busy virtual machine can keep any sleeping thread from waking on time:
// beside builds, this one kept a bare loop of 5 ms sleeps waiting up to
// 100 ms at once, several times a minute, a processor at a time. So a
// control process keeps a sleeper on each processor beside each run, and a
// hold is the program's own only as far as the sleeper on the processor
// the main thread was on was not kept waiting over the same time (the
// thread's own processor time is no floor: see ownMs). Both are told, the
// measured hold and the program's own share.
//
// Also measured: the peak resident memory of each run's process (VmHWM at
// the run's end), and what the large run took beyond the small ones per
// item added: memory that follows the items, not the program's own.
//
// Fails (exit 1) when the time per item at the large size is over 1.5 times
// that at the small one (the median of four runs of the small size, two
// right before the large run and two right after it), when the program's
// own share of a hold of the main thread is over 50 ms before the run or
// over 25 ms during it, when the large run's longest hold of its own is over
// twice the small runs' (their median, taken as at least the 10 ms a hold
// must last to be seen at all), when the peak memory at the large size is
// more than 2 KiB per added item above the small size's (the median of its
// four runs), when the main thread's processor time per item is over a
// fifth of trash-put's at the same size, or when a run takes longer per
// item than trash-put at the same size.
//
//   bench_clear_caches [small] [large]     (default 5000 200000)
#include "AppDelegate.h"
#include "BenchFiles.h"
#include "CheckUp/CheckUpEngine.h"
#include "Core/Clock.h"
#include "Core/Settings.h"
#include "Platform/RunningApps.h"
#include "Services/AppNavigator.h"
#include "UI/CheckUp/CheckUpView.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Window/MainWindowController.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMetaEnum>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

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
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sprylo;

namespace {

constexpr double perItemGrowthLimit = 1.5;
// The longest hold before the run (the scan's result, the check-up's
// review) and during it.
constexpr double stallLimitMs = 50;
constexpr double runStallLimitMs = 25;
// The large run's longest hold against the small runs'.
constexpr double holdGrowthLimit = 2.0;
// Peak memory per item the large run holds beyond the small one.
constexpr double perItemMemoryLimitKiB = 2.0;
constexpr double perItemMemoryGoalKiB = 1.0;
// The main thread's processor time per item moved, against the processor
// time trash-put (its own process, the same files) takes per item: both
// follow what an item costs, not how long the run waited for the disk or a
// busy machine, so a quicker run is judged as a slower one is.
constexpr double mainThreadPerItemLimit = 0.2;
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

// The main thread's ticks, and a sleeping control's beside them, are this far apart.
constexpr int intervalMs = 5;
// Gaps longer than the interval by this much are holds, kept and told.
constexpr double holdFloorMs = 10;

// A time the main thread did not tick: from its last tick to the next (or
// to the run's end), on the monotonic clock every process shares.
struct Hold {
    double from = 0;
    double to = 0;
    double cpuMs = 0;      // the main thread's processor time in it
    QString madeOf;        // the events delivered in it, and what the thread was doing
    QList<int> processors; // the processors it was on: where it went to sleep, and where it was seen
    double ms() const { return to - from - intervalMs; }
};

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
    // The processors the thread was seen on in the gap that began at
    // `since`: where it slept, if it slept.
    QList<int> processors(double since)
    {
        const std::lock_guard lock(m_lock);
        return m_gapStart == since ? QList<int>(m_processors.cbegin(), m_processors.cend()) : QList<int> {};
    }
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
        const QByteArray wchan = "/proc/self/task/" + QByteArray::number(m_tid) + "/wchan";
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const double last = m_lastTick;
            if (last == 0 || monotonicMs() - last < 10)
                continue;
            // After the name: the state, and 36 fields on, the processor it last ran on.
            const QStringList fields = afterName(stat);
            QString state = fields.value(0, QStringLiteral("?"));
            if (state != QLatin1String("R"))
                state += QLatin1Char(' ') + firstWord(syscall);
            // Waiting for the disk: where in the kernel (a page being read
            // in, the address space's lock, the file system's journal, …).
            if (state.startsWith(QLatin1Char('D')))
                state += QLatin1Char(' ') + read(wchan).trimmed();
            const std::lock_guard lock(m_lock);
            if (m_gapStart != last) {
                m_gapStart = last;
                m_samples.clear();
                m_processors.clear();
            }
            ++m_samples[state];
            bool known = false;
            const int processor = fields.value(36).toInt(&known);
            if (known)
                m_processors.insert(processor);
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
    static QStringList afterName(const QByteArray& path)
    {
        const QString text = read(path);
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        return close < 0 ? QStringList {} : text.mid(close + 2).split(QLatin1Char(' '));
    }
    static QString firstWord(const QByteArray& path) { return read(path).section(QLatin1Char(' '), 0, 0).trimmed(); }

    const pid_t m_tid;
    std::atomic<double> m_lastTick {0};
    std::atomic<bool> m_stop {false};
    std::mutex m_lock;
    double m_gapStart = 0;         // guarded by m_lock
    QHash<QString, int> m_samples; // guarded by m_lock
    QSet<int> m_processors;        // guarded by m_lock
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
            note(now, cpu, QString());
            m_last = now;
            m_sleptOn = processorBit();
            m_watch.ticked(now);
            m_lastCpu = cpu;
        });
        // Where the main thread goes to sleep is where the machine must wake
        // it: the scheduler may have moved it since its last tick.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { m_sleptOn |= processorBit(); });
    }
    void start()
    {
        m_holds.clear();
        m_last = monotonicMs();
        m_sleptOn = processorBit();
        m_watch.ticked(m_last);
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    // The gap the last events made counts too: the run's end is the main
    // thread's, up to the moment it is seen done, whether or not the
    // timer ticked after it.
    QList<Hold> stop()
    {
        m_timer.stop();
        note(monotonicMs(), threadCpuMs(), QStringLiteral(", the run's last"));
        return m_holds;
    }

private:
    // The processor the main thread is on now, as a bit of a mask.
    static uint64_t processorBit()
    {
        const int p = ::sched_getcpu();
        return p >= 0 && p < 64 ? uint64_t(1) << p : 0;
    }
    // The main thread's own processor time: a hold it spent waiting for
    // the processor (a loaded machine) is told apart from one it worked.
    static double threadCpuMs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    // A gap from the last tick to `now` longer than a few intervals is a
    // hold, kept with what it was made of.
    void note(double now, double cpu, const QString& which)
    {
        if (now - m_last - intervalMs < holdFloorMs)
            return;
        Hold hold {m_last, now, cpu - m_lastCpu, {}, m_watch.processors(m_last)};
        for (int p = 0; p < 64; ++p)
            if ((m_sleptOn >> p & 1) && !hold.processors.contains(p))
                hold.processors.append(p);
        hold.madeOf = eventsBetween(m_last, now) + QStringLiteral(" | thread seen: ") + m_watch.gap(m_last)
            + QStringLiteral(" (ended at %1 s on the monotonic clock%2)").arg(now / 1e3, 0, 'f', 3).arg(which);
        m_holds.append(hold);
    }

    QTimer m_timer;
    double m_last = 0;
    double m_lastCpu = 0;
    uint64_t m_sleptOn = 0; // the processors the main thread was on at its last tick and went to sleep on since
    QList<Hold> m_holds;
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

// A span in which a thread that only sleeps and wakes, beside the run,
// was not woken on time: the machine's, not the program's.
using Span = std::pair<double, double>;
// The control's late wakes, by the processor its sleeper was held to.
using LateWakes = QHash<int, QList<Span>>;

struct Figures {
    bool ok = false;
    int moved = 0;
    double seconds = 0;
    QList<Hold> holds;  // every hold of the main thread over the run, in order
    double clickMs = 0; // the button's own click, as the run starts
    double longestEventMs = 0;
    QString longestEvent;
    // The same before the run: from the window's first paint through the
    // scan's result, the capacity card's "Clear …" and the check-up's review.
    QList<Hold> beforeHolds;
    double beforeLongestEventMs = 0;
    QString beforeLongestEvent;
    double mainCpuSeconds = 0;        // the main thread's processor time during the run
    double peakKiB = 0;               // the process's peak resident memory, from its start to the run's end
    std::optional<LateWakes> machine; // a sleeping control's late wakes beside the run, if it ran
    double perItemMs() const { return moved > 0 ? seconds * 1000.0 / moved : 0; }
    double mainShare() const { return seconds > 0 ? mainCpuSeconds / seconds : 0; }
    double mainCpuPerItemUs() const { return moved > 0 ? mainCpuSeconds * 1e6 / moved : 0; }

    // One line from the run's process to this driver.
    QByteArray line() const
    {
        const auto coded = [](const QList<Hold>& list) {
            QJsonArray array;
            for (const Hold& h : list) {
                QJsonArray processors;
                for (const int p : h.processors)
                    processors.append(p);
                array.append(QJsonArray {h.from, h.to, h.cpuMs, h.madeOf, processors});
            }
            return QString::fromLatin1(QJsonDocument(array).toJson(QJsonDocument::Compact).toBase64());
        };
        return QStringLiteral("figures %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
            .arg(int(ok))
            .arg(moved)
            .arg(seconds, 0, 'f', 6)
            .arg(clickMs, 0, 'f', 3)
            .arg(longestEventMs, 0, 'f', 3)
            .arg(mainCpuSeconds, 0, 'f', 6)
            .arg(QString::fromLatin1(longestEvent.toUtf8().toBase64()))
            .arg(coded(holds))
            .arg(beforeLongestEventMs, 0, 'f', 3)
            .arg(QString::fromLatin1(beforeLongestEvent.toUtf8().toBase64()))
            .arg(coded(beforeHolds))
            .arg(peakKiB, 0, 'f', 0)
            .toUtf8();
    }
    static std::optional<Figures> fromLine(const QByteArray& text)
    {
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> f = line.trimmed().split(' ');
            if (f.size() != 13 || f.at(0) != "figures")
                continue;
            const auto holdsOf = [](const QByteArray& coded) {
                QList<Hold> list;
                for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromBase64(coded)).array()) {
                    const QJsonArray h = v.toArray();
                    QList<int> processors;
                    for (const QJsonValue& p : h.at(4).toArray())
                        processors.append(p.toInt());
                    list.append(Hold {h.at(0).toDouble(), h.at(1).toDouble(), h.at(2).toDouble(), h.at(3).toString(), processors});
                }
                return list;
            };
            Figures r;
            r.ok = f.at(1) == "1";
            r.moved = f.at(2).toInt();
            r.seconds = f.at(3).toDouble();
            r.clickMs = f.at(4).toDouble();
            r.longestEventMs = f.at(5).toDouble();
            r.mainCpuSeconds = f.at(6).toDouble();
            r.longestEvent = QString::fromUtf8(QByteArray::fromBase64(f.at(7)));
            r.holds = holdsOf(f.at(8));
            r.beforeLongestEventMs = f.at(9).toDouble();
            r.beforeLongestEvent = QString::fromUtf8(QByteArray::fromBase64(f.at(10)));
            r.beforeHolds = holdsOf(f.at(11));
            r.peakKiB = f.at(12).toDouble();
            return r;
        }
        return std::nullopt;
    }
};

// How much of [from, to] the spans cover.
double coveredMs(double from, double to, QList<Span> spans)
{
    std::sort(spans.begin(), spans.end());
    double covered = 0;
    double reached = from;
    for (const auto& [a, b] : spans) {
        const double start = std::max(a, reached);
        const double end = std::min(b, to);
        if (end > start) {
            covered += end - start;
            reached = end;
        }
    }
    return covered;
}

// How much of a hold the control's sleepers on the processors the main
// thread was on were kept waiting too.
double machineMs(const Hold& hold, const LateWakes& machine)
{
    QList<Span> spans;
    for (const int processor : hold.processors)
        spans += machine.value(processor);
    return coveredMs(hold.from + intervalMs, hold.to, spans);
}

// The program's own share of a hold: what is left when the time the
// machine kept a sleeper on the same processor waiting too is taken away.
// The main thread's processor time is no floor for it: where the host
// reports no stolen time (the steal column of /proc/stat stays 0, as on
// this machine), a thread's clock runs on while the host has stopped its
// virtual processor, so a stop of 79 ms read as 78 ms of work. A sleeper
// cannot be kept waiting that long by the program itself: it wakes into
// the program's own scheduling group and takes its turn within a slice.
double ownMs(const Hold& hold, const LateWakes& machine)
{
    return std::max(0.0, hold.ms() - machineMs(hold, machine));
}

// The calling thread's processor time, from its own clock.
double threadCpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The peak resident memory of this process so far (VmHWM), in KiB; 0 when
// it cannot be read.
double peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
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
    // The running applications as the program watches them: the cleanup's
    // holders are read from the watched list, never from every process.
    c.runningApps = &RunningApps::shared();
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
        auto* timed = static_cast<TimedApplication*>(qApp);
        // From the window's first paint on: the scan's result and the
        // check-up's review come while the person waits, and hold nothing
        // either. The first paint itself is the program's start.
        waitFor([window] { return window->windowHandle() && window->windowHandle()->isExposed(); }, setupWaitMs);
        // Gone once it measured: its thread that watches the main one stops with it.
        auto before = std::make_unique<StallMeter>();
        before->start();
        timed->watch();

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
        f.beforeHolds = before->stop();
        before.reset();
        std::tie(f.beforeLongestEventMs, f.beforeLongestEvent) = timed->stop();

        StallMeter stalls;
        QElapsedTimer timer;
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
        f.holds = stalls.stop();
        std::tie(f.longestEventMs, f.longestEvent) = timed->stop();
        f.moved = storage.trashRuns().run() ? int(storage.trashRuns().run()->moved.size()) : 0;
        f.ok = done && f.moved == count;
        f.peakKiB = peakResidentKiB();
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

// One clearing run of `count` files, as a process of its own in a home of
// its own, with a sleeping control (`--control`) beside it from before the
// run starts to after it ends.
Figures clearRunApart(int count)
{
    RunHome home;
    QProcess control;
    control.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    control.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--control")});
    const bool controlStarted = control.waitForStarted();
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::number(count)});
    if (!process.waitForFinished(24 * 3'600'000)) {
        process.kill();
        process.waitForFinished();
    }
    std::optional<Figures> figures = Figures::fromLine(process.readAllStandardOutput());
    if (!figures)
        std::fprintf(stderr, "  %d files: the run told no figures (exit status %d)\n", count, process.exitCode());
    control.closeWriteChannel(); // its end of input tells it to stop
    if (!controlStarted || !control.waitForFinished(10'000) || control.exitCode() != 0) {
        control.kill();
        control.waitForFinished();
        std::fprintf(stderr, "  %d files: the sleeping control did not run; the holds are told as measured\n", count);
    } else if (figures) {
        LateWakes late;
        for (const QByteArray& line : control.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 4 && f.at(0) == "late")
                late[f.at(1).toInt()].append({f.at(2).toDouble(), f.at(3).toDouble()});
        }
        figures->machine = late;
    }
    return figures.value_or(Figures {});
}

// The sleeping control: a thread on each processor this may run on that
// does nothing but sleep `intervalMs` and wake, as the program's main
// thread does between its events, each telling every wake that came late
// ("late PROCESSOR FROM TO" on the monotonic clock, from when it was due).
// One on each, as a virtual machine's processors are kept waiting one at a
// time. It stops at the end of its input.
int controlOnce()
{
    constexpr double lateMs = 2;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    std::vector<int> processors;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &allowed))
            processors.push_back(processor);
    // Each sleeper keeps its late wakes to itself until the end: written as
    // they came, a busy machine's many lines would fill the pipe the driver
    // reads only at the end, and the sleepers would wait on the pipe instead.
    std::vector<std::vector<Span>> late(processors.size());
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < processors.size(); ++i)
        threads.emplace_back([&, i] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processors[i], &one);
            ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
            late[i].reserve(100'000);
            double last = monotonicMs();
            while (!stop) {
                ::poll(nullptr, 0, intervalMs);
                const double now = monotonicMs();
                if (now - last - intervalMs > lateMs)
                    late[i].push_back({last + intervalMs, now});
                last = now;
            }
        });
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < processors.size(); ++i)
        for (const auto& [from, to] : late[i])
            std::printf("late %d %.3f %.3f\n", processors[i], from, to);
    std::fflush(stdout);
    return 0;
}

// trash-put moving `count` files of the same kind into a fresh home's
// Trash, handed a megabyte of names at a time (one command for 5,000, about
// sixteen for 200,000, as xargs would split them); its time and processor
// time, or none.
struct PeerRun {
    double seconds = 0;
    double cpuSeconds = 0; // user and system, its own and its children's
};

// The processor time of this process's children that ended and were waited for.
double childrenCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::optional<PeerRun> trashPutRun(int count)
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
    // Only its commands end and are waited for from here to the end: the
    // processor time the kernel adds up for ended children is theirs.
    const double cpuBefore = childrenCpuSeconds();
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
    return PeerRun {timer.nsecsElapsed() / 1e9, childrenCpuSeconds() - cpuBefore};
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

// The longest of the program's own holds (what is left of a hold when the
// time a sleeping control beside it was kept waiting too is taken away), or
// the longest as measured without a control; 0 without a hold.
double longestOwnMs(const QList<Hold>& holds, const std::optional<LateWakes>& control)
{
    double longest = 0;
    for (const Hold& h : holds)
        longest = std::max(longest, control ? ownMs(h, *control) : h.ms());
    return longest;
}

// The run's holds against `limitMs`: the longest as measured, and the
// longest of the program's own.
bool tellHolds(const QList<Hold>& holds, const std::optional<LateWakes>& control, double limitMs)
{
    const LateWakes machine = control.value_or(LateWakes {});
    const auto longest = [&](auto share) {
        const Hold* found = nullptr;
        for (const Hold& h : holds)
            if (!found || share(h) > share(*found))
                found = &h;
        return found;
    };
    const Hold* measured = longest([](const Hold& h) { return h.ms(); });
    const Hold* own = longest([&](const Hold& h) { return ownMs(h, machine); });
    if (!measured) {
        std::printf("                no main-thread hold over %.0f ms (budget %.0f ms)\n", holdFloorMs, limitMs);
        return true;
    }
    double controlLongest = 0;
    qsizetype controlHolds = 0;
    for (const QList<Span>& spans : machine)
        for (const auto& [from, to] : spans) {
            controlLongest = std::max(controlLongest, to - from);
            controlHolds += to - from > holdFloorMs;
        }
    std::printf("                longest main-thread hold %6.1f ms (%.1f ms on the processor)", measured->ms(), measured->cpuMs);
    if (!control) {
        std::printf(" (budget %.0f ms; no control beside it)\n", limitMs);
        std::printf("                    made of: %s\n", qUtf8Printable(measured->madeOf));
        return measured->ms() <= limitMs;
    }
    std::printf("; the sleeping control's threads beside the run woke up to %.1f ms late, %lld times over %.0f ms\n",
                controlLongest, static_cast<long long>(controlHolds), holdFloorMs);
    const auto tell = [&](const Hold& h, const char* what) {
        std::printf("                %s %6.1f ms (%.1f ms on the processor), %.1f ms of it a sleeper's on the same processor too: "
                    "the program's own %6.1f ms (budget %.0f ms)\n",
                    what, h.ms(), h.cpuMs, machineMs(h, machine), ownMs(h, machine), limitMs);
        QStringList on;
        for (const int p : h.processors)
            on << QString::number(p);
        std::printf("                    made of: %s; on processor %s\n", qUtf8Printable(h.madeOf),
                    qUtf8Printable(on.join(QLatin1Char('/'))));
    };
    if (own != measured) {
        std::printf("                    made of: %s\n", qUtf8Printable(measured->madeOf));
        tell(*own, "longest hold of the program's own:");
    } else {
        tell(*own, "the longest hold:");
    }
    return ownMs(*own, machine) <= limitMs;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--run") == 0)
        return runOnce(argc, argv, std::max(1, atoi(argv[2])));
    if (argc > 1 && qstrcmp(argv[1], "--control") == 0)
        return controlOnce();
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const int large = argc > 2 ? std::max(1, atoi(argv[2])) : 200000;

    // The small size runs twice right before the large run and twice right
    // after it, and the median of its four times per item is the base of the
    // growth: a run of a few seconds beside a build varies by a third from
    // one to the next, and the load can change over the minutes the large
    // run takes, so the base is measured on both sides of it. Every run's
    // holds and share are held to the budget.
    constexpr int smallRunsEachSide = 2;
    std::vector<std::pair<int, Figures>> runs;
    for (int i = 0; i < smallRunsEachSide; ++i)
        runs.emplace_back(small, clearRunApart(small));
    runs.emplace_back(large, clearRunApart(large));
    const std::size_t largeRun = runs.size() - 1;
    for (int i = 0; i < smallRunsEachSide; ++i)
        runs.emplace_back(small, clearRunApart(small));
    const std::optional<PeerRun> peerSmall = trashPutRun(small);
    const std::optional<PeerRun> peerLarge = trashPutRun(large);

    std::printf("Clearing ~/.cache/Homebrew through Storage › Clear › the check-up's Clear, %d B files\n", fileBytes);
    bool pass = true;
    std::vector<double> smallPerItem;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [count, f] = runs[i];
        pass = pass && f.ok;
        if (i != largeRun)
            smallPerItem.push_back(f.perItemMs());
        const std::optional<PeerRun> peer = i == largeRun ? peerLarge : peerSmall;
        std::printf("  %6d files: %8.2f s, %7.3f ms per item", count, f.seconds, f.perItemMs());
        if (peer) {
            const double factor = f.perItemMs() / (peer->seconds * 1000.0 / count);
            std::printf("; trash-put %8.2f s, %7.3f ms per item: %5.2f× (budget %.1f×)\n", peer->seconds,
                        peer->seconds * 1000.0 / count, factor, trashPutFactorLimit);
            pass = pass && factor <= trashPutFactorLimit;
            const double peerCpuPerItemUs = peer->cpuSeconds * 1e6 / count;
            const double cpuFactor = peerCpuPerItemUs > 0 ? f.mainCpuPerItemUs() / peerCpuPerItemUs : 0;
            std::printf("                main thread: %6.2f s on the processor, %6.1f µs per item (%4.1f %% of the run); "
                        "trash-put %6.1f µs per item: %5.3f× (budget %.3f×)\n",
                        f.mainCpuSeconds, f.mainCpuPerItemUs(), f.mainShare() * 100, peerCpuPerItemUs, cpuFactor,
                        mainThreadPerItemLimit);
            pass = pass && cpuFactor > 0 && cpuFactor <= mainThreadPerItemLimit;
        } else {
            std::printf("; trash-put not run (trash-cli missing or it failed)\n");
            std::printf("                main thread: %6.2f s on the processor, %6.1f µs per item (%4.1f %% of the run)\n",
                        f.mainCpuSeconds, f.mainCpuPerItemUs(), f.mainShare() * 100);
            pass = false;
        }
        std::printf("                before the run (the scan's result, the capacity card's Clear, the check-up's review):\n");
        const bool beforeWithin = tellHolds(f.beforeHolds, f.machine, stallLimitMs);
        std::printf("                    longest event %6.1f ms: %s\n", f.beforeLongestEventMs,
                    qUtf8Printable(f.beforeLongestEvent));
        std::printf("                the run:\n");
        const bool holdsWithin = tellHolds(f.holds, f.machine, runStallLimitMs);
        pass = pass && beforeWithin && holdsWithin;
        std::printf("                the click that starts the run %6.1f ms; longest event after it %6.1f ms: %s\n", f.clickMs,
                    f.longestEventMs, qUtf8Printable(f.longestEvent));
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n == 0 ? 0 : (values[(n - 1) / 2] + values[n / 2]) / 2;
    };
    std::vector<double> smallPeaks;
    std::vector<double> smallHolds;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == largeRun)
            continue;
        smallPeaks.push_back(runs[i].second.peakKiB);
        smallHolds.push_back(longestOwnMs(runs[i].second.holds, runs[i].second.machine));
    }
    const Figures& largeFigures = runs[largeRun].second;
    const double smallPeak = median(smallPeaks);
    const double perItemKiB = large > small && largeFigures.peakKiB > 0 && smallPeak > 0
        ? (largeFigures.peakKiB - smallPeak) / (large - small)
        : -1;
    std::printf("  peak resident memory: %.1f MiB at %d, %.1f MiB at %d (median of %zu runs): %.2f KiB per added item "
                "(budget %.1f KiB, goal %.1f KiB)\n",
                largeFigures.peakKiB / 1024, large, smallPeak / 1024, small, smallPeaks.size(), perItemKiB, perItemMemoryLimitKiB,
                perItemMemoryGoalKiB);
    pass = pass && perItemKiB >= 0 && perItemKiB <= perItemMemoryLimitKiB;
    // A hold shorter than the floor is not seen at all: the small runs' is
    // taken as at least that.
    const double smallHold = std::max(median(smallHolds), holdFloorMs);
    const double largeHold = longestOwnMs(largeFigures.holds, largeFigures.machine);
    std::printf("  longest hold of the program's own during the run: %.1f ms at %d against %.1f ms at %d (median, at "
                "least %.0f ms): %.2f× (budget %.1f×, and %.0f ms)\n",
                largeHold, large, smallHold, small, holdFloorMs, largeHold / smallHold, holdGrowthLimit, runStallLimitMs);
    pass = pass && largeHold <= holdGrowthLimit * smallHold;
    const double base = median(smallPerItem);
    const std::size_t n = smallPerItem.size();
    const double growth = base > 0 ? runs[largeRun].second.perItemMs() / base : 0;
    std::printf("  time per item, %d against the median of %zu runs of %d (half before, half after):   %5.2f× (budget %.1f×)\n",
                large, n, small, growth, perItemGrowthLimit);
    pass = pass && growth > 0 && growth <= perItemGrowthLimit;
    std::printf("  %s\n", pass ? "within budget" : "OVER BUDGET");
    return pass ? 0 : 1;
}
