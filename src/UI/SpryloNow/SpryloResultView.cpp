/*
 * Turns a finished run into a result page. The static functions derive the wording and figures
 * from the run and the engine's lists without touching a widget; the constructor hands the gauge
 * and the headline to the base page, then adds blocks from top to bottom. The comparison is added
 * for every result, while the application list, the note and the disk warning appear when there is
 * something to say. Clicks in the list and on the storage button leave as signals, and
 * markReopened() passes news back down to the list.
 */
#include "UI/SpryloNow/SpryloResultView.h"

#include "Core/ByteFormat.h"
#include "Core/DiskSpaceRule.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/PressureDropGauge.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/QuitAppsList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace sprylo {

// `counting` is the progress of the count-up. With 4,000,000 bytes given back, 0.5 shows
// 2,000,000; from 1 on the exact figure is used without a detour through double, and a negative
// value counts as 0.
QString SpryloResultView::headline(const SpryloRun& run, double counting)
{
    // Memory that moved while no application quit came from elsewhere: it is
    // never counted as given back.
    if (run.appsHandled.isEmpty())
        return QStringLiteral("Nothing was quit");
    const uint64_t freed = run.memoryGivenBack();
    if (freed == 0)
        return QStringLiteral("Apps quit");
    const uint64_t shown = counting >= 1 ? freed : uint64_t(std::max(counting, 0.0) * double(freed));
    return QStringLiteral("Gave back ") + ByteFormat::bytes(std::min(shown, freed));
}

// The order decides which reason wins when several hold: busy applications come first, then those
// that stayed open, then those that can't be asked. Past the last empty check at least one
// application was handled, so the remaining texts speak about memory instead.
QString SpryloResultView::explanation(const SpryloRun& run, const QList<SpryloNowEngine::LeftOpen>& leftOpen,
                                      const SpryloNowEngine::StillRunning& stillRunning)
{
    if (run.appsHandled.isEmpty() && !leftOpen.isEmpty())
        return QStringLiteral("The apps you chose got busy, so they stayed open.");
    if (run.appsHandled.isEmpty() && !run.appsStillOpen.isEmpty())
        return QStringLiteral("The apps you chose stayed open.");
    if (run.appsHandled.isEmpty() && !stillRunning.unreachable.isEmpty())
        return QStringLiteral("The apps you chose can\u2019t be asked to quit on this desktop.");
    // None was asked: every ticked one had quit by itself, or its pid had
    // come to belong to another program.
    if (run.appsHandled.isEmpty())
        return QStringLiteral("The apps you chose had already quit.");
    // Equal figures count as used again too: the closing sentence needs memory in use to have
    // really dropped.
    if (run.usedBytesBefore <= run.usedBytesAfter)
        return QStringLiteral("Other apps used the memory again in the meantime.");
    return QStringLiteral("It stays free, because the apps holding it have quit.");
}

QString SpryloResultView::stayedOpenText(const SpryloRun& run, const SpryloNowEngine::StillRunning& stillRunning)
{
    const QString comma = QStringLiteral(", ");
    QStringList sentences;
    // Starts from every application still open and takes out those running in the background,
    // which get their own sentence, so that one is not reported twice. removeOne() drops a single
    // entry per name, so a second application of the same name stays listed.
    QStringList asking = run.appsStillOpen;
    for (const QString& name : stillRunning.inBackground)
        asking.removeOne(name);
    if (!asking.isEmpty())
        sentences << asking.join(comma) + QStringLiteral(" stayed open, probably to ask about unsaved work.");
    if (!stillRunning.inBackground.isEmpty())
        sentences << stillRunning.inBackground.join(comma)
                + (stillRunning.inBackground.size() == 1
                       ? QStringLiteral(" keeps running in the background after closing its windows.")
                       : QStringLiteral(" keep running in the background after closing their windows."));
    if (!stillRunning.unreachable.isEmpty())
        sentences << stillRunning.unreachable.join(comma) + QStringLiteral(" can\u2019t be asked to quit on this desktop.");
    return sentences.join(QLatin1Char(' '));
}

bool SpryloResultView::counts(const SpryloRun& run)
{
    return run.memoryGivenBack() > 0;
}

