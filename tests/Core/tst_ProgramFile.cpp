#include "Core/ProgramFile.h"
#include "Platform/PlatformPaths.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

using namespace sprylo;

class TestProgramFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savesAtomicallyIntoPrivateFolder()
    {
        test::TestHome home;
        ProgramFile file(QStringLiteral("impact.json"));
        QVERIFY(!file.loadJson());
        QCOMPARE(file.lastLoadState(), ProgramFile::LoadState::Missing);
        QVERIFY(file.saveJson(QJsonDocument(QJsonObject {{"a", 1}})));
        QCOMPARE(file.path(), home.spryloDir() + QStringLiteral("/impact.json"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(home.spryloDir()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        ProgramFile again(QStringLiteral("impact.json"));
        QCOMPARE(again.loadJson()->object().value("a").toInt(), 1);
    }

    // A file that cannot be read is history the user may still want: it is
    // moved aside before anything is written over it, never overwritten.
    void unreadableFileIsSetAsideBeforeWrite()
    {
        test::TestHome home;
        const QString path = home.write(QStringLiteral(".local/share/Sprylo/history.json"), "{\"truncated\": [1, 2");
        ProgramFile file(QStringLiteral("history.json"));
        QVERIFY(!file.loadJson());
        QCOMPARE(file.lastLoadState(), ProgramFile::LoadState::Unreadable);
        QVERIFY(file.save("{}"));
        const QStringList aside = QDir(home.spryloDir()).entryList({QStringLiteral("history.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile old(home.spryloDir() + QLatin1Char('/') + aside.first());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("{\"truncated\": [1, 2"));
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), QByteArray("{}"));
        // Only the first write sets aside.
        QVERIFY(file.save("{\"b\":2}"));
        QCOMPARE(QDir(home.spryloDir()).entryList({QStringLiteral("history.json.unreadable-*")}).size(), 1);
    }

    void wrongShapeMarkedByCaller()
    {
        test::TestHome home;
        home.write(QStringLiteral(".local/share/Sprylo/x.json"), "[1,2,3]");
        ProgramFile file(QStringLiteral("x.json"));
        QVERIFY(file.loadJson().has_value());
        file.markUnreadable();
        QVERIFY(file.save("{}"));
        QCOMPARE(QDir(home.spryloDir()).entryList({QStringLiteral("x.json.unreadable-*")}).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProgramFile)
#include "tst_ProgramFile.moc"
