/*
 * Checks the arithmetic behind a line chart without drawing a widget: values to points and back,
 * the sample nearest to a position, and the thinning of long series. A ChartPlot is built from an
 * area and two value ranges, and map and xValueAt work within them. nearest and polyline are
 * static and need no plot. The first two subjects are driven by tables of rows, the last by one
 * generated series.
 */
#include "UI/Components/Widgets/ChartPlot.h"

#include <QtTest>

using namespace sprylo;

using Points = QList<QPointF>;
using Indexes = std::optional<qsizetype>;

class TestChartPlot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values to points in a 200 × 100 area at (10, 20): x over 0–100, y over −12–100.
    void mapping_data()
    {
        QTest::addColumn<double>("xMin");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<Points>("samples");
        QTest::addColumn<Points>("points");
        QTest::newRow("empty series") << 0.0 << 100.0 << Points {} << Points {};
        // x is 10 + 50 / 100 × 200 = 110. The vertical range spans 112, and 44 lies (44 + 12) /
        // 112 = 0.5 of the way up, so y is 20 + 100 × 0.5 = 70.
        QTest::newRow("one sample") << 0.0 << 100.0 << Points {{50, 44}} << Points {{110, 70}};
        QTest::newRow("flat series") << 0.0 << 100.0 << Points {{0, 44}, {25, 44}, {100, 44}}
                                     << Points {{10, 70}, {60, 70}, {210, 70}};
        // Screen y grows downwards, so the lowest value, -12, lands on the bottom edge at 120 and
        // 100 on the top edge at 20.
        QTest::newRow("domain ends on the area's edges")
            << 0.0 << 100.0 << Points {{0, -12}, {100, 100}} << Points {{10, 120}, {210, 20}};
        // Drawn at the nearer edge, never outside the area.
        QTest::newRow("values beyond the vertical domain")
            << 0.0 << 100.0 << Points {{10, 150}, {20, -40}} << Points {{30, 20}, {50, 120}};
        // Zero is not the bottom of the area: it sits 12 / 112 of the height above it, at about
        // 109.29.
        QTest::newRow("negative horizontal domain") << -119.0 << 0.0 << Points {{-119, 0}, {0, 0}}
                                                    << Points {{10, 120 - 12.0 / 112 * 100}, {210, 120 - 12.0 / 112 * 100}};
        // A domain of one value has no width: everything sits at its end.
        QTest::newRow("domain of one value") << 0.0 << 0.0 << Points {{0, 100}} << Points {{210, 20}};
    }
    // The way back is tried only when xMax is greater than xMin, because a range of one value maps
    // everything to one place and has no inverse. Only x is converted back, so the rows that clamp
    // y still pass.
    void mapping()
    {
        QFETCH(double, xMin);
        QFETCH(double, xMax);
        QFETCH(Points, samples);
        QFETCH(Points, points);
        const ChartPlot plot(QRectF(10, 20, 200, 100), xMin, xMax, -12, 100);
        const Points mapped = plot.map(samples);
        // Compared first, since a failure leaves the test here and the loop below indexes both
        // lists.
        QCOMPARE(mapped.size(), points.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            QVERIFY2(qAbs(mapped[i].x() - points[i].x()) < 1e-9 && qAbs(mapped[i].y() - points[i].y()) < 1e-9,
                     qPrintable(QStringLiteral("sample %1: (%2, %3)").arg(i).arg(mapped[i].x()).arg(mapped[i].y())));
            // Back from the screen to the value, as the pointer does.
            if (xMax > xMin)
                QCOMPARE(plot.xValueAt(mapped[i].x()), samples[i].x());
        }
    }

    void nearestSample_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("within");
        QTest::addColumn<Indexes>("found");
        QTest::newRow("no samples") << QList<double> {} << 5.0 << 10.0 << Indexes();
        QTest::newRow("one sample, near") << QList<double> {100} << 109.0 << 10.0 << Indexes(0);
        // The limit is exclusive: a distance of 10 with 10 allowed finds nothing, while 9 in the
        // row above finds the sample.
        QTest::newRow("one sample, exactly as far as allowed") << QList<double> {100} << 110.0 << 10.0 << Indexes();
        QTest::newRow("before every sample") << QList<double> {100, 200} << 95.0 << 10.0 << Indexes(0);
        QTest::newRow("after every sample") << QList<double> {100, 200} << 205.0 << 10.0 << Indexes(1);
        // 160 is 60 away from the first sample and 40 from the second. In the next row 150 is 50
        // away from both.
        QTest::newRow("nearer the later") << QList<double> {100, 200} << 160.0 << 100.0 << Indexes(1);
        QTest::newRow("a tie goes to the earlier") << QList<double> {100, 200} << 150.0 << 100.0 << Indexes(0);
        // The three samples at 130 are equally near to 140, and index 1 is the first of them. As
        // in the other rows, the samples are in ascending order.
        QTest::newRow("equal samples: the first") << QList<double> {100, 130, 130, 130} << 140.0 << 100.0 << Indexes(1);
    }
    void nearestSample()
    {
        QFETCH(QList<double>, xs);
        QFETCH(double, at);
        QFETCH(double, within);
        QFETCH(Indexes, found);
        QCOMPARE(ChartPlot::nearest(xs, at, within), found);
    }

    // Thousands of samples over a few pixel columns draw the same outline as
    // all of them: the extremes of every column stay, in their order.
    void longSeriesKeepTheirExtremes()
    {
        Points points;
        // x runs from 0 to just under 10, so 400 samples share each pixel column. The rare spikes,
        // up 40 at multiples of 97 and down 45 at multiples of 89, would mostly be lost if the
        // series were thinned by taking every nth sample.
        for (int i = 0; i < 4000; ++i)
            points << QPointF(i / 400.0, 50 + (i % 97 == 0 ? 40 : 0) - (i % 89 == 0 ? 45 : 0) + (i % 7));
        const QPainterPath reduced = ChartPlot::polyline(points);
        QPainterPath full(points.first());
        for (const QPointF& p : points)
            full.lineTo(p);
        // At most four points for each of the ten columns and one more, 41 in place of 4000.
        QVERIFY(reduced.elementCount() <= 4 * 10 + 1);
        // Equal bounds need the highest and lowest samples as well as the first and last x to
        // survive the thinning.
        QCOMPARE(reduced.boundingRect(), full.boundingRect());
        QCOMPARE(reduced.currentPosition(), points.last());
        // An empty series gives an empty path, without reading a first point that does not exist.
        QVERIFY(ChartPlot::polyline({}).isEmpty());
    }
};

QTEST_MAIN(TestChartPlot)
#include "tst_ChartPlot.moc"
