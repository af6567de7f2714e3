#include "Platform/Snaps.h"

#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace sprylo::Snaps {

namespace {

std::optional<QString> yamlVersion(const QString& path)
{
    const auto bytes = RegularFile::bytes(path, RegularFile::smallRecordBytes);
    if (!bytes)
        return std::nullopt;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.startsWith(QLatin1String("version:")))
            continue;
        QString value = line.mid(8).trimmed();
        if (value.size() >= 2 && (value.front() == QLatin1Char('\'') || value.front() == QLatin1Char('"'))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

} // namespace

QString snapName(const QString& entryFileName)
{
    return entryFileName.section(QLatin1Char('_'), 0, 0);
}

QList<SnapApp> installed(const QString& snapRoot, const QString& snapdRoot)
{
    QHash<QString, QStringList> entriesBySnap;
    const QDir entries(snapdRoot + QStringLiteral("/desktop/applications"));
    for (const QString& file : entries.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        if (file.contains(QLatin1Char('_')))
            entriesBySnap[snapName(file)] << entries.filePath(file);
    }
    QStringList names = entriesBySnap.keys();
    names.sort();
    QList<SnapApp> result;
    for (const QString& name : std::as_const(names)) {
        SnapApp snap;
        snap.name = name;
        snap.mountPath = snapRoot + QLatin1Char('/') + name;
        snap.revision = QFileInfo(snap.mountPath + QStringLiteral("/current")).symLinkTarget().section(QLatin1Char('/'), -1);
        if (snap.revision.isEmpty())
            continue;
        snap.snapFile = snapdRoot + QStringLiteral("/snaps/%1_%2.snap").arg(name, snap.revision);
        snap.version = yamlVersion(snap.mountPath + QStringLiteral("/current/meta/snap.yaml"));
        snap.desktopEntries = entriesBySnap.value(name);
        result << snap;
    }
    return result;
}

} // namespace sprylo::Snaps
