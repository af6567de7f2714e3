#include "UI/Storage/StorageQuestions.h"

#include "Core/ByteFormat.h"
#include "Platform/Trash.h"
#include "UI/Storage/TrashRunBar.h"

#include "FakeAlertPresenter.h"
#include "MoveGate.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace sprylo;

// Only the pages ask: the storage engine prepares what would happen, the
// question is worded from that, and nothing changes unless the answer is yes.
class TestStorageQuestions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyTrashText_data()
    {
        QTest::addColumn<std::optional<uint64_t>>("home");
        QTest::addColumn<uint64_t>("others");
        QTest::addColumn<QString>("text");
        const QString tail = QStringLiteral(", including anything you put there yourself. It cannot be undone.");
        QTest::newRow("size unknown") << std::optional<uint64_t>() << uint64_t(0)
                                      << "This permanently deletes everything in the Trash, on every disk" + tail;
        QTest::newRow("empty") << std::optional<uint64_t>(0) << uint64_t(0)
                               << "This permanently deletes everything in the Trash, on every disk (0 KB on this one)" + tail;
        QTest::newRow("other disks too")
            << std::optional<uint64_t>(2'000'000) << uint64_t(3'000'000)
            << "This permanently deletes everything in the Trash, on every disk (2 MB on this one, 3 MB on the others)" + tail;
    }

    void emptyTrashText()
    {
        QFETCH(std::optional<uint64_t>, home);
        QFETCH(uint64_t, others);
        QFETCH(QString, text);
        const Alert alert = StorageQuestions::emptyTrashAlert({home, others, std::nullopt, 0, {}});
        QCOMPARE(alert.message, QStringLiteral("Empty the Trash?"));
        QCOMPARE(alert.informativeText, text);
        QCOMPARE(alert.buttons, (QStringList {"Empty Trash", "Cancel"}));
        QCOMPARE(alert.defaultButton, 1); // Return cancels
        QCOMPARE(alert.destructiveButton, 0);
        QCOMPARE(alert.style, Alert::Style::critical);
    }

    void quitText()
    {
        const Alert alert = StorageQuestions::quitAlert(HoldingApp {"Chrome", "com.google.Chrome"});
        QCOMPARE(alert.message, QStringLiteral("Quit Chrome?"));
        QCOMPARE(alert.buttons, (QStringList {"Quit Chrome", "Cancel"}));
        QVERIFY(alert.informativeText.startsWith("Chrome closes as if you chose Quit"));
    }

    // The names of one file are one file. Another name of the copy kept is
    // no extra, and when the older copy has a name in a hidden folder, it
    // is the copy kept (its going would free nothing), so the group frees
    // the newer one. What moving names frees is what the question, the
    // result, the Trash's row and the question before emptying say alike:
    // nothing while another name of the file stays, the file once when
    // every one of its names goes.
    void namesOfOneFile_data()
    {
        QTest::addColumn<QStringList>("layout"); // "name" a file, "name<" a year older, "name=other" another name of other
        QTest::addColumn<QStringList>("kept");   // the group keeps one of these
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("freesAFile"); // else nothing
        const QStringList linked {"Videos/a.mkv", "Backup/a link.mkv=Videos/a.mkv", "Old/a copy.mkv<"};
        const QStringList namesOfA {"Videos/a.mkv", "Backup/a link.mkv"};
        QTest::newRow("a name of the kept file, ticked in the large files")
            << linked << namesOfA << QStringList {"Old/a copy.mkv"} << QStringList {"Backup/a link.mkv"} << false;
        QTest::newRow("both names of the kept file, ticked")
            << linked << namesOfA << QStringList {"Old/a copy.mkv"} << namesOfA << true;
        QTest::newRow("the older copy has a name in a hidden folder")
            << QStringList {"Videos/new.mkv", "Backup/old.mkv<", ".hidden/old.mkv=Backup/old.mkv"}
            << QStringList {"Backup/old.mkv"} << QStringList {"Videos/new.mkv"} << QStringList {"Videos/new.mkv"} << true;
    }
    void namesOfOneFile()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, extras);
        QFETCH(QStringList, ticked);
        QFETCH(bool, freesAFile);
        test::TestHome home;
        const QString h = home.path() + QLatin1Char('/');
        for (QString entry : layout) {
            if (entry.contains(QLatin1Char('='))) {
                const QString name = entry.section(QLatin1Char('='), 0, 0);
                QVERIFY(QDir().mkpath(QFileInfo(h + name).path()));
                QCOMPARE(::link(QFile::encodeName(h + entry.section(QLatin1Char('='), 1)).constData(),
                                QFile::encodeName(h + name).constData()),
                         0);
                continue;
            }
            const bool older = entry.endsWith(QLatin1Char('<'));
            if (older)
                entry.chop(1);
            QVERIFY(!test::SizedFiles::allocate(h + entry, 110'000'000, "same").isEmpty());
            QFile file(h + entry);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(older ? -365 : -1), QFileDevice::FileModificationTime));
        }
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        engine.setLargeFileThreshold(StorageEngine::LargeFileThreshold::hundredMegabytes);
        engine.scanHomeFolder();
        QTRY_VERIFY_WITH_TIMEOUT(engine.model().duplicates().size() == 1, 30000);
        const DuplicateGroup group = engine.model().duplicates().first();
        QStringList shownExtras;
        for (const LargeFile& extra : group.extras())
            shownExtras << extra.url.toLocalFile().mid(h.size());
        QVERIFY2(kept.contains(group.id().toLocalFile().mid(h.size())), qPrintable(group.id().toLocalFile()));
        QCOMPARE(shownExtras, extras);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(h + extras.first()).constData(), &st), 0);
        const uint64_t aFile = uint64_t(st.st_blocks) * 512;
        QCOMPARE(group.freeableBytes, aFile);

        const uint64_t freed = freesAFile ? aFile : 0;
        QSet<ItemUrl> selection;
        for (const QString& name : ticked)
            selection << QUrl::fromLocalFile(h + name);
        engine.cleanupSelection().setSelection(selection);
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        std::optional<bool> ran;
        StorageQuestions::moveSelectionToTrash(engine, [&ran](bool r) { ran = r; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        QVERIFY(*ran);
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().message,
                 QStringLiteral("Move %1 item%2 (%3) to the Trash?")
                     .arg(ticked.size())
                     .arg(ticked.size() == 1 ? QString() : QStringLiteral("s"), ByteFormat::diskBytes(freed)));
        QCOMPARE(engine.trashRuns().run()->movedBytes, freed);
        QCOMPARE(TrashRunBar::movedTitle(*engine.trashRuns().run()),
                 QStringLiteral("Moved ") + ByteFormat::diskBytes(freed) + QStringLiteral(" to the Trash"));
        // The Trash holds the moved names and their records; emptying frees the records and what the names free.
        const uint64_t records = test::duFiles(Trash::homeTrash() + QStringLiteral("/info"));
        QTRY_COMPARE(engine.trashBin().bytes(), std::optional(freed + records));
        alerts.answer = 1;                    // "Cancel"
        StorageQuestions::emptyTrash(engine); // asked once the Trash's change is measured
        QTRY_COMPARE(alerts.shown.size(), 2);
        QVERIFY2(alerts.shown.last().informativeText.contains(QStringLiteral(" (") + ByteFormat::diskBytes(freed + records)
                                                              + QStringLiteral(" on this one)")),
                 qPrintable(alerts.shown.last().informativeText));
    }

    // The question waits for the Trash to be read as it stands (here: the
    // engine has only just started), and says what is there; a "no" changes
    // nothing; a "yes" empties.
    void emptyingWaitsForTheAnswer()
    {
        test::TestHome home;
        home.write(".local/share/Trash/files/old", QByteArray(100'000, 'o'));
        home.write(".local/share/Trash/info/old.trashinfo", "[Trash Info]\nPath=/x/old\nDeletionDate=2026-01-01T00:00:00\n");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        QVERIFY(!engine.trashBin().hasMeasured());
        test::FakeAlertPresenter alerts(1); // Cancel
        std::optional<std::optional<TrashBinController::Emptied>> result;
        StorageQuestions::emptyTrash(engine, [&result](auto r) { result = r; });
        QTRY_VERIFY(result && !*result);
        QVERIFY2(alerts.shown.first().informativeText.contains(
                     QStringLiteral(" (") + ByteFormat::diskBytes(test::duFiles(home.path() + "/.local/share/Trash"))
                     + QStringLiteral(" on this one)")),
                 qPrintable(alerts.shown.first().informativeText));
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(engine.trashBin().emptying(), std::nullopt);
        QVERIFY(QFile::exists(home.path() + "/.local/share/Trash/files/old"));

        alerts.answer = 0;
        result.reset();
        StorageQuestions::emptyTrash(engine, [&result](auto r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY(!QFile::exists(home.path() + "/.local/share/Trash/files/old"));
    }

    // While a move runs the page says why the Trash can't be emptied yet,
    // asks nothing and empties nothing.
    void emptyingWhileMovingSaysWhy()
    {
        test::MoveGate gate;
        test::TestHome home;
        const QString h = home.path();
        home.write(".local/share/Trash/files/old", QByteArray(100'000, 'o'));
        home.write(".local/share/Trash/info/old.trashinfo", "[Trash Info]\nPath=/x/old\nDeletionDate=2026-01-01T00:00:00\n");
        home.write(".cache/slow/x", QByteArray(2'000'000, 's'));
        test::StorageTestEngine fixture(h, {test::fixedRule("slow", {h + "/.cache/slow"})});
        StorageEngine& engine = fixture.make();
        bool scanned = false;
        engine.scanCleanupCandidates([&scanned] { scanned = true; });
        QTRY_VERIFY(scanned);
        engine.cleanupSelection().setSelection({QUrl::fromLocalFile(h + "/.cache/slow")});
        std::optional<bool> ran;
        fixture.moveSelection([&ran](bool r) { ran = r; });
        QTRY_VERIFY(engine.trashRuns().run() && engine.trashRuns().run()->current);

        test::FakeAlertPresenter alerts(0);
        std::optional<std::optional<TrashBinController::Emptied>> result;
        StorageQuestions::emptyTrash(engine, [&result](auto r) { result = r; });
        QVERIFY(result && !*result);
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown[0].message, QStringLiteral("The Trash can’t be emptied yet"));
        QCOMPARE(alerts.shown[0].informativeText,
                 QStringLiteral("Sprylo is still moving items to the Trash. Empty it once they are all in."));
        QCOMPARE(alerts.shown[0].buttons, QStringList {QStringLiteral("OK")});
        QCOMPARE(engine.trashBin().emptying(), std::nullopt);
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        QVERIFY(QFile::exists(h + "/.local/share/Trash/files/old"));
    }
};

QTEST_MAIN(TestStorageQuestions)
#include "tst_StorageQuestions.moc"
