#include "UI/Storage/DiskExplorerView.h"

#include "Core/ByteFormat.h"
#include "Platform/FileManager.h"
#include "Platform/FileNames.h"
#include "Storage/Explorer/HomeFolderLabels.h"
#include "Storage/Trash/Service/PreciousItems.h"
#include "Storage/Trash/Service/TrashService.h"
#include "UI/Components/Questions/TrashConfirmation.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/HoverAffordance.h"
#include "UI/Components/Widgets/HoverButton.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/PageBackButton.h"
#include "UI/Components/Widgets/PopoverFrame.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/AlertPresenter.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/BreadcrumbTrail.h"
#include "UI/Storage/FolderEntryDelegate.h"
#include "UI/Storage/FolderEntryModel.h"
#include "UI/Storage/FolderKindLegend.h"
#include "UI/Storage/FolderKindStyle.h"
#include "UI/Storage/FolderMeasuringStatus.h"
#include "UI/Storage/FolderTreemap.h"
#include "UI/Storage/MapPlaceholder.h"
#include "UI/Storage/RowButton.h"
#include "UI/Storage/WithheldFoldersNote.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace sprylo {

namespace {

constexpr double mapHeight = 260;

QString diskSize(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

QString pathOf(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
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

// The sentence with places to break inside long runs without a space (a
// name of 255 letters), so it wraps at the page's width instead of widening it.
QString breakable(const QString& text)
{
    constexpr int longestRun = 24;
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= longestRun && !c.isHighSurrogate()) {
            out += QChar(0x200B); // zero width space
            run = 0;
        }
    }
    return out;
}

} // namespace

DiskExplorerView::DiskExplorerView(FolderExplorer& explorer, QWidget* parent)
    : QWidget(parent)
    , m_explorer(explorer)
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
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    page->setSpacing(Spacing::xl);

    buildHeader(page);
    buildMap(page);
    m_withheldNote = new WithheldFoldersNote;
    connect(m_withheldNote, &WithheldFoldersNote::grantRequested, this, [] { FullDiskAccessExplanation::copyGrantCommand(); });
    page->addWidget(m_withheldNote);

    buildList(page);
    page->addStretch(1);
    m_pageScroll->setWidget(content);
    // setWidget() makes the content fill its background; the page's own
    // colour, painted below, shows through instead.
    content->setAutoFillBackground(false);
    outer->addWidget(m_pageScroll);

    // What a move said belongs to the folder it was made in: opening
    // another folder leaves it behind. When the explorer itself leaves it,
    // because a folder on the way changed, what moved is still said, in the
    // folder the page lists instead.
    connect(&m_explorer, &FolderExplorer::pathChanged, this, [this] {
        if (!m_outcome || showsOutcomeFolder())
            return;
        if (m_explorer.changedEntry())
            m_outcomeFolder = shownFolder();
        else
            m_outcome.reset();
    });
    for (const auto changed : {&FolderExplorer::pathChanged, &FolderExplorer::itemsChanged, &FolderExplorer::isMeasuringChanged,
                               &FolderExplorer::homeMapChanged})
        connect(&m_explorer, changed, this, &DiskExplorerView::refresh);
    connect(&m_explorer, &FolderExplorer::movingChanged, this, [this] {
        refreshHeader();
        refreshList();
    });
    connect(&m_explorer, &FolderExplorer::changedEntryChanged, this, &DiskExplorerView::refreshHeader);
    // "Put it back from the Trash" is no longer so once the Trash was emptied.
    connect(&m_explorer, &FolderExplorer::trashEmptied, this, [this] {
        m_outcome.reset();
        refreshHeader();
    });
    refresh();
}

