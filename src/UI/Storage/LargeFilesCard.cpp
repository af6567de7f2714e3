/*
 * Builds the card that starts a home folder scan, shows its progress and lists the large files and
 * duplicates it found. The constructor creates the widgets once and connects them to the storage
 * model, the scan controller and the engine; from then on their signals call the refresh methods,
 * which set texts and visibility from the current state. User actions change the engine, the scan
 * controller or the selection link and not the labels directly. File rows pass from the scan
 * result through shownFiles() into the list model, and ticks go through the selection link.
 */
#include "UI/Storage/LargeFilesCard.h"

#include "Core/ByteFormat.h"
#include "Core/RelativeDate.h"
#include "Platform/FileManager.h"
#include "UI/Components/Rows/RowListView.h"
#include "UI/Components/Widgets/ActivitySpinner.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/DropDown.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/InfoTitle.h"
#include "UI/Components/Widgets/InkLinkButton.h"
#include "UI/Components/Widgets/PopoverFrame.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/FileRowDelegate.h"
#include "UI/Storage/LargeFilesModel.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StoragePaths.h"
#include "UI/Storage/TrashStatusRole.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

// The explanation opened by "Include them": why the folders were left out,
// the four points, and the way to the settings.
class SkippedFoldersPopover : public PopoverFrame {
public:
    // Lays out a heading, one title and wrapped text per explanation point, and a button that puts
    // the grant command on the clipboard. The command is copied and not run here.
    explicit SkippedFoldersPopover(QWidget* owner)
        : PopoverFrame(owner)
    {
        setFixedWidth(380);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
        column->setSpacing(Spacing::l);
        column->addWidget(new TextLabel(QStringLiteral("Sprylo needs your home folder to look in these folders"),
                                        Fonts::system(TextStyle::body, QFont::DemiBold), ColorRoles::primary()));
        auto* points = new QVBoxLayout;
        points->setSpacing(Spacing::s);
        for (const auto& [title, text] : FullDiskAccessExplanation::points()) {
            auto* entry = new QVBoxLayout;
            entry->setSpacing(Spacing::hairline);
            entry->addWidget(new TextLabel(title, Fonts::system(TextStyle::footnote, QFont::DemiBold), ColorRoles::primary()));
            auto* body = new TextLabel(text, Fonts::system(TextStyle::footnote), ColorRoles::secondary());
            body->setWrapping(true);
            entry->addWidget(body);
            points->addLayout(entry);
        }
        column->addLayout(points);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* copy = new StandardButton(QStringLiteral("Copy Command"), StandardButton::ControlSize::regular);
        copy->setToolTip(FullDiskAccessExplanation::grantCommand());
        // Return triggers the copy, so the popover can be used without the pointer.
        copy->setShortcut(QKeySequence(Qt::Key_Return));
        connect(copy, &QAbstractButton::clicked, this,
                [] { QGuiApplication::clipboard()->setText(FullDiskAccessExplanation::grantCommand()); });
        buttons->addWidget(copy);
        column->addLayout(buttons);
    }
};

// Builds the lock, sentence and link as one parentless row; the caller's layout gives it a parent.
// The card hides or shows the row as a whole.
QWidget* makeSkippedFoldersNote()
{
    auto* note = new QWidget;
    note->setObjectName(QStringLiteral("skippedFoldersNote"));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::s);
    auto* lock = new SymbolView(QStringLiteral("lock"), 11.5, ColorRoles::secondary());
    lock->setAccessibleName(QString());
    row->addWidget(lock, 0, Qt::AlignVCenter);
    row->addWidget(new TextLabel(QStringLiteral("Desktop, Documents and Downloads weren’t searched."),
                                 Fonts::system(TextStyle::callout), ColorRoles::secondary()),
                   0, Qt::AlignVCenter);
    auto* include = new InkLinkButton(QStringLiteral("Include them"));
    include->setSystemLinkStyle(11.5);
    // The link is both sender and context, so the lambda cannot run after the link is gone. Each
    // click creates a new popover placed below the link.
    QObject::connect(include, &QAbstractButton::clicked, include,
                     [include] { (new SkippedFoldersPopover(include))->showBelow(include); });
    row->addWidget(include, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return note;
}

} // namespace

// ---- LargeFilesCard ---------------------------------------------------------

