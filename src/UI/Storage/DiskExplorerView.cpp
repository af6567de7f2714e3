#include "UI/Storage/DiskExplorerView.h"

#include "UI/DesignSystem/AlertPresenter.h"
#include "Core/ByteFormat.h"
#include "Impact/ImpactLog.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Components/FullDiskAccessExplanation.h"
#include "Storage/HomeFolderLabels.h"
#include "Storage/InUseGuard.h"
#include "Storage/OpenFiles.h"
#include "Storage/PreciousItems.h"
#include "Storage/TrashController.h"
#include "Storage/TrashService.h"
#include "UI/Components/ActivitySpinner.h"
#include "UI/Components/MeterBar.h"
#include "UI/Components/Card.h"
#include "UI/Components/HoverAffordance.h"
#include "UI/Components/HoverButton.h"
#include "UI/Components/InfoButton.h"
#include "UI/Components/LazyColumn.h"
#include "UI/Components/PageBackButton.h"
#include "UI/Components/StandardButton.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/Components/TrashConfirmation.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/Storage/FileIconView.h"
#include "UI/Storage/FolderKindLegend.h"
#include "UI/Storage/FolderKindStyle.h"
#include "UI/Storage/FolderMeasuringStatus.h"
#include "UI/Storage/FolderTreemap.h"
#include "UI/Storage/MapPlaceholder.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/RowButton.h"
#include "UI/Storage/WithheldFoldersNote.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <limits>

