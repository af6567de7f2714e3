/*
 * Pins what palette colours resolve to in the four schemes and checks that they can be read. A
 * table compares chosen colours with their hex values, one test looks at the exact form of a
 * resolved colour, and the last two compare colours with each other: link text against its
 * backgrounds, and the accent against its counterpart. Changing a colour in the palette means
 * changing its row here as well.
 */
#include "UI/DesignSystem/Palette.h"

#include <QtTest>

using namespace sprylo;
using Scheme = Appearance::Scheme;

class TestPalette : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolvesEachAppearance_data()
    {
        QTest::addColumn<PaletteColor>("color");
        // QColor::name() gives "#rrggbb" in lower case without alpha, so the expected strings have
        // to be written that way.
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("lightHigh");
        QTest::addColumn<QString>("darkHigh");
        QTest::newRow("normal") << Palette::normal << "#1a7f37"
                                << "#3fb950"
                                << "#0f5c26"
                                << "#6bdb7a";
        QTest::newRow("criticalFill") << Palette::criticalFill << "#b42318"
                                      << "#9e2a22"
                                      << "#8a1a12"
                                      << "#7f1d16";
        QTest::newRow("ink") << Palette::ink << "#1d1d1f"
                             << "#6b6862"
                             << "#000000"
                             << "#8a877f";
        QTest::newRow("railBorder") << Palette::railBorder << "#dddad4"
                                    << "#34322f"
                                    << "#a8a49c"
                                    << "#5c5a55";
        // increased contrast keeps page and surface, darkens rail, railBorder and tile
        QTest::newRow("page") << Palette::page << "#f8f8f6"
                              << "#1a1a19"
                              << "#f8f8f6"
                              << "#121211";
        QTest::newRow("surface") << Palette::surface << "#ffffff"
                                 << "#252523"
                                 << "#ffffff"
                                 << "#2a2a28";
        QTest::newRow("rail") << Palette::rail << "#eae8e4"
                              << "#232220"
                              << "#e2e0db"
                              << "#1c1b1a";
        QTest::newRow("tile") << Palette::tile << "#f1f0ed"
                              << "#302f2c"
                              << "#e6e4df"
                              << "#3a3936";
    }
    void resolvesEachAppearance()
    {
        QFETCH(PaletteColor, color);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QFETCH(QString, lightHigh);
        QFETCH(QString, darkHigh);
        QCOMPARE(color.resolve(Appearance(Scheme::light)).name(), light);
        QCOMPARE(color.resolve(Appearance(Scheme::dark)).name(), dark);
        QCOMPARE(color.resolve(Appearance(Scheme::lightHighContrast)).name(), lightHigh);
        QCOMPARE(color.resolve(Appearance(Scheme::darkHighContrast)).name(), darkHigh);
        // reduce motion has nothing to do with colour
        QCOMPARE(color.resolve(Appearance(Scheme::dark, true)).name(), dark);
    }

    void opaqueAndExactInSrgb()
    {
        const QColor c = Palette::warning.resolve(Appearance(Scheme::dark)); // #F5A524
        // A colour held in another form, such as HSV, could be a step off after conversion, so
        // both the form and the exact channels are checked, with full alpha.
        QCOMPARE(c.spec(), QColor::Rgb);
        QCOMPARE(c.rgba(), qRgba(0xF5, 0xA5, 0x24, 0xFF));
    }

    // Link text is small: it reads at 4.5:1 on the page and on a card, in
    // every appearance.
    void linkTextReadsOnPageAndCard()
    {
        // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted
        // by how bright it looks. Black gives 0 and white gives 1.
        const auto luminance = [](const QColor& c) {
            const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        // The lighter colour always goes on top, so the order of the arguments doesn't matter. The
        // 0.05 keeps the divisor above zero for black; white on black gives 1.05 / 0.05 = 21.
        const auto contrast = [&luminance](const QColor& a, const QColor& b) {
            const double x = luminance(a);
            const double y = luminance(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        for (Scheme s : {Scheme::light, Scheme::dark, Scheme::lightHighContrast, Scheme::darkHighContrast}) {
            const Appearance a(s);
            // On the white light surface, 4.5:1 allows a link luminance of at most 1.05 / 4.5 -
            // 0.05, about 0.183. The light page is slightly darker than white, so it is the
            // stricter of the two.
            for (const PaletteColor& behind : {Palette::page, Palette::surface}) {
                const double ratio = contrast(SystemColor::link(a), behind.resolve(a));
                // The message names both colours and the ratio, enough to see which pair fell
                // short and by how much.
                QVERIFY2(ratio >= 4.5,
                         qPrintable(QStringLiteral("%1 on %2: %3:1")
                                        .arg(SystemColor::link(a).name(), behind.resolve(a).name())
                                        .arg(ratio, 0, 'f', 2)));
            }
        }
    }

    void accentAndOnAccentDifferEverywhere()
    {
        // With equal values, anything drawn in one colour on the other would disappear.
        for (Scheme s : {Scheme::light, Scheme::dark, Scheme::lightHighContrast, Scheme::darkHighContrast})
            QVERIFY(Palette::accent.rgb(Appearance(s)) != Palette::onAccent.rgb(Appearance(s)));
    }
};

QTEST_MAIN(TestPalette)
#include "tst_Palette.moc"
