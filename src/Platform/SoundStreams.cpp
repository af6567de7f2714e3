#include "Platform/SoundStreams.h"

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
    const auto inputs = m_runner.run(m_runner.find(candidates(QStringLiteral("pactl"))),
                                     {QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sink-inputs")},
                                     toolTimeout);
    return inputs ? parsePulseSinkInputs(*inputs) : std::nullopt;
}

std::optional<QSet<int32_t>> SoundStreams::parsePipeWireDump(const QByteArray& json)
{
    const auto objects = jsonArray(json);
    if (!objects)
        return std::nullopt;
    QSet<int32_t> pids;
    for (const QJsonValue& value : *objects) {
        const QJsonObject object = value.toObject();
        if (object.value(QLatin1String("type")).toString() != QLatin1String("PipeWire:Interface:Node"))
            continue;
        const QJsonObject info = object.value(QLatin1String("info")).toObject();
        const QJsonObject props = info.value(QLatin1String("props")).toObject();
        if (props.value(QLatin1String("media.class")).toString() != QLatin1String("Stream/Output/Audio")
            || info.value(QLatin1String("state")).toString() != QLatin1String("running"))
            continue;
        if (const auto pid = processId(props.value(QLatin1String("application.process.id"))))
            pids.insert(*pid);
    }
    return pids;
}

std::optional<QSet<int32_t>> SoundStreams::parsePulseSinkInputs(const QByteArray& json)
{
    const auto inputs = jsonArray(json);
    if (!inputs)
        return std::nullopt;
    QSet<int32_t> pids;
    for (const QJsonValue& value : *inputs) {
        const QJsonObject input = value.toObject();
        if (input.value(QLatin1String("corked")).toBool(true))
            continue;
        const QJsonObject props = input.value(QLatin1String("properties")).toObject();
        if (const auto pid = processId(props.value(QLatin1String("application.process.id"))))
            pids.insert(*pid);
    }
    return pids;
}

} // namespace sprylo
