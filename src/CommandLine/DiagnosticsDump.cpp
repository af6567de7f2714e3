/*
 * Builds a plain-text report in sections and hands each one to a print function as soon as its
 * data is ready. The section functions turn values they are given into text, while run() and
 * printStorage() fetch those values through the function members of Sources. The steps are chained
 * by callbacks: the diagnosis comes first, then the cleanup scan, then the home walk if it was
 * asked for, and done is called at the end of the last one. One shared Sources object is held by
 * these callbacks, so it outlives the call to run(). Sources::system() fills it with engines that
 * are created for a single pass and release themselves after their results are copied out.
 */
#include "CommandLine/DiagnosticsDump.h"

#include "CommandLine/StandardOutput.h"
#include "Core/BackgroundWork.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/DateText.h"
#include "Core/DiskSpaceRule.h"
#include "Core/RelativeDate.h"
#include "Core/Settings.h"
#include "Core/TerminalText.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Diagnostics/FootprintHistoryStore.h"
#include "Diagnostics/LaunchControl.h"
#include "Diagnostics/LoginItemsReader.h"
#include "Impact/ImpactLog.h"
#include "Memory/HostMemoryProbe.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Trash.h"
#include "Services/FullDiskAccess.h"
#include "Storage/Breakdown/DiskHistoryStore.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Controllers/StorageEngine.h"
#include "Storage/Walk/HomeFolderScanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <memory>

