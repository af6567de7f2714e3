/*
 * Reads and changes the system on a background pool, then hands plain results back to the main
 * thread, where the published state is updated. A scan copies its sources into a worker, gathers
 * launch items and findings there, publishes both and then calls its waiters. User actions clear
 * the last outcome, do their work and, except for remedies that need no confirmation, publish a
 * new outcome; changes to units and confirmed remedies also ask for a new scan. m_isScanning keeps
 * a second scan from starting, and m_isApplyingRemedy does the same for confirmed remedies and
 * turnOff().
 */
#include "Diagnostics/DiagnosticsEngine.h"

#include "Browsers/BrowserInspector.h"
#include "Core/Clock.h"
#include "Core/Settings.h"
#include "Diagnostics/BrowserSettingsCheck.h"
#include "Diagnostics/DiskHeadroomCheck.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Diagnostics/LaunchAgentAudit.h"
#include "Diagnostics/LeakDetector.h"
#include "Diagnostics/RosettaAudit.h"
#include "Diagnostics/TurnedOffBySprylo.h"
#include "Impact/ImpactLog.h"
#include "Memory/HostMemoryProbe.h"
#include "Memory/ProcessProbe.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace sprylo {

// The measuring sources are callables, so nothing is measured here: a scan calls them later, on
// its worker thread. `history`, `autostart` and `open` stay unset for the caller to fill in;
// without `autostart` the constructor uses a default AutostartEntries.
DiagnosticsEngine::Sources DiagnosticsEngine::Sources::system(std::shared_ptr<const LaunchControl> launchControl,
                                                              RunningApps* runningApps)
{
    Sources sources;
    sources.launchControl = std::move(launchControl);
    sources.footprints = [] { return ProcessProbe::footprintsByPid(); };
    sources.volume = [] { return VolumeCapacity::startupVolume(); };
    sources.browserReports = [] { return BrowserInspector::reports(); };
    // A failed capture becomes 0, which BrowserSettingsCheck treats as unknown and answers with no
    // findings.
    sources.physicalMemory = [] {
        const auto snapshot = HostMemoryProbe::capture();
        return snapshot ? snapshot->totalBytes : uint64_t(0);
    };
    sources.translatedApps = TranslatedApps::system(runningApps);
    sources.processes = std::make_shared<CommandProcesses>();
    return sources;
}

// m_history is copied out of `sources` before the rest is moved into m_sources. Members are
// initialised in the order the class declares them, so m_autostart must stay declared after
// m_sources, which it reads. The impact log, clock and settings are kept as references, so those
// objects must outlive the engine.
DiagnosticsEngine::DiagnosticsEngine(const Services& services, Sources sources, Options options, QObject* parent)
    : QObject(parent)
    , m_history(sources.history)
    , m_impactLog(*services.impactLog)
    , m_sources(std::move(sources))
    , m_options(options)
    , m_clock(*services.clock)
    , m_settings(*services.settings)
    , m_autostart(m_sources.autostart ? *m_sources.autostart : AutostartEntries())
    , m_work(4, this)
{
}

DiagnosticsEngine::~DiagnosticsEngine() = default;

QDateTime DiagnosticsEngine::now() const
{
    return m_clock.now();
}

Settings& DiagnosticsEngine::settings() const
{
    return m_settings;
}

QString DiagnosticsEngine::readableName(const LaunchItem& item)
{
    return LaunchItemNames::describe(item).name;
}

QList<LaunchItem> DiagnosticsEngine::orderedForDisplay(QList<LaunchItem> items)
{
    // A unit with a process comes before one without, whatever their footprints; within each group
    // a missing footprint counts as 0. Running units of 10 MB and 300 MB and a stopped one come
    // out as 300 MB, 10 MB, stopped. The sort is stable, so ties keep the order they came in.
    std::stable_sort(items.begin(), items.end(), [](const LaunchItem& a, const LaunchItem& b) {
        if (a.processIdentifier.has_value() != b.processIdentifier.has_value())
            return a.processIdentifier.has_value();
        return a.footprintBytes.value_or(0) > b.footprintBytes.value_or(0);
    });
    return items;
}

void DiagnosticsEngine::setLastRemedyOutcome(std::optional<RemedyOutcome> outcome)
{
    m_lastRemedyOutcome = std::move(outcome);
    Q_EMIT lastRemedyOutcomeChanged();
}

