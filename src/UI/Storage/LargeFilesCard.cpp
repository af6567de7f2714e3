#include "UI/Storage/LargeFilesCard.h"

#include "Core/ByteFormat.h"
#include "UI/Components/ActivitySpinner.h"
#include "UI/Components/Card.h"
#include "UI/Components/InfoTitle.h"
#include "UI/Components/InkLinkButton.h"
#include "UI/Components/PopoverFrame.h"
#include "UI/Components/PrimaryButton.h"
#include "Core/RelativeDate.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DuplicatesSection.h"
#include "UI/Storage/FileIconView.h"
#include "UI/Components/FullDiskAccessExplanation.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Components/StandardButton.h"
#include "UI/Storage/StoragePaths.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

QFont tabular(double size, QFont::Weight weight = QFont::Normal)
{
    return Fonts::withTabularDigits(Fonts::system(size, weight));
}

// The explanation opened by "Include them": why the folders were left out,
// the four points, and the way to the settings.
class SkippedFoldersPopover : public PopoverFrame {
public:
    explicit SkippedFoldersPopover(QWidget* owner) : PopoverFrame(owner)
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
        copy->setShortcut(QKeySequence(Qt::Key_Return));
        connect(copy, &QAbstractButton::clicked, this,
                [] { QGuiApplication::clipboard()->setText(FullDiskAccessExplanation::grantCommand()); });
        buttons->addWidget(copy);
        column->addLayout(buttons);
    }
};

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
    row->addWidget(new TextLabel(QStringLiteral("Desktop, Documents and Downloads weren’t searched."), Fonts::system(TextStyle::callout),
                                 ColorRoles::secondary()),
                   0, Qt::AlignVCenter);
    auto* include = new InkLinkButton(QStringLiteral("Include them"));
    include->setSystemLinkStyle(11.5);
    QObject::connect(include, &QAbstractButton::clicked, include, [include] {
        (new SkippedFoldersPopover(include))->showBelow(include);
    });
    row->addWidget(include, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return note;
}

} // namespace

// ---- LargeFileRow -----------------------------------------------------------

LargeFileRow::LargeFileRow(const LargeFile& file, StorageEngine& storage, QWidget* parent)
    : HoverFileRow(parent), m_file(file)
{
    const QString path = file.url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::s, Spacing::xxs, Spacing::s, Spacing::xxs);
    row->setSpacing(Spacing::m);
    m_box = new SelectionBox({file.url}, QStringLiteral("Select ") + name, storage, this);
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    row->addWidget(new FileIconView(path, 22, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    auto* nameLabel = new TextLabel(name, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), this);
    nameLabel->setElided(true, Qt::ElideMiddle);
    texts->addWidget(nameLabel);
    auto* folder = new TextLabel(StoragePaths::tilde(QFileInfo(path).absolutePath()), Fonts::system(TextStyle::caption),
                                 ColorRoles::secondary(), this);
    folder->setElided(true, Qt::ElideLeft);
    texts->addWidget(folder);
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::l);
    m_reveal = new RevealButton({path}, QStringLiteral("Show ") + name + QStringLiteral(" in your file manager"),
                                QStringLiteral("Show in Folder"), this);
    setRevealButton(m_reveal);
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);
    m_lastUsed = new TextLabel(lastUsedText(file), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    m_lastUsed->setFixedWidth(150);
    m_lastUsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lastUsed->setToolTip(lastUsedToolTip(file));
    row->addWidget(m_lastUsed, 0, Qt::AlignVCenter);
    auto* size = new TextLabel(ByteFormat::diskBytes(file.bytes), tabular(TextStyle::callout, QFont::DemiBold), ColorRoles::primary(), this);
    size->setFixedWidth(72);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(size, 0, Qt::AlignVCenter);
}

QString LargeFileRow::lastUsedText(const LargeFile& file)
{
    if (file.lastOpenedDate)
        return QStringLiteral("Opened ") + RelativeDate::string(*file.lastOpenedDate);
    return QStringLiteral("Modified ") + RelativeDate::string(file.modificationDate);
}

QString LargeFileRow::lastUsedToolTip(const LargeFile& file)
{
    if (file.lastOpenedDate)
        return QStringLiteral("When the file was last opened, from your desktop’s recent files.");
    return QStringLiteral("Your desktop has no record of this file being opened, so this is when it was last modified.");
}

// ---- LargeFilesCard ---------------------------------------------------------

LargeFilesCard::LargeFilesCard(StorageEngine& storage, bool showsSkippedFoldersNote, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_showsNote(showsSkippedFoldersNote)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_column->setSpacing(Spacing::l);
    outer->addWidget(new Card(content, 16, 14));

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
    m_threshold = new QComboBox;
    m_threshold->setFont(Fonts::system(TextStyle::footnote));
    m_threshold->setAccessibleName(QStringLiteral("Larger than"));
    m_threshold->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const StorageEngine::LargeFileThreshold t : StorageEngine::allLargeFileThresholds())
        m_threshold->addItem(ByteFormat::diskBytes(static_cast<uint64_t>(t)), QVariant::fromValue(static_cast<qulonglong>(t)));
    connect(m_threshold, &QComboBox::activated, this, [this](int index) {
        m_storage.setLargeFileThreshold(StorageEngine::allLargeFileThresholds().value(index));
    });
    header->addWidget(m_threshold, 0, Qt::AlignVCenter);
    m_cancel = new StandardButton(QStringLiteral("Cancel"), StandardButton::ControlSize::small);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_storage.cancelHomeScan(); });
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_scan = new PrimaryButton(QString(), nullptr, PrimaryButton::ControlSize::small);
    connect(m_scan, &QAbstractButton::clicked, this, [this] {
        m_showsAll = false;
        m_storage.scanHomeFolder();
    });
    header->addWidget(m_scan, 0, Qt::AlignVCenter);
    m_column->addLayout(header);

    connect(&storage, &StorageEngine::isScanningHomeChanged, this, [this] {
        refreshHeader();
        refreshBody();
    });
    connect(&storage, &StorageEngine::homeScanChanged, this, [this] {
        refreshHeader();
        refreshBody();
    });
    connect(&storage, &StorageEngine::duplicatesChanged, this, &LargeFilesCard::refreshBody);
    connect(&storage, &StorageEngine::homeScanProgressChanged, this, &LargeFilesCard::refreshProgress);
    connect(&storage, &StorageEngine::largeFileThresholdChanged, this, [this] {
        refreshHeader();
        if (m_noFiles)
            m_noFiles->setText(noFilesText(m_storage.largeFileThreshold()));
    });
    refreshHeader();
    refreshBody();
}

