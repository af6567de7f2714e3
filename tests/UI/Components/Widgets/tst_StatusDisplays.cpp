/*
 * Qt Test cases for widgets that display a state: spinner, meter bar, outcome banner, empty state
 * and pill. They check geometry against worked numbers, drawing by comparing images, and timing by
 * reading or shortening the widgets' own timers. The functions ending in _data fill the table from
 * which the test of the same name runs once per row. The longest test counts paint events while a
 * figure on a card changes, then compares the screen with a full redraw. The font family is set
 * once for the whole run, since several tests measure text.
 */
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/EmptyStateView.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/StatusPill.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include <memory>

using namespace sprylo;

namespace {
// The segments share one colour because the tests using them compare sizes and positions; the
// bytes become a double, the form in which the bar takes its values.
MeterSegment segment(const char* id, uint64_t bytes)
{
    return MeterSegment {QString::fromLatin1(id), double(bytes), ColorRoles::of(Palette::memory)};
}
} // namespace

class TestStatusDisplays : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. Wrapping, label heights and the pill's width depend on the
    // font, so the family has to be set before a widget is built.
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // The spinner keeps its steps drawn: each turn shows the step as it is
    // drawn in place, centred in a box of any size, and a new colour is drawn anew.
    void spinnerShowsEachStepAsDrawn_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QSize>("box");
        QTest::newRow("16 in its own size") << 16.0 << QSize(16, 16);
        QTest::newRow("16 in a wider box") << 16.0 << QSize(40, 16);
        // Centring gives fractions here: 11.5 in 21 × 17 starts at 10.5 - 5.75 = 4.75 across and
        // 8.5 - 5.75 = 2.75 down, so a position rounded to whole pixels would show up.
        QTest::newRow("11.5 in an odd box") << 11.5 << QSize(21, 17);
    }
    void spinnerShowsEachStepAsDrawn()
    {
        QFETCH(double, size);
        QFETCH(QSize, box);
        ActivitySpinner spinner(size);
        spinner.resize(box);
        Appearance::setFor(&spinner, Appearance(Appearance::Scheme::light));
        // What the widget itself paints. DrawChildren without DrawWindowBackground leaves the
        // background out, so the white filled in first stays, as in the reference image.
        const auto shown = [&spinner, box] {
            QImage image(box, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            spinner.render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        // The reference: the same step painted straight into the image by the static paint(),
        // without going through the widget.
        const auto drawn = [&spinner, box, size](int step, const QColor& color) {
            QImage image(box, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            // The centre is taken from a QRectF because QRect::center() rounds to whole pixels and
            // would shift the reference in a box with an odd side.
            const QPointF centre = QRectF(QPointF(0, 0), QSizeF(box)).center();
            ActivitySpinner::paint(p, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), step, color);
            return image;
        };
        // Alike but for rounding: no spoke moved.
        const auto alike = [](const QImage& a, const QImage& b) {
            // A pixel counts as different when its grey value is off by more than 48 of 255. That
            // lets softened edges vary, yet a single pixel beyond it makes the images unlike.
            int differing = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 48;
            return differing == 0;
        };
        const QColor color = SystemColor::secondary(Appearance::of(&spinner));
        QVERIFY(alike(shown(), drawn(0, color)));
        // Shows that the tolerance is narrow enough to tell two steps apart; without this the
        // other comparisons could pass on any step.
        QVERIFY(!alike(shown(), drawn(3, color)));
        // The spinner's own timer is found as its child and its timeout is emitted by hand, so
        // three steps pass without waiting for the clock.
        QTimer* timer = spinner.findChild<QTimer*>();
        QVERIFY(timer);
        for (int step = 1; step <= 3; ++step)
            QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(alike(shown(), drawn(3, color)));
        Appearance::setFor(&spinner, Appearance(Appearance::Scheme::dark));
        const QColor darkColor = SystemColor::secondary(Appearance::of(&spinner));
        // If both schemes gave the same colour, the comparison after it could not tell a new
        // drawing from one kept in the old colour.
        QVERIFY(darkColor != color);
        QVERIFY(alike(shown(), drawn(3, darkColor)));
    }

    // What is drawn again and again on a card's plain middle (a spinner's
    // turn, a count under way, a bar that follows it) is drawn alone, in the
    // card's colour: nothing under it is drawn again, and the window on
    // screen is what drawing it whole gives. Anywhere else (a rounded corner,
    // a holder with a colour of its own) what lies under it is drawn with it.
    void drawnAgainOnACard_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<Appearance::Scheme>("scheme");
        // The margin around the figure decides what it lies on: 24 keeps it on the plain middle, 0
        // puts it into a rounded corner, and 5 brings it close to the straight edge. The last
        // column says whether paints under the figure are expected.
        QTest::addColumn<int>("margin");
        QTest::addColumn<bool>("tintedHolder");
        QTest::addColumn<bool>("underDrawn");
        const auto light = Appearance::Scheme::light;
        const auto dark = Appearance::Scheme::dark;
        QTest::newRow("spinner, middle, light") << QStringLiteral("spinner") << light << 24 << false << false;
        QTest::newRow("spinner, middle, dark") << QStringLiteral("spinner") << dark << 24 << false << false;
        QTest::newRow("spinner, middle, increased contrast")
            << QStringLiteral("spinner") << Appearance::Scheme::darkHighContrast << 24 << false << false;
        QTest::newRow("spinner, in a rounded corner") << QStringLiteral("spinner") << light << 0 << false << true;
        QTest::newRow("spinner, on a tinted holder") << QStringLiteral("spinner") << dark << 24 << true << true;
        QTest::newRow("count, middle, light") << QStringLiteral("count") << light << 24 << false << false;
        QTest::newRow("count, middle, increased contrast")
            << QStringLiteral("count") << Appearance::Scheme::lightHighContrast << 24 << false << false;
        QTest::newRow("count, in a rounded corner") << QStringLiteral("count") << dark << 0 << false << true;
        // Beside the card's straight edge, half-way down: clear of the corners.
        QTest::newRow("count, by the edge, increased contrast")
            << QStringLiteral("count") << Appearance::Scheme::darkHighContrast << 5 << false << false;
        QTest::newRow("bar, middle, dark") << QStringLiteral("bar") << dark << 24 << false << false;
        QTest::newRow("bar, on a tinted holder") << QStringLiteral("bar") << light << 24 << true << true;
    }
    void drawnAgainOnACard()
    {
        QFETCH(QString, what);
        QFETCH(Appearance::Scheme, scheme);
        QFETCH(int, margin);
        QFETCH(bool, tintedHolder);
        QFETCH(bool, underDrawn);
        QWidget window;
        Appearance::setFor(&window, Appearance(scheme));
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(10, 10, 10, 10);
        auto* holder = new QWidget;
        // With a background of its own, the holder covers the card's colour, so the figure can no
        // longer be drawn alone on that colour.
        if (tintedHolder) {
            holder->setAutoFillBackground(true);
            QPalette tint = holder->palette();
            tint.setColor(QPalette::Window, QColor(0x30, 0x60, 0x90));
            holder->setPalette(tint);
        }
        auto* inHolder = new QVBoxLayout(holder);
        inHolder->setContentsMargins(margin, margin, margin, margin);
        QWidget* figure = nullptr;
        // One way to advance each kind of figure, so that the loop below need not know which one
        // it has. The spinner ignores the number and moves on by one step.
        std::function<void(int)> step;
        if (what == QStringLiteral("spinner")) {
            auto* spinner = new ActivitySpinner(16);
            QTimer* timer = spinner->findChild<QTimer*>();
            QVERIFY(timer);
            step = [timer](int) { QMetaObject::invokeMethod(timer, "timeout"); };
            figure = spinner;
        } else if (what == QStringLiteral("count")) {
            auto* count = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)),
                                        ColorRoles::secondary());
            // The numbers run from 1000 to 1003: the digit count stays the same and the digits are
            // tabular, so the text keeps its width from step to step.
            step = [count](int n) { count->setChangingText(QStringLiteral("%1 of 3000").arg(1000 + n)); };
            // The label gets a text before the layout measures it; otherwise the first counted
            // step would also change its size.
            step(0);
            figure = count;
        } else {
            auto* bar = new MeterBar(0.1, ColorRoles::of(Palette::normal), MeterBar::levelStyle());
            bar->setFixedSize(120, 5);
            // Steps 1 to 3 give 0.3, 0.5 and 0.7, each different from the last, so that there is
            // something to paint each time.
            step = [bar](int n) { bar->setFraction(0.1 + 0.2 * n); };
            figure = bar;
        }
        // A figure close to the edge stands at the right, half-way down a tall card.
        inHolder->addWidget(figure, 0, margin > 0 && margin < 10 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft);
        // The window's height of 120, less its margins of 10 above and below, leaves these 100.
        // Half-way down, the figure is clear of the corners.
        if (margin > 0 && margin < 10)
            holder->setMinimumHeight(100);
        auto* card = new Card(holder, 0);
        outer->addWidget(card);
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Paints of what lies under the figure, and of the figure, from here on.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // The comparison adds 1 for a paint and 0 for other events.
                count += event->type() == QEvent::Paint;
                // False passes the event on. Returning true would swallow the paint, and the
                // widget would not be drawn at all.
                return false;
            }
        } underPaints, figurePaints;
        // Card and holder share one counter, as a paint of either means that something under the
        // figure was drawn again. The counters are destroyed before the window; Qt drops a
        // destroyed filter by itself.
        card->installEventFilter(&underPaints);
        holder->installEventFilter(&underPaints);
        figure->installEventFilter(&figurePaints);
        // Each step waits for its own paint, because Qt merges updates that are still pending and
        // three steps in a row could end in one paint.
        for (int n = 1; n <= 3; ++n) {
            const int before = figurePaints.count;
            step(n);
            QTRY_VERIFY(figurePaints.count > before);
        }
        // Whether there were paints is compared, not how many, as their number can vary with how
        // updates are merged.
        QCOMPARE(underPaints.count > 0, underDrawn);
        // Read back from the screen, so it holds what the partial paints left there. Both images
        // are converted to RGB32 so that the comparison is not upset by different formats.
        const QImage onScreen = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // Drawn whole, the figure on what is drawn under it.
        figure->setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage whole = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Compared first, so that a difference in size is reported with its numbers and not just
        // as unequal images.
        QCOMPARE(onScreen.size(), whole.size());
        QVERIFY(onScreen == whole);
    }

    void capacityBarSegments()
    {
        // In a width of 200, 100 of 800 makes 25 and 300 of 800 makes 75. Gaps of 1.5 put the
        // second piece at 26.5 and the filler at 103, with 97 left for it. The height is the bar's
        // 10 plus 3 above and below.
        std::unique_ptr<MeterBar> bar(MeterBar::capacity({segment("apps", 100), segment("system", 300)}, 800, 10));
        QCOMPARE(bar->height(), 16);
        const auto layout = bar->layoutFor(QSizeF(200, 16));
        QCOMPARE(layout.pieces.size(), 2);
        QCOMPARE(layout.pieces[0], QRectF(0, 3, 25, 10));
        QCOMPARE(layout.pieces[1], QRectF(26.5, 3, 75, 10));
        QCOMPARE(layout.filler, std::optional<QRectF>(QRectF(103, 3, 97, 10)));
        QVERIFY(!layout.marker);

        // Nothing to measure against: every segment is empty, the filler takes the rest.
        std::unique_ptr<MeterBar> empty(MeterBar::capacity({segment("apps", 100), segment("system", 300)}, 0, 10));
        const auto zero = empty->layoutFor(QSizeF(200, 16));
        QCOMPARE(zero.pieces[0].width(), 0.0);
        QCOMPARE(zero.pieces[1].width(), 0.0);
        // Both gaps of 1.5 remain although the pieces have no width, so the filler starts at 3 and
        // takes 197 of the 200.
        QCOMPARE(zero.filler, std::optional<QRectF>(QRectF(3, 3, 197, 10)));

        // A share below a point is drawn as thin as it is.
        std::unique_ptr<MeterBar> thin(MeterBar::capacity({segment("tiny", 1)}, 1000, 10));
        // 1 of 1000 on a width of 200 is 0.2; no minimum width is applied.
        QCOMPARE(thin->layoutFor(QSizeF(200, 16)).pieces[0].width(), 0.2);
    }

    void capacityBarMarker_data()
    {
        // The marker is 2 wide and centred on its fraction: 0.5 of 200 is 100, so its left edge is
        // at 99. Fractions outside 0 to 1 are held at the ends, which gives -1 and 199, half of
        // the marker past the bar.
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::addColumn<double>("left");
        QTest::newRow("middle") << std::optional<double>(0.5) << 99.0;
        QTest::newRow("below 0") << std::optional<double>(-0.3) << -1.0;
        QTest::newRow("above 1") << std::optional<double>(1.7) << 199.0;
    }
    void capacityBarMarker()
    {
        QFETCH(std::optional<double>, fraction);
        QFETCH(double, left);
        std::unique_ptr<MeterBar> bar(MeterBar::capacity({segment("apps", 100)}, 400, 8, fraction));
        // The marker takes the full height of 14, while the bar itself is 8 high.
        QCOMPARE(bar->layoutFor(QSizeF(200, 14)).marker, std::optional<QRectF>(QRectF(left, 0, 2, 14)));
    }

    void outcomeBanner_data()
    {
        // The message is the same in both rows; the accessible name has to tell the outcomes apart
        // by its first word.
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("success") << true << "Done: Moved 3 items to the Trash.";
        QTest::newRow("problem") << false << "Problem: Moved 3 items to the Trash.";
    }
    void outcomeBanner()
    {
        QFETCH(bool, success);
        QFETCH(QString, accessible);
        int dismissed = 0;
        OutcomeBanner banner(QStringLiteral("Moved 3 items to the Trash."), success);
        QObject::connect(&banner, &OutcomeBanner::dismissed, [&dismissed] { ++dismissed; });
        QCOMPARE(banner.accessibleName(), accessible);
        QCOMPARE(banner.dismissButton()->toolTip(), QStringLiteral("Dismiss"));
        QCOMPARE(banner.dismissButton()->accessibleName(), QStringLiteral("Dismiss"));
        QCOMPARE(banner.dismissButton()->size(), QSize(20, 20));
        banner.dismissButton()->click();
        QCOMPARE(dismissed, 1);
    }

    // A success leaves by itself once it has been on screen a while, counting
    // only the time it is seen; a problem stays until it is dismissed.
    void aSuccessLeavesAfterAWhileOnScreen()
    {
        // One counter serves both banners: the success adds 1 and the problem 10, so a 1 means
        // that the success alone has left, while 11 would mean both.
        int dismissed = 0;
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* success = new OutcomeBanner(QStringLiteral("Re-enabled Dropbox."), true);
        auto* problem = new OutcomeBanner(QStringLiteral("Sprylo couldn’t turn off Dropbox."), false);
        QObject::connect(success, &OutcomeBanner::dismissed, [&dismissed] { ++dismissed; });
        QObject::connect(problem, &OutcomeBanner::dismissed, [&dismissed] { dismissed += 10; });
        layout->addWidget(success);
        layout->addWidget(problem);
        // A problem has no timer at all, not merely a stopped one.
        QVERIFY(!problem->leaveTimer());
        QCOMPARE(success->leaveTimer()->interval(), OutcomeBanner::successShownMs);
        QVERIFY(!success->leaveTimer()->isActive()); // not yet seen
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(success->leaveTimer()->isActive());
        page.hide();
        QVERIFY(!success->leaveTimer()->isActive());
        // Shortened while the timer is stopped. The wait of 100 is then five times the interval,
        // so a timer still running while hidden would have fired by the check.
        success->leaveTimer()->setInterval(20);
        QTest::qWait(100);
        QCOMPARE(dismissed, 0);
        // Showing the page starts the timer again, now with the 20 ms set above.
        page.show();
        QTRY_COMPARE(dismissed, 1);
        QTest::qWait(100);
        QCOMPARE(dismissed, 1); // the problem stays
    }

    // A long message wraps and the badge and the dismiss button stay in the
    // row's vertical centre.
    void outcomeBannerWrapsLongMessage()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* banner = new OutcomeBanner(
            QStringLiteral("Couldn’t move “Large Movie.mov”: it is open in another app. ").repeated(4), false);
        layout->addWidget(banner);
        // The layout is asked how high it needs to be at a width of 420, so the wrapped message
        // has its full height before anything is measured.
        host.resize(420, host.heightForWidth(420));
        host.show();
        QVERIFY(banner->messageLabel()->height() > 3 * QFontMetrics(banner->messageLabel()->font()).height());
        const int centre = banner->height() / 2;
        // One pixel of slack, because halving odd heights rounds.
        QVERIFY(qAbs(banner->badge()->geometry().center().y() - centre) <= 1);
        QVERIFY(qAbs(banner->dismissButton()->geometry().center().y() - centre) <= 1);
        // The parts add up to 44 from the banner's left edge.
        QCOMPARE(banner->messageLabel()->geometry().left(), 12 + 22 + 10);
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // hence the extra 1. In a banner 400 wide it would be 387, leaving 12 columns free.
        QCOMPARE(banner->dismissButton()->geometry().right(), banner->width() - 1 - 12);
    }

    void emptyStateWrapsWithinItsWidthAndCentres()
    {
        EmptyStateView view(QStringLiteral("checkmark.circle"), QStringLiteral("Nothing to give back right now"),
                            QStringLiteral("No large app is sitting unused, so there’s nothing worth quitting. ").repeated(3),
                            Palette::normal);
        // heightForWidth() gives -1 for a widget whose height does not depend on its width; 300
        // stands in then.
        view.resize(800, view.heightForWidth(800) > 0 ? view.heightForWidth(800) : 300);
        view.show();
        const QRect message = view.messageLabel()->geometry();
        // The view is 800 wide, but the message stays within 420 and is centred on 400, again with
        // a pixel of slack for rounding.
        QVERIFY(message.width() <= 420);
        QVERIFY(message.height() > QFontMetrics(view.messageLabel()->font()).height()); // wrapped
        QVERIFY(qAbs(message.center().x() - 400) <= 1);
        QVERIFY(view.messageLabel()->alignment() & Qt::AlignHCenter);
        QVERIFY(qAbs(view.symbol()->geometry().center().x() - 400) <= 1);
        QCOMPARE(view.symbol()->geometry().top(), 28);
        QCOMPARE(view.symbol()->color(), Palette::normal.in(&view));
    }

    void statusPillSize()
    {
        StatusPill pill(QStringLiteral("Normal"), Palette::normal);
        const QFontMetricsF m(pill.font());
        QCOMPARE(pill.font().pixelSize(), 11);
        // Across, the fixed parts add up to 27 and the text's advance comes on top; down, it is
        // the line height plus 6. Both are rounded up: an advance of 36.2 would make 63.2 and so a
        // width of 64, leaving room for the whole text.
        QCOMPARE(pill.sizeHint(),
                 QSize(qCeil(8 + 6 + 5 + m.horizontalAdvance(QStringLiteral("Normal")) + 8), qCeil(m.height() + 6)));
        QCOMPARE(pill.color(), Palette::normal.in(&pill));
    }
};

QTEST_MAIN(TestStatusDisplays)
#include "tst_StatusDisplays.moc"
