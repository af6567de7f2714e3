/*
 * Checks how the gauge icon is laid out and painted, without needing a tray or a window. The first
 * tests pin the arithmetic: where the square lies, what share of it a load fills and how a figure
 * is rounded. The later ones paint real images and read their pixels back, taking positions from
 * the same geometry and colours from the design system, so that what is painted is held against
 * what was computed. Each test makes its own images; the fixed light appearance they share is
 * never changed.
 */
#include "MenuBar/GaugeIconRenderer.h"
#include "UI/DesignSystem/Palette.h"

#include <QtTest>

#include <cmath>

using namespace sprylo;
namespace G = GaugeIconRenderer;

// Makes the optional a meta type, the form in which addColumn and QFETCH carry a cell, so that a
// row can hold "no reading" apart from a reading of 0.
Q_DECLARE_METATYPE(std::optional<double>)

class TestGaugeIconRenderer : public QObject {
    Q_OBJECT

    static constexpr double dpr = 8; // large enough to count fill rows precisely
    const Appearance light {Appearance::Scheme::light};

private Q_SLOTS:
    void geometryFollowsTheSide()
    {
        const G::Geometry g = G::geometry();
        QCOMPARE(g.square, QRectF(1, 2, 15, 15)); // 1 above the bottom of an 18-high image
        QVERIFY(qAbs(g.lineWidth - 2.1724) < 1e-4);
        QVERIFY(qAbs(g.outlineRadius - 3.9310) < 1e-4);
        // The fill is inset equally on the left and right: 4.0517 - 1 = 3.0517, and 15 - 2 ×
        // 3.0517 = 8.8966. The tolerance allows for expected values written to four decimals.
        QVERIFY(qAbs(g.fillArea.left() - 4.0517) < 1e-4);
        QVERIFY(qAbs(g.fillArea.width() - 8.8966) < 1e-4);
        QVERIFY(qAbs(g.fillRadius - 1.9655) < 1e-4);
    }

    void fillFraction_data()
    {
        QTest::addColumn<std::optional<double>>("load");
        QTest::addColumn<double>("fraction");
        // A load is a percentage, and its fraction is held between 0.12 and 1. An absent load
        // gives the same fraction as an empty one, so the gauge still shows a low fill.
        QTest::newRow("absent") << std::optional<double>() << 0.12;
        QTest::newRow("zero") << std::optional<double>(0) << 0.12;
        QTest::newRow("at the minimum") << std::optional<double>(12) << 0.12;
        QTest::newRow("half") << std::optional<double>(50) << 0.5;
        QTest::newRow("full") << std::optional<double>(100) << 1.0;
        QTest::newRow("over") << std::optional<double>(140) << 1.0;
        QTest::newRow("negative") << std::optional<double>(-5) << 0.12;
        // NaN compares false with both bounds, so std::clamp alone would pass it on to the
        // painter.
        QTest::newRow("not a number") << std::optional<double>(std::nan("")) << 0.12;
    }
    void fillFraction()
    {
        QFETCH(std::optional<double>, load);
        QFETCH(double, fraction);
        QCOMPARE(G::fillFraction(load), fraction);
    }