void DiskExplorerView::buildHeader(QVBoxLayout* page)
{
    // Header: back, title with status and refresh, location, outcome.
    auto* header = new QVBoxLayout;
    header->setSpacing(Spacing::m);
    header->addWidget(new PageBackButton(QStringLiteral("Storage"), [this] { Q_EMIT closeRequested(); }), 0, Qt::AlignLeft);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(Spacing::s);
    titleLine->addWidget(new TextLabel(QStringLiteral("Where your space went"), Fonts::system(TextStyle::title, QFont::Bold),
                                       ColorRoles::primary()),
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
    // The trail takes what the total and the button leave, and no more.
    m_trail = new BreadcrumbTrail;
    connect(m_trail, &BreadcrumbTrail::crumbClicked, this, [this](const QUrl& url) { m_explorer.goBack(url); });
    location->addWidget(m_trail, 1, Qt::AlignVCenter);
    location->addSpacing(Spacing::s);
    m_total = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary());
    location->addWidget(m_total, 0, Qt::AlignVCenter);
    m_folderMoving = new QWidget;
    auto* movingRow = new QHBoxLayout(m_folderMoving);
    movingRow->setContentsMargins(Spacing::s, Spacing::none, Spacing::none, Spacing::none);
    movingRow->setSpacing(Spacing::xs);
    movingRow->addWidget(new ActivitySpinner(12), 0, Qt::AlignVCenter);
    movingRow->addWidget(
        new TextLabel(QStringLiteral("Moving to the Trash…"), Fonts::system(TextStyle::callout), ColorRoles::secondary()), 0,
        Qt::AlignVCenter);
    location->addWidget(m_folderMoving, 0, Qt::AlignVCenter);
    m_moveFolder = new StandardButton(QStringLiteral("Move to Trash"), StandardButton::ControlSize::small);
    m_moveFolder->setSymbolName(QStringLiteral("trash"));
    connect(m_moveFolder, &StandardButton::clicked, this, [this] { moveCurrentFolderToTrash(); });
    location->addSpacing(Spacing::xxs);
    location->addWidget(m_moveFolder, 0, Qt::AlignVCenter);
    header->addLayout(location);
    m_changedLabel = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_changedLabel->setWrapping(true);
    header->addWidget(m_changedLabel);
    m_outcomeLabel = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_outcomeLabel->setWrapping(true);
    header->addWidget(m_outcomeLabel);
    page->addLayout(header);
}

void DiskExplorerView::buildMap(QVBoxLayout* page)
{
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
}

void DiskExplorerView::buildList(QVBoxLayout* page)
{
    // The entries, in a card: the list is as tall as its rows and the page
    // scrolls, so a larger window shows more of them and the smallest one
    // still shows a screenful below the map.
    m_model = new FolderEntryModel(this);
    m_delegate = new FolderEntryDelegate(this);
    m_list = new RowListView;
    m_list->setUniformItemSizes(true);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(QStringLiteral("Folder contents"));
    m_list->viewport()->installEventFilter(this);
    connect(m_delegate, &FolderEntryDelegate::openRequested, this, &DiskExplorerView::openEntry);
    connect(m_list, &RowListView::openRequested, this, &DiskExplorerView::openEntry);
    connect(m_delegate, &FolderEntryDelegate::revealRequested, this, [this](const QModelIndex& index) {
        if (const std::optional<FolderExplorer::Item> item = itemAt(index))
            reveal(*item);
    });
    connect(m_delegate, &FolderEntryDelegate::trashRequested, this, [this](const QModelIndex& index) {
        if (const std::optional<FolderExplorer::Item> item = itemAt(index))
            moveToTrash(*item);
    });
    connect(m_delegate, &FolderEntryDelegate::lockRequested, this, &DiskExplorerView::showLock);
    connect(m_list, &RowListView::menuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { m_list->popUpMenu(rowMenu(index), at); });
    // Another folder: the page shows its top, and the keyboard starts on its
    // first row once it is listed.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_pageScroll->verticalScrollBar()->setValue(0); });
    const auto keepKeyboardRow = [this] {
        if (m_list->hasFocus() && !m_list->currentIndex().isValid() && m_model->rowCount() > 0)
            m_list->selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, keepKeyboardRow);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, keepKeyboardRow);
    m_listCard = new Card(m_list, 4, 14);
    page->addWidget(m_listCard);
}

void DiskExplorerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A folder already listed, or a measurement under way, is shown as it is.
    if (m_explorer.items().isEmpty() && !m_explorer.isMeasuring())
        m_explorer.load();
}

// The page draws its own colour: the scroll area over it is transparent, and
// the page is also shown on its own (previews) where no window paints behind.
void DiskExplorerView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::page.in(this));
}

