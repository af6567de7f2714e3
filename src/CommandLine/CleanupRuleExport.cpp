/*
 * Exports the cleanup rules and the leftover folders as one JSON document, in words meant for a
 * reader. Building the document and writing it are separate steps: the first gathers the
 * catalogue's rules, one entry for application caches and the folders searched for leftovers; the
 * second settles the target path, then replaces the file there.
 */
#include "CommandLine/CleanupRuleExport.h"

#include "Apps/LeftoverFinder.h"
#include "Apps/LeftoverKind.h"
#include "Core/Bundle.h"
#include "Platform/AtomicFile.h"
#include "Platform/PlatformPaths.h"
#include "Storage/Cleanup/AppCacheRules.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Cleanup/CleanupCost.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <sys/stat.h>

namespace sprylo::CleanupRuleExport {

namespace {

// The last case leaves the switch for the shared return, so every path ends in a text. Without a
// default, the compiler can warn when a new safety value is not handled.
QString safetyText(CleanupRule::Safety safety)
{
    switch (safety) {
    case CleanupRule::Safety::rebuildsAutomatically: return QStringLiteral("Rebuilds automatically");
    case CleanupRule::Safety::reviewFirst: return QStringLiteral("Review before removing");
    case CleanupRule::Safety::refillsWithUse: break;
    }
    return QStringLiteral("Comes back with use");
}

QJsonObject ruleObject(const CleanupRule& rule)
{
    QJsonObject object {
        {QStringLiteral("id"), rule.id},
        {QStringLiteral("title"), rule.title},
        {QStringLiteral("explanation"), rule.explanation},
        {QStringLiteral("safety"), safetyText(rule.safety)},
        {QStringLiteral("location"), rule.location},
    };
    // Only rules that rebuild automatically carry a cost and a consequence; for the others both
    // keys are absent, not empty.
    if (rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return object;
    const CleanupCost cost = CleanupCost::of(rule);
    switch (cost.kind) {
    case CleanupCost::Kind::notNeeded:
        object.insert(QStringLiteral("cost"), QStringLiteral("Not needed anymore"));
        object.insert(QStringLiteral("consequence"), cost.sentence);
        break;
    case CleanupCost::Kind::madeAgain:
        object.insert(QStringLiteral("cost"), QStringLiteral("Made again on this computer"));
        object.insert(QStringLiteral("consequence"), cost.sentence);
        break;
    case CleanupCost::Kind::downloadsAgain:
        object.insert(QStringLiteral("cost"), QStringLiteral("Downloaded again when needed"));
        // Unlike the two cases above, this consequence is not the cost's own sentence: it is
        // picked by whether packages or something else would be downloaded.
        object.insert(QStringLiteral("consequence"),
                      cost.download == CleanupCost::DownloadKind::packages
                          ? QStringLiteral("Downloads again when a project needs it.")
                          : QStringLiteral("Downloads again only if you update or restore a device from this computer."));
        break;
    }
    return object;
}

} // namespace

QByteArray document()
{
    // Only rules that can find something on Linux; the others are named at
    // the top of the file with the reason they are left out.
    QJsonArray rules;
    QJsonArray leftOut;
    for (const CleanupRule& rule : CleanupCatalog::rules()) {
        // An empty reason means the rule can find something here, so each catalogue rule lands in
        // exactly one of the two arrays.
        if (rule.neverFoundBecause.isEmpty()) {
            rules.append(ruleObject(rule));
        } else {
            leftOut.append(QJsonObject {
                {QStringLiteral("id"), rule.id},
                {QStringLiteral("title"), rule.title},
                {QStringLiteral("reason"), rule.neverFoundBecause},
            });
        }
    }
    // Covers application caches as a group, in one entry that follows the catalogue's rules
    // because the array keeps its order.
    rules.append(QJsonObject {
        {QStringLiteral("id"), QStringLiteral("app-cache")},
        {QStringLiteral("title"), QStringLiteral("App caches")},
        {QStringLiteral("explanation"),
         QStringLiteral("Files each installed app keeps so it loads faster. They refill as you use the app, so the "
                        "space comes back. Sign-ins, settings and documents aren’t touched.")},
        {QStringLiteral("safety"), safetyText(CleanupRule::Safety::refillsWithUse)},
        {QStringLiteral("location"), QString::fromUtf8(AppCacheRules::location)},
    });

    // Exactly the folders the leftover finder looks in, as the user reads
    // them; a kind Linux keeps no folder for is searched nowhere and not listed.
    QJsonArray leftovers;
    const QString home = PlatformPaths::home();
    // Several folders become one text with "and" between them, so a kind takes a single entry
    // however many folders it has.
    const auto shown = [](const QStringList& folders) {
        QStringList read;
        for (const QString& folder : folders)
            read << PlatformPaths::abbreviatingHome(folder);
        return read.join(QStringLiteral(" and "));
    };
    for (LeftoverKind kind : LeftoverKinds::allCases()) {
        const QStringList folders = LeftoverKinds::searchedFolders(kind, home);
        if (folders.isEmpty())
            continue;
        leftovers.append(QJsonObject {
            {QStringLiteral("folder"), shown(folders)},
            {QStringLiteral("explanation"), LeftoverKinds::explanation(kind)},
        });
    }
    // These folders are written relative to the home folder, so the prefix completes them. They
    // all end up in one comma-separated entry.
    QStringList known;
    for (const LeftoverFinder::KnownFolders& app : LeftoverFinder::knownFolders())
        for (const QString& folder : app.folders)
            known << QStringLiteral("~/") + folder;
    // Two vendors and three base folders give six patterns, the first starting with
    // ~/.cache/JetBrains/, and the product part stays a placeholder.
    for (const QString& vendor : {QStringLiteral("JetBrains"), QStringLiteral("Google")})
        for (const QString& base : {QStringLiteral("~/.cache/"), QStringLiteral("~/.config/"), QStringLiteral("~/.local/share/")})
            known << base + vendor + QStringLiteral("/<product>");
    leftovers.append(QJsonObject {
        {QStringLiteral("folder"), known.join(QStringLiteral(", "))},
        {QStringLiteral("explanation"), QStringLiteral("Cache and data of known apps that are no longer installed")},
    });

    // QJsonObject keeps its keys sorted, and slashes are written as they are:
    // "leftOutRules" comes first, as the file's header.
    const QJsonObject root {
        {QStringLiteral("leftOutRules"), leftOut},
        {QStringLiteral("version"), Bundle::shortVersion()},
        {QStringLiteral("rules"), rules},
        {QStringLiteral("uninstallLeftovers"), leftovers},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Returns nothing on success and a sentence on failure, which names the path as it was given even
// when a link led elsewhere.
std::optional<QString> write(const QString& path)
{
    // A link names the file to replace; something that is not a regular
    // file (a FIFO, a device, a folder) is refused rather than written into.
    QString target = path;
    const QFileInfo given(path);
    if (given.isSymLink()) {
        // Follows the whole chain of links. The result is empty when its end doesn't exist, so a
        // dangling link is refused instead of having its target created.
        target = given.canonicalFilePath();
        if (target.isEmpty())
            return QStringLiteral("%1 is a link to nothing").arg(path);
    }
    struct stat st {};
    // A failed stat doesn't stop the export: a path with nothing there yet is simply a new file,
    // and other trouble is left for the write to report.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);
    // Through a temporary file: a failed export leaves the old file whole.
    const AtomicFile::Result result = AtomicFile::write(target, document(), 0666);
    // The error is read as an errno value, and its text comes in the locale's encoding, hence the
    // conversion.
    if (!result.ok())
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(result.error)));
    return std::nullopt;
}

} // namespace sprylo::CleanupRuleExport