LargeFilesCard::LargeFilesCard(const StorageParts& storage, bool showsSkippedFoldersNote, QWidget* parent)
    : QWidget(parent)
    , m_storage(storage)
    , m_showsNote(showsSkippedFoldersNote)
{
    // Builds header, progress row and result blocks in that order, then connects the signals, and
    // finally refreshes, so the refresh methods can rely on every widget and the list model being
    // there.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);
    outer->addWidget(new Card(content, Spacing::xxl, 14));

    auto* header = new QHBoxLayout;
    auto* title = new InfoTitle(QStringLiteral("Large files"),
                                QStringLiteral("Your own files, largest first. The scan reads your home folder once; app "
                                               "data in hidden folders such as ~/.local is measured but never listed as "
                                               "a large file."),
                                Fonts::system(TextStyle::headline, QFont::DemiBold));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* larger = new TextLabel(QStringLiteral("Larger than"), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    header->addWidget(larger, 0, Qt::AlignVCenter);
    m_threshold = new DropDown;
    m_threshold->setFont(Fonts::system(TextStyle::footnote));
    m_threshold->setAccessibleName(QStringLiteral("Larger than"));
    m_threshold->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Entries are added in the order of allLargeFileThresholds(), because both the handler below
    // and refreshHeader() translate between sizes and entries by index. Sorting or filtering the
    // entries here alone would select the wrong size.
    for (const StorageEngine::LargeFileThreshold t : StorageEngine::allLargeFileThresholds())
        m_threshold->addItem(ByteFormat::diskBytes(static_cast<uint64_t>(t)), QVariant::fromValue(static_cast<qulonglong>(t)));
    // activated is sent for a choice by the user and not for setCurrentIndex(), so refreshHeader()
    // can set the entry without writing back to the engine.
    connect(m_threshold, &QComboBox::activated, this,
            [this](int index) { m_storage.engine.setLargeFileThreshold(StorageEngine::allLargeFileThresholds().value(index)); });
    header->addWidget(m_threshold, 0, Qt::AlignVCenter);
    m_cancel = new StandardButton(QStringLiteral("Cancel"), StandardButton::ControlSize::small);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_storage.homeScans.cancel(); });
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_scan = new PrimaryButton(QString(), nullptr, PrimaryButton::ControlSize::small);
    connect(m_scan, &QAbstractButton::clicked, this, [this] {
        // A new scan starts with the collapsed list, even if the previous result was expanded.
        m_showsAll = false;
        m_storage.engine.scanHomeFolder();
    });
    header->addWidget(m_scan, 0, Qt::AlignVCenter);
    // Cancel stands in for the scan button while the scan runs.
    FocusOrder::pairStandIn(m_scan, m_cancel);
    column->addLayout(header);

    // While a scan runs: its progress.
    m_progressRow = new QWidget;
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    progress->setSpacing(Spacing::m);
    progress->addWidget(new ActivitySpinner(16), 0, Qt::AlignVCenter);
    m_progress = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)), ColorRoles::secondary());
    progress->addWidget(m_progress, 1, Qt::AlignVCenter);
    column->addWidget(m_progressRow);

    // After it: the result's blocks.
    m_result = new QWidget;
    auto* blocks = new QVBoxLayout(m_result);
    blocks->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    blocks->setSpacing(Spacing::l);
    m_summary = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    blocks->addWidget(m_summary);
    m_limit = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    m_limit->setWrapping(true);
    blocks->addWidget(m_limit);
    m_note = makeSkippedFoldersNote();
    blocks->addWidget(m_note);
    // Starts without groups; refreshBody() fills it from the model and hides it while there are
    // none.
    m_duplicates = new DuplicatesSection({}, storage);
    blocks->addWidget(m_duplicates);
    m_noFiles = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_noFiles->setWrapping(true);
    blocks->addWidget(m_noFiles);
    m_narrowerScan = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    m_narrowerScan->setWrapping(true);
    blocks->addWidget(m_narrowerScan);

    // The order matters here: the link takes the model, and the delegate takes the link, so each
    // must exist before the next is built.
    m_model = new LargeFilesModel(storage.trashRuns, storage.engine.clock(), this);
    m_link = new SelectionLink(storage, m_model, this);
    m_list = new RowListView;
    // Lets the view assume one height for its rows instead of measuring each one, which matters
    // for long lists. A delegate with rows of differing heights would break this.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_link->attachTickable(m_list);
    m_delegate = new FileRowDelegate(FileRowDelegate::Kind::largeFile, *m_link, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setAccessibleName(QStringLiteral("Large files"));
    blocks->addWidget(m_list);
    // Ticks and reveals can come from the delegate or from the view itself. Both lead to the same
    // two methods, so their checks hold for either path.
    connect(m_delegate, &FileRowDelegate::tickRequested, this, &LargeFilesCard::tick);
    connect(m_list, &RowListView::tickRequested, this, &LargeFilesCard::tick);
    connect(m_delegate, &FileRowDelegate::revealRequested, this, &LargeFilesCard::reveal);
    connect(m_list, &RowListView::openRequested, this, &LargeFilesCard::reveal);
    connect(m_list, &RowListView::menuRequested, this, [this](const QModelIndex& index, const QPoint& at) {
        auto* menu = new QMenu(m_list);
        // The list may change while the menu is open. A persistent index follows its row as rows
        // move and turns invalid when the row is removed, and tick() and reveal() ignore an
        // invalid index. A plain index could point to another file by then.
        const QPersistentModelIndex row(index);
        menu->addAction(m_link->state(index) == SelectionBox::State::all ? QStringLiteral("Deselect") : QStringLiteral("Select"),
                        this, [this, row] { tick(row); });
        menu->addAction(QStringLiteral("Show in Folder"), this, [this, row] { reveal(row); });
        m_list->popUpMenu(menu, at);
    });
    // The selection lives in the link's own selection model, so the viewport is told to repaint
    // when it changes. qOverload picks the update() without arguments, and the signal's arguments
    // are dropped.
    connect(m_link->selectionModel(), &QItemSelectionModel::selectionChanged, m_list->viewport(), qOverload<>(&QWidget::update));

    m_showAllButton = new InkLinkButton(QString(), nullptr, TextStyle::callout);
    connect(m_showAllButton, &QAbstractButton::clicked, this, &LargeFilesCard::toggleShowsAll);
    blocks->addWidget(m_showAllButton, 0, Qt::AlignLeft);
    column->addWidget(m_result);

    // The scan result and the scanning state affect both the header's buttons and the body, so
    // those signals refresh both. A change of duplicates touches the body alone, and progress
    // touches just one label.
    const auto refreshAll = [this] {
        refreshHeader();
        refreshBody();
    };
    // Files that left the lists leave their rows first; the lists' own
    // signals then find the rows as they are.
    connect(&storage.model, &StorageModel::itemsLeft, this, [this](const QSet<ItemUrl>& urls) {
        m_model->removeFiles(urls);
        m_duplicates->removeFiles(urls);
    });
    connect(&storage.model, &StorageModel::homeScanChanged, this, refreshAll);
    connect(&storage.model, &StorageModel::duplicatesChanged, this, &LargeFilesCard::refreshBody);
    connect(&storage.homeScans, &HomeScanController::isScanningChanged, this, refreshAll);
    connect(&storage.homeScans, &HomeScanController::progressChanged, this, &LargeFilesCard::refreshProgress);
    connect(&storage.engine, &StorageEngine::largeFileThresholdChanged, this, [this] {
        refreshHeader();
        refreshBody();
    });
    // No signal has arrived yet, so the first state is read here.
    refreshHeader();
    refreshBody();
}