namespace sprylo {

namespace {

constexpr double mapHeight = 260;
constexpr int accessoryWidth = 20;
const char* const urlProperty = "entryUrl";

QString diskSize(uint64_t bytes)
{
    return ByteFormat::diskBytes(std::min<uint64_t>(bytes, std::numeric_limits<int64_t>::max()));
}

QString pathOf(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// A borderless button showing one symbol, dimmed while disabled.
class SymbolButton : public HoverButton {
public:
    SymbolButton(const QString& symbol, const QString& toolTip) : m_symbol(symbol)
    {
        setToolTip(toolTip);
        setAccessibleName(toolTip);
        setFixedSize(accessoryWidth, accessoryWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = Appearance::of(this);
        const QColor color = !isEnabled() ? SystemColor::tertiary(a) : isDown() ? SystemColor::primary(a) : SystemColor::secondary(a);
        Symbol::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), m_symbol, color);
    }

private:
    QString m_symbol;
};

// The lock of an entry that never moves: its reason as tooltip, spoken hint and popover.
InfoButton* lockBadge(const QString& reason)
{
    auto* badge = new InfoButton(reason, QString(), 14);
    badge->setSymbol(QStringLiteral("lock"), ColorRoles::secondary());
    badge->setPopoverTitle(QStringLiteral("Can’t be moved to the Trash"));
    badge->setAccessibleName(QStringLiteral("Can’t be moved to the Trash"));
    badge->setAccessibleDescription(reason);
    badge->setFixedSize(accessoryWidth, accessoryWidth);
    return badge;
}

QString sentenceCase(const QString& reason)
{
    QString text = reason;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

DiskExplorerView::DiskExplorerView(FolderExplorer& explorer, TrashController& trash, QWidget* parent)
    : QWidget(parent), m_explorer(explorer), m_trash(trash), m_work(1, this)
{
    // The page scrolls as a whole, so the list below the map grows with the
    // window instead of living in a slot of what the map leaves over.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_pageScroll = new QScrollArea(this);
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setWidgetResizable(true);
    m_pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageScroll->viewport()->setAutoFillBackground(false);
    m_pageScroll->viewport()->installEventFilter(this);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    page->setSpacing(Spacing::xl);

    // Header: back, title with status and refresh, location, outcome.
    auto* header = new QVBoxLayout;
    header->setSpacing(Spacing::m);
    header->addWidget(new PageBackButton(QStringLiteral("Storage"), [this] { Q_EMIT closeRequested(); }), 0, Qt::AlignLeft);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(Spacing::s);
    titleLine->addWidget(new TextLabel(QStringLiteral("Where your space went"), Fonts::system(TextStyle::title, QFont::Bold), ColorRoles::primary()),
                         0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    titleLine->addWidget(new FolderMeasuringStatus(m_explorer), 0, Qt::AlignVCenter);
    auto* refreshButton = new StandardButton(QString());
    refreshButton->setSymbolName(QStringLiteral("arrow.clockwise"));
    refreshButton->setToolTip(QStringLiteral("Refresh: measure this folder again, if files changed"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    connect(refreshButton, &StandardButton::clicked, this, [this] { m_explorer.measureAgain(); });
    m_refresh = refreshButton;
    titleLine->addWidget(refreshButton, 0, Qt::AlignVCenter);
    header->addLayout(titleLine);

    auto* location = new QHBoxLayout;
    location->setSpacing(Spacing::xxs);
    m_crumbRow = new QHBoxLayout;
    m_crumbRow->setSpacing(Spacing::xxs);
    location->addLayout(m_crumbRow);
    location->addStretch(1);
    m_total = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary());
    location->addWidget(m_total, 0, Qt::AlignVCenter);
    m_folderMoving = new QWidget;
    auto* movingRow = new QHBoxLayout(m_folderMoving);
    movingRow->setContentsMargins(Spacing::s, Spacing::none, Spacing::none, Spacing::none);
    movingRow->setSpacing(Spacing::xs);
    movingRow->addWidget(new ActivitySpinner(12), 0, Qt::AlignVCenter);
    movingRow->addWidget(new TextLabel(QStringLiteral("Moving to the Trash…"), Fonts::system(TextStyle::callout), ColorRoles::secondary()), 0,
                         Qt::AlignVCenter);
    location->addWidget(m_folderMoving, 0, Qt::AlignVCenter);
    m_moveFolder = new StandardButton(QStringLiteral("Move to Trash"), StandardButton::ControlSize::small);
    m_moveFolder->setSymbolName(QStringLiteral("trash"));
    connect(m_moveFolder, &StandardButton::clicked, this, [this] { moveCurrentFolderToTrash(); });
    location->addSpacing(Spacing::xxs);
    location->addWidget(m_moveFolder, 0, Qt::AlignVCenter);
    header->addLayout(location);
    m_outcomeLabel = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_outcomeLabel->setWrapping(true);
    header->addWidget(m_outcomeLabel);
    page->addLayout(header);

    // The map, or what stands in for it.
    auto* mapHost = new QWidget;
    mapHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_mapStack = new QStackedLayout(mapHost);
    m_mapPage = new QWidget;
    auto* mapColumn = new QVBoxLayout(m_mapPage);
    mapColumn->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    mapColumn->setSpacing(Spacing::s);
    FolderTreemap::Options options;
    options.openHint = QStringLiteral("Opens this folder");
    options.hiddenFromAccessibility = true;
    m_treemap = new FolderTreemap(options);
    m_treemap->setFixedHeight(int(mapHeight));
    connect(m_treemap, &FolderTreemap::openRequested, this, [this](const QUrl& folder) { m_explorer.open(folder); });
    mapColumn->addWidget(m_treemap);
    m_legend = new FolderKindLegend({});
    mapColumn->addWidget(m_legend, 0, Qt::AlignLeft);
    m_mapStack->addWidget(m_mapPage);
    m_placeholder = new MapPlaceholder(mapHeight);
    m_placeholderText = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_placeholder->column()->addWidget(m_placeholderText, 0, Qt::AlignHCenter);
    m_mapStack->addWidget(m_placeholder);
    page->addWidget(mapHost);

    m_withheldNote = new WithheldFoldersNote;
    connect(m_withheldNote, &WithheldFoldersNote::grantRequested, this, [] { FullDiskAccessExplanation::copyGrantCommand(); });
    page->addWidget(m_withheldNote);

    // The entries, in a card.
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new LazyColumn(m_scroll);
    m_list->setAutoFillBackground(false);
    m_listCard = new Card(m_scroll, 4, 14);
    page->addWidget(m_listCard, 1);
    m_pageScroll->setWidget(content);
    outer->addWidget(m_pageScroll);

    for (const auto changed : {&FolderExplorer::pathChanged, &FolderExplorer::itemsChanged, &FolderExplorer::isMeasuringChanged,
                               &FolderExplorer::homeMapChanged})
        connect(&m_explorer, changed, this, &DiskExplorerView::refresh);
    refresh();
}

void DiskExplorerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A folder already listed, or a measurement under way, is shown as it is.
    if (m_explorer.items().isEmpty() && !m_explorer.isMeasuring())
        m_explorer.load();
}

int DiskExplorerView::listHeightFor(int viewportHeight, int above)
{
    const int margin = 24;
    return std::max(viewportHeight - above - margin, std::min(viewportHeight - 2 * margin, minimumListHeight));
}

void DiskExplorerView::fitList()
{
    // What stands above the list: its place in the page, as laid out.
    QWidget* content = m_pageScroll->widget();
    content->layout()->activate();
    const int above = m_listCard->mapTo(content, QPoint(0, 0)).y();
    m_listCard->setMinimumHeight(listHeightFor(m_pageScroll->viewport()->height(), above));
}

bool DiskExplorerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageScroll->viewport() && event->type() == QEvent::Resize)
        fitList();
    return QWidget::eventFilter(watched, event);
}

bool DiskExplorerView::isAtRoot() const
{
    return m_explorer.current() == m_explorer.root();
}

bool DiskExplorerView::canMoveCurrentFolder() const
{
    const QString home = pathOf(m_explorer.root());
    return !PreciousItems::reason(pathOf(m_explorer.current()), home)
        && FolderExplorer::canMoveToTrash(m_explorer.current(), home);
}

void DiskExplorerView::refresh()
{
    refreshHeader();
    refreshMap();
    refreshList();
    m_withheldNote->setVisible(!m_explorer.withheldPaths().isEmpty());
    fitList();
}

void DiskExplorerView::refreshHeader()
{
    m_refresh->setVisible(!m_explorer.isMeasuring());

    // The crumbs: Home, then each folder down to the one shown.
    while (QLayoutItem* item = m_crumbRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_crumbButtons.clear();
    const QList<QUrl>& path = m_explorer.path();
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QUrl url = path[i];
        if (i > 0) {
            auto* chevron = new SymbolView(QStringLiteral("chevron.right"), 9, ColorRoles::tertiary());
            chevron->setAccessibleName(QString());
            m_crumbRow->addWidget(chevron, 0, Qt::AlignVCenter);
        }
        const bool current = url == m_explorer.current();
        const QString title = url == m_explorer.root() ? QStringLiteral("Home") : pathOf(url).section(QLatin1Char('/'), -1);
        auto* crumb = new RowButton(0);
        auto* line = new QHBoxLayout(crumb);
        line->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        line->addWidget(new TextLabel(title, Fonts::system(TextStyle::callout, current ? QFont::DemiBold : QFont::Normal),
                                      current ? ColorRoles::primary() : ColorRoles::secondary()));
        crumb->setAccessibleName(title);
        connect(crumb, &QAbstractButton::clicked, this, [this, url] { m_explorer.goBack(url); });
        m_crumbRow->addWidget(crumb, 0, Qt::AlignVCenter);
        m_crumbButtons << crumb;
    }

    m_total->setText(diskSize(m_explorer.totalBytes()) + QStringLiteral(" in this folder"));
    const bool movingShown = !isAtRoot() && m_moving == m_explorer.current();
    m_folderMoving->setVisible(movingShown);
    const bool movable = !isAtRoot() && !movingShown && canMoveCurrentFolder();
    m_moveFolder->setVisible(movable);
    if (movable) {
        m_moveFolder->setToolTip(QStringLiteral("Move all of %1 to the Trash").arg(pathOf(m_explorer.current()).section(QLatin1Char('/'), -1)));
        m_moveFolder->setEnabled(!m_explorer.isMeasuring() && !m_moving);
    }
    m_outcomeLabel->setVisible(m_outcome.has_value());
    m_outcomeLabel->setText(m_outcome.value_or(QString()));
}

void DiskExplorerView::refreshMap()
{
    const bool root = isAtRoot();
    FolderTreemap::Options options = m_treemap->options();
    if (options.isHomeFolder != root) {
        options.isHomeFolder = root;
        options.scope = root ? QStringLiteral("your home folder") : QStringLiteral("this folder");
        m_treemap->setOptions(options);
    } else if (options.scope.isEmpty()) {
        options.scope = root ? QStringLiteral("your home folder") : QStringLiteral("this folder");
        m_treemap->setOptions(options);
    }

    if (const std::optional<QList<FolderExplorer::Item>> items = m_explorer.mapItems()) {
        m_treemap->setItems(*items);
        m_legend->setItems(*items);
        m_legend->setVisible(root);
        m_mapStack->setCurrentWidget(m_mapPage);
        return;
    }
    QString text;
    if (!m_explorer.items().isEmpty()) {
        text = QStringLiteral("Calculating this folder…");
    } else if (m_explorer.isMeasuring()) {
        text = QStringLiteral("Reading the folder…");
    } else {
        // The listing has ended with nothing in it: an empty folder, one that
        // went away since it was opened, or one the user may not list.
        const QFileInfo folder(pathOf(m_explorer.current()));
        if (!folder.exists())
            text = QStringLiteral("This folder isn’t there any more.");
        else if (folder.isDir() && folder.isReadable() && folder.isExecutable())
            text = QStringLiteral("This folder is empty.");
        else
            text = QStringLiteral("Sprylo can’t read this folder.");
    }
    m_placeholderText->setText(text);
    m_mapStack->setCurrentWidget(m_placeholder);
}

void DiskExplorerView::refreshList()
{
    m_listed = m_explorer.items();
    m_list->setRows(int(m_listed.size()), [this](int index) { return makeRow(m_listed[index]); });
}

QWidget* DiskExplorerView::makeRow(const FolderExplorer::Item& item)
{
    const bool enterable = item.isFolder && !item.isWithheld;
    const QString home = pathOf(m_explorer.root());
    const QString path = pathOf(item.url);

    QString title = item.name;
    std::optional<QString> detail;
    std::optional<HomeFolderLabels::Kind> kind;
    if (isAtRoot()) {
        const HomeFolderLabels::Label label = HomeFolderLabels::label(item.name, item.isFolder);
        title = label.title;
        detail = label.path;
        kind = label.kind;
    }

    auto* row = new RowButton(7);
    row->setProperty(urlProperty, item.url);
    row->hover()->setEnabled(enterable);
    row->setFocusPolicy(enterable ? Qt::TabFocus : Qt::NoFocus);
    row->setAccessibleName(title);
    row->setAccessibleDescription(enterable ? QStringLiteral("Opens this folder") : QString());
    if (enterable)
        connect(row, &QAbstractButton::clicked, this, [this, url = item.url] { m_explorer.open(url); });

    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Spacing::m, Spacing::xs, Spacing::m, Spacing::xs);
    line->setSpacing(Spacing::m);
    line->addWidget(new FileIconView(path, 18), 0, Qt::AlignVCenter);
    auto* titleLabel = new TextLabel(title, Fonts::system(TextStyle::body, enterable ? QFont::Medium : QFont::Normal), ColorRoles::primary());
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setElided(true, Qt::ElideMiddle);
    line->addWidget(titleLabel, 0, Qt::AlignVCenter);
    if (detail) {
        auto* detailLabel = new TextLabel(*detail, Fonts::system(TextStyle::footnote), ColorRoles::secondary());
        detailLabel->setObjectName(QStringLiteral("detail"));
        detailLabel->setElided(true);
        line->addWidget(detailLabel, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);

    TextLabel* sizeLabel = nullptr;
    if (item.isWithheld) {
        sizeLabel = new TextLabel(QStringLiteral("Needs home folder access"), Fonts::system(TextStyle::callout), ColorRoles::secondary());
        line->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    } else {
        const uint64_t total = m_explorer.totalBytes();
        const double share = total == 0 ? 0 : double(item.bytes.value_or(0)) / double(total);
        const ColorRole tint = kind ? FolderKindStyle::color(kind) : ColorRoles::of(Palette::memory);
        auto* meter = new MeterBar(share, [tint](Appearance a) { return withOpacity(tint(a), 0.7); }, MeterBar::levelStyle());
        meter->setFixedSize(80, 4);
        meter->setAccessibleName(QString());
        line->addWidget(meter, 0, Qt::AlignVCenter);
        sizeLabel = new TextLabel(item.bytes ? diskSize(*item.bytes) : QStringLiteral("Calculating…"),
                                  Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary());
        sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sizeLabel->setFixedWidth(80);
        line->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    }
    sizeLabel->setObjectName(QStringLiteral("size"));

    line->addWidget(new RevealButton({path}, QStringLiteral("Show ") + title + QStringLiteral(" in your file manager"),
                                     QStringLiteral("Show in Folder")),
                    0, Qt::AlignVCenter);

    // The accessory: why it stays, the move under way, or the way to the Trash.
    QWidget* accessory = nullptr;
    if (const std::optional<QString> reason = PreciousItems::reason(path, home)) {
        accessory = lockBadge(*reason);
        accessory->setObjectName(QStringLiteral("lock"));
    } else if (m_moving == item.url) {
        auto* spinner = new ActivitySpinner(14);
        spinner->setAccessibleName(QStringLiteral("Moving to the Trash"));
        spinner->setObjectName(QStringLiteral("spinner"));
        accessory = spinner;
    } else if (!item.isWithheld && FolderExplorer::canMoveToTrash(item.url, home)) {
        auto* trash = new SymbolButton(QStringLiteral("trash"), QStringLiteral("Move to Trash"));
        trash->setObjectName(QStringLiteral("trash"));
        trash->setEnabled(item.bytes.has_value() && !m_moving);
        connect(trash, &QAbstractButton::clicked, this, [this, item] { moveToTrash(item); });
        accessory = trash;
    } else {
        accessory = new QWidget;
    }
    auto* box = new QWidget;
    box->setFixedWidth(accessoryWidth);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    boxLayout->addWidget(accessory, 0, Qt::AlignCenter);
    line->addWidget(box, 0, Qt::AlignVCenter);

    // A file's chevron is there but not seen, so the columns stay aligned.
    auto* chevron = new SymbolView(QStringLiteral("chevron.right"), 10,
                                   enterable ? ColorRoles::tertiary() : ColorRoles::fixed(Qt::transparent));
    chevron->setFrameSize(QSizeF(10, 12));
    chevron->setFixedWidth(10);
    chevron->setAccessibleName(QString());
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    return row;
}

std::optional<DiskExplorerView::RowParts> DiskExplorerView::rowParts(const QUrl& url) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        auto* row = qobject_cast<RowButton*>(m_list->rowAt(i));
        if (!row || row->property(urlProperty).toUrl() != url)
            continue;
        RowParts parts;
        parts.row = row;
        parts.title = row->findChild<TextLabel*>(QStringLiteral("title"))->text();
        if (auto* detail = row->findChild<TextLabel*>(QStringLiteral("detail")))
            parts.detail = detail->text();
        parts.sizeText = row->findChild<TextLabel*>(QStringLiteral("size"))->text();
        parts.trashButton = row->findChild<QAbstractButton*>(QStringLiteral("trash"));
        parts.lockBadge = row->findChild<QWidget*>(QStringLiteral("lock"));
        parts.showsSpinner = row->findChild<QWidget*>(QStringLiteral("spinner")) != nullptr;
        parts.isOpenable = row->hover()->isEnabled();
        return parts;
    }
    return std::nullopt;
}

