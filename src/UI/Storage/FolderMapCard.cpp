/*
 * Builds the card's widgets once in the constructor and from then on only updates them in
 * refresh(), which rereads the explorer and the options and picks the map page or the placeholder.
 * Explorer signals, the timer and both setters lead there; showing the card only starts a load
 * when nothing is listed or being measured. Clicks leave as signals, so the card navigates nowhere
 * itself. The query methods read the widgets back, not the explorer, and so report what the last
 * refresh() set.
 */
#include "UI/Storage/FolderMapCard.h"

#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/RelativeDate.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/FolderKindLegend.h"
#include "UI/Storage/FolderTreemap.h"
#include "UI/Storage/MapPlaceholder.h"
#include "UI/Storage/RowButton.h"
#include "UI/Storage/WithheldFoldersNote.h"

#include <QDir>
#include <QHBoxLayout>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace sprylo {

namespace {

// The link appears from exactly this sum on: 499'999'999 bytes keep it hidden, 500'000'000 show
// it.
constexpr uint64_t clearableShown = 500'000'000;
constexpr int statusTickMs = 30'000;

// True once at least one entry has a known, non-zero size. FolderMapLayout::tiles() skips the same
// entries, so a map that fails here would have no tile to draw.
bool hasMeasured(const std::optional<FolderExplorer::HomeMap>& map)
{
    if (!map)
        return false;
    return std::any_of(map->items.begin(), map->items.end(),
                       [](const FolderExplorer::Item& item) { return item.bytes && *item.bytes != 0; });
}

} // namespace

QString FolderMapCard::measuredText(const QDateTime& measuredAt, const QDateTime& now)
{
    // secsTo() is negative when measuredAt lies after now, which ends here as well. 59 seconds
    // still do, 60 go on to RelativeDate.
    if (measuredAt.secsTo(now) < 60)
        return QStringLiteral("Updated just now");
    return QStringLiteral("Updated ") + RelativeDate::string(measuredAt, now);
}

uint64_t FolderMapCard::clearableSum(const QList<FolderExplorer::Item>& items, const QMap<QString, uint64_t>& clearable)
{
    // A folder's URL may end in a slash; cleanPath() drops it, so /h/a/ matches the key /h/a. The
    // keys of the clearable map are compared as they stand and must already have that form.
    QSet<QString> paths;
    for (const FolderExplorer::Item& item : items)
        paths.insert(QDir::cleanPath(item.url().toLocalFile()));
    uint64_t sum = 0;
    // Walks the clearable map, not the items, so a path counts once even if two items share it.
    // Items /h/a and /h/b with clearable /h/a: 300 and /h/c: 200 give 300.
    for (auto it = clearable.cbegin(); it != clearable.cend(); ++it) {
        if (paths.contains(it.key()))
            sum += it.value();
    }
    return sum;
}