namespace sprylo::DiagnosticsDump {

namespace {

// Both rules are 72 characters wide: the heavy one closes the report's header, the light one goes
// under section headings.
const QString ruleHeavy = QString(72, QLatin1Char('='));
const QString ruleLight = QString(72, QLatin1Char('-'));
const QChar lf = QLatin1Char('\n');

// Names from outside, on one line and fitted to their column.
QString cell(const QString& text, int width)
{
    return TerminalText::fit(text, width);
}
QString line(const QString& text)
{
    // Unlike cell(), this sets no width, so it suits text that ends its row or stands alone, such
    // as titles and paths.
    return TerminalText::harmless(text);
}

QString severityTag(Finding::Severity severity)
{
    // Info leaves the switch and shares the final return, so a value outside the enumerators would
    // also print as INFO.
    switch (severity) {
    case Finding::Severity::high: return QStringLiteral("HIGH");
    case Finding::Severity::moderate: return QStringLiteral("MODERATE");
    case Finding::Severity::info: break;
    }
    return QStringLiteral("INFO");
}

QString safetyTag(CleanupRule::Safety safety)
{
    // Each tag is six characters long, SAFE being padded with two spaces, so the titles after the
    // closing bracket start in the same column.
    switch (safety) {
    case CleanupRule::Safety::rebuildsAutomatically: return QStringLiteral("SAFE  ");
    case CleanupRule::Safety::reviewFirst: break;
    case CleanupRule::Safety::refillsWithUse: return QStringLiteral("REFILL");
    }
    return QStringLiteral("REVIEW");
}

QString seconds(double value)
{
    // Negative durations are raised to zero and one decimal is kept: 3.26 gives "3.3s" and -0.2
    // gives "0.0s".
    return QString::number(std::max(0.0, value), 'f', 1) + QLatin1Char('s');
}

void printToStandardOutput(const QString& text)
{
    StandardOutput::write(text.toUtf8());
}

void printStorage(const std::shared_ptr<Sources>& sources, bool includingHomeScan, bool complete,
                  const std::function<void(const QString&)>& print, const std::function<void(bool)>& done)
{
    // Read before the scan starts, because the callback subtracts it from a second reading to get
    // the scan's duration.
    const double started = sources->seconds();
    sources->scanCleanup([sources, includingHomeScan, complete, print, done, started](const StorageFacts& facts) {
        print(storageSection(facts, sources->fullDiskAccess(), sources->seconds() - started));
        // Carries the result of the earlier sections forward and adds the disk and the home Trash.
        // The test is whether a value is present, not whether it is above zero: an empty Trash of
        // 0 bytes counts as read.
        const bool allRead = complete && facts.volume && facts.trashBytes;
        if (!includingHomeScan) {
            done(allRead);
            return;
        }
        // The one task of the report's own: the walk runs on a thread of its
        // own and nothing further is printed before it ends.
        const double homeStarted = sources->seconds();
        // The object has no parent and must outlive this callback, so the result handler below
        // releases it, using deleteLater() because it is still running on the object's behalf at
        // that point.
        auto* work = new BackgroundWork(1);
        // The walk gets its own copies of the function and the path, so the worker thread does not
        // reach into the Sources object that the main thread uses.
        const auto scanHome = sources->scanHome;
        const QString home = sources->home;
        work->each([scanHome, home] { return scanHome(home, largeFileBytes); },
                   [sources, print, done, homeStarted, work, allRead](const HomeScanResult& result) {
                       // The duration counts from homeStarted, so it leaves out the cleanup scan,
                       // and now() is read after the walk so that file ages are relative to the
                       // moment of printing.
                       print(homeScanSection(result, sources->seconds() - homeStarted, sources->home, sources->now()));
                       work->deleteLater();
                       done(allRead);
                   });
    });
}

} // namespace

bool wantsHomeScan(const QStringList& arguments)
{
    // The search starts at index 1 to skip the program's own name. It needs an exact match, so
    // "--scan-home=1" does not count, and an empty list gives -1 and therefore false.
    return arguments.indexOf(QStringLiteral("--scan-home"), 1) >= 0;
}

QString indent(const QString& text, const QString& prefix)
{
    // The lines are joined without a final line feed, which callers add themselves: "a\n\nb" with
    // the prefix "| " becomes "| a\n| b". Empty text gives an empty string.
    QStringList lines;
    for (const QString& each : text.split(lf, Qt::SkipEmptyParts))
        lines << prefix + each;
    return lines.join(lf);
}

QString header(const QDateTime& now)
{
    return QStringLiteral("Sprylo diagnostics — ") + DateText::numericDateTime(now) + lf + ruleHeavy + lf;
}

QString memorySection(const std::optional<MemorySnapshot>& snapshot)
{
    // No snapshot gives no text at all, not even a heading; run() prints its own "could not be
    // read" section in that case.
    if (!snapshot)
        return {};
    const MemorySnapshot& s = *snapshot;
    const auto row = [](const char* word, const QString& value) {
        return QStringLiteral("  ") + cell(QString::fromLatin1(word), 15) + value + lf;
    };
    // The fraction is cut off, not rounded, so 71.9 shows as 71%. Infinity and NaN are replaced by
    // 0 first, because converting them to an integer is undefined.
    const double percent = std::isfinite(s.pressurePercent) ? std::trunc(s.pressurePercent) : 0;
    QString out = QStringLiteral("\nMEMORY\n");
    out += row("Pressure",
               QString::number(qint64(percent)) + QStringLiteral("% (") + sprylo::label(s.pressureLevel) + QLatin1Char(')'));
    out += row("Used", ByteFormat::bytes(s.usedBytes()) + QStringLiteral(" of ") + ByteFormat::bytes(s.totalBytes));
    out += row("Compressed", ByteFormat::bytes(s.compressedBytes));
    out += row("Swap used", ByteFormat::bytes(s.swapUsedBytes));
    return out;
}

QString findingsSection(const QList<Finding>& findings)
{
    QString out = QStringLiteral("\nFINDINGS (%1)\n").arg(findings.size()) + ruleLight + lf;
    for (const Finding& finding : findings) {
        out += lf + QLatin1Char('[') + severityTag(finding.severity) + QStringLiteral("] ") + line(finding.title);
        // The size appears only when the finding has one; an absent value leaves out the dash as
        // well.
        if (finding.measuredBytes)
            out += QStringLiteral(" — ") + ByteFormat::bytes(*finding.measuredBytes);
        out += lf;
        // The detail may span several lines, so it is cleaned as a whole and then split, which
        // gives each line the indentation. The evidence below is treated the same way, with a bar
        // to set it apart.
        out += indent(TerminalText::harmlessLines(finding.detail), QStringLiteral("     ")) + lf;
        out += indent(TerminalText::harmlessLines(finding.evidence), QStringLiteral("     | ")) + lf;
        if (finding.remedy) {
            out += QStringLiteral("     > Fix: ") + line(finding.remedy->label);
            if (finding.remedy->isPermanent)
                out += QStringLiteral(" (permanent)");
            out += lf;
        }
    }
    return out;
}

QString backgroundItemsSection(const QList<LaunchItem>& items, bool serviceManagerAnswered)
{
    // Everything outside the daemon scope counts as changeable without admin rights: 12 items with
    // 3 daemons read "12 total, 9 disableable without admin".
    const auto withoutAdmin = std::count_if(items.begin(), items.end(),
                                            [](const LaunchItem& item) { return item.scope != LaunchItem::Scope::daemon; });
    // Without the user's manager the unit files are known, but not whether
    // they start or run: that is said, never shown as "not running".
    QString out = (serviceManagerAnswered
                       ? QStringLiteral("\n\nBACKGROUND ITEMS (%1 total, %2 disableable without admin)\n")
                             .arg(items.size())
                             .arg(qsizetype(withoutAdmin))
                       : QStringLiteral("\n\nBACKGROUND ITEMS (%1 found; systemd could not be asked whether they start or run)\n")
                             .arg(items.size()))
        + ruleLight + lf;
    for (const LaunchItem& item : items) {
        QString state;
        // This test must come first: an item whose state is unanswered may also lack a process
        // identifier, and would otherwise be reported as "not running". A running item shows its
        // memory footprint if that is known, or else just "running".
        if (item.lock == LaunchItem::Lock::unanswered)
            state = QStringLiteral("state unknown");
        else if (!item.processIdentifier)
            state = QStringLiteral("not running");
        else if (item.footprintBytes)
            state = ByteFormat::bytes(*item.footprintBytes);
        else
            state = QStringLiteral("running");
        out += QStringLiteral("  ") + cell(item.vendor, 12) + QLatin1Char(' ') + cell(item.label, 46) + QLatin1Char(' ')
            + cell(LaunchItem::title(item.scope), 18) + QLatin1Char(' ') + state + lf;
    }
    return out;
}

QString loginItemsSection(const LoginItemsReader::Result& loginItems)
{
    // Absent entries mean the reading failed, while an empty list is a valid result that prints a
    // heading with a count of 0. The reason gets a line only if there is a failure with a message.
    if (!loginItems.entries) {
        const QString why = loginItems.failure ? loginItems.failure->message : QString();
        return QStringLiteral("\n\nLOGIN ITEMS (could not be read)\n") + ruleLight + lf
            + (why.isEmpty() ? QString() : QStringLiteral("  ") + line(why) + lf);
    }
    const QList<AutostartEntry>& entries = *loginItems.entries;
    // The heading counts names(), whereas the rows below list each entry, including those turned
    // off, so there can be more rows than the heading says.
    QString out = QStringLiteral("\n\nLOGIN ITEMS (%1 open at login)\n").arg(loginItems.names().size()) + ruleLight + lf;
    for (const AutostartEntry& entry : entries)
        out += QStringLiteral("  ") + cell(entry.name, 24) + QLatin1Char(' ') + cell(entry.fileName, 40) + QLatin1Char(' ')
            + (entry.startsAtLogin ? QStringLiteral("opens at login") : QStringLiteral("turned off")) + lf;
    return out;
}

QString storageSection(const StorageFacts& facts, bool fullDiskAccess, double cleanupSeconds)
{
    QString out = QStringLiteral("\n\nSTORAGE\n") + ruleLight + lf;
    if (facts.volume) {
        const VolumeCapacity& v = *facts.volume;
        out += QStringLiteral("  System disk    ") + ByteFormat::diskBytes(v.availableBytes) + QStringLiteral(" free of ")
            + ByteFormat::diskBytes(v.totalBytes) + QStringLiteral(" (target ")
            + ByteFormat::diskBytes(DiskSpaceRule::neededFreeBytes(v.totalBytes)) + QStringLiteral(")\n");
    } else {
        out += QStringLiteral("  System disk    could not be read\n");
    }
    // The home Trash, and what the other disks' Trash folders hold beside it.
    const QString home = facts.trashBytes ? ByteFormat::diskBytes(*facts.trashBytes)
                                          : QStringLiteral("unknown (no Home folder access)");
    // The short form needs both values to be zero. With 0 bytes but one unmeasured folder the long
    // form is used, so the reader learns that the zero is incomplete.
    if (facts.otherDisksTrashBytes == 0 && facts.otherDisksTrashUnmeasured == 0) {
        out += QStringLiteral("  Trash          ") + home + lf;
    } else {
        out += QStringLiteral("  Trash          ") + home + QStringLiteral(" on this disk, ")
            + ByteFormat::diskBytes(facts.otherDisksTrashBytes) + QStringLiteral(" on other disks");
        if (const int unmeasured = facts.otherDisksTrashUnmeasured; unmeasured > 0)
            out += unmeasured == 1 ? QStringLiteral(" (one of them could not be read)")
                                   : QStringLiteral(" (%1 of them could not be read)").arg(unmeasured);
        out += lf;
    }
    out += QStringLiteral("  Home folder access ") + (fullDiskAccess ? QStringLiteral("granted") : QStringLiteral("not granted"))
        + lf;
    out += QStringLiteral("  Cleanup scan   ") + seconds(cleanupSeconds) + lf;
    for (const CleanupCandidate& candidate : facts.candidates) {
        const qsizetype count = candidate.items.size();
        out += QStringLiteral("  [") + safetyTag(candidate.rule.safety) + QStringLiteral("] ") + cell(candidate.rule.title, 32)
            + QLatin1Char(' ') + cell(ByteFormat::diskBytes(candidate.bytes()), 10) + QLatin1Char(' ') + QString::number(count)
            + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) + lf;
        // Items a rule names for the user (a virtual device, a project's
        // dependencies) are listed by that name, largest first.
        if (!candidate.rule.label)
            continue;
        // The facts are const, so a copy is sorted. The stable sort keeps items of equal size in
        // the order they came in.
        QList<ReclaimableItem> named = candidate.items;
        std::stable_sort(named.begin(), named.end(),
                         [](const ReclaimableItem& a, const ReclaimableItem& b) { return a.bytes > b.bytes; });
        // mid() copes with lists shorter than the limit. An item without a label of its own falls
        // back to the last part of its path.
        for (const ReclaimableItem& item : named.mid(0, namedItemsShown))
            out += QStringLiteral("        ") + cell(item.label.value_or(QFileInfo(item.url.toLocalFile()).fileName()), 36)
                + QLatin1Char(' ') + ByteFormat::diskBytes(item.bytes) + lf;
        // With namedItemsShown at 5, seven items print five rows and "and 2 more"; exactly five
        // print no such line.
        if (named.size() > namedItemsShown)
            out += QStringLiteral("        and %1 more").arg(named.size() - namedItemsShown) + lf;
    }
    out += QStringLiteral("  Clearable without a download: ") + ByteFormat::diskBytes(facts.clearableBytes) + lf;
    return out;
}

