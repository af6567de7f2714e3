#include "UI/BackgroundItems/BackgroundItemsList.h"

#include "Diagnostics/LaunchAgentAudit.h"
#include "UI/Components/CapsuleLabel.h"
#include "UI/Components/Card.h"
#include "UI/Components/ColorDot.h"
#include "UI/Components/Divider.h"
#include "UI/Components/FindingList.h"
#include "UI/Components/MiniSwitch.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sprylo {

namespace {

const QString updaterHelp = QStringLiteral("Checks for updates in the background. Turning it off does not stop you "
                                           "updating the app yourself.");

QWidget* row(const LaunchItem& item, BackgroundItemsList* list, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("backgroundItemRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Spacing::m, Spacing::xs, Spacing::m, Spacing::xs);
    line->setSpacing(Spacing::m);

    auto* dot = new ColorDot([item](Appearance a) { return BackgroundItemsList::statusColor(item, a); }, 6, row);
    dot->setToolTip(item.costDescription());
    line->addWidget(dot, 0, Qt::AlignVCenter);

    const LaunchItemNames::Description description = LaunchItemNames::describe(item);
    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::hairline);
    auto* name = new TextLabel(description.name, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), row);
    name->setElided(true, Qt::ElideMiddle);
    name->setToolTip(item.label);
    name->setObjectName(QStringLiteral("name"));
    text->addWidget(name);
    if (description.explanation) {
        auto* explanation = new TextLabel(*description.explanation, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), row);
        explanation->setWrapping(true);
        explanation->setObjectName(QStringLiteral("explanation"));
        text->addWidget(explanation);
    }
    auto* detail = new QHBoxLayout;
    detail->setSpacing(Spacing::none);
    auto* state = new TextLabel(item.stateLabel(), Fonts::system(TextStyle::caption, QFont::DemiBold), ColorRoles::secondary(), row);
    state->setObjectName(QStringLiteral("state"));
    detail->addWidget(state);
    auto* where = new TextLabel(QStringLiteral(" · ") + BackgroundItemsList::scopeText(item.scope) + QStringLiteral(" · ")
                                    + item.label,
                                Fonts::system(TextStyle::caption), ColorRoles::secondary(), row);
    where->setElided(true, Qt::ElideMiddle);
    where->setObjectName(QStringLiteral("detail"));
    detail->addWidget(where, 1);
    text->addLayout(detail);
    line->addLayout(text, 1);
    line->addSpacing(Spacing::s);

    if (item.purpose == LaunchItem::Purpose::updater) {
        QFont font = Fonts::system(TextStyle::caption2, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        auto* badge = new CapsuleLabel(QStringLiteral("UPDATER"), font, [](Appearance a) { return SystemColor::blue(a); },
                                       [](Appearance a) { return withOpacity(SystemColor::blue(a), 0.12); }, 5, 2, row);
        badge->setToolTip(updaterHelp);
        badge->setObjectName(QStringLiteral("updaterBadge"));
        line->addWidget(badge, 0, Qt::AlignVCenter);
    }

    switch (BackgroundItemsList::action(item)) {
    case BackgroundItemsList::Action::enable: {
        auto* button = new SoftButton(QStringLiteral("Enable"), row);
        button->setFont(Fonts::system(TextStyle::footnote, QFont::Medium));
        button->setToolTip(QStringLiteral("Load it again and let it start at login"));
        button->setObjectName(QStringLiteral("action"));
        QObject::connect(button, &QAbstractButton::clicked, list, [list, item] { Q_EMIT list->enableRequested(item); });
        line->addWidget(button, 0, Qt::AlignVCenter);
        break;
    }
    case BackgroundItemsList::Action::needsAdmin: {
        auto* label = new TextLabel(QStringLiteral("Needs admin"), Fonts::system(TextStyle::caption), ColorRoles::secondary(), row);
        label->setToolTip(QStringLiteral("System helpers can\u2019t be changed without an administrator password."));
        label->setObjectName(QStringLiteral("action"));
        line->addWidget(label, 0, Qt::AlignVCenter);
        break;
    }
    case BackgroundItemsList::Action::locked: {
        // Why there is no button, said on the row itself.
        auto* label = new TextLabel(LaunchItem::lockText(item.lock), Fonts::system(TextStyle::caption), ColorRoles::secondary(), row);
        label->setToolTip(LaunchItem::lockExplanation(item.lock));
        label->setAccessibleDescription(LaunchItem::lockExplanation(item.lock));
        label->setObjectName(QStringLiteral("action"));
        line->addWidget(label, 0, Qt::AlignVCenter);
        break;
    }
    case BackgroundItemsList::Action::disable: {
        auto* button = new SoftButton(QStringLiteral("Disable"), row);
        button->setFont(Fonts::system(TextStyle::footnote, QFont::Medium));
        button->setObjectName(QStringLiteral("action"));
        QObject::connect(button, &QAbstractButton::clicked, list, [list, item] { Q_EMIT list->disableRequested(item); });
        line->addWidget(button, 0, Qt::AlignVCenter);
        break;
    }
    }
    return row;
}

