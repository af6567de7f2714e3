/*
 * Checks how findings are ranked and how a category or severity is read from outside values. The
 * ranking rows build findings that carry only an id, a severity and perhaps a size, and the test
 * compares lists of ids, so a failure shows the order plainly. Qt Test runs the data method first,
 * then the test once for each row.
 */
#include "Diagnostics/Finding.h"

#include <QtTest>

using namespace sprylo;

namespace {

Finding finding(const QString& id, Finding::Severity severity, std::optional<uint64_t> bytes = std::nullopt)
{
    Finding f;
    f.id = id;
    f.severity = severity;
    f.measuredBytes = bytes;
    return f;
}

QStringList ids(const QList<Finding>& findings)
{
    QStringList out;
    for (const Finding& f : findings)
        out << f.id;
    return out;
}

using S = Finding::Severity;

} // namespace

class TestFinding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ranking_data()
    {
        QTest::addColumn<QList<Finding>>("input");
        QTest::addColumn<QStringList>("ranked");
        QTest::newRow("empty") << QList<Finding> {} << QStringList {};
        QTest::newRow("severity before any size")
            << QList<Finding> {finding("m", S::moderate, 9'000'000'000), finding("h", S::high)} << QStringList {"h", "m"};
        // "none" stays ahead of "zero" because a missing size equals 0 and equal findings are not
        // reordered.
        QTest::newRow("larger amount first, absent counts as 0")
            << QList<Finding> {finding("none", S::info), finding("big", S::info, 10), finding("zero", S::info, 0)}
            << QStringList {"big", "none", "zero"};
        // e and f have 5 bytes and so pass b and d, which came earlier with the same severity; c
        // and a follow by severity alone.
        QTest::newRow("ties keep their order")
            << QList<Finding> {finding("a", S::info), finding("b", S::high),    finding("c", S::moderate),
                               finding("d", S::high), finding("e", S::high, 5), finding("f", S::high, 5)}
            << QStringList {"e", "f", "b", "d", "c", "a"};
    }
    void ranking()
    {
        QFETCH(QList<Finding>, input);
        QFETCH(QStringList, ranked);
        const QStringList before = ids(input);
        QCOMPARE(ids(rankedByImpact(input)), ranked);
        QCOMPARE(ids(input), before); // the input is left as it was
    }

    void valuesFromOutside()
    {
        QCOMPARE(Finding::categoryFromString("memoryLeak"), Finding::Category::memoryLeak);
        // Matching is case-sensitive: one capital letter gives no value.
        QCOMPARE(Finding::categoryFromString("MemoryLeak"), std::nullopt);
        QCOMPARE(Finding::severityFromInt(2), S::high);
        QCOMPARE(Finding::severityFromInt(3), std::nullopt);
        QCOMPARE(Finding::severityFromInt(-1), std::nullopt);
        QVERIFY(S::info < S::moderate && S::moderate < S::high);
    }
};

QTEST_GUILESS_MAIN(TestFinding)
#include "tst_Finding.moc"
