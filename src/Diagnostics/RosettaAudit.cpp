#include "Diagnostics/RosettaAudit.h"

#include "Core/ByteFormat.h"
#include "Diagnostics/ExecutableArchitecture.h"
#include "Platform/ElfHeader.h"

#include <QTimer>

#include <QElapsedTimer>
#include <algorithm>

namespace sprylo::RosettaAudit {

namespace {

struct TranslatedApp {
    QString name;
    uint64_t footprintBytes = 0;
    bool hasNativeSlice = false;
    int32_t processIdentifier = 0;
    uint16_t machine = 0;
    QString translator;
};

QList<TranslatedApp> translatedApplications(const QHash<int32_t, uint64_t>& footprints, const TranslatedApps& apps)
{
    const uint16_t native = apps.nativeMachine();
    QList<TranslatedApp> translated;
    for (const TranslatedApps::App& app : apps.runningApps()) {
        if (app.machine == 0 || app.machine == native || !app.name)
            continue;
        translated.append({*app.name, footprints.value(app.pid, 0), ExecutableArchitecture::shipsCodeFor(app, native), app.pid,
                           app.machine, app.translator.value_or(QStringLiteral("a translator"))});
    }
    return translated;
}

QStringList sortedNames(const QList<TranslatedApp>& group)
{
    QStringList names;
    for (const TranslatedApp& app : group)
        names << app.name;
    std::sort(names.begin(), names.end()); // plain string order, capitals first
    return names;
}

QString detail(const QStringList& names, bool hasNativeSlice, const QString& nativeName)
{
    const bool one = names.size() == 1;
    const auto pick = [one](const char* singular, const char* plural) { return QString::fromUtf8(one ? singular : plural); };
    QString text = names.join(QStringLiteral(", ")) + QLatin1Char(' ');
    if (hasNativeSlice)
        text += pick("is", "are") + QStringLiteral(" running translated even though ") + pick("its", "their")
            + QStringLiteral(" own files already hold a version for this computer’s ") + nativeName
            + QStringLiteral(" processor. This usually happens when the other version was started by hand or from an old "
                             "launcher. Relaunching from the menu entry runs ")
            + pick("it", "them") + QStringLiteral(" natively; start ") + pick("it", "them")
            + QStringLiteral(" from the menu entry so ") + pick("it stays", "they stay") + QStringLiteral(" that way.");
    else
        text += pick("has", "have") + QStringLiteral(" no build for this computer’s ") + nativeName
            + QStringLiteral(" processor in the installed files, so a translator must run ") + pick("it", "them")
            + QStringLiteral(". Check for a newer version from the developer: many apps now ship ") + nativeName
            + QStringLiteral(" builds.");
    return text;
}

QString evidence(const QList<TranslatedApp>& group, bool hasNativeSlice, uint16_t native)
{
    QList<TranslatedApp> sorted = group;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TranslatedApp& a, const TranslatedApp& b) { return a.footprintBytes > b.footprintBytes; });
    QStringList lines {QStringLiteral("Read from the running process, the kernel’s registered translators and the ELF headers:")};
    for (const TranslatedApp& app : sorted) {
        const QString foreign = ElfHeader::machineName(app.machine);
        lines << QStringLiteral("• ") + app.name + QStringLiteral(": running ") + foreign + QStringLiteral(" through ")
                + app.translator + QStringLiteral(", ") + ByteFormat::bytes(app.footprintBytes) + QStringLiteral(", files hold ")
                + (hasNativeSlice ? ElfHeader::machineName(native) + QStringLiteral(" + ") + foreign
                                  : foreign + QStringLiteral(" only"));
    }
    return lines.join(QLatin1Char('\n'));
}

// One relaunch in progress: the applications asked to quit, and what came of it.
struct Relaunch {
    struct Quitting {
        QString name;
        int32_t pid = 0;
        QString entryPath;
    };
    std::shared_ptr<TranslatedApps> apps;
    QList<Quitting> quitting;
    QStringList reopened;
    std::function<void(RemedyResult)> done;
    QElapsedTimer waited;
    double waitSeconds = 120;
};

void finish(const std::shared_ptr<Relaunch>& run)
{
    if (!run->reopened.isEmpty()) {
        run->done(RemedyResult::success(QStringLiteral("Reopened ") + run->reopened.join(QStringLiteral(", "))
                                        + QStringLiteral(" as native code.")));
        return;
    }
    QStringList stillRunning;
    for (const Relaunch::Quitting& app : std::as_const(run->quitting))
        if (!run->apps->isTerminated(app.pid))
            stillRunning << app.name;
    if (!stillRunning.isEmpty())
        run->done(RemedyResult::failure(stillRunning.join(QStringLiteral(", "))
                                        + QStringLiteral(" hasn\u2019t quit yet. Once it has, open it again from its menu entry.")));
    else
        run->done(
            RemedyResult::failure(QStringLiteral("Nothing was relaunched: the app didn\u2019t quit, or couldn\u2019t reopen.")));
}

