// The file tree walker and the duplicate finder beside the usual command-line
// tools, side by side in one run on one generated tree: at least 200,000 files
// in nested folders, with hard links, sparse files and duplicate sets.
//
//   walker  vs  du -s --block-size=1 (and du -sl, which counts every link like
//               the walker), gdu
//   finder  vs  jdupes -r, rmlint (the same groups)
//
// The tree lives in a temporary folder that is removed at the end. Every
// command is bounded by the tool runner's time-out. Timings are on a warm
// page cache (the tree was just written and walked once).
#include "Storage/DuplicateFinder.h"
#include "Storage/FileTreeWalker.h"
#include "Platform/ToolRunner.h"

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

#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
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
            writeFile(root + "/t" + QByteArray::number(copy * 7 % topFolders) + "/m" + QByteArray::number(i)
                          + "/big" + QByteArray::number(i) + "_" + QByteArray::number(copy),
                      data);
    }
    return int(files.size()) + smallDuplicatePairs + hardLinks + sparseFiles;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const QString root = temporary.path() + "/tree";

    QElapsedTimer timer;
    timer.start();
    const int fileCount = generate(root);
    std::printf("generated %d files in %.1f s under %s\n", fileCount, seconds(timer), qPrintable(root));

    // Warm the cache and count what du counts beyond the walker: the folders' own blocks.
    uint64_t folderBytes = 0;
    QList<LargeFile> everyFile;
    FileTreeWalker::walk(root, {}, [&](const FileTreeWalker::Entry& e) {
        struct stat st {};
        ::lstat(e.pathPointer, &st);
        if (e.isDirectory)
            folderBytes += uint64_t(st.st_blocks) * 512;
        return FileTreeWalker::Decision::descend;
    });

    std::printf("\n-- allocated size of the tree\n");
    timer.restart();
    const uint64_t walker = FileTreeWalker::allocatedSize(root);
    const double walkerTime = seconds(timer);

    timer.restart();
    const QStringList tops = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QList<uint64_t> parts = QtConcurrent::blockingMapped(tops, [&root](const QString& name) {
        return FileTreeWalker::allocatedSize(root + "/" + name);
    });
    uint64_t parallel = 0;
    for (uint64_t p : parts)
        parallel += p;
    const double parallelTime = seconds(timer);

    timer.restart();
    const auto duLinks = ToolRunner::system().run(QStringLiteral("/usr/bin/du"), {"-s", "-l", "--block-size=1", "--", root}, toolTimeout);
    const double duLinksTime = seconds(timer);
    timer.restart();
    const auto du = ToolRunner::system().run(QStringLiteral("/usr/bin/du"), {"-s", "--block-size=1", "--", root}, toolTimeout);
    const double duTime = seconds(timer);
    timer.restart();
    const auto gdu = ToolRunner::system().run(QStringLiteral("/usr/bin/gdu"), {"-n", "-p", "-s", "-c", "-x", "--no-prefix", root}, toolTimeout);
    const double gduTime = seconds(timer);

    const uint64_t duLinksBytes = duLinks ? firstNumber(*duLinks) : 0;
    std::printf("walker                  %8.3f s  %llu bytes in files (+ %llu in folders = %llu)\n", walkerTime,
                (unsigned long long)walker, (unsigned long long)folderBytes, (unsigned long long)(walker + folderBytes));
    std::printf("walker, 20 roots at once %7.3f s  %llu bytes\n", parallelTime, (unsigned long long)parallel);
    std::printf("du -sl --block-size=1   %8.3f s  %llu bytes  %s\n", duLinksTime, (unsigned long long)duLinksBytes,
                duLinksBytes == walker + folderBytes ? "same total" : "DIFFERENT TOTAL");
    std::printf("du -s --block-size=1    %8.3f s  %llu bytes  (hard links once)\n", duTime,
                du ? (unsigned long long)firstNumber(*du) : 0ull);
    std::printf("gdu -nps --no-prefix    %8.3f s  %llu bytes\n", gduTime, gdu ? (unsigned long long)firstNumber(*gdu) : 0ull);
    std::printf("ratios (tool time / walker time): du -sl %.2f, du -s %.2f, gdu %.2f; with 20 roots at once: du -s %.2f, gdu %.2f\n",
                duLinksTime / walkerTime, duTime / walkerTime, gduTime / walkerTime, duTime / parallelTime,
                gduTime / parallelTime);

    std::printf("\n-- duplicate files\n");
    timer.restart();
    FileTreeWalker::walk(root, {}, [&](const FileTreeWalker::Entry& e) {
        if (!e.isDirectory)
            everyFile << LargeFile{QUrl::fromLocalFile(e.path()), e.allocatedBytes, e.modificationDate(), std::nullopt};
        return FileTreeWalker::Decision::descend;
    });
    const double listTime = seconds(timer);
    timer.restart();
    const QList<DuplicateGroup> found = DuplicateFinder::find(everyFile);
    const double findTime = seconds(timer);
    const double finderTime = listTime + findTime;
    Groups ours;
    for (const DuplicateGroup& group : found) {
        QStringList paths;
        for (const LargeFile& f : group.files)
            paths << f.url.toLocalFile();
        addGroup(ours, paths);
    }

    timer.restart();
    const auto jdupes = ToolRunner::system().run(QStringLiteral("/usr/bin/jdupes"), {"-r", "-q", "--", root}, toolTimeout);
    const double jdupesTime = seconds(timer);
    const QString rmlintJson = temporary.path() + "/rmlint.json";
    timer.restart();
    const bool skipRmlint = app.arguments().contains(QStringLiteral("--no-rmlint"));
    const auto rmlint = skipRmlint ? std::nullopt : ToolRunner::system().run(QStringLiteral("/usr/bin/rmlint"), {"-T", "df", "-o", "json:" + rmlintJson, root}, toolTimeout);
    const double rmlintTime = seconds(timer);
    QFile rmlintFile(rmlintJson);
    const QByteArray rmlintOutput = rmlintFile.open(QIODevice::ReadOnly) ? rmlintFile.readAll() : QByteArray();

    const Groups jdupesFound = jdupes ? jdupesGroups(*jdupes) : Groups();
    const Groups rmlintFound = rmlint ? rmlintGroups(rmlintOutput) : Groups();
    std::printf("finder (walk + find)    %8.3f s  %zu groups over %lld files (listing %.3f s, finding %.3f s)\n",
                finderTime, ours.size(), (long long)everyFile.size(), listTime, findTime);
    std::printf("jdupes -r               %8.3f s  %zu groups worth reporting  %s\n", jdupesTime, jdupesFound.size(),
                jdupesFound == ours ? "same groups" : "DIFFERENT GROUPS");
    std::printf("rmlint                  %8.3f s  %zu groups worth reporting  %s\n", rmlintTime, rmlintFound.size(),
                rmlintFound == ours ? "same groups" : "DIFFERENT GROUPS");
    std::printf("ratios (tool time / finder time): jdupes %.2f, rmlint %.2f\n", jdupesTime / finderTime,
                rmlintTime / finderTime);

    // Much faster than removing 200,000 files one by one through QDir.
    ToolRunner::system().run(QStringLiteral("/bin/rm"), {"-rf", "--", root}, toolTimeout);
    return 0;
}
