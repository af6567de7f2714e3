/*
 * Checks Treemap::layout, which divides a rectangle among values so that each tile's area is in
 * proportion to its value. The result has one rectangle per value, in the order of the input, and
 * a value without area gets a zero rectangle. The table rows pin exact positions for small cases,
 * while the last test checks area, containment and overlap on a longer list with ties and zeros.
 */
#include "UI/Components/Widgets/Treemap.h"

#include <QtTest>

using namespace sprylo;

namespace {

// Sizes such as 12/7 have no exact binary form, so the sides are compared with a small absolute
// tolerance.
bool near(const QRectF& a, const QRectF& b)
{
    auto eq = [](double x, double y) { return std::abs(x - y) < 1e-9; };
    return eq(a.x(), b.x()) && eq(a.y(), b.y()) && eq(a.width(), b.width()) && eq(a.height(), b.height());
}

// Puts the whole layout in the failure message, since one misplaced tile usually moves its
// neighbours too.
QString describe(const QList<QRectF>& rects)
{
    QStringList parts;
    for (const QRectF& r : rects)
        parts << QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestTreemap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QRectF>("rect");
        // An empty optional leaves the order to the values; a set one is the index of the value to
        // place at the end.
        QTest::addColumn<std::optional<int>>("last");
        QTest::addColumn<QList<QRectF>>("expected");
        const QRectF zero(0, 0, 0, 0);

        QTest::newRow("no values") << QList<double> {} << QRectF(0, 0, 10, 10) << std::optional<int>() << QList<QRectF> {};
        // A rectangle without area still yields one entry per value, even for positive values.
        QTest::newRow("zero width") << QList<double> {1, 2} << QRectF(0, 0, 0, 10) << std::optional<int>()
                                    << QList<QRectF> {zero, zero};
        QTest::newRow("zero height") << QList<double> {1} << QRectF(0, 0, 10, 0) << std::optional<int>() << QList<QRectF> {zero};
        QTest::newRow("all zero") << QList<double> {0, 0, 0} << QRectF(0, 0, 10, 10) << std::optional<int>()
                                  << QList<QRectF> {zero, zero, zero};
        QTest::newRow("one value fills") << QList<double> {5} << QRectF(2, 3, 10, 4) << std::optional<int>()
                                         << QList<QRectF> {QRectF(2, 3, 10, 4)};
        // The values add up to 24, the area of the rectangle, so one unit of value is one unit of
        // area. 6 and 6 share a column 12/4 = 3 wide. In the 3 by 4 space left, 4 and 3 form a row
        // 7/3 high, and 2, 2 and 1 fill the row of 5/3 below it.
        QTest::newRow("squarified") << QList<double> {6, 6, 4, 3, 2, 2, 1} << QRectF(0, 0, 6, 4) << std::optional<int>()
                                    << QList<QRectF> {QRectF(0, 0, 3, 2),
                                                      QRectF(0, 2, 3, 2),
                                                      QRectF(3, 0, 12.0 / 7, 7.0 / 3),
                                                      QRectF(3 + 12.0 / 7, 0, 9.0 / 7, 7.0 / 3),
                                                      QRectF(3, 7.0 / 3, 1.2, 5.0 / 3),
                                                      QRectF(4.2, 7.0 / 3, 1.2, 5.0 / 3),
                                                      QRectF(5.4, 7.0 / 3, 0.6, 5.0 / 3)};
        QTest::newRow("equal values in index order") << QList<double> {1, 1} << QRectF(0, 0, 2, 1) << std::optional<int>()
                                                     << QList<QRectF> {QRectF(0, 0, 1, 1), QRectF(1, 0, 1, 1)};
        // The 3 would normally go first as the largest; as the last one it starts at x = 1, after
        // the tile for 1.
        QTest::newRow("largest placed last") << QList<double> {0, 3, 0, 1} << QRectF(0, 0, 4, 1) << std::optional<int>(1)
                                             << QList<QRectF> {zero, QRectF(1, 0, 3, 1), zero, QRectF(0, 0, 1, 1)};
        QTest::newRow("zero last") << QList<double> {2, 2, 0} << QRectF(0, 0, 4, 1) << std::optional<int>(2)
                                   << QList<QRectF> {QRectF(0, 0, 2, 1), QRectF(2, 0, 2, 1), zero};
        QTest::newRow("zeros between") << QList<double> {2, 0, 2} << QRectF(0, 0, 4, 1) << std::optional<int>()
                                       << QList<QRectF> {QRectF(0, 0, 2, 1), zero, QRectF(2, 0, 2, 1)};
    }
    void layout()
    {
        QFETCH(QList<double>, values);
        QFETCH(QRectF, rect);
        QFETCH(std::optional<int>, last);
        QFETCH(QList<QRectF>, expected);
        const QList<QRectF> actual = Treemap::layout(values, rect, last);
        // Sizes are compared first, as the loop indexes both lists together.
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < actual.size(); ++i)
            QVERIFY2(near(actual[i], expected[i]), qPrintable(QStringLiteral("index %1: %2").arg(i).arg(describe(actual))));
    }

    // With non-negative values the tiles fill the rectangle exactly, without overlap.
    void tilesFillTheRectangle()
    {
        const QList<double> values {913, 0, 40, 40, 7, 250, 1, 1, 1, 3000, 62};
        const QRectF rect(10, 20, 640, 360);
        const QList<QRectF> rects = Treemap::layout(values, rect, 4);
        double area = 0;
        for (int i = 0; i < rects.size(); ++i) {
            area += rects[i].width() * rects[i].height();
            // A zero rectangle sits at the origin, outside this rect, so only positive values are
            // checked for place and area.
            if (values[i] > 0) {
                QVERIFY(rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(rects[i]));
                // 4315 is the sum of the values and must change with them. The value 3000, for
                // instance, has to cover 3000 * 230400 / 4315, about 160185.4.
                QVERIFY(std::abs(rects[i].width() * rects[i].height() - values[i] * rect.width() * rect.height() / 4315) < 1e-6);
            }
            // Neighbours share edges, and rounding may let them overlap by a sliver, so the shared
            // area is measured instead of asking whether they intersect.
            for (int j = 0; j < i; ++j)
                QVERIFY(rects[i].intersected(rects[j]).width() * rects[i].intersected(rects[j]).height() < 1e-9);
        }
        // Tiles that stay inside, don't overlap and add up to the full area leave no gap.
        QVERIFY(std::abs(area - rect.width() * rect.height()) < 1e-6);
    }
};

QTEST_MAIN(TestTreemap)
#include "tst_Treemap.moc"
