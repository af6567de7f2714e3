#pragma once

#include <QList>

namespace sprylo {

// The rows of a list as it was laid out, some of which leave it later (none
// comes in): where a row placed at `placed` stands now, and which placed row
// stands at a row now, each in a few steps whatever the list holds, so that
// rows leaving a long list cost what leaves, not what stays. The rows that
// left are counted in a Fenwick tree over the placed rows, made only once
// the first row leaves.
class PlacedRows {
public:
    PlacedRows() = default;
    explicit PlacedRows(int count)
        : m_count(count)
    {
    }

    int placedCount() const { return m_count; }
    // How many rows stand now.
    int count() const { return m_count - m_leftCount; }

    // Where the row placed at `placed` stands now (it has not left).
    int rowNow(int placed) const
    {
        if (m_left.isEmpty())
            return placed;
        int left = 0; // rows placed above this one that have left
        for (int i = placed; i > 0; i -= i & -i)
            left += m_left.at(i - 1);
        return placed - left;
    }

    // The placed row that stands at `row` now.
    int placedAt(int row) const
    {
        if (m_left.isEmpty())
            return row;
        // Down the tree: the placed row with `row` rows still listed above it.
        int placed = 0;
        int wanted = row + 1; // listed rows still to pass, this one included
        int step = 1;
        while (step * 2 <= m_count)
            step *= 2;
        for (; step > 0; step /= 2) {
            const int next = placed + step;
            if (next > m_count)
                continue;
            const int listed = step - m_left.at(next - 1); // in the placed rows (placed, next]
            if (listed < wanted) {
                placed = next;
                wanted -= listed;
            }
        }
        return placed;
    }

    // The row placed at `placed` left (once for each row).
    void leave(int placed)
    {
        if (m_left.isEmpty())
            m_left.fill(0, m_count);
        ++m_leftCount;
        for (int p = placed + 1; p <= m_count; p += p & -p)
            ++m_left[p - 1];
    }

private:
    int m_count = 0;
    int m_leftCount = 0;
    QList<int> m_left; // empty: no row has left
};

} // namespace sprylo