void DiagnosticsEngine::startAction()
{
    // setLastRemedyOutcome() emits even when nothing changes, so this test spares the views a
    // signal when there is no outcome to clear.
    if (m_lastRemedyOutcome)
        setLastRemedyOutcome(std::nullopt);
}

void DiagnosticsEngine::publishOutcome(const QString& message, bool isSuccess)
{
    // The fresh id lets a view tell two outcomes apart even when their message and success are the
    // same.
    setLastRemedyOutcome(RemedyOutcome {QUuid::createUuid(), message, isSuccess});
}

void DiagnosticsEngine::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    // The value is stored before the signal, so a slot that calls isScanning() already sees the
    // new state.
    m_isScanning = scanning;
    Q_EMIT scanningChanged(scanning);
}

void DiagnosticsEngine::setApplying(bool applying)
{
    if (m_isApplyingRemedy == applying)
        return;
    m_isApplyingRemedy = applying;
}

void DiagnosticsEngine::diskMeasured(const std::optional<VolumeCapacity>& volume)
{
    // Before the first scan there is no finding to keep true.
    if (!m_lastScan)
        return;
    // Only the disk findings are replaced; the other audits keep their results from the last scan.
    // The list is ranked again because the new finding may belong in another place. m_lastScan
    // stays as it was, since this is not a full scan.
    QList<Finding> findings = m_findings;
    findings.removeIf([](const Finding& f) { return f.category == Finding::Category::diskHeadroom; });
    findings << DiskHeadroomCheck::findings(volume);
    m_findings = rankedByImpact(findings);
    Q_EMIT findingsChanged();
}

void DiagnosticsEngine::scan(std::function<void()> done)
{
    if (m_isScanning) {
        if (done)
            done();
        return;
    }
    if (done)
        m_scanWaiters.append(std::move(done));
    setScanning(true);
    // The worker gets copies of the sources and not `this`, so it reads no engine member while the
    // main thread may be changing it. Every source is optional: one that is absent gives an empty
    // result or skips its audit.
    m_work.each(
        [history = m_history, sources = m_sources, autostart = m_autostart] {
            const QList<AppFootprintHistory> histories = history ? history->allHistories() : QList<AppFootprintHistory> {};
            // Measured once and shared by the launch item scan, the translated apps audit and the
            // autostart updaters, so all three work from the same figures.
            const QHash<int32_t, uint64_t> footprints = sources.footprints ? sources.footprints() : QHash<int32_t, uint64_t> {};
            LaunchItemScanner::Sources scanning {sources.launchControl, [footprints] { return footprints; }};
            ScanResult result;
            result.items = sources.launchControl ? LaunchItemScanner::scan(scanning) : QList<LaunchItem> {};
            // Asked separately from the scan, because an empty item list alone cannot show whether
            // the manager was reached.
            result.managerAnswered = sources.launchControl && sources.launchControl->unitFileStates().has_value();
            if (sources.translatedApps)
                result.findings << RosettaAudit::findings(footprints, *sources.translatedApps);
            // Updaters that open at login from an autostart entry are judged
            // with the units; the page lists them among the login items.
            const QList<LaunchItem> autostartUpdaters = LaunchItemScanner::autostartUpdaters(
                autostart.read().value_or(QList<AutostartEntry> {}), sources.processes.get(), footprints);
            result.findings << LaunchAgentAudit::findings(result.items + autostartUpdaters);
            result.findings << DiskHeadroomCheck::findings(sources.volume ? sources.volume() : std::nullopt);
            if (sources.browserReports)
                result.findings << BrowserSettingsCheck::findings(sources.browserReports(),
                                                                  sources.physicalMemory ? sources.physicalMemory() : 0);
            result.findings << LeakDetector::findings(histories);
            return result;
        },
        [this](ScanResult result) {
            // Both the items and the manager's answer are set before launchItemsChanged, since a
            // view needs the two together to read an empty list correctly. The scanning flag falls
            // only after everything is published, so a view that waits for it finds the new
            // results in place.
            m_launchItems = orderedForDisplay(std::move(result.items));
            m_serviceManagerAnswered = result.managerAnswered;
            Q_EMIT launchItemsChanged();
            m_findings = rankedByImpact(result.findings);
            Q_EMIT findingsChanged();
            m_lastScan = now();
            Q_EMIT lastScanChanged();
            setScanning(false);
            // The list is emptied before the callbacks run. A waiter may therefore call scan()
            // again: its callback goes into the fresh list and not into the one being walked.
            const QList<std::function<void()>> waiters = std::exchange(m_scanWaiters, {});
            for (const auto& waiter : waiters)
                waiter();
        });
}