namespace {

QString unmeasuredText(int64_t folders)
{
    // Larger counts are grouped by the default locale, so 1234 reads "1,234" in US English.
    return (folders == 1 ? QStringLiteral("1 folder") : QLocale().toString(qlonglong(folders)) + QStringLiteral(" folders"))
        + QStringLiteral(" couldn’t be read, so what they hold is missing from these totals");
}

} // namespace

QString homeScanSection(const HomeScanResult& result, double scanSeconds, const QString& home, const QDateTime& now)
{
    QString out = QStringLiteral("\n  Home scan      ") + seconds(scanSeconds) + QStringLiteral(", ")
        + QLocale().toString(qlonglong(result.scannedFileCount)) + QStringLiteral(" files, ")
        + ByteFormat::diskBytes(result.scannedBytes) + lf;
    if (result.unmeasuredFolderCount > 0)
        out += QStringLiteral("                 ") + unmeasuredText(result.unmeasuredFolderCount) + lf;
    out += QStringLiteral("\n  Largest folders\n");
    // Folders are taken in the order the scan delivered them; nothing is sorted here, so "largest"
    // depends on that order.
    for (const FolderUsage& folder : result.folders.mid(0, largestFoldersShown))
        out += QStringLiteral("    ") + cell(QFileInfo(folder.url.toLocalFile()).fileName(), 28) + QLatin1Char(' ')
            + ByteFormat::diskBytes(folder.bytes) + lf;
    // The 500 MB here is fixed text that matches largeFileBytes, the limit given to the scan;
    // change both together.
    out += QStringLiteral("\n  Large files (500 MB+)\n");
    if (result.largeFiles.isEmpty())
        out += QStringLiteral("    none\n");
    for (const LargeFile& file : result.largeFiles.mid(0, largeFilesShown)) {
        // The last opening is the preferred date; the modification date stands in when no opening
        // is known, and the word in front tells the reader which one is shown.
        const QString age = file.lastOpenedDate ? QStringLiteral("opened ") + RelativeDate::string(*file.lastOpenedDate, now)
                                                : QStringLiteral("modified ") + RelativeDate::string(file.modificationDate, now);
        // The path comes last and is not cut to a width, so it stays whole however long it is.
        out += QStringLiteral("    ") + cell(ByteFormat::diskBytes(file.bytes), 10) + QLatin1Char(' ') + cell(age, 26)
            + QLatin1Char(' ') + line(PlatformPaths::abbreviatingHome(file.url.toLocalFile(), home)) + lf;
    }
    return out;
}

