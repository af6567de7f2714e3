#pragma once

#include <QString>

namespace sprylo {

// A count with its noun in English: "1 leftover", "0 leftovers",
// "5 items". Counts are plain decimal numbers without grouping.
namespace CountText {

// The noun alone: `one` when the count is 1, otherwise `many` (by default
// `one` with an "s").
QString noun(qint64 count, const QString& one, const QString& many = {});
// The count, a space and the noun.
QString of(qint64 count, const QString& one, const QString& many = {});

} // namespace CountText
} // namespace sprylo
