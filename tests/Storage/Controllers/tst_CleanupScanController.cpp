/*
 * Checks one cleanup scan from request to result, with the rules, tools, access and running
 * applications supplied by the test. A scan runs asynchronously: the call returns while it is
 * still scanning, the pass then fills the model, passPublished is emitted, and the callback comes
 * at the end. The tests look at the state from inside that signal, because the order of these
 * steps is what followers rely on.
 */
#include "Storage/Controllers/CleanupScanController.h"

#include "Core/Clock.h"

#include "Storage/Model/StorageModel.h"

#include "StorageTestEngine.h"
#include "TestHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace sprylo;
using test::fixedRule;

namespace {

// Fills in each source the scan would otherwise ask the machine about, so that only the given
// rules and home folder decide the result: no tools, no open applications and full access.
CleanupScanController::Options scanOptions(const QString& home, std::function<QList<CleanupRule>(const QString&)> rules)
{
    CleanupScanController::Options options;
    options.home = home;
    options.rules = std::move(rules);
    options.toolCleanups = [] { return QList<ToolCleanup> {}; };
    options.hasFullAccess = [] { return true; };
    options.runningApplications = [] { return QList<InUseGuard::OpenApp> {}; };
    options.clock = &Clock::system();
    return options;
}

} // namespace

class TestCleanupScanController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A pass puts its candidates into the model (and so into the item
    // index) before it hands on the Trash it read, and stamps the scan last.
    void publishesIntoTheModel()
    {
        test::TestHome home;
        const QString cache = home.path() + "/.cache/tool";
        home.write(".cache/tool/blob", QByteArray(1'500'000, 'c'));
        home.write(".local/share/Trash/files/old", QByteArray(300'000, 't'));
        StorageModel model;
        const CleanupRule rule = fixedRule("tool", {cache});
        CleanupScanController scan(model, scanOptions(home.path(), [rule](const QString&) { return QList<CleanupRule> {rule}; }));

        // The two flags start with the opposite of what is expected, so the test also fails if the
        // signal never comes.
        std::optional<TrashService::Contents> trash;
        bool hadCandidates = false;
        bool wasStamped = true;
        connect(&scan, &CleanupScanController::passPublished, this, [&](const TrashService::Contents& contents) {
            trash = contents;
            hadCandidates = model.itemsByURL().contains(QUrl::fromLocalFile(cache));
            wasStamped = scan.lastScan().has_value();
        });
        bool done = false;
        scan.scan([&done] { done = true; });
        QVERIFY(scan.isScanning());
        QTRY_VERIFY(done);
        QVERIFY(!scan.isScanning());
        QVERIFY(hadCandidates);
        QVERIFY(!wasStamped);
        QVERIFY(scan.lastScan().has_value());
        QCOMPARE(model.candidates().size(), 1);
        // A lower bound is used because the space a file takes on disk can be more than its
        // 300'000 bytes.
        QVERIFY(trash && trash->homeBytes.value_or(0) >= 300'000);
    }

    // A request made while a pass publishes (by whoever follows it) is not
    // lost: one more pass runs, and the caller learns of the end after it.
    void aRequestWhilePublishingRunsOneMorePass()
    {
        test::TestHome home;
        int passes = 0;
        StorageModel model;
        // The rules are asked for once in each pass, which makes this a count of passes.
        CleanupScanController scan(model, scanOptions(home.path(), [&passes](const QString&) {
                                       ++passes;
                                       return QList<CleanupRule> {};
                                   }));
        QSignalSpy published(&scan, &CleanupScanController::passPublished);
        bool askedAgain = false;
        connect(&scan, &CleanupScanController::passPublished, this, [&] {
            // The exchange returns the old value, so only the first publication asks again.
            // Without it each pass would request another and the scan would never end.
            if (!std::exchange(askedAgain, true))
                scan.scan();
        });
        bool done = false;
        scan.scan([&] {
            // Checked inside the callback, since a later check could not tell whether the callback
            // had waited for the second pass.
            QCOMPARE(published.count(), 2);
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(passes, 2);
        QVERIFY(!scan.isScanning());
    }
};

QTEST_GUILESS_MAIN(TestCleanupScanController)
#include "tst_CleanupScanController.moc"
