/*
 * Checks a pressure gauge icon from its numbers up to its pixels. The first tests compare
 * geometry, fill fraction, rounded text and image size directly; the later ones render images and
 * read the pixels back, using that same geometry to know where to sample. The load sets how high
 * the fill stands and the pressure level sets its colour, while the optional readout adds text
 * beside the gauge or a figure inside the tray icon. Each of these inputs is passed separately, so
 * a test can vary one and hold the others.
 */
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/DesignSystem/Palette.h"

#include <QtTest>

#include <cmath>

using namespace sprylo;
namespace G = GaugeIconRenderer;

class TestGaugeIconRenderer : public QObject {
    Q_OBJECT

    static constexpr double dpr = 8; // large enough to count fill rows precisely
    const Appearance light {Appearance::Scheme::light};

private Q_SLOTS:
    void geometryFollowsTheSide()
    {
        const G::Geometry g = G::geometry();
        QCOMPARE(g.square, QRectF(1, 2, 15, 15)); // 1 above the bottom of an 18-high image
        // The expected numbers are rounded to four decimals, hence the tolerance. The fill is
        // centred across the square: its left inset is 4.0517 - 1 = 3.0517, and 15 - 2 × 3.0517
        // leaves 8.8966.
        QVERIFY(qAbs(g.lineWidth - 2.1724) < 1e-4);
        QVERIFY(qAbs(g.outlineRadius - 3.9310) < 1e-4);
        QVERIFY(qAbs(g.fillArea.left() - 4.0517) < 1e-4);
        QVERIFY(qAbs(g.fillArea.width() - 8.8966) < 1e-4);
        QVERIFY(qAbs(g.fillRadius - 1.9655) < 1e-4);
    }

    void fillFraction_data()
    {
        QTest::addColumn<std::optional<double>>("load");
        QTest::addColumn<double>("fraction");
        // Loads are percentages, and the fraction is held between 0.12 and 1, so a missing or zero
        // load still shows a sliver of fill.
        QTest::newRow("absent") << std::optional<double>() << 0.12;
        QTest::newRow("zero") << std::optional<double>(0) << 0.12;
        QTest::newRow("at the minimum") << std::optional<double>(12) << 0.12;
        QTest::newRow("half") << std::optional<double>(50) << 0.5;
        QTest::newRow("full") << std::optional<double>(100) << 1.0;
        QTest::newRow("over") << std::optional<double>(140) << 1.0;
        QTest::newRow("negative") << std::optional<double>(-5) << 0.12;
        // Comparisons with NaN are false, so a plain clamp can let it through; it has to end at
        // the minimum like a missing load.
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
        QTest::newRow("half up") << 99.5 << "100%"
                                 << "100";
        QTest::newRow("down") << 0.4 << "0%"
                              << "0";
        QTest::newRow("zero") << 0.0 << "0%"
                              << "0";
        // Tells half up from rounding halves to even, which would give 42. The 99.5 above gives
        // 100 either way.
        QTest::newRow("half") << 42.5 << "43%"
                              << "43";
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
        QCOMPARE(withText.width(), std::ceil(withText.width())); // whole points
        // Looks for any pixel that is not fully transparent from 21 points rightwards, past the
        // 17-point gauge and a gap of 4. The factor 2 is the scale the image below is rendered at.
        const auto inkRightOfGauge = [](const QImage& image) {
            for (int x = 21 * 2; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixelColor(x, y).alpha() > 0)
                        return true;
            return false;
        };
        const QImage withReadout = G::image(PressureLevel::normal, 75, 75.0, light, 2);
        // Image sizes are in device pixels, twice the points. The cast to int loses nothing
        // because the width was just checked to be whole.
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
        // The level travels through the table as a raw int and is turned back here; the result is
        // dereferenced unchecked, so a row must hold a valid level.
        const auto pressure = *pressureLevelFromRaw(level);
        const QColor expected = pressure == PressureLevel::warning ? Palette::warning.resolve(light)
            : pressure == PressureLevel::critical                  ? Palette::critical.resolve(light)
                                                                   : SystemColor::primary(light);
        const QImage image = G::image(pressure, load, std::nullopt, light, dpr);
        const G::Geometry g = G::geometry();
        const int x = int(g.fillArea.center().x() * dpr);
        // Half a point above the bottom is 4 pixels at this scale, clear of the fill's blended
        // lower edge. The centre column likewise keeps away from the rounded corners.
        const QColor bottom = image.pixelColor(x, int((g.fillArea.bottom() - 0.5) * dpr));
        QCOMPARE(bottom.alpha(), expected.alpha());
        if (pressure != PressureLevel::normal)
            QCOMPARE(bottom.rgb(), expected.rgb());
        // Count the rows of fill colour up the centre column.
        int rows = 0;
        // Only exact matches with the sampled colour count, so a blended row at the top of the
        // fill is left out.
        for (int y = int(g.fillArea.top() * dpr); y < int(g.fillArea.bottom() * dpr); ++y)
            if (image.pixelColor(x, y) == bottom)
                ++rows;
        const double height = rows / dpr;
        // Allows two pixel rows of error, 2 / 8 = 0.25 points, for edges that fall between rows.
        QVERIFY2(qAbs(height - g.fillArea.height() * fraction) <= 2.0 / dpr,
                 qPrintable(QStringLiteral("fill %1, expected %2").arg(height).arg(g.fillArea.height() * fraction)));
    }