bool DiskExplorerView::eventFilter(QObject* watched, QEvent* event)
{
    // A click opens a folder; the second click of a double click would land
    // on a row of the folder just opened, so it does nothing.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick)
        return true;
    // The pointing hand over what a click acts on: a folder's row and the row's buttons.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        bool acts = false;
        if (index.isValid()) {
            const FolderEntryModel::Row row = m_model->row(index.row());
            const FolderEntryDelegate::Layout l = FolderEntryDelegate::layout(m_list->visualRect(index), index);
            acts = row.isEnterable || l.reveal.contains(at)
                || (l.accessory.contains(at) && row.accessory == FolderEntryModel::Accessory::trash)
                || (l.accessory.contains(at) && row.accessory == FolderEntryModel::Accessory::lock);
        }
        if (acts)
            m_list->viewport()->setCursor(Qt::PointingHandCursor);
        else
            m_list->viewport()->unsetCursor();
    }
    return QWidget::eventFilter(watched, event);
}

void DiskExplorerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

bool DiskExplorerView::isAtRoot() const
{
    return m_explorer.current() == m_explorer.root();
}

bool DiskExplorerView::canMoveCurrentFolder() const
{
    const QString home = pathOf(m_explorer.root());
    return !PreciousItems::reason(pathOf(m_explorer.current()), home) && FolderExplorer::canMoveToTrash(m_explorer.current(), home);
}

void DiskExplorerView::refresh()
{
    refreshHeader();
    refreshMap();
    refreshList();
    m_withheldNote->setVisible(!m_explorer.withheldPaths().isEmpty());
}

void DiskExplorerView::refreshHeader()
{
    // The button hides while it measures; the keyboard that pressed it moves
    // to the list instead of leaving the page for the next stop in the window.
    if (m_explorer.isMeasuring() && m_refresh->hasFocus())
        m_list->setFocus(Qt::OtherFocusReason);
    m_refresh->setVisible(!m_explorer.isMeasuring());

    // The crumbs: Home, then each folder down to the one shown.
    QList<BreadcrumbTrail::Crumb> crumbs;
    for (const QUrl& url : m_explorer.path())
        crumbs.append(
            {url,
             url == m_explorer.root() ? QStringLiteral("Home") : FileNames::visible(pathOf(url).section(QLatin1Char('/'), -1))});
    m_trail->setCrumbs(crumbs);

    m_total->setText(diskSize(m_explorer.totalBytes()) + QStringLiteral(" in this folder"));
    const bool movingShown = !isAtRoot() && moving() == m_explorer.current();
    m_folderMoving->setVisible(movingShown);
    const bool movable = !isAtRoot() && !movingShown && canMoveCurrentFolder();
    m_moveFolder->setVisible(movable);
    if (movable) {
        m_moveFolder->setToolTip(QStringLiteral("Move all of %1 to the Trash")
                                     .arg(FileNames::visible(pathOf(m_explorer.current()).section(QLatin1Char('/'), -1))));
        // Only a folder measured as it is now is offered with its size.
        m_moveFolder->setEnabled(!m_explorer.isMeasuring() && !moving() && m_explorer.measuredTotal().has_value());
    }
    const QString changed = changedText();
    m_changedLabel->setVisible(!changed.isEmpty());
    m_changedLabel->setText(breakable(changed));
    m_changedLabel->setAccessibleName(changed);
    // A folder moved whole is told of in the folder that held it, where the page goes next.
    m_outcomeLabel->setVisible(m_outcome.has_value() && showsOutcomeFolder());
    m_outcomeLabel->setText(breakable(m_outcome.value_or(QString())));
    m_outcomeLabel->setAccessibleName(m_outcome.value_or(QString()));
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
        // The legend names the home folder's own kinds: elsewhere it is hidden and finds none.
        m_legend->setItems(root ? *items : QList<FolderExplorer::Item> {});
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
        const auto problem = m_explorer.listingProblem();
        if (problem == FolderExplorer::ListingProblem::missing)
            text = QStringLiteral("This folder isn’t there any more.");
        else if (problem == FolderExplorer::ListingProblem::unreadable)
            text = QStringLiteral("Sprylo can’t read this folder.");
        else
            text = QStringLiteral("This folder is empty.");
    }
    m_placeholderText->setText(text);
    m_mapStack->setCurrentWidget(m_placeholder);
}

