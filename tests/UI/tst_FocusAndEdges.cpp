// What shows where the keyboard is and where a box can be ticked, measured
// from drawn pixels in the light and the dark appearance: the focus ring of
// the popover's footer, of the first-run guide and of every sheet and
// question, and the edge of an unticked tick box, each 3:1 or more against
// what is around it.
#include "AppFixtures.h"
#include "Contrast.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/BackgroundItems/TurnOffReviewSheet.h"
#include "UI/Components/Questions/TrashConfirmation.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/MessageBoxAlertPresenter.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Popover/PopoverView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStyleOptionButton>
#include <QTimer>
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

// The ring drawn beside the middle of the control's leading edge, against
// the dialog just outside it and against the control just inside its edge;
// 1:1 where no ring is drawn there.
struct RingContrast {
    double outside = 1;
    double inside = 1;
};
RingContrast ringAround(QWidget* window, QWidget* control, Appearance appearance)
{
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    const QPoint at = control->mapTo(window, QPoint(0, control->height() / 2));
    const int y = int(at.y() * ratio);
    const QRgb ring = FocusRing::color(appearance).rgb() | 0xFF000000;
    const int outset = FocusRing::gap + FocusRing::thickness;
    bool drawn = false;
    for (int x = int((at.x() - outset) * ratio); x < int((at.x() - FocusRing::gap) * ratio); ++x)
        drawn = drawn || (x >= 0 && contrast(image.pixel(x, y) | 0xFF000000, ring) < 1.3);
    if (!drawn)
        return {};
    const QRgb outside = image.pixel(int((at.x() - outset - 2) * ratio), y) | 0xFF000000;
    const QRgb inside = image.pixel(int((at.x() + 2) * ratio), y) | 0xFF000000;
    return {contrast(ring, outside), contrast(ring, inside)};
}

// Opens one sheet or question over `over`; `inspect` runs while it is open
// with the dialog, then learns what it answered (true: it went ahead).
using SheetOpener = std::function<void(QWidget* over, const std::function<void(QDialog*)>& inspect, bool& wentAhead)>;

QList<Appearance> appearances()
{
    return {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)};
}

} // namespace

Q_DECLARE_METATYPE(SheetOpener)

