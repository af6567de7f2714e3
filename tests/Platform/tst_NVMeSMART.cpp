#include "Platform/NVMeSMART.h"

#include "FixtureTree.h"

#include <QtTest>

#include <cstring>

using namespace sprylo;

namespace {

// A log page as a WD_BLACK SN850X gave it, trimmed to the fields read:
// 318 K, spare 100 % over a threshold of 10 %, 3 % used, 9,418,207 data
// units written, 2,711 power-on hours.
QByteArray samplePage()
{
    QByteArray page(SPRYLO_NVME_SMART_LOG_SIZE, '\0');
    auto* b = reinterpret_cast<uint8_t*>(page.data());
    b[0] = 0x00;
    b[1] = 0x3E; // 318 = 0x013E
    b[2] = 0x01;
    b[3] = 100;
    b[4] = 10;
    b[5] = 3;
    const uint64_t written = 9'418'207;
    std::memcpy(b + 48, &written, 8);
    const uint64_t hours = 2711;
    std::memcpy(b + 128, &hours, 8);
    return page;
}

} // namespace

class TestNVMeSMART : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesTheLogPage()
    {
        const QByteArray page = samplePage();
        sprylo_nvme_health health {};
        QVERIFY(sprylo_decode_nvme_smart_log(reinterpret_cast<const uint8_t*>(page.constData()), page.size(), &health));
        QCOMPARE(int(health.critical_warning), 0);
        QCOMPARE(health.temperature_celsius, 45);
        QCOMPARE(int(health.available_spare), 100);
        QCOMPARE(int(health.available_spare_threshold), 10);
        QCOMPARE(int(health.percentage_used), 3);
        QCOMPARE(health.bytes_written, 9'418'207.0 * 512'000.0);
        QCOMPARE(health.power_on_hours, uint64_t(2711));
    }

    void takesTheLowHalfOfWideCounters()
    {
        QByteArray page = samplePage();
        auto* b = reinterpret_cast<uint8_t*>(page.data());
        b[0] = 0x05;       // spare below threshold, and degraded
        b[128 + 8] = 0x01; // a high half that is ignored
        b[128 + 7] = 0x80; // 2^63 + 2711 in the low half
        sprylo_nvme_health health {};
        QVERIFY(sprylo_decode_nvme_smart_log(b, page.size(), &health));
        QCOMPARE(int(health.critical_warning), 5);
        QCOMPARE(health.power_on_hours, (uint64_t(1) << 63) + 2711);
    }

    void refusesWhatItCannotUse()
    {
        const QByteArray page = samplePage();
        sprylo_nvme_health health {};
        health.percentage_used = 77;
        // Too short for the power-on hours.
        QVERIFY(!sprylo_decode_nvme_smart_log(reinterpret_cast<const uint8_t*>(page.constData()), 143, &health));
        // A path that is no controller never gets the command; nor does one that is missing.
        test::FixtureTree tree;
        const QString file = tree.write(QStringLiteral("nvme0"), page);
        QVERIFY(!sprylo_read_nvme_health(QFile::encodeName(file).constData(), &health));
        QVERIFY(!sprylo_read_nvme_health(QFile::encodeName(tree.path(QStringLiteral("nvme9"))).constData(), &health));
        // A character device that is no controller refuses the command.
        QVERIFY(!sprylo_read_nvme_health("/dev/null", &health));
        QCOMPARE(int(health.percentage_used), 77); // left as it was
    }
};

QTEST_GUILESS_MAIN(TestNVMeSMART)
#include "tst_NVMeSMART.moc"
