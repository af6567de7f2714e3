/*
 * Builds a card that lists tools with the space they take. The card adds up the sizes, turns them
 * into shares and makes one row per tool in the order given, without sorting. Each row is one
 * large button holding a summary line and a details text; a click goes through toggle() to a
 * Disclosure, which was given the chevron and the details. An event filter on that button passes
 * hovering on to the reveal button. Sizes and shares are worked out at construction and not
 * refreshed afterwards.
 */
#include "UI/Storage/AIToolsCard.h"

#include "Core/ByteFormat.h"
#include "Platform/DesktopEntry.h"
#include "Storage/Cleanup/AppOwnerIndex.h"
#include "UI/Components/Widgets/AppIconView.h"
#include "UI/Components/Widgets/Card.h"
#include "UI/Components/Widgets/Divider.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/MeterBar.h"
#include "UI/Components/Widgets/SectionLabel.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Storage/Disclosure.h"
#include "UI/Storage/DisclosureChevron.h"
#include "UI/Storage/ImpactChip.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/RowButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

// Used for the bar's fixed width and by barLength(), so the reported length matches the widget.
constexpr double kBarWidth = 60;

uint64_t totalOf(const AIToolUsage& usage)
{
    return usage.totalBytes();
}

} // namespace

// ---- AIToolRow ---------------------------------------------------------------

AIToolRow::AIToolRow(const AIToolUsage& usage, double share, const std::function<AppOwnerIndex()>& appOwners, QWidget* parent)
    : QWidget(parent)
    , m_usage(usage)
    , m_share(share)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::none);
    m_button = new RowButton(0, this);
    m_button->setToolTip(usage.tool.consequence);
    auto* inner = new QVBoxLayout(m_button);
    inner->setContentsMargins(Spacing::none, Spacing::s, Spacing::none, Spacing::s);
    inner->setSpacing(Spacing::xxs);

    auto* summary = new QHBoxLayout;
    summary->setSpacing(Spacing::m);
    // Calling an empty std::function throws, so a missing `appOwners` is replaced by an empty
    // index. The function runs once for each row built, which matters if making the index is slow.
    const std::optional<QString> icon = applicationIcon(usage.tool.name, appOwners ? appOwners() : AppOwnerIndex());
    auto* iconView = new AppIconView(icon, 26, m_button);
    m_hasIcon = iconView->hasIcon();
    // Lets clicks on the icon fall through to the row button beneath it.
    iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
    summary->addWidget(iconView, 0, Qt::AlignVCenter);
    auto* name = new QHBoxLayout;
    name->setSpacing(Spacing::s);
    name->addWidget(new TextLabel(usage.tool.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), m_button));
    name->addWidget(new ImpactChip(usage.tool.level, m_button), 0, Qt::AlignVCenter);
    summary->addLayout(name);
    summary->addStretch(1);
    summary->addSpacing(Spacing::s);
    auto* shareBar = new MeterBar(
        share, [](Appearance a) { return withOpacity(SystemColor::purple(a), 0.7); },
        MeterBar::Style {.track = ColorRoles::primary(0.12)}, m_button);
    shareBar->setFixedSize(static_cast<int>(kBarWidth), 4);
    summary->addWidget(shareBar, 0, Qt::AlignVCenter);
    auto* size = new TextLabel(ByteFormat::diskBytes(totalOf(usage)), Fonts::withTabularDigits(Fonts::system(TextStyle::callout)),
                               ColorRoles::primary(), m_button);
    // A fixed width, right alignment and tabular digits line the sizes up as a column across the
    // rows.
    size->setFixedWidth(66);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summary->addWidget(size, 0, Qt::AlignVCenter);
    QStringList folders;
    for (const auto& folder : usage.folders)
        folders << folder.first;
    m_reveal = new RevealButton(folders,
                                QStringLiteral("Show ") + usage.tool.name + QStringLiteral("’s folders in your file manager"),
                                QStringLiteral("Show in Folder"), m_button);
    m_reveal->setShownOnRowHover(true);
    summary->addWidget(m_reveal, 0, Qt::AlignVCenter);
    auto* chevron = new DisclosureChevron(false, m_button);
    summary->addWidget(chevron, 0, Qt::AlignVCenter);
    inner->addLayout(summary);

    m_details = new QWidget(m_button);
    auto* details = new QVBoxLayout(m_details);
    // The left margin is larger than the 26-point icon, so the text starts to the right of it.
    details->setContentsMargins(36, 0, 32, 0);
    auto* consequence = new TextLabel(usage.tool.consequence, Fonts::system(TextStyle::callout), ColorRoles::secondary(),
                                      m_details);
    consequence->setWrapping(true);
    details->addWidget(consequence);
    inner->addWidget(m_details);
    column->addWidget(m_button);

    // Starts closed. The chevron's own `false` and the "Shows" description below stand for the
    // same state and have to change together with this one.
    m_disclosure = new Disclosure(chevron, m_details, false, this);
    m_button->setAccessibleName(usage.tool.name + QStringLiteral(", ") + ByteFormat::diskBytes(totalOf(usage)));
    m_button->setAccessibleDescription(QStringLiteral("Shows what removing it costs"));
    connect(m_button, &QAbstractButton::clicked, this, &AIToolRow::toggle);
    // The pointer enters and leaves the button, which fills the row, so the row has to watch the
    // button's events rather than its own.
    m_button->installEventFilter(this);
}