void DiagnosticsEngine::perform(const Finding::Remedy& remedy, std::function<void(RemedyResult)> done)
{
    // A remedy with no action fails at once with an empty message, before perform() returns.
    if (!remedy.perform) {
        done(RemedyResult::failure(QString()));
        return;
    }
    // The context carries a pointer to the engine's own pool, so an action may use `work` only
    // while the engine exists.
    RemedyContext context;
    context.open = m_sources.open;
    context.work = &m_work;
    context.launchControl = m_sources.launchControl;
    context.translatedApps = m_sources.translatedApps;
    context.relaunchWaitSeconds = m_options.relaunchWaitSeconds;
    // An action that does not go through the engine's pool (a relaunch waits
    // on timers) may end after the engine is gone; then nothing follows.
    QPointer<DiagnosticsEngine> self(this);
    remedy.perform(context, [self, done](RemedyResult result) {
        if (self)
            done(std::move(result));
    });
}

std::optional<DiagnosticsEngine::Question> DiagnosticsEngine::question(const Finding::Remedy& remedy, const QString& title)
{
    if (!remedy.requiresConfirmation)
        return std::nullopt;
    return Question {title, remedy.confirmation, remedy.label};
}

void DiagnosticsEngine::apply(const Finding::Remedy& remedy, std::function<void(bool)> done)
{
    if (!done)
        done = [](bool) {};
    // This path neither checks nor sets the busy flag and does not wait for the action:
    // done(false) may come before the remedy has finished, and its result is dropped.
    if (!remedy.requiresConfirmation) {
        startAction();
        perform(remedy, [](RemedyResult) {});
        done(false);
        return;
    }
    // A second confirmed remedy is turned away, not queued, and the outcome on show is left
    // untouched.
    if (m_isApplyingRemedy) {
        done(false);
        return;
    }
    setApplying(true);
    startAction();
    // The busy flag stays set until the follow-up scan reports back, and is cleared just before
    // `done`, so `done` may start the next action. Capturing `this` relies on perform(), which
    // drops the result once the engine is gone.
    perform(remedy, [this, done](RemedyResult result) {
        publishOutcome(result.message, result.ok);
        scan([this, done, ok = result.ok] {
            setApplying(false);
            done(ok);
        });
    });
}

std::optional<DiagnosticsEngine::Question> DiagnosticsEngine::disableQuestion(const LaunchItem& item)
{
    const auto remedy = LaunchAgentAudit::remedy(item);
    if (!remedy)
        return std::nullopt;
    return question(*remedy, QStringLiteral("Disable ") + readableName(item) + QLatin1Char('?'));
}

void DiagnosticsEngine::disable(const LaunchItem& item, std::function<void()> done)
{
    const auto remedy = LaunchAgentAudit::remedy(item);
    if (!remedy) {
        if (done)
            done();
        return;
    }
    // `ok` is false both when the action failed and when apply() was busy, so the log and the
    // settings record only a unit that was really turned off.
    apply(*remedy, [this, item, done](bool ok) {
        if (ok) {
            m_impactLog.recordStartupItems(1, ImpactEntry::Source::startupItems, now());
            TurnedOffBySprylo::record(QList<LaunchItem> {item}, settings(), now());
        }
        if (done)
            done();
    });
}

void DiagnosticsEngine::reEnable(const LaunchItem& item, std::function<void()> done)
{
    startAction();
    const std::shared_ptr<const LaunchControl> control = m_sources.launchControl;
    // Only the label and path go to the worker; the whole item is kept for the callback, which
    // needs its readable name.
    m_work.each(
        [control, label = item.label, path = item.plistPath]() -> std::optional<DiagnosticsError> {
            if (!control)
                return DiagnosticsError::remedyFailed(QStringLiteral("systemd refused to re-enable ") + label + QLatin1Char('.'));
            return control->enableAgent(label, path);
        },
        [this, item, done](const std::optional<DiagnosticsError>& error) {
            // The -1 balances the 1 that disable() logged, and forget() removes the record kept
            // under the same label. On failure both stay, since the unit is still off.
            if (!error) {
                publishOutcome(QStringLiteral("Re-enabled ") + readableName(item) + QLatin1Char('.'), true);
                m_impactLog.recordStartupItems(-1, ImpactEntry::Source::startupItems, now());
                TurnedOffBySprylo::forget(item.label, settings());
            } else {
                publishOutcome(error->localizedDescription(), false);
            }
            scan([done] {
                if (done)
                    done();
            });
        });
}

