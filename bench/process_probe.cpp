// Cost of one process sample: ProcessProbe::sampleGroups() over a fixture of
// 1,000 processes and over this machine's /proc, side by side with
// `ps -eo pid,ppid,rss,comm` on the same machine, each read afresh and as the
// memory sampler reads them again and again (what a process showed before
// kept). Also counts how often each /proc file is opened in one sample (each
// at most once is the rule), and how many files one sample opens.
#include "Memory/ProcessProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

// Counts opens of files below one folder while a sample runs.
static const char* g_countBelow = nullptr;
// Path to number of opens. Both pointers are borrowed from locals of mostOpensOfOneFile() and are
// null outside its sample, which turns counting off.
static QHash<QByteArray, int>* g_opens = nullptr;

// Tallies one path if counting is on and the path starts with the chosen folder. Timed runs pay
// only for the null check.
static void noteOpen(const char* path)
{
    // The null checks must come first, as strlen() may not be given null. The prefix ends in a
    // slash, so "/proc/" matches "/proc/1/stat" but not "/process".
    if (g_countBelow && g_opens && std::strncmp(path, g_countBelow, std::strlen(g_countBelow)) == 0)
        ++(*g_opens)[QByteArray(path)];
}

using OpenFunction = int (*)(const char*, int, ...);

// Shared by both open wrappers: notes the path, then hands the call to the real function. The
// caller keeps ownership of the argument list and ends it.
static int countedOpen(OpenFunction real, const char* path, int flags, va_list ap)
{
    // Callers pass a mode only with O_CREAT, and reading an argument that was not passed is
    // undefined. It is read as int because variadic arguments are promoted.
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(ap, int)) : 0;
    noteOpen(path);
    return real(path, flags, mode);
}

// A definition in the program itself is found before the C library's, so calls bound at run time
// arrive here. RTLD_NEXT finds the next definition in search order. Calling open() by name here
// would recurse without end.
extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    va_list ap;
    va_start(ap, flags);
    const int fd = countedOpen(real, path, flags, ap);
    va_end(ap);
    return fd;
}

// Code built for large files may bind to this symbol instead of open(), so it needs a wrapper of
// its own for its opens to be counted.
extern "C" int open64(const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open64"));
    va_list ap;
    va_start(ap, flags);
    const int fd = countedOpen(real, path, flags, ap);
    va_end(ap);
    return fd;
}

// Reading a link goes into the same tally as opening a file, so a link read twice in one sample
// also breaks the rule of once.
extern "C" ssize_t readlink(const char* path, char* buf, size_t size)
{
    using Real = ssize_t (*)(const char*, char*, size_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "readlink"));
    noteOpen(path);
    return real(path, buf, size);
}

using namespace sprylo;

