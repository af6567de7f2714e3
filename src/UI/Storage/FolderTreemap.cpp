/*
 * Draws a folder's entries as a treemap and serves it to pointer, keyboard and assistive tools.
 * New items, options or sizes lead to relayout, which takes a plan from FolderMapLayout, rebuilds
 * m_tiles and may start a movement from the old places. Painting and hit testing share drawnRect,
 * so a moving tile is hit where it is seen. Hover, focus and press are kept as tile ids, because
 * an index holds only until the next relayout. Clicks, keys and accessible presses end in
 * activate, which emits a signal and leaves the opening to its receiver.
 */
#include "UI/Storage/FolderTreemap.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Storage/Explorer/HomeFolderLabels.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/FolderKindStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>
#include <limits>
#include <memory>

namespace sprylo {

namespace {

constexpr int animationMs = 450;
// In bytes. An entry with less than this to clear gets no clearable text, neither in its label nor
// in its help.
constexpr uint64_t clearableShown = 500'000'000;

// An entry whose size is not known counts as 0, so sums and shares need no check of their own.
uint64_t bytesOf(const FolderMapLayout::Content& content)
{
    if (const auto* rest = std::get_if<FolderMapLayout::Rest>(&content))
        return rest->bytes;
    return std::get<FolderExplorer::Item>(content).bytes.value_or(0);
}

// The gap comes off the right and bottom only, so a tile keeps its planned top left corner. A tile
// smaller than the gap ends at 0 instead of a negative size, and paintEvent skips it as empty.
QRect plannedToDrawn(const QRectF& planned)
{
    const double w = std::max(planned.width() - FolderMapLayout::tileGap, 0.0);
    const double h = std::max(planned.height() - FolderMapLayout::tileGap, 0.0);
    return QRectF(planned.x(), planned.y(), w, h).toRect();
}

// Mixes position and size each on their own, rounded to whole pixels: halfway from x 10 to x 21 is
// 15.5, which gives 16.
QRect between(const QRect& from, const QRect& to, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()), mix(from.height(), to.height()));
}