// The explorer is kept by reference and options.clock by pointer, so both must outlive the card.
// The clock is dereferenced as soon as a home map exists, which can be in the refresh() that ends
// this constructor.
FolderMapCard::FolderMapCard(FolderExplorer& explorer, Options options, QWidget* parent)
    : QWidget(parent)
    , m_explorer(explorer)
    , m_options(std::move(options))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);

    // Header: the title, when the map was measured, the way into the explorer.
    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::s);
    header->addWidget(new InfoTitle(QStringLiteral("Where your space went"),
                                    QStringLiteral("Your home folder, biggest first. Click a folder to look inside."),
                                    Fonts::system(TextStyle::headline, QFont::DemiBold)),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    // Spinner and text share one container, so refresh() can hide both at once while there is no
    // map.
    m_status = new QWidget;
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    status->setSpacing(Spacing::xs);
    m_statusSpinner = new ActivitySpinner(12);
    status->addWidget(m_statusSpinner, 0, Qt::AlignVCenter);
    m_statusText = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    status->addWidget(m_statusText, 0, Qt::AlignVCenter);
    header->addWidget(m_status, 0, Qt::AlignVCenter);
    m_seeAll = new StandardButton(QStringLiteral("See all folders"));
    connect(m_seeAll, &StandardButton::clicked, this, [this] { Q_EMIT exploreRequested(QUrl()); });
    header->addWidget(m_seeAll, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The map with its legend and the clearable link, or the placeholder.
    auto* stackHost = new QWidget;
    m_stack = new QStackedLayout(stackHost);
    m_mapPage = new QWidget;
    auto* mapColumn = new QVBoxLayout(m_mapPage);
    mapColumn->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    mapColumn->setSpacing(Spacing::l);
    FolderTreemap::Options map;
    map.isHomeFolder = true;
    map.scope = QStringLiteral("your home folder");
    map.openHint = QStringLiteral("Opens it in the explorer");
    map.clearable = m_options.clearable;
    map.restOpens = true;
    m_treemap = new FolderTreemap(map);
    m_treemap->setFixedHeight(int(std::lround(m_options.mapHeight)));
    connect(m_treemap, &FolderTreemap::openRequested, this, &FolderMapCard::exploreRequested);
    // The rest tile stands for several entries, so there is no single folder to open; it sends the
    // empty URL, as the button in the header does.
    connect(m_treemap, &FolderTreemap::openRestRequested, this, [this] { Q_EMIT exploreRequested(QUrl()); });
    mapColumn->addWidget(m_treemap);
    auto* below = new QHBoxLayout;
    below->setSpacing(Spacing::none);
    // Starts empty; refresh() fills it together with the treemap.
    m_legend = new FolderKindLegend({});
    below->addWidget(m_legend, 0, Qt::AlignVCenter);
    below->addStretch(1);
    // The stretch pushes the link to the right edge; this fixed space still parts it from the
    // legend when the stretch has shrunk to nothing.
    below->addSpacing(Spacing::l);
    auto* link = new RowButton(0);
    auto* linkRow = new QHBoxLayout(link);
    linkRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    linkRow->setSpacing(Spacing::xxs);
    link->setToolTip(QStringLiteral("Opens the caches list, to review before anything moves."));
    linkRow->addWidget(new SymbolView(QStringLiteral("arrow.clockwise"), 11.5, ColorRoles::of(Palette::reclaim)), 0,
                       Qt::AlignVCenter);
    m_clearableText = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::primary());
    linkRow->addWidget(m_clearableText, 0, Qt::AlignVCenter);
    linkRow->addWidget(new SymbolView(QStringLiteral("chevron.right"), 9, ColorRoles::tertiary()), 0, Qt::AlignVCenter);
    connect(link, &QAbstractButton::clicked, this, &FolderMapCard::clearSafelyRequested);
    m_clearableLink = link;
    below->addWidget(link, 0, Qt::AlignVCenter);
    mapColumn->addLayout(below);
    m_stack->addWidget(m_mapPage);

    auto* placeholder = new MapPlaceholder(m_options.mapHeight);
    m_placeholderSpinner = new ActivitySpinner(14);
    placeholder->column()->addWidget(m_placeholderSpinner, 0, Qt::AlignHCenter);
    m_placeholderText = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    placeholder->column()->addWidget(m_placeholderText, 0, Qt::AlignHCenter);
    m_progressText = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)),
                                   ColorRoles::secondary());
    placeholder->column()->addWidget(m_progressText, 0, Qt::AlignHCenter);
    m_placeholder = placeholder;
    m_stack->addWidget(m_placeholder);
    column->addWidget(stackHost);

    m_withheldNote = new WithheldFoldersNote;
    connect(m_withheldNote, &WithheldFoldersNote::grantRequested, this, &FolderMapCard::grantRequested);
    column->addWidget(m_withheldNote);

    m_card = new Card(content, 16, 14);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->addWidget(m_card);

    // The signals can share this loop only because their member pointers have one type; a signal
    // with another signature needs a connect of its own. Which one fired does not matter, as
    // refresh() rereads everything.
    for (const auto changed : {&FolderExplorer::homeMapChanged, &FolderExplorer::isMeasuringChanged,
                               &FolderExplorer::progressChanged, &FolderExplorer::pathChanged, &FolderExplorer::itemsChanged})
        connect(&m_explorer, changed, this, &FolderMapCard::refresh);
    // "Updated 2 minutes ago" moves on while the card is on screen.
    m_tick = new QTimer(this);
    m_tick->setInterval(statusTickMs);
    // Very coarse timers keep only whole-second accuracy, which is enough here: with a tick every
    // 30 seconds the text may lag by about that long anyway.
    m_tick->setTimerType(Qt::VeryCoarseTimer);
    connect(m_tick, &QTimer::timeout, this, &FolderMapCard::refresh);
    m_tick->start();
    // Has to come last: it uses widgets from every section above, whose pointers have no value
    // until they are created. It also sets the first state without waiting for a signal.
    refresh();
}

