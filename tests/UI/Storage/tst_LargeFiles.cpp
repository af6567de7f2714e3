// The large-files card and its exact copies over a real home scan of a
// temporary home: before, during and after a scan, the twelve-row limit,
// the threshold, the skipped-folders note, and ticking extras.
#include "UI/Storage/LargeFilesCard.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Platform/Trash.h"

#include "FakeAlertPresenter.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/DuplicatesModel.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/FileRowDelegate.h"
#include "UI/Storage/LargeFilesModel.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StorageQuestions.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

using namespace sprylo;
using Threshold = StorageEngine::LargeFileThreshold;

namespace {

constexpr qint64 kLarge = 101'000'000;

// A home with 13 large files in Videos, two of them the same, and an empty Desktop.
struct LargeHome {
    test::TestHome home;
    QString copyA;
    QString copyB;

    LargeHome()
    {
        for (int i = 0; i < 11; ++i)
            test::SizedFiles::allocate(home.path() + QStringLiteral("/Videos/clip%1.mkv").arg(i, 2, 10, QLatin1Char('0')),
                                       kLarge + i * 1'000'000, QByteArray::number(i));
        copyA = test::SizedFiles::allocate(home.path() + QStringLiteral("/Videos/trip.iso"), kLarge, "same");
        copyB = test::SizedFiles::allocate(home.path() + QStringLiteral("/Videos/old/trip copy.iso"), kLarge, "same");
        QDir().mkpath(home.path() + QStringLiteral("/Desktop"));
    }
};

void scan(LargeFilesCard& card, StorageEngine& engine)
{
    card.scanButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 60000);
    engine.waitForIdle();
}

// A storage engine over `home` and its large-files card, listing files of
// 100 MB and more, on screen `width` points wide.
struct CardOnScreen {
    test::StorageTestEngine fixture;
    StorageEngine& engine;
    LargeFilesCard card;

    CardOnScreen(const QString& home, int width)
        : fixture(home)
        , engine([this]() -> StorageEngine& {
            StorageEngine& made = fixture.make();
            made.setLargeFileThreshold(Threshold::hundredMegabytes);
            return made;
        }())
        , card(engine.parts(), true)
    {
        card.resize(width, 900);
        card.show();
    }
};

QStringList names(const LargeFilesCard& card)
{
    QStringList list;
    for (int row = 0; row < card.model()->rowCount(); ++row)
        list << LargeFilesModel::name(card.model()->item(row));
    return list;
}

// Picks a size from the "Larger than" menu as a user does: a click opens it,
// a click on the entry chooses.
void choose(LargeFilesCard& card, const QString& size)
{
    QComboBox* menu = card.thresholdMenu();
    QTest::mouseClick(menu, Qt::LeftButton);
    QAbstractItemView* popup = menu->view();
    QTRY_VERIFY(popup->isVisible());
    QTest::qWait(QApplication::doubleClickInterval() + 50); // the menu takes no release that quick: it would be the opening click's
    const QRect entry = popup->visualRect(popup->model()->index(menu->findText(size), 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, entry.center());
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(menu->currentText(), size);
}

} // namespace

class TestLargeFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastUsedSaysWhereTheDateComesFrom()
    {
        const QDateTime now = QDateTime::currentDateTime();
        LargeFile file {QUrl::fromLocalFile(QStringLiteral("/h/a.mkv")), 1, now.addDays(-20), now.addDays(-2)};
        QCOMPARE(LargeFilesModel::lastUsedText(file, now), QStringLiteral("Opened 2 days ago"));
        QCOMPARE(LargeFilesModel::lastUsedToolTip(file),
                 QStringLiteral("When the file was last opened, from your desktop’s recent files."));
        file.lastOpenedDate.reset();
        QCOMPARE(LargeFilesModel::lastUsedText(file, now), QStringLiteral("Modified 2 weeks ago"));
        QVERIFY(LargeFilesModel::lastUsedToolTip(file).startsWith(
            QStringLiteral("Your desktop has no record of this file being opened")));
    }

    // Folders the scan could not read are said beside the totals, so the
    // totals are not taken for the whole home folder.
    void summarySaysWhatCouldNotBeRead_data()
    {
        QTest::addColumn<qlonglong>("unmeasured");
        QTest::addColumn<QString>("ending");
        QTest::newRow("all read") << 0LL << QStringLiteral(" in your home folder");
        QTest::newRow("one") << 1LL << QStringLiteral(" in your home folder · 1 folder couldn’t be read");
        QTest::newRow("several") << 1204LL << QStringLiteral(" in your home folder · 1,204 folders couldn’t be read");
    }
    void summarySaysWhatCouldNotBeRead()
    {
        QFETCH(qlonglong, unmeasured);
        QFETCH(QString, ending);
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        HomeScanResult result;
        result.scannedFileCount = 6004;
        result.scannedBytes = 2'000'000;
        result.unmeasuredFolderCount = unmeasured;
        const QString text = LargeFilesCard::summary(result);
        QLocale::setDefault(saved);
        QVERIFY2(text.startsWith(QStringLiteral("6,004 files, ")) && text.endsWith(ending), qPrintable(text));
    }

    // Before any scan only the header; while scanning the progress and
    // Cancel with the menu locked; then twelve rows of thirteen, the exact
    // copies above them, and "Show all 13" to open the rest.
    void scanFillsTheCard()
    {
        LargeHome h;
        test::StorageTestEngine fixture(h.home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        LargeFilesCard card(engine.parts(), true);
        QAbstractItemModelTester files(card.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        Appearance::setFor(&card, Appearance(Appearance::Scheme::light, true));
        QCOMPARE(card.scanButton()->text(), QStringLiteral("Scan Home Folder"));
        QVERIFY(!card.summaryLabel());
        QCOMPARE(card.thresholdMenu()->currentText(), QStringLiteral("100 MB"));
        QCOMPARE(card.thresholdMenu()->count(), 3);

        card.scanButton()->click();
        QVERIFY(engine.homeScans().isScanning());
        QVERIFY(!card.thresholdMenu()->isEnabled());
        QVERIFY(!card.cancelButton()->isHidden());
        QVERIFY(card.scanButton()->isHidden());
        QVERIFY(card.progressLabel());
        QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 60000);
        engine.waitForIdle();

        QCOMPARE(card.scanButton()->text(), QStringLiteral("Scan Again"));
        QVERIFY(card.thresholdMenu()->isEnabled());
        QVERIFY(card.summaryLabel()->text().endsWith(QStringLiteral(" in your home folder")));
        QCOMPARE(engine.model().homeScan()->largeFiles.size(), 13);
        QCOMPARE(card.model()->rowCount(), 12);
        QCOMPARE(card.showAllButton()->text(), QStringLiteral("Show all 13"));
        QVERIFY(!card.skippedFoldersNote()); // everything was readable
        QTRY_VERIFY(card.duplicates());
        QCOMPARE(card.duplicates()->groups().size(), 1);

        card.showAllButton()->click();
        QCOMPARE(card.model()->rowCount(), 13);
        QCOMPARE(card.showAllButton()->text(), QStringLiteral("Show fewer"));
        card.showAllButton()->click();
        QCOMPARE(card.model()->rowCount(), 12);

        // "Scan Again" with the list open starts the next result collapsed.
        card.showAllButton()->click();
        scan(card, engine);
        QVERIFY(!card.showsAll());
        QCOMPARE(card.model()->rowCount(), 12);

        // A click on a row's box ticks its file, a second click unticks it.
        card.resize(800, 900);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QModelIndex first = card.model()->index(0);
        auto* delegate = qobject_cast<FileRowDelegate*>(card.list()->itemDelegate());
        const QPoint box = delegate->layout(first, card.list()->visualRect(first)).box.center().toPoint();
        QTest::mouseClick(card.list()->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {card.model()->item(first).url});
        QVERIFY(card.link()->selectionModel()->isSelected(first));
        QTest::mouseClick(card.list()->viewport(), Qt::LeftButton, {}, box);
        QVERIFY(engine.cleanupSelection().selection().isEmpty());
    }

    // Choosing a threshold changes the text at once and rescans nothing.
    void thresholdChoiceOnlyRenamesTheEmptyList()
    {
        test::TestHome home;
        test::SizedFiles::write(home.path() + QStringLiteral("/Documents/small.txt"), 10'000);
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        LargeFilesCard card(engine.parts(), true);
        scan(card, engine);
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 100 MB."));
        card.thresholdMenu()->setCurrentIndex(2);
        Q_EMIT card.thresholdMenu()->activated(2);
        QCOMPARE(engine.largeFileThreshold(), Threshold::gigabyte);
        QVERIFY(!engine.homeScans().isScanning());
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 1 GB."));
    }

    // The list follows the chosen size at once, the exact copies too. Below
    // the size the last scan looked for, the card says what that scan covered
    // and that a new scan finds the smaller files: it never says "no files"
    // of sizes nobody looked for.
    void theListFollowsTheChosenSize()
    {
        test::TestHome home;
        test::SizedFiles::allocate(home.path() + QStringLiteral("/Videos/talk.mkv"), 230'000'000, "talk");
        test::SizedFiles::allocate(home.path() + QStringLiteral("/Downloads/trip.iso"), 110'000'000, "trip");
        test::SizedFiles::allocate(home.path() + QStringLiteral("/Downloads/old/trip copy.iso"), 110'000'000, "trip");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        LargeFilesCard card(engine.parts(), true);
        card.resize(800, 700);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.thresholdMenu()->currentText(), QStringLiteral("500 MB"));
        scan(card, engine);
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 500 MB."));
        QVERIFY(!card.narrowerScanLabel());

        choose(card, QStringLiteral("100 MB"));
        QCOMPARE(engine.largeFileThreshold(), Threshold::hundredMegabytes);
        QVERIFY(!engine.homeScans().isScanning());
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 500 MB."));
        QCOMPARE(card.narrowerScanLabel()->text(),
                 QStringLiteral("The last scan looked for files larger than 500 MB. Scan again to find those larger than 100 MB."));

        test::SizedFiles::allocate(home.path() + QStringLiteral("/Videos/film.mkv"), 520'000'000, "film");
        scan(card, engine);
        QCOMPARE(names(card).mid(0, 2), (QStringList {QStringLiteral("film.mkv"), QStringLiteral("talk.mkv")}));
        QCOMPARE(names(card).size(), 4);
        QVERIFY(!card.narrowerScanLabel());
        QTRY_VERIFY(card.duplicates());

        choose(card, QStringLiteral("500 MB"));
        QCOMPARE(names(card), QStringList {QStringLiteral("film.mkv")});
        QVERIFY(!card.duplicates());
        QVERIFY(!card.noFilesLabel() && !card.narrowerScanLabel() && !card.showAllButton());
        choose(card, QStringLiteral("1 GB"));
        QCOMPARE(card.model()->rowCount(), 0);
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 1 GB."));
        choose(card, QStringLiteral("100 MB"));
        QCOMPARE(names(card).size(), 4);
        QCOMPARE(card.duplicates()->groups().size(), 1);
        QVERIFY(!engine.homeScans().isScanning());
    }

    // The note shows only for a scan that left folders out, on a page that asks for it.
    void skippedFoldersNote_data()
    {
        QTest::addColumn<bool>("fullAccess");
        QTest::addColumn<bool>("pageAsks");
        QTest::addColumn<bool>("note");
        QTest::newRow("left out, asked") << false << true << true;
        QTest::newRow("left out, not asked") << false << false << false;
        QTest::newRow("nothing left out") << true << true << false;
    }
    void skippedFoldersNote()
    {
        QFETCH(bool, fullAccess);
        QFETCH(bool, pageAsks);
        QFETCH(bool, note);
        test::TestHome home;
        QDir().mkpath(home.path() + QStringLiteral("/Desktop"));
        test::StorageTestEngine fixture(home.path());
        fixture.sources.hasFullAccess = [fullAccess] { return fullAccess; };
        StorageEngine& engine = fixture.make();
        LargeFilesCard card(engine.parts(), pageAsks);
        scan(card, engine);
        QCOMPARE(card.skippedFoldersNote() != nullptr, note);
        card.setShowsSkippedFoldersNote(!pageAsks);
        QCOMPARE(card.skippedFoldersNote() != nullptr, !fullAccess && !pageAsks);
    }

    // "Select extras" adds every extra and never a kept copy; a second press changes nothing.
    void selectExtrasAddsOnlyExtras()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const QDateTime when = QDateTime::currentDateTime();
        auto file = [&](const char* name, uint64_t bytes) {
            return LargeFile {QUrl::fromLocalFile(QStringLiteral("/data/") + QLatin1String(name)), bytes, when, {}};
        };
        const DuplicateGroup one {{file("keep1.iso", 300), file("Downloads/x1.iso", 300), file("x1b.iso", 300)}, 600};
        const DuplicateGroup two {{file("keep2.mov", 200), file("Videos/x2.mov", 200)}, 150};
        const QUrl other = QUrl::fromLocalFile(QStringLiteral("/h/other"));
        engine.cleanupSelection().setSelection({other, one.files[1].url});

        DuplicatesSection section({one, two}, engine.parts());
        QCOMPARE(section.freesLabel()->text(), QStringLiteral("removing the extras frees 1 KB")); // the groups' 750 bytes
        QAbstractItemModelTester tester(section.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndexList extras = section.model()->extraRows();
        QCOMPARE(extras.size(), 3);
        QCOMPARE(extras[1].data(Qt::AccessibleTextRole).toString(), QStringLiteral("Select the copy of x1b.iso in /data"));
        QCOMPARE(extras[0].data(Qt::AccessibleTextRole).toString(), QStringLiteral("Select the copy of x1.iso in /data/Downloads"));
        QCOMPARE(section.link()->state(extras[0]), SelectionBox::State::all); // already ticked
        QCOMPARE(section.link()->state(extras[1]), SelectionBox::State::none);
        QVERIFY(!(section.model()->index(0).flags() & Qt::ItemIsUserCheckable)); // the kept copy has no box
        section.selectExtrasButton()->click();
        const QSet<ItemUrl> expected {other, one.files[1].url, one.files[2].url, two.files[1].url};
        QCOMPARE(engine.cleanupSelection().selection(), expected);
        section.selectExtrasButton()->click();
        QCOMPARE(engine.cleanupSelection().selection(), expected);
        for (const QModelIndex& extra : extras)
            QCOMPARE(section.link()->state(extra), SelectionBox::State::all);
        QCOMPARE(section.link()->state(section.model()->index(0)), SelectionBox::State::none);
    }

    // A large file that moves to the Trash takes out its own row and nothing
    // else: no reset and no other row drawn again in the large files (its own
    // box follows the move); its group of copies, left with one, leaves the
    // copies' list in one removal.
    void aMovedFileTakesOutItsRowsAlone()
    {
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        LargeHome h;
        test::StorageTestEngine fixture(h.home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        LargeFilesCard card(engine.parts(), true);
        scan(card, engine);
        QTRY_VERIFY(card.duplicates());
        card.showAllButton()->click();
        LargeFilesModel& files = *card.model();
        DuplicatesModel& copies = *card.duplicates()->model();
        QCOMPARE(files.rowCount(), 13);
        QCOMPARE(copies.rowCount(), 2);
        const QUrl copy = QUrl::fromLocalFile(h.copyB);
        const int row = files.rowOf(copy.toString());
        QVERIFY(row >= 0);
        card.link()->toggle(files.index(row));
        QCOMPARE(engine.cleanupSelection().selection(), QSet<ItemUrl> {copy});

        QSignalSpy resets(&files, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&files, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&files, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&files, &QAbstractItemModel::dataChanged);
        QSignalSpy copiesReset(&copies, &QAbstractItemModel::modelReset);
        QSignalSpy copiesRemoved(&copies, &QAbstractItemModel::rowsRemoved);
        StorageQuestions::moveSelectionToTrash(engine);
        QTRY_COMPARE_WITH_TIMEOUT(files.rowCount(), 12, 10000);
        engine.waitForIdle();
        QCoreApplication::processEvents();
        QVERIFY(!QFile::exists(h.copyB));

        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 0);
        int progress = 0;
        for (const QList<QVariant>& signal : std::as_const(changed)) {
            QCOMPARE(signal.at(2).value<QList<int>>(), QList<int> {TrashStatusRole});
            QCOMPARE(signal.at(0).value<QModelIndex>().row(), row);
            QCOMPARE(signal.at(1).value<QModelIndex>().row(), row);
            ++progress;
        }
        QVERIFY(progress > 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), row);
        QCOMPARE(removed.first().at(2).toInt(), row);
        QCOMPARE(files.rowOf(copy.toString()), -1);
        QCOMPARE(copiesReset.count(), 0);
        QCOMPARE(copiesRemoved.count(), 1);
        QCOMPARE(copies.rowCount(), 0);
        QVERIFY(!card.duplicates());
    }

    // The card's "N files, X in your home folder" follows what Sprylo moves
    // and empties: a moved file stays in the home folder, in its Trash, which
    // the scan counts (with the record of the move); emptying the Trash takes
    // it off, a file with two names once it leaves with its last name. After
    // emptying, the line says what a fresh scan says.
    void theSummaryFollowsMovesAndEmptying_data()
    {
        QTest::addColumn<QStringList>("moved");
        QTest::addColumn<bool>("leaves"); // a file leaves the line once the Trash is emptied
        QTest::newRow("a large file") << QStringList {"Videos/film.mkv"} << true;
        QTest::newRow("one name of a file with two") << QStringList {"Videos/a.iso"} << false;
        QTest::newRow("both names of a file") << QStringList {"Videos/a.iso", "Videos/b.iso"} << true;
        QTest::newRow("nothing, the Trash emptied alone") << QStringList {} << false;
    }
    void theSummaryFollowsMovesAndEmptying()
    {
        QFETCH(QStringList, moved);
        QFETCH(bool, leaves);
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        test::TestHome home;
        const QString h = home.path();
        test::SizedFiles::allocate(h + "/Videos/film.mkv", kLarge, "film");
        test::SizedFiles::allocate(h + "/Videos/a.iso", kLarge + 2'000'000, "linked");
        QVERIFY(::link(QFile::encodeName(h + "/Videos/a.iso").constData(), QFile::encodeName(h + "/Videos/b.iso").constData()) == 0);
        home.write("Documents/notes.txt", QByteArray(300'000, 'n'));
        // What the Trash held before the scan, which the scan counts.
        QVERIFY(Trash::ensureHomeTrash());
        home.write(".local/share/Trash/files/old.bin", QByteArray(2'000'000, 'o'));
        home.write(".local/share/Trash/info/old.bin.trashinfo",
                   "[Trash Info]\nPath=" + QFile::encodeName(h) + "/old.bin\nDeletionDate=2026-01-01T00:00:00\n");

        CardOnScreen shown(h, 700);
        auto& [fixture, engine, card] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        scan(card, engine);
        QVERIFY(card.summaryLabel());
        const HomeScanResult before = *engine.model().homeScan();
        QCOMPARE(card.summaryLabel()->text(), LargeFilesCard::summary(before));

        if (!moved.isEmpty()) {
            QSet<ItemUrl> urls;
            for (const QString& name : std::as_const(moved))
                urls.insert(QUrl::fromLocalFile(h + "/" + name));
            engine.cleanupSelection().setSelection(urls);
            StorageQuestions::moveSelectionToTrash(engine);
            QTRY_VERIFY_WITH_TIMEOUT(!engine.trashRuns().isMoving() && !QFile::exists(h + "/" + moved.first()), 30000);
            engine.waitForIdle();
            QCoreApplication::processEvents();
            // What moved lies in the home Trash, which the scan counts: the
            // home holds what it held, each file once, and the Trash a
            // record of each move more (the files the engines made are empty).
            HomeScanResult expected = before;
            expected.scannedBytes = test::du(h);
            expected.scannedFileCount = before.scannedFileCount + moved.size();
            QTRY_COMPARE(engine.model().homeScan()->scannedBytes, expected.scannedBytes);
            QTRY_COMPARE(card.summaryLabel()->text(), LargeFilesCard::summary(expected));
        }

        QTRY_VERIFY_WITH_TIMEOUT(engine.trashBin().bytes() && *engine.trashBin().bytes() > 0, 10000);
        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value() && result->has_value(), 30000);
        QTRY_COMPARE(engine.trashBin().bytes(), std::optional(uint64_t(0)));
        engine.waitForIdle();

        test::StorageTestEngine freshFixture(h);
        StorageEngine& fresh = freshFixture.make();
        fresh.setLargeFileThreshold(Threshold::hundredMegabytes);
        fresh.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.homeScans().isScanning(), 60000);
        fresh.waitForIdle();
        // Files the engines made since in the home folder are empty: the
        // bytes are a fresh scan's; the count is the scan's less what left.
        HomeScanResult expected = before;
        expected.scannedBytes = fresh.model().homeScan()->scannedBytes;
        expected.scannedFileCount = before.scannedFileCount - (leaves ? 1 : 0) - 2; // the Trash held a file and its record
        QTRY_COMPARE(card.summaryLabel()->text(), LargeFilesCard::summary(expected));
    }

    // The exact copies' "removing the extras frees" follows emptying: an
    // extra whose other name was moved to the Trash frees nothing while
    // that name is there, and its bytes once the Trash is emptied, as a
    // fresh search says.
    void theCopiesHeaderFollowsEmptying()
    {
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        test::TestHome home;
        const QString h = home.path();
        test::SizedFiles::allocate(h + "/Videos/keep.iso", kLarge, "same");
        const QString copy = test::SizedFiles::allocate(h + "/Videos/copy.iso", kLarge, "same");
        const QString otherName = h + "/Music/copy.iso";
        QVERIFY(QDir().mkpath(h + "/Music"));
        QVERIFY(::link(QFile::encodeName(copy).constData(), QFile::encodeName(otherName).constData()) == 0);
        QFile old(copy);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC), QFileDevice::FileModificationTime));
        old.close();

        CardOnScreen shown(h, 700);
        auto& [fixture, engine, card] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        scan(card, engine);
        QTRY_VERIFY(card.duplicates());
        QCOMPARE(engine.model().duplicates().size(), 1);
        QCOMPARE(engine.model().duplicates().first().files.first().url, QUrl::fromLocalFile(h + "/Videos/keep.iso"));
        const uint64_t whole = engine.model().duplicates().first().freeableBytes;
        QVERIFY(whole >= uint64_t(kLarge));
        const auto frees = [](uint64_t bytes) {
            return QStringLiteral("removing the extras frees ") + ByteFormat::diskBytes(bytes);
        };
        QCOMPARE(card.duplicates()->freesLabel()->text(), frees(whole));

        engine.cleanupSelection().setSelection({QUrl::fromLocalFile(copy)});
        StorageQuestions::moveSelectionToTrash(engine);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.trashRuns().isMoving() && !QFile::exists(copy), 30000);
        engine.waitForIdle();
        QTRY_VERIFY_WITH_TIMEOUT(engine.model().duplicates().size() == 1 && engine.model().duplicates().first().files.size() == 2,
                                 10000);
        QCOMPARE(engine.model().duplicates().first().freeableBytes, uint64_t(0)); // its name in the Trash keeps the bytes

        QTRY_VERIFY_WITH_TIMEOUT(engine.trashBin().bytes() && *engine.trashBin().bytes() > 0, 10000);
        std::optional<std::optional<TrashBinController::Emptied>> result;
        fixture.emptyTrash([&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value() && result->has_value(), 30000);
        engine.waitForIdle();

        test::StorageTestEngine freshFixture(h);
        StorageEngine& fresh = freshFixture.make();
        fresh.setLargeFileThreshold(Threshold::hundredMegabytes);
        fresh.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.homeScans().isScanning() && fresh.model().duplicates().size() == 1, 60000);
        QCOMPARE(fresh.model().duplicates().first().freeableBytes, whole);
        QTRY_VERIFY(card.duplicates());
        QCOMPARE(engine.model().duplicates().first().freeableBytes, whole);
        QCOMPARE(card.duplicates()->freesLabel()->text(), frees(whole));
    }

    // Ticking every copy of a group, the kept one through the list, is
    // refused with nothing moved; so is ticking the extra once the copy kept
    // was written since it was compared (its modification time set back),
    // and the warning says it changed.
    void everyCopyTickedIsRefused_data()
    {
        QTest::addColumn<bool>("keptTicked");
        QTest::addColumn<bool>("keptRewritten");
        QTest::addColumn<QString>("why");
        QTest::newRow("every copy ticked") << true << false << QStringLiteral("Every copy is chosen");
        QTest::newRow("the copy kept rewritten") << false << true << QStringLiteral("The one you’re keeping changed");
    }
    void everyCopyTickedIsRefused()
    {
        QFETCH(bool, keptTicked);
        QFETCH(bool, keptRewritten);
        QFETCH(QString, why);
        test::FakeAlertPresenter alerts;
        LargeHome h;
        test::StorageTestEngine fixture(h.home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        LargeFilesCard card(engine.parts(), true);
        scan(card, engine);
        QTRY_VERIFY(card.duplicates());
        card.duplicates()->selectExtrasButton()->click();
        const QUrl kept = engine.model().duplicates().first().files.first().url;
        for (int row = 0; row < card.model()->rowCount() && keptTicked; ++row)
            if (card.model()->item(row).url == kept)
                card.link()->toggle(card.model()->index(row));
        if (keptRewritten)
            QVERIFY(test::SizedFiles::rewriteInPlace(kept.toLocalFile(), "other"));
        QCOMPARE(engine.cleanupSelection().selection().size(), keptTicked ? 2 : 1);
        bool moved = true;
        StorageQuestions::moveSelectionToTrash(engine, [&moved](bool ran) { moved = ran; });
        engine.waitForIdle();
        QVERIFY(!moved);
        QVERIFY(QFile::exists(h.copyA));
        QVERIFY(QFile::exists(h.copyB));
        QCOMPARE(alerts.shown.size(), 1); // the warning, and no question to move

        QVERIFY(alerts.shown.first().message.startsWith(QStringLiteral("No copy of “")));
        QVERIFY2(alerts.shown.first().informativeText.startsWith(why), qPrintable(alerts.shown.first().informativeText));
    }

    // More files as large as asked than the scan keeps: the card says which
    // of them it lists and searches for copies.
    void saysWhenMoreFilesQualifiedThanListed_data()
    {
        QTest::addColumn<qlonglong>("qualified");
        QTest::addColumn<QString>("said"); // empty: nothing
        QTest::newRow("200") << 200LL << QString();
        QTest::newRow("1,300") << 1300LL
                               << QStringLiteral("Only the 200 largest of the 1,300 files larger than 100 MB are listed and "
                                                 "searched for exact copies.");
    }
    void saysWhenMoreFilesQualifiedThanListed()
    {
        QFETCH(qlonglong, qualified);
        QFETCH(QString, said);
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        HomeScanResult result;
        result.minimumFileBytes = 100'000'000;
        for (int i = 0; i < HomeFolderScanner::largestListed; ++i)
            result.largeFiles << LargeFile {QUrl::fromLocalFile(home.path() + QStringLiteral("/f%1").arg(i)),
                                            uint64_t(300'000'000 - i),
                                            QDateTime::currentDateTime(),
                                            {}};
        result.qualifiedFileCount = qualified;
        engine.model().setHomeScan(result);
        LargeFilesCard card(engine.parts(), true);
        QLocale::setDefault(saved);
        QCOMPARE(card.limitLabel() ? card.limitLabel()->text() : QString(), said);
    }

    // A copy whose name is not UTF-8 is a copy like any other: listed among
    // the large files, grouped with its twin, and still offered by the
    // cleanup rule that found it once the search is over.
    void aCopyWhoseNameIsNotUtf8StaysInEveryList()
    {
        test::TestHome home;
        const QByteArray h = QFile::encodeName(home.path());
        const QByteArray tool = h + "/Downloads/tool\xff.deb";
        QVERIFY(test::SizedFiles::writeNative(tool, kLarge, 't'));
        QVERIFY(test::SizedFiles::writeNative(h + "/Backup/tool-old.deb", kLarge, 't'));
        CleanupRule installers = test::fixedRule("installers", {});
        installers.locate = [tool](const QString&) { return QList<QByteArray> {tool}; };
        test::StorageTestEngine fixture(home.path(), {installers});
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        bool scanned = false;
        engine.scanCleanupCandidates([&scanned] { scanned = true; });
        QTRY_VERIFY_WITH_TIMEOUT(scanned, 30000);
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.homeScans().isScanning(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(engine.model().duplicates().size(), 1, 30000);
        engine.waitForIdle();
        QCoreApplication::processEvents();

        const QUrl url = FileNames::url(tool);
        QList<QUrl> grouped;
        for (const LargeFile& file : engine.model().duplicates().first().files)
            grouped << file.url;
        QVERIFY(grouped.contains(url));
        QVERIFY(std::any_of(engine.model().homeScan()->largeFiles.cbegin(), engine.model().homeScan()->largeFiles.cend(),
                            [&url](const LargeFile& file) { return file.url == url; }));
        QCOMPARE(engine.model().candidates().size(), 1);
        QCOMPARE(engine.model().candidates().first().items.size(), 1);
        QCOMPARE(engine.model().candidates().first().items.first().url, url);
    }

    // An extra whose file has other names says what moving it frees: a
    // plain copy its file; one of two names in the list nothing alone; one
    // whose other name lies outside the list (a hidden folder) nothing.
    void anExtraWhoseFileKeepsAnotherNameSaysSo()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        const QString h = home.path() + QLatin1Char('/');
        QDir().mkpath(h + "Downloads");
        QDir().mkpath(h + ".hidden");
        QList<LargeFile> files;
        const QDateTime now = QDateTime::currentDateTime();
        const auto add = [&](const QString& name, int daysOld) {
            const QString path = h + name;
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            files << LargeFile {QUrl::fromLocalFile(path), uint64_t(st.st_blocks) * 512, now.addDays(-daysOld), {},
                                *ListedItem::at(path),     uint64_t(st.st_nlink),        uint64_t(st.st_size)};
        };
        for (const char* name : {"Videos/keep.iso", "Backup/plain.iso", "Backup/linked.iso", "Old/held.iso"})
            QVERIFY(!test::SizedFiles::allocate(h + QLatin1String(name), 12'000'000, "same").isEmpty());
        const auto link = [&](const QString& from, const QString& to) {
            return ::link(QFile::encodeName(h + from).constData(), QFile::encodeName(h + to).constData()) == 0;
        };
        QVERIFY(link("Backup/linked.iso", "Downloads/linked too.iso"));
        QVERIFY(link("Old/held.iso", ".hidden/held.iso"));
        add("Videos/keep.iso", 0);
        add("Backup/plain.iso", 1);
        add("Backup/linked.iso", 2);
        add("Downloads/linked too.iso", 3);
        add("Old/held.iso", 4);
        const QList<DuplicateGroup> groups = DuplicateFinder::find(files);
        QCOMPARE(groups.size(), 1);
        DuplicatesSection section(groups, engine.parts());
        QMap<QString, QString> said;
        for (int row = 0; row < section.model()->rowCount(); ++row) {
            const DuplicateRow& shown = section.model()->item(section.model()->index(row));
            said.insert(shown.file.url.fileName(), DuplicatesModel::freesText(shown));
        }
        const QMap<QString, QString> expected {{"keep.iso", ""},
                                               {"plain.iso", ""},
                                               {"linked.iso", "frees nothing alone"},
                                               {"linked too.iso", "frees nothing alone"},
                                               {"held.iso", "frees nothing"}};
        QCOMPARE(said, expected);
        const QModelIndex held = section.model()->index(4);
        QVERIFY(held.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("Select the copy of held.iso in Old")));
        QVERIFY(held.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(", frees nothing")));
        QVERIFY(held.data(Qt::ToolTipRole).toString().contains(QStringLiteral("another name outside this list")));
        // Both names of the linked file free it, and the header says what all the extras free.
        QCOMPARE(section.freesLabel()->text(),
                 QStringLiteral("removing the extras frees ") + ByteFormat::diskBytes(2 * files.at(1).bytes));
    }

    // The copy kept is the one used most recently, unless keeping it would
    // leave nothing to free: a year-old copy whose file keeps a second name
    // in a hidden folder is kept then, and yesterday's copy offered. The row
    // of the copy kept says why, in words that stay whole in a narrow list,
    // and the section's tip is true of every group: of this one and of one
    // that keeps its newest copy. Real files, a real hard link, a real scan.
    void theCopyKeptSaysWhyItIsKept_data()
    {
        QTest::addColumn<QString>("secondName"); // which copy's file has a name in ~/.hidden: "", "old", "new"
        QTest::addColumn<bool>("keepsOld");
        QTest::newRow("no other names: the newer kept") << "" << false;
        QTest::newRow("the old copy's file named elsewhere: the old kept") << "old" << true;
        QTest::newRow("the new copy's file named elsewhere: the newer kept") << "new" << false;
    }
    void theCopyKeptSaysWhyItIsKept()
    {
        QFETCH(QString, secondName);
        QFETCH(bool, keepsOld);
        test::TestHome home;
        const QString h = home.path();
        const QString older = test::SizedFiles::allocate(h + "/Backup/tool-old.iso", kLarge, "tool");
        const QString newer = test::SizedFiles::allocate(h + "/Downloads/tool.iso", kLarge, "tool");
        QVERIFY(QDir().mkpath(h + "/.hidden"));
        if (!secondName.isEmpty())
            QVERIFY(::link(QFile::encodeName(secondName == "old" ? older : newer).constData(),
                           QFile::encodeName(h + "/.hidden/" + secondName + ".iso").constData())
                    == 0);
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [path, when] : {std::pair(older, now.addDays(-365)), std::pair(newer, now.addDays(-1))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        struct stat oldFile {};
        QVERIFY(::stat(QFile::encodeName(older).constData(), &oldFile) == 0);

        CardOnScreen shown(h, 420);
        auto& [fixture, engine, card] = shown;
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        scan(card, engine);
        QTRY_VERIFY(card.duplicates());
        DuplicatesSection& section = *card.duplicates();
        QCOMPARE(section.model()->rowCount(), 2);
        const QModelIndex keptRow = section.model()->index(0);
        const DuplicateRow& kept = section.model()->item(keptRow);
        QVERIFY(kept.isKept);
        // Which name of the old file the scan listed is its own affair: the file is what is kept.
        struct stat keptFile {};
        QVERIFY(::stat(QFile::encodeName(kept.file.url.toLocalFile()).constData(), &keptFile) == 0);
        QCOMPARE(keptFile.st_ino == oldFile.st_ino, keepsOld);
        QVERIFY(engine.model().duplicates().first().freeableBytes >= uint64_t(kLarge));

        const QString accessible = keptRow.data(Qt::AccessibleTextRole).toString();
        const QString tip = keptRow.data(Qt::ToolTipRole).toString();
        if (keepsOld) {
            QCOMPARE(DuplicatesModel::keptText(kept), QStringLiteral("kept: moving it frees nothing"));
            QVERIFY2(accessible.endsWith(QStringLiteral(", as moving it frees nothing")), qPrintable(accessible));
            QVERIFY2(tip.endsWith(QStringLiteral("\nKept rather than a newer copy: its file has another name outside this "
                                                 "list, so moving it would free nothing.")),
                     qPrintable(tip));
            // Said whole beside the size at every width the window gives the list: the name and folder give way.
            auto* delegate = qobject_cast<FileRowDelegate*>(section.list()->itemDelegate());
            for (const int width : {380, 600, 900}) {
                const FileRowDelegate::Layout l = delegate->layout(keptRow, QRect(0, 0, width, 40));
                QVERIFY2(l.note.left() >= l.row.left() && l.note.right() <= l.size.left(), qPrintable(QString::number(width)));
                QVERIFY(l.icon.right() < l.name.left() && l.name.right() <= l.note.left());
                QVERIFY(l.detail.width() <= 0 || l.detail.right() <= l.note.left());
            }
        } else {
            QCOMPARE(DuplicatesModel::keptText(kept), QString());
            QVERIFY2(accessible.startsWith(QStringLiteral("tool.iso, kept, in Downloads"))
                         && !accessible.contains(QStringLiteral("frees")),
                     qPrintable(accessible));
            QCOMPARE(tip, FileNames::visible(newer));
        }
        // The tip says which copy is kept in words true of both kinds of group.
        auto* info = section.findChild<InfoButton*>();
        QVERIFY(info);
        QCOMPARE(info->text(),
                 QStringLiteral("Same contents, byte for byte. The one you used most recently is kept, unless "
                                "that would leave nothing to free: then a copy whose moving frees nothing is "
                                "kept. The copies below it can go."));
    }

    // The copy kept shows the copies' length, as a file manager gives it:
    // a copy whose allocation falls short of its length (its end a hole)
    // is listed at the size it allocates, and the length is the size it is.
    void theCopyKeptShowsItsLength()
    {
        test::TestHome home;
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        QList<LargeFile> files;
        for (const char* name : {"Videos/disk.img", "Backup/disk.img"}) {
            const QString path = test::SizedFiles::allocate(home.path() + QLatin1Char('/') + QLatin1String(name), 12'000'000,
                                                            "img");
            QVERIFY(!path.isEmpty());
            QCOMPARE(::truncate(QFile::encodeName(path).constData(), 20'000'000), 0);
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            files << LargeFile {
                QUrl::fromLocalFile(path), uint64_t(st.st_blocks) * 512, QDateTime::currentDateTime(), {}, *ListedItem::at(path)};
        }
        const QList<DuplicateGroup> groups = DuplicateFinder::find(files);
        QCOMPARE(groups.size(), 1);
        DuplicatesSection section(groups, engine.parts());
        QCOMPARE(DuplicatesModel::sizeText(section.model()->item(0)), QStringLiteral("20 MB"));
        QCOMPARE(section.freesLabel()->text(), QStringLiteral("removing the extras frees 12 MB"));
    }
};

QTEST_MAIN(TestLargeFiles)
#include "tst_LargeFiles.moc"
