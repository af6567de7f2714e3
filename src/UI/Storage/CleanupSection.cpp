#include "UI/Storage/CleanupSection.h"

#include "Core/ByteFormat.h"
#include "Storage/StorageEngine.h"
#include "UI/Components/Card.h"
#include "UI/Components/InfoTitle.h"
#include "Core/RelativeDate.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/Disclosure.h"
#include "UI/Storage/DisclosureChevron.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/RowButton.h"
#include "UI/Components/Divider.h"
#include "UI/Storage/SelectionBox.h"
#include "UI/Components/StandardButton.h"
#include "UI/Storage/StoragePaths.h"
#include "UI/Storage/StorageQuestions.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

ColorRole safetyColor(CleanupRule::Safety safety)
{
    switch (safety) {
    case CleanupRule::Safety::rebuildsAutomatically: return [](Appearance a) { return SystemColor::purple(a); };
    case CleanupRule::Safety::reviewFirst: return [](Appearance a) { return SystemColor::orange(a); };
    case CleanupRule::Safety::refillsWithUse: return [](Appearance a) { return SystemColor::teal(a); };
    }
    return ColorRoles::secondary();
}

QList<QUrl> urlsOf(const CleanupCandidate& candidate)
{
    QList<QUrl> urls;
    for (const ReclaimableItem& item : candidate.items)
        urls << item.url;
    return urls;
}

QFont tabular(double size, QFont::Weight weight = QFont::Normal)
{
    return Fonts::withTabularDigits(Fonts::system(size, weight));
}

} // namespace

// ---- ReclaimableItemRow ----------------------------------------------------

ReclaimableItemRow::ReclaimableItemRow(const ReclaimableItem& item, StorageEngine& storage, bool isHeld, QWidget* parent)
    : HoverFileRow(parent), m_item(item)
{
    const QString path = item.url.toLocalFile();
    setToolTip(StoragePaths::tilde(path));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::s, Spacing::xxs, Spacing::s, Spacing::xxs);
    row->setSpacing(Spacing::m);

    m_box = new SelectionBox({item.url}, QStringLiteral("Select ") + name(), storage, this);
    m_box->setHeld(isHeld);
    row->addWidget(m_box, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::hairline);
    auto* nameLabel = new TextLabel(name(), Fonts::system(TextStyle::callout), ColorRoles::primary(), this);
    nameLabel->setElided(true, Qt::ElideMiddle);
    texts->addWidget(nameLabel);
    if (item.modificationDate) {
        m_date = new TextLabel(QStringLiteral("Modified ") + RelativeDate::string(*item.modificationDate),
                               Fonts::system(TextStyle::caption), ColorRoles::secondary(), this);
        texts->addWidget(m_date);
    }
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::s);

    m_reveal = new RevealButton({path}, QStringLiteral("Show ") + name() + QStringLiteral(" in your file manager"),
                                QStringLiteral("Show in Folder"), this);
    setRevealButton(m_reveal);
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);
    auto* size = new TextLabel(ByteFormat::diskBytes(item.bytes), tabular(TextStyle::callout), ColorRoles::secondary(), this);
    row->addWidget(size, 0, Qt::AlignVCenter);
}

QString ReclaimableItemRow::name() const
{
    if (m_item.label)
        return *m_item.label;
    return QFileInfo(m_item.url.toLocalFile()).fileName();
}

// ---- CleanupRow -----------------------------------------------------------