void DiagnosticsEngine::turnOff(const QList<LaunchItem>& items, bool announces,
                                std::function<void(std::optional<TurnOffResult>)> done)
{
    if (!done)
        done = [](std::optional<TurnOffResult>) {};
    if (m_isApplyingRemedy) {
        done(std::nullopt);
        return;
    }
    setApplying(true);
    QList<LaunchItem> qualifying;
    QSet<QString> labels;
    // Skips system daemons, items already off, locked items and repeated labels. The labels must
    // be unique because the worker reports its answers as sets of labels: two items sharing one
    // could not be told apart, and the count below would be wrong.
    for (const LaunchItem& item : items) {
        if (item.scope == LaunchItem::Scope::daemon || item.isDisabled || item.lock != LaunchItem::Lock::none
            || labels.contains(item.label))
            continue;
        labels.insert(item.label);
        qualifying.append(item);
    }
    // The busy flag was set before the filtering, so it has to be released on this early exit too.
    if (qualifying.isEmpty()) {
        setApplying(false);
        done(std::nullopt);
        return;
    }
    if (announces)
        startAction();
    struct Asked {
        QString label;
        QString path;
        bool isEntry = false; // an autostart entry, not a unit
    };
    struct Answers {
        QSet<QString> refused;
        QSet<QString> gone;
    };
    QList<Asked> order;
    for (const LaunchItem& item : std::as_const(qualifying))
        order << Asked {item.label, item.plistPath, item.scope == LaunchItem::Scope::autostart};
    m_work.each(
        [control = m_sources.launchControl, autostart = m_autostart, processes = m_sources.processes, order] {
            Answers answers;
            // Read at the first autostart entry and reused for the later ones, so a request with
            // units only never reads the entries.
            std::optional<QList<AutostartEntry>> entries;
            for (const Asked& asked : order) { // one after the other, never at once
                if (!asked.isEntry) {
                    // A unit removed since the scan (its app uninstalled) is
                    // not one systemd kept on.
                    if (!QFileInfo::exists(asked.path))
                        answers.gone.insert(asked.label);
                    else if (!control || control->disableAgent(asked.label))
                        answers.refused.insert(asked.label);
                    continue;
                }
                // An updater's autostart entry goes the login items' way: the
                // user's own copy keeps it from opening. What it started at
                // this login is asked to end, so it stops now too.
                if (!entries)
                    entries = autostart.read().value_or(QList<AutostartEntry> {});
                const auto named = [&asked](const AutostartEntry& e) { return e.fileName == asked.label; };
                const auto entry = std::find_if(entries->cbegin(), entries->cend(), named);
                if (entry == entries->cend()) {
                    answers.gone.insert(asked.label);
                } else if (std::count_if(entries->cbegin(), entries->cend(), named) > 1 || !autostart.turnOff(*entry)) {
                    // Its copy could not be written, or two names read alike
                    // as text (their bytes not UTF-8), so which one the item
                    // was cannot be told: neither is touched.
                    answers.refused.insert(asked.label);
                } else if (processes && entry->program) {
                    // Reached only after the entry was turned off, so a refused entry keeps its
                    // process running. Processes are looked up by program and arguments together;
                    // an entry without a program has nothing to look for.
                    processes->terminate(processes->find(*entry->program, entry->arguments), *entry->program, entry->arguments);
                }
            }
            return answers;
        },
        [this, qualifying, announces, done](const Answers& answers) {
            const QSet<QString>& refused = answers.refused;
            // A label goes into at most one of the two sets, so plain subtraction works: 5
            // qualifying items with 1 refused and 1 gone leave 3 turned off.
            const int count = static_cast<int>(qualifying.size() - refused.size() - answers.gone.size());
            m_impactLog.recordStartupItems(count, ImpactEntry::Source::startupItems, now());
            QList<LaunchItem> turnedOff;
            TurnOffResult result;
            for (const LaunchItem& item : qualifying) {
                if (refused.contains(item.label)) {
                    result.keptOn << readableName(item);
                } else if (answers.gone.contains(item.label)) {
                    result.gone << readableName(item);
                } else {
                    turnedOff << item;
                    result.turnedOff << readableName(item);
                }
            }
            // Each record holds the path behind the off state: the unit's own file, or for an
            // autostart entry the copy in the user's folder, whose file name is the item's label.
            QList<TurnedOffItem> records;
            for (const LaunchItem& item : std::as_const(turnedOff))
                records.append({item.label, readableName(item),
                                item.scope == LaunchItem::Scope::autostart
                                    ? m_autostart.folders().user + QLatin1Char('/') + item.label // the copy that keeps it off
                                    : item.plistPath,
                                now()});
            TurnedOffBySprylo::record(records, settings());
            if (announces) {
                // With 3 off and none refused this begins "Turned off 3 items. Each can be turned
                // back on". Each of the three endings closes its sentence with a full stop, so the
                // note on removed items can follow after a space.
                QString message = QStringLiteral("Turned off ") + QString::number(count)
                    + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
                if (!refused.isEmpty())
                    message += QStringLiteral(". The system kept ") + result.keptOn.join(QStringLiteral(", "))
                        + QStringLiteral(" on. It may be managed by your organisation.");
                else if (count > 0)
                    message += QStringLiteral(". Each can be turned back on in Apps, under Starts with your computer.");
                else
                    message += QLatin1Char('.');
                // What was removed meanwhile is neither off nor kept on.
                if (!result.gone.isEmpty())
                    message += QLatin1Char(' ') + LaunchAgentAudit::formattedList(result.gone)
                        + (result.gone.size() == 1 ? QStringLiteral(" was") : QStringLiteral(" were"))
                        + QStringLiteral(" no longer there.");
                // One refusal makes the outcome a problem even if other items were turned off;
                // items that were already gone do not.
                publishOutcome(message, refused.isEmpty());
            }
            // `result` was filled before the scan, so it names what this request did, whatever the
            // scan finds.
            scan([this, done, result] {
                setApplying(false);
                done(result);
            });
        });
}

