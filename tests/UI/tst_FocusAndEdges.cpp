// What shows where the keyboard is and where a box can be ticked, measured
// from drawn pixels in the light and the dark appearance: the focus ring of
// the popover's footer and of the first-run guide, and the edge of an
// unticked tick box, each 3:1 or more against what is around it.
#include "Contrast.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Popover/PopoverView.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace sprylo;

namespace {

using test::contrast;

// The strongest contrast along the row `y` from x0 to x1 against `against`.
double strongestInRow(const QImage& image, int y, int x0, int x1, QRgb against)
{
    double best = 1;
    for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x)
        best = std::max(best, contrast(image.pixel(x, y) | 0xFF000000, against));
    return best;
}

// A window on the page background in one appearance, the palette following it.
struct Window {
    QWidget widget;
    explicit Window(Appearance appearance, QWidget* content)
    {
        Appearance::setFor(&widget, appearance);
        ControlPalette::follow(&widget);
        widget.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(content);
        widget.adjustSize();
        widget.show();
        widget.activateWindow();
    }
};

// Tab (at least once) until `target` has the focus; false when it never does.
bool tabTo(QWidget* window, QWidget* target)
{
    for (int press = 0; press < 60; ++press) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        if (QApplication::focusWidget() == target)
            return true;
    }
    return false;
}

// The contrast against the background of the ring drawn beside the
// control's leading edge: 1 where no pixel near that edge is in the ring's
// colour.
double ringContrast(QWidget* window, QWidget* control, Appearance appearance)
{
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    const QPoint at = control->mapTo(window, QPoint(0, control->height() / 2));
    const int y = int(at.y() * ratio);
    const QRgb ring = FocusRing::color(appearance).rgb() | 0xFF000000;
    const QRgb outside = image.pixel(int((at.x() - 2 * (FocusRing::gap + FocusRing::thickness) - 2) * ratio), y) | 0xFF000000;
    for (int x = int((at.x() - 8) * ratio); x <= int((at.x() + 4) * ratio); ++x)
        if (x >= 0 && x < image.width() && contrast(image.pixel(x, y) | 0xFF000000, ring) < 1.3)
            return contrast(ring, outside);
    return 1;
}

QList<Appearance> appearances()
{
    return {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)};
}

} // namespace

class TestFocusAndEdges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // Tabbed to, each footer button of the popover wears the ring.
    void popoverFooterShowsTheRing()
    {
        for (const Appearance appearance : appearances()) {
            auto* view = new PopoverView([](PressureLevel level, double load, Appearance a) {
                return GaugeIconRenderer::image(level, load, std::nullopt, a, 2.0);
            });
            PopoverView::Inputs in;
            in.snapshot = MemorySnapshot {};
            in.volume = VolumeCapacity {1'000'000'000'000, 420'000'000'000};
            view->setInputs(in);
            Window window(appearance, view);
            QVERIFY(QTest::qWaitForWindowActive(&window.widget));
            for (QWidget* button : {view->openButton(), view->settingsButton(), view->quitButton()}) {
                QVERIFY2(tabTo(&window.widget, button), qPrintable(button->accessibleName()));
                const double ratio = ringContrast(&window.widget, button, appearance);
                QVERIFY2(ratio >= 3.0,
                         qPrintable(
                             QStringLiteral("%1 %2: %3:1").arg(appearance.name(), button->accessibleName()).arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // The guide is a window of its own: its buttons wear the ring too, even
    // on its first page where Tab has no other stop to go to.
    void guideShowsTheRing()
    {
        for (const Appearance appearance : appearances()) {
            auto* view = new OnboardingView(OnboardingView::Step::welcome, FirstLook {}, {[] { return true; }, [] {}});
            Window window(appearance, view);
            QVERIFY(QTest::qWaitForWindowActive(&window.widget));
            QVERIFY(tabTo(&window.widget, view->primaryButton()));
            const double ratio = ringContrast(&window.widget, view->primaryButton(), appearance);
            QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2:1").arg(appearance.name()).arg(ratio, 0, 'f', 2)));
        }
    }

    // An unticked box's edge stands out from the page around it.
    void untickedBoxEdgeStandsOut()
    {
        for (const Appearance appearance : appearances()) {
            auto* box = new QCheckBox(QStringLiteral("Open Sprylo when I log in"));
            Window window(appearance, box);
            QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()
                                        ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                        .translated(box->mapTo(&window.widget, QPoint(0, 0)));
            const QImage image = window.widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const qreal ratio = image.devicePixelRatio();
            const int y = int(indicator.center().y() * ratio);
            const QRgb page = image.pixel(int((indicator.left() - 4) * ratio), y) | 0xFF000000;
            const double edge = strongestInRow(image, y, int(indicator.left() * ratio), int((indicator.left() + 3) * ratio), page);
            QVERIFY2(edge >= 3.0, qPrintable(QStringLiteral("%1: %2:1").arg(appearance.name()).arg(edge, 0, 'f', 2)));
        }
    }
};

QTEST_MAIN(TestFocusAndEdges)
#include "tst_FocusAndEdges.moc"
