#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace sprylo {

// Which of arm64 and x86_64 a Mach-O executable carries, from its first
// 4,096 bytes: a thin 64-bit file or a universal file of either form.
// Anything else carries neither. Stateless; any thread.
namespace MachOArchitecture {

enum class Slice { arm64, x86_64 };

QString stringValue(Slice slice); // "arm64", "x86_64"

// Never fails: a missing or unreadable file gives the empty set.
QSet<Slice> slices(const QString& executablePath);
// The same from the first bytes of a file.
QSet<Slice> slices(const QByteArray& head);

inline constexpr qsizetype headBytes = 4096;
inline constexpr int maxFatEntries = 16;

} // namespace MachOArchitecture

inline size_t qHash(MachOArchitecture::Slice slice, size_t seed = 0)
{
    return ::qHash(static_cast<int>(slice), seed);
}

} // namespace sprylo
