// The large-files card and its exact copies over a real home scan of a
// temporary home: before, during and after a scan, the twelve-row limit,
// the threshold, the skipped-folders note, and ticking extras.
#include "UI/Storage/LargeFilesCard.h"

#include "FakeAlertPresenter.h"
#include "UI/Storage/StorageQuestions.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "UI/Components/StandardButton.h"
#include "UI/Components/InkLinkButton.h"
#include "UI/Components/PrimaryButton.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/SelectionBox.h"

#include <QComboBox>
#include <QtTest>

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
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isScanningHome(), 60000);
    engine.waitForIdle();
}

} // namespace

class TestLargeFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastUsedSaysWhereTheDateComesFrom()
    {
        const QDateTime now = QDateTime::currentDateTime();
        LargeFile file {QUrl::fromLocalFile(QStringLiteral("/h/a.mkv")), 1, now.addDays(-20), now.addDays(-2)};
        QCOMPARE(LargeFileRow::lastUsedText(file), QStringLiteral("Opened 2 days ago"));
        QCOMPARE(LargeFileRow::lastUsedToolTip(file), QStringLiteral("When the file was last opened, from your desktop’s recent files."));
        file.lastOpenedDate.reset();
        QCOMPARE(LargeFileRow::lastUsedText(file), QStringLiteral("Modified 2 weeks ago"));
        QVERIFY(LargeFileRow::lastUsedToolTip(file).startsWith(QStringLiteral("Your desktop has no record of this file being opened")));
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
        LargeFilesCard card(engine, true);
        Appearance::setFor(&card, Appearance(Appearance::Scheme::light, true));
        QCOMPARE(card.scanButton()->text(), QStringLiteral("Scan Home Folder"));
        QVERIFY(!card.summaryLabel());
        QCOMPARE(card.thresholdMenu()->currentText(), QStringLiteral("100 MB"));
        QCOMPARE(card.thresholdMenu()->count(), 3);

        card.scanButton()->click();
        QVERIFY(engine.isScanningHome());
        QVERIFY(!card.thresholdMenu()->isEnabled());
        QVERIFY(!card.cancelButton()->isHidden());
        QVERIFY(card.scanButton()->isHidden());
        QVERIFY(card.progressLabel());
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isScanningHome(), 60000);
        engine.waitForIdle();

        QCOMPARE(card.scanButton()->text(), QStringLiteral("Scan Again"));
        QVERIFY(card.thresholdMenu()->isEnabled());
        QVERIFY(card.summaryLabel()->text().endsWith(QStringLiteral(" in your home folder")));
        QCOMPARE(engine.homeScan()->largeFiles.size(), 13);
        QCOMPARE(card.rows().size(), 12);
        QCOMPARE(card.showAllButton()->text(), QStringLiteral("Show all 13"));
        QVERIFY(!card.skippedFoldersNote()); // everything was readable
        QTRY_VERIFY(card.duplicates());
        QCOMPARE(card.duplicates()->groups().size(), 1);

        card.showAllButton()->click();
        QCOMPARE(card.rows().size(), 13);
        QCOMPARE(card.showAllButton()->text(), QStringLiteral("Show fewer"));
        card.showAllButton()->click();
        QCOMPARE(card.rows().size(), 12);

        // "Scan Again" with the list open starts the next result collapsed.
        card.showAllButton()->click();
        scan(card, engine);
        QVERIFY(!card.showsAll());
        QCOMPARE(card.rows().size(), 12);

        // A row's box ticks its file.
        LargeFileRow* first = card.rows().first();
        first->selectionBox()->click();
        QCOMPARE(engine.selection(), QSet<QUrl> {first->file().url});
    }

    // Choosing a threshold changes the text at once and rescans nothing.
    void thresholdChoiceOnlyRenamesTheEmptyList()
    {
        test::TestHome home;
        test::SizedFiles::write(home.path() + QStringLiteral("/Documents/small.txt"), 10'000);
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        LargeFilesCard card(engine, true);
        scan(card, engine);
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 100 MB."));
        card.thresholdMenu()->setCurrentIndex(2);
        Q_EMIT card.thresholdMenu()->activated(2);
        QCOMPARE(engine.largeFileThreshold(), Threshold::gigabyte);
        QVERIFY(!engine.isScanningHome());
        QCOMPARE(card.noFilesLabel()->text(), QStringLiteral("No files larger than 1 GB."));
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
        fixture.options.hasFullAccess = [fullAccess] { return fullAccess; };
        StorageEngine& engine = fixture.make();
        LargeFilesCard card(engine, pageAsks);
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
        engine.setSelection({other, one.files[1].url});

        DuplicatesSection section({one, two}, engine);
        QCOMPARE(section.freesLabel()->text(), QStringLiteral("removing the extras frees 1 KB")); // the groups' 750 bytes
        QCOMPARE(section.extraBoxes().size(), 3);
        QCOMPARE(section.extraBoxes()[1]->accessibleName(), QStringLiteral("Select the copy of x1b.iso in /data"));
        QCOMPARE(section.extraBoxes()[0]->accessibleName(), QStringLiteral("Select the copy of x1.iso in /data/Downloads"));
        section.selectExtrasButton()->click();
        const QSet<QUrl> expected {other, one.files[1].url, one.files[2].url, two.files[1].url};
        QCOMPARE(engine.selection(), expected);
        section.selectExtrasButton()->click();
        QCOMPARE(engine.selection(), expected);
        for (SelectionBox* box : section.extraBoxes())
            QCOMPARE(box->state(), SelectionBox::State::all);
    }

    // Ticking every copy of a group, the kept one through the list, is refused with nothing moved.
    void everyCopyTickedIsRefused()
    {
        test::FakeAlertPresenter alerts;
        LargeHome h;
        test::StorageTestEngine fixture(h.home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(Threshold::hundredMegabytes);
        LargeFilesCard card(engine, true);
        scan(card, engine);
        QTRY_VERIFY(card.duplicates());
        card.duplicates()->selectExtrasButton()->click();
        for (LargeFileRow* row : card.rows())
            if (row->file().url == engine.duplicates().first().files.first().url)
                row->selectionBox()->click();
        QCOMPARE(engine.selection().size(), 2);
        bool moved = true;
        StorageQuestions::moveSelectionToTrash(engine, [&moved](bool ran) { moved = ran; });
        engine.waitForIdle();
        QVERIFY(!moved);
        QVERIFY(QFile::exists(h.copyA));
        QVERIFY(QFile::exists(h.copyB));
        QCOMPARE(alerts.shown.size(), 1); // the warning, and no question to move

        QVERIFY(alerts.shown.first().message.startsWith(QStringLiteral("No copy of “")));
    }
};

QTEST_MAIN(TestLargeFiles)
#include "tst_LargeFiles.moc"
