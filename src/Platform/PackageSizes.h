#pragma once

#include "Platform/ToolRunner.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// What the package manager installed: the sum of every installed package's
// size as dpkg records it (read with dpkg-query, no root needed).
namespace PackageSizes {

inline constexpr double timeout = 15.0;

// Bytes of every package in the database (Installed-Size is in KiB);
// absent when dpkg-query is missing or fails. `adminDir` points at another
// package database (tests).
std::optional<uint64_t> installedBytes(const ToolRunner& runner = ToolRunner::system(),
                                       const std::optional<QString>& adminDir = std::nullopt);
// One "${db:Status-Abbrev}\t${Installed-Size}" per line; only packages whose files
// are on disk count, and one that names no size counts 0.
std::optional<uint64_t> parse(const QByteArray& output);

} // namespace PackageSizes
} // namespace sprylo
