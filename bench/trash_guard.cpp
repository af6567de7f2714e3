// Cost of the checks every item passes on its way to the Trash: a run of
// moves over items in a home laid out like a real one, listed as a cleanup
// scan lists them, with a dozen running applications, side by side with the
// same items asked one at a time (the folder explorer's way). The move
// itself is left out: the record each move would write is refused here (an
// openat() of this program's own stands in for the C library's and answers
// it as a read-only disk would), so each item stops once the checks
// passed, before anything is written, and only the guard is measured.
// Built against an older tree, the same program shows what the checks cost
// before.
//
// Look-ups are counted by wrapping the C library's realpath(), the stat
// family and open() in this program: every folder the checks resolve or
// read (the user-dirs file, the folders' links) shows up there.
#include "Platform/ListedItem.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Trash/Service/TrashService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace sprylo;

namespace {

std::atomic<long> g_realpaths {0};
std::atomic<long> g_stats {0};
std::atomic<long> g_opens {0};
std::atomic<long> g_recordsRefused {0}; // the moves that passed the checks

struct Counts {
    long realpaths = g_realpaths;
    long stats = g_stats;
    long opens = g_opens;
};

} // namespace

extern "C" char* realpath(const char* path, char* resolved)
{
    using Function = char* (*)(const char*, char*);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "realpath"));
    ++g_realpaths;
    return real(path, resolved);
}

#define SPRYLO_COUNT_STAT(name, statType)                                                                                        \
    extern "C" int name(const char* path, struct statType* buffer)                                                               \
    {                                                                                                                            \
        using Function = int (*)(const char*, struct statType*);                                                                 \
        static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, #name));                                            \
        ++g_stats;                                                                                                               \
        return real(path, buffer);                                                                                               \
    }
SPRYLO_COUNT_STAT(stat, stat)
SPRYLO_COUNT_STAT(lstat, stat)
SPRYLO_COUNT_STAT(stat64, stat64)
SPRYLO_COUNT_STAT(lstat64, stat64)

#define SPRYLO_COUNT_OPEN(name)                                                                                                  \
    extern "C" int name(const char* path, int flags, ...)                                                                        \
    {                                                                                                                            \
        using Function = int (*)(const char*, int, ...);                                                                         \
        static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, #name));                                            \
        va_list ap;                                                                                                              \
        va_start(ap, flags);                                                                                                     \
        const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(ap, int)) : 0;                                                     \
        va_end(ap);                                                                                                              \
        ++g_opens;                                                                                                               \
        return real(path, flags, mode);                                                                                          \
    }
SPRYLO_COUNT_OPEN(open)
SPRYLO_COUNT_OPEN(open64)

// A move's record is made (".sprylo-….writing", created) only once every
// check passed: refused, as on a read-only disk, the move goes no further.
extern "C" int openat(int folder, const char* path, int flags, ...)
{
    using Function = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "openat"));
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(ap, int)) : 0;
    va_end(ap);
    if ((flags & O_CREAT) && std::strncmp(path, ".sprylo-", 8) == 0) {
        ++g_recordsRefused;
        errno = EROFS;
        return -1;
    }
    return real(folder, path, flags, mode);
}

namespace {

// The in-use view of a running application, whatever the guard calls it.
using App = std::remove_cvref_t<decltype(InUseGuard::runningApps())>::value_type;

constexpr int itemCount = 400;

void setHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + "/.local/state"));
}

void write(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

// Items of the kinds a cleanup offers: application caches (some behind a
// link to another folder, as people set them up), logs, old downloads.
QList<ReclaimableItem> makeHome(const QString& home)
{
    write(home + "/.config/user-dirs.dirs");
    QFile dirs(home + "/.config/user-dirs.dirs");
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    dirs.close();
    QDir().mkpath(home + "/elsewhere/big-cache");
    QFile::link(home + "/elsewhere/big-cache", home + "/.cache/linked-app");
    QList<ReclaimableItem> items;
    for (int i = 0; i < itemCount; ++i) {
        QString path;
        switch (i % 4) {
        case 0: path = home + QStringLiteral("/.cache/app-%1/cache-%2.bin").arg(i % 40).arg(i); break;
        case 1: path = home + QStringLiteral("/.cache/linked-app/entry-%1").arg(i); break;
        case 2: path = home + QStringLiteral("/.local/state/tool-%1/log-%2.txt").arg(i % 10).arg(i); break;
        default: path = home + QStringLiteral("/Downloads/old-%1.iso").arg(i); break;
        }
        write(path);
        ReclaimableItem item {QUrl::fromLocalFile(path), 1, std::nullopt, std::nullopt};
        item.listed = ListedItem::at(path).value_or(ListedItem {});
        items << item;
    }
    return items;
}

QList<App> runningApps()
{
    QList<App> apps;
    const char* names[][2] = {
        {"Firefox", "org.mozilla.firefox"},         {"Visual Studio Code", "code"},       {"Slack", "com.slack.Slack"},
        {"Spotify", "com.spotify.Client"},          {"Files", "org.gnome.Nautilus"},      {"Terminal", "org.gnome.Terminal"},
        {"Thunderbird", "org.mozilla.Thunderbird"}, {"Signal", "org.signal.Signal"},      {"GIMP", "org.gimp.GIMP"},
        {"LibreOffice", "libreoffice-writer"},      {"Steam", "com.valvesoftware.Steam"}, {"Zoom", "us.zoom.Zoom"}};
    for (const auto& [name, id] : names)
        apps << App {QString::fromUtf8(name), QString::fromUtf8(id), std::nullopt, {}};
    return apps;
}

void report(const char* what, const Counts& before, double seconds, int items)
{
    const Counts after;
    std::printf("%-34s %9.1f %9.1f %9.1f %10.1f\n", what, double(after.realpaths - before.realpaths) / items,
                double(after.stats - before.stats) / items, double(after.opens - before.opens) / items, seconds * 1e6 / items);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    setHome(home);
    const QList<ReclaimableItem> items = makeHome(home);
    const QList<App> apps = runningApps();
    int refused = 0;

    std::printf("%d items, %lld running applications; per item:\n", int(items.size()), qlonglong(apps.size()));
    std::printf("%-34s %9s %9s %9s %10s\n", "", "realpath", "stat", "open", "time (us)");

    // A run, as the storage engine starts one: the guard for every item.
    {
        const Counts before;
        QElapsedTimer timer;
        timer.start();
        bool finished = false;
        StorageModel model;
        TrashController::Options options;
        // Each item that passed the checks goes no further (see openat()).
        const long passedBefore = g_recordsRefused;
        TrashController trash(model, options);
        QObject owner;
        int failed = 0;
        trash.move(
            owner, {items, {}, apps, OpenFiles {}, {}},
            [&failed](const TrashService::Event& e) { failed += e.kind == TrashService::Event::Kind::failed; },
            [&finished](const TrashService::Outcome&) { finished = true; });
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        refused += failed - int(g_recordsRefused - passedBefore);
        report("in a run of moves", before, double(timer.nsecsElapsed()) / 1e9, int(items.size()));
    }

    // One item at a time, as a view asks before it offers the move.
    {
        const Counts before;
        QElapsedTimer timer;
        timer.start();
        for (const ReclaimableItem& item : items)
            refused += TrashService::refusal(item, apps, OpenFiles {}, home).has_value();
        report("each item asked alone", before, double(timer.nsecsElapsed()) / 1e9, int(items.size()));
    }
    std::printf("(%d refused)\n", refused);
    return 0;
}