void LargeFilesCard::setShowsSkippedFoldersNote(bool shows)
{
    // An unchanged value returns early and spares the list model a reset of its files.
    if (shows == m_showsNote)
        return;
    m_showsNote = shows;
    refreshBody();
}

void LargeFilesCard::toggleShowsAll()
{
    // The flag takes effect through refreshBody(), which passes it to the model and rewords the
    // button.
    m_showsAll = !m_showsAll;
    refreshBody();
}

TextLabel* LargeFilesCard::progressLabel() const
{
    // isHidden() reports the widget's own flag, so the answer is right even before the card is on
    // screen, where isVisible() would be false. The accessors below use it for the same reason.
    return m_progressRow->isHidden() ? nullptr : m_progress;
}

TextLabel* LargeFilesCard::summaryLabel() const
{
    return m_result->isHidden() ? nullptr : m_summary;
}

QWidget* LargeFilesCard::skippedFoldersNote() const
{
    // Both flags are checked, because a block keeps its own flag from the last refresh while the
    // result container around it is hidden. The accessors that follow do the same.
    return m_result->isHidden() || m_note->isHidden() ? nullptr : m_note;
}

DuplicatesSection* LargeFilesCard::duplicates() const
{
    return m_result->isHidden() || m_duplicates->isHidden() ? nullptr : m_duplicates;
}