void run(const QStringList& arguments, Sources sources, std::function<void(const QString&)> print, std::function<void(bool)> done)
{
    // The callbacks can run after this function has returned, so they share ownership of the
    // sources instead of referring to the parameter.
    auto shared = std::make_shared<Sources>(std::move(sources));
    const bool includingHomeScan = wantsHomeScan(arguments);
    shared->diagnose([shared, includingHomeScan, print, done](const Diagnosis& diagnosis) {
        print(header(shared->now()));
        const std::optional<MemorySnapshot> memory = shared->memory();
        print(memory ? memorySection(memory) : QStringLiteral("\nMEMORY\n  could not be read\n"));
        print(findingsSection(diagnosis.findings));
        print(backgroundItemsSection(diagnosis.items, diagnosis.serviceManagerAnswered));
        print(loginItemsSection(diagnosis.loginItems));
        // Login items count as read even when the list is empty, since only an absent list signals
        // failure. One missing part makes the final answer false but does not stop the later
        // sections.
        const bool complete = memory && diagnosis.serviceManagerAnswered && diagnosis.loginItems.entries;
        printStorage(shared, includingHomeScan, complete, print, done);
    });
}

void run(const QStringList& arguments, std::function<void(bool)> done)
{
    run(arguments, Sources::system(), printToStandardOutput, std::move(done));
}

