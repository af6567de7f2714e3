/*
 * Feeds JSON text and property lists to the functions that pick out simulator devices whose
 * runtime is gone. knownRuntimes turns two JSON outputs into a set of identifiers, parse takes
 * that set with the device list and returns device folders, and osVersion and label make readable
 * names. No simulator tool is run, since all input is written in the tests.
 */
#include "Storage/UnavailableSimulators.h"

#include "FixtureTree.h"

#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// The second entry here and B2 below carry no identifier. They are passed over, while input of the
// wrong shape gives no set at all.
const QByteArray runtimes = R"({"runtimes":[{"identifier":"com.apple.CoreSimulator.SimRuntime.iOS-17-2"},{"name":"no id"}]})";
const QByteArray images = R"({"A1":{"runtimeIdentifier":"com.apple.CoreSimulator.SimRuntime.watchOS-10"},"B2":{}})";

} // namespace

class TestUnavailableSimulators : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void knownRuntimesNeedBothOutputsWellShaped()
    {
        const auto known = UnavailableSimulators::knownRuntimes(runtimes, images);
        QVERIFY(known);
        QCOMPARE(*known, (QSet<QString>{"com.apple.CoreSimulator.SimRuntime.iOS-17-2",
                                        "com.apple.CoreSimulator.SimRuntime.watchOS-10"}));
        QVERIFY(!UnavailableSimulators::knownRuntimes(runtimes, "not json"));
        QVERIFY(!UnavailableSimulators::knownRuntimes("[]", images));
        QVERIFY(!UnavailableSimulators::knownRuntimes(runtimes, R"({"A1":"text"})"));
    }

    void onlyUnavailableDevicesInTheirOwnFolders()
    {
        // AAA alone meets all conditions: isAvailable is the boolean false, the folder above data
        // is named by the udid, and the runtime is not a known one. BBB fails on the folder, DDD
        // on the text "no", EEE on its known runtime. For the empty udid the folder above data is
        // /Sim/Devices, which holds all the devices.
        const QByteArray devices = R"({"devices":{
            "com.apple.CoreSimulator.SimRuntime.iOS-15-0":[
                {"isAvailable":false,"udid":"AAA","dataPath":"/Sim/Devices/AAA/data"},
                {"isAvailable":false,"udid":"BBB","dataPath":"/Sim/Devices/other/data"},
                {"isAvailable":true,"udid":"CCC","dataPath":"/Sim/Devices/CCC/data"},
                {"isAvailable":false,"udid":"","dataPath":"/Sim/Devices/data"},
                {"isAvailable":"no","udid":"DDD","dataPath":"/Sim/Devices/DDD/data"}],
            "com.apple.CoreSimulator.SimRuntime.iOS-17-2":[
                {"isAvailable":false,"udid":"EEE","dataPath":"/Sim/Devices/EEE/data"}]}})";
        const auto known = UnavailableSimulators::knownRuntimes(runtimes, images);
        QCOMPARE(UnavailableSimulators::parse(devices, *known), QStringList{"/Sim/Devices/AAA"});
        QVERIFY(UnavailableSimulators::parse("garbage", *known).isEmpty());
    }

    void readableNames_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("text");
        // The text after the last dot counts; its first dash becomes a space and the next a dot,
        // so iOS-17-2 gives iOS 17.2. With nothing but dots there is no such text, and the name
        // comes back whole.
        QTest::newRow("iOS") << "com.apple.CoreSimulator.SimRuntime.iOS-17-2" << "iOS 17.2";
        QTest::newRow("whole number") << "com.apple.CoreSimulator.SimRuntime.watchOS-10" << "watchOS 10";
        QTest::newRow("no dash") << "com.apple.thing" << "thing";
        QTest::newRow("only dots") << "..." << "...";
    }
    void readableNames()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, text);
        QCOMPARE(UnavailableSimulators::osVersion(runtime), text);
    }

    void labels()
    {
        FixtureTree tree;
        tree.write("AAA/device.plist", R"(<?xml version="1.0"?><plist version="1.0"><dict>
            <key>name</key><string>iPhone 15</string>
            <key>runtime</key><string>com.apple.CoreSimulator.SimRuntime.iOS-17-2</string>
            <key>state</key><integer>1</integer></dict></plist>)");
        tree.write("BBB/device.plist", R"(<plist><dict><key>name</key><string>iPad</string></dict></plist>)");
        tree.write("CCC/device.plist", "bplist00 binary");
        tree.mkdir("DDD");
        // Without a runtime the label is the name alone; without a readable property list it is
        // the folder's name.
        QCOMPARE(UnavailableSimulators::label(tree.path("AAA")), QStringLiteral("iPhone 15, iOS 17.2"));
        QCOMPARE(UnavailableSimulators::label(tree.path("BBB")), QStringLiteral("iPad"));
        QCOMPARE(UnavailableSimulators::label(tree.path("CCC")), QStringLiteral("CCC"));
        QCOMPARE(UnavailableSimulators::label(tree.path("DDD")), QStringLiteral("DDD"));
    }
};

QTEST_GUILESS_MAIN(TestUnavailableSimulators)
#include "tst_UnavailableSimulators.moc"
