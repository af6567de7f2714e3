#include "Storage/Trash/Service/TrashService.h"

#include "Core/ByteFormat.h"
#include "Platform/FolderHandle.h"
#include "Platform/Trash.h"
#include "Storage/Model/StorageModel.h"
#include "Storage/Trash/Controllers/TrashController.h"
#include "Storage/Walk/ChromeUpdateCopies.h"
#include "Storage/Walk/FileTreeWalker.h"

#include "FixtureTree.h"
#include "ListedTrash.h"
#include "MoveGate.h"
#include "PrivateMounts.h"
#include "StorageTestEngine.h"
#include "SystemCalls.h"
#include "TestHome.h"
#include "TrashCli.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <cstring>
#include <functional>
#include <mutex>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sprylo;

namespace {

// How many paths below a watched place were resolved (realpath) while it
// was watched. Any thread may resolve a path.
struct Resolved {
    std::mutex mutex;
    QByteArray watched; // guarded by mutex; empty: none
    int below = 0;      // guarded by mutex

    void watch(const QString& place)
    {
        const std::lock_guard lock(mutex);
        watched = QFile::encodeName(place) + '/';
        below = 0;
    }
    int stop()
    {
        const std::lock_guard lock(mutex);
        watched.clear();
        return below;
    }
};
Resolved g_resolved;

} // namespace

// Every realpath() of this program, counted where it is asked below the
// watched place, and answered by the C library.
extern "C" char* realpath(const char* path, char* resolved)
{
    using Function = char* (*)(const char*, char*);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "realpath"));
    {
        const std::lock_guard lock(g_resolved.mutex);
        if (!g_resolved.watched.isEmpty() && path
            && std::strncmp(path, g_resolved.watched.constData(), g_resolved.watched.size()) == 0)
            ++g_resolved.below;
    }
    return real(path, resolved);
}