void DiskExplorerView::refreshList()
{
    m_model->setListing(m_explorer.current(), m_explorer.root(), m_explorer.items(), m_explorer.totalBytes());
    m_model->setMoving(moving());
    placeSpinner();
}

void DiskExplorerView::placeSpinner()
{
    // The entry being checked or moved shows a spinner where its Trash button stands.
    const int row = moving() ? m_model->rowOfUrl(*moving()) : -1;
    const QModelIndex index = row >= 0 ? m_model->index(row) : QModelIndex();
    if (m_spinnerRow.isValid() && m_spinnerRow != index)
        m_list->setIndexWidget(m_spinnerRow, nullptr);
    m_spinnerRow = QPersistentModelIndex();
    if (!index.isValid())
        return;
    if (!m_list->indexWidget(index)) {
        auto* holder = new QWidget;
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(Spacing::none, Spacing::none, FolderEntryDelegate::spinnerRightInset(), Spacing::hairline);
        line->addStretch(1);
        auto* spinner = new ActivitySpinner(14);
        spinner->setAccessibleName(QStringLiteral("Moving to the Trash"));
        spinner->setObjectName(QStringLiteral("spinner"));
        line->addWidget(spinner, 0, Qt::AlignVCenter);
        m_list->setIndexWidget(index, holder);
    }
    m_spinnerRow = index;
}

std::optional<FolderExplorer::Item> DiskExplorerView::itemAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != m_model || index.row() >= m_model->rowCount())
        return std::nullopt;
    return m_model->item(index);
}

void DiskExplorerView::openEntry(const QModelIndex& index)
{
    const std::optional<FolderExplorer::Item> item = itemAt(index);
    if (item && item->isFolder && !item->isWithheld)
        m_explorer.open(item->url());
}

void DiskExplorerView::showLock(const QModelIndex& index, const QRect& lock)
{
    const QString reason = index.data(FolderEntryModel::LockReasonRole).toString();
    if (reason.isEmpty())
        return;
    auto* popover = new PopoverFrame(this);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(Spacing::l, Spacing::l, Spacing::l, Spacing::l);
    column->setSpacing(Spacing::xxs);
    column->addWidget(new TextLabel(QStringLiteral("Can’t be moved to the Trash"),
                                    Fonts::system(TextStyle::callout, QFont::DemiBold), ColorRoles::primary()));
    auto* text = new TextLabel(reason, Fonts::system(TextStyle::callout), ColorRoles::primary());
    text->setWrapping(true);
    text->setFixedWidth(260);
    column->addWidget(text);
    popover->adjustSize();
    // Above the lock, as its popover's arrow edge is at the bottom.
    const QPoint top = m_list->viewport()->mapToGlobal(QPoint(lock.center().x(), lock.top()));
    popover->move(top.x() - popover->width() / 2, top.y() - popover->height() - Spacing::xxs);
    popover->show();
}

QMenu* DiskExplorerView::rowMenu(const QModelIndex& index)
{
    const std::optional<FolderExplorer::Item> item = itemAt(index);
    if (!item)
        return nullptr;
    const FolderEntryModel::Row row = m_model->row(index.row());
    auto* menu = new QMenu(this);
    if (row.isEnterable)
        menu->addAction(QStringLiteral("Open"), this, [this, url = item->url()] { m_explorer.open(url); });
    menu->addAction(QStringLiteral("Show in Folder"), this, [this, entry = *item] { reveal(entry); });
    if (row.accessory == FolderEntryModel::Accessory::lock) {
        const QPersistentModelIndex at(index);
        menu->addAction(QStringLiteral("Why It Can’t Be Moved"), this, [this, at] {
            if (at.isValid())
                showLock(at, FolderEntryDelegate::layout(m_list->visualRect(at), at).accessory.toAlignedRect());
        });
    } else if (row.accessory != FolderEntryModel::Accessory::none) {
        QAction* trash = menu->addAction(QStringLiteral("Move to Trash"), this, [this, entry = *item] { moveToTrash(entry); });
        trash->setEnabled(row.accessory == FolderEntryModel::Accessory::trash);
    }
    return menu;
}

