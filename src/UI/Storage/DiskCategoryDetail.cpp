/*
 * Builds the card for one disk category and the rows for its biggest items. Everything is worked
 * out in the constructors: the category's kind selects the texts and a possible action button,
 * then each item becomes a row that resolves its identity first and its removal impact from that
 * identity's path. Nothing is refreshed afterwards, so showing other data takes a new card. Later
 * activity is limited to painting the tinted background, passing a button click on as a signal and
 * telling a row's reveal button about hovering.
 */
#include "UI/Storage/DiskCategoryDetail.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Storage/Breakdown/DiskItemImpact.h"
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/DiskItemIdentity.h"
#include "UI/Storage/DiskKindColor.h"
#include "UI/Storage/ImpactChip.h"
#include "UI/Storage/RevealButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace sprylo {

namespace {

// Shared by the meter and the size text in a row, so both columns keep the same width from row to
// row.
constexpr double shareBarWidth = 70;

QString diskSize(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

} // namespace

// `appOwners` is used only while the rows are built and isn't stored. `m_action` and `m_note` stay
// null when their conditions don't hold, so callers must expect a null button.
DiskCategoryDetail::DiskCategoryDetail(const DiskBreakdown::Category& category, bool includesProtectedFolders,
                                       std::function<AppOwnerIndex()> appOwners, QWidget* parent)
    : QWidget(parent)
    , m_kind(category.kind)
{
    using Kind = DiskBreakdown::Kind;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::l, Spacing::l, Spacing::l, Spacing::l);
    column->setSpacing(Spacing::m);

    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::s);
    header->addWidget(new TextLabel(DiskBreakdown::title(category.kind), Fonts::system(TextStyle::headline, QFont::DemiBold),
                                    ColorRoles::primary()),
                      0, Qt::AlignBaseline);
    header->addWidget(new TextLabel(diskSize(category.bytes), Fonts::withTabularDigits(Fonts::system(TextStyle::headline)),
                                    ColorRoles::secondary()),
                      0, Qt::AlignBaseline);
    header->addStretch(1);
    // At most one branch applies. For `other` the button depends on access: once protected folders
    // are included, the category gets none.
    std::optional<std::pair<QString, DiskCategoryAction>> button;
    if (category.kind == Kind::swap)
        button = {QStringLiteral("Quit apps"), DiskCategoryAction::spryloNow};
    else if (category.kind == Kind::other && !includesProtectedFolders)
        button = {FullDiskAccessExplanation::grantButtonTitle(), DiskCategoryAction::grantFullDiskAccess};
    else if (category.kind == Kind::apps)
        button = {QStringLiteral("Open Apps"), DiskCategoryAction::openApps};
    if (button) {
        m_action = new StandardButton(button->first, StandardButton::ControlSize::small);
        // Copied out because `button` is a local that is gone by the time of a click.
        const DiskCategoryAction action = button->second;
        connect(m_action, &StandardButton::clicked, this, [this, action] { Q_EMIT actionRequested(action); });
        header->addWidget(m_action, 0, Qt::AlignVCenter);
    }
    // The labels and button were created without a parent; attaching the header to the card's
    // layout makes the card own them.
    column->addLayout(header);

    auto* explanation = new TextLabel(DiskBreakdown::explanation(category.kind), Fonts::system(TextStyle::callout),
                                      ColorRoles::secondary());
    explanation->setWrapping(true);
    column->addWidget(explanation);
    // The same condition as for the grant button, so the note and the button that answers it
    // appear together.
    if (category.kind == Kind::other && !includesProtectedFolders) {
        auto* note = new TextLabel(
            QStringLiteral("Without home folder access, Downloads, Documents and other apps’ data are counted here too."),
            Fonts::system(TextStyle::callout), ColorRoles::secondary());
        note->setWrapping(true);
        column->addWidget(note);
        m_note = note;
    }

    if (!category.biggest.isEmpty()) {
        auto* list = new QVBoxLayout;
        list->setSpacing(Spacing::none);
        // At least 1, so a category of zero bytes doesn't divide zero by zero. An item of 200
        // bytes in a category of 800 gets the share 0.25.
        const double divisor = double(std::max<uint64_t>(category.bytes, 1));
        for (const DiskBreakdown::Item& item : category.biggest) {
            auto* row = new DiskItemRow(item, category.kind, double(item.bytes) / divisor, appOwners);
            list->addWidget(row);
            m_rows << row;
        }
        column->addLayout(list);
    }
}

QString DiskCategoryDetail::note() const
{
    // The cast holds because the constructor assigns nothing but a TextLabel to `m_note`.
    return m_note ? static_cast<TextLabel*>(m_note)->text() : QString();
}

void DiskCategoryDetail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is looked up at each paint for the current appearance, then laid on at 7%
    // opacity.
    p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 10), withOpacity(diskKindColor(m_kind)(Appearance::of(this)), 0.07));
}

DiskItemRow::DiskItemRow(const DiskBreakdown::Item& item, DiskBreakdown::Kind kind, double share,
                         const std::function<AppOwnerIndex()>& appOwners, QWidget* parent)
    : QWidget(parent)
    , m_share(share)
{
    const DiskItemIdentity identity = DiskItemIdentity::of(item.url, kind, appOwners);
    // Calling an empty std::function throws, so without a provider an empty index is used. With
    // one, it is called here for each row, so its cost grows with the number of items.
    const DiskItemImpact impact = DiskItemImpact::of(identity.path, kind, appOwners ? appOwners() : AppOwnerIndex());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::xs, Spacing::none, Spacing::xs);
    row->setSpacing(Spacing::m);
    row->addWidget(identity.makeIcon(20), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxxs);
    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing::s);
    m_name = new TextLabel(identity.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary());
    m_name->setElided(true, Qt::ElideMiddle);
    m_name->setToolTip(FileNames::visible(identity.path));
    top->addWidget(m_name, 0, Qt::AlignVCenter);
    m_chip = new ImpactChip(impact.level);
    top->addWidget(m_chip, 0, Qt::AlignVCenter);
    top->addStretch(1);
    texts->addLayout(top);
    m_consequence = new TextLabel(impact.consequence, Fonts::system(TextStyle::footnote), ColorRoles::secondary());
    m_consequence->setWrapping(true);
    texts->addWidget(m_consequence);
    // The texts take all the spare width, which keeps the meter, size and button at the right edge
    // whatever the name's length.
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::s);

    auto* bar = new MeterBar(share, ColorRoles::primary(0.45), MeterBar::levelStyle());
    bar->setFixedSize(int(shareBarWidth), 4);
    bar->setAccessibleName(QString());
    row->addWidget(bar, 0, Qt::AlignVCenter);
    auto* bytes = new TextLabel(diskSize(item.bytes), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)),
                                ColorRoles::primary());
    bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bytes->setFixedWidth(int(shareBarWidth));
    row->addWidget(bytes, 0, Qt::AlignVCenter);

    m_reveal = new RevealButton({identity.path}, QStringLiteral("Show ") + identity.name + QStringLiteral(" in your file manager"),
                                QStringLiteral("Show in Folder"));
    m_reveal->setShownOnRowHover(true);
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);
}

QString DiskItemRow::name() const
{
    return m_name->text();
}
QString DiskItemRow::consequence() const
{
    return m_consequence->text();
}

// Qt sends no leave event when the pointer moves from the row onto one of its children, so the row
// still counts as hovered while the pointer is over the reveal button.
void DiskItemRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_reveal->setRowHovered(true);
}

void DiskItemRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_reveal->setRowHovered(false);
}

} // namespace sprylo