QStringList DiskExplorerView::crumbs() const
{
    QStringList titles;
    for (RowButton* crumb : m_crumbButtons)
        titles << crumb->accessibleName();
    return titles;
}

QString DiskExplorerView::totalText() const { return m_total->text(); }
QAbstractButton* DiskExplorerView::refreshButton() const { return m_refresh->isHidden() ? nullptr : m_refresh; }
StandardButton* DiskExplorerView::moveFolderButton() const { return m_moveFolder->isHidden() ? nullptr : m_moveFolder; }
bool DiskExplorerView::isShowingFolderMoving() const { return !m_folderMoving->isHidden(); }
FolderTreemap* DiskExplorerView::treemap() const { return m_mapStack->currentWidget() == m_mapPage ? m_treemap : nullptr; }
QString DiskExplorerView::placeholderText() const { return m_mapStack->currentWidget() == m_placeholder ? m_placeholderText->text() : QString(); }
bool DiskExplorerView::showsLegend() const { return treemap() && !m_legend->isHidden(); }
bool DiskExplorerView::showsWithheldNote() const { return !m_withheldNote->isHidden(); }

void DiskExplorerView::setMoving(std::optional<QUrl> url)
{
    m_moving = std::move(url);
    refreshHeader();
    refreshList();
}

std::optional<QString> DiskExplorerView::confirmationNote(const QString& name)
{
    // The desktop's Trash asks no permission, so only a hidden name needs a word.
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("Its name starts with a dot, so it’s hidden in the Trash. Press Ctrl+H there to see it.");
    return std::nullopt;
}