    // The readout as text, and as the figure inside the tray icon.
    void readoutText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("figure");
        QTest::newRow("half up") << 99.5 << "100%" << "100";
        QTest::newRow("down") << 0.4 << "0%" << "0";
        QTest::newRow("zero") << 0.0 << "0%" << "0";
        // Halves go up and not to the even neighbour, which would make this 42. Both columns round
        // alike, or the icon and the text would disagree about one reading.
        QTest::newRow("half") << 42.5 << "43%" << "43";
    }
    void readoutText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, figure);
        QCOMPARE(G::readoutText(value), text);
        QCOMPARE(G::trayFigure(value), figure);
    }

    void sizeWithAndWithoutReadout()
    {
        QCOMPARE(G::imageSize(std::nullopt), QSizeF(17, 18));
        const QSizeF withText = G::imageSize(75.0);
        QCOMPARE(withText.height(), 18.0);
        QVERIFY(withText.width() > 17 + 4);
        // A whole width times the scale of 2 is whole too, so the int() in the size check below
        // cuts nothing off.
        QCOMPARE(withText.width(), std::ceil(withText.width())); // whole points
        // Looks for any painted pixel from point 21 rightwards, 4 points past the gauge-only width
        // of 17. The factor 2 is the scale passed to image() below; the two must change together.
        const auto inkRightOfGauge = [](const QImage& image) {
            for (int x = 21 * 2; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixelColor(x, y).alpha() > 0)
                        return true;
            return false;
        };
        const QImage withReadout = G::image(PressureLevel::normal, 75, 75.0, light, 2);
        QCOMPARE(withReadout.size(), QSize(int(withText.width() * 2), 36));
        QVERIFY(inkRightOfGauge(withReadout));
        QCOMPARE(G::image(PressureLevel::normal, 75, std::nullopt, light, 2).size(), QSize(34, 36));
    }

    void fillHeightAndColourFollowThePressure_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<std::optional<double>>("load");
        QTest::addColumn<double>("fraction");
        QTest::newRow("normal, empty") << int(PressureLevel::normal) << std::optional<double>(0) << 0.12;
        QTest::newRow("normal, no reading") << int(PressureLevel::normal) << std::optional<double>() << 0.12;
        QTest::newRow("warning, half") << int(PressureLevel::warning) << std::optional<double>(50) << 0.5;
        QTest::newRow("critical, full") << int(PressureLevel::critical) << std::optional<double>(100) << 1.0;
    }
    void fillHeightAndColourFollowThePressure()
    {
        QFETCH(int, level);
        QFETCH(std::optional<double>, load);
        QFETCH(double, fraction);
        // The optional is dereferenced unchecked, so a row may hold only the raw value of a real
        // level.
        const auto pressure = *pressureLevelFromRaw(level);
        const QColor expected = pressure == PressureLevel::warning ? Palette::warning.resolve(light)
            : pressure == PressureLevel::critical                 ? Palette::critical.resolve(light)
                                                                   : SystemColor::primary(light);
        const QImage image = G::image(pressure, load, std::nullopt, light, dpr);
        const G::Geometry g = G::geometry();
        const int x = int(g.fillArea.center().x() * dpr);
        // Samples half a point above the lower edge of the fill, in the middle column and so clear
        // of the rounded corners. Even the minimum fill covers this spot: 0.12 of a height of
        // about 8.9 is just over one point.
        const QColor bottom = image.pixelColor(x, int((g.fillArea.bottom() - 0.5) * dpr));
        QCOMPARE(bottom.alpha(), expected.alpha());
        if (pressure != PressureLevel::normal)
            QCOMPARE(bottom.rgb(), expected.rgb());
        // Count the rows of fill colour up the centre column.
        int rows = 0;
        // Only exact matches count, so a blended row at the upper edge of the fill is left out.
        for (int y = int(g.fillArea.top() * dpr); y < int(g.fillArea.bottom() * dpr); ++y)
            if (image.pixelColor(x, y) == bottom)
                ++rows;
        const double height = rows / dpr;
        // One row is 1/8 point, so the tolerance is two rows. A half load on a fill area 8.8966
        // high should give 4.448 points, or about 35.6 rows.
        QVERIFY2(qAbs(height - g.fillArea.height() * fraction) <= 2.0 / dpr,
                 qPrintable(QStringLiteral("fill %1, expected %2").arg(height).arg(g.fillArea.height() * fraction)));
    }

    void trayIconIsSquareAtEverySize()
    {
        for (const std::optional<double> readout : {std::optional<double>(), std::optional<double>(80)}) {
            const QIcon icon = G::trayIcon(PressureLevel::critical, 80, readout, light);
            for (int side : {16, 22, 24, 48}) {
                // A QIcon may return a pixmap smaller than the one asked for, so the width is
                // compared with the height and not with the side.
                const QPixmap pixmap = icon.pixmap(side, side);
                QCOMPARE(pixmap.width(), pixmap.height());
            }
        }
    }

    // The figure inside a 22-pixel icon is tall enough to read, in the label
    // colour over the empty part of the gauge and in a contrasting colour
    // over its fill, on either appearance.
    void trayFigureReadsAt22Pixels_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("load");
        QTest::newRow("light, empty") << false << 0.0;
        QTest::newRow("light, full") << false << 100.0;
        QTest::newRow("dark, empty") << true << 0.0;
        QTest::newRow("dark, full") << true << 100.0;
    }
    void trayFigureReadsAt22Pixels()
    {
        QFETCH(bool, dark);
        QFETCH(double, load);
        const Appearance appearance(dark ? Appearance::Scheme::dark : Appearance::Scheme::light);
        // The figure stays 88 whatever the load, so the rows differ only in what lies behind the
        // digits.
        const QImage square = G::traySquare(22, PressureLevel::normal, load, 88.0, appearance);
        // Over the empty gauge the figure is in the label colour; over the
        // fill (the label colour too) in the colour of the tile.
        const QColor ink = load > 50 ? Palette::surface.resolve(appearance) : SystemColor::primary(appearance);
        // Compares grey levels with a wide margin, because smoothed glyph edges blend with their
        // background. The alpha limit leaves out faint pixels.
        const auto near = [&ink](const QColor& c) {
            return c.alpha() > 200 && qAbs(qGray(c.rgb()) - qGray(ink.rgb())) < 60;
        };
        // Starts inverted: if no pixel matches, the height comes to -1 - 22 + 1 = -22 and the
        // check fails.
        int top = 22, bottom = -1;
        for (int y = 4; y < 18; ++y)      // inside the outline and above the minimum fill
            for (int x = 4; x < 18; ++x)
                if (near(square.pixelColor(x, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(bottom - top + 1 >= 8, qPrintable(QStringLiteral("figure %1 pixels tall").arg(bottom - top + 1)));
    }
};

QTEST_MAIN(TestGaugeIconRenderer)
#include "tst_GaugeIconRenderer.moc"