// A share of 0.25 gives 15 points; a share above 1 is held at the full 60.
double AIToolRow::barLength() const
{
    return std::min(m_share, 1.0) * kBarWidth;
}

// Takes two steps: the tool's name is looked up among the application owners, then the owner's
// desktop entry is loaded for its icon. A miss at either step, or an entry without an icon, gives
// no value.
std::optional<QString> AIToolRow::applicationIcon(const QString& toolName, const AppOwnerIndex& owners)
{
    const auto owner = owners.owner(toolName);
    if (!owner)
        return std::nullopt;
    const auto entry = DesktopEntry::load(owner->url);
    return entry ? entry->icon() : std::nullopt;
}

bool AIToolRow::isExpanded() const
{
    return m_disclosure->isExpanded();
}

// The disclosure switches first, because the description is chosen from the new state: it tells
// what the next click will do.
void AIToolRow::toggle()
{
    m_disclosure->toggle();
    m_button->setAccessibleDescription(isExpanded() ? QStringLiteral("Hides what removing it costs")
                                                    : QStringLiteral("Shows what removing it costs"));
}

// Only observes: the event goes on to the base class and is not swallowed here, so the button
// still gets its own hover handling.
bool AIToolRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        m_reveal->setRowHovered(event->type() == QEvent::Enter);
    return QWidget::eventFilter(watched, event);
}

// ---- AIToolsCard -------------------------------------------------------------

AIToolsCard::AIToolsCard(const QList<AIToolUsage>& tools, const std::function<AppOwnerIndex()>& appOwners, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::m);
    outer->addWidget(new Card(content, 16, 14));

    uint64_t total = 0;
    for (const AIToolUsage& tool : tools)
        total += totalOf(tool);
    auto* header = new QHBoxLayout;
    header->setSpacing(Spacing::s);
    header->addWidget(new SectionLabel(QStringLiteral("AI tools")), 0, Qt::AlignVCenter);
    header->addWidget(new InfoButton(QStringLiteral("What chat apps, coding agents and local models keep. Click one to "
                                                    "see what removing it costs."),
                                     QStringLiteral("AI tools"), 11),
                      0, Qt::AlignVCenter);
    m_total = new TextLabel(ByteFormat::diskBytes(total),
                            Fonts::withTabularDigits(Fonts::system(TextStyle::callout, QFont::Medium)), ColorRoles::secondary());
    header->addWidget(m_total, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(Spacing::none);
    const QList<double> parts = shares(tools);
    // shares() returns one entry per tool in the same order, which is why one index serves both
    // lists.
    for (int i = 0; i < tools.size(); ++i) {
        auto* row = new AIToolRow(tools[i], parts[i], appOwners);
        m_rows << row;
        rows->addWidget(row);
        // A divider follows a row whose tool is named differently from the last one: three tools
        // with different names get two dividers, and none closes the list.
        if (tools[i].tool.name != tools.last().tool.name) {
            rows->addWidget(new Divider(0.5));
            ++m_dividers;
        }
    }
    // Rows and dividers are created without a parent. Adding their layout to the card's column
    // makes `content` their parent, and with that their owner.
    column->addLayout(rows);
}

QList<double> AIToolsCard::shares(const QList<AIToolUsage>& tools)
{
    uint64_t total = 0;
    for (const AIToolUsage& tool : tools)
        total += totalOf(tool);
    QList<double> result;
    // Without the check for zero, tools that are all empty would give 0 / 0, which is not a
    // number, as the bar's share. Sizes of 6 GB and 2 GB give 0.75 and 0.25.
    for (const AIToolUsage& tool : tools)
        result << (total == 0 ? 0.0 : double(totalOf(tool)) / double(total));
    return result;
}

} // namespace sprylo
