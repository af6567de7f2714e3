// The Clean up tab against the disk: what its rows, its selection bar, its
// question and its result say a move frees, what it lists through a link,
// and a cache made again after it was cleared. The home lies on a file
// system of its own (a private tmpfs), so df tells what emptying the Trash
// gave back; what a row lists is compared with a measurement made afresh
// by the test itself (every name of every file looked at, nothing taken
// from the program). Images of the tab go to the build folder (screens/).
#include "UI/Storage/StorageView.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Services/AppNavigator.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/SelectionBar.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/TrashRunBar.h"

#include "FakeAlertPresenter.h"
#include "Patience.h"
#include "PrivateMounts.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "TrashCli.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QtTest>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;
using PhaseKind = TrashRunController::Run::Phase::Kind;

namespace {

// What removing all of `paths` at once frees, as the test measures it: the
// blocks of every file whose every name lies below them, each file once.
uint64_t freedTogether(const QStringList& paths)
{
    struct Met {
        uint64_t links = 0;
        uint64_t names = 0;
        uint64_t bytes = 0;
    };
    QHash<QPair<dev_t, ino_t>, Met> files;
    const auto look = [&files](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        Met& file = files[qMakePair(st.st_dev, st.st_ino)];
        file.links = uint64_t(st.st_nlink);
        file.bytes = uint64_t(st.st_blocks) * 512;
        ++file.names;
    };
    for (const QString& path : paths) {
        look(path);
        QDirIterator below(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (below.hasNext())
            look(below.next());
    }
    uint64_t freed = 0;
    for (const Met& file : std::as_const(files))
        if (file.names >= file.links)
            freed += file.bytes;
    return freed;
}

QString disk(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

// A home on a tmpfs of its own, and the Clean up tab over it.
struct OwnDisk {
    test::ScopedTmpfs tmpfs {"160m"};
    std::optional<test::TestHome> home;
    QString h;

    OwnDisk()
    {
        if (!tmpfs.mounted())
            return;
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmpfs.path()));
        home.emplace();
        temporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temporary);
        h = home->path();
    }
    bool mounted() const { return tmpfs.mounted() && h.startsWith(tmpfs.path()); }
    QString at(const QString& relative) const { return h + QLatin1Char('/') + relative; }
};

struct Tab {
    test::StorageTestEngine fixture;
    std::unique_ptr<Settings> settings;
    AppNavigator navigator;
    std::unique_ptr<StorageView> view;

    Tab(const QString& home, const QList<CleanupRule>& rules)
        : fixture(home)
        , settings(test::iniSettings(home + QStringLiteral("/.config/test.conf")))
    {
        fixture.sources.rules = [rules](const QString&) { return rules; };
        fixture.sources.startupVolume = [] { return VolumeCapacity::startupVolume(); };
    }

