#include "Platform/RegularFile.h"

#include "FixtureTree.h"
#include "SpecialFiles.h"

#include <QFile>
#include <QtTest>

using namespace sprylo;
using Status = RegularFile::Status;
using Links = RegularFile::Links;

class TestRegularFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A FIFO would block the read for ever, /dev/zero never ends: neither is
    // read, and neither holds the caller up.
    void readsRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("regular") << "regular" << int(Links::follow) << int(Status::read) << QByteArray("contents");
        QTest::newRow("empty") << "empty" << int(Links::follow) << int(Status::read) << QByteArray();
        QTest::newRow("missing") << "missing" << int(Links::follow) << int(Status::missing) << QByteArray();
        QTest::newRow("fifo") << "fifo" << int(Links::follow) << int(Status::notRegular) << QByteArray();
        QTest::newRow("link to /dev/zero") << "zero" << int(Links::follow) << int(Status::notRegular) << QByteArray();
        QTest::newRow("link to /dev/zero, refused") << "zero" << int(Links::refuse) << int(Status::notRegular) << QByteArray();
        QTest::newRow("folder") << "folder" << int(Links::follow) << int(Status::notRegular) << QByteArray();
        QTest::newRow("link to a file, followed") << "link" << int(Links::follow) << int(Status::read) << QByteArray("contents");
        QTest::newRow("link to a file, refused") << "link" << int(Links::refuse) << int(Status::notRegular) << QByteArray();
        QTest::newRow("over the cap") << "large" << int(Links::follow) << int(Status::tooLarge) << QByteArray();
        QTest::newRow("a kernel file without a size") << "proc" << int(Links::follow) << int(Status::read) << QByteArray();
    }
    void readsRegularFilesOnly()
    {
        QFETCH(QString, kind);
        QFETCH(int, links);
        QFETCH(int, status);
        QFETCH(QByteArray, bytes);
        test::FixtureTree tree;
        const QString regular = tree.write("regular", "contents");
        tree.write("empty", "");
        tree.write("large", QByteArray(101, 'x'));
        tree.mkdir("folder");
        QVERIFY(test::SpecialFiles::fifoAt(tree.path("fifo")));
        QVERIFY(test::SpecialFiles::endlessDeviceAt(tree.path("zero")));
        QVERIFY(QFile::link(regular, tree.path("link")));
        const QString path = kind == "proc" ? QStringLiteral("/proc/self/stat") : tree.path(kind);

        const RegularFile::Contents read = RegularFile::read(path, kind == "proc" ? 4096 : 100, Links(links));
        QCOMPARE(int(read.status), status);
        if (kind == "proc")
            QVERIFY(read.bytes.startsWith(QByteArray::number(::getpid()) + ' '));
        else
            QCOMPARE(read.bytes, bytes);
    }

    void headReadsTheStartOfALargeFile()
    {
        test::FixtureTree tree;
        const QString big = tree.write("big", QByteArray("head") + QByteArray(1 << 20, 'x'));
        const RegularFile::Contents head = RegularFile::head(big, 4);
        QVERIFY(head.ok());
        QCOMPARE(head.bytes, QByteArray("head"));
        QVERIFY(test::SpecialFiles::fifoAt(tree.path("fifo")));
        QCOMPARE(RegularFile::head(tree.path("fifo"), 4).status, Status::notRegular);
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_RegularFile.moc"
