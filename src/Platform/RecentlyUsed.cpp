#include "Platform/RecentlyUsed.h"

#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

namespace sprylo::RecentlyUsed {

namespace {

constexpr qint64 largestFile = 32 * 1024 * 1024;

void keepLatest(QDateTime& latest, const QStringView text)
{
    const QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (date.isValid() && (!latest.isValid() || date > latest))
        latest = date;
}

} // namespace

QString defaultPath()
{
    return PlatformPaths::dataHome() + QStringLiteral("/recently-used.xbel");
}

QHash<QString, QDateTime> read(const QString& xbelPath)
{
    QHash<QString, QDateTime> used;
    const auto bytes = RegularFile::bytes(xbelPath, largestFile);
    if (!bytes)
        return used;
    QXmlStreamReader xml(*bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("xbel"))
        return used;
    QString path;
    QDateTime latest;
    int depth = 1;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto attributes = xml.attributes();
            if (depth == 2 && xml.name() == QLatin1String("bookmark")) {
                const QUrl url(attributes.value(QLatin1String("href")).toString());
                path = url.isLocalFile() ? url.toLocalFile() : QString();
                latest = QDateTime();
                keepLatest(latest, attributes.value(QLatin1String("visited")));
                keepLatest(latest, attributes.value(QLatin1String("modified")));
            } else if (!path.isEmpty() && xml.name() == QLatin1String("application")) {
                keepLatest(latest, attributes.value(QLatin1String("modified")));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && xml.name() == QLatin1String("bookmark") && !path.isEmpty() && latest.isValid()) {
                auto it = used.find(path);
                if (it == used.end() || *it < latest)
                    used.insert(path, latest);
                path.clear();
            }
            --depth;
        }
    }
    // A damaged file gives what could be read before the damage.
    return used;
}

} // namespace sprylo::RecentlyUsed
