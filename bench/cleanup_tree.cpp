// The scans that size the disk and the duplicate finder beside the usual
// command-line tools, side by side in one run on one generated tree: at least
// 200,000 files in nested folders, with hard links, sparse files and
// duplicate sets. Every comparison runs several rounds in turn (the order
// rotating), and the medians are reported.
//
//   TreeWalk (one root, split by folders across threads; and the 20 top
//   folders at once), the one-thread FileTreeWalker, each a call inside
//   this process  vs  du -sl, du -s, gdu
//   the walk keeping every folder's total, in a process of its own
//   (`--walk`)  vs  gdu -n -p, both whole processes
//   finder (a TreeWalk listing + DuplicateFinder::findAmong)  vs  jdupes -r, rmlint
//
// Wall time and processor time (user + system: this process's own from its
// rusage, a child's from the rusage of the children it waited for). The
// finder fails the benchmark when it takes more processor time than jdupes
// (medians), or finds other groups. The walk's, the home scan's and the finder's peak resident memory
// are measured in a child process of this program (`--walk`, `--home-scan`,
// `--find-duplicates`), so the tree's generation does not count. The tree
// lives in a temporary folder that is removed at the end; timings are on a
// warm page cache.
//
//   bench_cleanup_tree [--rounds N] [--no-rmlint] [--no-million]
#include "Platform/ToolRunner.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sprylo;

namespace {

constexpr int topFolders = 20, midFolders = 20, leafFolders = 25, filesPerLeaf = 20; // 200,000 files
constexpr int hardLinks = 1000;
constexpr int sparseFiles = 50;
constexpr qint64 sparseLength = 100ll * 1024 * 1024;
constexpr int smallDuplicatePairs = 300;
constexpr int largeDuplicateSets = 6;
constexpr qint64 largeDuplicateSize = 12ll * 1000 * 1000;
constexpr double toolTimeout = 600.0;

void writeFile(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, data.constData(), size_t(data.size())) < 0)
        std::perror("write");
    ::close(fd);
}

QByteArray randomBytes(QRandomGenerator& random, qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 4 <= size; i += 4) {
        const quint32 v = random.generate();
        std::memcpy(data.data() + i, &v, 4);
    }
    for (qsizetype i = size & ~qsizetype(3); i < size; ++i)
        data[i] = char(random.generate());
    return data;
}

int generate(const QString& rootPath)
{
    QRandomGenerator random(20261212);
    const QByteArray root = QFile::encodeName(rootPath);
    QList<QByteArray> files;
    for (int a = 0; a < topFolders; ++a) {
        for (int b = 0; b < midFolders; ++b) {
            for (int c = 0; c < leafFolders; ++c) {
                const QByteArray folder = root + "/t" + QByteArray::number(a) + "/m" + QByteArray::number(b) + "/l"
                    + QByteArray::number(c);
                QDir().mkpath(QFile::decodeName(folder));
                for (int f = 0; f < filesPerLeaf; ++f) {
                    const QByteArray path = folder + "/f" + QByteArray::number(f) + ".dat";
                    writeFile(path, randomBytes(random, 64 + qsizetype(random.bounded(3000))));
                    files << path;
                }
            }
        }
    }
    // Small duplicates (too small for the finder to report), hard links, sparse files.
    for (int i = 0; i < smallDuplicatePairs; ++i) {
        QFile original(QFile::decodeName(files[i * 7]));
        if (original.open(QIODevice::ReadOnly))
            writeFile(files[i * 7] + ".copy", original.readAll());
    }
    for (int i = 0; i < hardLinks; ++i)
        ::link(files[100 + i * 13].constData(), (files[100 + i * 13] + ".link").constData());
    QDir().mkpath(rootPath + "/sparse");
    for (int i = 0; i < sparseFiles; ++i) {
        const QByteArray path = root + "/sparse/s" + QByteArray::number(i);
        writeFile(path, randomBytes(random, 4096));
        ::truncate(path.constData(), sparseLength);
    }
    // Large duplicate sets of two or three copies in different folders.
    for (int i = 0; i < largeDuplicateSets; ++i) {
        const QByteArray data = randomBytes(random, largeDuplicateSize);
        for (int copy = 0; copy < 2 + i % 2; ++copy)
            writeFile(root + "/t" + QByteArray::number(copy * 7 % topFolders) + "/m" + QByteArray::number(i) + "/big"
                          + QByteArray::number(i) + "_" + QByteArray::number(copy),
                      data);
    }
    return int(files.size()) + smallDuplicatePairs + hardLinks + sparseFiles;
}

