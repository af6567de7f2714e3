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

std::optional<QString> tool(const ToolRunner& runner)
{
    return runner.find({QStringLiteral("/usr/bin/snap"), QStringLiteral("/snap/bin/snap"), QStringLiteral("/bin/snap")});
}

QList<Refresh> parseRefreshList(const QByteArray& output)
{
    QList<Refresh> found;
    bool header = true;
    for (const QByteArray& raw : output.split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        if (header) { // "Name Version Rev Size Publisher Notes"
            header = false;
            if (fields.first() == QLatin1String("Name"))
                continue;
        }
        if (fields.size() >= 2 && fields.first() != QLatin1String("All"))
            found << Refresh {fields.at(0), fields.at(1)};
    }
    return found;
}

QSet<QString> parseHeld(const QByteArray& snapList)
{
    // "Name Version Rev Tracking Publisher Notes": the notes come last, joined by commas.
    QSet<QString> held;
    for (const QByteArray& raw : snapList.split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 2 || fields.first() == QLatin1String("Name"))
            continue;
        if (fields.last().split(QLatin1Char(',')).contains(QStringLiteral("held")))
            held.insert(fields.first());
    }
    return held;
}

bool parseAutoRefreshHeld(const QByteArray& refreshTime)
{
    for (const QByteArray& raw : refreshTime.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line == QLatin1String("hold: forever")
            || (line.startsWith(QLatin1String("next:")) && line.endsWith(QLatin1String("(but held)"))))
            return true;
    }
    return false;
}

std::optional<RefreshState> refreshState(const ToolRunner& runner)
{
    constexpr double timeout = 30.0; // snapd asks the store
    const auto snap = tool(runner);
    if (!snap)
        return std::nullopt;
    const ToolOutcome listed = runner.execute(snap, {QStringLiteral("refresh"), QStringLiteral("--list")}, timeout);
    if (!listed.succeeded())
        return std::nullopt;
    RefreshState state;
    state.refreshes = parseRefreshList(listed.output);
    if (state.refreshes.isEmpty())
        return state;
    if (const auto list = runner.run(snap, {QStringLiteral("list")}, timeout))
        state.held = parseHeld(*list);
    if (const auto time = runner.run(snap, {QStringLiteral("refresh"), QStringLiteral("--time")}, timeout))
        state.autoRefreshHeld = parseAutoRefreshHeld(*time);
    return state;
}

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
