#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace sprylo {

// What Full Disk Access gives and why it is asked for, in four titled points.
namespace FullDiskAccessExplanation {

// (title, text) in order.
const QList<QPair<QString, QString>>& points();
// Each point as "<title>: <text>", one blank line between them.
QString text();

} // namespace FullDiskAccessExplanation
} // namespace sprylo