void FolderMapCard::setClearable(const QMap<QString, uint64_t>& clearable)
{
    if (clearable == m_options.clearable)
        return;
    m_options.clearable = clearable;
    // The treemap holds options of its own, so it needs the new figures too. Starting from its
    // current options keeps the scope, hint and rest setting given in the constructor.
    FolderTreemap::Options map = m_treemap->options();
    map.clearable = clearable;
    m_treemap->setOptions(map);
    refresh();
}

void FolderMapCard::setShowsWithheldNote(bool shows)
{
    m_options.showsWithheldNote = shows;
    refresh();
}

void FolderMapCard::showEvent(QShowEvent* event)
{
    // The check below runs on each show, so a card that comes back with the list still empty asks
    // for a load again.
    QWidget::showEvent(event);
    // A folder already listed, or a measurement under way, is left alone.
    if (m_explorer.items().isEmpty() && !m_explorer.isMeasuring())
        m_explorer.load();
}

void FolderMapCard::refresh()
{
    const std::optional<FolderExplorer::HomeMap>& map = m_explorer.homeMap();

    // Depends only on a map being there: one without any measured entry still shows its time above
    // the placeholder.
    m_status->setVisible(map.has_value());
    if (map) {
        // A measurement counts as a refresh of this map only while the explorer stands at its
        // root; one in a subfolder adds neither text nor spinner.
        const bool refreshing = m_explorer.isMeasuring() && m_explorer.current() == m_explorer.root();
        QString text = measuredText(map->measuredAt, m_options.clock->now());
        if (refreshing)
            text += QStringLiteral(" · Refreshing");
        m_statusText->setText(text);
        m_statusSpinner->setVisible(refreshing);
    }

    if (hasMeasured(map)) {
        m_treemap->setItems(map->items);
        m_legend->setItems(map->items);
        const uint64_t sum = clearableSum(map->items, m_options.clearable);
        // Both conditions are needed, the option and the sum. When either fails the text keeps its
        // former value, which is harmless because the link is hidden.
        const bool linked = m_options.offersClearSafely && sum >= clearableShown;
        if (linked)
            m_clearableText->setText(ByteFormat::diskBytes(sum)
                                     + QStringLiteral(" of caches in these folders can be cleared, nothing to download"));
        m_clearableLink->setVisible(linked);
        m_stack->setCurrentWidget(m_mapPage);
    } else {
        // Two cases meet here: without a map the spinner turns and progress may show; with a map
        // that has nothing measured, there is only the text, since no first result is awaited.
        m_placeholderSpinner->setVisible(!map);
        m_placeholderText->setText(map ? QStringLiteral("Nothing to show yet.") : QStringLiteral("Calculating your home folder…"));
        const std::optional<FolderExplorer::Progress>& progress = m_explorer.progress();
        // Tested before progress is dereferenced below; the explorer may have no progress to
        // report even while the map is missing.
        const bool showsProgress = !map && progress;
        m_progressText->setText(showsProgress ? QStringLiteral("%1 of %2 done").arg(progress->done).arg(progress->total)
                                              : QString());
        m_progressText->setVisible(showsProgress);
        m_stack->setCurrentWidget(m_placeholder);
    }

    m_withheldNote->setVisible(m_options.showsWithheldNote && !m_explorer.withheldPaths().isEmpty());
}

bool FolderMapCard::isShowingMap() const
{
    return m_stack->currentWidget() == m_mapPage;
}

QString FolderMapCard::placeholderText() const
{
    return isShowingMap() ? QString() : m_placeholderText->text();
}

QString FolderMapCard::progressText() const
{
    // isHidden() reads the label's own flag, whereas isVisible() would also be false whenever the
    // card is off screen. That flag says nothing about which page is current, hence the separate
    // test.
    return isShowingMap() || m_progressText->isHidden() ? QString() : m_progressText->text();
}

QString FolderMapCard::statusText() const
{
    return m_status->isHidden() ? QString() : m_statusText->text();
}

bool FolderMapCard::isStatusRefreshing() const
{
    // Without a map refresh() leaves the spinner's flag as it was, so the container has to be
    // tested as well.
    return !m_status->isHidden() && !m_statusSpinner->isHidden();
}

QAbstractButton* FolderMapCard::clearableLink() const
{
    // The link's flag is updated only when the map page is chosen; behind the placeholder it can
    // be out of date, so the page is tested first.
    return isShowingMap() && !m_clearableLink->isHidden() ? m_clearableLink : nullptr;
}

bool FolderMapCard::showsWithheldNote() const
{
    return !m_withheldNote->isHidden();
}

} // namespace sprylo
