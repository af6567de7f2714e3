#include "UI/Storage/FolderTreemap.h"

#include "Core/ByteFormat.h"
#include "Storage/HomeFolderLabels.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/FolderKindStyle.h"

#include <QDir>
#include <QEasingCurve>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

namespace sprylo {

namespace {

constexpr int animationMs = 450;
constexpr uint64_t clearableShown = 500'000'000;

uint64_t bytesOf(const FolderMapLayout::Content& content)
{
    if (const auto* rest = std::get_if<FolderMapLayout::Rest>(&content))
        return rest->bytes;
    return std::get<FolderExplorer::Item>(content).bytes.value_or(0);
}

QRect drawnRect(const QRectF& planned)
{
    const double w = std::max(planned.width() - FolderMapLayout::tileGap, 0.0);
    const double h = std::max(planned.height() - FolderMapLayout::tileGap, 0.0);
    return QRectF(planned.x(), planned.y(), w, h).toRect();
}

QRect between(const QRect& from, const QRect& to, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}

} // namespace

FolderTreemap::FolderTreemap(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString FolderTreemap::shareText(uint64_t bytes, uint64_t total)
{
    if (total == 0)
        return QStringLiteral("less than 1 percent");
    const double share = double(bytes) / double(total);
    if (share < 0.005)
        return QStringLiteral("less than 1 percent");
    return QStringLiteral("%1 percent").arg(std::llround(share * 100));
}

FolderMapTile::Info FolderTreemap::info(const FolderMapLayout::Tile& tile, const QList<FolderExplorer::Item>& items,
                                        const Options& options)
{
    uint64_t total = 0;
    for (const FolderExplorer::Item& item : items)
        total += item.bytes.value_or(0);
    const uint64_t bytes = bytesOf(tile.content);
    const QString share = shareText(bytes, total);
    const QString size = ByteFormat::diskBytes(bytes);

    FolderMapTile::Info info;
    info.size = size;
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
            info.help = QStringLiteral("%1 more items: %2. They're all in the list.").arg(rest->count).arg(size);
        }
        return info;
    }

    const FolderExplorer::Item& item = std::get<FolderExplorer::Item>(tile.content);
    const auto clearable = options.clearable.constFind(QDir::cleanPath(item.url.toLocalFile()));
    if (clearable != options.clearable.constEnd() && *clearable >= clearableShown)
        info.clearable = ByteFormat::diskBytes(*clearable) + QStringLiteral(" can be cleared");
    std::optional<HomeFolderLabels::Kind> kind;
    if (options.isHomeFolder) {
        const HomeFolderLabels::Label label = HomeFolderLabels::label(item.name, item.isFolder);
        info.title = label.title;
        info.realName = label.path;
        kind = label.kind;
    } else {
        info.title = item.name;
    }
    info.color = FolderKindStyle::color(kind);
    info.isNeutral = !kind;
    const QString spoken = info.realName ? QStringLiteral("%1 (%2)").arg(info.title, *info.realName) : info.title;
    if (item.isFolder) {
        info.action = FolderMapTile::Action::openFolder;
        info.url = item.url;
        info.accessibilityHint = options.openHint;
    }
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

void FolderTreemap::setItems(const QList<FolderExplorer::Item>& items)
{
    if (items == m_items)
        return;
    m_items = items;
    relayout(true);
}

void FolderTreemap::setOptions(Options options)
{
    m_options = std::move(options);
    relayout(false);
}

QList<FolderMapTile*> FolderTreemap::tiles() const
{
    QList<FolderMapTile*> out;
    for (const QString& id : m_order)
        out << m_tiles.value(id);
    return out;
}

void FolderTreemap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(false);
}

void FolderTreemap::relayout(bool animated)
{
    if (m_animation)
        m_animation->stop();
    const QList<FolderMapLayout::Tile> plan = FolderMapLayout::tiles(m_items, QSizeF(size()));

    QHash<QString, FolderMapTile*> kept;
    QHash<FolderMapTile*, QRect> from;
    QHash<FolderMapTile*, QRect> to;
    m_order.clear();
    for (const FolderMapLayout::Tile& tile : plan) {
        const QString id = tile.id();
        FolderMapTile::Info info = FolderTreemap::info(tile, m_items, m_options);
        FolderMapTile* view = m_tiles.take(id);
        if (view) {
            view->setInfo(std::move(info), m_options.hiddenFromAccessibility);
            from.insert(view, view->geometry());
        } else {
            view = new FolderMapTile(std::move(info), m_options.hiddenFromAccessibility, this);
            connect(view, &QAbstractButton::clicked, this, [this, view] {
                switch (view->info().action) {
                case FolderMapTile::Action::openFolder: Q_EMIT openRequested(view->info().url); break;
                case FolderMapTile::Action::openRest: Q_EMIT openRestRequested(); break;
                case FolderMapTile::Action::none: break;
                }
            });
            from.insert(view, drawnRect(tile.rect));
            view->show();
        }
        to.insert(view, drawnRect(tile.rect));
        kept.insert(id, view);
        m_order << id;
    }
    qDeleteAll(m_tiles); // tiles of entries no longer planned
    m_tiles = kept;

    const bool animate = animated && isVisible() && !Appearance::of(this).reduceMotion();
    if (!animate) {
        for (auto it = to.cbegin(); it != to.cend(); ++it)
            it.key()->setGeometry(it.value());
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(animationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic); // a spring without overshoot
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [from, to](const QVariant& value) {
        const double t = value.toDouble();
        for (auto it = to.cbegin(); it != to.cend(); ++it)
            it.key()->setGeometry(between(from.value(it.key()), it.value(), t));
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace sprylo