    StorageEngine& open(QSize size = {900, 1400})
    {
        StorageEngine& engine = fixture.make();
        view = std::make_unique<StorageView>(
            engine.parts(), navigator, *settings,
            StorageView::Sources {[] { return VolumeCapacity::startupVolume(); }, [] { return true; }});
        view->resize(size);
        Appearance::setFor(view.get(), Appearance(Appearance::Scheme::light, true)); // rows open at once
        view->show();
        settle();
        return engine;
    }

    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.engine().cleanupScan().isScanning(), test::patienceMs);
        fixture.engine().waitForIdle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The row of the item listed at `path` (the file system's place), if any.
    QModelIndex row(const QString& path) const
    {
        const QUrl url = QUrl::fromLocalFile(path);
        for (const CleanupSection* section : view->sections()) {
            const QAbstractItemModel& model = *section->list()->model();
            for (int r = 0; r < model.rowCount(section->sectionIndex()); ++r) {
                const QModelIndex rule = model.index(r, 0, section->sectionIndex());
                for (int i = 0; i < model.rowCount(rule); ++i)
                    if (model.index(i, 0, rule).data(SelectionLink::UrlRole).toUrl() == url)
                        return model.index(i, 0, rule);
            }
        }
        return {};
    }
    // Where the rows of all sections list their items.
    QStringList listed() const
    {
        QStringList places;
        for (const CleanupSection* section : view->sections()) {
            const QAbstractItemModel& model = *section->list()->model();
            for (int r = 0; r < model.rowCount(section->sectionIndex()); ++r) {
                const QModelIndex rule = model.index(r, 0, section->sectionIndex());
                for (int i = 0; i < model.rowCount(rule); ++i)
                    places << model.index(i, 0, rule).data(SelectionLink::UrlRole).toUrl().toLocalFile();
            }
        }
        return places;
    }
    const CleanupListModel& model() const { return *view->cleanupModel(); }
    QString figure(const QModelIndex& row) const { return disk(model().bytes(row)); }

    // Ticks the rows of these items.
    void tick(const QStringList& paths)
    {
        for (const QString& path : paths) {
            const QModelIndex index = row(path);
            QVERIFY2(index.isValid(), qPrintable(path));
            view->cleanupLink()->toggle(index);
        }
        settle();
    }
    // Asks to move the ticked rows (the test's alerts answer) and waits for the run to end.
    void pressMove()
    {
        view->selectionBar()->moveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.engine().trashRuns().run()
                                     && fixture.engine().trashRuns().run()->phase.kind == PhaseKind::moved,
                                 test::patienceMs);
        settle();
    }
    // Empties the Trash; what df says the disk gained.
    uint64_t emptyTrash(const QString& home)
    {
        const uint64_t before = test::dfAvailable(home);
        std::optional<std::optional<TrashBinController::Emptied>> emptied;
        fixture.emptyTrash([&emptied](auto result) { emptied = result; });
        if (!QTest::qWaitFor([&emptied] { return emptied.has_value(); }, test::patienceMs))
            return 0;
        const uint64_t after = test::dfAvailable(home);
        return after > before ? after - before : 0;
    }

    // Images of the tab with every rule open, small and large, light and dark.
    void shoot(const QString& name)
    {
        const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/screens");
        QDir().mkpath(dir);
        for (CleanupSection* section : view->sections()) {
            const QAbstractItemModel& rules = *section->list()->model();
            for (int r = 0; r < rules.rowCount(section->sectionIndex()); ++r)
                if (!model().isExpanded(rules.index(r, 0, section->sectionIndex())))
                    section->toggleExpanded(rules.index(r, 0, section->sectionIndex()));
        }
        for (const QSize size : {QSize(560, 900), QSize(1100, 1400)}) {
            view->resize(size);
            for (const Appearance appearance :
                 {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
                Appearance::setFor(view.get(), appearance);
                QTest::qWait(50); // the page lays itself out at the new width
                QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(Palette::page.resolve(appearance));
                view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                QVERIFY(image.save(QStringLiteral("%1/cleanup-%2-%3-%4.png")
                                       .arg(dir, name, size.width() < 800 ? QStringLiteral("small") : QStringLiteral("large"),
                                            QLatin1String(appearance.isDark() ? "dark" : "light"))));
            }
        }
        Appearance::setFor(view.get(), Appearance(Appearance::Scheme::light, true));
    }
};

CleanupRule catalogRule(const QString& id)
{
    for (const CleanupRule& rule : CleanupCatalog::rules())
        if (rule.id == id)
            return rule;
    return {};
}

