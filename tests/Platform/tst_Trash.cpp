#include "Platform/Trash.h"

#include "Platform/FolderHandle.h"

#include "DeepTree.h"
#include "ListedTrash.h"
#include "MoveGate.h"
#include "PrivateMounts.h"
#include "SystemCalls.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// Byte paths throughout: Qt cannot spell names that are not UTF-8.
QByteArray readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

bool writeBytes(const QByteArray& path, const QByteArray& contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    return ::close(fd) == 0 && ok;
}

bool exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The Path line of an info file, decoded back to the file system's bytes.
QByteArray recordedPath(const QByteArray& infoFile)
{
    for (const QByteArray& line : readBytes(infoFile).split('\n')) {
        if (line.startsWith("Path="))
            return QByteArray::fromPercentEncoding(line.mid(5));
    }
    return {};
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every path below a folder, sorted: what a look at it finds.
QStringList everythingBelow(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

// What removing a path and everything below it frees: the allocated bytes
// of each entry, a file's only where no other link keeps it.
uint64_t freedByRemoving(const QString& path)
{
    QStringList all {path};
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        all += everythingBelow(path);
    uint64_t bytes = 0;
    for (const QString& entry : all) {
        struct stat st {};
        if (::lstat(QFile::encodeName(entry).constData(), &st) == 0 && (S_ISDIR(st.st_mode) || st.st_nlink == 1))
            bytes += uint64_t(st.st_blocks) * 512;
    }
    return bytes;
}

} // namespace

class TestTrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movesWhatFileManagersCanPutBack()
    {
        QVERIFY2(test::TrashCli::available(), "trash-cli is needed (scripts/packages.txt)");
        test::TestHome home;
        const QString file = home.write(QStringLiteral("Work/report.txt"), "first draft\n");
        home.write(QStringLiteral("Work/build/out.o"), "object");
        const QString folder = home.path() + QStringLiteral("/Work/build");

        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
        const auto moved = test::moveToTrash(file, when);
        QVERIFY(moved.ok());
        QVERIFY(test::moveToTrash(folder).ok());
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(folder));

        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        QCOMPARE(QFile::decodeName(moved.trashDir), trash);
        QCOMPARE(moved.trashedName, QByteArray("report.txt"));
        for (const QString& f : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")})
            QCOMPARE(modeOf(f), 0700);
        QCOMPARE(readBytes(QFile::encodeName(trash + QStringLiteral("/info/report.txt.trashinfo"))),
                 "[Trash Info]\nPath=" + QFile::encodeName(file) + "\nDeletionDate=2026-03-04T05:06:07\n");
        QCOMPARE(entries(trash + QStringLiteral("/files/build")), QStringList {QStringLiteral("out.o")});

        QCOMPARE(test::TrashCli::listedPaths(home.path()), (QStringList {folder, file}));
        QVERIFY(test::TrashCli::restoreFirstIn(home.path() + QStringLiteral("/Work")));
        const QStringList left = test::TrashCli::listedPaths(home.path());
        QCOMPARE(left.size(), 1);
        const QString restored = left.first() == file ? folder : file;
        QVERIFY(QFileInfo::exists(restored));
        if (restored == file) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("first draft\n"));
        } else {
            QCOMPARE(entries(folder), QStringList {QStringLiteral("out.o")});
        }
    }

    void awkwardNamesRecordTheirExactBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("quotes") << QByteArray("say \"hi\" it's");
        QTest::newRow("newline") << QByteArray("two\nlines");
        QTest::newRow("spaces") << QByteArray("  spaced out  ");
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9 \xff.bin");
        QTest::newRow("URL characters") << QByteArray("100% #1?&=+.txt");
        QTest::newRow("longest name") << QByteArray(255, 'n');
    }
    void awkwardNamesRecordTheirExactBytes()
    {
        QFETCH(QByteArray, name);
        test::TestHome home;
        const QByteArray path = QFile::encodeName(home.path()) + '/' + name;
        QVERIFY(writeBytes(path, "contents"));
        const auto moved = test::moveToTrash(path);
        QVERIFY(moved.ok());
        QVERIFY(!exists(path));
        QVERIFY(moved.trashedName.size() + 10 <= 255);
        QCOMPARE(readBytes(moved.trashDir + "/files/" + moved.trashedName), QByteArray("contents"));
        const QByteArray info = moved.trashDir + "/info/" + moved.trashedName + ".trashinfo";
        QCOMPARE(recordedPath(info), path);
        QCOMPARE(readBytes(info).count('\n'), 3);
        // Qt cannot remove names that are not UTF-8: clean up by bytes.
        QCOMPARE(::unlink((moved.trashDir + "/files/" + moved.trashedName).constData()), 0);
        QCOMPARE(::unlink(info.constData()), 0);
    }

    void nameClashesNeverReplaceAnything()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        // A stray item in files/ without an info file is left alone too.
        home.write(QStringLiteral(".local/share/Trash/files/cache"), "stray");
        QDir().mkpath(trash + QStringLiteral("/info"));
        const QString a = home.write(QStringLiteral("a/cache"), "from a");
        const QString b = home.write(QStringLiteral("b/cache"), "from b");
        const auto first = test::moveToTrash(a);
        const auto second = test::moveToTrash(b);
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(first.trashedName, QByteArray("cache.2"));
        QCOMPARE(second.trashedName, QByteArray("cache.3"));
        QCOMPARE(readBytes(QFile::encodeName(trash) + "/files/cache"), QByteArray("stray"));
        QCOMPARE(readBytes(QFile::encodeName(trash) + "/files/cache.2"), QByteArray("from a"));
        QCOMPARE(readBytes(QFile::encodeName(trash) + "/files/cache.3"), QByteArray("from b"));
        QCOMPARE(test::TrashCli::listedPaths(home.path()), (QStringList {a, b}));
    }

    // However many items of one name the Trash holds, the next one finds a
    // free name (here the 1,001st "cache"), and trash-cli still sees them.
    void aThousandItemsOfOneNameAndOneMore()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        QSet<QByteArray> names;
        for (int i = 0; i < 1001; ++i) {
            const QString item = home.write(QStringLiteral("app%1/cache").arg(i), QByteArray::number(i));
            const auto moved = test::moveToTrash(item);
            QVERIFY2(moved.ok(), qPrintable(Trash::message(moved)));
            names.insert(moved.trashedName);
        }
        QCOMPARE(names.size(), 1001);
        QCOMPARE(entries(home.dataHome() + QStringLiteral("/Trash/info")).size(), 1001);
        QCOMPARE(test::TrashCli::listedPaths(home.path()).size(), 1001);
    }

    // A run of moves keeps what it found from one move to the next: the
    // mount table is read again only once a mount changed, and the Trash's
    // folders are made once. Yet each move lands where the Trash is now: one
    // renamed away meanwhile is made again in its place (the renamed one
    // gets nothing more), and a drive mounted inside a folder meanwhile
    // keeps that folder where it is.
    void aRunKeepsTheMountTableAndItsTrashUntilTheyChange()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        Trash::Batch batch;
        const auto move = [&batch](const QString& path) {
            const std::optional<ListedItem> item = ListedItem::at(path);
            const auto folder = item ? item->openFolder() : nullptr;
            Trash::MoveResult unopened;
            unopened.failure = Trash::Failure::Vanished;
            return folder ? Trash::moveFromFolder(*folder, *item, batch) : unopened;
        };
        QStringList items;
        for (int i = 0; i < 5; ++i) {
            items << home.write(QStringLiteral("Junk/%1.log").arg(i), "x");
            QVERIFY(move(items.last()).ok());
        }
        QCOMPARE(batch.mountTableReads(), 1);
        QCOMPARE(batch.trashesMade(), 1);
        QCOMPARE(test::TrashCli::listedPaths(home.path()), items);

        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        const QString away = home.dataHome() + QStringLiteral("/Trash moved away");
        QVERIFY(QDir().rename(trash, away));
        const QString after = home.write(QStringLiteral("Junk/after.log"), "y");
        QVERIFY(move(after).ok());
        QCOMPARE(batch.trashesMade(), 2);
        QCOMPARE(entries(trash + QStringLiteral("/files")), QStringList {QStringLiteral("after.log")});
        QCOMPARE(entries(away + QStringLiteral("/files")).size(), 5);
        QCOMPARE(entries(away + QStringLiteral("/info")).size(), 5);
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {after});
        QCOMPARE(batch.mountTableReads(), 1);

        const QString data = home.path() + QStringLiteral("/Junk/data");
        QVERIFY(QDir().mkpath(data + QStringLiteral("/scratch")));
        test::ScopedTmpfs scratch("1m", data + QStringLiteral("/scratch"));
        if (!scratch.mounted())
            QSKIP(test::PrivateMounts::refusal());
        const Trash::MoveResult refused = move(data);
        QCOMPARE(refused.failure, Trash::Failure::HoldsMount);
        QCOMPARE(refused.mountPoint, QFile::encodeName(data + QStringLiteral("/scratch")));
        QCOMPARE(batch.mountTableReads(), 2);
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/scratch")));
        QVERIFY(move(home.write(QStringLiteral("Junk/last.log"), "z")).ok());
        QCOMPARE(batch.mountTableReads(), 2);
    }

    // A tree deeper than the kernel takes a path in one call is emptied all
    // the same, by descriptors.
    void aTreeDeeperThanAPathCanHoldIsEmptied()
    {
        test::TestHome home;
        QDir().mkpath(home.path() + QStringLiteral("/project"));
        test::DeepTree deep(home.path() + QStringLiteral("/project"), QStringLiteral("node_modules"), "bottom");
        QVERIFY(deep.isValid());
        QVERIFY(test::moveToTrash(home.path() + QStringLiteral("/project/node_modules")).ok());
        Trash::Leftovers left;
        QVERIFY2(test::emptyHomeTrash(&left), qPrintable(left.error));
        QVERIFY(entries(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
        QVERIFY(entries(home.dataHome() + QStringLiteral("/Trash/info")).isEmpty());
    }

    void linkMovesAsTheLink()
    {
        test::TestHome home;
        const QString target = home.write(QStringLiteral("real.txt"), "real");
        const QString link = home.path() + QStringLiteral("/link.txt");
        QVERIFY(QFile::link(target, link));
        QVERIFY(test::moveToTrash(link).ok());
        QVERIFY(QFileInfo(home.dataHome() + QStringLiteral("/Trash/files/link.txt")).isSymLink());
        QCOMPARE(readBytes(QFile::encodeName(target)), QByteArray("real"));

        // A folder written with a final slash moves under its own name.
        home.write(QStringLiteral("Folder/x"), "x");
        const auto slashed = test::moveToTrash(home.path() + QStringLiteral("/Folder/"));
        QVERIFY(slashed.ok());
        QCOMPARE(slashed.trashedName, QByteArray("Folder"));
    }

    void failuresLeaveEverythingInPlace()
    {
        test::TestHome home;
        // Gone between the checks and the move, as its record is about to be written.
        const QString item = home.write(QStringLiteral("keep.txt"), "keep");
        const QString removed = home.write(QStringLiteral("removed.txt"), "x");
        std::optional<Trash::MoveResult> gone;
        {
            const test::MoveSteps removing([&removed](test::MoveStep step) {
                if (step == test::MoveStep::recordStarting)
                    QFile::remove(removed);
            });
            gone = test::moveToTrash(removed);
        }
        QCOMPARE(gone->failure, Trash::Failure::Vanished);
        QCOMPARE(Trash::message(*gone), QStringLiteral("It’s no longer there."));
        QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/info/removed.txt.trashinfo")));
        // Nothing that no folder holds, or that is not written whole, is listed to move.
        QCOMPARE(ListedItem::at(QByteArray("/")), std::nullopt);
        QCOMPARE(ListedItem::at(QByteArray("relative/path")), std::nullopt);

        // A Trash, or its files/ folder, that is a link elsewhere is not used.
        const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
        QDir().mkpath(elsewhere);
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash")).removeRecursively()); // made, empty, by the move above
        QVERIFY(QFile::link(elsewhere, home.dataHome() + QStringLiteral("/Trash")));
        auto r = test::moveToTrash(item);
        QCOMPARE(r.failure, Trash::Failure::TrashIsLink);
        QCOMPARE(Trash::message(r), QStringLiteral("The Trash folder is a link to somewhere else, so Sprylo won’t use it."));
        QVERIFY(!Trash::ensureHomeTrash());
        Trash::Leftovers left;
        QVERIFY(!test::emptyHomeTrash(&left));
        QVERIFY(left.trashIsLink);
        QVERIFY(QFile::remove(home.dataHome() + QStringLiteral("/Trash")));
        QDir().mkpath(home.dataHome() + QStringLiteral("/Trash/info"));
        QVERIFY(QFile::link(elsewhere, home.dataHome() + QStringLiteral("/Trash/files")));
        QCOMPARE(test::moveToTrash(item).failure, Trash::Failure::TrashIsLink);
        QVERIFY(QFile::exists(item));
        QVERIFY(entries(elsewhere).isEmpty());
        QVERIFY(entries(home.dataHome() + QStringLiteral("/Trash/info")).isEmpty());
    }

    void otherFileSystemUsesItsOwnTrash()
    {
        QVERIFY(test::TrashCli::available());
        test::ScopedTmpfs volume("4m");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        const QString file = volume.path() + QStringLiteral("/Photos/holiday.jpg");
        QDir().mkpath(volume.path() + QStringLiteral("/Photos"));
        QVERIFY(writeBytes(QFile::encodeName(file), "jpeg"));
        const auto moved = test::moveToTrash(file);
        QVERIFY(moved.ok());
        const QString trash = volume.path() + QStringLiteral("/.Trash-%1").arg(::getuid());
        QCOMPARE(QFile::decodeName(moved.trashDir), trash);
        QCOMPARE(modeOf(trash), 0700);
        // Recorded relative to the top of its file system.
        QCOMPARE(recordedPath(QFile::encodeName(trash) + "/info/holiday.jpg.trashinfo"), QByteArray("Photos/holiday.jpg"));
        QVERIFY(test::TrashCli::listedPaths(volume.path()).contains(file));
        QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash")));
        // The file system's top itself cannot go into a Trash.
        const auto top = test::moveToTrash(volume.path());
        QCOMPARE(top.failure, Trash::Failure::HoldsMount);
        QCOMPARE(Trash::message(top), QStringLiteral("Another drive is mounted on it at %1; unmount it first.").arg(volume.path()));
        QVERIFY(!QFileInfo::exists(volume.path() + QStringLiteral("/../.Trash-%1").arg(::getuid())));
    }

    // The Trash folders of this user on other mounted file systems: the
    // administrator's shared $topdir/.Trash/$uid only when $topdir/.Trash is
    // a real sticky folder, and $topdir/.Trash-$uid; never a link, never
    // another user's, and emptied like the home Trash.
    void otherFileSystemsTrashes()
    {
        test::ScopedTmpfs shared("1m");
        test::ScopedTmpfs linked("1m");
        test::ScopedTmpfs plain("1m");
        if (!shared.mounted() || !linked.mounted() || !plain.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        const QByteArray uid = QByteArray::number(::getuid());
        const auto folder = [](const QString& path, mode_t mode) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        };
        // Shared and sticky: the user's folder inside counts, and so does .Trash-$uid beside it.
        folder(shared.path() + "/.Trash", 01777);
        folder(shared.path() + "/.Trash/" + uid + "/files", 0700);
        folder(shared.path() + "/.Trash/" + uid + "/info", 0700);
        QVERIFY(writeBytes(QFile::encodeName(shared.path()) + "/.Trash/" + uid + "/files/a", QByteArray(8192, 'a')));
        folder(shared.path() + "/.Trash-" + uid + "/files", 0700);
        // A shared .Trash without the sticky bit is not to be trusted; a
        // .Trash-$uid that is a link leads elsewhere.
        folder(linked.path() + "/.Trash/" + uid + "/files", 0700);
        QVERIFY(::chmod(QFile::encodeName(linked.path() + "/.Trash").constData(), 0777) == 0);
        folder(linked.path() + "/elsewhere/files", 0700);
        QVERIFY(QFile::link(linked.path() + "/elsewhere", linked.path() + "/.Trash-" + uid));
        // Only .Trash-$uid.
        folder(plain.path() + "/.Trash-" + uid + "/files", 0700);
        folder(plain.path() + "/.Trash-" + uid + "/info", 0700);
        QVERIFY(writeBytes(QFile::encodeName(plain.path()) + "/.Trash-" + uid + "/files/b", QByteArray(4096, 'b')));
        QVERIFY(writeBytes(QFile::encodeName(plain.path()) + "/.Trash-" + uid + "/info/b.trashinfo",
                           "[Trash Info]\nPath=b\nDeletionDate=2026-01-01T00:00:00\n"));

        // (This machine's own mounts may hold Trash folders of their own.)
        const QStringList found = Trash::otherTrashes();
        const QStringList expected {shared.path() + "/.Trash/" + uid, shared.path() + "/.Trash-" + uid,
                                    plain.path() + "/.Trash-" + uid};
        for (const QString& trash : expected)
            QVERIFY2(found.contains(trash), qPrintable(trash));
        for (const QString& trash : found)
            QVERIFY2(!trash.startsWith(linked.path()), qPrintable(trash));

        // A mount point written with escapes (a space) is read back whole.
        QTemporaryFile table;
        QVERIFY(table.open());
        const QString spaced = plain.path();
        table.write("36 25 0:32 / " + QFile::encodeName(spaced).replace(" ", "\\040") + " rw,relatime shared:1 - tmpfs tmpfs rw\n");
        table.write("37 25 0:33 / /proc rw - proc proc rw\n");
        table.flush();
        QCOMPARE(Trash::otherTrashes(table.fileName()), QStringList {plain.path() + "/.Trash-" + uid});

        for (const QString& trash : std::as_const(expected)) {
            Trash::Leftovers left;
            QVERIFY2(test::emptyAsRead(trash, &left), qPrintable(left.error));
            QVERIFY(entries(trash + "/files").isEmpty());
        }
        QVERIFY(QFileInfo(linked.path() + "/elsewhere/files").isDir()); // never followed
    }

    void readOnlyFileSystemSaysSo()
    {
        test::ScopedTmpfs volume("1m");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        const QByteArray item = QFile::encodeName(volume.path()) + "/item";
        QVERIFY(writeBytes(item, "stays"));
        QVERIFY(volume.remountReadOnly());
        const auto r = test::moveToTrash(item);
        QCOMPARE(r.failure, Trash::Failure::ReadOnly);
        QCOMPARE(Trash::message(r), QStringLiteral("Its drive is read-only, so nothing on it can be moved to the Trash."));
        QCOMPARE(readBytes(item), QByteArray("stays"));
    }

    void fullFileSystemKeepsTheItem()
    {
        test::ScopedTmpfs volume("64k");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome home;
        const QByteArray item = QFile::encodeName(volume.path()) + "/item";
        QVERIFY(writeBytes(item, "precious"));
        const QByteArray trash = QFile::encodeName(volume.path()) + "/.Trash-" + QByteArray::number(::getuid());
        for (const QByteArray& f : {trash, trash + "/files", trash + "/info"})
            QCOMPARE(::mkdir(f.constData(), 0700), 0);
        QVERIFY(volume.fill());

        const auto r = test::moveToTrash(item);
        QCOMPARE(r.failure, Trash::Failure::NoSpace);
        QCOMPARE(Trash::message(r), QStringLiteral("Its drive is full, so the Trash can’t record it."));
        QCOMPARE(readBytes(item), QByteArray("precious"));
        QVERIFY(entries(QFile::decodeName(trash + "/info")).isEmpty());
        QVERIFY(entries(QFile::decodeName(trash + "/files")).isEmpty());
    }

    void emptyingRemovesOnlyWhatIsInTheTrash()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        QVERIFY(test::emptyHomeTrash()); // no Trash yet: nothing to do
        const QString outside = home.write(QStringLiteral("outside.txt"), "stays");
        home.write(QStringLiteral("ro/sub/file"), "x");
        const QString readOnly = home.path() + QStringLiteral("/ro");
        QVERIFY(QFile::setPermissions(readOnly + QStringLiteral("/sub"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString link = home.path() + QStringLiteral("/link");
        QVERIFY(QFile::link(outside, link));
        QVERIFY(test::moveToTrash(readOnly).ok());
        QVERIFY(test::moveToTrash(link).ok());
        home.write(QStringLiteral(".local/share/Trash/files/stray"), "no info");

        Trash::Leftovers left;
        QVERIFY2(test::emptyHomeTrash(&left), qPrintable(left.error));
        QVERIFY(entries(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
        QVERIFY(entries(home.dataHome() + QStringLiteral("/Trash/info")).isEmpty());
        QCOMPARE(readBytes(QFile::encodeName(outside)), QByteArray("stays"));
        QVERIFY(test::TrashCli::listedPaths(home.path()).isEmpty());
    }

    // Emptying holds to the Trash as it was seen. Where another folder
    // stands in place of the Trash, its files/ or its info/ (the Trash
    // moved away and another program made a new one), nothing anywhere is
    // removed, neither in the new folder nor in the one moved away; an empty
    // folder in its place holds nothing to remove, and what was seen is not
    // there.
    void emptyingHoldsToTheTrashThatWasSeen_data()
    {
        QTest::addColumn<QString>("replaced"); // "-": nothing, "": the Trash, else which of its folders
        QTest::addColumn<bool>("newItem");     // the folder made in its place holds an item
        QTest::newRow("the Trash seen") << QStringLiteral("-") << false;
        QTest::newRow("a new Trash holding an item") << QString() << true;
        QTest::newRow("a new empty Trash") << QString() << false;
        QTest::newRow("new files/ holding an item") << QStringLiteral("/files") << true;
        QTest::newRow("new info/") << QStringLiteral("/info") << false; // files/ still holds the item seen
    }
    void emptyingHoldsToTheTrashThatWasSeen()
    {
        QFETCH(QString, replaced);
        QFETCH(bool, newItem);
        test::TestHome home;
        const QString trash = Trash::homeTrash();
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("seen.txt"), "seen")).ok());
        const std::optional<Trash::Emptiable> seen = Trash::emptiable(trash);
        QVERIFY(seen && seen->identity.trash && seen->identity.files && seen->identity.info);
        if (replaced != QStringLiteral("-")) {
            QVERIFY(QDir().rename(trash + replaced, trash + replaced + QStringLiteral(" moved away")));
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")) && QDir().mkpath(trash + QStringLiteral("/info")));
            if (newItem) {
                home.write(QStringLiteral(".local/share/Trash/files/new.txt"), "never shown");
                home.write(QStringLiteral(".local/share/Trash/info/new.txt.trashinfo"),
                           "[Trash Info]\nPath=/elsewhere/new.txt\nDeletionDate=2026-01-01T10:00:00\n");
            }
        }
        const QStringList before = everythingBelow(home.dataHome());

        Trash::Leftovers left;
        const bool emptied = Trash::emptyTrashFolder(Trash::seen(trash, seen), left);
        if (replaced == QStringLiteral("-")) {
            QVERIFY(emptied);
            QCOMPARE(left.removedItems, 1);
            QVERIFY(entries(trash + QStringLiteral("/files")).isEmpty());
            return;
        }
        const bool holdsItems = !entries(trash + QStringLiteral("/files")).isEmpty();
        QCOMPARE(emptied, !holdsItems);
        QCOMPARE(left.replaced, holdsItems);
        QCOMPARE(left.missing, !holdsItems);
        QCOMPARE(left.removedItems, 0);
        QCOMPARE(everythingBelow(home.dataHome()), before);
    }

    // Emptying removes what the reading it was asked on saw, each entry only
    // while it is still that entry, and nothing else: what another program
    // put in the Trash after the reading (trash-put, here) stays, under its
    // own name or under the name of one that went back in the meantime,
    // and is counted; one put back since is not looked for. trash-list, a
    // Trash client nobody here wrote, sees what stays.
    // A reading keeps every name as its bytes, one after another in one
    // buffer: names of every length (the longest a file system allows, one
    // byte), not UTF-8 or holding a line feed, read back exactly and each
    // emptied with its record.
    void readingKeepsEveryNameAsItsBytes()
    {
        test::TestHome home;
        const QString trash = Trash::homeTrash();
        QSet<QByteArray> trashed;
        for (const QByteArray& name : {QByteArray("caf\xe9 \xff.bin"), QByteArray("two\nlines"), QByteArray("x"),
                                       QByteArray(240, 'n'), QByteArray("  spaced  "), QByteArray(".hidden")}) {
            const QByteArray path = QFile::encodeName(home.path()) + '/' + name;
            QVERIFY(writeBytes(path, name));
            const auto moved = test::moveToTrash(path);
            QVERIFY(moved.ok());
            trashed.insert(moved.trashedName);
        }
        const std::optional<Trash::Emptiable> read = Trash::emptiable(trash);
        QVERIFY(read);
        QSet<QByteArray> names;
        for (const Trash::Entry& entry : read->entries) {
            const QByteArrayView name = read->entries.name(entry);
            QCOMPARE(qstrlen(name.data()), size_t(name.size())); // its bytes end there, for the kernel's calls
            names.insert(name.toByteArray());
        }
        QCOMPARE(names, trashed);

        Trash::Leftovers left;
        QVERIFY2(Trash::emptyTrashFolder(Trash::seen(trash, read), left), qPrintable(left.error));
        QCOMPARE(left.removedItems, int(trashed.size()));
        QCOMPARE(QDir(trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {});
        QCOMPARE(QDir(trash + QStringLiteral("/info")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {});
    }

    void emptyingRemovesWhatWasReadAndNothingElse_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("arrived");
        QTest::newRow("nothing") << QStringLiteral("nothing") << 2 << 0;
        QTest::newRow("an item put in") << QStringLiteral("put") << 2 << 1;
        QTest::newRow("one put back, another of its name put in") << QStringLiteral("swapped") << 1 << 1;
        QTest::newRow("one put back") << QStringLiteral("put back") << 1 << 0;
    }
    void emptyingRemovesWhatWasReadAndNothingElse()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, removed);
        QFETCH(int, arrived);
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString trash = Trash::homeTrash();
        const QString report = home.write(QStringLiteral("Downloads/report.pdf"), QByteArray(30'000, 'r'));
        QVERIFY(test::moveToTrash(report).ok());
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("old.log"), "old")).ok());
        const std::optional<Trash::Emptiable> read = Trash::emptiable(trash);
        QVERIFY(read && read->entries.size() == 2);

        QString stays;
        if (meanwhile == QLatin1String("put")) {
            stays = home.write(QStringLiteral("Downloads/new.iso"), QByteArray(40'000, 'n'));
            QVERIFY(test::TrashCli::put(stays));
        } else if (meanwhile != QLatin1String("nothing")) {
            QVERIFY(test::TrashCli::restoreFirstIn(home.path() + QStringLiteral("/Downloads")));
            QCOMPARE(QFileInfo(report).size(), 30'000);
            if (meanwhile == QLatin1String("swapped")) {
                QVERIFY(QFile::rename(report, report + QStringLiteral(".kept")));
                stays = home.write(QStringLiteral("Downloads/report.pdf"), QByteArray(50'000, 'x'));
                QVERIFY(test::TrashCli::put(stays));
                QVERIFY(QFileInfo::exists(trash + QStringLiteral("/files/report.pdf")));
            }
        }

        Trash::Leftovers left;
        QVERIFY2(Trash::emptyTrashFolder(Trash::seen(trash, read), left), qPrintable(left.error));
        QCOMPARE(left.removedItems, removed);
        QCOMPARE(left.arrivedAfter, arrived);
        QCOMPARE(left.movesUnderWay, 0);
        QCOMPARE(test::TrashCli::listedPaths(home.path()), stays.isEmpty() ? QStringList {} : QStringList {stays});
        QCOMPARE(test::TrashCli::complaints(home.path()), QStringList {});
        if (meanwhile == QLatin1String("put back"))
            QCOMPARE(QFileInfo(report).size(), 30'000);
    }

    // A Trash whose files/ or info/ this user may not change (what a file
    // manager run with sudo leaves: a folder of root's) is the Trash still
    // there, refusing: emptying touches nothing of it and says it is not
    // allowed, not that it moved. A folder with search but no write (0500),
    // or with no rights at all, stands in for root's. What can still be
    // read of it is read. (As root, permissions do not bind: skipped.)
    void aTrashThisUserMayNotChangeIsTouchedNowhere_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("mode");
        QTest::newRow("files/ read-only") << QStringLiteral("files") << 0500;
        QTest::newRow("info/ read-only") << QStringLiteral("info") << 0500;
        QTest::newRow("files/ closed") << QStringLiteral("files") << 0;
        QTest::newRow("info/ closed") << QStringLiteral("info") << 0;
    }
    void aTrashThisUserMayNotChangeIsTouchedNowhere()
    {
        QFETCH(QString, folder);
        QFETCH(int, mode);
        if (!test::permissionsBind())
            QSKIP("permissions do not bind here (the tests run as root): no folder refuses");
        test::TestHome home;
        const QString trash = Trash::homeTrash();
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("a.txt"), QByteArray(8'000, 'a'))).ok());
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("b.txt"), QByteArray(8'000, 'b'))).ok());
        const QByteArray refusing = QFile::encodeName(trash + QLatin1Char('/') + folder);
        QCOMPARE(::chmod(refusing.constData(), mode_t(mode)), 0);
        const auto restore = qScopeGuard([&refusing] { ::chmod(refusing.constData(), 0700); });
        const QStringList before = everythingBelow(home.dataHome());

        const std::optional<Trash::Emptiable> read = Trash::emptiable(trash);
        QVERIFY(read);
        QCOMPARE(read->unreadable, mode == 0 ? EACCES : 0);
        QVERIFY(read->identity.trash);
        QCOMPARE(bool(read->identity.files), folder != QLatin1String("files") || mode != 0);
        Trash::Leftovers left;
        QVERIFY(!Trash::emptyTrashFolder(Trash::seen(trash, read), left));
        QCOMPARE(left.notPermitted, EACCES);
        QCOMPARE(left.error, QString::fromLocal8Bit(std::strerror(EACCES)));
        QVERIFY(!left.replaced && !left.missing && !left.trashIsLink);
        QCOMPARE(left.removedItems, 0);
        QCOMPARE(everythingBelow(home.dataHome()), before);
    }

    // An item that cannot be removed (marked immutable: it takes root to
    // make one, so the kernel's answer for one, EPERM, is given in its
    // place) stays with its record, so it can still be put back, while the
    // rest goes. What was
    // removed is counted as it goes, and only what truly frees space: a
    // file another link keeps is no space gained.
    void anItemThatCannotBeRemovedStaysAndTheRestGoes()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString trash = Trash::homeTrash();
        const QString kept = home.write(QStringLiteral("keep.txt"), QByteArray(40'000, 'k'));
        home.write(QStringLiteral("project/a"), QByteArray(50'000, 'a'));
        home.write(QStringLiteral("project/sub/b"), QByteArray(50'000, 'b'));
        QVERIFY(::link(QFile::encodeName(kept).constData(),
                       QFile::encodeName(home.path() + QStringLiteral("/project/shared")).constData())
                == 0);
        for (const QString& name : {QStringLiteral("report.pdf"), QStringLiteral("locked")})
            home.write(name, QByteArray(30'000, 'r'));
        for (const QString& name : {QStringLiteral("report.pdf"), QStringLiteral("project"), QStringLiteral("locked")})
            QVERIFY(test::moveToTrash(home.path() + QLatin1Char('/') + name).ok());
        uint64_t expected = 0;
        for (const QString& name : {QStringLiteral("report.pdf"), QStringLiteral("project")})
            expected += freedByRemoving(trash + QStringLiteral("/files/") + name)
                + freedByRemoving(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));

        const test::SystemCalls::RefusedRemoval immutable("locked");
        Trash::Leftovers left;
        QVERIFY(!test::emptyAsRead(trash, &left));
        QCOMPARE(left.removedItems, 2);
        QCOMPARE(left.itemsLeft, 1);
        QCOMPARE(left.stayed.name, QStringLiteral("locked"));
        QCOMPARE(left.stayed.error, EPERM);
        QVERIFY(!left.stayed.partly);
        QCOMPARE(left.freedBytes, expected);
        QVERIFY(left.freedBytes > 100'000); // the project's own files, not the linked one
        QCOMPARE(entries(trash + QStringLiteral("/files")), QStringList {QStringLiteral("locked")});
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {home.path() + QStringLiteral("/locked")});
        QCOMPARE(readBytes(QFile::encodeName(kept)), QByteArray(40'000, 'k'));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestTrash)
#include "tst_Trash.moc"
