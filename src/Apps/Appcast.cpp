/*
 * Reads an update feed in one pass and picks the newest release open to the given system. latest
 * gathers one item's fields in local variables, turns them into a Release at the item's end tag
 * and ranks the survivors by build. Two version orders serve it: isNewer judges the system
 * requirement, counting missing parts as zero, while compareNumerically ranks the releases and
 * also backs isNewer when a version isn't purely numeric. No state outlives a call.
 */
#include "Apps/Appcast.h"

#include <QList>
#include <QXmlStreamReader>

namespace sprylo::Appcast {

namespace {

const QLatin1String versionName("sparkle:version");
const QLatin1String shortVersionName("sparkle:shortVersionString");
const QLatin1String minimumSystemName("sparkle:minimumSystemVersion");
const QLatin1String channelName("sparkle:channel");

// Strict parsing rejects a malformed address instead of repairing it, and an https address without
// a host is refused too. latest keeps a release whose link is refused, only without the link.
std::optional<QUrl> httpsLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QList<int>> numericParts(const QString& version)
{
    // Empty pieces are skipped, so "1..2" reads as 1, 2. A part too large for an int, as in
    // "202401011230", makes the whole version count as not numeric.
    const QStringList pieces = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    QList<int> parts;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        // toInt accepts a sign, which a version part must not have: "1.-2" is not numeric.
        if (!ok || piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-')))
            return std::nullopt;
        parts << value;
    }
    return parts;
}

// Walks both texts together: two digit runs are compared as whole numbers, other characters one by
// one without case. "b10" beats "b9" because its run is longer. When one text ends first the
// longer one wins, so "1.2.0" ranks above "1.2" here, though isNewer calls them equal.
int compareNumerically(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare the runs by value: without leading zeros, longer is larger.
            QStringView ra = QStringView(a).mid(i, ei - i);
            QStringView rb = QStringView(b).mid(j, ej - j);
            while (ra.size() > 1 && ra.front() == QLatin1Char('0'))
                ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0'))
                rb = rb.mid(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size() ? -1 : 1;
            // Digit runs of equal length order the same as text and as numbers, so no conversion
            // is needed that a long run could overflow.
            if (const int c = ra.compare(rb))
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool isNewer(const QString& a, const QString& b)
{
    const auto pa = numericParts(a);
    const auto pb = numericParts(b);
    if (pa && pb) {
        for (qsizetype k = 0; k < std::max(pa->size(), pb->size()); ++k) {
            const int x = k < pa->size() ? pa->at(k) : 0;
            const int y = k < pb->size() ? pb->at(k) : 0;
            if (x != y)
                return x > y;
        }
        return false;
    }
    return compareNumerically(a, b) > 0;
}

std::optional<Release> latest(const QByteArray& data, const QString& systemVersion, bool* unreadable)
{
    QXmlStreamReader xml(data);
    // Names are matched with their literal prefix, and a feed that uses the prefix without
    // declaring it still parses.
    xml.setNamespaceProcessing(false);

    QList<Release> releases;
    bool inItem = false;
    std::optional<QString> shortVersion, build, channel, minimumSystem, link;
    QString text;
    const auto valueOf = [&text]() -> std::optional<QString> {
        const QString v = text.trimmed();
        return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    };

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            text.clear();
            const QStringView name = xml.qualifiedName();
            if (name == QLatin1String("item")) {
                inItem = true;
                shortVersion.reset();
                build.reset();
                channel.reset();
                minimumSystem.reset();
                link.reset();
            } else if (inItem && name == QLatin1String("enclosure")) {
                const auto attributes = xml.attributes();
                if (!shortVersion && attributes.hasAttribute(shortVersionName))
                    shortVersion = attributes.value(shortVersionName).toString().trimmed();
                if (!build && attributes.hasAttribute(versionName))
                    build = attributes.value(versionName).toString().trimmed();
                if (!link && attributes.hasAttribute(QLatin1String("url")))
                    link = attributes.value(QLatin1String("url")).toString();
                if (shortVersion && shortVersion->isEmpty())
                    shortVersion.reset();
                if (build && build->isEmpty())
                    build.reset();
            }
            break;
        }
        case QXmlStreamReader::Characters: text += xml.text(); break;
        case QXmlStreamReader::EndElement: {
            if (!inItem)
                break;
            const QStringView name = xml.qualifiedName();
            if (name == QLatin1String("item")) {
                inItem = false;
                // An item with a channel is dropped, as is one that needs 6.5 on a 6.1 system; a
                // need equal to the system's version passes.
                if (channel || (minimumSystem && isNewer(*minimumSystem, systemVersion)))
                    break;
                Release release;
                if (shortVersion)
                    release = Release {*shortVersion, build, std::nullopt};
                else if (build)
                    release = Release {*build, build, std::nullopt};
                else
                    break;
                if (link)
                    release.link = httpsLink(*link);
                releases << release;
            } else if (const auto value = valueOf()) {
                // Elements overwrite what an enclosure's attributes gave, in whatever order they
                // come, because the attributes fill only fields still empty.
                if (name == shortVersionName)
                    shortVersion = value;
                else if (name == versionName)
                    build = value;
                else if (name == channelName)
                    channel = value;
                else if (name == minimumSystemName)
                    minimumSystem = value;
                else if (name == QLatin1String("link"))
                    link = value; // the release's page wins over the download
            }
            break;
        }
        default: break;
        }
    }
    if (unreadable)
        *unreadable = xml.hasError();
    // An error discards even the releases read before it, so a truncated feed gives no answer
    // rather than a partial one.
    if (xml.hasError() || releases.isEmpty())
        return std::nullopt;
    Release best = releases.first();
    for (const Release& release : std::as_const(releases).mid(1)) {
        // Only a strictly higher version replaces the best, so the first of equal items stays.
        if (compareNumerically(release.build.value_or(release.display), best.build.value_or(best.display)) > 0)
            best = release;
    }
    return best;
}

} // namespace sprylo::Appcast
