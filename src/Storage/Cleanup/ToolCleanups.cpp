/*
 * Asks Homebrew and Docker what their own clearing commands would free, and turns each answer into
 * a ToolCleanup. homebrew and docker each run a reporting command through decodedReport and pass
 * its text to their own parser, and both parsers read sizes with parseSize. scan calls the two in
 * a fixed order and keeps the results above zero. Each call starts the tools afresh and waits for
 * them, up to the timeout given.
 */
#include "Storage/Cleanup/ToolCleanups.h"

#include "Platform/PlatformPaths.h"
#include "Platform/ToolRunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace sprylo::ToolCleanups {

namespace {

std::optional<QString> decodedReport(const QStringList& candidates, const QStringList& arguments, double timeout,
                                     const QMap<QString, QString>& environment)
{
    const auto output = ToolRunner::system().run(ToolRunner::system().find(candidates), arguments, timeout, environment);
    if (!output)
        return std::nullopt;
    // The decoder notes bad bytes while it decodes, so the error can be asked for only afterwards.
    // A report that is not valid UTF-8 is dropped whole, as a replaced character could alter a
    // figure.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(*output);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QStringList nonEmptyLines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Cuts a figure from the words after it: "1.5GB (50%)" gives "1.5GB". Text of spaces alone gives
// an empty string.
QString firstPiece(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

} // namespace

QStringList homebrewCandidates()
{
    return {QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"), PlatformPaths::home() + QStringLiteral("/.linuxbrew/bin/brew")};
}

QStringList dockerCandidates()
{
    return {QStringLiteral("/usr/bin/docker"), QStringLiteral("/usr/local/bin/docker"), QStringLiteral("/snap/bin/docker")};
}

QList<ToolCleanup> scan()
{
    QList<ToolCleanup> found;
    // The zero test belongs here because docker() returns a ToolCleanup even when its total is 0.
    for (const auto& cleanup : {homebrew(), docker()}) {
        if (cleanup && cleanup->reclaimableBytes > 0)
            found << *cleanup;
    }
    return found;
}

std::optional<ToolCleanup> homebrew(const QStringList& candidates)
{
    // The dry run lists what would go without removing it. The variables keep brew from updating
    // itself or sending analytics during what should be a mere reading.
    const auto report = decodedReport(candidates, {QStringLiteral("cleanup"), QStringLiteral("--dry-run")}, 30.0,
                                      {{QStringLiteral("HOMEBREW_NO_AUTO_UPDATE"), QStringLiteral("1")},
                                       {QStringLiteral("HOMEBREW_NO_BOOTSNAP"), QStringLiteral("1")},
                                       {QStringLiteral("HOMEBREW_NO_ANALYTICS"), QStringLiteral("1")}});
    if (!report)
        return std::nullopt;
    const auto bytes = parseHomebrew(*report);
    if (!bytes)
        return std::nullopt;
    return ToolCleanup {QStringLiteral("homebrew"), QStringLiteral("Homebrew"),
                        QStringLiteral("Old versions of packages you’ve since upgraded, and outdated downloads. "
                                       "Homebrew removes them itself."),
                        *bytes, QStringLiteral("brew cleanup")};
}

std::optional<ToolCleanup> docker(const QStringList& candidates)
{
    // This format makes Docker print one JSON object per line, the shape parseDocker splits on.
    const auto report = decodedReport(
        candidates, {QStringLiteral("system"), QStringLiteral("df"), QStringLiteral("--format"), QStringLiteral("{{json .}}")},
        15.0, {});
    if (!report)
        return std::nullopt;
    return ToolCleanup {QStringLiteral("docker"), QStringLiteral("Docker"),
                        QStringLiteral("Stopped containers, with any files saved inside them, plus images no container "
                                       "uses and build cache. Docker deletes these outright, not to the Trash. Images "
                                       "download or rebuild when next needed; volumes are kept."),
                        parseDocker(*report), QStringLiteral("docker system prune -a")};
}

// The last matching line wins. "This operation would free approximately 1.5GB of disk space." is
// cut after the marker, leaving "1.5GB" as the first piece, which at base 1024 is 1,610,612,736
// bytes. A report without such a line gives nothing, not zero.
std::optional<uint64_t> parseHomebrew(const QString& report)
{
    QString line;
    for (const QString& candidate : nonEmptyLines(report)) {
        if (candidate.contains(QLatin1String("would free approximately")))
            line = candidate;
    }
    const QString marker = QStringLiteral("approximately ");
    const qsizetype at = line.indexOf(marker);
    if (line.isEmpty() || at < 0)
        return std::nullopt;
    return parseSize(firstPiece(line.mid(at + marker.size())), 1024);
}

uint64_t parseDocker(const QString& report)
{
    uint64_t total = 0;
    for (const QString& line : nonEmptyLines(report)) {
        // Each line is parsed by itself, so one that is not a JSON object loses only its own row
        // and the others still add up.
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        if (object.value(QStringLiteral("Type")).toString() == QLatin1String("Local Volumes"))
            continue; // the command shown keeps volumes
        const QJsonValue reclaimable = object.value(QStringLiteral("Reclaimable"));
        if (!reclaimable.isString())
            continue;
        const QString piece = firstPiece(reclaimable.toString());
        if (piece.isEmpty())
            continue;
        // Docker counts in thousands, hence base 1000: "1.5GB" adds 1,500,000,000. A size that
        // cannot be read adds nothing.
        if (const auto bytes = parseSize(piece, 1000))
            total += *bytes;
    }
    return total;
}

std::optional<uint64_t> parseSize(const QString& text, uint64_t base)
{
    const double b = double(base);
    const struct {
        const char* unit;
        // Order matters: each unit ends in "B", so the plain "B" must come last. Tried first, it
        // would match "5MB", leave "5M" as the number and fail.
        double factor;
    } units[] = {{"TB", b * b * b * b}, {"GB", b * b * b}, {"MB", b * b}, {"KB", b}, {"B", 1.0}};
    // Upper case lets Docker's "kB" match "KB".
    const QString upper = text.toUpper();
    for (const auto& unit : units) {
        const QLatin1String suffix(unit.unit);
        if (!upper.endsWith(suffix))
            continue;
        const QString number = upper.left(upper.size() - suffix.size());
        bool ok = false;
        const double value = number.toDouble(&ok);
        // The number must touch its unit: "5 MB" and a bare "MB" are both refused.
        if (!ok || number.isEmpty() || number.contains(QLatin1Char(' ')))
            return std::nullopt;
        const double product = value * unit.factor;
        // Negative, not finite or too large for the count: nothing.
        if (!std::isfinite(product) || product < 0 || product >= 18446744073709551616.0)
            return std::nullopt;
        // The fraction is dropped. The bound above is 2^64, one past the largest count; converting
        // a double outside the type's range is undefined in C++, so the check must come first.
        return uint64_t(product);
    }
    // A number without a unit, such as "512", ends here.
    return std::nullopt;
}

} // namespace sprylo::ToolCleanups
