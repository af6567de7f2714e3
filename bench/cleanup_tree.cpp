// The scans that size the disk and the duplicate finder beside the usual
// command-line tools, side by side in one run on generated trees: at least
// 200,000 files in nested folders, with hard links, sparse files and
// duplicate sets; 100,000 files laid out like a developer's projects; and a
// home folder of a million small files. Every comparison runs several
// rounds in turn (the order rotating), and the medians are reported.
//
//   TreeWalk (one root, split by folders across threads; and the 20 top
//   folders at once), the one-thread FileTreeWalker, each a call inside
//   this process  vs  du -sl, du -s, gdu
//   the walk keeping every folder's total (`--walk`) and the home scan
//   (`--home-scan`), each a process of this program  vs  gdu -n -p
//   the finder (`--find-duplicates`, a process of this program)  vs
//   jdupes -r, rmlint
//
// A program is measured as a process of its own through the small launcher
// built beside the benchmarks (measure-process): wall time, processor time
// (user + system) and peak resident memory as the kernel counted them for
// that process, so this program's own memory never counts in a figure.
// Each program first runs once under /usr/bin/time -f %M (which also warms
// the cache), and every peak printed must agree with time's within 10 %
// (time gets two more runs when the peak varies from run to run). A call
// inside this process has wall and processor time only (this process's
// rusage).
//
// Budgets, which fail the benchmark: on each tree the finder finds the same
// groups as jdupes (and rmlint), takes no more processor time than jdupes
// and needs no more memory per file (each program's peak less its peak on
// an empty folder, over the files); on the million files its whole peak
// stays under 200 MiB. The trees live in a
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
constexpr int largeDuplicateSets = 6;
constexpr qint64 largeDuplicateSize = 12ll * 1000 * 1000;
constexpr double toolTimeout = 1800.0;
constexpr double millionBudgetMiB = 200.0;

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
    // Large duplicate sets of two or three copies in different folders.
    for (int i = 0; i < largeDuplicateSets; ++i) {
        const QByteArray data = randomBytes(random, largeDuplicateSize);
        for (int copy = 0; copy < 2 + i % 2; ++copy)
            writeFile(root + "/t" + QByteArray::number(copy * 7 % topFolders) + "/m" + QByteArray::number(i) + "/big"
                          + QByteArray::number(i) + "_" + QByteArray::number(copy),
                      data);
    }
    return int(files.size()) + smallDuplicatePairs + hardLinks + sparseFiles + 15;
}

