/*
 * Decides what clearing a rule's data costs the user and puts it into words. A rule's id selects
 * one of three kinds, and the factories build the value, leaving fillers in the fields that kind
 * does not use. Callers then ask for the consequence with a byte count, which only the download
 * kind works into its text. Nothing is shared or kept between calls.
 */
#include "Storage/Cleanup/CleanupCost.h"

#include "Core/ByteFormat.h"

namespace sprylo {

CleanupCost CleanupCost::notNeeded(const QString& sentence, const QString& shortText)
{
    // The download kind is a filler here: consequence() and operator== read it only for
    // downloadsAgain.
    return CleanupCost {Kind::notNeeded, sentence, shortText, DownloadKind::packages};
}

CleanupCost CleanupCost::madeAgain(const QString& sentence, const QString& shortText)
{
    return CleanupCost {Kind::madeAgain, sentence, shortText, DownloadKind::packages};
}

CleanupCost CleanupCost::downloadsAgain(DownloadKind download)
{
    // Both texts stay empty because the wording needs a size, which only consequence() is given.
    return CleanupCost {Kind::downloadsAgain, {}, {}, download};
}

CleanupCost CleanupCost::of(const CleanupRule& rule)
{
    const QString& id = rule.id;
    if (id == QLatin1String("package.homebrew"))
        return notNeeded(QStringLiteral("Not needed: the software is already installed."),
                         QStringLiteral("Software already installed"));
    if (id == QLatin1String("browser.chrome-update-copies"))
        return notNeeded(QStringLiteral("Not needed: left over from earlier Chrome updates."),
                         QStringLiteral("Left from old Chrome updates"));
    if (id == QLatin1String("xcode.derived-data"))
        return madeAgain(QStringLiteral("Your next Xcode build of each project takes longer, once."),
                         QStringLiteral("Next build slower once"));
    if (id == QLatin1String("xcode.device-support"))
        return madeAgain(QStringLiteral("Copied again from your iPhone or iPad the next time you connect it, in a few minutes."),
                         QStringLiteral("Copied again when you connect"));
    if (id == QLatin1String("xcode.previews"))
        return madeAgain(QStringLiteral("Made again the next time you open a SwiftUI preview."),
                         QStringLiteral("Made again on next preview"));
    if (id == QLatin1String("simulator.caches"))
        return madeAgain(QStringLiteral("Made again when the Simulator needs them."), QStringLiteral("Made again when needed"));
    if (id == QLatin1String("package.go"))
        return madeAgain(QStringLiteral("Your next Go build takes longer, once."), QStringLiteral("Next Go build slower once"));
    if (id == QLatin1String("device.update-files"))
        return downloadsAgain(DownloadKind::deviceSoftware);
    // Every id not matched above ends here, so a new rule reads as a package download until it
    // gets its own branch.
    return downloadsAgain(DownloadKind::packages);
}

QString CleanupCost::consequence(uint64_t bytes) const
{
    // The size is ignored for these kinds, so their sentence is the same for zero bytes as for
    // many.
    if (kind != Kind::downloadsAgain)
        return sentence;
    // Number and unit never wrap apart.
    QString size = ByteFormat::diskBytes(bytes);
    size.replace(QLatin1Char(' '), QChar(0x00A0));
    if (download == DownloadKind::packages)
        return QStringLiteral("Downloads again when a project needs it: up to ") + size + QStringLiteral(" of internet data.");
    return QStringLiteral("Downloads again only if you update or restore a device from this computer: up to ") + size
        + QStringLiteral(".");
}

bool CleanupCost::operator==(const CleanupCost& other) const
{
    if (kind != other.kind)
        return false;
    // Only fields the kind uses count: two deviceSoftware downloads are equal whatever their texts
    // hold.
    if (kind == Kind::downloadsAgain)
        return download == other.download;
    return sentence == other.sentence && shortText == other.shortText;
}

QList<CleanupCost::Kind> CleanupCost::allKinds()
{
    // Written out by hand, so a kind added to the enum must be added here too.
    return {Kind::notNeeded, Kind::madeAgain, Kind::downloadsAgain};
}

QString CleanupCost::checkUpDetail(Kind kind)
{
    switch (kind) {
    case Kind::notNeeded: return QStringLiteral("Nothing uses these. Removing them has no downside.");
    case Kind::madeAgain: return QStringLiteral("No download. Something takes a little longer once, as each row says.");
    // Leaves the switch for the return below, which also gives every path a result. Without a
    // default label, compilers can warn about a kind that has no case.
    case Kind::downloadsAgain: break;
    }
    return QStringLiteral("These come back from the internet when they’re next needed, using your data and taking time.")
        + QStringLiteral(" Not ticked for you.");
}

} // namespace sprylo