TextLabel* LargeFilesCard::noFilesLabel() const
{
    return m_result->isHidden() || m_noFiles->isHidden() ? nullptr : m_noFiles;
}

TextLabel* LargeFilesCard::limitLabel() const
{
    return m_result->isHidden() || m_limit->isHidden() ? nullptr : m_limit;
}

TextLabel* LargeFilesCard::narrowerScanLabel() const
{
    return m_result->isHidden() || m_narrowerScan->isHidden() ? nullptr : m_narrowerScan;
}

InkLinkButton* LargeFilesCard::showAllButton() const
{
    return m_result->isHidden() || m_showAllButton->isHidden() ? nullptr : m_showAllButton;
}

QString LargeFilesCard::summary(const HomeScanResult& result)
{
    // Counts follow the user's locale. With 3 unreadable folders the text ends in " · 3 folders
    // couldn’t be read", with 1 it uses the singular wording, and with 0 nothing is added.
    QString text = QLocale().toString(static_cast<qlonglong>(result.scannedFileCount)) + QStringLiteral(" files, ")
        + ByteFormat::diskBytes(result.scannedBytes) + QStringLiteral(" in your home folder");
    // Folders that could not be read are said, so the totals are not taken as whole.
    if (result.unmeasuredFolderCount == 1)
        text += QStringLiteral(" · 1 folder couldn’t be read");
    else if (result.unmeasuredFolderCount > 1)
        text += QStringLiteral(" · ") + QLocale().toString(static_cast<qlonglong>(result.unmeasuredFolderCount))
            + QStringLiteral(" folders couldn’t be read");
    return text;
}

QString LargeFilesCard::progressText(const HomeFolderScanner::Progress& progress)
{
    // The figures are a running count without a total, so the text gives no percentage.
    return QLocale().toString(static_cast<qlonglong>(progress.fileCount)) + QStringLiteral(" files · ")
        + ByteFormat::diskBytes(progress.bytes) + QStringLiteral(" measured");
}

QString LargeFilesCard::noFilesText(uint64_t threshold)
{
    return QStringLiteral("No files larger than ") + ByteFormat::diskBytes(threshold) + QLatin1Char('.');
}

QString LargeFilesCard::narrowerScanText(uint64_t scanned, uint64_t chosen)
{
    return QStringLiteral("The last scan looked for files larger than ") + ByteFormat::diskBytes(scanned)
        + QStringLiteral(". Scan again to find those larger than ") + ByteFormat::diskBytes(chosen) + QLatin1Char('.');
}

// Returns no text while the number of qualifying files is at or below the listing limit. One file
// more and the sentence names both numbers, so the list is not taken as complete.
std::optional<QString> LargeFilesCard::limitText(const HomeScanResult& result)
{
    if (result.qualifiedFileCount <= HomeFolderScanner::largestListed)
        return std::nullopt;
    const QLocale locale;
    return QStringLiteral("Only the ") + locale.toString(HomeFolderScanner::largestListed) + QStringLiteral(" largest of the ")
        + locale.toString(static_cast<qlonglong>(result.qualifiedFileCount)) + QStringLiteral(" files larger than ")
        + ByteFormat::diskBytes(result.minimumFileBytes) + QStringLiteral(" are listed and searched for exact copies.");
}

// Filters the stored result without a new scan and keeps its order. With files of 700, 500 and 300
// MB and a chosen size of 500 MB, the first two stay, since a file of exactly the chosen size
// counts. A choice below the scanned size cannot add files, as the result holds none that small.
QList<LargeFile> LargeFilesCard::shownFiles(const HomeScanResult& result, StorageEngine::LargeFileThreshold chosen)
{
    const uint64_t smallest = static_cast<uint64_t>(chosen);
    QList<LargeFile> files;
    for (const LargeFile& file : result.largeFiles)
        if (file.size() >= smallest)
            files << file;
    return files;
}