std::optional<DiskExplorerView::RowParts> DiskExplorerView::rowParts(const QUrl& url) const
{
    const int row = m_model->rowOfUrl(url);
    if (row < 0)
        return std::nullopt;
    const QModelIndex index = m_model->index(row);
    const FolderEntryModel::Row r = m_model->row(row);
    const QRect rect = m_list->visualRect(index);
    const FolderEntryDelegate::Layout l = FolderEntryDelegate::layout(rect, index);
    RowParts parts;
    parts.index = index;
    parts.rect = rect;
    parts.title = r.title;
    parts.detail = r.detail.value_or(QString());
    parts.sizeText = r.sizeText;
    if (r.accessory == FolderEntryModel::Accessory::trash || r.accessory == FolderEntryModel::Accessory::trashDisabled)
        parts.trashButton = l.accessory.toAlignedRect();
    parts.isTrashEnabled = r.accessory == FolderEntryModel::Accessory::trash;
    parts.revealButton = l.reveal.toAlignedRect();
    parts.lockReason = r.lockReason;
    if (r.lockReason)
        parts.lockBadge = l.accessory.toAlignedRect();
    parts.showsSpinner = m_spinnerRow.isValid() && m_spinnerRow == index && m_list->indexWidget(index);
    parts.isOpenable = r.isEnterable;
    return parts;
}

QStringList DiskExplorerView::crumbs() const
{
    QStringList titles;
    for (const BreadcrumbTrail::Crumb& crumb : m_trail->crumbs())
        titles << crumb.title;
    return titles;
}

QList<RowButton*> DiskExplorerView::crumbButtons() const
{
    return m_trail->shownButtons();
}

QString DiskExplorerView::totalText() const
{
    return m_total->text();
}
QAbstractButton* DiskExplorerView::refreshButton() const
{
    return m_refresh->isHidden() ? nullptr : m_refresh;
}
StandardButton* DiskExplorerView::moveFolderButton() const
{
    return m_moveFolder->isHidden() ? nullptr : m_moveFolder;
}
bool DiskExplorerView::isShowingFolderMoving() const
{
    return !m_folderMoving->isHidden();
}
FolderTreemap* DiskExplorerView::treemap() const
{
    return m_mapStack->currentWidget() == m_mapPage ? m_treemap : nullptr;
}
QString DiskExplorerView::placeholderText() const
{
    return m_mapStack->currentWidget() == m_placeholder ? m_placeholderText->text() : QString();
}
bool DiskExplorerView::showsLegend() const
{
    return treemap() && !m_legend->isHidden();
}
bool DiskExplorerView::showsWithheldNote() const
{
    return !m_withheldNote->isHidden();
}

QByteArray DiskExplorerView::shownFolder() const
{
    QByteArray shown = FileNames::nativePath(m_explorer.current());
    while (shown.size() > 1 && shown.endsWith('/'))
        shown.chop(1);
    return shown;
}

bool DiskExplorerView::showsOutcomeFolder() const
{
    return shownFolder() == m_outcomeFolder;
}

QString DiskExplorerView::outcomeText() const
{
    return m_outcomeLabel->isHidden() ? QString() : m_outcomeLabel->accessibleName();
}

QString DiskExplorerView::changedText() const
{
    const std::optional<QUrl>& changed = m_explorer.changedEntry();
    if (!changed)
        return {};
    return QStringLiteral("“%1” changed after Sprylo listed it, so Sprylo listed this folder again.")
        .arg(FileNames::visible(changed->fileName()));
}

void DiskExplorerView::reveal(const FolderExplorer::Item& item)
{
    // Only what was listed is shown: an entry replaced since (by a link
    // leading elsewhere, say) is not, and its folder is listed again.
    m_explorer.checkUnchanged(item, [self = QPointer<DiskExplorerView>(this), path = pathOf(item.url())](bool unchanged) {
        if (self && unchanged)
            FileManager::reveal(path);
    });
}

