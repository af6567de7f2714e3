#pragma once

#include "Platform/SystemRoots.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace sprylo {

// The files the kernel swaps to, from /proc/swaps (swap partitions and
// zram devices are not files and are left out).
namespace SwapFiles {

struct SwapFile {
    QString path;
    uint64_t sizeBytes = 0; // the Size column (KiB) in bytes
    bool operator==(const SwapFile&) const = default;
};

QList<SwapFile> read(const SystemRoots& roots = SystemRoots::real());
QList<SwapFile> parse(const QByteArray& contents);

} // namespace SwapFiles
} // namespace sprylo