void reopen(const std::shared_ptr<Relaunch>& run, qsizetype next)
{
    while (next < run->quitting.size() && !run->apps->isTerminated(run->quitting.at(next).pid))
        ++next;
    if (next >= run->quitting.size()) {
        finish(run);
        return;
    }
    const Relaunch::Quitting app = run->quitting.at(next);
    run->apps->openNatively(app.entryPath, [run, next, name = app.name](bool opened) {
        if (opened)
            run->reopened << name;
        reopen(run, next + 1);
    });
}

void waitForQuit(const std::shared_ptr<Relaunch>& run)
{
    const bool allQuit = std::all_of(run->quitting.cbegin(), run->quitting.cend(),
                                     [&run](const Relaunch::Quitting& app) { return run->apps->isTerminated(app.pid); });
    if (allQuit || run->waited.elapsed() >= qint64(run->waitSeconds * 1000)) {
        reopen(run, 0);
        return;
    }
    QTimer::singleShot(250, [run] { waitForQuit(run); });
}

Finding::Remedy relaunchRemedy(const QList<TranslatedApp>& group, const QStringList& names)
{
    Finding::Remedy remedy;
    remedy.label = QStringLiteral("Quit and relaunch natively");
    remedy.confirmation = names.join(QStringLiteral(", "))
        + QStringLiteral(" will quit and reopen from the menu entry as native code. Save your work first. You will be "
                         "asked about anything unsaved.\n\nTo keep ")
        + (names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" native in future, start ")
        + (names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" from the menu entry.");
    remedy.requiresConfirmation = true;
    remedy.perform = [group](RemedyContext& context, std::function<void(RemedyResult)> done) {
        auto run = std::make_shared<Relaunch>();
        run->apps = context.translatedApps ? context.translatedApps : TranslatedApps::system();
        run->done = std::move(done);
        run->waitSeconds = context.relaunchWaitSeconds;
        for (const TranslatedApp& app : group) {
            const auto running = run->apps->running(app.processIdentifier);
            if (!running || !running->entryPath)
                continue;
            if (run->apps->terminate(app.processIdentifier))
                run->quitting.append({app.name, app.processIdentifier, *running->entryPath});
        }
        if (run->quitting.isEmpty()) {
            finish(run);
            return;
        }
        run->waited.start();
        waitForQuit(run);
    };
    return remedy;
}

std::optional<Finding> finding(const QList<TranslatedApp>& group, bool hasNativeSlice, uint16_t native)
{
    if (group.isEmpty())
        return std::nullopt;
    const QStringList names = sortedNames(group);
    const bool one = names.size() == 1;
    uint64_t total = 0;
    for (const TranslatedApp& app : group)
        total += app.footprintBytes;

    Finding finding;
    finding.category = Finding::Category::rosetta;
    if (hasNativeSlice) {
        finding.id = QStringLiteral("rosetta.native-available");
        finding.severity = Finding::Severity::high;
        finding.title = QString::number(names.size())
            + (one ? QStringLiteral(" app is translated, but ships native code")
                   : QStringLiteral(" apps are translated, but ship native code"));
        finding.remedy = relaunchRemedy(group, names);
        finding.summary = QStringLiteral("They already include code for this computer\u2019s processor but are running "
                                         "translated. Relaunching runs them natively.");
    } else {
        finding.id = QStringLiteral("rosetta.no-native");
        finding.severity = Finding::Severity::moderate;
        finding.title = QString::number(names.size())
            + (one ? QStringLiteral(" app built for another processor runs translated")
                   : QStringLiteral(" apps built for another processor run translated"));
        finding.remedy = Finding::Remedy::opening(QStringLiteral("Look for updates"), RemedyPlace::appsInstalled,
                                                  QStringLiteral("Opened Apps."));
        finding.summary = QStringLiteral("These have no version for this computer\u2019s processor, so a translator runs "
                                         "them, which costs speed and battery.");
    }
    finding.detail = detail(names, hasNativeSlice, ElfHeader::machineName(native));
    if (total > 0)
        finding.measuredBytes = total;
    finding.evidence = evidence(group, hasNativeSlice, native);
    QList<Finding::Chip> chips;
    for (const QString& name : names)
        chips.append({name, std::nullopt});
    finding.visual = Finding::Visual(chips);
    return finding;
}

} // namespace

QList<Finding> findings(const QHash<int32_t, uint64_t>& processFootprints, const TranslatedApps& apps)
{
    if (!apps.translates())
        return {};
    const QList<TranslatedApp> translated = translatedApplications(processFootprints, apps);
    QList<TranslatedApp> native;
    QList<TranslatedApp> intelOnly;
    for (const TranslatedApp& app : translated)
        (app.hasNativeSlice ? native : intelOnly).append(app);
    QList<Finding> found;
    if (auto f = finding(native, true, apps.nativeMachine()))
        found.append(*f);
    if (auto f = finding(intelOnly, false, apps.nativeMachine()))
        found.append(*f);
    return found;
}

} // namespace sprylo::RosettaAudit
