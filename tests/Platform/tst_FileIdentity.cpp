#include "Platform/FileIdentity.h"

#include "FixtureTree.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace sprylo;
using sprylo::test::FixtureTree;

class TestFileIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathsToOneFileCompareEqual()
    {
        FixtureTree tree;
        const QString file = tree.write("dir/file", "x");
        QVERIFY(QFile::link(tree.path("dir"), tree.path("alias")));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(tree.path("hard")).constData()) == 0);
        const auto a = FileIdentity::of(tree.path("dir"));
        const auto b = FileIdentity::of(tree.path("alias"));
        QVERIFY(a && b);
        QCOMPARE(*a, *b);
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*FileIdentity::of(file) != *a);
        QCOMPARE(*FileIdentity::of(tree.path("hard")), *FileIdentity::of(file));
        QVERIFY(!FileIdentity::of(tree.path("missing")));
    }
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_FileIdentity.moc"