// Creates or replaces one file. The folder must exist already, which is why add() calls mkpath()
// first.
static void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// 1,000 processes: 40 applications with 9 helpers each, 300 processes of the
// user's session, 300 of other users and the system.
static void makeFixture(const QString& root)
{
    auto* rng = QRandomGenerator::global();
    auto add = [&](int pid, int ppid, const QByteArray& name, uint32_t uid, const QByteArray& cgroup, uint64_t start) {
        const QString dir = root + QStringLiteral("/proc/") + QString::number(pid);
        QDir().mkpath(dir);
        // Between 1,000 and 399,999 KiB, as the upper bound is excluded. The global generator is
        // seeded anew for each run, so sizes differ between runs.
        const uint64_t kib = rng->bounded(1000, 400000);
        const QByteArray u = QByteArray::number(uid);
        // The sizes agree with each other: with kib at 100000, VmRSS is 105000, the sum of RssAnon
        // 100000 and RssFile 5000, and VmSwap is 10000.
        write(dir + QStringLiteral("/status"),
              "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" + QByteArray::number(pid) + "\nPid:\t"
                  + QByteArray::number(pid) + "\nPPid:\t" + QByteArray::number(ppid) + "\nUid:\t" + u + "\t" + u + "\t" + u + "\t"
                  + u + "\nGid:\t" + u + "\t" + u + "\t" + u + "\t" + u + "\nVmPeak:\t 900000 kB\nVmRSS:\t"
                  + QByteArray::number(kib + 5000) + " kB\nRssAnon:\t" + QByteArray::number(kib)
                  + " kB\nRssFile:\t5000 kB\nVmSwap:\t" + QByteArray::number(kib / 10) + " kB\nThreads:\t4\n");
        // The start time has to stay the 22nd field, where /proc/PID/stat keeps it. Adding or
        // dropping a number before it would shift it.
        write(dir + QStringLiteral("/stat"),
              QByteArray::number(pid) + " (" + name + ") S " + QByteArray::number(ppid)
                  + " 1 1 0 -1 4194560 100 0 0 0 25 7 0 0 20 0 4 0 " + QByteArray::number(start) + " 1 1\n");
        write(dir + QStringLiteral("/comm"), name + "\n");
        write(dir + QStringLiteral("/cgroup"), cgroup);
        write(dir + QStringLiteral("/environ"), "HOME=/home/me\0LANG=C.UTF-8\0PATH=/usr/bin\0");
    };
    const QByteArray manager = "0::/user.slice/user-1000.slice/user@1000.service/";
    int pid = 1000;
    for (int a = 0; a < 40; ++a) {
        // Built before pid moves on, so the scope carries the main process's own pid: the first is
        // app-gnome-app0-1000.scope, the second app-gnome-app1-1010.scope. Helpers share the scope
        // of their main process.
        const QByteArray scope = manager + "app.slice/app-gnome-app" + QByteArray::number(a) + "-" + QByteArray::number(pid)
            + ".scope\n";
        const int main = pid++;
        add(main, 900, "app" + QByteArray::number(a), 1000, scope, 1000 + main);
        // Helpers take the nine pids after their parent, 1001 to 1009 for the first application.
        // The 40 applications use 1000 to 1399.
        for (int h = 0; h < 9; ++h, ++pid)
            add(pid, main, "helper", 1000, scope, 2000 + pid);
    }
    // Pids 1400 to 1699, all in one terminal scope: every third is bash, which makes 100 bash and
    // 200 node.
    for (int i = 0; i < 300; ++i, ++pid)
        add(pid, 900, i % 3 ? QByteArray("node") : QByteArray("bash"), 1000, manager + "app.slice/vte-spawn-1.scope\n", 5000 + pid);
    // Pids 1700 to 1999, owned by uid 0 and outside the user's slice, with 20 names shared by 15
    // processes each.
    for (int i = 0; i < 300; ++i, ++pid)
        add(pid, 1, "daemon" + QByteArray::number(i % 20), 0, "0::/system.slice/daemon.service\n", 100 + pid);
}

// Mean wall time of one sample. The untimed first call also lets sources that keep facts gather
// them before the clock starts.
static double perSampleMs(const ProcessProbe::Sources& sources, int rounds)
{
    ProcessProbe::sampleGroups(12, sources); // warm
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        ProcessProbe::sampleGroups(12, sources);
    return double(t.nsecsElapsed()) / rounds / 1e6;
}

// Takes one sample with counting switched on and returns the highest count for a single path. The
// number of different paths goes to files, so a file opened twice adds one there.
static int mostOpensOfOneFile(const ProcessProbe::Sources& sources, const QByteArray& procRoot, int* files)
{
    QHash<QByteArray, int> opens;
    const QByteArray below = procRoot + '/';
    // Only the pointer is kept, so below has to live until the sample is done.
    g_countBelow = below.constData();
    g_opens = &opens;
    ProcessProbe::sampleGroups(12, sources);
    // Counting stops before the tally is read, and neither pointer is left aimed at a local that
    // is about to go.
    g_countBelow = nullptr;
    g_opens = nullptr;
    int most = 0;
    for (const int n : std::as_const(opens))
        most = std::max(most, n);
    *files = int(opens.size());
    return most;
}

// How often the most opened file was opened, against the rule of once.
static QString opensText(int most)
{
    if (most <= 1)
        return QStringLiteral("each once");
    return QStringLiteral("one of them %1 times, FAILED: each at most once").arg(most);
}