namespace {

const QString outside = QStringLiteral("outside the folders Sprylo is allowed to touch");
const QString linkReason = QStringLiteral("it’s a link to somewhere else, so it’s left alone");
const QString changed = QStringLiteral("it changed since Sprylo found it. Scan again");

// An item as a scan lists it: what it is now is what the user chose.
ReclaimableItem itemAt(const QString& path, uint64_t bytes = 0, std::optional<QString> label = std::nullopt)
{
    ReclaimableItem item {QUrl::fromLocalFile(path), bytes, std::nullopt, std::move(label)};
    item.listed = ListedItem::at(path).value_or(ListedItem {});
    return item;
}

// Sets a file's modification time to a whole second plus some milliseconds.
void setModified(const QString& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct Run {
    QStringList events; // "started name", "moved name", "failed name: reason"
    TrashService::Outcome outcome;
    bool finished = false;
};

// A run on the Trash road, as every caller starts one: through a controller,
// owned by the caller, made with `options`.
Run runMoves(const QList<ReclaimableItem>& items, std::optional<QList<InUseGuard::OpenApp>> apps = QList<InUseGuard::OpenApp> {},
             std::function<void(const TrashService::Event&)> alsoOnEvent = {}, TrashController::Options options = {})
{
    Run run;
    StorageModel model;
    TrashController trash(model, options);
    QObject owner;
    TrashController::Move move;
    move.items = items;
    move.runningApps = std::move(apps);
    trash.move(
        owner, move,
        [&run, alsoOnEvent](const TrashService::Event& e) {
            if (alsoOnEvent)
                alsoOnEvent(e);
            const QString name = e.item.url.fileName();
            switch (e.kind) {
            case TrashService::Event::Kind::started: run.events << QStringLiteral("started ") + name; break;
            case TrashService::Event::Kind::moved: run.events << QStringLiteral("moved ") + name; break;
            case TrashService::Event::Kind::failed: run.events << QStringLiteral("failed %1: %2").arg(name, e.reason); break;
            }
        },
        [&run](const TrashService::Outcome& o) {
            run.outcome = o;
            run.finished = true;
        });
    if (!QTest::qWaitFor([&run] { return run.finished; }, 30000))
        qWarning("the run did not finish");
    return run;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empties every Trash of the user's as a reading of them sees them now:
// the road the storage engine takes once the user said yes.
TrashService::EmptyResult emptyAsRead()
{
    return TrashService::emptyTrash(TrashService::contents(test::TestHome::ownOtherTrashes()).trashes);
}

// Moves `item` to the Trash in a process of its own, which is killed as its
// move reaches `step`; the signal that ended it, or -1.
int movedUntilKilled(const QString& item, test::MoveStep step)
{
    const pid_t mover = ::fork();
    if (mover < 0)
        return -1;
    if (mover == 0) {
        const test::MoveSteps killing([step](test::MoveStep reached) {
            if (reached == step)
                ::kill(::getpid(), SIGKILL);
        });
        test::moveToTrash(item);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(mover, &status, 0) != mover)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// ~/Downloads swapped for a link to a folder outside the home folder, as
// another program (or another user's trick) might do while a run goes on.
struct SwappedDownloads {
    QString downloads;
    QString outside;
    void swap() const
    {
        QVERIFY(QFile::rename(downloads, downloads + QStringLiteral(".old")));
        QVERIFY(QFile::link(outside, downloads));
    }
};

} // namespace

class TestTrashService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void safeArea_data()
    {
        QTest::addColumn<QString>("path"); // "~" is the test home; "@" the allowed folder
        QTest::addColumn<bool>("safe");
        QTest::newRow("Documents") << "~/Documents" << false;
        QTest::newRow("PICTURES in capitals") << "~/PICTURES" << false;
        QTest::newRow("Videos") << "~/Videos" << false;
        QTest::newRow("folder in home") << "~/Old Backups" << true;
        QTest::newRow("file in Documents") << "~/Documents/old.iso" << true;
        QTest::newRow("relocated user folder") << "~/Media/Fotos" << false;
        QTest::newRow("beside it") << "~/Media/Other" << true;
        QTest::newRow("settings folder") << "~/.config" << false;
        QTest::newRow("caches folder") << "~/.cache" << false;
        QTest::newRow(".local") << "~/.local" << false;
        QTest::newRow("data folder") << "~/.local/share" << false;
        QTest::newRow("state folder") << "~/.local/state" << false;
        QTest::newRow("directly in .local") << "~/.local/bin" << false;
        QTest::newRow("an app's cache") << "~/.cache/com.example.app" << true;
        QTest::newRow("an app's settings") << "~/.config/someapp" << true;
        QTest::newRow("an app's data") << "~/.local/share/someapp" << true;
        QTest::newRow("the Trash") << "~/.local/share/Trash" << false;
        QTest::newRow("in the Trash") << "~/.local/share/Trash/files/x" << false;
        QTest::newRow("through a link to the Trash") << "~/trashlink/files/x" << false;
        QTest::newRow("in a keyring folder") << "~/.local/share/keyrings/abc/file" << false;
        QTest::newRow("ssh keys") << "~/.ssh/id_rsa" << false;
        QTest::newRow("outside home") << "/tmp/file" << false;
        QTest::newRow("volume Trash") << "~/disk/.Trash-1000/files/x" << false;
        QTest::newRow("dot component") << "~/./Old" << false;
        QTest::newRow("dot-dot component") << "~/Work/../Old" << false;
        QTest::newRow("allowed folder entry") << "@/copy" << true;
        QTest::newRow("deeper in allowed folder") << "@/copy/inner" << false;
        QTest::newRow("root") << "/" << false;
    }
    void safeArea()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        test::TestHome home;
        home.write(QStringLiteral(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Media/Fotos\"\n");
        QDir().mkpath(home.dataHome() + QStringLiteral("/Trash/files"));
        QVERIFY(QFile::link(home.dataHome() + QStringLiteral("/Trash"), home.path() + QStringLiteral("/trashlink")));
        QTemporaryDir allowed;
        if (path.startsWith(QLatin1Char('~')))
            path.replace(0, 1, home.path());
        if (path.startsWith(QLatin1Char('@')))
            path.replace(0, 1, allowed.path());
        QCOMPARE(TrashService::isSafeToTrash(path, {allowed.path()}), safe);
    }

    void refusals()
    {
        test::TestHome home;
        const QString h = home.path();
        const auto refusal = [&h](const ReclaimableItem& item, const QList<InUseGuard::OpenApp>& apps = {},
                                  const OpenFiles& open = {}) {
            return TrashService::refusal(item, apps, open, h).value_or(QString());
        };
        // Precious comes first, also outside the home folder.
        QCOMPARE(refusal(itemAt(QStringLiteral("/srv/Backup/Old.photoslibrary"))),
                 QStringLiteral("This is your Photos library. Remove photos in Photos instead."));
        QCOMPARE(refusal(itemAt(QStringLiteral("/tmp/file"))), outside);
        {
            // Old browser update copies may move from the user's private temporary folder.
            QTemporaryDir temporary; // mode 0700, this user's
            const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
            const QByteArray saved = qgetenv("TMPDIR");
            qputenv("TMPDIR", QFile::encodeName(temporary.path()));
            const QString copies = ChromeUpdateCopies::folder();
            QVERIFY(copies.startsWith(temporary.path()));
            QDir().mkpath(copies + QStringLiteral("/old copy"));
            QCOMPARE(refusal(itemAt(copies + QStringLiteral("/old copy"))), QString());
            QCOMPARE(refusal(itemAt(copies + QStringLiteral("/old copy/inner"))), outside);
            if (wasSet)
                qputenv("TMPDIR", saved);
            else
                qunsetenv("TMPDIR");
        }
        QCOMPARE(refusal({QUrl(QStringLiteral("https://example.com/x")), 0, std::nullopt, std::nullopt}), outside);
        home.write(QStringLiteral("Projects/a/Trip.photoslibrary/db"), "x");
        QCOMPARE(refusal(itemAt(h + QStringLiteral("/Projects"))),
                 QStringLiteral("It holds “Trip.photoslibrary”, which Sprylo won’t move. Move that out first, then try again."));

        const QString target = home.write(QStringLiteral("Old/real.bin"), "x");
        QVERIFY(QFile::link(target, h + QStringLiteral("/Old/link.bin")));
        QCOMPARE(refusal(itemAt(h + QStringLiteral("/Old/link.bin"))), linkReason);

        // Saved again after it was found: more than a second either way.
        const QDateTime found = QDateTime::fromMSecsSinceEpoch(1700000000000);
        const auto foundAt = [](const QString& path, const QDateTime& date) {
            ReclaimableItem item = itemAt(path, 1);
            item.modificationDate = date;
            return item;
        };
        for (const auto& [offset, expected] :
             QList<QPair<int, QString>> {{1500, changed}, {-1500, changed}, {500, QString()}, {1000, QString()}}) {
            setModified(target, found.addMSecs(offset));
            QCOMPARE(refusal(foundAt(target, found)), expected);
        }
        // A folder is never refused for having changed.
        QCOMPARE(refusal(foundAt(h + QStringLiteral("/Old"), found.addDays(-3))), QString());

        const QString cache = home.write(QStringLiteral(".cache/com.example.mailsorter/index"), "x");
        const QList<InUseGuard::OpenApp> apps {
            {QStringLiteral("Mail Sorter"), QStringLiteral("com.example.mailsorter"), std::nullopt, {}}};
        QCOMPARE(refusal(itemAt(cache), apps),
                 QStringLiteral("Mail Sorter is open and may be using it. Quit Mail Sorter, then try again"));

        OpenFiles open;
        open.openers.insert((h + QStringLiteral("/old/real.bin")).toLower(), QStringLiteral("tail"));
        QCOMPARE(refusal(itemAt(h + QStringLiteral("/Old")), {}, open),
                 QStringLiteral("tail has it open. Close it there, then try again"));
    }

    void runMovesOneAtATime()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString a = home.write(QStringLiteral("Junk/a.log"), "aaa");
        const QString b = home.path() + QStringLiteral("/Junk/b.log");
        QVERIFY(QFile::link(a, b));
        const QString c = home.write(QStringLiteral("Junk/c dir/\"quoted\" name"), "ccc");
        const QString cDir = home.path() + QStringLiteral("/Junk/c dir");

        const Run run = runMoves({itemAt(a, 100), itemAt(b, 200, QStringLiteral("Linked log")), itemAt(cDir, 300)});
        QCOMPARE(run.events,
                 (QStringList {QStringLiteral("started a.log"), QStringLiteral("moved a.log"), QStringLiteral("started b.log"),
                               QStringLiteral("failed b.log: ") + linkReason, QStringLiteral("started c dir"),
                               QStringLiteral("moved c dir")}));
        const QString files = home.dataHome() + QStringLiteral("/Trash/files/");
        const uint64_t landed = FileTreeWalker::allocatedSize(files + QStringLiteral("a.log"))
            + FileTreeWalker::allocatedSize(files + QStringLiteral("c dir"));
        QCOMPARE(run.outcome, (TrashService::Outcome {2, landed, {QStringLiteral("Linked log: ") + linkReason}, true}));
        QVERIFY(QFileInfo(b).isSymLink());
        QCOMPARE(test::TrashCli::listedPaths(home.path()), (QStringList {a, cDir}));

        // The file manager's way back: trash-restore puts the folder back whole.
        QFile::remove(b);
        QVERIFY(test::TrashCli::restoreFirstIn(home.path() + QStringLiteral("/Junk")));
        QVERIFY(QFile::exists(a) != QFile::exists(c));
        if (QFile::exists(c)) {
            QFile f(c);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("ccc"));
        }
    }