// About 100,000 files laid out like a developer's projects: eight projects,
// each with its sources, its git objects and a node_modules of packages
// from one shared pool, some nested a level deeper as npm nests them. A
// package's files are alike wherever it is installed, so small copies
// abound (none worth reporting), and names such as index.js and
// package.json recur in thousands of folders. A few large build outputs are
// copied between projects (worth reporting), and two alike at both ends
// differ in the middle.
int generateProjects(const QString& rootPath)
{
    QRandomGenerator random(20270101);
    const QByteArray root = QFile::encodeName(rootPath);
    const char* projects[] = {"webshop",       "api-gateway", "mobile-app", "design-system",
                              "data-pipeline", "docs-site",   "cli-tools",  "ml-experiments"};
    const char* scopes[] = {"", "@babel/", "@types/", "", "@eslint/", "@jest/", "", "@smithy/"};
    const char* words[] = {"core", "parser", "utils", "plugin", "loader", "runtime", "types", "config", "cli", "helpers"};
    const char* packageFiles[] = {"package.json",
                                  "README.md",
                                  "LICENSE",
                                  "index.js",
                                  "index.d.ts",
                                  "CHANGELOG.md",
                                  "lib/index.js",
                                  "lib/utils.js",
                                  "lib/parser.js",
                                  "lib/internal/helpers.js",
                                  "lib/internal/constants.js",
                                  "dist/index.cjs",
                                  "dist/index.mjs",
                                  "dist/index.min.js",
                                  "src/index.ts",
                                  "src/types.ts"};
    constexpr int poolSize = 600, installed = 340, perComponent = 5;
    struct Package {
        QByteArray name;
        QList<QByteArray> contents;
    };
    QList<Package> pool;
    for (int p = 0; p < poolSize; ++p) {
        Package package;
        package.name = QByteArray(scopes[p % 8]) + words[p % 10] + "-" + words[(p / 10) % 10] + QByteArray::number(p);
        for (size_t f = 0; f < std::size(packageFiles); ++f)
            package.contents << randomBytes(random, 120 + qsizetype(random.bounded(6000)));
        pool << package;
    }
    const auto install = [&](const QByteArray& at, const Package& package) {
        int written = 0;
        for (size_t f = 0; f < std::size(packageFiles); ++f) {
            const QByteArray path = at + "/" + packageFiles[f];
            makeFolder(path.left(path.lastIndexOf('/')));
            writeFile(path, package.contents[qsizetype(f)]);
            ++written;
        }
        return written;
    };
    int count = 0;
    for (size_t p = 0; p < std::size(projects); ++p) {
        const QByteArray project = root + "/" + projects[p];
        for (int k = 0; k < installed; ++k) {
            const Package& package = pool[qsizetype(random.bounded(poolSize))];
            const QByteArray at = project + "/node_modules/" + package.name;
            count += install(at, package);
            if (k % 3 == 0)
                count += install(at + "/node_modules/" + pool[qsizetype(random.bounded(poolSize))].name, pool[qsizetype(k)]);
        }
        for (int c = 0; c < 450; ++c) {
            const QByteArray folder = project + "/src/components/Component" + QByteArray::number(c);
            makeFolder(folder);
            for (int f = 0; f < perComponent; ++f) {
                const char* names[] = {"index.tsx", "styles.css", "test.tsx", "stories.tsx", "README.md"};
                writeFile(folder + "/" + names[f], randomBytes(random, 200 + qsizetype(random.bounded(5000))));
                ++count;
            }
        }
        for (int o = 0; o < 3000; ++o) {
            const QByteArray id = randomBytes(random, 20).toHex();
            const QByteArray folder = project + "/.git/objects/" + id.left(2);
            makeFolder(folder);
            writeFile(folder + "/" + id.mid(2), randomBytes(random, 100 + qsizetype(random.bounded(3000))));
            ++count;
        }
    }
    // Build outputs: one copied into three projects, one into two, one alike
    // at both ends but not in the middle.
    const QByteArray wasm = randomBytes(random, 12'000'000);
    const QByteArray video = randomBytes(random, 15'000'000);
    QByteArray model = randomBytes(random, 11'000'000);
    const auto put = [&](int project, const char* path, const QByteArray& data) {
        const QByteArray full = root + "/" + projects[project] + "/" + path;
        makeFolder(full.left(full.lastIndexOf('/')));
        writeFile(full, data);
        ++count;
    };
    for (int p : {0, 2, 4})
        put(p, "build/release/app.wasm", wasm);
    for (int p : {1, 5})
        put(p, "assets/media/intro.mp4", video);
    put(3, "build/model.bin", model);
    model[5'500'000] = char(model[5'500'000] ^ 1);
    put(6, "build/model.bin", model);
    return count;
}