// Mean time of a whole run of ps, process start and exit included. Output goes to the null device,
// so formatting is paid for but no pipe has to be drained.
static double psMs(int rounds)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        QProcess ps;
        ps.setStandardOutputFile(QProcess::nullDevice());
        ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("pid,ppid,rss,comm")});
        ps.waitForFinished();
    }
    return double(t.nsecsElapsed()) / rounds / 1e6;
}

// The same sources keeping what the processes showed, as the sampler does.
static ProcessProbe::Sources keeping(ProcessProbe::Sources sources)
{
    // The parameter is a copy, so the caller's sources stay without this store. Later copies of
    // the result share the one store through the pointer.
    sources.facts = std::make_shared<RunningApps::Facts>();
    return sources;
}

int main()
{
    QTemporaryDir dir;
    makeFixture(dir.path());
    const ProcessTable fixtureTable(SystemRoots::under(dir.path()));
    // The reader gets the same table as the probe, an empty list for its desktop entries, and
    // 1000, the uid makeFixture() gives the session's processes.
    const ProcessProbe::Sources fixture {
        fixtureTable, RunningApps::Reader {fixtureTable, std::make_shared<DesktopEntries>(QStringList {}), 1000, QString()}};
    const ProcessProbe::Sources real = ProcessProbe::Sources::system();
    const ProcessProbe::Sources fixtureKept = keeping(fixture);
    const ProcessProbe::Sources realKept = keeping(real);
    // Zero if the pids can't be listed. It is taken once, before the timings, so the machine may
    // have more or fewer processes by the time it is sampled.
    const int realProcesses = int(real.table.listPids().value_or(QList<int32_t>()).size());

    constexpr int rounds = 50;
    const double fixtureMs = perSampleMs(fixture, rounds);
    const double realMs = perSampleMs(real, rounds);
    const double fixtureKeptMs = perSampleMs(fixtureKept, rounds);
    const double realKeptMs = perSampleMs(realKept, rounds);
    const double ps = psMs(rounds);

    // The wrappers compare raw bytes, so the path is turned into the local 8-bit form that file
    // calls receive.
    const QByteArray fixtureProc = (dir.path() + QStringLiteral("/proc")).toLocal8Bit();
    int files[4] = {};
    // Runs after the timings, so the two keeping sources have already been through 51 samples and
    // their counts show the repeated case. The initialisers run left to right, one sample at a
    // time, which the shared counters need.
    const int most[4] = {mostOpensOfOneFile(fixture, fixtureProc, &files[0]), mostOpensOfOneFile(real, "/proc", &files[1]),
                         mostOpensOfOneFile(fixtureKept, fixtureProc, &files[2]), mostOpensOfOneFile(realKept, "/proc", &files[3])};

    std::printf("sampleGroups(12), fixture of 1000 processes: %.2f ms per sample (%d files opened, %s)\n", fixtureMs, files[0],
                qPrintable(opensText(most[0])));
    std::printf("sampleGroups(12), this machine (%d processes): %.2f ms per sample (%d files opened, %s)\n", realProcesses,
                realMs, files[1], qPrintable(opensText(most[1])));
    std::printf("sampleGroups(12) again, what processes showed kept, fixture: %.2f ms per sample (%d files opened, %s)\n",
                fixtureKeptMs, files[2], qPrintable(opensText(most[2])));
    std::printf("sampleGroups(12) again, what processes showed kept, this machine: %.2f ms per sample (%d files opened, %s)\n",
                realKeptMs, files[3], qPrintable(opensText(most[3])));
    std::printf("ps -eo pid,ppid,rss,comm, this machine: %.2f ms per run\n", ps);
    // Below 1 means a sample is cheaper than running ps.
    std::printf("ratio sample / ps: this machine %.2f afresh, %.2f kept\n", realMs / ps, realKeptMs / ps);
    // Timings never fail the run. Only a file opened more than once in any of the four counted
    // samples gives exit status 1.
    return std::all_of(std::begin(most), std::end(most), [](int n) { return n <= 1; }) ? 0 : 1;
}
