// The first-run guide, the brand controls, the home hero, the popups and the
// alert settings, all from fixed sample values.
#include "CommandLine/PreviewSets.h"
#include "Core/ByteFormat.h"

#include "Impact/ImpactLog.h"
#include "Impact/ImpactTotals.h"
#include "Platform/DesktopNotifications.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Onboarding/FirstLook.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Overview/CheckUpHero.h"
#include "UI/Overview/OverviewView.h"
#include "UI/Settings/NotificationOptions.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo::PreviewSets {

namespace {

using PreviewRenderer::Scenario;
using Step = OnboardingView::Step;

// The base for the other two looks, which copy it and change a few fields, so a new figure here
// shows up in those as well.
FirstLook standardLook()
{
    FirstLook look;
    look.memory = FirstLook::Memory {PressureLevel::normal, 31, QStringLiteral("Google Chrome"), 3'370'000'000};
    look.clearableCacheBytes = 13'520'000'000;
    look.volume = VolumeCapacity {494'000'000'000, 182'000'000'000};
    look.visibleHomeBytes = 115'300'000'000;
    return look;
}

// Empties the two sizes, which are optional, and keeps memory and disk. Empty is not the same as
// zero bytes: it means there is no figure yet.
FirstLook scanningLook()
{
    FirstLook look = standardLook();
    look.clearableCacheBytes.reset();
    look.visibleHomeBytes.reset();
    return look;
}

// Raises memory to a warning and leaves 9 of 245 GB free, so the disk is about 96% full. The cache
// and home sizes stay as in the standard look.
FirstLook pressureLook()
{
    FirstLook look = standardLook();
    look.memory = FirstLook::Memory {PressureLevel::warning, 68, QStringLiteral("Google Chrome"), 4'600'000'000};
    look.volume = VolumeCapacity {245'000'000'000, 9'000'000'000};
    return look;
}

// A widget that fills itself with the page colour.
class PageBackground : public QWidget {
protected:
    // Paints the whole widget behind its children, with the colour looked up at each paint.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::page.in(this)); }
};

// Returns a function and not a colour, so a symbol can ask again for whichever appearance it is
// drawn in.
ColorRole accentText()
{
    return [](Appearance a) { return Palette::accentText.resolve(a); };
}

// Builds a new set of controls at each call, so the same function can be given to several writes
// below.
QWidget* brandControls()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new PrimaryButton(QStringLiteral("Check up now"), nullptr, PrimaryButton::ControlSize::large));
    buttons->addWidget(new StandardButton(QStringLiteral("Done"), PrimaryButton::ControlSize::large));
    buttons->addWidget(new PrimaryButton(QStringLiteral("Review"), nullptr, PrimaryButton::ControlSize::small));
    buttons->addWidget(new InkLinkButton(QStringLiteral("Open History")));
    // The stretch takes the spare width, so the buttons keep their own size and stay at the left.
    buttons->addStretch();
    // The buttons have no parent until this line; adding the row to the column's layout makes them
    // children of the column.
    layout->addLayout(buttons);

    auto* marks = new QHBoxLayout;
    marks->setSpacing(10);
    const QFont font = Fonts::system(TextStyle::body);
    // Also a function of the appearance, shared by both labels.
    const ColorRole primary = [](Appearance a) { return SystemColor::primary(a); };
    marks->addWidget(new SymbolView(QStringLiteral("checkmark.square.fill"), TextStyle::body, accentText()));
    marks->addWidget(new TextLabel(QStringLiteral("Ticked"), font, primary));
    marks->addWidget(new SymbolView(QStringLiteral("stethoscope"), TextStyle::body, accentText()));
    marks->addWidget(new TextLabel(QStringLiteral("Check up this computer"), font, primary));
    marks->addStretch();
    layout->addLayout(marks);
    return card(column, 16, 14);
}

} // namespace