Sources Sources::system()
{
    Sources s;
    s.now = [] { return QDateTime::currentDateTime(); };
    // The timer is shared because the function that reads it outlives system() and may be copied;
    // each copy then measures from the same start. Only differences between readings are used, so
    // the starting moment itself does not matter.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    s.seconds = [timer] { return double(timer->nsecsElapsed()) / 1e9; };
    s.memory = [] { return HostMemoryProbe::capture(); };
    // The engines live for one pass; the footprint history the application
    // saved gives the leak audit its data.
    s.diagnose = [](std::function<void(const Diagnosis&)> done) {
        DiagnosticsEngine::Sources sources = DiagnosticsEngine::Sources::system(LaunchControl::shared());
        sources.history = std::make_shared<FootprintHistoryStore>();
        const Services services {.clock = &Clock::system(), .settings = &Settings::shared(), .impactLog = &ImpactLog::shared()};
        // The scan reports through a callback, so the engine cannot be a local variable; it is
        // released in that callback.
        auto* engine = new DiagnosticsEngine(services, sources, {});
        engine->scan([engine, done] {
            // The results are gathered before the engine is released, and the login items are read
            // here too because they need the engine's autostart object.
            Diagnosis diagnosis {engine->findings(), engine->launchItems(), engine->serviceManagerAnswered(),
                                 LoginItemsReader::read(engine->autostart())};
            // A plain delete would destroy the engine while its own callback is still running;
            // deleteLater() waits until control is back in the event loop.
            engine->deleteLater();
            done(diagnosis);
        });
    };
    s.scanCleanup = [](std::function<void(const StorageFacts&)> done) {
        StorageEngine::Sources sources;
        sources.history = std::make_shared<DiskHistoryStore>();
        sources.otherTrashes = [] { return Trash::otherTrashes(); };
        sources.rules = [](const QString& home) { return CleanupCatalog::allRules(home, AppOwnerIndex::shared()); };
        StorageEngine::Options options;
        options.watchTrash = false; // one pass: nothing to follow, nothing to create
        const Services services {.clock = &Clock::system(), .impactLog = &ImpactLog::shared()};
        auto* engine = new StorageEngine(services, std::move(sources), options);
        // Follows the same pattern as the diagnosis: copy the values into facts, schedule the
        // engine's release, then hand the facts on.
        engine->scanCleanupCandidates([engine, done] {
            StorageFacts facts;
            facts.volume = engine->volume();
            facts.trashBytes = engine->trashBin().bytes();
            facts.otherDisksTrashBytes = engine->trashBin().otherDisksBytes();
            facts.otherDisksTrashUnmeasured = engine->trashBin().otherDisksUnmeasured();
            facts.candidates = engine->model().candidates();
            facts.clearableBytes = engine->cleanupSelection().cachesTickedByDefaultBytes();
            engine->deleteLater();
            done(facts);
        });
    };
    s.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    // Captures nothing, which suits a function that is called on the worker thread.
    s.scanHome = [](const QString& home, uint64_t minimumFileBytes) { return HomeFolderScanner::scan(home, minimumFileBytes); };
    // Cleaning removes doubled and trailing slashes, so "/home/user/" becomes "/home/user". The
    // same string is the root of the walk and the prefix shortened in the list of large files.
    s.home = QDir::cleanPath(PlatformPaths::home());
    return s;
}

} // namespace sprylo::DiagnosticsDump
