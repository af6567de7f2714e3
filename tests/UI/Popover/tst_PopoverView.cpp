// The popover's layout from plain inputs: what each control asks for, what
// shows when, the first-run tip, the capacity meter, and screens at three
// pressures for a person to look at.
#include "HomeEngines.h"
#include "ScreenImages.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Memory/ProcessListView.h"
#include "UI/Popover/GaugeTipCard.h"
#include "UI/Popover/PopoverView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QSignalSpy>
#include <QtTest>

using namespace sprylo;
using Tile = PopoverTile;

namespace {

QImage gauge(PressureLevel level, double load, Appearance appearance)
{
    return GaugeIconRenderer::image(level, load, std::nullopt, appearance, 2.0);
}

// The pid doubles as the group's id, so each group in a list needs its own; screens() relies on
// this when it attaches a note to 303.
ProcessGroup app(const QString& name, uint64_t mib, int32_t pid)
{
    ProcessGroup g;
    g.id = pid;
    g.name = name;
    // The shift turns MiB into bytes: 410 becomes 429,916,160. It is done in 64 bits, so sizes of
    // 4096 MiB and more do not wrap.
    g.footprintBytes = mib << 20;
    g.isApplication = true;
    return g;
}

// The baseline for the tests: normal pressure at 34%, a disk with 420 GB of 1 TB free and four
// apps. Each call builds a new value, so a test can change its copy without touching another's.
PopoverView::Inputs calm()
{
    PopoverView::Inputs in;
    in.snapshot = test::memoryAt(PressureLevel::normal, 34);
    in.volume = VolumeCapacity {1'000'000'000'000, 420'000'000'000};
    in.groups = {app("Firefox", 2100, 300), app("Slack", 900, 301), app("Code", 760, 302), app("Thunderbird", 410, 303)};
    // The 120 samples swing between 24 and 36 in about two waves. Dividing by 9.0 keeps the curve
    // smooth; dividing by a whole 9 would hold each value for nine samples.
    for (int i = 0; i < 120; ++i)
        in.history << 30 + 6 * std::sin(i / 9.0);
    return in;
}

// The cast gives null for a widget that is not a button, and callers click the result unchecked,
// so pass only controls that derive from QAbstractButton.
QAbstractButton* button(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w);
}

// The colour at the middle of a control's leading edge, as drawn.
QColor fillOf(QWidget* control)
{
    // grab() renders the widget into a pixmap, so other windows cannot cover the sample. The 6
    // counts image pixels from the left edge, not layout units.
    const QImage image = control->grab().toImage();
    return image.pixelColor(6, image.height() / 2);
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own view, so they can
// run alone or in another order; what they share is the font and appearance set in initTestCase().
class TestPopoverView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. Text widths, sampled colours and saved images all depend on
    // the font and appearance, so both are pinned instead of following the desktop.
    void initTestCase()
    {
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        Appearance::force(Appearance(Appearance::Scheme::light, true));
    }

    // Tiles and footer say where they lead; Quit asks to end the program.
    void controlsRoute()
    {
        PopoverView view(gauge);
        view.setInputs(calm());
        // The spies must be connected before the first click, since they record only signals sent
        // after they are made.
        QSignalSpy opened(&view, &PopoverView::openRequested);
        QSignalSpy quit(&view, &PopoverView::quitRequested);
        button(view.tileButton(Tile::memory))->click();
        button(view.tileButton(Tile::swap))->click();
        button(view.tileButton(Tile::disk))->click();
        button(view.openButton())->click();
        button(view.settingsButton())->click();
        QCOMPARE(opened.size(), 5);
        // In the order of the clicks above. Memory and swap lead to the same section, so five
        // clicks give four different destinations.
        const QList<AppDestination> expected {AppDestination::of(SectionTab::memoryNow), AppDestination::of(SectionTab::memoryNow),
                                              AppDestination::of(SectionTab::storageCleanUp), AppDestination::home,
                                              AppDestination::settings};
        // The size check above ends the test on a mismatch, so reading five entries here stays in
        // range.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(opened.at(i).first().value<AppDestination>(), expected.at(i));
        // None of the five routing clicks may also ask to quit; the single quit counted below
        // comes from the Quit button alone.
        QVERIFY(quit.isEmpty());
        button(view.quitButton())->click();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(view.quitButton()->toolTip(), QStringLiteral("Quit Sprylo"));
    }

    // "Update to …" only while a newer version waits, between the spacer and Settings.
    void updateButton()
    {
        PopoverView view(gauge);
        view.setInputs(calm());
        view.show();
        QVERIFY(view.updateButton()->isHidden());
        PopoverView::Inputs in = calm();
        in.pendingUpdate = QStringLiteral("2.1");
        view.setInputs(in);
        QVERIFY(!view.updateButton()->isHidden());
        QCOMPARE(button(view.updateButton())->text(), QStringLiteral("Update to 2.1"));
        // Polled because the layout places a newly shown button only when its posted events run.
        // Once this holds, the geometry on the next line can be read without waiting.
        QTRY_VERIFY(view.updateButton()->x() > view.openButton()->geometry().right());
        QVERIFY(view.updateButton()->geometry().right() < view.settingsButton()->x());
        QSignalSpy update(&view, &PopoverView::updateRequested);
        button(view.updateButton())->click();
        QCOMPARE(update.size(), 1);
    }

    // One view goes through two states: default inputs, where it shows that it is still reading,
    // then full inputs without a volume, where only the disk parts go missing.
    void waitingAndWithoutAVolume()
    {
        PopoverView view(gauge);
        view.setInputs({});
        QVERIFY(!view.readingIndicator()->isHidden());
        // The tile may be hidden itself or sit inside a hidden container; isVisibleTo() covers the
        // second case, and does so before the view has been shown.
        QVERIFY(view.tileButton(Tile::memory)->isHidden() || !view.tileButton(Tile::memory)->isVisibleTo(&view));
        PopoverView::Inputs in = calm();
        in.volume.reset();
        view.setInputs(in);
        view.show();
        QVERIFY(view.readingIndicator()->isHidden());
        QVERIFY(view.tileButton(Tile::disk)->isHidden());
        // With the disk tile gone, the memory tile is still expected at 120 and must not stretch
        // into the free space.
        QCOMPARE(view.tileButton(Tile::memory)->width(), 120);
        QCOMPARE(view.statusTitle()->text(), QStringLiteral("Running smoothly"));
        QVERIFY(view.diskBadge()->isHidden());
        QCOMPARE(view.headerGauge()->value(), QStringLiteral("34%"));
    }

    // The action area holds one thing: the fix with the disk row under it,
    // else the attention, else the caches from a billion bytes.
    void actionArea()
    {
        // The same inputs are carried from step to step and only added to, so each later state
        // still holds the earlier candidates. That is what tests the precedence: the fix wins
        // while an attention and clearable caches are both present.
        PopoverView view(gauge);
        PopoverView::Inputs in = calm();
        // One byte below the limit, so there is no action control at all and the accessor returns
        // null.
        in.clearableBytes = 999'999'999;
        view.setInputs(in);
        QVERIFY(!view.actionControl());
        in.clearableBytes = 1'000'000'000;
        view.setInputs(in);
        QVERIFY(view.actionControl());
        QCOMPARE(view.actionControl()->accessibleName(), QStringLiteral("1 GB of caches to clear, no download"));
        QSignalSpy clear(&view, &PopoverView::clearSafelyRequested);
        QSignalSpy opened(&view, &PopoverView::openRequested);
        button(view.actionControl())->click();
        QCOMPARE(opened.size(), 1); // without the check-up it opens Storage
        in.canClearSafely = true;
        view.setInputs(in);
        button(view.actionControl())->click();
        // Counted over both clicks, so this also shows that the first click, made before
        // canClearSafely was set, asked for no clearing.
        QCOMPARE(clear.size(), 1);

        in.attention = PopoverView::Attention {"System disk is 92% full",
                                               std::nullopt,
                                               "internaldrive.fill",
                                               &Palette::warning,
                                               2,
                                               AppDestination::of(SectionTab::storageCleanUp)};
        view.setInputs(in);
        // The name is the title followed by the count of 2 from the inputs. The absent second
        // field adds nothing between them.
        QCOMPARE(view.actionControl()->accessibleName(), QStringLiteral("System disk is 92% full. And 2 more things to review"));

        in.snapshot = test::memoryAt(PressureLevel::critical, 93);
        in.spryloNowReason = SpryloNowReason {"Thunderbird holds 1.2 GB", "It doesn’t look busy", "Review"};
        // One byte short of 4 GB: the row calls the disk almost full, while the figure rounds up
        // and reads 4 GB.
        in.volume = VolumeCapacity {60'000'000'000, 3'999'999'999};
        view.setInputs(in);
        view.show();
        QVERIFY(view.diskRow());
        QCOMPARE(view.diskRow()->accessibleName(), QStringLiteral("Disk is almost full, 4 GB free"));
        QCOMPARE(view.actionControl()->accessibleName(), QStringLiteral("Thunderbird holds 1.2 GB. It doesn’t look busy"));
        // The reason's first two texts make up the name, and the third, the button's word, becomes
        // the description.
        QCOMPARE(view.actionControl()->accessibleDescription(), QStringLiteral("Review"));
        // Polled because the fill is read from drawn pixels, which need not show the final colour
        // on the first grab.
        QTRY_COMPARE(fillOf(view.actionControl()), Palette::criticalFill.in(&view));
        QSignalSpy fix(&view, &PopoverView::spryloNowRequested);
        button(view.actionControl())->click();
        QCOMPARE(fix.size(), 1);

        in.snapshot = test::memoryAt(PressureLevel::warning, 72);
        in.volume = VolumeCapacity {60'000'000'000, 5'000'000'000};
        view.setInputs(in);
        // The row is fetched from the view again after setInputs(), so no pointer from the earlier
        // state is used.
        QCOMPARE(view.diskRow()->accessibleName(), QStringLiteral("Disk space is low, 5 GB free"));
        // The same control now has the accent fill: only critical pressure is expected to use the
        // critical colour.
        QTRY_COMPARE(fillOf(view.actionControl()), Palette::accent.in(&view));
    }

    // Hovering a tile long enough floats its explanation under the tiles.
    void explanationFloats()
    {
        PopoverView view(gauge);
        view.setInputs(calm());
        view.show();
        // Calls the hover object directly instead of moving the pointer, so the result does not
        // depend on where the cursor is. The text appears after a delay, hence the polling below.
        view.hover()->enter(Tile::disk);
        QTRY_VERIFY(!view.explanationText().isEmpty());
        // The space before GB is a non-breaking one (U+00A0); a plain space in the expected text
        // would not match.
        QVERIFY(view.explanationText().startsWith(
            QStringLiteral("Space left on your system disk. The system needs about 100\u00a0GB")));
        // The explanation starts 6 below the tile's bottom edge: a tile with its top at 100 and a
        // height of 60 puts it at 166. mapTo() is needed because a widget's own y() is relative to
        // its parent, not to the view.
        QCOMPARE(view.explanationView()->y(),
                 view.tileButton(Tile::disk)->mapTo(&view, QPoint(0, 0)).y() + view.tileButton(Tile::disk)->height() + 6);
        view.hover()->leave(Tile::disk);
        QTRY_VERIFY(view.explanationText().isEmpty());
    }

    // The tip stands first while pending; either button dismisses it; it draws the tray's own gauges.
    void gaugeTip()
    {
        PopoverView view(gauge);
        PopoverView::Inputs in = calm();
        in.showsGaugeTip = true;
        view.setInputs(in);
        QVERIFY(view.gaugeTip());
        QCOMPARE(view.layout()->indexOf(view.gaugeTip()), 0);
        // All three images are counted, but only the first and last are compared, at loads of 35
        // and 92.
        const QList<QImage> images = view.gaugeTip()->gaugeImages();
        QCOMPARE(images.size(), 3);
        QCOMPARE(images.at(0), gauge(PressureLevel::normal, 35, Appearance::of(&view)));
        QCOMPARE(images.at(2), gauge(PressureLevel::critical, 92, Appearance::of(&view)));
        QSignalSpy dismissed(&view, &PopoverView::gaugeTipDismissed);
        // Both buttons can be pressed in turn because dismissing only sends a signal. The tip
        // stays until the inputs come back with showsGaugeTip false, as checked at the end.
        view.gaugeTip()->gotItButton()->click();
        view.gaugeTip()->closeButton()->click();
        QCOMPARE(dismissed.size(), 2);
        in.showsGaugeTip = false;
        view.setInputs(in);
        QVERIFY(!view.gaugeTip());
    }

    // Tab reads the popover from the top: the tip's buttons after its text,
    // then the tiles, the list, the action row and the footer, though the
    // tip and the action row are made after the rest.
    void tabReadsFromTheTop()
    {
        // The inputs turn on the tip, the update button and the action row together, so each
        // optional control takes part in the Tab order.
        PopoverView view(gauge);
        PopoverView::Inputs in = calm();
        in.showsGaugeTip = true;
        in.pendingUpdate = QStringLiteral("2.1");
        in.attention = PopoverView::Attention {"System disk is 92% full",
                                               std::nullopt,
                                               "internaldrive.fill",
                                               &Palette::warning,
                                               0,
                                               AppDestination::of(SectionTab::storageCleanUp)};
        view.setInputs(in);
        view.show();
        view.activateWindow();
        // Keyboard focus needs an active window; without this wait focusWidget() could still be
        // null when the walk begins.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QList<QWidget*> expected {view.gaugeTip()->gotItButton(),
                                        view.gaugeTip()->closeButton(),
                                        view.tileButton(Tile::memory),
                                        view.tileButton(Tile::swap),
                                        view.tileButton(Tile::disk),
                                        view.processList()->listView(),
                                        view.actionControl(),
                                        view.openButton(),
                                        view.updateButton(),
                                        view.settingsButton(),
                                        view.quitButton()};
        // From where the popover opens, round to where Tab comes back.
        QList<QWidget*> walked;
        // If the popover opens with one of these controls focused, that one counts as the first
        // stop, as Tab would otherwise reach it last.
        if (expected.contains(QApplication::focusWidget()))
            walked << QApplication::focusWidget();
        // The limit of 30 presses leaves room for the 11 expected stops and some others, and ends
        // the loop if focus never returns to a stop already seen.
        for (int press = 0; press < 30; ++press) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&view), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            // Coming back to a recorded control means the round is complete.
            if (walked.contains(now))
                break;
            // Focus stops outside the expected list are passed over and do not fail the test.
            if (expected.contains(now))
                walked << now;
        }
        // Comparing the lists checks order and completeness at once: a missing stop, a swapped
        // pair or a walk that starts elsewhere all fail.
        QCOMPARE(walked, expected);
    }

    // The popover keeps the height of its first frame as the process list
    // fills: a window sized to its content does not jump under the pointer.
    void heightHoldsAsTheListFills()
    {
        PopoverView view(gauge);
        PopoverView::Inputs in = calm();
        const QList<ProcessGroup> all = in.groups;
        in.groups.clear();
        // Brings the view to its settled size without running the whole event loop: it delivers
        // the pending layout requests of all widgets six times, then fits the view to its content.
        const auto fitted = [&view] {
            // Nested layouts settle one level a pass.
            for (int pass = 0; pass < 6; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            view.adjustSize();
            return view.height();
        };
        view.setInputs(in);
        view.show();
        const int first = fitted();
        QVERIFY(test::saveScreens(view, QStringLiteral("popover-reading-apps")));
        view.processList()->setSampled(true); // nothing large enough to list
        // Shows none, one and then all four apps; each must give the height measured before
        // sampling. The casts give the braced list a single element type, as size() returns
        // qsizetype.
        for (const qsizetype shown : {qsizetype(0), qsizetype(1), all.size()}) {
            in.groups = all.mid(0, shown);
            view.setInputs(in);
            QCOMPARE(fitted(), first);
        }
        // Shows that the last round really listed all four apps, so the equal heights do not come
        // from a list that stayed empty.
        QCOMPARE(view.processList()->rowCount(), 4);
    }

    void capacityMeter()
    {
        // Half of a width of 120 fills 60.
        MeterBar meter(0.5, ColorRoles::of(Palette::normal), MeterBar::levelStyle());
        meter.resize(120, 4);
        QCOMPARE(meter.filledRect(), QRectF(0, 0, 60, 4));
        // Zero, a negative value and NaN must all draw nothing. NaN needs its own case because
        // every ordered comparison with it is false, so it can slip through a simple clamp.
        for (const double none : {0.0, -0.2, qQNaN()}) {
            meter.setFraction(none);
            QCOMPARE(meter.filledRect().width(), 0.0);
        }
        // Capped at the full width: 1.4 of 120 would otherwise reach 168.
        meter.setFraction(1.4);
        QCOMPARE(meter.filledRect(), QRectF(0, 0, 120, 4));
        meter.resize(120, 9); // it fills the height it is given
        QCOMPARE(meter.filledRect().height(), 9.0);
    }

    // Each row runs screens() once, and its name ends up in the image's file name, such as
    // popover-critical, so the names must stay distinct.
    void screens_data()
    {
        QTest::addColumn<PressureLevel>("level");
        QTest::addColumn<double>("percent");
        QTest::newRow("normal") << PressureLevel::normal << 34.0;
        QTest::newRow("warning") << PressureLevel::warning << 71.0;
        QTest::newRow("critical") << PressureLevel::critical << 92.0;
    }
    void screens()
    {
        QFETCH(PressureLevel, level);
        QFETCH(double, percent);
        PopoverView view(gauge);
        PopoverView::Inputs in = calm();
        in.snapshot = test::memoryAt(level, percent);
        in.clearableBytes = 3'400'000'000;
        in.canClearSafely = true;
        if (level == PressureLevel::normal) {
            in.showsGaugeTip = true;
            in.pendingUpdate = QStringLiteral("1.2");
        } else {
            in.spryloNowReason = SpryloNowReason {"Thunderbird holds 1.21 GB and you haven’t used it", "It doesn’t look busy",
                                                  "Review"};
            // The key 303 is the id calm() gives Thunderbird, which ties the note to that app's
            // row.
            in.processNotes = {{303, ProcessNote {QStringLiteral("Unused for 3 hr"), false}}};
            in.cpuPercent = 74;
            in.chipCelsius = 83;
        }
        if (level == PressureLevel::critical) {
            in.volume = VolumeCapacity {500'000'000'000, 21'000'000'000};
            // The rate is counted in pages, so bytes per second are divided by the page size:
            // 12,000,000 at 4096 bytes a page is about 2,930 pages per second.
            in.activity.swapOutsPerSecond = 12'000'000 / MemoryActivity::pageBytes();
        }
        view.setInputs(in);
        view.show();
        // Waits for the gauge to come to rest, so the image does not catch it halfway.
        QTRY_VERIFY(!view.headerGauge()->isSettling());
        view.adjustSize();
        QVERIFY(test::saveScreens(view, QStringLiteral("popover-") + QString::fromLatin1(QTest::currentDataTag())));
        // One pressure level is enough for the picture with an explanation open, so the other two
        // rows skip it.
        if (level == PressureLevel::normal) {
            view.hover()->enter(Tile::swap);
            QTRY_VERIFY(!view.explanationText().isEmpty());
            QVERIFY(test::saveScreens(view, QStringLiteral("popover-explained")));
        }
    }
};

// Supplies main() with a QApplication. The moc file is included afterwards because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestPopoverView)
#include "tst_PopoverView.moc"