// A home folder of a million small files: forty top folders (a few hidden,
// as in a real home) of 25 × 20 leaf folders of 50 files each, of 1 to 64
// bytes, every file's bytes its own from 2 bytes up (a million copies of a
// few contents would have jdupes compare every copy with the others for
// hours); and three large files copied once each.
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
    QRandomGenerator random(20280303);
    makeFolder(home + "/Videos");
    for (int i = 0; i < 3; ++i) {
        const QByteArray data = randomBytes(random, 11'000'000 + i * 1'000'000);
        writeFile(home + "/Videos/clip" + QByteArray::number(i) + ".mp4", data);
        writeFile(home + "/Downloads7/clip" + QByteArray::number(i) + " (1).mp4", data);
        count += 2;
    }
    return count;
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
    QList<double> wall, cpu, peak;
    std::optional<double> firstTimePeak; // /usr/bin/time's, from a run before the rounds
    bench::TimeCheck timeCheck;
    uint64_t total = 0;
    bool failed = false;

    static Runs process(QString name, QString program, QStringList arguments, std::function<uint64_t(const QByteArray&)> read)
    {
        Runs r;
        r.name = std::move(name);
        r.program = std::move(program);
        r.arguments = std::move(arguments);
        r.read = std::move(read);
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

// A first run of each program, under /usr/bin/time, warms the cache and
// gives time's account of its peak; the rounds that follow are measured.
void race(QList<Runs>& contestants, int rounds)
{
    for (Runs& c : contestants) {
        if (c.isProcess())
            c.firstTimePeak = measureProcess(c.program, c.arguments, toolTimeout, true).timePeakMiB;
    }
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype k = 0; k < contestants.size(); ++k) {
            Runs& c = contestants[(k + round) % contestants.size()];
            if (c.isProcess()) {
                const ProcessCost cost = measureProcess(c.program, c.arguments, toolTimeout);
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
    for (Runs& c : contestants) {
        if (c.isProcess())
            c.timeCheck = bench::checkAgainstTime(c.peakMiB(), c.firstTimePeak, c.program, c.arguments, toolTimeout);
    }
}

// Every peak printed so far agreed with /usr/bin/time's.
bool g_peaksAgree = true;

void print(const Runs& r, const char* unit)
{
    std::printf("%-36s wall %7.3f s  cpu %7.3f s", qPrintable(r.name), median(r.wall), median(r.cpu));
    if (r.isProcess()) {
        std::printf("  peak %7.1f MiB (time -f %%M: %s)", r.peakMiB(), qPrintable(bench::timeFigures(r.timeCheck)));
        g_peaksAgree = g_peaksAgree && r.timeCheck.agrees;
    } else {
        std::printf("  (a call inside this process)  ");
    }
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
        std::printf("%llu %lld\n", (unsigned long long)result.rootBytes.value(0), (long long)model.size());
        return 0;
    }
    if (mode == QLatin1String("--find-duplicates")) {
        // The groups as jdupes writes them.
        const DuplicateFinder::FoundUnder found = DuplicateFinder::findUnder({root});
        QByteArray path;
        for (const DuplicateFinder::IndexGroup& group : found.groups) {
            for (int member : group.members) {
                found.names.spell(member, path);
                path += '\n';
                std::fwrite(path.constData(), 1, size_t(path.size()), stdout);
            }
            std::fputc('\n', stdout);
        }
        return found.cancelled || std::fflush(stdout) != 0 ? 1 : 0;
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

// The finder and its peers over one tree, with each program's peak on an
// empty folder for the memory per file; false when a budget is missed.
struct FinderRace {
    QString title;
    QString root;
    int files = 0;
    bool withRmlint = false;
    std::optional<double> peakBudgetMiB; // a limit to the finder's whole peak besides
};

bool raceFinders(const FinderRace& setup, const QString& empty, const QString& scratch, int rounds)
{
    const QString self = QCoreApplication::applicationFilePath();
    Groups ours, jdupesFound, rmlintFound;
    const QString rmlintJson = scratch + "/rmlint.json";
    QList<Runs> finders {
        Runs::process("Sprylo's finder (--find-duplicates)", self, {"--find-duplicates", setup.root},
                      [&](const QByteArray& output) {
                          ours = listedGroups(output);
                          return uint64_t(ours.size());
                      }),
        Runs::process("jdupes -r", "/usr/bin/jdupes", {"-r", "-q", "--", setup.root},
                      [&](const QByteArray& output) {
                          jdupesFound = listedGroups(output);
                          return uint64_t(jdupesFound.size());
                      }),
    };
    if (setup.withRmlint)
        finders.append(Runs::process("rmlint", "/usr/bin/rmlint", {"-T", "df", "-o", "json:" + rmlintJson, setup.root},
                                     [&](const QByteArray&) {
                                         QFile file(rmlintJson);
                                         rmlintFound = file.open(QIODevice::ReadOnly) ? rmlintGroups(file.readAll()) : Groups();
                                         file.remove();
                                         return uint64_t(rmlintFound.size());
                                     }));
    std::printf("\n-- duplicate files: %s (%d files)\n", qPrintable(setup.title), setup.files);
    race(finders, rounds);
    // What each program needs with nothing to look at: its start, libraries and buffers.
    QList<Runs> idle {
        Runs::process("Sprylo's finder, an empty folder", self, {"--find-duplicates", empty}, {}),
        Runs::process("jdupes -r, an empty folder", "/usr/bin/jdupes", {"-r", "-q", "--", empty}, {}),
    };
    race(idle, rounds);
    for (const Runs& r : finders)
        print(r, "groups worth reporting");
    for (const Runs& r : idle)
        print(r, "");

    const Runs& finder = finders[0];
    const Runs& jdupes = finders[1];
    const bool sameGroups = !ours.empty() && ours == jdupesFound && (!setup.withRmlint || rmlintFound == ours);
    std::printf("groups: jdupes %s ours", jdupesFound == ours ? "same as" : "DIFFERENT FROM");
    if (setup.withRmlint)
        std::printf(", rmlint %s ours", rmlintFound == ours ? "same as" : "DIFFERENT FROM");
    std::printf("%s\n", ours.empty() ? " (NONE FOUND)" : "");
    const double cpuRatio = median(finder.cpu) / median(jdupes.cpu);
    std::printf("wall time (ours / jdupes's): %.2f; processor time (ours / jdupes's): %.2f (goal: at most 1.00)\n",
                median(finder.wall) / median(jdupes.wall), cpuRatio);
    const double ourGrowth = finder.peakMiB() - idle[0].peakMiB();
    const double theirGrowth = jdupes.peakMiB() - idle[1].peakMiB();
    const auto perFile = [&](double mib) { return mib * 1024 * 1024 / setup.files; };
    std::printf("memory beyond an empty folder's run: ours %.1f MiB (%.0f bytes a file), jdupes %.1f MiB (%.0f bytes a"
                " file); ours / jdupes's %.2f (goal: at most 1.00)\n",
                ourGrowth, perFile(ourGrowth), theirGrowth, perFile(theirGrowth), ourGrowth / theirGrowth);
    if (setup.peakBudgetMiB)
        std::printf("our whole peak under %.0f MiB: %s\n", *setup.peakBudgetMiB,
                    finder.peakMiB() < *setup.peakBudgetMiB ? "yes" : "NO");

    const bool ran = std::none_of(finders.cbegin(), finders.cend(), [](const Runs& r) { return r.failed; });
    const bool memory = ourGrowth <= theirGrowth && (!setup.peakBudgetMiB || finder.peakMiB() < *setup.peakBudgetMiB);
    const bool cpu = cpuRatio <= 1.0;
    if (!(ran && sameGroups && memory && cpu))
        std::printf("FAILED:%s%s%s%s\n", ran ? "" : " a program did not run;", sameGroups ? "" : " the groups differ;",
                    memory ? "" : " over the memory budget;", cpu ? "" : " over jdupes's processor time;");
    return ran && sameGroups && memory && cpu;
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
    if (!ToolRunner::isExecutableFile(bench::launcherPath())) {
        std::fprintf(stderr, "%s is missing: build the benchmarks (make build)\n", qPrintable(bench::launcherPath()));
        return 1;
    }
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

    bool withinBudget = raceFinders({"the tree", root, fileCount, !skipRmlint, {}}, empty, temporary.path(), rounds);
    // Much faster than removing 200,000 files one by one through QDir.
    tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", root}, toolTimeout);

    const QString projects = temporary.path() + "/projects";
    timer.restart();
    const int projectFiles = generateProjects(projects);
    std::printf("\ngenerated %d files of projects in %.1f s\n", projectFiles, double(timer.nsecsElapsed()) / 1e9);
    TreeWalk::allocatedSize(projects); // a warm cache for everyone
    withinBudget = raceFinders({"projects", projects, projectFiles, false, {}}, empty, temporary.path(), rounds) && withinBudget;
    tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", projects}, toolTimeout);

    if (!skipMillion) {
        std::printf("\n-- a home of a million files\n");
        const QString home = temporary.path() + "/home";
        timer.restart();
        const int million = generateMillion(home);
        std::printf("generated %d files in %.1f s\n", million, double(timer.nsecsElapsed()) / 1e9);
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
        withinBudget = raceFinders({"the home of a million files", home, million, false, millionBudgetMiB}, empty,
                                   temporary.path(), 1)
            && withinBudget;
        tools.run(QStringLiteral("/bin/rm"), {"-rf", "--", home}, toolTimeout);
    }
    std::printf("\nevery peak %s /usr/bin/time -f %%M's within 10 %%\n", g_peaksAgree ? "agrees with" : "DOES NOT AGREE WITH");
    return withinBudget && g_peaksAgree ? 0 : 1;
}
