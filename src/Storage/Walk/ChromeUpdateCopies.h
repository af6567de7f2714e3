#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sprylo {

// Copies of the browser's application that its self-update leaves in the
// per-user temporary folder. Copies of one version count once, together as
// much as the largest of them; copies of the installed version count nothing.
namespace ChromeUpdateCopies {

struct Copy {
    QString url; // a direct entry of the copies folder
    std::optional<QString> version;
    uint64_t bytes = 0;
};

inline constexpr const char* relativeFolder = "X/com.google.Chrome.code_sign_clone";
inline constexpr const char* bundleIdentifier = "com.google.Chrome";

// The copies folder inside the per-user temporary folder; empty when this user
// has no private temporary folder (never a shared one such as /tmp).
QString folder();

QHash<QString, uint64_t> reclaimableBytes(const QStringList& copies);
QHash<QString, uint64_t> reclaimableBytes(const QList<Copy>& copies, const std::optional<QString>& installedVersion);
// The allocated size of `path`, with the copies folder, when inside it, counted by reclaimable bytes.
uint64_t allocatedSizeCountingCopiesOnce(const QString& path);

// The installed browser's version, or nothing (from the Debian package).
std::optional<QString> installedVersion();
std::optional<QString> versionOfCopy(const QString& copy);
std::optional<QString> shortVersionOfBundle(const QString& bundle);

} // namespace ChromeUpdateCopies
} // namespace sprylo