class TestFocusAndEdges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        FocusRing::coverDialogs(); // as the program's root does
    }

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

    // Every sheet and question opens with the focus on "Cancel" and the ring
    // round it, so Space and Return never act unseen; Tab takes the ring to
    // each of its controls in turn, 3:1 or more against the dialog and
    // against the control in both appearances; Return on "Cancel" closes it
    // and nothing goes.
    void sheetsOpenOnCancelWithTheRing_data()
    {
        QTest::addColumn<SheetOpener>("open");
        QTest::addColumn<int>("stops");
        QTest::newRow("uninstall") << SheetOpener([](QWidget* over, const auto& inspect, bool& wentAhead) {
            test::AppWorld world;
            test::AppFixtures::file(world.home.configHome() + QStringLiteral("/obsidian/obsidian.json"), 4096);
            QVERIFY(world.scan());
            const InstalledApp obsidian = *world.app(QStringLiteral("Obsidian"));
            QPointer<QDialog> sheet = UninstallSheet::present(over, obsidian, world.engine->leftovers(obsidian), *world.engine, {});
            QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
            inspect(sheet);
            QTRY_VERIFY(!sheet);
            wentAhead = !QFile::exists(obsidian.path());
        }) << 4; // its two lists, Cancel, Move to Trash
        QTest::newRow("turn off updaters") << SheetOpener([](QWidget* over, const auto& inspect, bool& wentAhead) {
            LaunchItem item;
            item.label = QStringLiteral("com.acme.updater.timer");
            item.vendor = QStringLiteral("Acme");
            item.purpose = LaunchItem::Purpose::updater;
            FindingListEntry::Review review {QStringLiteral("Review"), {{item.label, QVariant::fromValue(item)}}};
            QPointer<QDialog> sheet;
            sheet = TurnOffReviewSheet::factory()(
                review, [&wentAhead](const QList<FindingListEntry::ReviewItem>&) { wentAhead = true; },
                [&sheet] { sheet->deleteLater(); }, over);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->show();
            QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
            inspect(sheet);
            QTRY_VERIFY(!sheet);
        }) << 4; // its information button, the tick, Cancel, Turn off
        const auto question = [](std::function<bool()> ask) {
            return SheetOpener([ask](QWidget*, const auto& inspect, bool& wentAhead) {
                MessageBoxAlertPresenter boxes;
                AlertPresenter::setDesktop(&boxes);
                QTimer::singleShot(0, [inspect] {
                    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
                    QPointer<QMessageBox> box = static_cast<QMessageBox*>(QApplication::activeModalWidget());
                    QTRY_COMPARE(QApplication::activeWindow(), box.data());
                    inspect(box);
                    if (box && box->isVisible())
                        box->reject(); // a question the checks left open is never left behind
                });
                wentAhead = ask();
                AlertPresenter::setDesktop(nullptr);
            });
        };
        QTest::newRow("cleanup to the Trash") << question([] { return TrashConfirmation::confirm(3, 1'200'000); }) << 2;
        QTest::newRow("explorer's move") << question([] {
            return TrashConfirmation::confirm(QDir::homePath() + QStringLiteral("/Videos/holiday.mkv"), 4'000'000'000,
                                              std::nullopt, std::nullopt);
        }) << 2;
    }
    void sheetsOpenOnCancelWithTheRing()
    {
        QFETCH(SheetOpener, open);
        QFETCH(int, stops);
        for (const Appearance appearance : appearances()) {
            Window window(appearance, new QLabel(QStringLiteral("The page under the sheet")));
            QVERIFY(QTest::qWaitForWindowActive(&window.widget));
            bool inspected = false;
            bool wentAhead = false;
            open(
                &window.widget,
                [&](QDialog* dialog) {
                    auto* cancel = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                    QVERIFY2(cancel && cancel->text() == QStringLiteral("Cancel"),
                             qPrintable(QStringLiteral("the focus starts on %1 %2")
                                            .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                             : "nothing")
                                            .arg(cancel ? cancel->text() : QString())));
                    auto* ring = dialog->findChild<FocusRing*>();
                    QVERIFY(ring);
                    QTRY_VERIFY(ring->isVisible());
                    // Kept for people to look at.
                    QDir().mkpath(QStringLiteral(SPRYLO_BUILD_DIR "/screens"));
                    dialog->grab().save(
                        QStringLiteral(SPRYLO_BUILD_DIR "/screens/sheet-%1-%2.png")
                            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                                 appearance.name()));
                    QList<QWidget*> walked;
                    for (QWidget* stop = cancel; walked.size() <= stops;) {
                        const QString name = QStringLiteral("%1 %2 %3")
                                                 .arg(appearance.name(), QLatin1String(stop->metaObject()->className()),
                                                      qobject_cast<QAbstractButton*>(stop)
                                                          ? qobject_cast<QAbstractButton*>(stop)->text()
                                                          : stop->accessibleName());
                        QTRY_VERIFY2(ring->isVisible() && ring->target() == stop, qPrintable(name + QStringLiteral(": no ring")));
                        const RingContrast seen = ringAround(dialog, stop, appearance);
                        QVERIFY2(seen.outside >= 3.0 && seen.inside >= 3.0,
                                 qPrintable(QStringLiteral("%1: %2:1 outside, %3:1 inside")
                                                .arg(name)
                                                .arg(seen.outside, 0, 'f', 2)
                                                .arg(seen.inside, 0, 'f', 2)));
                        walked << stop;
                        QTest::keyClick(stop, Qt::Key_Tab);
                        stop = QApplication::focusWidget();
                        QVERIFY(stop && dialog->isAncestorOf(stop));
                        if (stop == cancel)
                            break;
                    }
                    QCOMPARE(walked.size(), stops);
                    QTest::keyClick(cancel, Qt::Key_Return);
                    inspected = true;
                },
                wentAhead);
            QVERIFY(inspected);
            QVERIFY(!wentAhead);
        }
    }

    // An unticked box's edge stands out from the page around it.
    void untickedBoxEdgeStandsOut()
    {
        for (const Appearance appearance : appearances()) {
            auto* box = new QCheckBox(QStringLiteral("Open Sprylo at login"));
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