QString DiskExplorerView::movedText(const QString& name, uint64_t bytes)
{
    QString text = QStringLiteral("Moved %1 (%2) to the Trash. Put it back from the Trash in your file manager until you empty it.")
                       .arg(name, diskSize(bytes));
    if (name.startsWith(QLatin1Char('.')))
        text += QStringLiteral(" It’s hidden there because its name starts with a dot: in the Trash, press Ctrl+H to see it.");
    return text;
}

void DiskExplorerView::prepareMove(const FolderExplorer::Item& item, std::function<void(const MoveCheck&)> done)
{
    // Another check or move is under way.
    if (m_moving) {
        done(MoveCheck {item, true, std::nullopt, std::nullopt, std::nullopt});
        return;
    }
    setMoving(item.url);
    const QString home = pathOf(m_explorer.root());
    const ReclaimableItem reclaimable {item.url, item.bytes.value_or(0), std::nullopt, std::nullopt};
    // The running applications and every other process's open files are read off the main thread.
    m_work.each([reclaimable, home] { return TrashService::refusal(reclaimable, InUseGuard::runningApps(), OpenFiles::current(), home); },
                [this, item, home, done](const std::optional<QString>& reason) {
                    setMoving(std::nullopt);
                    MoveCheck check {item, false, reason, std::nullopt, std::nullopt};
                    if (!reason) {
                        check.syncedFolder = FolderExplorer::cloudDrive(item.url, home);
                        check.note = confirmationNote(item.name);
                    }
                    done(check);
                });
}

