/*
 * Checks how browser settings are read from JSON text and from disk. parse yields the memory saver
 * state and the names of the open profiles, restoresTabs yields a plain yes or no, and readFile
 * hands over the raw bytes that such parsing starts from. Damaged or oddly shaped input is the
 * main concern: a root that is not an object gives no settings at all, while a bad part inside a
 * good root loses just that part.
 */
#include "Browsers/ChromiumSettings.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;
using Saver = ChromiumSettings::MemorySaver;
using Level = ChromiumSettings::MemorySaver::Level;

namespace {
// JSON written with single quotes, to keep the tables readable.
QByteArray json(const char* text)
{
    // Each apostrophe is replaced, so a value in these tables cannot contain one: it would end the
    // JSON string early.
    return QByteArray(text).replace('\'', '"');
}
} // namespace

class TestChromiumSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        // An empty optional means the file says nothing about the saver, which is different from
        // Saver::off().
        QTest::addColumn<std::optional<Saver>>("saver");
        QTest::addColumn<QStringList>("profiles");

        // A fragment without outer braces, so rows can join it to other keys. Default has a name
        // in info_cache and shows as Work; Profile 3 has no entry there and keeps its folder name.
        const QByteArray profiles = json("'profile': {'info_cache': {'Default': {'name': 'Work'}}, "
                                         "'last_active_profiles': ['Default', 'Profile 3']}");
        QTest::newRow("on at maximum, two profiles")
            << (json("{'performance_tuning': {'high_efficiency_mode': {'state': 1, 'aggressiveness': 2}}, ") + profiles + "}")
            << true << std::optional(Saver::on(Level::maximum)) << QStringList {"Work", "Profile 3"};
        // The level 2 that means maximum in the first row has no effect once state is 0.
        QTest::newRow("off ignores the level")
            << json("{'performance_tuning': {'high_efficiency_mode': {'state': 0, 'aggressiveness': 2}}}") << true
            << std::optional(Saver::off()) << QStringList {};
        QTest::newRow("on without a level") << json("{'performance_tuning': {'high_efficiency_mode': {'state': 1}}}") << true
                                            << std::optional(Saver::on()) << QStringList {};
        // State 3 still counts as on, and level 7 is dropped without making the saver unknown, so
        // the result equals the row without a level.
        QTest::newRow("unknown level") << json("{'performance_tuning': {'high_efficiency_mode': {'state': 3, 'aggressiveness': 7}}}")
                                       << true << std::optional(Saver::on()) << QStringList {};
        // Truncating 1.5 to 1 would wrongly report the saver as on.
        QTest::newRow("fractional state says nothing") << json("{'performance_tuning': {'high_efficiency_mode': {'state': 1.5}}}")
                                                       << true << std::optional<Saver>() << QStringList {};
        QTest::newRow("state as text says nothing") << json("{'performance_tuning': {'high_efficiency_mode': {'state': '1'}}}")
                                                    << true << std::optional<Saver>() << QStringList {};
        QTest::newRow("no tuning, profiles still listed")
            << ("{" + profiles + "}") << true << std::optional<Saver>() << QStringList {"Work", "Profile 3"};
        // One entry that is not a string discards the whole list; Default is not kept on its own.
        QTest::newRow("profile list of the wrong shape")
            << json("{'profile': {'last_active_profiles': ['Default', 3]}}") << true << std::optional<Saver>() << QStringList {};
        // The stray 'x': 1 makes the whole info_cache unusable, so even the valid name Work is
        // given up and Default is shown. Repeated folders are not merged.
        QTest::newRow("info cache of the wrong shape uses folder names")
            << json("{'profile': {'info_cache': {'Default': {'name': 'Work'}, 'x': 1}, "
                    "'last_active_profiles': ['Default', 'Default']}}")
            << true << std::optional<Saver>() << QStringList {"Default", "Default"};
        // This is valid JSON, but the root is not an object, so it is treated like unreadable
        // text.
        QTest::newRow("array") << QByteArray("[1, 2]") << false << std::optional<Saver>() << QStringList {};
        QTest::newRow("not JSON") << QByteArray("\xff\xfe garbage") << false << std::optional<Saver>() << QStringList {};
        QTest::newRow("truncated") << json("{'profile': {'last_active_profiles': ['Def") << false << std::optional<Saver>()
                                   << QStringList {};
        QTest::newRow("empty") << QByteArray() << false << std::optional<Saver>() << QStringList {};
    }

    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        QFETCH(std::optional<Saver>, saver);
        QFETCH(QStringList, profiles);
        const auto settings = ChromiumSettings::parse(json);
        QCOMPARE(settings.has_value(), present);
        // Without settings there is nothing to dereference; the last two columns of such rows are
        // placeholders and are not compared.
        if (!settings)
            return;
        QCOMPARE(settings->memorySaver, saver);
        QCOMPARE(settings->openProfiles, profiles);
    }

    void restoresTabs_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("restores");
        // Of the numbers tried here, 1 alone gives true; 4 and 5 are valid choices that do not
        // bring the old tabs back.
        QTest::newRow("continue where you left off") << json("{'session': {'restore_on_startup': 1}}") << true;
        QTest::newRow("new tab page") << json("{'session': {'restore_on_startup': 5}}") << false;
        QTest::newRow("specific pages") << json("{'session': {'restore_on_startup': 4}}") << false;
        // Text is not converted to a number, just as with the saver's state above.
        QTest::newRow("as text") << json("{'session': {'restore_on_startup': '1'}}") << false;
        QTest::newRow("session not an object") << json("{'session': 1}") << false;
        QTest::newRow("array") << QByteArray("[1]") << false;
        // Unlike parse, this has no separate answer for unreadable input: it gives false, the same
        // as a setting that does not restore.
        QTest::newRow("not JSON") << QByteArray("restore_on_startup=1") << false;
    }

    void restoresTabs()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, restores);
        QCOMPARE(ChromiumSettings::restoresTabs(json), restores);
    }

    void readFileRefusesWhatIsNotASettingsFile()
    {
        test::FixtureTree tree;
        const QString small = tree.write(QStringLiteral("Local State"), "{}");
        // The bytes come back unchanged; readFile does no parsing.
        QCOMPARE(ChromiumSettings::readFile(small), std::optional(QByteArray("{}")));
        QCOMPARE(ChromiumSettings::readFile(tree.path(QStringLiteral("missing"))), std::nullopt);
        // A folder exists at this path, so checking for existence alone would not be enough.
        QCOMPARE(ChromiumSettings::readFile(tree.mkdir(QStringLiteral("folder"))), std::nullopt);

        const QString huge = tree.path(QStringLiteral("huge"));
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        QVERIFY(file.resize(ChromiumSettings::maxFileBytes + 1)); // sparse, takes no space
        file.close();
        QCOMPARE(ChromiumSettings::readFile(huge), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestChromiumSettings)
#include "tst_ChromiumSettings.moc"
