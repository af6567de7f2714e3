// The scans that size the disk and the road of the Duplicates card beside
// the usual command-line tools, side by side in one run on generated trees:
// at least 200,000 files in nested folders, with hard links, sparse files
// and small copies, and a home folder of a million small files; each holds
// the same large copies (below). Every comparison runs several rounds in
// turn (the order rotating), and the medians are reported.
//
//   TreeWalk (one root, split by folders across threads; and the 20 top
//   folders at once), the one-thread FileTreeWalker, each a call inside
//   this process  vs  du -sl, du -s, gdu
//   the walk keeping every folder's total (`--walk`) and the home scan
//   (`--home-scan`), each a process of this program  vs  gdu -n -p
//   the Duplicates card's road (`--card-road`, a process of this program
//   that runs what the program runs for the card: the home scan of the
//   tree for files from the threshold up, then the duplicate search among
//   the large files it listed), at each threshold the settings offer
//   (100 MB, 500 MB, 1 GB)  vs  jdupes -r and rmlint over the same tree,
//   each with its own size filter at that threshold
//
// A program is measured as a process of its own by GNU time
// (/usr/bin/time): wall time, processor time (user + system) and peak
// resident memory as the kernel counted them for that process, so this
// program's own memory never counts in a figure. Each program first runs
// once unmeasured, which also warms the cache. A call inside this process
// has wall and processor time only (this process's rusage).
//
// The large copies, in folders the home scan lists large files from (none
// hidden, where the card does not look): two copies of 150 MB and a file of
// that size alike at both ends but not in the middle; three copies of
// 600 MB; two of 1.2 GB and a hard link to one of them; two copies of 95 MB,
// under every threshold. They are allocated, not written (but for a few
// bytes that tell the sets apart): reading them costs every program the
// same and fills no disk with data.
//
// Budgets, which fail the benchmark: at every threshold on each tree the
// card's road finds the groups the tree holds, the same as jdupes's and
// rmlint's, takes no more processor time than jdupes and needs no more
// memory (each program's peak less its peak on an empty folder); on the
// million files its whole peak stays under 200 MiB. The trees live in a
// temporary folder removed at the end; timings are on a warm page cache.
//
//   bench_cleanup_tree [--rounds N] [--no-rmlint] [--no-million]
#include "Platform/ToolRunner.h"
#include "Storage/Walk/DuplicateFinder.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/HomeFolderScanner.h"
#include "Storage/Walk/ScannedTree.h"
#include "Storage/Walk/TreeWalk.h"
#include "WholeProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using bench::measureProcess;
using bench::ProcessCost;

