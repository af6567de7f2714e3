// The sample dashboards, the tray strip and the diagnostics screens.
#include "CommandLine/PreviewSets.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"

#include "Core/DiskSpaceRule.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Diagnostics/LaunchControl.h"
#include "Impact/ImpactLog.h"
#include "UI/BackgroundItems/BackgroundItemsList.h"
#include "UI/BackgroundItems/TurnOffReviewSheet.h"
#include "UI/Components/Rows/FindingList.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Components/Widgets/InstrumentGauge.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/Popover/PopoverView.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace sprylo::PreviewSets {

namespace {

using PreviewRenderer::Scenario;

// The share of the disk in use, rounded half away from zero.
int usedPercent(const VolumeCapacity& volume)
{
    // With a total of zero the division below would be 0 / 0, a NaN that has no defined conversion
    // to int, so that case answers 0 first.
    if (volume.totalBytes == 0)
        return 0;
    // A volume that claims more free space than it has counts as nothing used; the subtraction
    // would otherwise wrap round to a huge unsigned number.
    const uint64_t used = volume.availableBytes > volume.totalBytes ? 0 : volume.totalBytes - volume.availableBytes;
    // With 245 GB in total and 18 GB free, 227 / 245 gives 92.65, which becomes 93.
    return int(std::round(double(used) / double(volume.totalBytes) * 100.0));
}

} // namespace

// Gathers the values into one Inputs and hands them to the view in a single call. The view has no
// parent here, so it belongs to whoever takes the returned pointer.
QWidget* dashboard(const MemorySnapshot& snapshot, const MemoryActivity& activity, const QList<double>& history,
                   const QList<ProcessGroup>& groups, const VolumeCapacity& volume, bool showsGaugeTip)
{
    auto* view = new PopoverView([](PressureLevel level, double load, Appearance appearance) {
        return GaugeIconRenderer::image(level, load, std::nullopt, appearance, 2.0);
    });
    PopoverView::Inputs in;
    in.snapshot = snapshot;
    in.activity = activity;
    in.history = history;
    in.groups = groups;
    in.volume = volume;
    in.clearableBytes = 13'500'000'000;
    // The attention entry stays unset unless the disk rule calls this volume low. The percentage
    // in its title comes from the same volume, so the two agree.
    if (DiskSpaceRule::isLow(volume)) {
        PopoverView::Attention attention;
        attention.title = QStringLiteral("System disk is %1% full").arg(usedPercent(volume));
        attention.symbolName = QStringLiteral("exclamationmark.octagon.fill");
        // This stores the address of the palette entry, not a colour resolved now.
        attention.color = &Palette::critical;
        attention.otherCount = 2;
        attention.destination = AppDestination::home;
        in.attention = attention;
    }
    // Any level but normal brings up the reason. The shift needs the ull: 4 << 30 is
    // 4,294,967,296, too large for a 32-bit int.
    if (snapshot.pressureLevel != PressureLevel::normal)
        in.spryloNowReason = SpryloNowReason {QStringLiteral("3 apps you haven’t used hold ") + ByteFormat::bytes(4ull << 30),
                                              QStringLiteral("None look busy"), QStringLiteral("Review 3 apps")};
    // A warning reading keeps the calm 23; 74 is for critical alone.
    in.cpuPercent = snapshot.pressureLevel == PressureLevel::critical ? 74 : 23;
    in.chipCelsius = 53;
    in.showsGaugeTip = showsGaugeTip;
    view->setInputs(in);
    return view;
}

void renderDashboard(PreviewSession& session, Scenario scenario)
{
    // The session gets a function that builds the popover, with the scenario copied into it, so
    // each call yields a new widget.
    const auto make = [scenario] {
        return dashboard(PreviewRenderer::snapshot(scenario), PreviewRenderer::activity(scenario),
                         PreviewRenderer::history(scenario), PreviewRenderer::sampleGroups(), PreviewRenderer::volume(scenario),
                         false);
    };
    session.writeAtScale2(make, QStringLiteral("dashboard-") + PreviewRenderer::name(scenario));
}

