/*
 * Checks the text ByteFormat makes of byte counts and rates: memory amounts in steps of 1024, disk
 * amounts and throughput in steps of 1000. Each _data method fills a table, and Qt Test calls the
 * method of the same name once per row. The expected texts depend on the default locale, which the
 * whole process shares: initTestCase sets it to US English, and a test that changes it has to put
 * it back.
 */
#include "Core/ByteFormat.h"

#include <QLocale>
#include <QtTest>

using namespace sprylo;

class TestByteFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void memoryStyle_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero is a number") << quint64(0) << "0 MiB";
        QTest::newRow("half a megabyte") << quint64(512 * 1024) << "0.5 MiB";
        QTest::newRow("megabytes one decimal") << quint64(1536 * 1024) << "1.5 MiB";
        // 1288490189 / 1073741824 is 1.20 to two decimals; the trailing zero is dropped.
        QTest::newRow("gigabytes two decimals") << quint64(1288490189) << "1.2 GiB";
        QTest::newRow("whole gigabytes") << quint64(16) * 1073741824 << "16 GiB";
        // One byte short of 1 GiB would round to 1024 MiB, so the larger unit is expected instead.
        QTest::newRow("rounds up into GiB") << quint64(1073741823) << "1 GiB";
        QTest::newRow("terabytes stay in GiB") << quint64(2) * 1099511627776 << "2,048 GiB";
        // 2^63 / 2^30 is 8,589,934,592: counts above the signed 64-bit maximum are capped there.
        // Uncapped, this row would read 17,179,869,184.
        QTest::newRow("above signed max") << quint64(18446744073709551615ull) << "8,589,934,592 GiB";
    }
    void memoryStyle()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ByteFormat::bytes(bytes), text);
    }

    void diskStyle_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << "0 KB";
        QTest::newRow("kilobytes whole") << quint64(12345) << "12 KB";
        QTest::newRow("megabytes") << quint64(2400000) << "2.4 MB";
        QTest::newRow("gigabytes") << quint64(1234000000) << "1.23 GB";
        QTest::newRow("terabytes") << quint64(1500000000000) << "1.5 TB";
    }
    void diskStyle()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ByteFormat::diskBytes(bytes), text);
    }

    void capacityAndAmounts()
    {
        // diskCapacity and memory put a no-break space before the unit, so an ordinary space here
        // would not compare equal.
        const QString nb(QChar(0x00A0));
        QCOMPARE(ByteFormat::diskCapacity(499500000000), "500" + nb + "GB");
        QCOMPARE(ByteFormat::diskCapacity(999499999999), "999" + nb + "GB");
        // The unit is chosen before rounding: 999.6 GB becomes 1000 GB, not 1 TB.
        QCOMPARE(ByteFormat::diskCapacity(999600000000), "1000" + nb + "GB");
        QCOMPARE(ByteFormat::diskCapacity(1000000000000), "1" + nb + "TB");
        QCOMPARE(ByteFormat::diskCapacity(1500000000000), "1.5" + nb + "TB");
        QCOMPARE(ByteFormat::memory(8053063680, 17179869184), "7.5 of 16" + nb + "GiB");

        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(ByteFormat::memory(8053063680, 17179869184), "7,5 of 16" + nb + "GiB");
        QCOMPARE(ByteFormat::diskCapacity(1500000000000), "1,5" + nb + "TB");
        // Whole rates carry no group separator, which German would write as 1.234.
        QCOMPARE(ByteFormat::roundedThroughput(1234000000000), QStringLiteral("1234 GB/s"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void rates_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("rounded");
        QTest::newRow("negative") << -5.0 << "under 1 MB/s";
        QTest::newRow("nan") << std::nan("") << "under 1 MB/s";
        QTest::newRow("just under") << 999999.0 << "under 1 MB/s";
        QTest::newRow("one") << 1000000.0 << "1 MB/s";
        QTest::newRow("rounds to 1000 MB") << 999600000.0 << "1000 MB/s";
        QTest::newRow("just under 1.5 GB") << 1499999999.0 << "1 GB/s";
        // 2.5 gives 3; rounding half to even would give 2.
        QTest::newRow("half rounds away") << 2500000000.0 << "3 GB/s";
    }
    void rates()
    {
        QFETCH(double, rate);
        QFETCH(QString, rounded);
        QCOMPARE(ByteFormat::roundedThroughput(rate), rounded);
    }

    void throughput()
    {
        QCOMPARE(ByteFormat::throughput(-3), QStringLiteral("0 KB/s"));
        QCOMPARE(ByteFormat::throughput(2400000.9), QStringLiteral("2.4 MB/s"));
    }
};

QTEST_GUILESS_MAIN(TestByteFormat)
#include "tst_ByteFormat.moc"
