#pragma once

#include "Platform/ToolRunner.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// The Debian package database as its own tools report it: `dpkg-query` for
// which package owns a file and what is installed (with an injectable
// database folder), `apt-cache policy` for the archive's candidate versions.
// Nothing is installed or changed; no administrator rights are needed.
namespace DebianPackages {

struct Package {
    QString name;
    QString version;
    uint64_t installedBytes = 0; // the package's own estimate (Installed-Size, in KiB)
    bool operator==(const Package&) const = default;
};

struct Policy {
    std::optional<QString> installed; // absent: "(none)"
    std::optional<QString> candidate;
    bool operator==(const Policy&) const = default;
};

// The owning package of each file that one is recorded for (the first when
// several share it); files no package owns are left out.
QHash<QString, QString> owners(const QStringList& paths, const ToolRunner& runner,
                               const std::optional<QString>& adminDir = std::nullopt);
QHash<QString, QString> parseOwners(const QByteArray& output);

// The installed packages among `names`, by name.
QHash<QString, Package> installed(const QStringList& names, const ToolRunner& runner,
                                  const std::optional<QString>& adminDir = std::nullopt);
QHash<QString, Package> parseInstalled(const QByteArray& output);

// Installed and candidate versions from the local package lists (absent
// when apt-cache is missing or fails).
std::optional<QHash<QString, Policy>> policies(const QStringList& names, const ToolRunner& runner);
QHash<QString, Policy> parsePolicies(const QByteArray& output);
std::optional<QString> aptCache(const ToolRunner& runner);

// When the package lists apt-cache reads (/var/lib/apt/lists) were last
// brought up to date: the newest change of the folder or of a file in it;
// absent when the folder can't be read.
std::optional<QDateTime> listsUpdated(const QString& folder = QStringLiteral("/var/lib/apt/lists"));

// Debian's version ordering (epoch, upstream version, revision; "~" sorts
// before everything, letters before other signs): <0, 0 or >0.
int compareVersions(const QString& a, const QString& b);

} // namespace DebianPackages
} // namespace sprylo