    void trayIconIsSquareAtEverySize()
    {
        for (const std::optional<double> readout : {std::optional<double>(), std::optional<double>(80)}) {
            const QIcon icon = G::trayIcon(PressureLevel::critical, 80, readout, light);
            for (int side : {16, 22, 24, 48}) {
                // Only width against height is compared, so this holds whatever size the icon
                // hands back for the request.
                const QPixmap pixmap = icon.pixmap(side, side);
                QCOMPARE(pixmap.width(), pixmap.height());
            }
        }
    }

    // The figure inside a 22-pixel icon is tall enough to read and stands
    // out from what it is drawn on (a contrast of at least 4.5:1), over the
    // empty gauge and over a fill of each level, on either appearance.
    void trayFigureReadsAt22Pixels_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("load");
        for (const bool dark : {false, true}) {
            const char* scheme = dark ? "dark" : "light";
            // The raw levels are 1 for normal, 2 for warning and 4 for critical. Four cases on
            // each appearance make eight rows.
            QTest::addRow("%s, empty", scheme) << dark << 1 << 0.0;
            QTest::addRow("%s, full, normal", scheme) << dark << 1 << 100.0;
            QTest::addRow("%s, full, warning", scheme) << dark << 2 << 100.0;
            QTest::addRow("%s, full, critical", scheme) << dark << 4 << 100.0;
        }
    }
    void trayFigureReadsAt22Pixels()
    {
        QFETCH(bool, dark);
        QFETCH(int, level);
        QFETCH(double, load);
        const Appearance appearance(dark ? Appearance::Scheme::dark : Appearance::Scheme::light);
        // The readout stays at 88 while the load varies, so the same figure is tested over an
        // empty and a full gauge.
        const QImage square = G::traySquare(22, *pressureLevelFromRaw(level), load, 88.0, appearance);
        // Relative luminance as WCAG defines it: each sRGB channel is made linear first, then
        // weighted. The weights add up to 1, so white gives 1 and black 0.
        const auto luminance = [](const QColor& c) {
            const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        // Putting the lighter colour on top makes the order of arguments irrelevant. Equal colours
        // give 1, and black on white gives 1.05 / 0.05 = 21.
        const auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        // Inside the outline and above the minimum fill: the commonest
        // colour is the background, the figure what differs from it.
        const QRect inside(4, 4, 14, 14);
        QHash<QRgb, int> counts;
        // QRect's bottom and right are the last row and column inside it, here 17, so the loops
        // include them.
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[square.pixel(x, y)];
        // The rectangle is never empty, so there is always an entry to dereference. The key keeps
        // its alpha through fromRgba.
        const QColor background = QColor::fromRgba(std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
                                                       return a.second < b.second;
                                                   })->first);
        double strongest = 1;
        // Start values outside the image: if no pixel stands out, the height comes to -1 - 22 + 1
        // = -22 and the check below fails.
        int top = 22, bottom = -1;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const double c = contrast(square.pixelColor(x, y), background);
                strongest = std::max(strongest, c);
                // A contrast of 3 is enough to count towards the figure's extent, which leaves out
                // faint edge pixels; the 4.5 is asked only of the strongest pixel.
                if (c >= 3) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        QVERIFY2(bottom - top + 1 >= 8, qPrintable(QStringLiteral("figure %1 pixels tall").arg(bottom - top + 1)));
        QVERIFY2(strongest >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(strongest)));
    }
};

// Pixmaps and text drawing need an application object, which this main creates before the tests
// run.
QTEST_MAIN(TestGaugeIconRenderer)
#include "tst_GaugeIconRenderer.moc"
