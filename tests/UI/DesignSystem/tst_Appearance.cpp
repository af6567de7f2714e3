/*
 * Tests how an appearance, a colour scheme plus a reduced motion setting, is chosen and looked up.
 * It can come from what the desktop reports with the palette as fallback, from a stored name, or
 * from an override on a widget or on the whole program. The last test changes program-wide state
 * and leaves it changed, so a test added after it should force the appearance it needs.
 */
#include "UI/DesignSystem/Appearance.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

using namespace sprylo;
using Scheme = Appearance::Scheme;
using Values = DesktopAppearanceValues;

class TestAppearance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromDesktop_data()
    {
        // The fields are, in order, colour scheme, contrast and animations. The rows treat scheme
        // 1 as dark and 2 as light, and an empty field as not reported.
        QTest::addColumn<Values>("values");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<Appearance>("expected");
        QTest::newRow("nothing known, light palette") << Values {} << false << Appearance(Scheme::light);
        QTest::newRow("nothing known, dark palette") << Values {} << true << Appearance(Scheme::dark);
        // A reported scheme of 0 states no preference, so it falls back to the palette just as a
        // missing one does.
        QTest::newRow("no preference follows palette") << Values {0, 0, true} << true << Appearance(Scheme::dark);
        QTest::newRow("portal dark beats light palette") << Values {1, {}, {}} << false << Appearance(Scheme::dark);
        QTest::newRow("portal light beats dark palette") << Values {2, {}, {}} << true << Appearance(Scheme::light);
        QTest::newRow("high contrast light") << Values {2, 1, {}} << false << Appearance(Scheme::lightHighContrast);
        QTest::newRow("high contrast dark") << Values {1, 1, {}} << false << Appearance(Scheme::darkHighContrast);
        // The sense flips here: animations being off sets reduced motion to true.
        QTest::newRow("animations off") << Values {{}, {}, false} << false << Appearance(Scheme::light, true);
        QTest::newRow("animations on") << Values {{}, {}, true} << false << Appearance(Scheme::light, false);
    }
    void fromDesktop()
    {
        QFETCH(Values, values);
        QFETCH(bool, paletteDark);
        QFETCH(Appearance, expected);
        QCOMPARE(Appearance::fromDesktop(values, paletteDark), expected);
    }

    void namesRoundTrip()
    {
        for (Scheme s : {Scheme::light, Scheme::dark, Scheme::lightHighContrast, Scheme::darkHighContrast})
            QCOMPARE(Appearance::fromName(Appearance(s).name()), Appearance(s));
        // An unknown name gives an empty result, not some default scheme.
        QVERIFY(!Appearance::fromName(QStringLiteral("sepia")));
    }

    // A widget draws in the nearest forced appearance up its parents, else the
    // program-wide one; forcing the program-wide one announces the change.
    void widgetTreesAndProgramWideForcing()
    {
        QSignalSpy changed(&AppearanceNotifier::instance(), &AppearanceNotifier::changed);
        // Gives the lookups a known program-wide value to fall back on.
        Appearance::force(Appearance(Scheme::light));
        QWidget root;
        auto* middle = new QWidget(&root);
        auto* leaf = new QWidget(middle);
        QCOMPARE(Appearance::of(leaf), Appearance(Scheme::light));

        Appearance::setFor(&root, Appearance(Scheme::dark, true));
        QCOMPARE(Appearance::of(leaf), Appearance(Scheme::dark, true));
        // The nearest override wins for the leaf, while the root above it keeps its own.
        Appearance::setFor(middle, Appearance(Scheme::lightHighContrast));
        QCOMPARE(Appearance::of(leaf), Appearance(Scheme::lightHighContrast));
        QCOMPARE(Appearance::of(&root), Appearance(Scheme::dark, true));
        // Passing nullopt removes the override, so the lookup goes on up to the root again.
        Appearance::setFor(middle, std::nullopt);
        QCOMPARE(Appearance::of(leaf), Appearance(Scheme::dark, true));

        // Drops signals from the setup above, so that the counts below belong to the next calls
        // alone.
        changed.clear();
        Appearance::force(Appearance(Scheme::darkHighContrast));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Appearance::current(), Appearance(Scheme::darkHighContrast));
        Appearance::force(Appearance(Scheme::darkHighContrast)); // no change, no signal
        QCOMPARE(changed.count(), 1);
        Appearance::setFor(&root, std::nullopt);
        QCOMPARE(Appearance::of(leaf), Appearance(Scheme::darkHighContrast));
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_Appearance.moc"