QWidget* section(const BackgroundItemsList::VendorGroup& group, BackgroundItemsList* list, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("vendorSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::xxs);
    auto* title = new QHBoxLayout;
    title->setSpacing(Spacing::xs);
    auto* vendor = new TextLabel(group.vendor, Fonts::system(TextStyle::callout, QFont::DemiBold), ColorRoles::primary(), section);
    vendor->setObjectName(QStringLiteral("vendor"));
    title->addWidget(vendor);
    auto* count = new CapsuleLabel(QString::number(group.items.size()), Fonts::system(TextStyle::caption, QFont::Medium),
                                   ColorRoles::secondary(), ColorRoles::primary(0.08), 5, 1, section);
    count->setObjectName(QStringLiteral("count"));
    title->addWidget(count);
    title->addStretch(1);
    column->addLayout(title);

    auto* rows = new QWidget;
    auto* stack = new QVBoxLayout(rows);
    stack->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    stack->setSpacing(Spacing::none);
    for (qsizetype i = 0; i < group.items.size(); ++i) {
        stack->addWidget(row(group.items.at(i), list, rows));
        if (i + 1 < group.items.size()) // by position: two items may carry the same id
            stack->addWidget(new Divider(0.3, rows));
    }
    column->addWidget(new Card(rows, 4, 14));
    return section;
}

} // namespace

BackgroundItemsList::BackgroundItemsList(const QList<LaunchItem>& items, QWidget* parent)
    : QWidget(parent), m_items(items)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);
    auto* header = new QHBoxLayout;
    m_header = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    header->addWidget(m_header);
    header->addStretch(1);
    m_switch = new MiniSwitch(QStringLiteral("Only show updaters"), this);
    m_switch->setToolTip(QStringLiteral("Updaters are the safest category to switch off"));
    connect(m_switch, &QAbstractButton::toggled, this, &BackgroundItemsList::setShowsOnlyRecommended);
    header->addWidget(m_switch);
    column->addLayout(header);
    m_groups = new QVBoxLayout;
    m_groups->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_groups->setSpacing(Spacing::l);
    column->addLayout(m_groups);
    rebuild();
}

void BackgroundItemsList::setItems(const QList<LaunchItem>& items)
{
    m_items = items;
    rebuild();
}

void BackgroundItemsList::setShowsOnlyRecommended(bool on)
{
    if (m_switch->isChecked() != on)
        m_switch->setChecked(on);
    if (m_onlyUpdaters == on)
        return;
    m_onlyUpdaters = on;
    rebuild();
}

void BackgroundItemsList::rebuild()
{
    m_header->setText(headerText(m_items));
    for (QWidget* section : std::as_const(m_sections))
        delete section;
    m_sections.clear();
    for (const VendorGroup& group : groupedByVendor(visibleItems(m_items, m_onlyUpdaters))) {
        QWidget* vendor = section(group, this, this);
        m_groups->addWidget(vendor);
        m_sections.append(vendor);
    }
}

QString BackgroundItemsList::headerText(const QList<LaunchItem>& items)
{
    QSet<QString> vendors;
    for (const LaunchItem& item : items)
        vendors.insert(item.vendor);
    return QString::number(items.size()) + QStringLiteral(" items from ") + QString::number(vendors.size())
        + QStringLiteral(" vendors");
}

QList<LaunchItem> BackgroundItemsList::visibleItems(const QList<LaunchItem>& items, bool onlyUpdaters)
{
    if (!onlyUpdaters)
        return items;
    QList<LaunchItem> updaters;
    for (const LaunchItem& item : items)
        if (item.purpose == LaunchItem::Purpose::updater)
            updaters.append(item);
    return updaters;
}

QList<BackgroundItemsList::VendorGroup> BackgroundItemsList::groupedByVendor(const QList<LaunchItem>& items)
{
    QList<VendorGroup> groups;
    for (const LaunchItem& item : items) {
        auto it = std::find_if(groups.begin(), groups.end(), [&item](const VendorGroup& g) { return g.vendor == item.vendor; });
        if (it == groups.end())
            groups.append({item.vendor, {item}});
        else
            it->items.append(item);
    }
    for (VendorGroup& group : groups) {
        std::stable_sort(group.items.begin(), group.items.end(), [](const LaunchItem& a, const LaunchItem& b) {
            return a.label.normalized(QString::NormalizationForm_C) < b.label.normalized(QString::NormalizationForm_C);
        });
    }
    std::stable_sort(groups.begin(), groups.end(), [](const VendorGroup& a, const VendorGroup& b) {
        if (a.items.size() != b.items.size())
            return a.items.size() > b.items.size();
        return a.vendor.normalized(QString::NormalizationForm_C) < b.vendor.normalized(QString::NormalizationForm_C);
    });
    return groups;
}

BackgroundItemsList::StatusTint BackgroundItemsList::statusTint(const LaunchItem& item)
{
    if (item.isDisabled)
        return StatusTint::disabled;
    if (item.processIdentifier)
        return StatusTint::running;
    if (item.isLoaded)
        return StatusTint::waiting;
    return StatusTint::notLoaded;
}

QColor BackgroundItemsList::statusColor(const LaunchItem& item, Appearance appearance)
{
    switch (statusTint(item)) {
    case StatusTint::disabled: return SystemColor::red(appearance);
    case StatusTint::running: return SystemColor::green(appearance);
    case StatusTint::waiting: return SystemColor::yellow(appearance);
    case StatusTint::notLoaded: return SystemColor::tertiary(appearance);
    }
    return SystemColor::tertiary(appearance);
}

BackgroundItemsList::Action BackgroundItemsList::action(const LaunchItem& item)
{
    // A unit systemd would not switch the way Sprylo does offers neither button.
    if (item.lock != LaunchItem::Lock::none && item.scope != LaunchItem::Scope::daemon)
        return Action::locked;
    if (item.isDisabled)
        return Action::enable;
    if (item.scope == LaunchItem::Scope::daemon)
        return Action::needsAdmin;
    return Action::disable;
}

QString BackgroundItemsList::scopeText(LaunchItem::Scope scope)
{
    return LaunchItem::title(scope);
}

} // namespace sprylo
