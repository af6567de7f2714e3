#include "Platform/AppUsageRecords.h"

#include "Platform/RegularFile.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QXmlStreamReader>

namespace sprylo {

namespace {

QString withSuffix(const QString& id)
{
    return id.endsWith(QLatin1String(".desktop")) ? id : id + QStringLiteral(".desktop");
}

void keepLatest(QHash<QString, QDateTime>& into, const QString& id, const QDateTime& date)
{
    auto it = into.find(id);
    if (it == into.end())
        into.insert(id, date);
    else if (date > *it)
        *it = date;
}

} // namespace

AppUsageRecords::Sources AppUsageRecords::Sources::forDataFolder(const QString& dataFolder)
{
    return {dataFolder + QStringLiteral("/gnome-shell/application_state"),
            dataFolder + QStringLiteral("/kactivitymanagerd/resources/database")};
}

std::optional<QHash<QString, QDateTime>> AppUsageRecords::readGnome(const QString& path)
{
    const auto bytes = RegularFile::bytes(path, RegularFile::recordBytes);
    if (!bytes)
        return std::nullopt;
    QHash<QString, QDateTime> dates;
    QXmlStreamReader xml(*bytes);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("application-state"))
            sawRoot = true;
        if (xml.name() != QLatin1String("application"))
            continue;
        // One line per application and context; the latest of its contexts counts.
        const auto attributes = xml.attributes();
        const QString id = attributes.value(QLatin1String("id")).toString();
        bool ok = false;
        const qint64 seen = attributes.value(QLatin1String("last-seen")).toLongLong(&ok);
        if (!id.isEmpty() && ok && seen > 0)
            keepLatest(dates, withSuffix(id), QDateTime::fromSecsSinceEpoch(seen));
    }
    if (xml.hasError() || !sawRoot)
        return std::nullopt;
    return dates;
}

std::optional<QHash<QString, QDateTime>> AppUsageRecords::readKde(const QString& path)
{
    if (!RegularFile::isRegular(path) || !QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return std::nullopt;
    static QAtomicInteger<quint64> serial;
    const QString connection = QStringLiteral("sprylo-kactivities-%1").arg(serial.fetchAndAddRelaxed(1));
    std::optional<QHash<QString, QDateTime>> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT targettedResource, MAX(lastUpdate) FROM ResourceScoreCache "
                                          "WHERE targettedResource LIKE 'applications:%' GROUP BY targettedResource"))) {
                QHash<QString, QDateTime> dates;
                while (query.next()) {
                    const QString id = query.value(0).toString().mid(13); // after "applications:"
                    const qint64 seen = query.value(1).toLongLong();
                    if (!id.isEmpty() && seen > 0)
                        keepLatest(dates, withSuffix(id), QDateTime::fromSecsSinceEpoch(seen));
                }
                result = dates;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}

AppUsageRecords AppUsageRecords::read(const Sources& sources)
{
    AppUsageRecords records;
    for (const auto& found : {readGnome(sources.gnomeState), readKde(sources.kdeDatabase)}) {
        if (!found)
            continue;
        records.m_exists = true;
        for (auto it = found->cbegin(); it != found->cend(); ++it)
            keepLatest(records.m_lastUsed, it.key(), it.value());
    }
    return records;
}

std::optional<QDateTime> AppUsageRecords::lastUsed(const QString& desktopFileId) const
{
    const auto it = m_lastUsed.constFind(withSuffix(desktopFileId));
    if (it == m_lastUsed.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace sprylo
