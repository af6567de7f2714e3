/*
 * Checks how the figures of a battery or a drive become a level, a label and a sentence for the
 * user. The values are built in memory, so nothing is read from the machine the test runs on. Qt
 * Test runs each function ending in _data first to fill a table, then calls its partner once per
 * row to compare what the value says with the expected columns. The rows sit on both sides of each
 * limit, so a limit moved by one percent fails by row name.
 */
#include "Health/BatteryHealth.h"
#include "Health/DriveHealth.h"

#include <QtTest>

using namespace sprylo;

using OptLevel = std::optional<HealthLevel>;

class TestHealthModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void battery_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<std::optional<QString>>("condition");
        QTest::addColumn<HealthLevel>("level");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("summary");
        // The same sentence is expected at 85 and at 84, although the level differs between them.
        // The wording changes only below 80.
        const QString holds85 = QStringLiteral("Holds 85% of its original charge. A battery counts as worn below 80%.");
        const QString holds84 = QStringLiteral("Holds 84% of its original charge. A battery counts as worn below 80%.");
        const QString worn79 = QStringLiteral("Holds 79% of its original charge, below the 80% at which a battery counts as worn. "
                                              "A replacement would bring back full battery life.");
        QTest::newRow("good at 84 wants attention")
            << 84 << std::optional<QString>("Good") << HealthLevel::attention << "Normal" << holds84;
        QTest::newRow("good at 85") << 85 << std::optional<QString>("Good") << HealthLevel::good << "Normal" << holds85;
        // A reported condition keeps its label even when the capacity makes the level poor. The
        // last row has the same 79 with no report, and there the label becomes "Worn".
        QTest::newRow("normal at 79 is worn") << 79 << std::optional<QString>("Normal") << HealthLevel::poor << "Normal" << worn79;
        // The condition outranks the capacity: 95% would be good by itself, yet the level is poor
        // and the sentence changes.
        QTest::newRow("service recommended")
            << 95 << std::optional<QString>("Service Recommended") << HealthLevel::poor << "Service recommended"
            << "The system recommends service. The battery still holds 95% of its original charge.";
        QTest::newRow("check battery") << 90 << std::optional<QString>("Check Battery") << HealthLevel::poor
                                       << "Service recommended"
                                       << "The system recommends service. The battery still holds 90% of its original charge.";
        QTest::newRow("the kernel's own word stands")
            << 92 << std::optional<QString>("Overheat") << HealthLevel::poor << "Overheat"
            << "The system recommends service. The battery still holds 92% of its original charge.";
        // No condition reported: judged by what it holds, never poor or
        // "service" for want of a reading.
        QTest::newRow("no condition at 85") << 85 << std::optional<QString>() << HealthLevel::good << "Normal" << holds85;
        QTest::newRow("no condition at 84") << 84 << std::optional<QString>() << HealthLevel::attention << "Normal" << holds84;
        QTest::newRow("no condition at 79") << 79 << std::optional<QString>() << HealthLevel::poor << "Worn" << worn79;
    }

    void battery()
    {
        QFETCH(int, capacity);
        // The type must be the one the column was added with, since Qt Test checks it when
        // fetching.
        QFETCH(std::optional<QString>, condition);
        BatteryHealth battery;
        battery.maximumCapacityPercent = capacity;
        battery.condition = condition;
        // QTEST takes the expected value from the named column and leaves the function on a
        // mismatch, so the later comparisons of that row are then not made.
        QTEST(battery.level(), "level");
        QTEST(battery.conditionLabel(), "label");
        QTEST(battery.summary(), "summary");
    }

    void drive_data()
    {
        QTest::addColumn<DriveHealth>("drive");
        // An empty level is a result of its own, meaning no verdict, and differs from good.
        QTest::addColumn<OptLevel>("level");
        QTest::addColumn<QString>("summary");
        const QString nearEnd = QStringLiteral("The drive is near the end of its rated life. Keep your backups current.");
        // Sets the wear alone, so a row's verdict can come from nothing else.
        const auto used = [](int p) {
            DriveHealth d;
            d.percentageUsed = p;
            return d;
        };
        const auto spare = [](int spare, int threshold) {
            DriveHealth d;
            d.availableSparePercent = spare;
            d.availableSpareThresholdPercent = threshold;
            return d;
        };
        // With 3% used the wear alone would be good, so the poor level has to come from the
        // warning.
        DriveHealth warning = used(3);
        warning.hasCriticalWarning = true;
        DriveHealth failing;
        failing.smartStatus = QStringLiteral("Failing");
        DriveHealth verified;
        verified.smartStatus = QStringLiteral("Verified");
        DriveHealth modelOnly;
        modelOnly.model = QStringLiteral("WD_BLACK SN850X 2000GB");

        QTest::newRow("critical warning") << warning << OptLevel(HealthLevel::poor)
                                          << "The drive reports a critical warning. Back up now.";
        QTest::newRow("status not verified") << failing << OptLevel(HealthLevel::poor) << nearEnd;
        // The threshold itself already counts as poor: 10 left of a threshold of 10. One more
        // gives no verdict rather than good, because spare blocks alone do not show that a drive
        // is well.
        QTest::newRow("spare at threshold") << spare(10, 10) << OptLevel(HealthLevel::poor) << nearEnd;
        QTest::newRow("spare above threshold, no wear")
            << spare(11, 10) << OptLevel() << "Health details aren’t available for this drive.";
        QTest::newRow("verified only") << verified << OptLevel(HealthLevel::good) << "The drive reports no problems.";
        // A model alone is no health reading: no verdict beside the sentence saying so.
        QTest::newRow("model only") << modelOnly << OptLevel() << "Health details aren’t available for this drive.";
        // The wear bands meet between 49 and 50 and between 89 and 90. The figure may pass 100, as
        // 120 does below, and must not be rejected or wrapped.
        QTest::newRow("49 used") << used(49) << OptLevel(HealthLevel::good) << "49% of its rated life is used. Plenty left.";
        QTest::newRow("50 used") << used(50) << OptLevel(HealthLevel::attention)
                                 << "50% of its rated life is used. Drives often outlast the rating, but keep your backups current.";
        QTest::newRow("89 used") << used(89) << OptLevel(HealthLevel::attention)
                                 << "89% of its rated life is used. Drives often outlast the rating, but keep your backups current.";
        QTest::newRow("90 used") << used(90) << OptLevel(HealthLevel::poor) << nearEnd;
        QTest::newRow("past the rating") << used(120) << OptLevel(HealthLevel::poor) << nearEnd;
    }

    void drive()
    {
        QFETCH(DriveHealth, drive);
        QTEST(drive.level(), "level");
        QTEST(drive.summary(), "summary");
    }
};

QTEST_GUILESS_MAIN(TestHealthModel)
#include "tst_HealthModel.moc"
