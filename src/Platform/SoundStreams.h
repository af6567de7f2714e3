#pragma once

#include "Platform/ToolRunner.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <optional>

namespace sprylo {

// Which processes are playing sound right now, from the sound server's
// output streams and the process ids their clients report: PipeWire through
// `pw-dump`, else PulseAudio (or PipeWire's Pulse server) through `pactl`.
// A paused (corked or idle) stream plays nothing. Safe from any thread.
class SoundStreams {
public:
    static constexpr double toolTimeout = 2.0;

    explicit SoundStreams(const ToolRunner& runner = ToolRunner::system());

    // Absent when no sound server answers.
    std::optional<QSet<int32_t>> playingPids() const;

    // `pw-dump`'s JSON: nodes of class "Stream/Output/Audio" in state
    // "running". Absent when the text is not a JSON array.
    static std::optional<QSet<int32_t>> parsePipeWireDump(const QByteArray& json);
    // `pactl --format=json list sink-inputs`: the inputs not corked.
    static std::optional<QSet<int32_t>> parsePulseSinkInputs(const QByteArray& json);

private:
    const ToolRunner& m_runner;
};

} // namespace sprylo