void DiskExplorerView::commitMove(const MoveCheck& check, std::function<void(bool moved)> done)
{
    const FolderExplorer::Item item = check.item;
    if (m_moving || check.isBusy || check.refusal || !item.bytes) {
        if (done)
            done(false);
        return;
    }
    setMoving(item.url);
    // The run belongs to this page: the ledger and the storage model hear of
    // the move through the Trash road even if the page goes away; the page
    // and `done` only while it is there.
    TrashController::Move move;
    move.items = {ReclaimableItem {item.url, *item.bytes, std::nullopt, std::nullopt}};
    move.source = [](const QUrl&) { return ImpactEntry::Source::explorer; };
    m_trash.move(this, move, {}, [this, item, done](const TrashService::Outcome& outcome) {
        if (outcome.movedCount < 1) {
            m_outcome = outcome.failures.isEmpty() ? QStringLiteral("Couldn’t move %1 to the Trash.").arg(item.name)
                                                   : outcome.failures.first();
            setMoving(std::nullopt);
            if (done)
                done(false);
            return;
        }
        m_explorer.removed(item.url);
        Q_EMIT movedToTrash(item.url);
        m_outcome = movedText(item.name, *item.bytes);
        setMoving(std::nullopt);
        if (done)
            done(true);
    });
}

