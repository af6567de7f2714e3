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

// What a plan is made of: the first entries in the map's order (as many as
// can have a tile of their own, and one more), and how many entries there
// are with a size, and their bytes, all told.
struct Ranked {
    QList<FolderExplorer::Item> first;
    qsizetype count = 0;
    uint64_t total = 0;
};

QList<Tile> place(const Ranked& ranked, int named, const QSizeF& size)
{
    QList<Content> contents;
    QList<double> weights;
    uint64_t namedBytes = 0;
    for (int i = 0; i < named; ++i) {
        contents.append(ranked.first[i]);
        namedBytes += ranked.first[i].bytes.value_or(0);
    }
    const qsizetype left = ranked.count - named;
    if (left == 1)
        contents.append(ranked.first[named]);
    else if (left >= 2)
        contents.append(Rest {int(left), ranked.total - namedBytes});

    const double floor = std::min(floorArea / (size.width() * size.height()), floorShare) * double(ranked.total);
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
    if (!(size.width() > 0) || !(size.height() > 0))
        return {};
    // One pass, keeping the first of the order aside: a folder of many
    // thousands is neither sorted nor copied whole, the others go to the
    // rest tile as a count and a sum. Equal entries keep the order they came in.
    Ranked ranked;
    std::vector<const FolderExplorer::Item*> first;
    first.reserve(namedLimit + 2);
    for (const FolderExplorer::Item& item : items) {
        if (!item.bytes || *item.bytes == 0)
            continue;
        ++ranked.count;
        ranked.total += *item.bytes;
        if (first.size() > namedLimit && !comesBefore(item, *first.back()))
            continue;
        const auto at = std::upper_bound(
            first.begin(), first.end(), &item,
            [](const FolderExplorer::Item* a, const FolderExplorer::Item* b) { return comesBefore(*a, *b); });
        first.insert(at, &item);
        if (first.size() > namedLimit + 1)
            first.pop_back();
    }
    if (ranked.count == 0)
        return {};
    for (const FolderExplorer::Item* item : first)
        ranked.first.append(*item);

    const int n = ranked.count <= namedLimit + 1 ? int(ranked.count) : namedLimit;
    for (int named = n; named >= 1; --named) {
        QList<Tile> plan = place(ranked, named, size);
        if (readable(plan))
            return plan;
    }
    return place(ranked, 1, size);
}

} // namespace sprylo::FolderMapLayout