    // The model hears of a run's moved items as they move, not all at once as
    // the run ends: a long run would otherwise hold the main thread at its end
    // for as long as the run is large.
    void theModelHearsOfMovedItemsAsTheRunGoes()
    {
        // What the run's thread and the test share; the run's thread may
        // outlive this function's frame.
        struct Shared {
            std::atomic<int> moves = 0;
            std::atomic<int> told = 0; // items the model heard of
            std::atomic<bool> waitedInVain = false;
        };
        const auto shared = std::make_shared<Shared>();
        struct Recording : DiskContentsModel {
            QList<QList<QUrl>> told;
            std::shared_ptr<Shared> shared;
            bool finished = false;
            bool toldAfterFinish = false;
            void itemsLeftDisk(const QList<ReclaimableItem>&, const QStringList&, const QList<ItemPaths>&) override {}
            void homeTrashMeasured(uint64_t, int64_t) override {}
            void itemsMovedToTrash(const QList<ReclaimableItem>& items, const QStringList&, const QList<ItemPaths>&) override
            {
                QList<QUrl> urls;
                for (const ReclaimableItem& item : items)
                    urls << item.url.url();
                told << urls;
                shared->told += int(urls.size());
                toldAfterFinish = toldAfterFinish || finished;
            }
            void removeFromResults(const QSet<ItemUrl>&) override {}
            std::shared_ptr<ScannedTree> sharedTree() const override { return nullptr; }
        } model;
        model.shared = shared;
        test::TestHome home;
        QList<ReclaimableItem> items;
        QList<QUrl> urls;
        for (int i = 0; i < 6; ++i) {
            items << itemAt(home.write(QStringLiteral("Junk/%1.log").arg(i), "x"), 1);
            urls << items.last().url.url();
        }
        TrashController::Options options;
        // The fourth item moves only once the model has heard of the first
        // three: the run cannot end before it is told of them.
        const test::MoveSteps waiting([shared](test::MoveStep step) {
            if (step == test::MoveStep::recordStarting && ++shared->moves == 4) {
                QDeadlineTimer deadline(30000);
                while (shared->told.load() < 3 && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
                shared->waitedInVain = shared->told.load() < 3;
            }
        });
        options.leftDiskBatchMs = 0;
        TrashController trash(model, options);
        QObject owner;
        TrashController::Move move;
        move.items = items;
        move.runningApps = QList<InUseGuard::OpenApp> {};
        trash.move(owner, move, {}, [&model](const TrashService::Outcome&) { model.finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(model.finished, 40000);
        QVERIFY(!shared->waitedInVain);
        QVERIFY(model.told.size() >= 2);
        QList<QUrl> all; // each item once, in order, none left for the end
        for (const QList<QUrl>& batch : std::as_const(model.told))
            all << batch;
        QCOMPARE(all, urls);
        QVERIFY(!model.toldAfterFinish);
    }

    // The run's thread goes from one item to the next without waiting for
    // the main thread, which hears of them in reports: here it is busy
    // until a hundred items have moved, and then hears of them all at once.
    void theRunDoesNotWaitForTheMainThread()
    {
        test::TestHome home;
        QList<ReclaimableItem> items;
        for (int i = 0; i < 101; ++i)
            items << itemAt(home.write(QStringLiteral("Junk/%1.log").arg(i), "x"), 1);
        TrashController::Options options;
        // Shared with the run's thread, which may outlive this function's
        // frame. The run is held before the last item's checks until the
        // main thread has heard of the others.
        struct Shared {
            std::atomic<int> moved = 0;
            std::atomic<bool> held = false;
            std::atomic<bool> released = false;
        };
        const auto shared = std::make_shared<Shared>();
        const test::MoveSteps holding([shared, last = int(items.size()) - 1](test::MoveStep step) {
            shared->moved += step == test::MoveStep::itemMoved;
            if (step == test::MoveStep::recordStarting && shared->moved.load() == last) {
                shared->held = true;
                QDeadlineTimer deadline(60000);
                while (!shared->released.load() && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
            }
        });
        StorageModel model;
        TrashController trash(model, options);
        QObject owner;
        TrashController::Move move;
        move.items = items;
        move.runningApps = QList<InUseGuard::OpenApp> {};
        QList<QList<TrashService::Event>> reports;
        move.onEvents = [&reports](const QList<TrashService::Event>& events) { reports << events; };
        bool finished = false;
        const auto release = qScopeGuard([shared] { shared->released = true; });
        trash.move(owner, move, {}, [&finished](const TrashService::Outcome&) { finished = true; });
        QDeadlineTimer deadline(30000);
        while (!shared->held.load() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(shared->held.load());
        QTRY_VERIFY(!reports.isEmpty());
        shared->released = true;
        QTRY_VERIFY(finished);
        // Each of the others moved, in order, its start told with it (none
        // was taken apart), and the last one started; it moves in a later
        // report, its start already told.
        QCOMPARE(reports.first().size(), items.size());
        for (qsizetype i = 0; i + 1 < items.size(); ++i) {
            QCOMPARE(reports.first().at(i).item.url, items.at(i).url);
            QCOMPARE(reports.first().at(i).kind, TrashService::Event::Kind::moved);
            QVERIFY(reports.first().at(i).startedToo);
        }
        QCOMPARE(reports.first().last().kind, TrashService::Event::Kind::started);
        QCOMPARE(reports.last().last().item.url, items.last().url);
        QCOMPARE(reports.last().last().kind, TrashService::Event::Kind::moved);
        QVERIFY(!reports.last().last().startedToo);
    }

    // An item is judged where it was listed and moved from the folder
    // listed, opened name by name: its path is never looked up again, not
    // even to be resolved, however many items a run takes.
    void aListedItemIsNeverLookedUpByItsPath()
    {
        test::TestHome home;
        QList<ReclaimableItem> items;
        for (int i = 0; i < 5; ++i)
            items << itemAt(home.write(QStringLiteral("Junk/%1/old.log").arg(i), "x"), 1);
        g_resolved.watch(home.path() + QStringLiteral("/Junk"));
        const Run run = runMoves(items);
        const int resolved = g_resolved.stop();
        QCOMPARE(run.outcome.movedCount, int64_t(items.size()));
        QCOMPARE(resolved, 0);
    }

    void emptyRunAndFailures()
    {
        test::TestHome home;
        const Run empty = runMoves({});
        QVERIFY(empty.finished);
        QVERIFY(empty.events.isEmpty());
        QCOMPARE(empty.outcome, TrashService::Outcome {});

        // Vanished before the check, vanished or grown between the check
        // and the move: each item gets its reason, and the run goes on.
        const QString gone = home.path() + QStringLiteral("/gone.txt");
        const QString vanishing = home.write(QStringLiteral("vanishing.txt"), "x");
        const QString growing = home.write(QStringLiteral("growing.txt"), "start");
        // The first item gone is refused by the checks; the next two pass
        // them and are changed as their records are about to be written.
        auto passed = std::make_shared<std::atomic<int>>(0);
        const test::MoveSteps changing([passed, vanishing, growing](test::MoveStep step) {
            if (step != test::MoveStep::recordStarting)
                return;
            const int n = ++*passed;
            if (n == 1)
                QFile::remove(vanishing);
            if (n == 2) {
                QFile f(growing);
                if (f.open(QIODevice::Append))
                    f.write(" and more");
            }
        });
        const Run run = runMoves({itemAt(gone, 1), itemAt(vanishing, 2), itemAt(growing, 3)});
        QCOMPARE(run.outcome.movedCount, 1);
        QCOMPARE(run.outcome.movedBytes,
                 FileTreeWalker::allocatedSize(home.dataHome() + QStringLiteral("/Trash/files/growing.txt")));
        QCOMPARE(run.outcome.failures,
                 (QStringList {QStringLiteral("gone.txt: It’s no longer there."),
                               QStringLiteral("vanishing.txt: It’s no longer there.")}));
        QFile trashed(home.dataHome() + QStringLiteral("/Trash/files/growing.txt"));
        QVERIFY(trashed.open(QIODevice::ReadOnly));
        QCOMPARE(trashed.readAll(), QByteArray("start and more"));
    }

    void nameQtCannotSpellStaysWhereItIs()
    {
        // A name that is not UTF-8 cannot travel in an item's URL: the item
        // fails, saying why, and the file is left untouched.
        test::TestHome home;
        const QByteArray native = QFile::encodeName(home.path()) + "/caf\xe9.txt";
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        const Run run = runMoves({itemAt(QFile::decodeName(native), 1)});
        QCOMPARE(run.outcome.movedCount, 0);
        QCOMPARE(run.outcome.failures.size(), 1);
        QVERIFY2(run.outcome.failures.first().endsWith(
                     QStringLiteral(": Its name isn’t valid UTF-8, so Sprylo can’t move it and it stays where it is. "
                                    "Renaming it in your file manager fixes that.")),
                 qPrintable(run.outcome.failures.first()));
        QCOMPARE(::unlink(native.constData()), 0);
        // When it is a folder on the way whose name is not UTF-8, it says so.
        const QByteArray folder = QFile::encodeName(home.path()) + "/Caf\xe9";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const int inside = ::open((folder + "/menu.txt").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(inside >= 0);
        ::close(inside);
        const Run inFolder = runMoves({itemAt(QFile::decodeName(folder) + QStringLiteral("/menu.txt"), 1)});
        QCOMPARE(inFolder.outcome.failures,
                 QStringList {QStringLiteral("menu.txt: The name of a folder it’s in isn’t valid UTF-8, so Sprylo can’t move "
                                             "it and it stays where it is. Renaming that folder in your file manager fixes that.")});
        // A name that reads the same but is truly gone is no longer there.
        QCOMPARE(runMoves({itemAt(home.path() + QStringLiteral("/gone\uFFFD"), 1)}).outcome.failures,
                 QStringList {QStringLiteral("gone\uFFFD: It’s no longer there.")});
    }

    // The folder an item lies in is swapped for a link to an outside
    // folder after the run began (here: once the first item moved). The
    // guard does not trust what it resolved before: nothing outside moves.
    void aFolderSwappedForALinkDuringARunMovesNothingOutside()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        QTemporaryDir elsewhere;
        const SwappedDownloads place {home.path() + QStringLiteral("/Downloads"), elsewhere.path()};
        const QString first = home.write(QStringLiteral("Downloads/first.iso"), "first");
        const QString second = home.write(QStringLiteral("Downloads/second.iso"), "second");
        const QString theirs = test::FixtureTree::writeFile(elsewhere.path() + QStringLiteral("/second.iso"),
                                                            "not the user's to move");

        // Swapped on the run's own thread, as the first item lands in the Trash.
        auto swapped = std::make_shared<std::atomic<bool>>(false);
        const test::MoveSteps swapping([place, swapped](test::MoveStep step) {
            if (step == test::MoveStep::itemMoved && !*swapped)
                *swapped = QFile::rename(place.downloads, place.downloads + QStringLiteral(".old"))
                    && QFile::link(place.outside, place.downloads);
        });
        const Run run = runMoves({itemAt(first, 5), itemAt(second, 6)});
        QVERIFY(*swapped);
        QCOMPARE(run.events,
                 (QStringList {
                     QStringLiteral("started first.iso"), QStringLiteral("moved first.iso"), QStringLiteral("started second.iso"),
                     QStringLiteral("failed second.iso: the folder it’s in changed after Sprylo listed it. Scan again")}));
        QCOMPARE(contentsOf(theirs), QByteArray("not the user's to move"));
        QCOMPARE(contentsOf(place.downloads + QStringLiteral(".old/second.iso")), QByteArray("second"));
        // What did move is where trash-cli looks, and goes back where it came from.
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {first});
        QVERIFY(QFile::remove(place.downloads));
        QVERIFY(QFile::rename(place.downloads + QStringLiteral(".old"), place.downloads));
        QVERIFY(test::TrashCli::restoreFirstIn(place.downloads));
        QCOMPARE(contentsOf(first), QByteArray("first"));
    }

    // Items of one folder move one after another, each judged in the
    // folder as it stands when its turn comes: a folder moved away, removed
    // or made again between two of them moves nothing more, from it or
    // from what now lies at its path, and says why.
    void aFolderChangedBetweenTwoItemsMovesNothingMore_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("failure");
        const QString changed = QStringLiteral("the folder it’s in changed after Sprylo listed it. Scan again");
        QTest::newRow("moved away") << QStringLiteral("moved") << QStringLiteral("It’s no longer there.");
        QTest::newRow("moved away, another made at its path") << QStringLiteral("moved and made") << changed;
        QTest::newRow("removed and made again") << QStringLiteral("removed and made") << changed;
    }
    void aFolderChangedBetweenTwoItemsMovesNothingMore()
    {
        QFETCH(QString, change);
        QFETCH(QString, failure);
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString folder = home.path() + QStringLiteral("/.cache/tool");
        const QString first = home.write(QStringLiteral(".cache/tool/first.bin"), "first");
        const QString second = home.write(QStringLiteral(".cache/tool/second.bin"), "second");
        const QString third = home.write(QStringLiteral(".cache/tool/third.bin"), "third");

        // Changed on the run's own thread, as the first item lands in the Trash.
        auto changedYet = std::make_shared<std::atomic<bool>>(false);
        const test::MoveSteps changing([change, folder, changedYet](test::MoveStep step) {
            if (step != test::MoveStep::itemMoved || changedYet->exchange(true))
                return;
            if (change == QStringLiteral("removed and made"))
                QDir(folder).removeRecursively();
            else
                QFile::rename(folder, folder + QStringLiteral(".away"));
            if (change != QStringLiteral("moved")) {
                QDir().mkpath(folder);
                test::FixtureTree::writeFile(folder + QStringLiteral("/second.bin"), "a new one");
                test::FixtureTree::writeFile(folder + QStringLiteral("/third.bin"), "a new one");
            }
        });
        const Run run = runMoves({itemAt(first, 5), itemAt(second, 6), itemAt(third, 5)});
        QVERIFY(*changedYet);
        QCOMPARE(run.events,
                 (QStringList {QStringLiteral("started first.bin"), QStringLiteral("moved first.bin"),
                               QStringLiteral("started second.bin"), QStringLiteral("failed second.bin: ") + failure,
                               QStringLiteral("started third.bin"), QStringLiteral("failed third.bin: ") + failure}));
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {first});
        if (change != QStringLiteral("moved")) {
            QCOMPARE(contentsOf(folder + QStringLiteral("/second.bin")), QByteArray("a new one"));
            QCOMPARE(contentsOf(folder + QStringLiteral("/third.bin")), QByteArray("a new one"));
        }
        if (change != QStringLiteral("removed and made")) {
            QCOMPARE(contentsOf(folder + QStringLiteral(".away/second.bin")), QByteArray("second"));
            QCOMPARE(contentsOf(folder + QStringLiteral(".away/third.bin")), QByteArray("third"));
        }
    }

    // The same swap between the guard's verdict and the move, between
    // writing the Trash's record and the rename, and in the moment before
    // the rename: the move works inside the very folder that was listed, so
    // nothing else moves and no false origin is recorded.
    void aSwapBetweenTheCheckAndTheMoveMovesNothingElse_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("after the guard") << int(test::MoveStep::recordStarting);
        QTest::newRow("after the record") << int(test::MoveStep::recordPlaced);
        QTest::newRow("right before the rename") << int(test::MoveStep::itemMoving);
    }
    void aSwapBetweenTheCheckAndTheMoveMovesNothingElse()
    {
        QFETCH(int, step);
        test::TestHome home;
        QTemporaryDir elsewhere;
        const SwappedDownloads place {home.path() + QStringLiteral("/Downloads"), elsewhere.path()};
        const QString item = home.write(QStringLiteral("Downloads/movie.mkv"), "the user's");
        const QString theirs = test::FixtureTree::writeFile(elsewhere.path() + QStringLiteral("/movie.mkv"), "someone else's");
        const test::MoveSteps swapping([place, step](test::MoveStep reached) {
            if (int(reached) == step)
                place.swap();
        });
        const Run run = runMoves({itemAt(item, 10)});
        QCOMPARE(run.outcome.movedCount, 0);
        QCOMPARE(run.outcome.failures,
                 QStringList {
                     QStringLiteral("movie.mkv: The folder it’s in changed after Sprylo listed it, so it was left where it is.")});
        QCOMPARE(contentsOf(theirs), QByteArray("someone else's"));
        QCOMPARE(contentsOf(place.downloads + QStringLiteral(".old/movie.mkv")), QByteArray("the user's"));
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash/info")).isEmpty());
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
    }

    // What the user chose moves, never what its path leads to by then: an
    // ancestor exchanged for a link to a look-alike folder (before the
    // checks, or between the last check and the rename), or the item itself
    // exchanged for another in the moment before the rename. Nothing moves,
    // the look-alike is untouched and the Trash holds nothing.
    void whatWasListedMovesNotWhatThePathLeadsTo_data()
    {
        QTest::addColumn<int>("step"); // -1: before the run, and so before its checks
        QTest::addColumn<bool>("theItemItself");
        QTest::addColumn<QString>("reason");
        const QString folder = QStringLiteral("The folder it’s in changed after Sprylo listed it, so it was left where it is.");
        QTest::newRow("ancestor, before the checks")
            << -1 << false << QStringLiteral("the folder it’s in changed after Sprylo listed it. Scan again");
        QTest::newRow("ancestor, before the rename") << int(test::MoveStep::itemMoving) << false << folder;
        QTest::newRow("the item, before the rename")
            << int(test::MoveStep::itemMoving) << true
            << QStringLiteral("It changed after Sprylo listed it, so it was left where it is.");
    }
    void whatWasListedMovesNotWhatThePathLeadsTo()
    {
        QFETCH(int, step);
        QFETCH(bool, theItemItself);
        QFETCH(QString, reason);
        test::TestHome home;
        const QString chosen = home.write(QStringLiteral("explore/A/B/C/chosen.bin"), QByteArray(2000, 'c'));
        const QString decoy = home.write(QStringLiteral("decoy/B/C/decoy.bin"), QByteArray(3000, 'd'));
        const QString other = home.write(QStringLiteral("explore/A/B/C2/other.bin"), QByteArray(1000, 'o'));
        const QString a = home.path() + QStringLiteral("/explore/A");
        const QString link = home.path() + QStringLiteral("/explore/.A");
        QVERIFY(QFile::link(home.path() + QStringLiteral("/decoy"), link));
        const auto exchange = [](const QString& x, const QString& y) {
            return ::renameat2(AT_FDCWD, QFile::encodeName(x).constData(), AT_FDCWD, QFile::encodeName(y).constData(),
                               RENAME_EXCHANGE)
                == 0;
        };
        const ReclaimableItem item = itemAt(a + QStringLiteral("/B/C"), 2000);
        const auto swap = [=] {
            return theItemItself ? exchange(a + QStringLiteral("/B/C"), a + QStringLiteral("/B/C2")) : exchange(a, link);
        };
        auto swapped = std::make_shared<std::atomic<bool>>(step < 0 && swap());
        const test::MoveSteps swapping([step, swap, swapped](test::MoveStep reached) {
            if (int(reached) == step && !*swapped)
                *swapped = swap();
        });
        const Run run = runMoves({item});
        QVERIFY(*swapped);
        QCOMPARE(run.outcome.movedCount, 0);
        QCOMPARE(run.outcome.failures, QStringList {QStringLiteral("C: ") + reason});
        QCOMPARE(contentsOf(decoy), QByteArray(3000, 'd'));
        // The chosen folder and its neighbour are where the exchange left them.
        const QString real = theItemItself ? a : link;
        QCOMPARE(contentsOf(real + QStringLiteral("/B/") + (theItemItself ? QStringLiteral("C2") : QStringLiteral("C"))
                            + QStringLiteral("/chosen.bin")),
                 QByteArray(2000, 'c'));
        QCOMPARE(contentsOf(real + QStringLiteral("/B/") + (theItemItself ? QStringLiteral("C") : QStringLiteral("C2"))
                            + QStringLiteral("/other.bin")),
                 QByteArray(1000, 'o'));
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash/info")).isEmpty());
        Q_UNUSED(chosen);
        Q_UNUSED(other);
    }

    // A run counts what each item held as it moved, not what a scan found:
    // a cache that shrank since and one that grew are counted as they went.
    void aRunCountsWhatEachItemHeldAsItMoved()
    {
        test::TestHome home;
        const QString shrunk = home.write(QStringLiteral(".cache/thumbnails/large/a.png"), QByteArray(300'000, 's'));
        const QString grown = home.write(QStringLiteral(".cache/pip/http/b"), QByteArray(20'000, 'g'));
        const QString shrunkFolder = home.cacheHome() + QStringLiteral("/thumbnails");
        const QString grownFolder = home.cacheHome() + QStringLiteral("/pip");
        const uint64_t foundShrunk = FileTreeWalker::allocatedSize(shrunkFolder);
        const uint64_t foundGrown = FileTreeWalker::allocatedSize(grownFolder);
        QVERIFY(QFile::remove(shrunk));
        home.write(QStringLiteral(".cache/pip/http/c"), QByteArray(900'000, 'g'));
        const uint64_t nowShrunk = FileTreeWalker::allocatedSize(shrunkFolder);
        const uint64_t nowGrown = FileTreeWalker::allocatedSize(grownFolder);
        QVERIFY(nowShrunk < foundShrunk && nowGrown > foundGrown);

        QList<uint64_t> movedBytes;
        const Run run = runMoves({itemAt(shrunkFolder, foundShrunk), itemAt(grownFolder, foundGrown)},
                                 QList<InUseGuard::OpenApp> {}, [&movedBytes](const TrashService::Event& e) {
                                     if (e.kind == TrashService::Event::Kind::moved)
                                         movedBytes << e.bytes;
                                 });
        QCOMPARE(run.outcome.movedCount, 2);
        QCOMPARE(movedBytes, (QList<uint64_t> {nowShrunk, nowGrown}));
        QCOMPARE(run.outcome.movedBytes, nowShrunk + nowGrown);
        QCOMPARE(FileTreeWalker::allocatedSize(home.dataHome() + QStringLiteral("/Trash/files/pip")), nowGrown);
    }

    // A move stopped at any point, as when the program is killed (here: a
    // process of its own, killed between two steps of its move), never
    // leaves a record half written where file managers read them. What it
    // leaves is known for Sprylo's by the staged file it was linked from,
    // and the next reading of the Trash clears it, so the item, moved again,
    // is listed once and can be put back. Nothing in files/ is touched.
    void aMoveStoppedAtAnyPointLeavesNoBrokenRecord_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("before anything") << int(test::MoveStep::recordStarting);
        QTest::newRow("record started") << int(test::MoveStep::recordStarted);
        QTest::newRow("record written") << int(test::MoveStep::recordPlacing);
        QTest::newRow("record in place") << int(test::MoveStep::recordPlaced);
        QTest::newRow("item moved") << int(test::MoveStep::itemMoved);
    }
    void aMoveStoppedAtAnyPointLeavesNoBrokenRecord()
    {
        QFETCH(int, step);
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        // Already in the Trash: an item with its record, and a stray item without one.
        const QString earlier = home.write(QStringLiteral("earlier.txt"), "moved last week");
        QVERIFY(test::moveToTrash(earlier).ok());
        home.write(QStringLiteral(".local/share/Trash/files/stray"), "no record");
        const QString item = home.write(QStringLiteral("Downloads/report.pdf"), "the report");

        QCOMPARE(movedUntilKilled(item, test::MoveStep(step)), SIGKILL);
        // The item is in one place, and every record a reader can see is whole.
        const bool inTrash = QFile::exists(trash + QStringLiteral("/files/report.pdf"));
        QVERIFY(QFile::exists(item) != inTrash);
        const QDir info(trash + QStringLiteral("/info"));
        for (const QString& name : info.entryList(QDir::Files | QDir::Hidden)) {
            if (!name.endsWith(QLatin1String(".trashinfo")))
                continue;
            const QByteArray record = contentsOf(info.filePath(name));
            QVERIFY2(record.startsWith("[Trash Info]\nPath=/") && record.count('\n') == 3 && record.contains("\nDeletionDate="),
                     qPrintable(name));
        }
        QCOMPARE(test::TrashCli::complaints(home.path()), QStringList {});

        // The process that moved is gone: the next reading of the Trash
        // clears what it left.
        TrashService::contents(test::TestHome::ownOtherTrashes());
        if (!inTrash) {
            const Run again = runMoves({itemAt(item)});
            QCOMPARE(again.outcome.movedCount, 1);
        }
        QCOMPARE(test::TrashCli::listedPaths(home.path()), (QStringList {item, earlier}));
        QCOMPARE(test::TrashCli::complaints(home.path()), QStringList {});
        QCOMPARE(info.entryList(QDir::Files | QDir::Hidden),
                 (QStringList {QStringLiteral("earlier.txt.trashinfo"), QStringLiteral("report.pdf.trashinfo")}));
        QCOMPARE(QDir(trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList {QStringLiteral("earlier.txt"), QStringLiteral("report.pdf"), QStringLiteral("stray")}));
        QVERIFY(test::TrashCli::restoreFirstIn(home.path() + QStringLiteral("/Downloads")));
        QCOMPARE(contentsOf(item), QByteArray("the report"));
    }

    // Another Sprylo (the window and `--diagnose` at once) between placing
    // a record and moving its item: a reading of the Trash here leaves the
    // record alone. Once that process is gone (killed), the move is known
    // to have stopped, and the record it left is cleared.
    void aMoveUnderWayInAnotherProcessKeepsItsRecordUntilThatProcessIsGone()
    {
        test::TestHome home;
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        const QString item = home.write(QStringLiteral("Downloads/report.pdf"), "the report");
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t mover = ::fork();
        QVERIFY(mover >= 0);
        if (mover == 0) {
            ::close(ready[0]);
            const test::MoveSteps waiting([fd = ready[1]](test::MoveStep step) {
                if (step == test::MoveStep::recordPlaced) {
                    const char c = 1;
                    (void)::write(fd, &c, 1);
                    while (true)
                        ::pause();
                }
            });
            test::moveToTrash(item);
            ::_exit(1);
        }
        ::close(ready[1]);
        char c = 0;
        const ssize_t got = ::read(ready[0], &c, 1);
        ::close(ready[0]);
        if (got != 1) {
            ::kill(mover, SIGKILL);
            ::waitpid(mover, nullptr, 0);
        }
        QCOMPARE(got, ssize_t(1));
        const QString record = trash + QStringLiteral("/info/report.pdf.trashinfo");
        QVERIFY(QFile::exists(record));

        TrashService::contents(test::TestHome::ownOtherTrashes());
        const bool keptWhileRunning = QFile::exists(record);
        ::kill(mover, SIGKILL);
        QCOMPARE(::waitpid(mover, nullptr, 0), mover);
        QVERIFY(keptWhileRunning);

        TrashService::contents(test::TestHome::ownOtherTrashes());
        QVERIFY(!QFile::exists(record));
        QCOMPARE(QDir(trash + QStringLiteral("/info")).entryList(QDir::Files | QDir::Hidden), QStringList {});
        QCOMPARE(contentsOf(item), QByteArray("the report"));
    }

    // A record whose item is not in files/ is how every Trash writer's move
    // looks for a moment (the record is written first), and one that never
    // finishes looks the same. Nothing shows it is Sprylo's, so it is never
    // touched, however old: not by a reading of the Trash, not by emptying
    // it. When the writer goes on, its item can be put back.
    void anotherProgramsRecordWithoutItsItemIsNeverTouched()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        const QString item = home.write(QStringLiteral("Downloads/report.pdf"), "the report");
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("old.txt"), "old")).ok());
        // What trash-put has written when it is held just before its rename.
        const QString record = test::FixtureTree::writeFile(trash + QStringLiteral("/info/report.pdf.trashinfo"),
                                                            "[Trash Info]\nPath=" + Trash::encodedPath(QFile::encodeName(item))
                                                                + "\nDeletionDate=2026-01-01T10:00:00\n");
        setModified(record, QDateTime::currentDateTime().addDays(-1));

        TrashService::contents(test::TestHome::ownOtherTrashes());
        QVERIFY(QFile::exists(record));
        const TrashService::EmptyResult emptied = emptyAsRead();
        QCOMPARE(emptied.error, std::nullopt);
        QCOMPARE(emptied.movesUnderWay, 1);
        QCOMPARE(emptied.removedItems, 1); // old.txt
        QVERIFY(QFile::exists(record));
        QVERIFY(QDir(trash + QStringLiteral("/files")).isEmpty());
        // What emptying leaves is not space it frees: the Trash reads as
        // holding nothing to empty.
        const TrashService::Contents left = TrashService::contents(test::TestHome::ownOtherTrashes());
        QCOMPARE(left.homeBytes, std::optional<uint64_t>(0));
        QCOMPARE(left.homeItems, 0);

        QVERIFY(QFile::rename(item, trash + QStringLiteral("/files/report.pdf")));
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {item});
        QVERIFY(test::TrashCli::restoreFirstIn(home.path() + QStringLiteral("/Downloads")));
        QCOMPARE(contentsOf(item), QByteArray("the report"));
    }

    // Nothing on another mount is moved or removed. A folder holding a
    // tmpfs and a bind mount of a folder from outside the home folder stays
    // where it is, with the reason. Put in the Trash by another program, it
    // stays there when the Trash is emptied, with everything mounted inside
    // it untouched, and the user is told which item and where to unmount;
    // unmounted, it goes at the next emptying.
    void nothingOnAnotherMountIsMovedOrRemoved()
    {
        QVERIFY(test::TrashCli::available());
        test::TestHome home;
        test::FixtureTree outside;
        for (int i = 0; i < 20; ++i)
            outside.write(QStringLiteral("data/f%1").arg(i), "outside the home folder");
        const QString projects = home.path() + QStringLiteral("/projects");
        home.write(QStringLiteral("projects/notes.txt"), "mine");
        QVERIFY(QDir().mkpath(projects + QStringLiteral("/bound")) && QDir().mkpath(projects + QStringLiteral("/scratch")));
        test::ScopedBindMount bound(outside.path(QStringLiteral("data")), projects + QStringLiteral("/bound"));
        test::ScopedTmpfs scratch("1m", projects + QStringLiteral("/scratch"));
        if (!bound.mounted() || !scratch.mounted())
            QSKIP(test::PrivateMounts::refusal());
        for (int i = 0; i < 10; ++i)
            test::FixtureTree::writeFile(scratch.path() + QStringLiteral("/t%1").arg(i), "on the tmpfs");
        const auto filesIn = [](const QString& folder) { return QDir(folder).entryList(QDir::Files).size(); };

        const QString reason = QStringLiteral("it has another drive mounted inside it at ~/projects/bound; unmount it first");
        QCOMPARE(TrashService::refusal(itemAt(projects), {}, OpenFiles {}, home.path()), std::optional<QString>(reason));
        QCOMPARE(TrashService::refusal(itemAt(scratch.path()), {}, OpenFiles {}, home.path()),
                 std::optional<QString>(QStringLiteral("another drive is mounted on it at ~/projects/scratch; unmount it first")));
        const Run run = runMoves({itemAt(projects)});
        QCOMPARE(run.outcome.movedCount, 0);
        QCOMPARE(run.outcome.failures, QStringList {QStringLiteral("projects: ") + reason});
        QCOMPARE(filesIn(projects + QStringLiteral("/bound")), 20);

        // A file manager moved it anyway (the mounts go with it), beside an item of Sprylo's.
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("old.txt"), "old")).ok());
        const QString inTrash = trash + QStringLiteral("/files/projects");
        QVERIFY(QFile::rename(projects, inTrash));
        bound.movedTo(inTrash + QStringLiteral("/bound"));
        scratch.movedTo(inTrash + QStringLiteral("/scratch"));
        test::FixtureTree::writeFile(trash + QStringLiteral("/info/projects.trashinfo"),
                                     "[Trash Info]\nPath=" + QFile::encodeName(projects) + "\nDeletionDate=2026-01-01T10:00:00\n");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
        const std::optional<StorageError> error = emptyAsRead().error;
        QVERIFY(error);
        // Its own files are gone already, and the item beside it; the user is told so, and what stays.
        QVERIFY2(QRegularExpression(QStringLiteral("^Emptied 1 item from the Trash and freed .+?\\. "
                                                   "“projects” was only partly emptied: another drive is mounted inside it at "
                                                   "~/\\.local/share/Trash/files/projects/(bound|scratch), so that drive and "
                                                   "the folders that lead to it stay in the Trash\\. The rest of it is "
                                                   "deleted\\. Unmount it, then empty the Trash again\\.$"))
                     .match(error->localizedDescription())
                     .hasMatch(),
                 qPrintable(error->localizedDescription()));
        QVERIFY(!QFile::exists(inTrash + QStringLiteral("/notes.txt")));
        QCOMPARE(filesIn(outside.path(QStringLiteral("data"))), 20);
        QCOMPARE(filesIn(scratch.path()), 10);
        QCOMPARE(test::TrashCli::listedPaths(home.path()), QStringList {projects});
        QVERIFY(!QFile::exists(trash + QStringLiteral("/files/old.txt")));
        // What stays is still in the Trash, to be emptied again.
        QCOMPARE(TrashService::contents(test::TestHome::ownOtherTrashes()).homeItems, 1);

        // Unmounted, as the sentence asks: the next emptying takes it.
        QCOMPARE(::umount2(QFile::encodeName(bound.path()).constData(), MNT_DETACH), 0);
        QCOMPARE(::umount2(QFile::encodeName(scratch.path()).constData(), MNT_DETACH), 0);
        QCOMPARE(emptyAsRead().error, std::nullopt);
        QVERIFY(test::TrashCli::listedPaths(home.path()).isEmpty());
        QCOMPARE(filesIn(outside.path(QStringLiteral("data"))), 20);
    }

    void runningAppsTakenForEachItemWhenNotGiven()
    {
        test::TestHome home;
        const QString cache = home.write(QStringLiteral(".cache/org.example.viewer/thumbs"), "x");
        TrashController::Options options;
        options.inUse.apps = [] {
            return QList<InUseGuard::OpenApp> {{QStringLiteral("Viewer"), QStringLiteral("org.example.viewer"), std::nullopt, {}}};
        };
        const Run run = runMoves({itemAt(cache)}, std::nullopt, {}, options);
        QCOMPARE(run.outcome.failures,
                 QStringList {QStringLiteral("thumbs: Viewer is open and may be using it. Quit Viewer, then try again")});
        QVERIFY(QFile::exists(cache));
    }

    void measuringAndEmptying()
    {
        test::TestHome home;
        const auto read = [] { return TrashService::contents(test::TestHome::ownOtherTrashes()); };
        QCOMPARE(read().homeBytes, std::optional<uint64_t>(0));
        QVERIFY(read().hiddenNames.isEmpty());
        for (const char* name : {".b", ".a", ".DS_Store", "visible"})
            QVERIFY(test::moveToTrash(home.write(QString::fromLatin1(name), QByteArray(10000, 'x'))).ok());
        QCOMPARE(read().hiddenNames, (QStringList {QStringLiteral(".a"), QStringLiteral(".b")}));
        QVERIFY(read().homeBytes.value_or(0) >= 4 * 10000);
        QCOMPARE(emptyAsRead().error, std::nullopt);
        QCOMPARE(read().homeBytes, std::optional<uint64_t>(0));
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
    }

    // A Trash that is a link, or whose files/ or info/ is, is not emptied,
    // and the sentence says why; the system's reason goes to the log.
    void aTrashThatIsALinkIsNotEmptiedAndSaysSo_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("the Trash") << QString();
        QTest::newRow("its files") << QStringLiteral("/files");
        QTest::newRow("its records") << QStringLiteral("/info");
    }
    void aTrashThatIsALinkIsNotEmptiedAndSaysSo()
    {
        QFETCH(QString, link);
        test::TestHome home;
        const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
        const QString kept = home.write(QStringLiteral("elsewhere/kept.txt"), "mine");
        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")) && QDir().mkpath(trash + QStringLiteral("/info")));
        QVERIFY(QDir(trash + link).removeRecursively());
        QVERIFY(QFile::link(elsewhere, trash + link));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: .+")));
        QCOMPARE(emptyAsRead().error,
                 StorageError::trashFailed(QStringLiteral(
                     "Sprylo couldn’t empty the Trash: its folder is a link to somewhere else, so Sprylo won’t use it.")));
        QVERIFY(QFile::exists(kept));
        QCOMPARE(TrashService::contents(test::TestHome::ownOtherTrashes()).homeBytes, std::nullopt);
    }

    // What a reading of the Trash saw is what emptying holds to, on every
    // disk. Moved away and replaced since by another program's new Trash,
    // holding what the user never saw, a Trash is left as it is and the
    // user told so, while the others are emptied.
    void emptyingHoldsToTheTrashesThatWereSeen_data()
    {
        QTest::addColumn<bool>("home"); // the home Trash replaced, else the other disk's
        QTest::newRow("the home Trash replaced") << true;
        QTest::newRow("another disk's Trash replaced") << false;
    }
    void emptyingHoldsToTheTrashesThatWereSeen()
    {
        QFETCH(bool, home);
        test::ScopedTmpfs volume("4m");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        test::TestHome testHome;
        const QString homeTrash = Trash::homeTrash();
        QVERIFY(test::moveToTrash(testHome.write(QStringLiteral("seen at home.txt"), QByteArray(20'000, 'h'))).ok());
        const Trash::MoveResult moved = test::moveToTrash(
            test::FixtureTree::writeFile(volume.path() + QStringLiteral("/seen there.txt"), "there"));
        QVERIFY(moved.ok());
        const QString other = QFile::decodeName(moved.trashDir);
        const TrashService::Contents seen = TrashService::contents({other});
        QCOMPARE(seen.trashes.size(), 2);

        const QString replaced = home ? homeTrash : other;
        QVERIFY(QDir().rename(replaced, replaced + QStringLiteral(" moved away")));
        const QString newItem = test::FixtureTree::writeFile(replaced + QStringLiteral("/files/never shown.txt"),
                                                             "another program's");
        test::FixtureTree::writeFile(replaced + QStringLiteral("/info/never shown.txt.trashinfo"),
                                     "[Trash Info]\nPath=/elsewhere/never%20shown.txt\nDeletionDate=2026-01-01T10:00:00\n");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: ")));
        const TrashService::EmptyResult result = TrashService::emptyTrash(seen.trashes);
        QVERIFY(QFile::exists(newItem));
        QCOMPARE(result.removedItems, 1);
        QVERIFY(result.freedBytes > 0);
        QVERIFY(result.error);
        const QString which = home ? QStringLiteral("the Trash on this disk") : QStringLiteral("the Trash at ") + other;
        QCOMPARE(result.error->localizedDescription(),
                 QStringLiteral("Emptied 1 item from the Trash and freed %1. Sprylo left %2 as it is and deleted nothing in it: "
                                "the folder there now isn’t the Trash Sprylo showed. It was moved or replaced since Sprylo "
                                "looked at it; see what it holds, then empty it again.")
                     .arg(ByteFormat::diskBytes(result.freedBytes), which));
        // What was seen is untouched where it went; the other Trash is emptied.
        QCOMPARE(QDir(replaced + QStringLiteral(" moved away/files")).entryList(QDir::Files).size(), 1);
        QVERIFY(QDir((home ? other : homeTrash) + QStringLiteral("/files")).isEmpty());
    }

    // An item the system won't let go (marked immutable: it takes root to
    // make one, so the kernel's answer for one, EPERM, is given in its
    // place) stays, and the rest goes: the user learns what was emptied and
    // freed, which item stayed, named as it shows, and why.
    void anItemThatCannotBeRemovedIsNamedAfterWhatWasEmptied()
    {
        test::TestHome home;
        const QString locked = home.write(QStringLiteral(".lo\ncked"), QByteArray(30'000, 'l'));
        QVERIFY(test::moveToTrash(home.write(QStringLiteral("big.iso"), QByteArray(2'000'000, 'b'))).ok());
        QVERIFY(test::moveToTrash(locked).ok());
        const QString files = Trash::homeTrash() + QStringLiteral("/files");
        struct stat big {};
        QCOMPARE(::lstat(QFile::encodeName(files + QStringLiteral("/big.iso")).constData(), &big), 0);
        const uint64_t bigBytes = uint64_t(big.st_blocks) * 512;
        const test::SystemCalls::RefusedRemoval immutable(".lo\ncked");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not empty the Trash: .+")));
        const TrashService::EmptyResult result = emptyAsRead();
        QCOMPARE(result.removedItems, 1);
        QVERIFY2(result.freedBytes > bigBytes && result.freedBytes < bigBytes + 16'384, // the item and its record
                 qPrintable(QString::number(result.freedBytes)));
        QCOMPARE(result.error->localizedDescription(),
                 QStringLiteral("Emptied 1 item from the Trash and freed %1. “.lo⏎cked” was left in the Trash: the system "
                                "doesn’t allow deleting it (it may be marked immutable).")
                     .arg(ByteFormat::diskBytes(result.freedBytes)));
        QCOMPARE(QDir(files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral(".lo\ncked")});
        QVERIFY(QFile::exists(Trash::homeTrash() + QStringLiteral("/info/.lo\ncked.trashinfo")));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestTrashService)
#include "tst_TrashService.moc"