void LargeFilesCard::setShowsSkippedFoldersNote(bool shows)
{
    if (shows == m_showsNote)
        return;
    m_showsNote = shows;
    refreshBody();
}

void LargeFilesCard::toggleShowsAll()
{
    m_showsAll = !m_showsAll;
    refreshBody();
}

QString LargeFilesCard::summary(const HomeScanResult& result)
{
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
    return QLocale().toString(static_cast<qlonglong>(progress.fileCount)) + QStringLiteral(" files · ")
        + ByteFormat::diskBytes(progress.bytes) + QStringLiteral(" measured");
}

QString LargeFilesCard::noFilesText(StorageEngine::LargeFileThreshold threshold)
{
    return QStringLiteral("No files larger than ") + ByteFormat::diskBytes(static_cast<uint64_t>(threshold)) + QLatin1Char('.');
}

void LargeFilesCard::refreshHeader()
{
    const bool scanning = m_storage.isScanningHome();
    m_threshold->setCurrentIndex(
        static_cast<int>(StorageEngine::allLargeFileThresholds().indexOf(m_storage.largeFileThreshold())));
    m_threshold->setEnabled(!scanning);
    m_cancel->setVisible(scanning);
    m_scan->setVisible(!scanning);
    m_scan->setText(m_storage.homeScan() ? QStringLiteral("Scan Again") : QStringLiteral("Scan Home Folder"));
    m_scan->updateGeometry();
}

void LargeFilesCard::refreshProgress()
{
    if (!m_progress)
        return;
    const auto& progress = m_storage.homeScanProgress();
    m_progress->setText(progress ? progressText(*progress) : QStringLiteral("Starting…"));
}

void LargeFilesCard::refreshBody()
{
    // Later: the button that asked for this may be inside the old body.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_progress = m_summary = m_noFiles = nullptr;
    m_note = nullptr;
    m_duplicates = nullptr;
    m_rows.clear();
    m_showAllButton = nullptr;

    if (m_storage.isScanningHome()) {
        m_body = new QWidget;
        auto* row = new QHBoxLayout(m_body);
        row->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
        row->setSpacing(Spacing::m);
        row->addWidget(new ActivitySpinner(16), 0, Qt::AlignVCenter);
        m_progress = new TextLabel(QString(), tabular(TextStyle::callout), ColorRoles::secondary());
        row->addWidget(m_progress, 1, Qt::AlignVCenter);
        refreshProgress();
        m_column->addWidget(m_body);
        m_body->show();
        return;
    }
    const auto& result = m_storage.homeScan();
    if (!result)
        return;

    m_body = new QWidget;
    auto* blocks = new QVBoxLayout(m_body);
    blocks->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    blocks->setSpacing(Spacing::l);
    m_summary = new TextLabel(summary(*result), Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    blocks->addWidget(m_summary);
    if (result->unreadableFolderCount >= 1 && m_showsNote) {
        m_note = makeSkippedFoldersNote();
        blocks->addWidget(m_note);
    }
    if (!m_storage.duplicates().isEmpty()) {
        m_duplicates = new DuplicatesSection(m_storage.duplicates(), m_storage);
        blocks->addWidget(m_duplicates);
    }
    const QList<LargeFile>& files = result->largeFiles;
    if (files.isEmpty()) {
        m_noFiles = new TextLabel(noFilesText(m_storage.largeFileThreshold()), Fonts::system(TextStyle::callout), ColorRoles::secondary());
        blocks->addWidget(m_noFiles);
    } else {
        auto* list = new QVBoxLayout;
        list->setSpacing(Spacing::xxxs);
        const qsizetype shown = m_showsAll || files.size() <= collapsedCount ? files.size() : collapsedCount;
        for (qsizetype i = 0; i < shown; ++i) {
            auto* row = new LargeFileRow(files[i], m_storage);
            m_rows << row;
            list->addWidget(row);
        }
        blocks->addLayout(list);
        if (files.size() > collapsedCount) {
            m_showAllButton = new InkLinkButton(
                m_showsAll ? QStringLiteral("Show fewer") : QStringLiteral("Show all ") + QString::number(files.size()), nullptr, 12);
            connect(m_showAllButton, &QAbstractButton::clicked, this, &LargeFilesCard::toggleShowsAll);
            blocks->addWidget(m_showAllButton, 0, Qt::AlignLeft);
        }
    }
    m_column->addWidget(m_body);
    m_body->show();
}

} // namespace sprylo
