#include "UI/Components/Widgets/InstrumentGauge.h"

#include <QtTest>

using namespace sprylo;
using Style = InstrumentGauge::Style;
using Scheme = Appearance::Scheme;

namespace {

InstrumentGauge* makeGauge(double fraction, bool ownMotion, Style style = Style::dial)
{
    return new InstrumentGauge(fraction, ColorRoles::of(Palette::warning), QStringLiteral("64%"), QStringLiteral("Memory pressure"),
                               QStringLiteral("64 percent, warning"), 10, ownMotion, false, style);
}

} // namespace

class TestInstrumentGauge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compactGeometry()
    {
        const auto g = InstrumentGauge::geometry(QSizeF(40, 40), 4, Style::compact, 0.5);
        QCOMPARE(g.radius, 14.0);
        QCOMPARE(g.needleLength, 12.0);
        QCOMPARE(g.needleWidth, 2.0);
        QCOMPARE(g.hubDiameter, 5.0);
        QCOMPARE(g.dotDiameter, 2.0);
        QCOMPARE(g.needleAngle, 270.0); // 12 o'clock
        QVERIFY(g.ticks.isEmpty());
        QCOMPARE(g.valueFontSize, 0.0); // no readout
        QCOMPARE(g.tipCentre, QPointF(20, 20 - 14));
    }

    void dialGeometry()
    {
        const auto g = InstrumentGauge::geometry(QSizeF(168, 168), 10, Style::dial, 0.25);
        QCOMPARE(g.radius, 78.0);
        QCOMPARE(g.needleLength, 168 * 0.205);
        QCOMPARE(g.needleWidth, 2.5);
        QCOMPARE(g.hubDiameter, 168 * 0.06);
        QCOMPARE(g.dotDiameter, 168 * 0.026);
        QCOMPARE(g.needleAngle, 210.0);
        QCOMPARE(g.ticks.size(), 11);
        for (int i = 0; i <= 10; ++i) {
            const auto& tick = g.ticks[i];
            QCOMPARE(tick.angle, 150.0 + 24 * i);
            QCOMPARE(tick.major, i % 5 == 0);
            QCOMPARE(tick.width, tick.major ? 1.5 : 1.0);
            // both kinds reach out to the same circle
            QVERIFY(qAbs(tick.centreDistance + tick.length / 2 - (78 - 10 - 168 * 0.0175)) < 1e-9);
        }
        QCOMPARE(g.valueFontSize, 168 * 0.2);
        QCOMPARE(g.captionFontSize, 168 * 0.075);
        QCOMPARE(g.readoutTop, 168 * 0.575);
        QCOMPARE(InstrumentGauge::geometry(QSizeF(124, 124), 9, Style::dial, 0).captionFontSize, 10.0);
    }

    void widerThanTallIsCentredAcross()
    {
        const auto g = InstrumentGauge::geometry(QSizeF(300, 100), 9, Style::dial, 0);
        QCOMPARE(g.square, QRectF(100, 0, 100, 100));
        QCOMPARE(g.centre, QPointF(150, 50));
    }

    void outOfRangeFractionsDrawAsTheEnds()
    {
        std::unique_ptr<InstrumentGauge> low(makeGauge(-0.2, false));
        QCOMPARE(low->displayedFraction(), 0.0);
        auto g = InstrumentGauge::geometry(QSizeF(150, 150), 11, Style::dial, low->displayedFraction());
        QCOMPARE(g.needleAngle, 150.0);
        QCOMPARE(g.gradientEndAngle, 152.4);
        std::unique_ptr<InstrumentGauge> high(makeGauge(1.3, false));
        QCOMPARE(high->displayedFraction(), 1.0);
        QCOMPARE(InstrumentGauge::geometry(QSizeF(150, 150), 11, Style::dial, high->displayedFraction()).needleAngle, 390.0);
    }

    void ownMotionUnderReduceMotionJumps()
    {
        std::unique_ptr<InstrumentGauge> gauge(makeGauge(0.6, true));
        Appearance::setFor(gauge.get(), Appearance(Scheme::light, true));
        gauge->show();
        QCOMPARE(gauge->displayedFraction(), 0.6); // no sweep on appearance
        QVERIFY(!gauge->isSettling());
        gauge->setFraction(0.2);
        QCOMPARE(gauge->displayedFraction(), 0.2);
        QVERIFY(!gauge->isSettling());
    }

    // Sweeps up from 0 on appearance; a new reading mid-flight springs on from
    // wherever the needle is.
    void ownMotionSprings()
    {
        std::unique_ptr<InstrumentGauge> gauge(makeGauge(0.8, true));
        Appearance::setFor(gauge.get(), Appearance(Scheme::light, false));
        QCOMPARE(gauge->displayedFraction(), 0.0);
        gauge->show();
        QVERIFY(gauge->isSettling());
        // The needle moves on the wall clock, so how far it got by a given
        // moment depends on the machine's load: wait for it to move at all.
        QTRY_VERIFY_WITH_TIMEOUT(gauge->displayedFraction() > 0.0, 5000);
        const double before = gauge->displayedFraction();
        gauge->setFraction(0.3);
        // The new spring starts where the running one has the needle now: a
        // frame the busy machine held back moves it on from `before`, but it
        // never jumps back to 0 nor straight to the new target.
        const double after = gauge->displayedFraction();
        QVERIFY2(after >= before - 0.05 && qAbs(after - 0.3) > 1e-6, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
        QTRY_COMPARE_WITH_TIMEOUT(gauge->displayedFraction(), 0.3, 5000);
        QVERIFY(!gauge->isSettling());
    }

    // A reading that moves the needle's tip by less than a pixel is drawn at
    // once; a larger one springs.
    void stepsTooSmallToSeeAreNotSprung()
    {
        std::unique_ptr<InstrumentGauge> gauge(makeGauge(0.5, true));
        Appearance::setFor(gauge.get(), Appearance(Scheme::light, false));
        gauge->resize(40, 40);
        gauge->show();
        QTRY_VERIFY_WITH_TIMEOUT(!gauge->isSettling(), 5000);
        gauge->setFraction(0.51); // 2.4 degrees at a radius of 20: 0.84 pixels
        QVERIFY(!gauge->isSettling());
        QCOMPARE(gauge->displayedFraction(), 0.51);
        gauge->setFraction(0.53);
        QVERIFY(gauge->isSettling());
    }

    void withoutOwnMotionDrawsTheReadingDirectly()
    {
        std::unique_ptr<InstrumentGauge> gauge(makeGauge(0.45, false));
        gauge->show();
        QCOMPARE(gauge->displayedFraction(), 0.45);
        gauge->setFraction(0.7);
        QCOMPARE(gauge->displayedFraction(), 0.7);
        QVERIFY(!gauge->isSettling());
    }

    void tipGlow()
    {
        QCOMPARE(InstrumentGauge::tipAt(0, false).opacity, 0.0);
        QCOMPARE(InstrumentGauge::tipAt(0.08, false).opacity, 0.45);
        QVERIFY(InstrumentGauge::tipAt(0.4, false).opacity < 0.45);
        QCOMPARE(InstrumentGauge::tipAt(0.8, false).opacity, 0.0);
        QCOMPARE(InstrumentGauge::tipAt(0.8, false).scale, 2.2);
        QCOMPARE(InstrumentGauge::tipAt(0.8, true).scale, 1.0); // fades without growing
        QCOMPARE(InstrumentGauge::tipAt(0.08, true).opacity, 0.45);
        QCOMPARE(InstrumentGauge::tipAt(1.5, false).opacity, 0.0); // invisible between pulses

        std::unique_ptr<InstrumentGauge> gauge(makeGauge(0.5, false));
        QCOMPARE(gauge->tipState().opacity, 0.0);
        gauge->setPulse(true);
        QTRY_VERIFY_WITH_TIMEOUT(gauge->tipState().opacity > 0.0, 1000);
    }

    void accessibility()
    {
        std::unique_ptr<InstrumentGauge> gauge(makeGauge(0.5, false, Style::compact));
        QCOMPARE(gauge->accessibleName(), QStringLiteral("Memory pressure"));
        QCOMPARE(gauge->accessibleDescription(), QStringLiteral("64 percent, warning"));
    }
};

QTEST_MAIN(TestInstrumentGauge)
#include "tst_InstrumentGauge.moc"
