#pragma once

#include "Browsers/BrowserReport.h"
#include "Core/BackgroundWork.h"
#include "Core/Services.h"
#include "Core/VolumeCapacity.h"
#include "Diagnostics/Finding.h"
#include "Diagnostics/LaunchItem.h"
#include "Diagnostics/LaunchItemScanner.h"
#include "Diagnostics/LoginItemsReader.h"
#include "Diagnostics/TranslatedApps.h"
#include "Platform/AutostartEntries.h"
#include "Platform/CommandProcesses.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

class Clock;
class FootprintHistoryStore;
class ImpactLog;
class RunningApps;
class Settings;

// The spine of the diagnostics: runs the audits, holds their ranked findings
// and the background items found, and carries out the user's actions on them
// (a finding's remedy, turning units off and on, turning login items off and
// on). It publishes its state through the change signals; views re-read.
//
// Threading: main thread only. Scans and every call to systemd run on the
// engine's own pool with plain values; each call to systemd is bounded by a
// time-out, so a scan always ends. Completion callbacks run on the main
// thread, never after the engine is gone.
class DiagnosticsEngine : public QObject {
    Q_OBJECT
public:
    // The sentence the views show after an action; every outcome is new.
    struct RemedyOutcome {
        QUuid id;
        QString message;
        bool isSuccess = false;
    };

    // The question a change puts to the user before it is made: a warning
    // with `button` and "Cancel". The views ask it; the engine never does.
    struct Question {
        QString message;
        QString informative;
        QString button;
        bool operator==(const Question&) const = default;
    };

    // The readable names of the units turned off, of those systemd kept on,
    // and of those no longer there to turn off (removed since the scan), in
    // the order asked.
    struct TurnOffResult {
        QStringList turnedOff;
        QStringList keptOn;
        QStringList gone;
        bool operator==(const TurnOffResult&) const = default;
    };

    // What a scan reads; the program's are this machine's, tests give fakes.
    struct Sources {
        std::shared_ptr<const LaunchControl> launchControl;
        std::function<QHash<int32_t, uint64_t>()> footprints;  // by pid
        std::function<std::optional<VolumeCapacity>()> volume; // the startup volume
        std::function<QList<BrowserReport>()> browserReports;  // the running browsers
        std::function<uint64_t()> physicalMemory;
        std::shared_ptr<TranslatedApps> translatedApps;
        // The processes an autostart entry started; absent: none are looked for.
        std::shared_ptr<const CommandProcesses> processes;
        // The footprints the leak audit reads; absent: it has nothing to read.
        std::shared_ptr<FootprintHistoryStore> history;
        std::optional<AutostartEntries> autostart; // absent: the user's
        // Shows a place in the main window and presents the window.
        std::function<void(RemedyPlace)> open;

        // This machine's, with the background items read through `launchControl`
        // and translated applications quit through `runningApps` (absent: none is).
        static Sources system(std::shared_ptr<const LaunchControl> launchControl, RunningApps* runningApps = nullptr);
    };

    // How long the engine waits.
    struct Options {
        double relaunchWaitSeconds = 120;
    };

    // Takes the ledger, the settings (the record of items turned off) and
    // the clock from the services; all three are required.
    DiagnosticsEngine(const Services& services, Sources sources, Options options, QObject* parent = nullptr);
    ~DiagnosticsEngine() override;

