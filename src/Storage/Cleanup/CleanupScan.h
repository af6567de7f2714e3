#pragma once

#include "Storage/Cleanup/CleanupCandidate.h"
#include "Storage/Cleanup/CleanupRule.h"
#include "Storage/Trash/Service/InUseGuard.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace sprylo {

// One pass of the cleanup scan over a list of rules: locates each rule's
// items, sizes them and keeps the rules that found enough to clear.
namespace CleanupScan {

// The least a rule's items must hold together to be offered.
uint64_t minimumTotal(CleanupRule::Safety safety);

// Lists every located path where it lies (its folder as the kernel names
// it, the links on the way resolved: an item found through a link to
// another folder is that folder's, and is offered, shown and moved as such)
// and sizes each once, by what moving it frees (FreedSpace): a file by the
// one reading of its entry, the folders in one parallel walk. Nothing is
// taken from, or put into, the folder totals other walks keep: each figure
// is measured here. A path found by several rules, or lying inside another
// rule's path, counts once: it goes to the first rule (in catalogue order)
// that is still offered once the size minimums are applied, so a rule that
// falls under its minimum leaves its shared paths to the next rule that
// found them. A path inside another offered path is passed over by that
// one's walk. Blocks; call off the main thread. The result is ordered by
// total, largest first.
QList<CleanupCandidate> measure(const QString& home, const QList<CleanupRule>& rules, const QList<InUseGuard::OpenApp>& apps);

// Marks each candidate's items that lie in or inside a place Sprylo never
// moves (CleanupCandidate::precious). The places of `home` are resolved
// once for all the items. Reads the disk; call off the main thread.
void judgePrecious(QList<CleanupCandidate>& candidates, const QString& home);

} // namespace CleanupScan
} // namespace sprylo
