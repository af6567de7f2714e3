#include "UI/Storage/StorageQuestions.h"

#include "FakeAlertPresenter.h"
#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QThread>
#include <QtTest>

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
        const Alert alert = StorageQuestions::emptyTrashAlert({home, others, std::nullopt, 0, std::nullopt});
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

    // A "no" changes nothing; a "yes" empties.
    void emptyingWaitsForTheAnswer()
    {
        test::TestHome home;
        home.write(".local/share/Trash/files/old", QByteArray(100'000, 'o'));
        home.write(".local/share/Trash/info/old.trashinfo", "[Trash Info]\nPath=/x/old\nDeletionDate=2026-01-01T00:00:00\n");
        test::StorageTestEngine fixture(home.path());
        StorageEngine& engine = fixture.make();
        test::FakeAlertPresenter alerts(1); // Cancel
        std::optional<std::optional<TrashBinController::Emptied>> result;
        StorageQuestions::emptyTrash(engine, [&result](auto r) { result = r; });
        QVERIFY(result && !*result);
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
        test::TestHome home;
        const QString h = home.path();
        home.write(".local/share/Trash/files/old", QByteArray(100'000, 'o'));
        home.write(".local/share/Trash/info/old.trashinfo", "[Trash Info]\nPath=/x/old\nDeletionDate=2026-01-01T00:00:00\n");
        home.write(".cache/slow/x", QByteArray(2'000'000, 's'));
        test::StorageTestEngine fixture(h, {test::fixedRule("slow", {h + "/.cache/slow"})});
        fixture.sources.stageHook = [](Trash::Stage stage) {
            if (stage == Trash::Stage::checking)
                QThread::msleep(300);
            return true;
        };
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
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 30000);
        QVERIFY(QFile::exists(h + "/.local/share/Trash/files/old"));
    }
};

QTEST_MAIN(TestStorageQuestions)
#include "tst_StorageQuestions.moc"
