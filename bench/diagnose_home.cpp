// "sprylo --diagnose --scan-home" beside gdu on one generated home of
// 200,000 files laid out like a Linux user's: browser, package and
// thumbnail caches, Flatpak and Steam data, editor settings, source trees
// with node_modules and git objects, documents, pictures, music, a Trash
// and a few large videos and disk images. The whole report is timed (the
// diagnostics scan, the cleanup scan and the home scan, in a process of its
// own with no display), against gdu sizing the same home. Budget: the
// report takes at most twice gdu's time.
//
// Each side is a process of its own, measured by GNU time (wall time,
// processor time and peak memory, see WholeProcess.h). Each runs once to
// warm the page cache, then three times in turn; the medians are compared.
// The home lives in a temporary folder removed at the end (the large files
// are allocated, not written).
#include "BenchFiles.h"
#include "Platform/ToolRunner.h"
#include "WholeProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace sprylo;
using bench::measureProcess;
using bench::ProcessCost;
using bench::writeFile;

namespace {

constexpr double toolTimeout = 600.0;
constexpr int rounds = 3;

// A part of the home: `files` small files spread over folders of `perFolder`.
struct Part {
    const char* folder;
    int files;
    int perFolder;
};

// 200,000 files in all.
constexpr Part parts[] = {
    {".cache/mozilla/firefox/k7f3a9c1.default-esr/cache2/entries", 30'000, 3'000},
    {".cache/google-chrome/Default/Cache/Cache_Data", 18'000, 2'000},
    {".cache/pip/http-v2", 10'000, 250},
    {".cache/thumbnails/normal", 6'000, 6'000},
    {".cache/fontconfig", 200, 200},
    {".npm/_cacache/content-v2/sha512", 15'000, 256},
    {".var/app/com.spotify.Client/cache/spotify/Data", 6'000, 256},
    {".var/app/com.slack.Slack/config/Slack/Cache/Cache_Data", 3'800, 400},
    {".local/share/flatpak/repo/objects", 12'000, 256},
    {".local/share/Steam/steamapps/common/Game", 8'000, 400},
    {".local/share/Trash/files/old-project", 2'000, 200},
    {".config/Code/User/workspaceStorage", 4'000, 200},
    {".config/chromium/Default/Service Worker/CacheStorage", 5'000, 500},
    {"src/webapp/node_modules", 25'000, 120},
    {"src/api/node_modules", 12'000, 120},
    {"src/webapp/.git/objects", 6'000, 256},
    {"src/kernel-notes", 2'000, 100},
    {"Documents", 12'000, 300},
    {"Pictures/Camera", 13'000, 500},
    {"Music", 4'000, 12},
    {"Downloads", 2'000, 2'000},
    {"Desktop", 1'000, 1'000},
    {"Videos/clips", 1'000, 100},
    {"Games/saves", 2'000, 100},
};

// Large files, allocated without being written.
struct Large {
    const char* path;
    qint64 bytes;
};
constexpr Large largeFiles[] = {
    {"Videos/holiday-2025.mkv", 700'000'000},
    {"Downloads/debian-12.iso", 650'000'000},
};

int generate(const QString& home)
{
    QRandomGenerator random(20261212);
    const QByteArray filler(4096, 'x');
    int count = 0;
    for (const Part& part : parts) {
        for (int i = 0; i < part.files; ++i) {
            const QString folder = home + QLatin1Char('/') + QLatin1String(part.folder)
                + QStringLiteral("/d%1").arg(i / part.perFolder);
            if (i % part.perFolder == 0)
                QDir().mkpath(folder);
            writeFile(QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)), filler.left(64 + random.bounded(4000)));
            ++count;
        }
    }
    // The Trash's own record of what it holds.
    QDir().mkpath(home + QStringLiteral("/.local/share/Trash/info"));
    writeFile(QFile::encodeName(home + QStringLiteral("/.local/share/Trash/info/old-project.trashinfo")),
              "[Trash Info]\nPath=/tmp/old-project\nDeletionDate=2026-11-01T10:00:00\n");
    for (const Large& large : largeFiles) {
        const QString path = home + QLatin1Char('/') + QLatin1String(large.path);
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::posix_fallocate(fd, 0, large.bytes) != 0)
                std::fprintf(stderr, "could not allocate %s\n", large.path);
            ::close(fd);
        }
        ++count;
    }
    return count;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString sprylo = QCoreApplication::applicationDirPath() + QStringLiteral("/sprylo");
    const QString gdu = QStringLiteral("/usr/bin/gdu");
    if (!QFile::exists(gdu)) {
        std::fprintf(stderr, "gdu is not installed (scripts/packages.txt lists it)\n");
        return 1;
    }
    if (!bench::haveGnuTime())
        return 1;
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const QString home = temporary.path() + QStringLiteral("/home");

    QElapsedTimer timer;
    timer.start();
    const int fileCount = generate(home);
    std::printf("generated a home of %d files in %.1f s under %s\n", fileCount, seconds(timer), qPrintable(home));

    // The report as a user would run it from a terminal in that home, with
    // no display: this process drops the display for every program it starts.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QMap<QString, QString> env {
        {QStringLiteral("HOME"), home},
        {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
        {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
        {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
        {QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state")},
    };
    // Each a process of its own, measured by GNU time.
    const QStringList reportArguments {QStringLiteral("--diagnose"), QStringLiteral("--scan-home")};
    const QStringList gduArguments {QStringLiteral("-n"), QStringLiteral("-p"),          QStringLiteral("-c"),
                                    QStringLiteral("-x"), QStringLiteral("--no-prefix"), home};
    const auto runReport = [&] {
        const ProcessCost cost = measureProcess(sprylo, reportArguments, toolTimeout, env);
        // Status 1 is a report all the same, one that could not read a part
        // (no systemd on a build machine); no report at all is a failure.
        if (cost.exitStatus < 0 || cost.exitStatus > 1)
            std::fprintf(stderr, "the report failed\n");
        return cost;
    };
    const auto runGdu = [&] {
        const ProcessCost cost = measureProcess(gdu, gduArguments, toolTimeout);
        if (!cost.ran)
            std::fprintf(stderr, "gdu failed\n");
        return cost;
    };

    // Warm-up (the first report also creates the program's own folder in that home).
    const ProcessCost firstReport = runReport();
    const ProcessCost firstSizing = runGdu();
    std::printf("first run: report %.2f s, gdu %.2f s\n", firstReport.wall, firstSizing.wall);
    QList<ProcessCost> reports, sizings;
    for (int i = 0; i < rounds; ++i) {
        reports << runReport();
        sizings << runGdu();
    }
    const auto failed = [](const ProcessCost& cost) { return cost.exitStatus < 0 || cost.exitStatus > 1; };
    if (std::any_of(reports.cbegin(), reports.cend(), failed) || std::any_of(sizings.cbegin(), sizings.cend(), failed))
        return 1;

    for (const QByteArray& line : reports.last().output.split('\n'))
        if (line.startsWith("  Home scan") || line.startsWith("  Cleanup scan"))
            std::printf("report says:%s\n", line.constData() + 1);
    const auto print = [&](const char* name, const QList<ProcessCost>& runs) {
        QList<double> walls, cpus, peaks;
        QStringList each;
        for (const ProcessCost& run : runs) {
            walls << run.wall;
            cpus << run.cpu;
            peaks << run.peakMiB;
            each << QString::number(run.wall, 'f', 2);
        }
        std::printf("%-30s wall %6.2f s (median of %d: %s)  cpu %6.2f s  peak %7.1f MiB\n", name, median(walls), rounds,
                    qPrintable(each.join(' ')), median(cpus), median(peaks));
        return median(walls);
    };
    const double report = print("sprylo --diagnose --scan-home", reports);
    const double sizing = print("gdu -npcx --no-prefix", sizings);
    const double ratio = report / sizing;
    std::printf("ratio report / gdu: %.2f (budget 2.00): %s\n", ratio, ratio <= 2.0 ? "within budget" : "OVER BUDGET");
    // rm unlinks without a stat of each entry: much quicker than removing it file by file here.
    timer.restart();
    ToolRunner::system().run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), QStringLiteral("--"), home}, toolTimeout);
    std::printf("removed the home in %.1f s\n", seconds(timer));
    return ratio <= 2.0 ? 0 : 1;
}
