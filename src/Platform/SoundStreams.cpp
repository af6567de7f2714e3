#include "Platform/SoundStreams.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sprylo {

namespace {

QStringList candidates(const QString& tool)
{
    return {QStringLiteral("/usr/bin/") + tool, QStringLiteral("/bin/") + tool, QStringLiteral("/usr/local/bin/") + tool};
}

std::optional<QJsonArray> jsonArray(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

// Clients report their pid as a number (PipeWire) or as text (Pulse).
std::optional<int32_t> processId(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d >= 1 && d <= 2147483647.0 && d == double(int32_t(d)))
            return int32_t(d);
        return std::nullopt;
    }
    bool ok = false;
    const int pid = value.toString().toInt(&ok);
    return ok && pid > 0 ? std::optional<int32_t>(pid) : std::nullopt;
}

// The pid PipeWire read from the client's socket, else the one it reports.
std::optional<int32_t> clientPid(const QJsonObject& props)
{
    if (const auto host = processId(props.value(QLatin1String("pipewire.sec.pid"))))
        return host;
    return processId(props.value(QLatin1String("application.process.id")));
}

} // namespace

SoundStreams::SoundStreams(const ToolRunner& runner)
    : m_runner(runner)
{
}

std::optional<QSet<int32_t>> SoundStreams::playingPids() const
{
    if (const auto dump = m_runner.run(m_runner.find(candidates(QStringLiteral("pw-dump"))), {}, toolTimeout))
        if (auto pids = parsePipeWireDump(*dump))
            return pids;
    const std::optional<QString> pactl = m_runner.find(candidates(QStringLiteral("pactl")));
    std::optional<QSet<int32_t>> pids;
    for (const QString& kind : {QStringLiteral("sink-inputs"), QStringLiteral("source-outputs")}) {
        const auto streams = m_runner.run(pactl, {QStringLiteral("--format=json"), QStringLiteral("list"), kind}, toolTimeout);
        if (const auto found = streams ? parsePulseStreams(*streams) : std::nullopt)
            pids = pids.value_or(QSet<int32_t>()) + *found;
    }
    return pids;
}

std::optional<QSet<int32_t>> SoundStreams::parsePipeWireDump(const QByteArray& json)
{
    const auto objects = jsonArray(json);
    if (!objects)
        return std::nullopt;
    // The clients first: a stream names its client by id.
    QHash<int, QJsonObject> clients;
    for (const QJsonValue& value : *objects) {
        const QJsonObject object = value.toObject();
        if (object.value(QLatin1String("type")).toString() == QLatin1String("PipeWire:Interface:Client"))
            clients.insert(object.value(QLatin1String("id")).toInt(-1),
                           object.value(QLatin1String("info")).toObject().value(QLatin1String("props")).toObject());
    }
    QSet<int32_t> pids;
    for (const QJsonValue& value : *objects) {
        const QJsonObject object = value.toObject();
        if (object.value(QLatin1String("type")).toString() != QLatin1String("PipeWire:Interface:Node"))
            continue;
        const QJsonObject info = object.value(QLatin1String("info")).toObject();
        const QJsonObject props = info.value(QLatin1String("props")).toObject();
        const QString mediaClass = props.value(QLatin1String("media.class")).toString();
        if ((mediaClass != QLatin1String("Stream/Output/Audio") && mediaClass != QLatin1String("Stream/Input/Audio"))
            || info.value(QLatin1String("state")).toString() != QLatin1String("running"))
            continue;
        const QJsonValue clientId = props.value(QLatin1String("client.id"));
        const int client = clientId.isString() ? clientId.toString().toInt() : clientId.toInt(-1);
        std::optional<int32_t> pid;
        if (clients.contains(client))
            pid = clientPid(clients.value(client));
        if (!pid)
            pid = clientPid(props);
        if (pid)
            pids.insert(*pid);
    }
    return pids;
}

std::optional<QSet<int32_t>> SoundStreams::parsePulseStreams(const QByteArray& json)
{
    const auto streams = jsonArray(json);
    if (!streams)
        return std::nullopt;
    QSet<int32_t> pids;
    for (const QJsonValue& value : *streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QLatin1String("corked")).toBool(true))
            continue;
        if (const auto pid = clientPid(stream.value(QLatin1String("properties")).toObject()))
            pids.insert(*pid);
    }
    return pids;
}

} // namespace sprylo