bool hardLink(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

class TestCleanupFigures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateMounts::available())
            QSKIP(test::PrivateMounts::refusal());
    }

    // What a move frees is said before it by the rule its result is
    // measured by: a file counts once, and only where every one of its
    // names goes. Installers in Downloads (one an AppImage whose other name
    // stays in ~/Applications, one an image named twice there) and a cache
    // folder holding a file kept elsewhere and one an installer names too.
    // Every ticked row says what it frees alone; the bar, the question and
    // the result what they free together; emptying the Trash then gives
    // the disk that back, as df sees.
    void whatAMoveFreesIsSaidBeforeIt_data()
    {
        QTest::addColumn<QStringList>("ticked"); // below the home folder
        QTest::newRow("a package and an AppImage whose other name stays")
            << QStringList {"Downloads/tool_1.0_amd64.deb", "Downloads/app.AppImage"};
        QTest::newRow("the AppImage alone") << QStringList {"Downloads/app.AppImage"};
        QTest::newRow("both names of one image") << QStringList {"Downloads/disk.iso", "Downloads/disk-copy.iso"};
        QTest::newRow("one name of the image") << QStringList {"Downloads/disk.iso"};
        QTest::newRow("a cache holding files named elsewhere too") << QStringList {".cache/thumbs"};
        QTest::newRow("the cache and the installer that names one of its files")
            << QStringList {".cache/thumbs", "Downloads/both.run"};
    }
    void whatAMoveFreesIsSaidBeforeIt()
    {
        QFETCH(QStringList, ticked);
        OwnDisk own;
        QVERIFY(own.mounted());
        test::SizedFiles::write(own.at("Downloads/tool_1.0_amd64.deb"), 10'500'000, 't');
        test::SizedFiles::write(own.at("Applications/app.AppImage"), 21'000'000, 'a');
        QVERIFY(hardLink(own.at("Applications/app.AppImage"), own.at("Downloads/app.AppImage")));
        test::SizedFiles::write(own.at("Downloads/disk.iso"), 8'000'000, 'i');
        QVERIFY(hardLink(own.at("Downloads/disk.iso"), own.at("Downloads/disk-copy.iso")));
        test::SizedFiles::write(own.at(".cache/thumbs/a.bin"), 6'000'000, 'c');
        test::SizedFiles::write(own.at(".cache/thumbs/kept.bin"), 4'000'000, 'k');
        QVERIFY(hardLink(own.at(".cache/thumbs/kept.bin"), own.at("Pictures/kept.bin")));
        test::SizedFiles::write(own.at(".cache/thumbs/both.bin"), 3'000'000, 'b');
        QVERIFY(hardLink(own.at(".cache/thumbs/both.bin"), own.at("Downloads/both.run")));

        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        Tab tab(own.h, {catalogRule("downloads.installers"), test::fixedRule("thumbnails", {own.at(".cache/thumbs")})});
        StorageEngine& engine = tab.open();
        QStringList paths;
        for (const QString& relative : std::as_const(ticked))
            paths << own.at(relative);
        // Each row alone, measured afresh.
        for (const QString& path : std::as_const(paths)) {
            const QModelIndex row = tab.row(path);
            QVERIFY2(row.isValid(), qPrintable(path));
            QCOMPARE(tab.figure(row), disk(freedTogether({path})));
        }
        const uint64_t together = freedTogether(paths);
        const QString freed = disk(together);

        tab.tick(paths);
        QCOMPARE(tab.view->selectionBar()->summaryLabel()->text(), SelectionBar::summary(int(paths.size()), together));
        QVERIFY(tab.view->selectionBar()->summaryLabel()->text().endsWith(QStringLiteral(" · ") + freed));
        if (QTest::currentDataTag() == QLatin1String("a package and an AppImage whose other name stays"))
            tab.shoot(QStringLiteral("freed-selected"));
        tab.pressMove();
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().message,
                 paths.size() == 1 ? QStringLiteral("Move 1 item (%1) to the Trash?").arg(freed)
                                   : QStringLiteral("Move %1 items (%2) to the Trash?").arg(paths.size()).arg(freed));
        QTRY_VERIFY(tab.view->selectionBar()->runBar());
        QCOMPARE(tab.view->selectionBar()->runBar()->titleLabel()->text(), QStringLiteral("Moved %1 to the Trash").arg(freed));
        QCOMPARE(engine.trashRuns().run()->movedBytes, together);
        if (QTest::currentDataTag() == QLatin1String("a package and an AppImage whose other name stays"))
            tab.shoot(QStringLiteral("freed-moved"));

        // The disk gets it back once the Trash is emptied: all of it, and
        // no more than the Trash's own records besides.
        const uint64_t gained = tab.emptyTrash(own.h);
        QVERIFY2(gained >= together && gained - together < 64 * 1024,
                 qPrintable(QStringLiteral("df: %1, said: %2").arg(gained).arg(together)));
    }

    // A list made through a link is the list of where the link led: the
    // cache found through ~/.cache, a link to ~/decoy-cache, is offered as
    // ~/decoy-cache/pip, its row says so, and it is sized as it is there. With the real ~/.cache back,
    // a rescan lists the real pip cache and nothing of the decoy; a tick of
    // the row made before moves the decoy it showed, nothing else, and
    // emptying gives back what its row said.
    void aListMadeThroughALinkIsWhereItLed_data()
    {
        QTest::addColumn<bool>("rescan");
        QTest::newRow("the link swapped back, then a rescan") << true;
        QTest::newRow("the link swapped back, the row listed before it moved") << false;
    }
    void aListMadeThroughALinkIsWhereItLed()
    {
        QFETCH(bool, rescan);
        if (!test::TrashCli::available())
            QSKIP("trash-cli is not installed");
        OwnDisk own;
        QVERIFY(own.mounted());
        test::SizedFiles::write(own.at(".cache/pip/http-v2/a/b/real"), 5'000'000, 'r');
        test::SizedFiles::write(own.at("decoy-cache/pip/wheels/decoy.whl"), 3'100'000, 'd');
        QVERIFY(QDir().rename(own.at(".cache"), own.at(".cache-real")));
        QVERIFY(QFile::link(own.at("decoy-cache"), own.at(".cache")));
        const QString decoy = own.at("decoy-cache/pip");
        const QString real = own.at(".cache/pip");

        test::FakeAlertPresenter alerts(0);
        Tab tab(own.h, {catalogRule("package.pip")});
        tab.open();
        QCOMPARE(tab.listed(), QStringList {decoy});
        const QModelIndex row = tab.row(decoy);
        QCOMPARE(CleanupListModel::placeLine(tab.model().item(row)), QStringLiteral("~/decoy-cache"));
        const uint64_t decoyBytes = freedTogether({decoy});
        QCOMPARE(tab.figure(row), disk(decoyBytes));

        QVERIFY(QFile::remove(own.at(".cache")));
        QVERIFY(QDir().rename(own.at(".cache-real"), own.at(".cache")));
        if (rescan) {
            tab.view->rescanButton()->click();
            tab.settle();
            QCOMPARE(tab.listed(), QStringList {real});
            QCOMPARE(CleanupListModel::placeLine(tab.model().item(tab.row(real))), QStringLiteral("~/.cache"));
            QCOMPARE(tab.figure(tab.row(real)), disk(freedTogether({real})));
            return;
        }
        tab.tick({decoy});
        tab.pressMove();
        QCOMPARE(test::TrashCli::listedPaths(own.h), QStringList {decoy});
        QVERIFY(QFileInfo::exists(real + "/http-v2/a/b/real"));
        QCOMPARE(alerts.shown.first().message, QStringLiteral("Move 1 item (%1) to the Trash?").arg(disk(decoyBytes)));
        QCOMPARE(tab.view->selectionBar()->runBar()->titleLabel()->text(),
                 QStringLiteral("Moved %1 to the Trash").arg(disk(decoyBytes)));
        const uint64_t gained = tab.emptyTrash(own.h);
        QVERIFY2(gained >= decoyBytes && gained - decoyBytes < 64 * 1024,
                 qPrintable(QStringLiteral("df: %1, said: %2").arg(gained).arg(decoyBytes)));
    }

    // A cache made again after it was cleared is listed again without a
    // Rescan, at what it holds now: the folders the cleared items lay in
    // are followed. Beyond the number of folders followed, the Storage page
    // shown again looks.
    void aCacheMadeAgainIsListedAgain_data()
    {
        QTest::addColumn<int>("most"); // folders followed at most
        QTest::newRow("made again in a followed folder") << 64;
        QTest::newRow("made again beyond the folders followed, the page shown again") << 1;
    }
    void aCacheMadeAgainIsListedAgain()
    {
        QFETCH(int, most);
        OwnDisk own;
        QVERIFY(own.mounted());
        const QString pip = own.at(".cache/pip");
        const QString npm = own.at(".npm/_cacache");
        test::SizedFiles::write(pip + "/http-v2/a/old", 5'000'000, 'p');
        test::SizedFiles::write(npm + "/content-v2/x", 9'000'000, 'n');
        test::FakeAlertPresenter alerts(0);
        Tab tab(own.h, {test::fixedRule("package.pip", {pip}), test::fixedRule("package.npm", {npm})});
        tab.fixture.options.clearedFolders = {.quietMs = 50, .longestWaitMs = 500, .most = most};
        tab.fixture.options.lookAgainMs = 0;
        StorageEngine& engine = tab.open();
        QCOMPARE(tab.listed().size(), 2);
        tab.tick({pip, npm});
        tab.pressMove();
        QVERIFY(tab.listed().isEmpty());
        QCOMPARE(engine.cleanupSelection().cachesToReviewBytes(), uint64_t(0));
        // The folder the most space left is followed first.
        QTRY_VERIFY(!engine.cleanupScan().clearedFolders().followed().isEmpty());
        QCOMPARE(engine.cleanupScan().clearedFolders().followed().contains(own.at(".cache")), most > 1);
        QVERIFY(engine.cleanupScan().clearedFolders().followed().contains(own.at(".npm")));
        QCOMPARE(engine.cleanupScan().clearedFolders().leftUnfollowed(), most == 1);

        test::SizedFiles::write(pip + "/http-v2/b/new", 7'000'000, 'q');
        const uint64_t now = freedTogether({pip});
        if (most == 1) {
            tab.view->hide();
            tab.view->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(tab.row(pip).isValid(), test::patienceMs);
        tab.settle();
        QCOMPARE(tab.figure(tab.row(pip)), disk(now));
        QCOMPARE(engine.cleanupSelection().cachesToReviewBytes(), now);
    }
};

int main(int argc, char** argv)
{
    test::PrivateMounts::enter();
    QApplication app(argc, argv);
    TestCleanupFigures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CleanupFigures.moc"