// Wall and processor seconds of one measured run.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `work` and measures it: this process's time, or its children's for a tool.
Cost measured(bool tool, const std::function<void()>& work)
{
    const int who = tool ? RUSAGE_CHILDREN : RUSAGE_SELF;
    const double before = cpuSeconds(who);
    QElapsedTimer timer;
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e9, cpuSeconds(who) - before};
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The results of one contestant over the rounds.
struct Runs {
    Runs(QString n, bool t, std::function<uint64_t()> r)
        : name(std::move(n))
        , tool(t)
        , run(std::move(r))
    {
    }
    QString name;
    bool tool = false;
    std::function<uint64_t()> run; // returns its total (bytes, or groups)
    QList<double> wall, cpu;
    uint64_t total = 0;
    bool ran = false;
};

void race(QList<Runs>& contestants, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype k = 0; k < contestants.size(); ++k) {
            Runs& c = contestants[(k + round) % contestants.size()];
            uint64_t total = 0;
            const Cost cost = measured(c.tool, [&] { total = c.run(); });
            c.wall << cost.wall;
            c.cpu << cost.cpu;
            c.total = total;
            c.ran = true;
        }
    }
}

const Runs& named(const QList<Runs>& runs, const QString& name)
{
    return *std::find_if(runs.cbegin(), runs.cend(), [&name](const Runs& r) { return r.name == name; });
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

uint64_t firstNumber(const QByteArray& output)
{
    return output.trimmed().split('\t').first().split(' ').first().toULongLong();
}

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

qint64 sizeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_size : 0;
}

using Groups = std::set<std::set<ino_t>>;

// A tool's groups as sets of distinct files (inodes), only those worth reporting.
void addGroup(Groups& groups, const QStringList& paths)
{
    std::set<ino_t> inodes;
    for (const QString& path : paths)
        inodes.insert(inodeOf(path));
    if (inodes.size() < 2 || paths.isEmpty())
        return;
    if (uint64_t(sizeOf(paths.first())) * (inodes.size() - 1) <= DuplicateFinder::reportAbove)
        return;
    groups.insert(inodes);
}

Groups jdupesGroups(const QByteArray& output)
{
    Groups groups;
    QStringList current;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty()) {
            addGroup(groups, current);
            current.clear();
        } else {
            current << QFile::decodeName(line);
        }
    }
    addGroup(groups, current);
    return groups;
}

Groups rmlintGroups(const QByteArray& json)
{
    QHash<QString, QStringList> byChecksum;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = value.toObject();
        if (o.value("type").toString() == QLatin1String("duplicate_file"))
            byChecksum[o.value("checksum").toString()] << o.value("path").toString();
    }
    Groups groups;
    for (const QStringList& paths : byChecksum)
        addGroup(groups, paths);
    return groups;
}