QWidget* hero(Scenario scenario)
{
    // One reading feeds both the title and the memory figures, so the two cannot disagree.
    const MemorySnapshot snapshot = PreviewRenderer::snapshot(scenario);
    // Titled as the home page titles this reading of memory.
    const CheckUpHero::Status status = OverviewView::heroStatus(snapshot.pressureLevel, std::nullopt, {});
    const CheckUpHero::Memory memory {snapshot.pressurePercent, snapshot.pressureLevel, QStringLiteral("Google Chrome"), false};
    // The sizes use different formats: caches lie on the disk, while the 2,254,857,830 bytes, or
    // 2.1 GiB, are memory.
    const QString preview = ByteFormat::diskBytes(13'520'000'000)
        + QStringLiteral(" of caches can be cleared, nothing to download. ") + ByteFormat::bytes(2'254'857'830)
        + QStringLiteral(" of memory in apps you haven’t used. 3 updaters can stop starting with your computer.");
    // The sample log is gone when this function returns, so the totals are worked out from its
    // entries while it still exists.
    const std::unique_ptr<ImpactLog> impact = PreviewRenderer::sampleImpact();
    auto* page = new PageBackground;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new CheckUpHero(status, memory, preview, ImpactTotals(impact->entries()).strip()));
    return page;
}

void renderOnboarding(PreviewSession& session)
{
    // The step and the look are copied into the inner function, because the look is usually a
    // temporary that ends with the calling statement.
    const auto guide = [&session](Step step, const FirstLook& look, const QString& name) {
        session.writePair([step, look] { return new OnboardingView(step, look); }, name);
    };
    // The digit in the name is the step's value in the enum. The names below spell the digits out
    // by hand, so a change in the order of steps must be made there too.
    for (const Step step : {Step::welcome, Step::fullDiskAccess, Step::yourMac})
        guide(step, standardLook(), QStringLiteral("onboarding-%1").arg(int(step)));
    guide(Step::welcome, scanningLook(), QStringLiteral("onboarding-0-scanning"));
    // The same unfinished look is drawn on each of the three steps, since each has to cope with
    // missing sizes.
    guide(Step::fullDiskAccess, scanningLook(), QStringLiteral("onboarding-1-measuring"));
    guide(Step::yourMac, scanningLook(), QStringLiteral("onboarding-2-scanning"));
    guide(Step::yourMac, pressureLook(), QStringLiteral("onboarding-2-pressure"));
}

void renderBrand(PreviewSession& session)
{
    // Shared by the four pictures of the controls, so they differ in appearance and not in size.
    const PreviewSession::Frame brandFrame = PreviewSession::Frame::padded(20, 520);
    session.writePair(brandControls, QStringLiteral("brand-controls"), brandFrame);
    // The high-contrast pictures are written one at a time, each with its appearance named, unlike
    // the pair above.
    session.writeThroughWindow(brandControls, QStringLiteral("brand-controls-contrast-light"),
                               Appearance(Appearance::Scheme::lightHighContrast), brandFrame);
    session.writeThroughWindow(brandControls, QStringLiteral("brand-controls-contrast-dark"),
                               Appearance(Appearance::Scheme::darkHighContrast), brandFrame);

    // The scenario is copied into the function, as the loop variable changes. The width is 840 and
    // the height is left open.
    for (const Scenario scenario : PreviewRenderer::allScenarios())
        session.writePair([scenario] { return hero(scenario); }, QStringLiteral("home-hero-") + PreviewRenderer::name(scenario),
                          PreviewSession::Frame {840, std::nullopt, {}});

    // The one popover drawn with the gauge's tip showing. It uses an empty activity, unlike the
    // popovers below, which take theirs from the scenario.
    session.writePair(
        [] {
            return dashboard(PreviewRenderer::snapshot(Scenario::healthy), MemoryActivity(),
                             PreviewRenderer::history(Scenario::healthy), PreviewRenderer::sampleGroups(),
                             PreviewRenderer::volume(Scenario::healthy), true);
        },
        QStringLiteral("popover-tip"));
    // Goes through the same dashboard function as the dashboard pictures, so a change there alters
    // both sets.
    for (const Scenario scenario : PreviewRenderer::allScenarios())
        session.writePair(
            [scenario] {
                return dashboard(PreviewRenderer::snapshot(scenario), PreviewRenderer::activity(scenario),
                                 PreviewRenderer::history(scenario), PreviewRenderer::sampleGroups(),
                                 PreviewRenderer::volume(scenario), false);
            },
            QStringLiteral("popover-") + PreviewRenderer::name(scenario));

    // The two passes differ in the denied flag and in the picture's name, nothing else.
    for (const bool denied : {false, true}) {
        session.writePair(
            [&session, denied] {
                auto* options = new NotificationOptions(session.preferences(), DesktopNotifications::shared(), denied);
                // Set on the options as a whole, since child widgets without a font of their own
                // take it from their parent.
                options->setFont(Fonts::system(TextStyle::body));
                return card(options, 16, 14);
            },
            denied ? QStringLiteral("settings-notifications-denied") : QStringLiteral("settings-notifications"),
            PreviewSession::Frame::padded(20, 720));
    }
}

} // namespace sprylo::PreviewSets
