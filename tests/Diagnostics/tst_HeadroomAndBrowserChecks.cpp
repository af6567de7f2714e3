/*
 * Checks two rules that turn measured figures into findings: free space against the size of the
 * system disk, and a browser's memory against that of the computer. For each rule a table tries
 * values around the limits and counts the findings, then a separate test looks at the text, the
 * meter and other parts of one finding. The checks take plain values and return a list, which is
 * empty when there is nothing to report.
 */
#include "Diagnostics/BrowserSettingsCheck.h"
#include "Diagnostics/DiskHeadroomCheck.h"

#include <QtTest>

using namespace sprylo;

namespace {

// With hasSettings false the saver argument is dropped and the report has no settings at all,
// which is a different case from settings without a saver state.
BrowserReport chrome(uint64_t totalBytes, std::optional<ChromiumSettings::MemorySaver> saver, bool hasSettings = true)
{
    BrowserReport report;
    report.browser.bundleID = "com.google.Chrome";
    report.browser.name = "Google Chrome";
    report.totalBytes = totalBytes;
    if (hasSettings)
        report.settings = ChromiumSettings {saver, {}};
    return report;
}

constexpr uint64_t gib = 1024ull * 1024 * 1024;

} // namespace

class TestHeadroomAndBrowserChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headroom_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<int>("severity"); // -1: no finding
        // The need is a tenth of the disk, here 50 GB, and below half of that, 25 GB, the finding
        // becomes high. Being exactly on a limit counts as the milder case.
        QTest::newRow("500 GB, just low") << quint64(500e9) << quint64(50e9 - 1) << int(Finding::Severity::moderate);
        QTest::newRow("500 GB, critical") << quint64(500e9) << quint64(25e9 - 1) << int(Finding::Severity::high);
        QTest::newRow("500 GB, exactly enough") << quint64(500e9) << quint64(50e9) << -1;
        QTest::newRow("small disk, critical") << quint64(80'000'000'009) << quint64(4e9 - 1) << int(Finding::Severity::high);
        // A tenth of this disk is 8,000,000,000 in whole bytes and half of that 4,000,000,000, so
        // 4 GB isn't below it. With the fraction kept, half would be 4,000,000,000.45 and the
        // result high.
        QTest::newRow("small disk, half exactly") << quint64(80'000'000'009) << quint64(4e9) << int(Finding::Severity::moderate);
        // One more byte of disk raises the tenth to 8,000,000,001, just above what is available.
        QTest::newRow("tenth above the floor") << quint64(80'000'000'010) << quint64(8e9) << int(Finding::Severity::moderate);
        QTest::newRow("more available than total") << quint64(100e9) << quint64(200e9) << -1;
    }
    void headroom()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, available);
        QFETCH(int, severity);
        const QList<Finding> found = DiskHeadroomCheck::findings(VolumeCapacity {total, available});
        // QCOMPARE leaves the method on failure, so first() below is not reached with an empty
        // list.
        QCOMPARE(found.size(), severity < 0 ? 0 : 1);
        if (severity >= 0)
            QCOMPARE(int(found.first().severity), severity);
    }

    void headroomFinding()
    {
        QVERIFY(DiskHeadroomCheck::findings(std::nullopt).isEmpty());
        // The need is 25.6 GB and half of it 12.8 GB, so 10 GB free is high. Used space is 246 of
        // 256 GB, which gives the 0.9609375 and the 96% below; the marker at 0.9 is where the
        // needed tenth begins.
        const Finding f = DiskHeadroomCheck::findings(VolumeCapacity {256'000'000'000, 10'000'000'000}).first();
        QCOMPARE(f.id, QString("disk.headroom"));
        QCOMPARE(f.severity, Finding::Severity::high);
        QCOMPARE(f.title, QString("System disk is 96% full"));
        const auto meter = std::get<Finding::Meter>(*f.visual);
        QCOMPARE(meter.fraction, 0.9609375);
        QCOMPARE(*meter.marker, 0.9);
        QCOMPARE(meter.caption, QString("10 GB free · the system needs about 25.6 GB"));
        QCOMPARE(f.summary,
                 QString("Only 10 GB is free, and the system needs about 25.6 GB to write updates, logs and the files you save."));
        QVERIFY(!f.detail.contains("Mac") && !f.evidence.contains("Finder"));
        QVERIFY(!f.measuredBytes);
        QCOMPARE(f.remedy->label, QString("Review storage"));
        std::optional<RemedyPlace> opened;
        RemedyContext context;
        // opened stays empty unless perform calls this before it returns.
        context.open = [&opened](RemedyPlace place) { opened = place; };
        f.remedy->perform(context, [](RemedyResult r) { QCOMPARE(r.message, QString("Opened Storage.")); });
        QCOMPARE(opened, RemedyPlace::storageCleanUp);
    }

    void browserShare_data()
    {
        QTest::addColumn<BrowserReport>("report");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<bool>("found");
        using Saver = ChromiumSettings::MemorySaver;
        QTest::newRow("exactly a fifth, off") << chrome(20 * gib, Saver::off()) << quint64(100 * gib) << true;
        QTest::newRow("just under a fifth") << chrome(19.99 * gib, Saver::off()) << quint64(100 * gib) << false;
        // From here on the browser holds 90 GiB, well past a fifth of 100, so only the saver
        // state, the settings or the memory figure can hold the finding back.
        QTest::newRow("on, any level") << chrome(90 * gib, Saver::on(Saver::Level::maximum)) << quint64(100 * gib) << false;
        QTest::newRow("no state") << chrome(90 * gib, std::nullopt) << quint64(100 * gib) << false;
        QTest::newRow("no settings") << chrome(90 * gib, Saver::off(), false) << quint64(100 * gib) << false;
        QTest::newRow("no memory figure") << chrome(90 * gib, Saver::off()) << quint64(0) << false;
    }
    void browserShare()
    {
        QFETCH(BrowserReport, report);
        QFETCH(quint64, memory);
        QFETCH(bool, found);
        QCOMPARE(BrowserSettingsCheck::findings({report}, memory).size(), found ? 1 : 0);
    }

    void browserFinding()
    {
        const QList<Finding> found = BrowserSettingsCheck::findings(
            {chrome(13 * gib, ChromiumSettings::MemorySaver::off()), chrome(13 * gib, ChromiumSettings::MemorySaver::off())},
            10 * gib);
        QCOMPARE(found.size(), 2); // one per report, same id
        const Finding& f = found.first();
        QCOMPARE(f.id, QString("browser.memorysaver.com.google.Chrome"));
        QCOMPARE(f.title, QString("Google Chrome’s Memory Saver is off"));
        // 13 of 10 GiB: a share above 1 is passed on as it is, not cut to a full meter.
        QCOMPARE(std::get<Finding::Meter>(*f.visual).fraction, 1.3);
        QCOMPARE(f.summary,
                 QString("Google Chrome holds 130% of this computer’s memory and can’t let go of tabs you aren’t using."));
        QVERIFY(f.evidence.contains("measured the way System Monitor does"));
        QCOMPARE(f.measuredBytes, std::optional<uint64_t>(13 * gib));
    }
};

QTEST_GUILESS_MAIN(TestHeadroomAndBrowserChecks)
#include "tst_HeadroomAndBrowserChecks.moc"