    // Published state.
    const QList<Finding>& findings() const { return m_findings; }
    const QList<LaunchItem>& launchItems() const { return m_launchItems; }
    // Whether the last scan reached the user's systemd manager: without it,
    // an empty list of background items means "couldn't ask", not "none".
    bool serviceManagerAnswered() const { return m_serviceManagerAnswered; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<QDateTime>& lastScan() const { return m_lastScan; }
    const std::optional<RemedyOutcome>& lastRemedyOutcome() const { return m_lastRemedyOutcome; }
    bool isApplyingRemedy() const { return m_isApplyingRemedy; }
    // Views dismiss the outcome by setting it absent.
    void setLastRemedyOutcome(std::optional<RemedyOutcome> outcome);

    // Runs every audit once and publishes the results, then calls `done`.
    // While a scan runs it calls `done` at once: scans are never queued.
    void scan(std::function<void()> done = {});
    // The disk was measured again (after a cleanup, an emptying, a rescan):
    // the disk-headroom finding of the last scan says what it holds now.
    void diskMeasured(const std::optional<VolumeCapacity>& volume);
    // What applying a remedy asks first, with `title` as its message;
    // absent for a remedy that runs without a question.
    static std::optional<Question> question(const Finding::Remedy& remedy, const QString& title);
    // Applies a remedy whose question, if any, the user has agreed to. One
    // without a question runs at once (done(false), nothing published).
    // Otherwise, unless busy, the outcome is published and a scan follows;
    // done(true) only when the action succeeded.
    void apply(const Finding::Remedy& remedy, std::function<void(bool)> done = {});
    // What turning one unit off asks first; absent when it cannot be turned off.
    static std::optional<Question> disableQuestion(const LaunchItem& item);
    // Turns one unit off once the user has agreed, and records it on
    // success. A unit that cannot be turned off is left alone.
    void disable(const LaunchItem& item, std::function<void()> done = {});
    // Turns one unit back on, without confirmation, and scans.
    void reEnable(const LaunchItem& item, std::function<void()> done = {});
    // Turns off every unit that may be turned off (not a system unit, not
    // already off; one per unit name) without asking. An updater's autostart
    // entry is turned off in the user's folder, and the process it started
    // in this session is asked to end. Absent when busy or when nothing
    // qualifies.
    void turnOff(const QList<LaunchItem>& items, bool announces, std::function<void(std::optional<TurnOffResult>)> done = {});

    // Keeps a login item from opening at login, or lets it open again; the
    // outcome is published and the change recorded. done(true) on success.
    void turnOffLoginItem(const AutostartEntry& entry, std::function<void(bool)> done = {});
    void turnOnLoginItem(const AutostartEntry& entry, std::function<void(bool)> done = {});
    const AutostartEntries& autostart() const { return m_autostart; }
    // Reads the login items from the entries the engine changes, off the main
    // thread; `done` gets them on the main thread.
    void readLoginItems(std::function<void(const LoginItemsReader::Result&)> done);

    // The readable name of a unit.
    static QString readableName(const LaunchItem& item);
    // What the scan publishes as its list: running units first, the larger
    // footprint first, otherwise in the scanner's order.
    static QList<LaunchItem> orderedForDisplay(QList<LaunchItem> items);

    // Blocks until background work is done and published (tests).
    void waitForBackgroundWork() { m_work.waitForDone(); }

Q_SIGNALS:
    void findingsChanged();
    void launchItemsChanged();
    void scanningChanged(bool isScanning);
    void lastScanChanged();
    void lastRemedyOutcomeChanged();

private:
    struct ScanResult {
        QList<LaunchItem> items;
        QList<Finding> findings;
        bool managerAnswered = false;
    };

    void perform(const Finding::Remedy& remedy, std::function<void(RemedyResult)> done);
    void changeLoginItem(const AutostartEntry& entry, bool on, std::function<void(bool)> done);
    void publishOutcome(const QString& message, bool isSuccess);
    // A new action takes the last one's outcome away, a problem too: it may
    // no longer hold once this action has run.
    void startAction();
    void setScanning(bool scanning);
    void setApplying(bool applying);
    QDateTime now() const;
    Settings& settings() const;

    std::shared_ptr<FootprintHistoryStore> m_history;
    ImpactLog& m_impactLog;
    Sources m_sources;
    Options m_options;
    const Clock& m_clock;
    Settings& m_settings;
    AutostartEntries m_autostart;
    BackgroundWork m_work;

    QList<Finding> m_findings;
    QList<LaunchItem> m_launchItems;
    bool m_serviceManagerAnswered = false;
    bool m_isScanning = false;
    std::optional<QDateTime> m_lastScan;
    std::optional<RemedyOutcome> m_lastRemedyOutcome;
    bool m_isApplyingRemedy = false;
    QList<std::function<void()>> m_scanWaiters;
};

} // namespace sprylo
