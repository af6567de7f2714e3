/*
 * Checks how settings are read from and written to the user's store, and how a memory snapshot
 * becomes the number shown in the menu bar. The settings tests create a TestHome first and then
 * open the store with test::userSettings(). To prove that a value was really stored, they call
 * sync() and read it through a second Preferences. The readout test needs no store, since the
 * value depends on the readout and the snapshot alone.
 */
#include "Services/Preferences.h"

#include "TestHome.h"
#include "TestSettings.h"

#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;

namespace {

MemorySnapshot snapshot(uint64_t app, uint64_t wired, uint64_t compressed, uint64_t total)
{
    MemorySnapshot s;
    s.appMemoryBytes = app;
    s.wiredBytes = wired;
    s.compressedBytes = compressed;
    s.totalBytes = total;
    return s;
}

// 64 bits wide, so products such as 16 * GiB do not overflow.
constexpr uint64_t GiB = 1ull << 30;

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLaunchDefaultsWriteNothing()
    {
        test::TestHome home;
        Preferences prefs(test::userSettings());
        QCOMPARE(prefs.menuBarReadout(), MenuBarReadout::pressure);
        QVERIFY(prefs.notifyOnCriticalPressure());
        QVERIFY(prefs.notifyOnLowDisk());
        QVERIFY(!prefs.weeklyNote());
        QVERIFY(prefs.logPressureHistory());
        QVERIFY(!prefs.checkAppUpdates());
        // Flushes anything pending, so a default written by a getter or the constructor would show
        // up in the two checks below. The file check also catches a file created without keys.
        prefs.settings().sync();
        QVERIFY(test::userSettings()->allKeys().isEmpty());
        QVERIFY(!QFile::exists(home.configHome() + QStringLiteral("/Sprylo/Sprylo.conf")));
    }

    // While the low-disk key is missing, its value is taken from the critical-pressure setting.
    // The setter for critical pressure must store the old low-disk value before its own: here
    // low-disk is pinned to true and critical becomes false. Without the pin, turning one off
    // would silently turn off both.
    void lowDiskFollowsCriticalUntilStored()
    {
        test::TestHome home;
        test::userSettings()->setValue(QStringLiteral("notifyOnCriticalPressure"), false);
        {
            // The block ends this object before the store changes, so the next one starts from the
            // new value.
            Preferences prefs(test::userSettings());
            QVERIFY(!prefs.notifyOnLowDisk());
        }
        test::userSettings()->setValue(QStringLiteral("notifyOnCriticalPressure"), true);
        Preferences prefs(test::userSettings());
        QVERIFY(prefs.notifyOnLowDisk());
        // Turning critical-pressure notices off pins the low-disk setting first.
        prefs.setNotifyOnCriticalPressure(false);
        prefs.settings().sync();
        Preferences next(test::userSettings());
        QVERIFY(!next.notifyOnCriticalPressure());
        QVERIFY(next.notifyOnLowDisk());
        QCOMPARE(next.settings().value(SettingKey::notifyOnLowDisk).toString(), QStringLiteral("true"));
    }

    void storedValuesReadBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<MenuBarReadout>("expected");
        QTest::newRow("known") << QVariant(QStringLiteral("swapUsed")) << MenuBarReadout::swapUsed;
        // Text that matches no readout falls back to pressure, the same as on first launch. The
        // next row shows that upper and lower case matter.
        QTest::newRow("retired case") << QVariant(QStringLiteral("cpuLoad")) << MenuBarReadout::pressure;
        QTest::newRow("wrong case") << QVariant(QStringLiteral("SwapUsed")) << MenuBarReadout::pressure;
        QTest::newRow("empty") << QVariant(QString()) << MenuBarReadout::pressure;
        // Two entries on purpose: QVariant converts a list of exactly one string to that string,
        // which would make "none" a valid readout.
        QTest::newRow("not text") << QVariant(QStringList {QStringLiteral("none"), QStringLiteral("x")})
                                  << MenuBarReadout::pressure;
    }
    void storedValuesReadBack()
    {
        QFETCH(QVariant, stored);
        QFETCH(MenuBarReadout, expected);
        test::TestHome home;
        // Written under the raw key and not through the setter, which could not produce the
        // invalid values.
        test::userSettings()->setValue(QStringLiteral("menuBarReadout"), stored);
        QCOMPARE(Preferences(test::userSettings()).menuBarReadout(), expected);
    }

    void settersPublishAndWriteEvenWhenUnchanged()
    {
        test::TestHome home;
        Preferences prefs(test::userSettings());
        QSignalSpy spy(&prefs, &Preferences::weeklyNoteChanged);
        // False is already the default, yet the setter must emit the signal and store the key.
        // From then on the value is an explicit choice.
        prefs.setWeeklyNote(false);
        QCOMPARE(spy.count(), 1);
        QVERIFY(prefs.settings().contains(SettingKey::weeklyNote));
        prefs.setMenuBarReadout(MenuBarReadout::none);
        // The link between the two settings runs one way: storing low-disk as false leaves
        // critical pressure at its default of true.
        prefs.setNotifyOnLowDisk(false);
        prefs.settings().sync();
        Preferences next(test::userSettings());
        QCOMPARE(next.menuBarReadout(), MenuBarReadout::none);
        QVERIFY(!next.notifyOnLowDisk());
        QVERIFY(next.notifyOnCriticalPressure());
    }

    void readoutValue_data()
    {
        QTest::addColumn<MenuBarReadout>("readout");
        QTest::addColumn<MemorySnapshot>("snap");
        QTest::addColumn<std::optional<double>>("expected");
        MemorySnapshot pressure = snapshot(0, 0, 0, 0);
        pressure.pressurePercent = 37.25;
        MemorySnapshot swap = snapshot(0, 0, 0, 0);
        swap.swapTotalBytes = 4 * GiB;
        swap.swapUsedBytes = GiB;
        QTest::newRow("pressure as stored") << MenuBarReadout::pressure << pressure << std::optional(37.25);
        // App, wired and compressed memory add up: (8 + 2 + 2) / 16 = 75 percent. The next row has
        // a total of 0 and must give 0, not a division by zero.
        QTest::newRow("used") << MenuBarReadout::memoryUsed << snapshot(8 * GiB, 2 * GiB, 2 * GiB, 16 * GiB) << std::optional(75.0);
        QTest::newRow("used of zero total") << MenuBarReadout::memoryUsed << snapshot(GiB, 0, 0, 0) << std::optional(0.0);
        QTest::newRow("swap") << MenuBarReadout::swapUsed << swap << std::optional(25.0);
        QTest::newRow("no swap") << MenuBarReadout::swapUsed << snapshot(GiB, 0, 0, GiB) << std::optional(0.0);
        // An empty optional means there is no number to show, which differs from 0. The snapshot
        // carries 37.25 to show that it is not used.
        QTest::newRow("gauge only") << MenuBarReadout::none << pressure << std::optional<double>();
    }
    void readoutValue()
    {
        QFETCH(MenuBarReadout, readout);
        QFETCH(MemorySnapshot, snap);
        QFETCH(std::optional<double>, expected);
        // Optionals are compared with ==, without the tolerance QCOMPARE has for plain doubles.
        // The expected numbers are exact in binary, so this holds.
        QCOMPARE(MenuBarReadouts::value(readout, snap), expected);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_Preferences.moc"
