#include "Core/Settings.h"
#include "Core/SettingsFormat.h"

#include "PrivateMounts.h"
#include "SpecialFiles.h"
#include "TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

using namespace sprylo;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSettings keeps what it read per path for the whole process; a path of
// its own makes it read the bytes afresh.
QVariant readByQSettings(const QByteArray& text, const QString& key)
{
    static int serial = 0;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fresh-%1.conf").arg(++serial);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QStringLiteral("<not written>");
    file.close();
    return QSettings(path, QSettings::IniFormat).value(key);
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The settings file stays the one QSettings keeps: each kind of value the
    // program stores is written byte for byte as QSettings writes it, and
    // read back as QSettings reads it.
    void fileIsTheOneQSettingsKeeps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << "sidebarCollapsed" << QVariant(true);
        QTest::newRow("double") << "timelineSeenAt" << QVariant(784'000'000.25);
        QTest::newRow("int") << "count" << QVariant(42);
        QTest::newRow("plain text") << "menuBarReadout" << QVariant(QStringLiteral("pressure"));
        QTest::newRow("text needing quotes and escapes")
            << "mainWindowFrame" << QVariant(QStringLiteral("a, b; c=d \"q\" \\ é ☃\ttab\nline"));
        QTest::newRow("text with outer blanks") << "x" << QVariant(QStringLiteral("  spaced  "));
        QTest::newRow("text starting with @") << "x" << QVariant(QStringLiteral("@Invalid()"));
        QTest::newRow("empty text") << "x" << QVariant(QString());
        QTest::newRow("list") << "tabCountBrowsers" << QVariant(QStringList {"org.mozilla.firefox", "a,b", " c"});
        QTest::newRow("list of one") << "tabCountBrowsers" << QVariant(QStringList {"com.google.Chrome"});
        QTest::newRow("empty list") << "tabCountBrowsers" << QVariant(QStringList {});
        QTest::newRow("bytes") << "turnedOffBySprylo" << QVariant(QByteArray("[{\"label\":\"x\"}]\n\0\x01\x7f\xff 1", 21));
        QTest::newRow("date in UTC") << "lastDiskAlert" << QVariant(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        QTest::newRow("local date") << "weeklyNoteWeekStart" << QVariant(QDateTime::fromSecsSinceEpoch(1'700'000'000));
        QTest::newRow("dotted key") << "storage.forDevelopersExpanded" << QVariant(false);
        QTest::newRow("grouped key") << "Group/inner key" << QVariant(QStringLiteral("v"));
    }
    void fileIsTheOneQSettingsKeeps()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/written-by-qsettings.conf");
        {
            QSettings qsettings(path, QSettings::IniFormat);
            qsettings.setValue(key, value);
        }
        const QByteArray written = contentsOf(path);
        QCOMPARE(SettingsFormat::encode({{key, value}}), written);
        QCOMPARE(SettingsFormat::decode(written).value(key), readByQSettings(written, key));
    }

    // Text of every plane comes back as it went in, both when the program
    // reads the file again and when QSettings reads it.
    void textRoundTrips_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("accents and symbols") << QVariant(QStringLiteral("é ☃ ß"));
        QTest::newRow("CJK and an emoji") << QVariant(QStringLiteral("日本 😀"));
        QTest::newRow("emoji only, quoted") << QVariant(QStringLiteral("👍🏽, 🇩🇪"));
        QTest::newRow("mathematical letters and old scripts") << QVariant(QStringLiteral("𝔘𝔫𝔦 𐌰𐌱 𓀀"));
        QTest::newRow("emoji beside escapes") << QVariant(QStringLiteral("\t😀\n\"😀\"\x1f"));
        QTest::newRow("list with emoji") << QVariant(QStringList {"😀", "a 🎉 b", "日本"});
    }
    void textRoundTrips()
    {
        QFETCH(QVariant, value);
        const QByteArray written = SettingsFormat::encode({{QStringLiteral("x"), value}});
        QCOMPARE(SettingsFormat::decode(written).value(QStringLiteral("x")), value);
        QCOMPARE(readByQSettings(written, QStringLiteral("x")), value);
    }

    // With no space left the change is not written, the file keeps what it
    // held, and the change is written once space is back.
    void aFullDiskKeepsTheSettingsFile()
    {
        test::ScopedTmpfs volume("64k");
        if (!volume.mounted())
            QSKIP(test::PrivateMounts::refusal());
        const QString path = volume.path() + QStringLiteral("/Sprylo/Sprylo.conf");
        Settings settings(path);
        settings.setValue(SettingKey::turnedOffBySprylo, QByteArray(8000, 'r'));
        QVERIFY(settings.isWritten());
        const QByteArray before = contentsOf(path);
        QVERIFY(before.size() > 8000);

        QVERIFY(volume.fill());
        settings.setValue(SettingKey::weeklyNote, true);
        QVERIFY(!settings.isWritten());
        QVERIFY(!settings.sync());
        QCOMPARE(contentsOf(path), before);
        QCOMPARE(settings.value(SettingKey::weeklyNote).toBool(), true);

        volume.unfill();
        QVERIFY(settings.sync());
        const Settings reread(path);
        QCOMPARE(reread.value(SettingKey::weeklyNote).toString(), QStringLiteral("true"));
        QCOMPARE(reread.value(SettingKey::turnedOffBySprylo).toByteArray(), QByteArray(8000, 'r'));
    }

    // A link in the settings file's place is never written through, a FIFO
    // never hangs the start: either is set aside at the first change.
    void somethingElseInItsPlaceIsSetAside_data() { test::SpecialFiles::addRows(); }
    void somethingElseInItsPlaceIsSetAside()
    {
        QFETCH(int, kind);
        test::TestHome home;
        const QString path = Settings::defaultPath();
        QCOMPARE(path, home.configHome() + QStringLiteral("/Sprylo/Sprylo.conf"));
        const QString outside = home.write(QStringLiteral("notes.txt"), "the user's own notes");
        const QString target = kind == test::SpecialFiles::danglingLink ? home.path() + QStringLiteral("/made-by-sprylo") : outside;
        QVERIFY(test::SpecialFiles::place(kind, path, target));

        Settings settings(path);
        QVERIFY(!settings.contains(SettingKey::weeklyNote));
        settings.setValue(SettingKey::weeklyNote, true);
        QVERIFY(settings.isWritten());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(Settings(path).value(SettingKey::weeklyNote).toString(), QStringLiteral("true"));
        QCOMPARE(contentsOf(outside), QByteArray("the user's own notes"));
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/made-by-sprylo")));
        QCOMPARE(QDir(home.configHome() + QStringLiteral("/Sprylo"))
                     .entryList({QStringLiteral("Sprylo.conf.unreadable-*")}, QDir::AllEntries | QDir::System)
                     .size(),
                 1);
    }

    // A command-line mode may change the file while the program runs: its
    // keys are kept when the program writes its own change.
    void keysWrittenMeanwhileByAnotherProcessAreKept()
    {
        test::TestHome home;
        Settings settings(Settings::defaultPath());
        settings.setValue(SettingKey::weeklyNote, true);
        {
            QSettings other(Settings::defaultPath(), QSettings::IniFormat);
            other.setValue(QStringLiteral("turnedOffBySprylo"), QByteArray("[]"));
        }
        settings.setValue(SettingKey::sidebarCollapsed, true);
        const Settings reread(Settings::defaultPath());
        QCOMPARE(reread.value(SettingKey::turnedOffBySprylo).toByteArray(), QByteArray("[]"));
        QCOMPARE(reread.value(SettingKey::weeklyNote).toString(), QStringLiteral("true"));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestSettings)
#include "tst_Settings.moc"