std::optional<int> SpryloResultView::fullDiskPercent(const std::optional<VolumeCapacity>& volume)
{
    if (!volume || !DiskSpaceRule::isLow(*volume))
        return std::nullopt;
    // Avoids dividing by zero below.
    if (volume->totalBytes == 0)
        return 0;
    // The sizes are unsigned: an available figure above the total would wrap round to a huge used
    // size in the subtraction. With 500 GB in total and 20 GB available, the result is 480 / 500,
    // or 96 percent.
    const uint64_t available = std::min(volume->availableBytes, volume->totalBytes);
    return int(std::lround(double(volume->totalBytes - available) / double(volume->totalBytes) * 100.0));
}

// The base class is built before the members, so the gauge is created in its argument list and
// fetched back through picture(); the cast holds as long as that returns this same gauge. The
// headline callback keeps its own copy of the run, so it doesn't depend on the caller's object
// living on.
SpryloResultView::SpryloResultView(const SpryloRun& run, const std::optional<VolumeCapacity>& volume,
                                   const QList<SpryloNowEngine::ClosedApp>& closedApps,
                                   const QList<SpryloNowEngine::LeftOpen>& leftOpen, bool animated, QWidget* parent,
                                   const SpryloNowEngine::StillRunning& stillRunning)
    : ResultPage(
        new PressureDropGauge(run.pressureBefore, run.pressureAfter), animated,
        [run](double progress) { return headline(run, progress); }, counts(run), parent)
    , m_gauge(static_cast<PressureDropGauge*>(picture()))
{
    explanationLabel()->setText(explanation(run, leftOpen, stillRunning));
    explanationLabel()->setElided(true);
    explanationLabel()->setMinimumScale(0.85);

    // Memory pressure and memory in use, before and after.
    m_comparison = new ResultFigures;
    m_comparison->addChange(QStringLiteral("Memory pressure"), PressureDropGauge::percentText(run.pressureBefore),
                            PressureDropGauge::percentText(run.pressureAfter));
    m_comparison->addChange(QStringLiteral("Memory in use"), ByteFormat::bytes(run.usedBytesBefore),
                            ByteFormat::bytes(run.usedBytesAfter));
    addBlock(card(m_comparison, 4, 14));

    if (!closedApps.isEmpty() || !leftOpen.isEmpty()) {
        m_list = new QuitAppsList(closedApps, leftOpen);
        connect(m_list, &QuitAppsList::reopenRequested, this, &SpryloResultView::reopenRequested);
        addBlock(m_list);
    }

    if (const QString stayed = stayedOpenText(run, stillRunning); !stayed.isEmpty()) {
        m_note = new TextLabel(stayed, Fonts::system(TextStyle::callout), ColorRoles::secondary());
        m_note->setWrapping(true);
        m_note->setAlignment(Qt::AlignHCenter);
        addBlock(m_note);
    }

    addDiskWarning(volume);
}

SpryloResultView::~SpryloResultView() = default;

// A warning while the startup disk is nearly full, with the way to Storage.
void SpryloResultView::addDiskWarning(const std::optional<VolumeCapacity>& volume)
{
    const auto percent = fullDiskPercent(volume);
    if (!percent)
        return;
    auto* row = new QWidget;
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    // A percentage exists only when `volume` has a value, so it can be dereferenced here. The
    // critical level changes the symbol's colour, not the text.
    const bool critical = DiskSpaceRule::isCritical(*volume);
    h->addWidget(new SymbolView(QStringLiteral("internaldrive"), 14,
                                ColorRoles::of(critical ? Palette::critical : Palette::warning), row));
    auto* text = new TextLabel(QStringLiteral("Your system disk is %1% full, which makes slowdowns worse.").arg(*percent),
                               Fonts::system(TextStyle::callout), ColorRoles::primary(), row);
    text->setWrapping(true);
    // The stretch gives the text the spare width, leaving the button at its own size.
    h->addWidget(text, 1);
    h->addSpacing(Spacing::s);
    auto* storage = new StandardButton(QStringLiteral("Open Storage"), StandardButton::ControlSize::small, row);
    connect(storage, &QAbstractButton::clicked, this, &SpryloResultView::openStorageRequested);
    h->addWidget(storage);
    m_disk = card(row, 10, 14);
    addBlock(m_disk);
}

void SpryloResultView::markReopened(const QString& bundleURL)
{
    // There is no list when nothing was closed or left open; the call then does nothing.
    if (m_list)
        m_list->markReopened(bundleURL);
}

} // namespace sprylo