// One tile for assistive tools: a button named by the tile's spoken
// description, whose press does what a click does.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds the tile's id and looks its index up on every call, so the object still finds its tile
    // after a relayout has moved it in the list, and reports itself invalid once the tile is gone.
    TileAccessible(FolderTreemap* map, QString id)
        : m_map(map)
        , m_id(std::move(id))
    {
    }

    bool isValid() const override { return m_map && index() >= 0; }
    // A tile is painted by the map and has no QObject behind it, so window and parent are taken
    // from the map.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_map ? m_map->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_map ? QAccessible::queryAccessibleInterface(m_map) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        if (i < 0)
            return {};
        const FolderMapTile::Info& info = m_map->tiles().at(i).info;
        switch (t) {
        case QAccessible::Name: return info.accessibilityLabel;
        case QAccessible::Description: return info.action == FolderMapTile::Action::none ? QString() : info.accessibilityHint;
        case QAccessible::Help: return info.help;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Gives the settled rectangle, not drawnRect, so an assistive tool gets the final place even
    // while the tile is still moving.
    QRect rect() const override
    {
        const int i = index();
        if (i < 0)
            return {};
        const QRect r = m_map->tiles().at(i).rect;
        return QRect(m_map->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        const int i = index();
        return i >= 0 && m_map->tiles().at(i).info.action != FolderMapTile::Action::none ? QAccessible::Button
                                                                                         : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int i = index();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        if (m_map->tiles().at(i).info.action != FolderMapTile::Action::none) {
            s.focusable = true;
            // m_focused outlives the loss of keyboard focus, so the widget's own focus has to be
            // checked as well.
            s.focused = m_map->hasFocus() && m_map->focusedTile() == i;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches actionNames and doAction only through this cast; without it the tile could
        // not be pressed by an assistive tool.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const int i = index();
        return i >= 0 && m_map->tiles().at(i).info.action != FolderMapTile::Action::none ? QStringList {pressAction()}
                                                                                         : QStringList {};
    }
    // The tile may have gone since its action was offered; the lookup then gives -1 and the press
    // does nothing.
    void doAction(const QString& name) override
    {
        if (name == pressAction() && index() >= 0)
            m_map->activate(index());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    int index() const
    {
        if (!m_map)
            return -1;
        const QList<FolderTreemap::Tile>& tiles = m_map->tiles();
        for (int i = 0; i < int(tiles.size()); ++i)
            if (tiles.at(i).id == m_id)
                return i;
        return -1;
    }

    // Becomes null when the map is destroyed. index() then answers -1, so a late call gets an
    // empty or invalid answer.
    QPointer<FolderTreemap> m_map;
    QString m_id;
};

// The map for assistive tools: its tiles as children, none while the map is
// hidden from them (the explorer's list says the same).
class TreemapAccessible : public QAccessibleWidget {
public:
    explicit TreemapAccessible(FolderTreemap* map)
        : QAccessibleWidget(map, QAccessible::Grouping)
    {
    }
    // Registering hands the tile interfaces to Qt's cache, which keeps them until they are deleted
    // by id, so they are released here together with the map's own interface.
    ~TreemapAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Since child() checks its index against this count, a count of 0 also closes childAt and
    // focusChild while the map is hidden.
    int childCount() const override
    {
        const FolderTreemap* m = map();
        return m->options().hiddenFromAccessibility ? 0 : int(m->tiles().size());
    }
    // Makes a tile's interface on first request and returns the same one for that id afterwards.
    // indexOfChild compares pointers and relies on this.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const QString id = map()->tiles().at(index).id;
        auto it = m_ids.constFind(id);
        if (it == m_ids.cend())
            it = m_ids.insert(id, QAccessible::registerAccessibleInterface(new TileAccessible(map(), id)));
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int i = map()->tileAt(map()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? child(i) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return map()->hasFocus() && map()->focusedTile() >= 0 ? child(map()->focusedTile()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        return map()->options().hiddenFromAccessibility ? QString() : QAccessibleWidget::text(t);
    }

private:
    FolderTreemap* map() const { return static_cast<FolderTreemap*>(widget()); }
    // Filled by the const child(), hence mutable. An id stays here after its tile goes, so a tile
    // that comes back gets its earlier interface again.
    mutable QHash<QString, QAccessible::Id> m_ids;
};

// Qt offers the factory other objects too; a null answer leaves those to the other factories.
QAccessibleInterface* treemapAccessible(const QString&, QObject* object)
{
    if (auto* map = qobject_cast<FolderTreemap*>(object))
        return new TreemapAccessible(map);
    return nullptr;
}

} // namespace

FolderTreemap::FolderTreemap(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // A static initialiser runs once per process, so the first map installs the factory and later
    // maps do not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(treemapAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, Qt sends move events only while a button is held, and the tile under the
    // pointer would not light up.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

// Below half a percent, rounding would give "0 percent", so the wording changes there: 4 of 1000
// is "less than 1 percent", 6 of 1000 rounds up to "1 percent". A total of 0 is answered first, as
// it cannot be divided by.
QString FolderTreemap::shareText(uint64_t bytes, uint64_t total)
{
    if (total == 0)
        return QStringLiteral("less than 1 percent");
    const double share = double(bytes) / double(total);
    if (share < 0.005)
        return QStringLiteral("less than 1 percent");
    return QStringLiteral("%1 percent").arg(std::llround(share * 100));
}

// Adds up all the items on each call. relayout uses the overload with a ready total, so that this
// sum is not repeated for every tile.
FolderMapTile::Info FolderTreemap::info(const FolderMapLayout::Tile& tile, const QList<FolderExplorer::Item>& items,
                                        const Options& options)
{
    uint64_t total = 0;
    for (const FolderExplorer::Item& item : items)
        total += item.bytes.value_or(0);
    return info(tile, total, options);
}

FolderMapTile::Info FolderTreemap::info(const FolderMapLayout::Tile& tile, uint64_t total, const Options& options)
{
    const uint64_t bytes = bytesOf(tile.content);
    const QString share = shareText(bytes, total);
    const QString size = ByteFormat::diskBytes(bytes);

    FolderMapTile::Info info;
    info.size = size;
    // The rest tile stands for many entries and so has no URL, kind or clearable amount; it is
    // finished here and returns early. It acts only when restOpens is set, otherwise its help
    // points to the list.
    if (const auto* rest = std::get_if<FolderMapLayout::Rest>(&tile.content)) {
        info.title = QStringLiteral("+%1 more").arg(rest->count);
        info.color = FolderKindStyle::color(std::nullopt);
        info.isNeutral = true;
        info.accessibilityLabel = QStringLiteral("%1 more items, %2, %3 of %4").arg(rest->count).arg(size, share, options.scope);
        if (options.restOpens) {
            info.action = FolderMapTile::Action::openRest;
            info.accessibilityHint = options.openHint;
            info.help = QStringLiteral("%1 more items: %2. Click to see them all.").arg(rest->count).arg(size);
        } else {
            info.help = QStringLiteral("%1 more items: %2. They’re all in the list.").arg(rest->count).arg(size);
        }
        return info;
    }

    const FolderExplorer::Item& item = std::get<FolderExplorer::Item>(tile.content);
    // The lookup matches exact strings, so the keys must be in cleanPath form, where "/home/a/"
    // becomes "/home/a".
    const auto clearable = options.clearable.constFind(QDir::cleanPath(item.url().toLocalFile()));
    if (clearable != options.clearable.constEnd() && *clearable >= clearableShown)
        info.clearable = ByteFormat::diskBytes(*clearable) + QStringLiteral(" can be cleared");
    // Only entries of the home folder can get a kind. Elsewhere it stays empty, which makes the
    // tile neutral.
    std::optional<HomeFolderLabels::Kind> kind;
    if (options.isHomeFolder) {
        const HomeFolderLabels::Label label = HomeFolderLabels::label(item.url(), item.name, item.isFolder);
        info.title = FileNames::visible(label.title);
        if (label.path)
            info.realName = FileNames::visible(*label.path);
        kind = label.kind;
    } else {
        info.title = FileNames::visible(item.name);
    }
    info.color = FolderKindStyle::color(kind);
    info.isNeutral = !kind;
    // The real name goes into the help only; the accessibility label below uses the title alone.
    const QString spoken = info.realName ? QStringLiteral("%1 (%2)").arg(info.title, *info.realName) : info.title;
    if (item.isFolder) {
        info.action = FolderMapTile::Action::openFolder;
        info.url = item.url();
        info.accessibilityHint = options.openHint;
    }
    // One arg call fills all four places in a single pass, so a file name that contains "%2" is
    // not taken for a placeholder.
    info.accessibilityLabel = QStringLiteral("%1, %2, %3 of %4").arg(info.title, size, share, options.scope);
    if (info.clearable)
        info.accessibilityLabel += QStringLiteral(", ") + *info.clearable;
    info.help = spoken + QStringLiteral(": ") + size;
    if (item.isFolder)
        info.help += QStringLiteral(". Click to look inside.");
    if (info.clearable)
        info.help += QStringLiteral(" ") + *info.clearable + QStringLiteral(" without downloading anything, in Clean up.");
    return info;
}

// An equal list returns early, so a refresh that brings nothing new does not restart the movement.
void FolderTreemap::setItems(const QList<FolderExplorer::Item>& items)
{
    if (items == m_items)
        return;
    m_items = items;
    relayout(true);
}

// The tiles carry texts and actions made from the options, so they must be rebuilt for new options
// to show. A movement under way ends at once, as relayout(false) sets the progress to 1.
void FolderTreemap::setOptions(Options options)
{
    m_options = std::move(options);
    relayout(false);
}

// The empty id means "no tile" for hover and focus, so it is answered before the search.
int FolderTreemap::indexOf(const QString& id) const
{
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (m_tiles.at(i).id == id)
            return i;
    return -1;
}

int FolderTreemap::hoveredTile() const
{
    return indexOf(m_hovered);
}
int FolderTreemap::focusedTile() const
{
    return indexOf(m_focused);
}

// During a movement this is a point between m_from and the settled rectangle; a tile with no
// starting place is drawn where it settles. The index must be valid.
QRect FolderTreemap::drawnRect(int tile) const
{
    const Tile& t = m_tiles.at(tile);
    if (m_progress >= 1)
        return t.rect;
    const auto from = m_from.constFind(t.id);
    return between(from == m_from.cend() ? t.rect : *from, t.rect, m_progress);
}

// Tests the rounded shape, so a point in a gap or just outside a curved corner belongs to no tile.
int FolderTreemap::tileAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (FolderMapTile::shape(QRectF(drawnRect(i))).contains(QPointF(point)))
            return i;
    return -1;
}

// An index out of range, such as the -1 of a failed lookup, and a tile without an action both do
// nothing.
void FolderTreemap::activate(int tile)
{
    if (tile < 0 || tile >= int(m_tiles.size()))
        return;
    const FolderMapTile::Info& info = m_tiles.at(tile).info;
    switch (info.action) {
    case FolderMapTile::Action::openFolder: Q_EMIT openRequested(info.url); break;
    case FolderMapTile::Action::openRest: Q_EMIT openRestRequested(); break;
    case FolderMapTile::Action::none: break;
    }
}

void FolderTreemap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(false);
}

void FolderTreemap::relayout(bool animated)
{
    // Where every tile stands now, so a change moves the tiles from there.
    QHash<QString, QRect> now;
    // drawnRect reads m_tiles, m_from and m_progress, so this must run before any of them changes.
    // A change in mid-movement then goes on from the places reached so far.
    for (int i = 0; i < int(m_tiles.size()); ++i)
        now.insert(m_tiles.at(i).id, drawnRect(i));
    // Two running animations would both write m_progress. Stopping one before its end does not
    // emit finished, so its handler cannot mark the new movement as done.
    if (m_animation)
        m_animation->stop();

    const QList<FolderMapLayout::Tile> plan = FolderMapLayout::tiles(m_items, QSizeF(size()));
    // Every entry with a size has a tile or is in the rest: the tiles add up to the whole.
    uint64_t total = 0;
    // Each tile's text needs its share of the whole, so the total must be complete before the next
    // loop.
    for (const FolderMapLayout::Tile& tile : plan)
        total += bytesOf(tile.content);
    QList<Tile> tiles;
    tiles.reserve(plan.size());
    bool anyActs = false;
    for (const FolderMapLayout::Tile& tile : plan) {
        Tile t {tile.id(), plannedToDrawn(tile.rect), info(tile, total, m_options)};
        anyActs = anyActs || t.info.action != FolderMapTile::Action::none;
        // A tile that comes in grows from its own place.
        if (!now.contains(t.id))
            now.insert(t.id, QRect(t.rect.center(), QSize(0, 0)));
        tiles << std::move(t);
    }
    m_tiles = std::move(tiles);
    // Hover is dropped only when its tile is gone. Focus is also dropped when the tile no longer
    // acts, since the keyboard walks only tiles that do.
    if (indexOf(m_hovered) < 0)
        m_hovered.clear();
    if (indexOf(m_focused) < 0 || m_tiles.at(indexOf(m_focused)).info.action == FolderMapTile::Action::none)
        m_focused.clear();
    // With nothing to open, the map takes no focus and drops out of the Tab order.
    setFocusPolicy(anyActs ? Qt::StrongFocus : Qt::NoFocus);
    // The id may be unchanged, but its tile may have gained or lost its action, so the cursor is
    // chosen again.
    setHovered(m_hovered);

    const bool animate = animated && isVisible() && !Appearance::of(this).reduceMotion();
    m_from = animate ? now : QHash<QString, QRect> {};
    // At 0 the tiles are first painted at their starting places; at 1 drawnRect ignores m_from.
    m_progress = animate ? 0 : 1;
    if (animate) {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(animationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic); // a spring without overshoot
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The value is already eased: after 225 of the 450 ms, OutCubic gives 1 - 0.5 * 0.5 * 0.5
        // = 0.875 of the way.
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, [this] {
            m_progress = 1;
            update();
        });
        m_animation = animation;
        // The animation deletes itself once stopped; m_animation is a QPointer and turns null by
        // itself when that happens.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void FolderTreemap::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const Appearance a = Appearance::of(this);
    const int hovered = hoveredTile();
    // The focused tile is marked only while the map has keyboard focus, though m_focused is kept
    // for its return.
    const int focused = hasFocus() ? focusedTile() : -1;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const QRect r = drawnRect(i);
        if (r.isEmpty() || !event->rect().intersects(r))
            continue;
        FolderMapTile::paint(p, QRectF(r), m_tiles.at(i).info, i == hovered, i == focused, a);
    }
}

// Does not return early on an unchanged id, because relayout relies on the cursor being set again;
// mouseMoveEvent makes that comparison itself.
void FolderTreemap::setHovered(const QString& id)
{
    m_hovered = id;
    const int i = indexOf(id);
    if (i >= 0 && m_tiles.at(i).info.action != FolderMapTile::Action::none)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void FolderTreemap::mouseMoveEvent(QMouseEvent* event)
{
    const int i = tileAt(event->position().toPoint());
    const QString id = i >= 0 ? m_tiles.at(i).id : QString();
    if (id != m_hovered)
        setHovered(id);
    QWidget::mouseMoveEvent(event);
}

void FolderTreemap::leaveEvent(QEvent* event)
{
    setHovered(QString());
    QWidget::leaveEvent(event);
}

void FolderTreemap::mousePressEvent(QMouseEvent* event)
{
    const int i = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
    // Only a tile that acts is remembered. Any other press leaves m_pressed empty and goes on to
    // QWidget.
    m_pressed = i >= 0 && m_tiles.at(i).info.action != FolderMapTile::Action::none ? m_tiles.at(i).id : QString();
    if (m_pressed.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
}

void FolderTreemap::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared whatever follows, so one press can open at most one tile. The release must fall on
    // the tile with the same id: dragging off it cancels the click, while a relayout in between
    // does not.
    const QString pressed = std::exchange(m_pressed, QString());
    const int i = tileAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && i >= 0 && m_tiles.at(i).id == pressed) {
        event->accept();
        activate(i);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Scores each acting tile ahead by its distance along the direction plus twice its offset to the
// side. Going right from centre (50, 50), a tile at (150, 50) scores 100 and one at (110, 90)
// scores 60 + 2 * 40 = 140, so the straight one wins although the other is nearer. On equal scores
// the earlier tile stays.
int FolderTreemap::neighbour(int from, int dx, int dy) const
{
    const QPointF origin = QRectF(m_tiles.at(from).rect).center();
    int best = -1;
    double bestScore = std::numeric_limits<double>::max();
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        if (i == from || m_tiles.at(i).info.action == FolderMapTile::Action::none)
            continue;
        const QPointF d = QRectF(m_tiles.at(i).rect).center() - origin;
        const double along = d.x() * dx + d.y() * dy;
        // Tiles behind the origin or level with it do not lie in this direction.
        if (along <= 0)
            continue;
        const double across = std::abs(d.x() * dy) + std::abs(d.y() * dx);
        const double score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void FolderTreemap::keyPressEvent(QKeyEvent* event)
{
    const int focused = focusedTile();
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Left: next = focused >= 0 ? neighbour(focused, -1, 0) : -1; break;
    case Qt::Key_Right: next = focused >= 0 ? neighbour(focused, 1, 0) : -1; break;
    case Qt::Key_Up: next = focused >= 0 ? neighbour(focused, 0, -1) : -1; break;
    case Qt::Key_Down: next = focused >= 0 ? neighbour(focused, 0, 1) : -1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (focused >= 0) {
            event->accept();
            activate(focused);
            return;
        }
        break;
    // Other keys go to QWidget. The keys listed above are accepted at the end even when they move
    // nothing, so an arrow at the edge is not passed to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    if (next >= 0) {
        m_focused = m_tiles.at(next).id;
        update();
        if (QAccessible::isActive())
            if (QAccessibleInterface* map = QAccessible::queryAccessibleInterface(this)) {
                // child() gives null while the map is hidden from assistive tools; the event then
                // names the map itself.
                QAccessibleEvent focus(map->child(next) ? map->child(next) : map, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
    }
    event->accept();
}

void FolderTreemap::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A tile focused earlier is kept when the focus returns; otherwise the first acting tile in
    // plan order takes it.
    if (focusedTile() < 0)
        for (const Tile& tile : std::as_const(m_tiles))
            if (tile.info.action != FolderMapTile::Action::none) {
                m_focused = tile.id;
                break;
            }
    update();
}

void FolderTreemap::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool FolderTreemap::event(QEvent* event)
{
    // The tiles are not widgets with tooltips of their own, so the text is looked up by position.
    // Passing the tile's rectangle makes Qt hide the tip once the pointer leaves it.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int i = tileAt(help->pos());
        if (i >= 0 && !m_tiles.at(i).info.help.isEmpty())
            QToolTip::showText(help->globalPos(), m_tiles.at(i).info.help, this, drawnRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace sprylo