// The finder's listing: every regular file the parallel walk meets, with
// what it knows of it. Each walking thread appends to a list of its own, so
// the threads never wait for one another; the lists are joined at the end.
QList<DuplicateFinder::Weighed> listing(const QString& root)
{
    // A thread's list for the listing under way: the thread-local cache
    // names the listing it belongs to, so a later listing starts afresh.
    struct Mine {
        uint64_t listingId = 0;
        QList<DuplicateFinder::Weighed>* files = nullptr;
    };
    static std::atomic<uint64_t> listings {0};
    thread_local Mine mine;
    const uint64_t id = ++listings;
    std::mutex lock; // only while a thread takes its list, once per thread
    std::deque<QList<DuplicateFinder::Weighed>> perThread;
    TreeWalk::Options walk;
    walk.file = [&](const TreeWalk::File& f) {
        if (mine.listingId != id) {
            std::lock_guard<std::mutex> guard(lock);
            mine = {id, &perThread.emplace_back()};
        }
        DuplicateFinder::Weighed w;
        std::string path = f.folder;
        path += '/';
        path += f.name;
        w.path = QFile::decodeName(QByteArray::fromStdString(path));
        w.allocatedBytes = f.allocatedBytes;
        w.logicalSize = f.size;
        w.date = f.modifiedSeconds * 1000;
        mine.files->append(std::move(w));
    };
    TreeWalk::run({{root}}, walk);
    qsizetype count = 0;
    for (const auto& files : perThread)
        count += files.size();
    QList<DuplicateFinder::Weighed> files;
    files.reserve(count);
    for (auto& theirs : perThread)
        std::move(theirs.begin(), theirs.end(), std::back_inserter(files));
    return files;
}

// The peak resident memory of a tool run to its end, in KiB (its output
// discarded); -1 when it could not run.
long toolPeakKiB(const char* program, std::vector<QByteArray> arguments)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv {const_cast<char*>(program)};
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return -1;
    return usage.ru_maxrss;
}

// Child modes: one measurement in a process of its own, reporting its peak resident memory.
const QStringList childModes {QStringLiteral("--walk"), QStringLiteral("--home-scan"), QStringLiteral("--find-duplicates")};

int child(const QStringList& arguments)
{
    const QString mode = arguments.value(1);
    const QString root = arguments.value(2);
    if (mode == QLatin1String("--walk")) {
        ScannedTree model;
        TreeWalk::Options walk;
        walk.keepFolderTotals = true;
        const TreeWalk::Result result = TreeWalk::run({{root}}, walk);
        model.record(result.folders, {});
        std::printf("%llu %lld %lld\n", (unsigned long long)result.rootBytes.value(0), (long long)peakResidentKiB(),
                    (long long)model.size());
        return 0;
    }
    if (mode == QLatin1String("--find-duplicates")) {
        const QList<DuplicateFinder::Weighed> files = listing(root);
        const qint64 listed = peakResidentKiB();
        const QList<DuplicateFinder::IndexGroup> groups = DuplicateFinder::findAmong(files);
        std::printf("%lld %lld %lld\n", (long long)groups.size(), (long long)listed, (long long)peakResidentKiB());
        return 0;
    }
    if (mode == QLatin1String("--home-scan")) {
        ScannedTree model;
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.tree = &model;
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        QElapsedTimer timer;
        timer.start();
        const HomeScanResult result = HomeFolderScanner::scan(root, 100'000'000, options);
        std::printf("%llu %lld %lld %.3f\n", (unsigned long long)result.scannedFileCount, (long long)peakResidentKiB(),
                    (long long)model.size(), double(timer.nsecsElapsed()) / 1e9);
        return 0;
    }
    return 2;
}