namespace {

constexpr int topFolders = 20, midFolders = 20, leafFolders = 25, filesPerLeaf = 20; // 200,000 files
constexpr int hardLinks = 1000;
constexpr int sparseFiles = 50;
constexpr qint64 sparseLength = 100ll * 1024 * 1024;
constexpr int smallDuplicatePairs = 300;
constexpr double toolTimeout = 1800.0;
constexpr double millionBudgetMiB = 200.0;
// The large-file thresholds the settings offer.
constexpr uint64_t thresholds[] = {100'000'000, 500'000'000, 1'000'000'000};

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

void makeFolder(const QByteArray& path)
{
    QDir().mkpath(QFile::decodeName(path));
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
                makeFolder(folder);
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
    makeFolder(root + "/sparse");
    for (int i = 0; i < sparseFiles; ++i) {
        const QByteArray path = root + "/sparse/s" + QByteArray::number(i);
        writeFile(path, randomBytes(random, 4096));
        ::truncate(path.constData(), sparseLength);
    }
    return int(files.size()) + smallDuplicatePairs + hardLinks + sparseFiles;
}

// A home folder of a million small files: forty top folders (a few hidden,
// as in a real home) of 25 × 20 leaf folders of 50 files each, of 1 to 64
// bytes, every file's bytes its own from 2 bytes up (a million copies of a
// few contents would have jdupes compare every copy with the others for
// hours).
int generateMillion(const QString& homePath)
{
    const QByteArray home = QFile::encodeName(homePath);
    const char* tops[] = {"Documents", "Pictures", "Music", "Projects", ".cache", ".local", ".config", "Downloads"};
    int count = 0;
    std::array<uint16_t, 65> made {}; // files of each length so far
    for (int t = 0; t < 40; ++t) {
        const QByteArray top = home + "/" + tops[t % 8] + QByteArray::number(t);
        for (int a = 0; a < 25; ++a) {
            for (int b = 0; b < 20; ++b) {
                const QByteArray folder = top + "/a" + QByteArray::number(a) + "/b" + QByteArray::number(b);
                makeFolder(folder);
                for (int f = 0; f < 50; ++f) {
                    const int length = 1 + (f * 7 + b) % 64;
                    QByteArray data(length, 'm');
                    const uint16_t own = made[size_t(length)]++;
                    data[0] = char(own & 0xFF);
                    if (length > 1)
                        data[1] = char(own >> 8);
                    writeFile(folder + "/f" + QByteArray::number(f), data);
                    ++count;
                }
            }
        }
    }
    return count;
}

// A large file allocated, not written, but for a few bytes: `mark` at its
// start, its middle and its end, so that files of one mark and size are
// alike and `middle` tells one apart from the rest of its set.
bool allocate(const QByteArray& path, qint64 size, char mark, char middle)
{
    makeFolder(path.left(path.lastIndexOf('/')));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool made = ::posix_fallocate(fd, 0, size) == 0 && ::pwrite(fd, &mark, 1, 0) == 1
        && ::pwrite(fd, &middle, 1, size / 2) == 1 && ::pwrite(fd, &mark, 1, size - 1) == 1;
    ::close(fd);
    return made;
}

// The large copies every tree holds (the top of this file lists them), and
// how many groups each threshold finds among them; false when they could
// not be made (the disk needs about 5 GB free).
struct LargeCopies {
    bool made = false;
    int files = 0;
    QMap<uint64_t, int> groupsAt; // by threshold
};

LargeCopies addLargeCopies(const QString& rootPath)
{
    const QByteArray root = QFile::encodeName(rootPath);
    struct Copy {
        const char* path;
        qint64 size;
        char mark;
        char middle;
    };
    const Copy copies[] = {
        {"Videos/holiday.mkv", 150'000'000, 'a', 'a'},
        {"Backup/Videos/holiday.mkv", 150'000'000, 'a', 'a'},
        {"Backup/Videos/holiday (edited).mkv", 150'000'000, 'a', 'b'},
        {"Downloads/debian-12.iso", 600'000'000, 'c', 'c'},
        {"Backup/iso/debian-12.iso", 600'000'000, 'c', 'c'},
        {"Documents/debian-12 (1).iso", 600'000'000, 'c', 'c'},
        {"Videos/wedding.mov", 1'200'000'000, 'd', 'd'},
        {"Backup/Videos/wedding.mov", 1'200'000'000, 'd', 'd'},
        {"Downloads/model.bin", 95'000'000, 'e', 'e'},
        {"Backup/model.bin", 95'000'000, 'e', 'e'},
    };
    LargeCopies large;
    large.made = true;
    for (const Copy& copy : copies) {
        large.made = allocate(root + "/" + copy.path, copy.size, copy.mark, copy.middle) && large.made;
        ++large.files;
    }
    makeFolder(root + "/Videos/Best");
    large.made = ::link((root + "/Videos/wedding.mov").constData(), (root + "/Videos/Best/wedding.mov").constData()) == 0
        && large.made;
    ++large.files;
    large.groupsAt = {{100'000'000, 3}, {500'000'000, 2}, {1'000'000'000, 1}};
    return large;
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One contestant over the rounds: a program run as a process of its own,
// or a call inside this process.
struct Runs {
    QString name;
    QString program; // absolute; empty for a call
    QStringList arguments;
    std::function<uint64_t(const QByteArray& output)> read; // its total from its output
    std::function<uint64_t()> call;
    QMap<QString, QString> environment; // for a process
    QList<double> wall, cpu, peak;
    uint64_t total = 0;
    bool failed = false;

    static Runs process(QString name, QString program, QStringList arguments, std::function<uint64_t(const QByteArray&)> read,
                        QMap<QString, QString> environment = {})
    {
        Runs r;
        r.name = std::move(name);
        r.program = std::move(program);
        r.arguments = std::move(arguments);
        r.read = std::move(read);
        r.environment = std::move(environment);
        return r;
    }
    static Runs inside(QString name, std::function<uint64_t()> call)
    {
        Runs r;
        r.name = std::move(name);
        r.call = std::move(call);
        return r;
    }
    bool isProcess() const { return !program.isEmpty(); }
    double peakMiB() const { return median(peak); }
};

// A first run of each program, unmeasured, warms the cache; the rounds
// that follow are measured.
void race(QList<Runs>& contestants, int rounds)
{
    for (Runs& c : contestants) {
        if (c.isProcess())
            measureProcess(c.program, c.arguments, toolTimeout, c.environment);
    }
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype k = 0; k < contestants.size(); ++k) {
            Runs& c = contestants[(k + round) % contestants.size()];
            if (c.isProcess()) {
                const ProcessCost cost = measureProcess(c.program, c.arguments, toolTimeout, c.environment);
                c.failed = c.failed || !cost.ran;
                c.wall << cost.wall;
                c.cpu << cost.cpu;
                c.peak << cost.peakMiB;
                c.total = c.read ? c.read(cost.output) : 0;
            } else {
                const double before = cpuSeconds();
                QElapsedTimer timer;
                timer.start();
                c.total = c.call();
                c.wall << double(timer.nsecsElapsed()) / 1e9;
                c.cpu << cpuSeconds() - before;
            }
        }
    }
}

void print(const Runs& r, const char* unit)
{
    std::printf("%-40s wall %7.3f s  cpu %7.3f s", qPrintable(r.name), median(r.wall), median(r.cpu));
    if (r.isProcess())
        std::printf("  peak %7.1f MiB", r.peakMiB());
    else
        std::printf("  (a call inside this process)");
    if (*unit)
        std::printf("  %llu %s", (unsigned long long)r.total, unit);
    std::printf("%s\n", r.failed ? "  FAILED TO RUN" : "");
}

const Runs& named(const QList<Runs>& runs, const QString& name)
{
    return *std::find_if(runs.cbegin(), runs.cend(), [&name](const Runs& r) { return r.name == name; });
}

uint64_t firstNumber(const QByteArray& output)
{
    return output.trimmed().split('\t').first().split(' ').first().toULongLong();
}

using Groups = std::set<std::set<ino_t>>;

// A program's groups as sets of distinct files (inodes), only those the
// finder would report: the allocated bytes of all but one copy (what moving
// them frees) above its threshold.
void addGroup(Groups& groups, const QList<QByteArray>& paths)
{
    std::set<ino_t> inodes;
    uint64_t allocated = 0;
    for (const QByteArray& path : paths) {
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            inodes.insert(st.st_ino);
            allocated = uint64_t(st.st_blocks) * 512;
        }
    }
    if (inodes.size() < 2 || allocated * (inodes.size() - 1) <= DuplicateFinder::reportAbove)
        return;
    groups.insert(inodes);
}

// Groups written as jdupes writes them: a path a line, a blank line after each group.
Groups listedGroups(const QByteArray& output)
{
    Groups groups;
    QList<QByteArray> current;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty()) {
            addGroup(groups, current);
            current.clear();
        } else {
            current << line;
        }
    }
    addGroup(groups, current);
    return groups;
}

Groups rmlintGroups(const QByteArray& json)
{
    QHash<QString, QList<QByteArray>> byChecksum;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = value.toObject();
        if (o.value("type").toString() == QLatin1String("duplicate_file"))
            byChecksum[o.value("checksum").toString()] << QFile::encodeName(o.value("path").toString());
    }
    Groups groups;
    for (const QList<QByteArray>& paths : byChecksum)
        addGroup(groups, paths);
    return groups;
}

// Child modes: one measurement in a process of its own, measured from outside.
const QStringList childModes {QStringLiteral("--walk"), QStringLiteral("--home-scan"), QStringLiteral("--card-road")};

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
        std::printf("%llu %lld\n", (unsigned long long)result.rootBytes.value(0), (long long)model.size());
        return 0;
    }
    if (mode == QLatin1String("--card-road")) {
        // What the program runs for the Duplicates card, and nothing else:
        // the home scan into the model's tree of folders, then the search
        // among the large files it listed. The groups as jdupes writes them.
        bool read = false;
        const uint64_t threshold = arguments.value(3).toULongLong(&read);
        if (!read)
            return 2;
        ScannedTree tree;
        HomeFolderScanner::Options options;
        options.tree = &tree;
        const HomeScanResult result = HomeFolderScanner::scan(root, threshold, options);
        for (const DuplicateGroup& group : DuplicateFinder::find(result.largeFiles)) {
            for (const LargeFile& file : group.files) {
                const QByteArray path = (file.listed.isValid() ? file.listed.path() : QFile::encodeName(file.url.toLocalFile()))
                    + '\n';
                std::fwrite(path.constData(), 1, size_t(path.size()), stdout);
            }
            std::fputc('\n', stdout);
        }
        return std::fflush(stdout) != 0 ? 1 : 0;
    }
    if (mode == QLatin1String("--home-scan")) {
        ScannedTree model;
        HomeFolderScanner::Options options;
        options.withheld = QStringList {};
        options.tree = &model;
        options.lastUsed = [] { return QHash<QString, QDateTime> {}; };
        const HomeScanResult result = HomeFolderScanner::scan(root, 100'000'000, options);
        std::printf("%llu %lld\n", (unsigned long long)result.scannedFileCount, (long long)model.size());
        return 0;
    }
    return 2;
}