void DiskExplorerView::moveToTrash(const FolderExplorer::Item& item, std::function<void(bool moved)> done)
{
    prepareMove(item, [this, done](const MoveCheck& check) {
        const auto finish = [done](bool moved) {
            if (done)
                done(moved);
        };
        if (check.isBusy) {
            finish(false);
            return;
        }
        if (check.refusal) {
            Alert alert;
            alert.message = QStringLiteral("“%1” can’t be moved right now").arg(check.item.name);
            alert.informativeText = sentenceCase(*check.refusal);
            alert.style = Alert::Style::warning;
            alert.buttons = {QStringLiteral("OK")};
            AlertPresenter::current().run(alert);
            finish(false);
            return;
        }
        if (!check.item.bytes
            || !TrashConfirmation::confirm(pathOf(check.item.url), *check.item.bytes, check.syncedFolder, check.note)) {
            finish(false);
            return;
        }
        commitMove(check, done);
    });
}

void DiskExplorerView::moveCurrentFolderToTrash(std::function<void()> done)
{
    const QUrl folder = m_explorer.current();
    const QList<QUrl>& path = m_explorer.path();
    const QUrl parent = path.size() >= 2 ? path[path.size() - 2] : m_explorer.root();
    const FolderExplorer::Item item {folder, pathOf(folder).section(QLatin1Char('/'), -1), true, m_explorer.totalBytes(), false};
    moveToTrash(item, [this, folder, parent, done](bool moved) {
        if (moved) {
            m_explorer.goBack(parent);
            m_explorer.removed(folder);
        }
        if (done)
            done();
    });
}

} // namespace sprylo