std::optional<QString> DiskExplorerView::confirmationNote(const FolderExplorer::Item& item)
{
    // The desktop's Trash asks no permission, so only a hidden name, or a
    // file that keeps its space under another name, needs a word.
    QStringList notes;
    if (item.links > 1)
        notes << QStringLiteral("It has other names on the disk, so moving it frees nothing until they go too.");
    if (item.name.startsWith(QLatin1Char('.')))
        notes << QStringLiteral("Its name starts with a dot, so it’s hidden in the Trash. Press Ctrl+H there to see it.");
    if (notes.isEmpty())
        return std::nullopt;
    return notes.join(QLatin1Char(' '));
}

QString DiskExplorerView::movedText(const QString& name, uint64_t bytes)
{
    QString text = QStringLiteral("Moved %1 (%2) to the Trash. Put it back from the Trash in your file manager until you empty it.")
                       .arg(FileNames::visible(name), diskSize(bytes));
    if (name.startsWith(QLatin1Char('.')))
        text += QStringLiteral(" It’s hidden there because its name starts with a dot: in the Trash, press Ctrl+H to see it.");
    return text;
}

void DiskExplorerView::moveToTrash(const FolderExplorer::Item& item, std::function<void(bool moved)> done)
{
    // The explorer checks and moves; the page asks in between and tells the
    // end. Once the page is gone, nothing of it or of `done` is called.
    m_explorer.prepareMove(item, [self = QPointer<DiskExplorerView>(this), done](const FolderExplorer::MoveCheck& check) {
        const auto finish = [done](bool moved) {
            if (done)
                done(moved);
        };
        if (!self)
            return;
        // Busy, or no longer what was listed (the page says so, over the folder listed again).
        if (check.isBusy || check.changed) {
            finish(false);
            return;
        }
        if (check.refusal) {
            Alert alert;
            alert.message = QStringLiteral("“%1” can’t be moved right now").arg(FileNames::visible(check.item.name));
            alert.informativeText = sentenceCase(*check.refusal);
            alert.style = Alert::Style::warning;
            alert.buttons = {QStringLiteral("OK")};
            AlertPresenter::current().run(alert);
            finish(false);
            return;
        }
        // The question says what the move frees, by the rule its result is
        // measured by: a file with other names frees nothing.
        if (!check.item.bytes
            || !TrashConfirmation::confirm(pathOf(check.item.url()), check.item.freedBytes(), check.syncedFolder,
                                           confirmationNote(check.item))) {
            finish(false);
            return;
        }
        if (!self)
            return;
        self->m_explorer.commitMove(
            check,
            [self, name = check.item.name, url = check.item.url(), finish](const std::optional<TrashService::Outcome>& outcome) {
                if (!self)
                    return;
                const QByteArray item = FileNames::nativePath(url);
                self->m_outcomeFolder = item.left(std::max<qsizetype>(item.lastIndexOf('/'), 1));
                // The page was taken above the item's folder already (a
                // folder on the way changed): it says the end there.
                const QByteArray shown = self->shownFolder();
                if (!self->showsOutcomeFolder() && self->m_explorer.changedEntry()
                    && self->m_outcomeFolder.startsWith(shown == "/" ? shown : shown + '/'))
                    self->m_outcomeFolder = shown;
                const bool moved = outcome && outcome->movedCount > 0;
                if (moved)
                    self->m_outcome = movedText(name, outcome->movedBytes);
                else if (outcome)
                    self->m_outcome = outcome->failures.isEmpty()
                        ? QStringLiteral("Couldn’t move %1 to the Trash.").arg(FileNames::visible(name))
                        : outcome->failures.first();
                self->refreshHeader();
                finish(moved);
            });
    });
}

void DiskExplorerView::moveCurrentFolderToTrash(std::function<void()> done)
{
    const QList<QUrl>& path = m_explorer.path();
    const QUrl parent = path.size() >= 2 ? path[path.size() - 2] : m_explorer.root();
    moveToTrash(m_explorer.shownFolder(), [this, parent, done](bool moved) {
        // The folder left the listings when the storage model said it left the disk.
        if (moved)
            m_explorer.goBack(parent);
        if (done)
            done();
    });
}

} // namespace sprylo
