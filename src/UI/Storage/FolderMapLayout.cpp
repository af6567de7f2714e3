#include "UI/Storage/FolderMapLayout.h"

#include "UI/Components/Widgets/Treemap.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace sprylo::FolderMapLayout {

namespace {

// Readable tiles for tiny entries: the smallest tile gets at least this many
// square points of the area, but never more than a quarter of the whole.
constexpr double floorArea = 5457.5;
constexpr double floorShare = 0.25;

std::u32string scalars(const QString& name)
{
    const QList<uint> ucs4 = name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// Below the combining marks every character is its own normal form, and its
// UTF-16 unit is its code point: such names compare as they are stored.
bool isPlain(const QString& name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

bool nameBefore(const QString& a, const QString& b)
{
    if (isPlain(a) && isPlain(b))
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    return scalars(a) < scalars(b);
}

// Larger first; equal sizes by name in code-point order, not the locale's:
// the plan must not change with the language the desktop runs in.
bool comesBefore(const FolderExplorer::Item& a, const FolderExplorer::Item& b)
{
    if (*a.bytes != *b.bytes)
        return *a.bytes > *b.bytes;
    return nameBefore(a.name, b.name);
}

QList<Tile> place(const QList<FolderExplorer::Item>& sorted, int named, const QSizeF& size)
{
    QList<Content> contents;
    QList<double> weights;
    for (int i = 0; i < named; ++i)
        contents.append(sorted[i]);
    const qsizetype left = sorted.size() - named;
    if (left == 1) {
        contents.append(sorted.last());
    } else if (left >= 2) {
        Rest rest {int(left), 0};
        for (qsizetype i = named; i < sorted.size(); ++i)
            rest.bytes += sorted[i].bytes.value_or(0);
        contents.append(rest);
    }

    uint64_t total = 0;
    for (const FolderExplorer::Item& item : sorted)
        total += item.bytes.value_or(0);
    const double floor = std::min(floorArea / (size.width() * size.height()), floorShare) * double(total);
    for (const Content& content : contents) {
        const uint64_t bytes = std::holds_alternative<Rest>(content) ? std::get<Rest>(content).bytes
                                                                     : std::get<FolderExplorer::Item>(content).bytes.value_or(0);
        weights.append(std::max(double(bytes), floor));
    }

    const std::optional<int> last = left > 0 ? std::optional<int>(named) : std::nullopt;
    const QList<QRectF> rects = Treemap::layout(weights, QRectF(QPointF(0, 0), size), last);
    QList<Tile> plan;
    for (qsizetype i = 0; i < contents.size(); ++i)
        plan.append(Tile {contents[i], rects[i]});
    return plan;
}

bool readable(const QList<Tile>& plan)
{
    return std::all_of(plan.begin(), plan.end(), [](const Tile& tile) {
        return tile.rect.width() - tileGap >= minimumTileWidth && tile.rect.height() - tileGap >= minimumTileHeight;
    });
}

} // namespace

QString Tile::id() const
{
    if (std::holds_alternative<Rest>(content))
        return QStringLiteral("rest");
    return std::get<FolderExplorer::Item>(content).url().path();
}

QList<Tile> tiles(const QList<FolderExplorer::Item>& items, const QSizeF& size)
{
    QList<FolderExplorer::Item> sorted;
    for (const FolderExplorer::Item& item : items) {
        if (item.bytes && *item.bytes != 0)
            sorted.append(item);
    }
    if (sorted.isEmpty() || !(size.width() > 0) || !(size.height() > 0))
        return {};
    if (sorted.size() <= namedLimit + 1) {
        std::stable_sort(sorted.begin(), sorted.end(), comesBefore);
    } else {
        // Only the first `namedLimit` of the order can get a tile of their
        // own; the others go to the rest tile as a count and a sum, whatever
        // their order. A folder of many thousands is not sorted whole.
        std::vector<qsizetype> order(sorted.size());
        for (qsizetype i = 0; i < sorted.size(); ++i)
            order[i] = i;
        std::partial_sort(order.begin(), order.begin() + namedLimit, order.end(), [&sorted](qsizetype i, qsizetype j) {
            if (comesBefore(sorted[i], sorted[j]))
                return true;
            if (comesBefore(sorted[j], sorted[i]))
                return false;
            return i < j; // as they came
        });
        std::vector<bool> first(sorted.size(), false);
        QList<FolderExplorer::Item> planned;
        planned.reserve(sorted.size());
        for (int k = 0; k < namedLimit; ++k) {
            planned.append(sorted[order[k]]);
            first[order[k]] = true;
        }
        for (qsizetype i = 0; i < sorted.size(); ++i)
            if (!first[i])
                planned.append(sorted[i]);
        sorted = std::move(planned);
    }

    const int n = sorted.size() <= namedLimit + 1 ? int(sorted.size()) : namedLimit;
    for (int named = n; named >= 1; --named) {
        QList<Tile> plan = place(sorted, named, size);
        if (readable(plan))
            return plan;
    }
    return place(sorted, 1, size);
}

} // namespace sprylo::FolderMapLayout