CleanupRow::CleanupRow(const CleanupCandidate& candidate, StorageEngine& storage, QWidget* parent)
    : QWidget(parent), m_candidate(candidate), m_storage(storage)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 9, 0, 9);
    line->setSpacing(Spacing::l);
    m_box = new SelectionBox(urlsOf(candidate), QStringLiteral("Select ") + candidate.rule.title, storage, this);
    line->addWidget(m_box, 0, Qt::AlignVCenter);

    m_summary = new RowButton(7, this);
    auto* summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    summary->setSpacing(Spacing::l);
    auto* symbol = new SymbolView(candidate.rule.symbolName, 14, safetyColor(candidate.rule.safety), m_summary);
    symbol->setFrameSize(QSizeF(20, Symbol::boxSide(14)));
    symbol->setAccessibleName(QString());
    summary->addWidget(symbol, 0, Qt::AlignVCenter);
    m_summaryText = new QVBoxLayout;
    m_summaryText->setSpacing(Spacing::xxs);
    m_title = new TextLabel(candidate.rule.title, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), m_summary);
    m_title->setElided(true);
    m_summaryText->addWidget(m_title);
    summary->addLayout(m_summaryText, 1);
    summary->addSpacing(Spacing::l);
    m_total = new TextLabel(QString(), tabular(TextStyle::body, QFont::DemiBold), ColorRoles::primary(), m_summary);
    summary->addWidget(m_total, 0, Qt::AlignVCenter);
    m_chevron = new DisclosureChevron(false, m_summary);
    summary->addWidget(m_chevron, 0, Qt::AlignVCenter);
    line->addWidget(m_summary, 1);
    column->addLayout(line);

    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(64, 0, 32, 10);
    details->setSpacing(Spacing::s);
    m_explanation = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary(), m_details);
    m_explanation->setWrapping(true);
    details->addWidget(m_explanation);
    m_items = new QVBoxLayout;
    m_items->setSpacing(Spacing::xxxs);
    details->addLayout(m_items);
    column->addWidget(m_details);

    m_disclosure = new Disclosure(m_chevron, m_details, false, this);
    connect(m_summary, &QAbstractButton::clicked, this, &CleanupRow::toggle);
    connect(&storage, &StorageEngine::runningHoldersChanged, this, &CleanupRow::followHolders);
    rebuild();
}

void CleanupRow::setCandidate(const CleanupCandidate& candidate)
{
    if (candidate.rule.id == m_candidate.rule.id && candidate.items == m_candidate.items)
        return;
    m_candidate = candidate;
    m_box->setUrls(urlsOf(candidate));
    rebuild();
}

std::optional<HoldingApp> CleanupRow::holder() const
{
    const auto& heldBy = m_candidate.rule.heldBy;
    if (heldBy && m_storage.runningHolders().contains(heldBy->bundleIdentifier))
        return heldBy;
    return std::nullopt;
}

