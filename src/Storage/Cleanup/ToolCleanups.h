#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// What a developer tool's own clearing command would free, read from the
// tool's read-only report. The program never runs the clearing command.
struct ToolCleanup {
    QString id;
    QString tool;
    QString explanation;
    uint64_t reclaimableBytes = 0;
    QString command;

    bool operator==(const ToolCleanup&) const = default;
};

namespace ToolCleanups {

// Homebrew's, then Docker's, each only when found, read and above 0 bytes.
QList<ToolCleanup> scan();

// Where the tools live on Linux.
QStringList homebrewCandidates();
QStringList dockerCandidates();

std::optional<ToolCleanup> homebrew(const QStringList& candidates = homebrewCandidates());
std::optional<ToolCleanup> docker(const QStringList& candidates = dockerCandidates());

std::optional<uint64_t> parseHomebrew(const QString& report);
uint64_t parseDocker(const QString& report);
std::optional<uint64_t> parseSize(const QString& text, uint64_t base);

} // namespace ToolCleanups
} // namespace sprylo
