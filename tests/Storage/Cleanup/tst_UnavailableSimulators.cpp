/*
 * Checks which Android virtual devices are offered for removal because the system image they start
 * from is no longer installed. Each test builds a small home folder on disk, then asks for the
 * device folders with an environment of its own, so the variables of the machine running the tests
 * play no part. A device is listed only when its configuration names an image and an SDK was found
 * that lacks it; the remaining tests cover where devices are looked for and how they are named.
 */
#include "Storage/Cleanup/UnavailableSimulators.h"

#include "FixtureTree.h"

#include <QTest>

using namespace sprylo;
using sprylo::test::FixtureTree;

namespace {

// An Android developer's home: the SDK in ~/Android/Sdk with one system
// image, and virtual devices in ~/.android/avd.
struct AndroidHome {
    // The tree has to stay the first member, because the two paths below are made from it while
    // the struct is being initialised.
    FixtureTree tree;
    QString home = tree.mkdir("home");
    QString avd = tree.mkdir("home/.android/avd");

    AndroidHome()
    {
        tree.write("home/Android/Sdk/system-images/android-34/google_apis/x86_64/system.img", "image");
        tree.mkdir("home/Android/Sdk/platform-tools");
    }

    // A device as Android Studio's Device Manager writes it.
    QString device(const QString& name, const QString& sysdir, const QString& displayName = {}) const
    {
        // A device is two things side by side: the folder ending in .avd and an .ini file of the
        // same name whose path entry points to that folder. The folder is returned so that a test
        // can compare it with what was found.
        const QString folder = tree.mkdir("home/.android/avd/" + name + ".avd");
        tree.write("home/.android/avd/" + name + ".ini",
                   "avd.ini.encoding=UTF-8\npath=" + folder.toUtf8() + "\npath.rel=avd/" + name.toUtf8()
                       + ".avd\ntarget=android-34\n");
        QByteArray config = "AvdId=" + name.toUtf8() + "\nhw.ramSize=2048\n";
        if (!displayName.isEmpty())
            config += "avd.ini.displayname=" + displayName.toUtf8() + "\n";
        // An empty sysdir leaves the entry out altogether, which gives a device that names no
        // image.
        if (!sysdir.isEmpty())
            config += "image.sysdir.1=" + sysdir.toUtf8() + "\n";
        tree.write("home/.android/avd/" + name + ".avd/config.ini", config);
        tree.write("home/.android/avd/" + name + ".avd/userdata-qemu.img", QByteArray(4096, 'u'));
        return folder;
    }
};

// A default-constructed environment is empty and does not take over the variables of the running
// process.
QProcessEnvironment noVariables()
{
    return QProcessEnvironment();
}

} // namespace

class TestUnavailableSimulators : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyDevicesWhoseImageIsGone()
    {
        AndroidHome a;
        a.device("Pixel_7_API_34", "system-images/android-34/google_apis/x86_64/", "Pixel 7 API 34");
        const QString gone = a.device("Pixel_4_API_30", "system-images/android-30/google_apis/x86_64/", "Pixel 4 API 30");
        const QString older = a.device("Nexus_5", "system-images/android-28/default/x86/");
        a.device("No_Image", ""); // names no image: never judged
        // A pointer whose folder is not the device's own is never followed.
        a.tree.write("home/.android/avd/Stray.ini", "path=" + a.home.toUtf8() + "\n");

        QStringList found = UnavailableSimulators::deviceFolders(a.home, noVariables());
        // The order of the result is not part of the check, so it is sorted first; Nexus_5 then
        // comes before Pixel_4_API_30.
        found.sort();
        QCOMPARE(found, QStringList({older, gone}));
        QCOMPARE(UnavailableSimulators::label(gone), QString("Pixel 4 API 30"));
        // Without a display name the label is built from the folder name, with the underscore
        // turned into a space, and the name of the missing image.
        QCOMPARE(UnavailableSimulators::label(older), QString("Nexus 5, Android API 28"));
    }

    void noSdkMeansNoDoubtfulOffer()
    {
        AndroidHome a;
        a.device("Pixel_4_API_30", "system-images/android-30/google_apis/x86_64/");
        // With the whole SDK gone, the image is missing too, but that proves nothing about the
        // device, so the list must be empty.
        a.tree.remove("home/Android");
        QVERIFY(UnavailableSimulators::deviceFolders(a.home, noVariables()).isEmpty());

        // The SDK the environment names counts, with its images.
        const QString sdk = a.tree.mkdir("opt/android-sdk");
        QProcessEnvironment env;
        env.insert("ANDROID_HOME", sdk);
        // This SDK exists but has no images, so the device counts as orphaned until the folder of
        // its image is made below. An empty folder is enough for that.
        QCOMPARE(UnavailableSimulators::deviceFolders(a.home, env).size(), 1);
        a.tree.mkdir("opt/android-sdk/system-images/android-30/google_apis/x86_64");
        QVERIFY(UnavailableSimulators::deviceFolders(a.home, env).isEmpty());
    }

    void devicesWhereTheEnvironmentPutsThem()
    {
        AndroidHome a;
        QProcessEnvironment env;
        QCOMPARE(UnavailableSimulators::avdHome(a.home, env), a.home + "/.android/avd");
        // The variables are added one by one to show their rank: the user home gets /avd appended,
        // while the AVD home is taken as it is and wins when both are set.
        env.insert("ANDROID_USER_HOME", "/data/android");
        QCOMPARE(UnavailableSimulators::avdHome(a.home, env), QString("/data/android/avd"));
        env.insert("ANDROID_AVD_HOME", "/data/avds");
        QCOMPARE(UnavailableSimulators::avdHome(a.home, env), QString("/data/avds"));
    }

    void imageNames_data()
    {
        QTest::addColumn<QString>("sysdir");
        QTest::addColumn<QString>("name");
        QTest::newRow("level") << "system-images/android-34/google_apis/x86_64/"
                               << "Android API 34";
        QTest::newRow("code name") << "system-images/android-UpsideDownCake/google_apis_playstore/arm64-v8a/"
                                   << "Android UpsideDownCake";
        // No part of this path starts with android-, so the name falls back to the first part of
        // the path.
        QTest::newRow("other") << "add-ons/addon-google_apis-google-24/images/x86/"
                               << "add-ons";
    }
    void imageNames()
    {
        QFETCH(QString, sysdir);
        QFETCH(QString, name);
        QCOMPARE(UnavailableSimulators::imageName(sysdir), name);
    }
};

QTEST_GUILESS_MAIN(TestUnavailableSimulators)
#include "tst_UnavailableSimulators.moc"