QString CleanupRow::hoverText() const
{
    if (m_candidate.rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return m_candidate.rule.explanation;
    return CleanupCost::of(m_candidate.rule).consequence(totalBytes()) + QLatin1Char(' ') + m_candidate.rule.explanation;
}

std::optional<QString> CleanupRow::costLine(const CleanupCandidate& candidate)
{
    if (candidate.rule.safety != CleanupRule::Safety::rebuildsAutomatically)
        return std::nullopt;
    const CleanupCost cost = CleanupCost::of(candidate.rule);
    switch (cost.kind) {
    case CleanupCost::Kind::notNeeded:
    case CleanupCost::Kind::madeAgain: return cost.shortText;
    case CleanupCost::Kind::downloadsAgain:
        if (cost.download == CleanupCost::DownloadKind::deviceSoftware)
            return QStringLiteral("Downloads again to restore a device");
        // Number and unit stay together.
        return QStringLiteral("Downloads up to ") + ByteFormat::diskBytes(candidate.bytes()).replace(QLatin1Char(' '), QChar(0x00A0))
            + QStringLiteral(" again");
    }
    return std::nullopt;
}

bool CleanupRow::isExpanded() const
{
    return m_disclosure->isExpanded();
}

void CleanupRow::toggle()
{
    m_disclosure->toggle();
    m_summary->setAccessibleDescription(isExpanded() ? QStringLiteral("Hides the details")
                                                     : QStringLiteral("Shows what this is and the items found"));
}

void CleanupRow::followHolders()
{
    if (holder() != m_shownHolder)
        rebuild();
}

void CleanupRow::rebuild()
{
    const std::optional<HoldingApp> held = holder();
    m_shownHolder = held;
    m_box->setHeld(held.has_value());
    m_title->setText(m_candidate.rule.title);
    m_total->setText(ByteFormat::diskBytes(totalBytes()));
    m_summary->setToolTip(hoverText());
    m_summary->setAccessibleName(m_candidate.rule.title + QStringLiteral(", ") + ByteFormat::diskBytes(totalBytes()));
    m_summary->setAccessibleDescription(isExpanded() ? QStringLiteral("Hides the details")
                                                     : QStringLiteral("Shows what this is and the items found"));
    m_explanation->setText(hoverText());

    // The line under the title: who holds the items, else what clearing costs.
    for (QWidget* old : {static_cast<QWidget*>(m_cost), m_holderLine}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_cost = nullptr;
    m_holderLine = nullptr;
    m_quit = nullptr;
    if (held) {
        m_holderLine = new QWidget(m_summary);
        auto* line = new QHBoxLayout(m_holderLine);
        line->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        line->setSpacing(Spacing::s);
        line->addWidget(new TextLabel(held->name + QStringLiteral(" is open"), Fonts::system(TextStyle::footnote, QFont::Medium),
                                      ColorRoles::of(Palette::warning), m_holderLine));
        m_quit = new StandardButton(QStringLiteral("Quit ") + held->name, StandardButton::ControlSize::mini);
        line->addWidget(m_quit);
        line->addStretch(1);
        connect(m_quit, &QAbstractButton::clicked, this, [this, app = *held] { StorageQuestions::quit(m_storage, app); });
        m_summaryText->addWidget(m_holderLine);
    } else if (const auto text = costLine(m_candidate)) {
        m_cost = new TextLabel(*text, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), m_summary);
        m_cost->setElided(true);
        m_cost->setAccessibleName(CleanupCost::of(m_candidate.rule).consequence(totalBytes()));
        m_summaryText->addWidget(m_cost);
    }

    for (ReclaimableItemRow* row : std::as_const(m_itemRows)) {
        m_items->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_itemRows.clear();
    for (const ReclaimableItem& item : m_candidate.items) {
        auto* row = new ReclaimableItemRow(item, m_storage, held.has_value(), m_details);
        m_items->addWidget(row);
        m_itemRows << row;
    }
}

// ---- CleanupSection --------------------------------------------------------

CleanupSection::CleanupSection(const QString& title, const QString& info, const QList<CleanupCandidate>& candidates,
                               StorageEngine& storage, bool isScanning, const QString& emptyMessage,
                               bool offersSelectAll, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_candidates(candidates)
    , m_storage(storage)
    , m_isScanning(isScanning)
    , m_emptyMessage(emptyMessage)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    outer->addWidget(new Card(content, 16, 14));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::l);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(Spacing::s);
    auto* infoTitle = new InfoTitle(title, info, Fonts::system(TextStyle::headline, QFont::DemiBold));
    infoTitle->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    heading->addWidget(infoTitle, 0, Qt::AlignBaseline);
    m_total = new TextLabel(QString(), tabular(TextStyle::callout, QFont::Medium), ColorRoles::secondary());
    heading->addWidget(m_total, 0, Qt::AlignBaseline);
    header->addLayout(heading);
    header->addStretch(1);
    if (offersSelectAll) {
        m_selectAll = new StandardButton(QStringLiteral("Select all"), StandardButton::ControlSize::small);
        connect(m_selectAll, &QAbstractButton::clicked, this, &CleanupSection::selectAllRequested);
        header->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    m_empty = new TextLabel(QString(), Fonts::system(TextStyle::callout), ColorRoles::secondary());
    m_empty->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    m_empty->setWrapping(true);
    column->addWidget(m_empty);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(Spacing::none);
    column->addLayout(m_rowsLayout);
    refreshBody();
}

void CleanupSection::setCandidates(const QList<CleanupCandidate>& candidates)
{
    m_candidates = candidates;
    refreshBody();
}

void CleanupSection::setScanning(bool scanning)
{
    m_isScanning = scanning;
    refreshBody();
}

uint64_t CleanupSection::totalBytes() const
{
    uint64_t total = 0;
    for (const CleanupCandidate& candidate : m_candidates)
        total += candidate.bytes();
    return total;
}

TextLabel* CleanupSection::emptyLabel() const
{
    return m_empty->isHidden() ? nullptr : m_empty;
}

void CleanupSection::refreshBody()
{
    const uint64_t total = totalBytes();
    m_total->setText(ByteFormat::diskBytes(total));
    m_total->setVisible(total > 0);
    m_empty->setText(m_isScanning ? QStringLiteral("Calculating…") : m_emptyMessage);
    m_empty->setVisible(m_candidates.isEmpty());

    // Rows are kept by rule, so a row that stays keeps its open state.
    QHash<QString, CleanupRow*> kept;
    for (CleanupRow* row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        kept.insert(row->candidate().id(), row);
    }
    qDeleteAll(m_dividers);
    m_dividers.clear();
    QList<CleanupRow*> rows;
    for (const CleanupCandidate& candidate : std::as_const(m_candidates)) {
        CleanupRow* row = kept.take(candidate.id());
        if (row)
            row->setCandidate(candidate);
        else
            row = new CleanupRow(candidate, m_storage);
        rows << row;
    }
    qDeleteAll(kept);
    m_rows = rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rowsLayout->addWidget(m_rows[i]);
        if (m_rows[i]->candidate().id() != m_candidates.last().id()) {
            auto* divider = new Divider(0.5);
            m_rowsLayout->addWidget(divider);
            m_dividers << divider;
        }
    }
}

} // namespace sprylo