void LargeFilesCard::refreshHeader()
{
    const bool scanning = m_storage.homeScans.isScanning();
    // indexOf() gives -1 for a size that is not in the list, which leaves the drop-down without a
    // current entry.
    m_threshold->setCurrentIndex(
        static_cast<int>(StorageEngine::allLargeFileThresholds().indexOf(m_storage.engine.largeFileThreshold())));
    // The size stays fixed while a scan runs, so it cannot change under the scan.
    m_threshold->setEnabled(!scanning);
    m_cancel->setVisible(scanning);
    m_scan->setVisible(!scanning);
    // The presence of an earlier result decides the wording, which is why a new result has to
    // refresh the header too.
    m_scan->setText(m_storage.model.homeScan() ? QStringLiteral("Scan Again") : QStringLiteral("Scan Home Folder"));
    m_scan->updateGeometry();
}

void LargeFilesCard::refreshProgress()
{
    const auto& progress = m_storage.homeScans.progress();
    // Progress is absent until the scan reports its first figures; the row then shows a starting
    // text instead of zeros.
    m_progress->setText(progress ? progressText(*progress) : QStringLiteral("Starting…"));
}

// Derives the whole body from the scan state, the result, the duplicates, the chosen size and the
// two display flags. It can be called at any time and in any order with the other refresh methods,
// because it keeps nothing from the previous call.
void LargeFilesCard::refreshBody()
{
    const bool scanning = m_storage.homeScans.isScanning();
    const auto& result = m_storage.model.homeScan();
    m_progressRow->setVisible(scanning);
    if (scanning)
        refreshProgress();
    m_result->setVisible(!scanning && result.has_value());
    if (scanning || !result) {
        // The rows are dropped while the result is hidden, so the list does not hold on to files
        // of an earlier scan. The labels keep their old texts, which stay out of sight with their
        // container.
        m_model->setFiles({}, false);
        return;
    }
    m_summary->setText(summary(*result));
    const std::optional<QString> limit = limitText(*result);
    m_limit->setText(limit.value_or(QString()));
    m_limit->setVisible(limit.has_value());
    m_note->setVisible(result->unreadableFolderCount >= 1 && m_showsNote);
    // The list covers the larger of the chosen size and the one scanned for:
    // below the scan's, nothing smaller was looked for, so "no files" is only
    // said of the sizes the scan covered.
    const uint64_t chosen = static_cast<uint64_t>(m_storage.engine.largeFileThreshold());
    QList<DuplicateGroup> groups;
    // Files in a group are exact copies and so share one size; the first stands for the group. The
    // empty check has to come before first(), which needs an element.
    for (const DuplicateGroup& group : m_storage.model.duplicates())
        if (!group.files.isEmpty() && group.files.first().size() >= chosen)
            groups << group;
    m_duplicates->setGroups(groups);
    m_duplicates->setVisible(!groups.isEmpty());
    const QList<LargeFile> files = shownFiles(*result, m_storage.engine.largeFileThreshold());
    // After a scan for 500 MB with 100 MB chosen, this names 500 MB and the hint below is shown.
    // After a scan for 100 MB with 500 MB chosen, it names 500 MB and the hint stays hidden.
    m_noFiles->setText(noFilesText(std::max(chosen, result->minimumFileBytes)));
    m_noFiles->setVisible(files.isEmpty());
    m_narrowerScan->setText(narrowerScanText(result->minimumFileBytes, chosen));
    m_narrowerScan->setVisible(chosen < result->minimumFileBytes);
    // The model gets the full filtered list along with the flag, so expanding or collapsing needs
    // no new scan.
    m_model->setFiles(files, m_showsAll);
    m_list->setVisible(!files.isEmpty());
    // A list of exactly collapsedCount files has nothing more to show, so the button appears from
    // one file above that.
    m_showAllButton->setVisible(files.size() > collapsedCount);
    m_showAllButton->setText(m_showsAll ? QStringLiteral("Show fewer")
                                        : QStringLiteral("Show all ") + QString::number(files.size()));
    // The text changes length between the two wordings, so the layout is asked to measure the
    // button again.
    m_showAllButton->updateGeometry();
}

void LargeFilesCard::tick(const QModelIndex& index)
{
    // The trash status is checked when the tick arrives, not when the row was drawn or the menu
    // opened. A row whose status takes no clicks keeps its selection as it is.
    if (index.isValid() && SelectionBox::takesClicks(trashStatus(index), false))
        m_link->toggle(index);
}

void LargeFilesCard::reveal(const QModelIndex& index)
{
    // The address is read from the model at this moment, so the index must still be valid; an
    // index whose row has left the list does nothing.
    if (index.isValid())
        FileManager::reveal(ItemUrl::of(index.data(SelectionLink::UrlRole)).toLocalFile());
}

} // namespace sprylo