void DiagnosticsEngine::turnOffLoginItem(const AutostartEntry& entry, std::function<void(bool)> done)
{
    changeLoginItem(entry, false, std::move(done));
}

void DiagnosticsEngine::turnOnLoginItem(const AutostartEntry& entry, std::function<void(bool)> done)
{
    changeLoginItem(entry, true, std::move(done));
}

void DiagnosticsEngine::readLoginItems(std::function<void(const LoginItemsReader::Result&)> done)
{
    // The worker reads through a copy of m_autostart, the same entries that turnOff() and
    // changeLoginItem() write to.
    m_work.each([autostart = m_autostart] { return LoginItemsReader::read(autostart); }, std::move(done));
}

void DiagnosticsEngine::changeLoginItem(const AutostartEntry& entry, bool on, std::function<void(bool)> done)
{
    startAction();
    // Unlike turnOff(), this does not use the busy flag and starts no scan; readLoginItems() gives
    // a caller the list as it stands afterwards.
    m_work.each(
        [autostart = m_autostart, entry, on] {
            QString error;
            const bool ok = on ? autostart.turnOn(entry, &error) : autostart.turnOff(entry, &error);
            return std::pair<bool, QString>(ok, error);
        },
        [this, entry, on, done](const std::pair<bool, QString>& outcome) {
            // The error text is used only on failure, and then nothing is logged or recorded,
            // because the entry did not change.
            if (!outcome.first) {
                publishOutcome(QStringLiteral("Sprylo couldn\u2019t turn ") + (on ? QStringLiteral("on ") : QStringLiteral("off "))
                                   + entry.name + QStringLiteral(": ") + outcome.second + QLatin1Char('.'),
                               false);
            } else if (on) {
                publishOutcome(QStringLiteral("Re-enabled ") + entry.name + QLatin1Char('.'), true);
                m_impactLog.recordStartupItems(-1, ImpactEntry::Source::startupItems, now());
                // The file name is also the label turnOff() records for an autostart entry, so
                // this clears records made by either route.
                TurnedOffBySprylo::forget(entry.fileName, settings());
            } else {
                publishOutcome(QStringLiteral("Disabled ") + entry.name + QStringLiteral(". It will not open at login."), true);
                m_impactLog.recordStartupItems(1, ImpactEntry::Source::startupItems, now());
                TurnedOffBySprylo::record(
                    QList<TurnedOffItem> {
                        {entry.fileName, entry.name, m_autostart.folders().user + QLatin1Char('/') + entry.fileName, now()}},
                    settings());
            }
            // Called last, so `done` finds the outcome published and the records up to date.
            if (done)
                done(outcome.first);
        });
}

} // namespace sprylo