// What each program needs with nothing to look at: its start, libraries
// and buffers, its peak on an empty folder.
struct Idle {
    double cardRoadMiB = 0;
    double jdupesMiB = 0;
};

// The card's road and its peers over one tree at one threshold; false when
// a budget is missed.
struct RoadRace {
    QString title;
    QString root;
    int files = 0;
    uint64_t threshold = 0;
    int groupsHeld = 0; // the groups the tree holds at this threshold
    bool withRmlint = false;
    std::optional<double> peakBudgetMiB; // a limit to the road's whole peak besides
};

// The card's road for `root` at `threshold`, in the environment of a home there.
Runs cardRoad(const QString& name, const QString& root, uint64_t threshold, std::function<uint64_t(const QByteArray&)> read)
{
    const QMap<QString, QString> home {{QStringLiteral("HOME"), root},
                                       {QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share")}};
    return Runs::process(name, QCoreApplication::applicationFilePath(), {"--card-road", root, QString::number(threshold)},
                         std::move(read), home);
}

QString jdupesFilter(uint64_t threshold)
{
    return QStringLiteral("size+=:%1").arg(threshold);
}

Idle measureIdle(const QString& empty, int rounds)
{
    QList<Runs> idle {
        cardRoad("the card's road, an empty folder", empty, thresholds[0], {}),
        Runs::process("jdupes -r, an empty folder", "/usr/bin/jdupes",
                      {"-r", "-q", "-X", jdupesFilter(thresholds[0]), "--", empty}, {}),
    };
    race(idle, rounds);
    for (const Runs& r : idle)
        print(r, "");
    return {idle[0].peakMiB(), idle[1].peakMiB()};
}

bool raceRoad(const RoadRace& setup, const Idle& idle, const QString& scratch, int rounds)
{
    Groups ours, jdupesFound, rmlintFound;
    const QString rmlintJson = scratch + "/rmlint.json";
    const QString size = QString::number(setup.threshold);
    QList<Runs> finders {
        cardRoad("the card's road (--card-road)", setup.root, setup.threshold,
                 [&](const QByteArray& output) {
                     ours = listedGroups(output);
                     return uint64_t(ours.size());
                 }),
        Runs::process("jdupes -r -X " + jdupesFilter(setup.threshold), "/usr/bin/jdupes",
                      {"-r", "-q", "-X", jdupesFilter(setup.threshold), "--", setup.root},
                      [&](const QByteArray& output) {
                          jdupesFound = listedGroups(output);
                          return uint64_t(jdupesFound.size());
                      }),
    };
    // rmlint leaves hidden folders out unless asked: it walks the whole tree as the others do.
    if (setup.withRmlint)
        finders.append(Runs::process("rmlint --hidden --size " + size, "/usr/bin/rmlint",
                                     {"-T", "df", "--hidden", "--size", size, "-o", "json:" + rmlintJson, setup.root},
                                     [&](const QByteArray&) {
                                         QFile file(rmlintJson);
                                         rmlintFound = file.open(QIODevice::ReadOnly) ? rmlintGroups(file.readAll()) : Groups();
                                         file.remove();
                                         return uint64_t(rmlintFound.size());
                                     }));
    std::printf("\n-- the Duplicates card's road: %s (%d files), files from %llu bytes up\n", qPrintable(setup.title),
                setup.files, (unsigned long long)setup.threshold);
    race(finders, rounds);
    for (const Runs& r : finders)
        print(r, "groups worth reporting");

    const Runs& road = finders[0];
    const Runs& jdupes = finders[1];
    const bool sameGroups = int(ours.size()) == setup.groupsHeld && ours == jdupesFound
        && (!setup.withRmlint || rmlintFound == ours);
    std::printf("groups: ours %d of the %d the tree holds; jdupes %s ours", int(ours.size()), setup.groupsHeld,
                jdupesFound == ours ? "same as" : "DIFFERENT FROM");
    if (setup.withRmlint)
        std::printf(", rmlint %s ours", rmlintFound == ours ? "same as" : "DIFFERENT FROM");
    std::printf("\n");
    const double cpuRatio = median(road.cpu) / median(jdupes.cpu);
    std::printf("wall time (ours / jdupes's): %.2f; processor time (ours / jdupes's): %.2f (goal: at most 1.00)\n",
                median(road.wall) / median(jdupes.wall), cpuRatio);
    const double ourGrowth = road.peakMiB() - idle.cardRoadMiB;
    const double theirGrowth = jdupes.peakMiB() - idle.jdupesMiB;
    std::printf("memory beyond an empty folder's run: ours %.1f MiB, jdupes %.1f MiB (goal: ours at most jdupes's)\n", ourGrowth,
                theirGrowth);
    if (setup.peakBudgetMiB)
        std::printf("our whole peak under %.0f MiB: %s\n", *setup.peakBudgetMiB,
                    road.peakMiB() < *setup.peakBudgetMiB ? "yes" : "NO");

    const bool ran = std::none_of(finders.cbegin(), finders.cend(), [](const Runs& r) { return r.failed; });
    const bool memory = ourGrowth <= theirGrowth && (!setup.peakBudgetMiB || road.peakMiB() < *setup.peakBudgetMiB);
    const bool cpu = cpuRatio <= 1.0;
    if (!(ran && sameGroups && memory && cpu))
        std::printf("FAILED:%s%s%s%s\n", ran ? "" : " a program did not run;", sameGroups ? "" : " the groups differ;",
                    memory ? "" : " over the memory budget;", cpu ? "" : " over jdupes's processor time;");
    return ran && sameGroups && memory && cpu;
}

// The card's road at every threshold over one tree.
bool raceRoads(const QString& title, const QString& root, int files, const LargeCopies& large, const Idle& idle,
               const QString& scratch, int rounds, bool withRmlint, std::optional<double> peakBudgetMiB = {})
{
    bool within = true;
    for (const uint64_t threshold : thresholds)
        within = raceRoad({title, root, files, threshold, large.groupsAt.value(threshold), withRmlint, peakBudgetMiB}, idle,
                          scratch, rounds)
            && within;
    return within;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (childModes.contains(arguments.value(1)))
        return child(arguments);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
    if (!bench::haveGnuTime())
        return 1;
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const QString root = temporary.path() + "/tree";
    const QString empty = temporary.path() + "/empty";
    QDir().mkpath(empty);
    const QString self = QCoreApplication::applicationFilePath();
    const ToolRunner& tools = ToolRunner::system();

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
    QList<Runs> walks {
        Runs::inside("TreeWalk, one root", [&] { return TreeWalk::allocatedSize(root); }),
        Runs::inside("TreeWalk, 20 roots at once",
                     [&] {
                         uint64_t sum = 0;
                         for (uint64_t b : TreeWalk::run(topRoots, {}).rootBytes)
                             sum += b;
                         return sum;
                     }),
        Runs::inside("FileTreeWalker (one thread)", [&] { return FileTreeWalker::allocatedSize(root); }),
        Runs::process("du -sl --block-size=1", "/usr/bin/du", {"-s", "-l", "--block-size=1", "--", root}, firstNumber),
        Runs::process("du -s --block-size=1", "/usr/bin/du", {"-s", "--block-size=1", "--", root}, firstNumber),
        Runs::process("gdu -nps --no-prefix", "/usr/bin/gdu", {"-n", "-p", "-s", "-c", "-x", "--no-prefix", root}, firstNumber),
    };
    race(walks, rounds);
    for (const Runs& r : walks)
        print(r, "bytes");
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

    // Whole processes, each walking the tree and keeping every folder's
    // total: this program's `--walk` (the walk the storage pages run, into
    // the model the program keeps) and `--home-scan` (the home scan, which
    // also lists large files) against gdu listing the tree.
    std::printf("\n-- whole processes walking the tree and keeping every folder's total\n");
    qint64 foldersKept = 0;
    QList<Runs> processes {
        Runs::process("Sprylo's walk (--walk)", self, {"--walk", root},
                      [&](const QByteArray& output) {
                          foldersKept = output.trimmed().split(' ').value(1).toLongLong();
                          return output.split(' ').value(0).toULongLong();
                      }),
        Runs::process("Sprylo's home scan (--home-scan)", self, {"--home-scan", root},
                      [](const QByteArray& output) { return output.split(' ').value(0).toULongLong(); }),
        Runs::process("gdu -n -p", "/usr/bin/gdu", {"-n", "-p", "-c", "-x", "--no-prefix", root}, {}),
    };
    race(processes, rounds);
    print(processes[0], "bytes");
    print(processes[1], "files");
    print(processes[2], "");
    std::printf("the walk kept %lld folder totals; speed against gdu, as whole processes keeping folder totals (gdu wall /"
                " ours): walk %.2f, home scan %.2f; processor time (ours / gdu's): walk %.2f, home scan %.2f\n",
                (long long)foldersKept, median(processes[2].wall) / median(processes[0].wall),
                median(processes[2].wall) / median(processes[1].wall), median(processes[0].cpu) / median(processes[2].cpu),
                median(processes[1].cpu) / median(processes[2].cpu));

    // The same tree as a home with large copies in it, for the card's road.
    std::printf("\n-- what each program needs for an empty folder\n");
    const Idle idle = measureIdle(empty, rounds);
    const LargeCopies large = addLargeCopies(root);
    if (!large.made) {
        std::fprintf(stderr, "could not allocate the large copies in %s\n", qPrintable(root));
        return 1;
    }
    bool withinBudget = raceRoads("the tree", root, fileCount + large.files, large, idle, temporary.path(), rounds, !skipRmlint);
    // Much faster than removing 200,000 files one by one through QDir.
    tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", root}, toolTimeout);

    if (!skipMillion) {
        std::printf("\n-- a home of a million files\n");
        const QString home = temporary.path() + "/home";
        timer.restart();
        const int million = generateMillion(home);
        const LargeCopies copies = addLargeCopies(home);
        if (!copies.made) {
            std::fprintf(stderr, "could not allocate the large copies in %s\n", qPrintable(home));
            return 1;
        }
        std::printf("generated %d files in %.1f s\n", million + copies.files, double(timer.nsecsElapsed()) / 1e9);
        TreeWalk::allocatedSize(home); // a warm cache for everyone
        QList<Runs> scans {
            Runs::process("Sprylo's home scan (--home-scan)", self, {"--home-scan", home},
                          [](const QByteArray& output) { return output.split(' ').value(0).toULongLong(); }),
            Runs::process("gdu -nps --no-prefix", "/usr/bin/gdu", {"-n", "-p", "-s", "-c", "-x", "--no-prefix", home}, {}),
        };
        race(scans, 1);
        print(scans[0], "files counted");
        print(scans[1], "");
        std::printf("speed against gdu, both whole processes (gdu wall / ours): %.2f\n",
                    median(scans[1].wall) / median(scans[0].wall));
        withinBudget = raceRoads("the home of a million files", home, million + copies.files, copies, idle, temporary.path(), 1,
                                 false, millionBudgetMiB)
            && withinBudget;
        tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", home}, toolTimeout);
    }
    std::printf("\n%s\n", withinBudget ? "within budget" : "OVER BUDGET");
    return withinBudget ? 0 : 1;
}
