#pragma once

#include "Platform/ToolRunner.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <optional>

namespace sprylo {

// Which processes are playing or recording sound right now, from the sound
// server's streams and the process each stream's client is: PipeWire through
// `pw-dump`, else PulseAudio (or PipeWire's Pulse server) through `pactl`. A
// client's pid is the one PipeWire took from its socket
// ("pipewire.sec.pid"), where it records one, since a Flatpak's stream
// reports its pid inside the sandbox; else the pid the client reports. A
// paused (corked or idle) stream plays nothing. Safe from any thread.
class SoundStreams {
public:
    static constexpr double toolTimeout = 2.0;

    explicit SoundStreams(const ToolRunner& runner = ToolRunner::system());

    // Absent when no sound server answers.
    std::optional<QSet<int32_t>> playingPids() const;

    // `pw-dump`'s JSON: nodes of class "Stream/Output/Audio" (playing) or
    // "Stream/Input/Audio" (recording) in state "running". Absent when the
    // text is not a JSON array.
    static std::optional<QSet<int32_t>> parsePipeWireDump(const QByteArray& json);
    // `pactl --format=json list sink-inputs` or `… source-outputs`: the
    // streams not corked.
    static std::optional<QSet<int32_t>> parsePulseStreams(const QByteArray& json);

private:
    const ToolRunner& m_runner;
};

} // namespace sprylo