void renderMenuBarStrip(PreviewSession& session)
{
    struct Sample {
        PressureLevel level;
        std::optional<double> readout;
    };
    const Sample samples[] = {{PressureLevel::normal, 28},
                              {PressureLevel::warning, 64},
                              {PressureLevel::critical, 92},
                              {PressureLevel::normal, std::nullopt}};
    constexpr double gap = 24;
    constexpr double scale = 2;
    // The strip stands for the dark menu bar, so the gauges are drawn dark.
    const Appearance appearance(Appearance::Scheme::dark);
    QList<QImage> images;
    // Starts with the left margin; each gauge then adds its width and one gap, so four gauges come
    // with five gaps, 120 points in all.
    double width = gap;
    for (const Sample& sample : samples) {
        // The sample without a readout is drawn at load 40 while its readout stays empty, which
        // gives the strip one gauge of each kind.
        const QImage image = GaugeIconRenderer::image(sample.level, sample.readout.value_or(40), sample.readout, appearance, scale);
        images << image;
        // QImage counts its width in pixels; dividing by the pixel ratio gives the points that the
        // gaps are measured in.
        width += image.width() / image.devicePixelRatio() + gap;
    }
    // The canvas is sized in pixels: the width is rounded up so the right edge loses nothing, and
    // 30 points of height become 60.
    QImage strip(QSize(int(std::ceil(width * scale)), int(30 * scale)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the positions below are in points and not in pixels.
    strip.setDevicePixelRatio(scale);
    strip.fill(QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    {
        // The painter lives in its own block so that it has finished with the strip before the
        // image is written.
        QPainter p(&strip);
        // Repeats the steps of the width loop above; a change to the spacing there has to be made
        // here too.
        double x = gap;
        for (const QImage& image : images) {
            p.drawImage(QPointF(x, 6), image);
            x += image.width() / image.devicePixelRatio() + gap;
        }
    }
    session.writeImage(strip, QStringLiteral("menubar-strip"));
    QStringList widths;
    for (const QImage& image : images)
        widths << QString::asprintf("%.0fpt", image.width() / image.devicePixelRatio());
    PreviewSession::print(QStringLiteral("Menu bar item widths: ") + widths.join(QStringLiteral(", ")));
}

void renderDiagnostics(PreviewSession& session)
{
    auto history = std::make_shared<FootprintHistoryStore>();
    DiagnosticsEngine::Sources sources = DiagnosticsEngine::Sources::system(LaunchControl::shared());
    // Replaces the history that came with the system sources by the new store, before the engine
    // receives them.
    sources.history = history;
    DiagnosticsEngine engine(session.services(), sources, {});
    // The scan reports its end through a callback; the findings and launch items below are read
    // after that.
    PreviewSession::await([&engine](std::function<void()> done) { engine.scan(std::move(done)); });

    const QList<Finding> findings = engine.findings();
    // The functions given to the session refer to local lists, so they may be called only while
    // this function runs.
    session.writePair(
        [&findings] {
            QList<FindingListEntry> entries;
            for (const Finding& finding : findings)
                entries << FindingListEntry::of(finding);
            return new FindingList(entries);
        },
        QStringLiteral("diagnostics-findings"), PreviewSession::Frame::padded(20, 720));

    // At most the first 14 items are drawn; a shorter list is taken whole.
    const QList<LaunchItem> items = engine.launchItems().mid(0, 14);
    session.writeAtScale2([&items] { return new BackgroundItemsList(items); }, QStringLiteral("diagnostics-items"),
                          PreviewSession::Frame::padded(20, 720));

    // Draws the first finding that carries a review and stops, as the picture has one fixed name.
    // With no such finding there is no picture.
    for (const Finding& finding : findings) {
        if (!finding.review)
            continue;
        const QList<LaunchItem> reviewed = finding.review->items;
        session.writePair([&reviewed] { return new TurnOffReviewSheet(reviewed); }, QStringLiteral("diagnostics-review"));
        break;
    }

    session.writePair(
        [] {
            // The layout makes each gauge a child of this row, so deleting the row deletes them
            // all.
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(24);
            const std::pair<double, const char*> gauges[] = {{0, "0%"}, {0.04, "4%"}, {0.5, "50%"}, {1, "100%"}};
            for (const auto& [fraction, text] : gauges) {
                auto* gauge = new InstrumentGauge(
                    fraction, [](Appearance a) { return Palette::normal.resolve(a); }, QString::fromLatin1(text),
                    QStringLiteral("Memory pressure"), QString::fromLatin1(text), 9, true, false, InstrumentGauge::Style::dial);
                // Four gauges of 180 with three gaps of 24 make the row 792 wide.
                gauge->setFixedSize(180, 180);
                layout->addWidget(gauge, 0, Qt::AlignVCenter);
            }
            return row;
        },
        QStringLiteral("gauges"), PreviewSession::Frame::padded(20));
}

} // namespace sprylo::PreviewSets