// A home folder of a million small files: forty top folders (a few hidden,
// as in a real home) of 25 × 20 leaf folders of 50 files each.
int generateMillion(const QString& homePath)
{
    const QByteArray home = QFile::encodeName(homePath);
    const char* tops[] = {"Documents", "Pictures", "Music", "Projects", ".cache", ".local", ".config", "Downloads"};
    int count = 0;
    for (int t = 0; t < 40; ++t) {
        const QByteArray top = home + "/" + tops[t % 8] + QByteArray::number(t);
        for (int a = 0; a < 25; ++a) {
            for (int b = 0; b < 20; ++b) {
                const QByteArray folder = top + "/a" + QByteArray::number(a) + "/b" + QByteArray::number(b);
                QDir().mkpath(QFile::decodeName(folder));
                for (int f = 0; f < 50; ++f) {
                    writeFile(folder + "/f" + QByteArray::number(f), QByteArray(1 + (f * 7 + b) % 64, 'm'));
                    ++count;
                }
            }
        }
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    if (childModes.contains(arguments.value(1)))
        return child(arguments);
    int rounds = 5;
    bool skipRmlint = false, skipMillion = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--rounds")) {
            rounds = arguments.value(++i).toInt();
            if (rounds < 1) {
                std::fprintf(stderr, "%s: --rounds needs a number of rounds, 1 or more\n", argv[0]);
                return 2;
            }
        } else if (argument == QLatin1String("--no-rmlint")) {
            skipRmlint = true;
        } else if (argument == QLatin1String("--no-million")) {
            skipMillion = true;
        } else {
            std::fprintf(stderr, "%s: unknown option '%s'\nUsage: %s [--rounds N] [--no-rmlint] [--no-million]\n", argv[0],
                         qPrintable(argument), argv[0]);
            return 2;
        }
    }
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const QString root = temporary.path() + "/tree";

    QElapsedTimer timer;
    timer.start();
    const int fileCount = generate(root);
    std::printf("generated %d files in %.1f s under %s; %d rounds, medians\n", fileCount, double(timer.nsecsElapsed()) / 1e9,
                qPrintable(root), rounds);

    // Warm the cache and count what du counts beyond the files: the folders' own blocks.
    uint64_t folderBytes = 0;
    FileTreeWalker::walk(root, {}, [&](const FileTreeWalker::Entry& e) {
        struct stat st {};
        ::lstat(e.pathPointer, &st);
        if (e.isDirectory)
            folderBytes += uint64_t(st.st_blocks) * 512;
        return FileTreeWalker::Decision::descend;
    });
    const QStringList tops = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QList<TreeWalk::Root> topRoots;
    for (const QString& name : tops)
        topRoots.append({root + "/" + name});

    std::printf("\n-- allocated size of the tree\n");
    const ToolRunner& tools = ToolRunner::system();
    QList<Runs> walks {
        {"TreeWalk, one root", false, [&] { return TreeWalk::allocatedSize(root); }},
        {"TreeWalk, 20 roots at once", false,
         [&] {
             uint64_t sum = 0;
             for (uint64_t b : TreeWalk::run(topRoots, {}).rootBytes)
                 sum += b;
             return sum;
         }},
        {"FileTreeWalker (one thread)", false, [&] { return FileTreeWalker::allocatedSize(root); }},
        {"du -sl --block-size=1", true,
         [&] {
             const auto out = tools.run(QStringLiteral("/usr/bin/du"), {"-s", "-l", "--block-size=1", "--", root}, toolTimeout);
             return out ? firstNumber(*out) : 0;
         }},
        {"du -s --block-size=1", true,
         [&] {
             const auto out = tools.run(QStringLiteral("/usr/bin/du"), {"-s", "--block-size=1", "--", root}, toolTimeout);
             return out ? firstNumber(*out) : 0;
         }},
        {"gdu -nps --no-prefix", true,
         [&] {
             const auto out = tools.run(QStringLiteral("/usr/bin/gdu"), {"-n", "-p", "-s", "-c", "-x", "--no-prefix", root},
                                        toolTimeout);
             return out ? firstNumber(*out) : 0;
         }},
    };
    race(walks, rounds);
    for (const Runs& r : walks)
        std::printf("%-30s wall %7.3f s  cpu %7.3f s  %llu bytes\n", qPrintable(r.name), median(r.wall), median(r.cpu),
                    (unsigned long long)r.total);
    const Runs& one = named(walks, "TreeWalk, one root");
    const Runs& many = named(walks, "TreeWalk, 20 roots at once");
    const Runs& gdu = named(walks, "gdu -nps --no-prefix");
    const Runs& duLinks = named(walks, "du -sl --block-size=1");
    std::printf("totals: TreeWalk + folders' own blocks %s du -sl; gdu counts hard links once (%s du -s)\n",
                one.total + folderBytes == duLinks.total ? "equals" : "DIFFERS FROM",
                gdu.total == named(walks, "du -s --block-size=1").total ? "equals" : "DIFFERS FROM");
    std::printf("speed against gdu, the walk as a library call inside this process (no process start, no folder totals kept)"
                " against gdu as a whole process (gdu wall / ours): one root %.2f, 20 roots %.2f; processor time (ours / gdu's):"
                " one root %.2f, 20 roots %.2f\n",
                median(gdu.wall) / median(one.wall), median(gdu.wall) / median(many.wall), median(one.cpu) / median(gdu.cpu),
                median(many.cpu) / median(gdu.cpu));
    std::printf("speed against the one-thread walk: %.2f; against du -sl: %.2f\n",
                median(named(walks, "FileTreeWalker (one thread)").wall) / median(one.wall),
                median(duLinks.wall) / median(one.wall));

    // Both as whole processes, each walking the tree and keeping every
    // folder's total: this program's `--walk` (the walk the storage pages
    // run, into the model the program keeps) against gdu listing the tree.
    const auto childRun = [&](const QString& mode) {
        return tools.run(QCoreApplication::applicationFilePath(), {mode, root}, toolTimeout).value_or(QByteArray()).trimmed();
    };
    std::printf("\n-- whole processes walking the tree and keeping every folder's total\n");
    QList<Runs> processes {
        {"Sprylo's walk (--walk process)", true, [&] { return childRun("--walk").split(' ').value(0).toULongLong(); }},
        {"gdu -n -p", true,
         [&] {
             tools.run(QStringLiteral("/usr/bin/gdu"), {"-n", "-p", "-c", "-x", "--no-prefix", root}, toolTimeout);
             return uint64_t(0);
         }},
    };
    race(processes, rounds);
    for (const Runs& r : processes)
        std::printf("%-30s wall %7.3f s  cpu %7.3f s\n", qPrintable(r.name), median(r.wall), median(r.cpu));
    std::printf("speed against gdu, both as whole processes keeping folder totals (gdu wall / ours): %.2f;"
                " processor time (ours / gdu's): %.2f\n",
                median(processes[1].wall) / median(processes[0].wall), median(processes[0].cpu) / median(processes[1].cpu));

    // Peak memory of a walk that keeps every folder's total in the model, and of a home scan.
    const QList<QByteArray> walkChild = childRun("--walk").split(' ');
    const QList<QByteArray> scanChild = childRun("--home-scan").split(' ');
    std::printf("peak resident memory: TreeWalk keeping %s folder totals %.1f MB; home scan of the tree %.1f MB (%s s)\n",
                walkChild.value(2).constData(), walkChild.value(1).toDouble() / 1024.0, scanChild.value(1).toDouble() / 1024.0,
                scanChild.value(3).constData());

    std::printf("\n-- duplicate files\n");
    const QString rmlintJson = temporary.path() + "/rmlint.json";
    Groups ours, jdupesFound, rmlintFound;
    qsizetype listed = 0;
    QList<double> listingTimes, findingTimes;
    QList<Runs> finders {
        {"finder (TreeWalk + findAmong)", false,
         [&] {
             QElapsedTimer parts;
             parts.start();
             const QList<DuplicateFinder::Weighed> files = listing(root);
             listingTimes << double(parts.nsecsElapsed()) / 1e9;
             listed = files.size();
             ours.clear();
             parts.restart();
             const QList<DuplicateFinder::IndexGroup> groups = DuplicateFinder::findAmong(files);
             findingTimes << double(parts.nsecsElapsed()) / 1e9;
             for (const DuplicateFinder::IndexGroup& group : groups) {
                 QStringList paths;
                 for (int i : group.members)
                     paths << files[i].path;
                 addGroup(ours, paths);
             }
             return uint64_t(ours.size());
         }},
        {"jdupes -r", true,
         [&] {
             const auto out = tools.run(QStringLiteral("/usr/bin/jdupes"), {"-r", "-q", "--", root}, toolTimeout);
             jdupesFound = out ? jdupesGroups(*out) : Groups();
             return uint64_t(jdupesFound.size());
         }},
    };
    if (!skipRmlint)
        finders.append(
            {"rmlint", true, [&] {
                 QFile::remove(rmlintJson);
                 tools.run(QStringLiteral("/usr/bin/rmlint"), {"-T", "df", "-o", "json:" + rmlintJson, root}, toolTimeout);
                 QFile file(rmlintJson);
                 rmlintFound = file.open(QIODevice::ReadOnly) ? rmlintGroups(file.readAll()) : Groups();
                 return uint64_t(rmlintFound.size());
             }});
    race(finders, rounds);
    for (const Runs& r : finders)
        std::printf("%-30s wall %7.3f s  cpu %7.3f s  %llu groups worth reporting\n", qPrintable(r.name), median(r.wall),
                    median(r.cpu), (unsigned long long)r.total);
    std::printf("finder: listing %.3f s, finding %.3f s (medians)\n", median(listingTimes), median(findingTimes));
    std::printf("groups: over %lld files; jdupes %s ours", (long long)listed, jdupesFound == ours ? "same as" : "DIFFERENT FROM");
    if (!skipRmlint)
        std::printf(", rmlint %s ours", rmlintFound == ours ? "same as" : "DIFFERENT FROM");
    const Runs& jdupes = named(finders, "jdupes -r");
    const Runs& finder = finders.first();
    std::printf("\nspeed (tool wall / ours): jdupes %.2f", median(jdupes.wall) / median(finder.wall));
    if (!skipRmlint)
        std::printf(", rmlint %.2f", median(named(finders, "rmlint").wall) / median(finder.wall));
    // The budget: no more processor time than jdupes on the same tree.
    const double cpuRatio = median(finder.cpu) / median(jdupes.cpu);
    const bool withinBudget = cpuRatio <= 1.0 && jdupesFound == ours;
    std::printf("\nwall time (ours / jdupes's): %.2f; processor time (ours / jdupes's): %.2f (goal: at most 1.00)%s\n",
                median(finder.wall) / median(jdupes.wall), cpuRatio,
                withinBudget              ? ""
                    : jdupesFound == ours ? " FAILED"
                                          : " FAILED: the groups differ");
    // Peak memory: the finder's in a child of its own (beyond what its listing
    // holds), jdupes' from the kernel's account of its process.
    const QList<QByteArray> findChild = childRun("--find-duplicates").split(' ');
    std::printf("peak resident memory: finder %.1f MB (%.1f MB after the listing); jdupes %.1f MB\n",
                findChild.value(2).toDouble() / 1024.0, findChild.value(1).toDouble() / 1024.0,
                double(toolPeakKiB("/usr/bin/jdupes", {"-r", "-q", "--", QFile::encodeName(root)})) / 1024.0);

    // Much faster than removing 200,000 files one by one through QDir.
    tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", root}, toolTimeout);

    const int status = withinBudget ? 0 : 1;
    if (skipMillion)
        return status;
    std::printf("\n-- a home scan of a million files\n");
    const QString home = temporary.path() + "/home";
    timer.restart();
    const int million = generateMillion(home);
    std::printf("generated %d files in %.1f s\n", million, double(timer.nsecsElapsed()) / 1e9);
    TreeWalk::allocatedSize(home); // a warm cache for everyone
    // The scan's own time is taken inside its process; the process's whole
    // run, start to exit, is what compares with gdu's.
    QList<QByteArray> scanned;
    const Cost scanProcess = measured(true, [&] {
        scanned = tools.run(QCoreApplication::applicationFilePath(), {"--home-scan", home}, toolTimeout)
                      .value_or(QByteArray())
                      .trimmed()
                      .split(' ');
    });
    const Cost gduMillion = measured(true, [&] {
        tools.run(QStringLiteral("/usr/bin/gdu"), {"-n", "-p", "-s", "-c", "-x", "--no-prefix", home}, toolTimeout);
    });
    std::printf("home scan: %s files counted, peak resident memory %.1f MB, %s folder totals kept; the scan call %s s inside its"
                " process, the whole process %.3f s; gdu as a whole process %.3f s (gdu / the scan call %.2f, gdu / the whole"
                " process %.2f)\n",
                scanned.value(0).constData(), scanned.value(1).toDouble() / 1024.0, scanned.value(2).constData(),
                scanned.value(3).constData(), scanProcess.wall, gduMillion.wall, gduMillion.wall / scanned.value(3).toDouble(),
                gduMillion.wall / scanProcess.wall);
    tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", home}, toolTimeout);
    return status;
}
