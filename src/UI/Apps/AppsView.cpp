#include "UI/Apps/AppsView.h"

#include "Apps/AppsEngine.h"
#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Core/RelativeDate.h"
#include "Services/AppNavigator.h"
#include "Services/FullDiskAccess.h"
#include "Services/Preferences.h"
#include "UI/Components/AppIconView.h"
#include "UI/Apps/AppSummaryTile.h"
#include "UI/Apps/AppUpdatesCard.h"
#include "UI/Apps/AppsPageHead.h"
#include "UI/Components/ActivitySpinner.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/Components/Divider.h"
#include "UI/Components/PageScrollArea.h"
#include "UI/Apps/UninstallSheet.h"
#include "UI/Components/Card.h"
#include "UI/Components/InfoButton.h"
#include "UI/Components/InkLinkButton.h"
#include "UI/Components/PrimaryButton.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/Components/StandardButton.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/Symbol.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/Components/FullDiskAccessBanner.h"

#include <QCollator>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sprylo {

namespace {

QString sizeText(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

// "1 app", "2 apps".
QString counted(qsizetype count, const char* noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* l = item->layout())
            delete l;
        delete item;
    }
}

// The bar pinned under the Left behind list: the system's bar material.
class BarSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Appearance a = Appearance::of(this);
        QColor fill = Palette::surface.resolve(a);
        fill.setAlphaF(0.94);
        p.fillRect(rect(), fill);
        p.fillRect(QRectF(0, 0, width(), 1), SystemColor::separator(a));
    }
};

} // namespace

// ---- AppRow

AppRow::AppRow(const InstalledApp& app, uint64_t leftoverBytes, const QDateTime& now, QWidget* parent)
    : HoverRow(parent)
    , m_app(app)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::s, Spacing::xs, Spacing::s, Spacing::xs);
    row->setSpacing(Spacing::l);
    row->addWidget(new AppIconView(app.icon, 34, this), 0, Qt::AlignVCenter);

    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(Spacing::xxxs);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(Spacing::xs);
    auto* name = new TextLabel(app.name, Fonts::system(TextStyle::body, QFont::Medium), ColorRoles::primary(), this);
    name->setElided(true);
    firstLine->addWidget(name, 0, Qt::AlignVCenter);
    if (app.version) {
        auto* version = new TextLabel(*app.version, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
        version->setElided(true);
        firstLine->addWidget(version, 0, Qt::AlignVCenter);
    }
    firstLine->addStretch(1);
    textColumn->addLayout(firstLine);
    textColumn->addWidget(new TextLabel(app.lastOpenedText(now), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this));
    row->addLayout(textColumn, 1);
    row->addSpacing(Spacing::l);

    auto* sizes = new QVBoxLayout;
    sizes->setSpacing(Spacing::xxxs);
    sizes->addWidget(new TextLabel(sizeText(app.bytes + leftoverBytes), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::Medium)),
                                   ColorRoles::primary(), this),
                     0, Qt::AlignRight);
    if (leftoverBytes != 0)
        sizes->addWidget(new TextLabel(sizeText(leftoverBytes) + QStringLiteral(" of data"),
                                       Fonts::withTabularDigits(Fonts::system(TextStyle::footnote)), ColorRoles::secondary(), this),
                         0, Qt::AlignRight);
    row->addLayout(sizes);

    row->addWidget(m_uninstall, 0, Qt::AlignVCenter);

    setAccessibleName(texts().join(QStringLiteral(", ")));
}

QStringList AppRow::texts() const
{
    QStringList result;
    for (const TextLabel* label : findChildren<TextLabel*>())
        result << label->text();
    return result;
}

void AppRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT uninstallRequested();
}

// ---- OrphanRow

OrphanRow::OrphanRow(const OrphanGroup& group, bool isSelected, const QDateTime& now, QWidget* parent)
    : QWidget(parent)
    , m_group(group)
    , m_selected(isSelected)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::s, Spacing::xs, Spacing::s, Spacing::xs);
    row->setSpacing(Spacing::l);
    auto* tick = new SymbolView(isSelected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 15,
                                isSelected ? ColorRoles::of(Palette::accentText) : ColorRoles::secondary(), this);
    row->addWidget(tick, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxxs);
    // Data found by an application's own folder names is shown under its
    // name; data named after an identifier under that identifier.
    auto* id = group.name ? new TextLabel(*group.name, Fonts::system(TextStyle::callout, QFont::Medium), ColorRoles::primary(), this)
                          : new TextLabel(group.identifier, Fonts::monospaced(TextStyle::callout, QFont::Medium), ColorRoles::primary(), this);
    id->setElided(true);
    texts->addWidget(id);
    auto* detailLabel = new TextLabel(detail(group, now), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    detailLabel->setElided(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    row->addSpacing(Spacing::l);
    const QString size = sizeText(group.bytes());
    row->addWidget(new TextLabel(size, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::Medium)), ColorRoles::primary(), this),
                   0, Qt::AlignVCenter);

    QStringList paths;
    for (const Leftover& l : group.leftovers)
        paths << l.path();
    setToolTip(paths.join(QLatin1Char('\n')));
    setAccessibleName(group.name.value_or(group.identifier) + QStringLiteral(", ") + size);
    setAccessibleDescription(isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
}

QString OrphanRow::detail(const OrphanGroup& group, const QDateTime& now)
{
    QStringList names;
    for (const Leftover& l : group.leftovers) {
        const QString name = LeftoverKinds::displayPlace(l.kind, l.path());
        if (!names.contains(name))
            names << name;
    }
    std::sort(names.begin(), names.end()); // plain order of character codes
    QString text = names.join(QStringLiteral(", "));
    if (group.lastModified)
        text += QStringLiteral(" · last changed ") + RelativeDate::named(*group.lastModified, now);
    return text;
}

void OrphanRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT toggled();
}

void OrphanRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
        Q_EMIT toggled();
    else
        QWidget::keyPressEvent(event);
}

// ---- AppsView

QString AppsView::sortName(Sort sort)
{
    switch (sort) {
    case Sort::size: return QStringLiteral("Size");
    case Sort::lastUsed: return QStringLiteral("Last used");
    case Sort::name: return QStringLiteral("Name");
    }
    return {};
}

AppsView::AppsView(AppsEngine& engine, bool showsLeftBehind, std::shared_ptr<State> state, Options options, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_showsLeftBehind(showsLeftBehind)
    , m_state(state ? std::move(state) : std::make_shared<State>())
    , m_options(std::move(options))
{
    if (!m_options.navigator)
        m_options.navigator = &AppNavigator::shared();
    if (!m_options.preferences)
        m_options.preferences = &Preferences::shared();
    if (!m_options.fullDiskAccess)
        m_options.fullDiskAccess = [] { return FullDiskAccess::isGranted(); };
    if (!m_state->hasFullDiskAccess)
        m_state->hasFullDiskAccess = m_options.fullDiskAccess();
    ControlPalette::follow(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    outer->setSpacing(Spacing::none);
    auto* scroll = new PageScrollArea(this);
    QWidget* body = scroll->content();
    QVBoxLayout* column = scroll->pageColumn();
    m_head = new AppsPageHead(QStringLiteral("Apps"),
                              QStringLiteral("Every app you installed, the space it takes, and what it leaves behind. "
                                             "Anything removed goes to the Trash first; a Flatpak is uninstalled by "
                                             "Flatpak itself."),
                              m_engine, body);
    column->addWidget(m_head);

    m_banners = new QWidget(body);
    m_bannersLayout = new QVBoxLayout(m_banners);
    m_bannersLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->addWidget(m_banners);

    // Summary tiles.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(Spacing::l);
    m_tiles << new AppSummaryTile(QStringLiteral("square.grid.2x2"), ColorRoles::of(Palette::memory), {}, {}, {}, false, body)
            << new AppSummaryTile(QStringLiteral("tray.full"), ColorRoles::of(Palette::reclaim), {}, {}, {}, false, body)
            << new AppSummaryTile(QStringLiteral("moon.zzz"), ColorRoles::of(Palette::warning), {}, {}, {}, false, body);
    m_tiles[1]->setActionable(true);
    m_tiles[2]->setActionable(true);
    m_tiles[1]->setToolTip(QStringLiteral("Show what removed apps left behind"));
    connect(m_tiles[1], &QAbstractButton::clicked, this, [this] {
        m_options.navigator->show(AppDestination::of(SectionTab::appsLeftBehind));
    });
    connect(m_tiles[2], &QAbstractButton::clicked, this, [this] {
        if (m_showsLeftBehind) {
            m_state->showsOnlyUnused = true;
            m_options.navigator->show(AppDestination::of(SectionTab::appsInstalled));
            return;
        }
        m_state->showsOnlyUnused = !m_state->showsOnlyUnused;
        refresh();
    });
    for (AppSummaryTile* tile : std::as_const(m_tiles))
        tiles->addWidget(tile, 1, Qt::AlignVCenter);
    column->addLayout(tiles);

    column->addWidget(new AppUpdatesCard(m_engine, *m_options.preferences, body));

    // The tab's list.
    auto* list = new QVBoxLayout;
    list->setSpacing(Spacing::m);
    if (!m_showsLeftBehind) {
        auto* controls = new QHBoxLayout;
        controls->setSpacing(Spacing::m);
        m_search = new QLineEdit(body);
        m_search->setPlaceholderText(QStringLiteral("Search apps"));
        m_search->setClearButtonEnabled(true);
        m_search->setMaximumWidth(260);
        m_search->setText(m_state->query);
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_state->query = text;
            rebuildList();
        });
        controls->addWidget(m_search, 1);
        controls->addStretch(1);
        controls->addWidget(new TextLabel(QStringLiteral("Sort by"), Fonts::system(TextStyle::callout), ColorRoles::secondary(), body));
        m_sortPicker = new QComboBox(body);
        for (const Sort sort : {Sort::size, Sort::lastUsed, Sort::name})
            m_sortPicker->addItem(sortName(sort), int(sort));
        m_sortPicker->setCurrentIndex(int(m_state->sort));
        m_sortPicker->setAccessibleName(QStringLiteral("Sort by"));
        connect(m_sortPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_state->sort = Sort(m_sortPicker->itemData(index).toInt());
            rebuildList();
        });
        controls->addWidget(m_sortPicker);
        list->addLayout(controls);

        m_filterRow = new QWidget(body);
        auto* filter = new QHBoxLayout(m_filterRow);
        filter->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        filter->setSpacing(Spacing::s);
        filter->addWidget(new TextLabel(QStringLiteral("Not opened in 3 months"), Fonts::system(TextStyle::callout), ColorRoles::secondary(),
                                        m_filterRow));
        filter->addWidget(new InfoButton(QStringLiteral("Apps you haven’t opened in 3 months, or that the desktop has no "
                                                        "record of opening. Apps whose use this system doesn’t record "
                                                        "aren’t counted."),
                                         QStringLiteral("unused apps"), 11, m_filterRow));
        auto* showAll = new InkLinkButton(QStringLiteral("Show all"), m_filterRow, 12);
        connect(showAll, &QAbstractButton::clicked, this, [this] {
            m_state->showsOnlyUnused = false;
            refresh();
        });
        filter->addWidget(showAll);
        filter->addStretch(1);
        list->addWidget(m_filterRow);
    } else {
        auto* caption = new QHBoxLayout;
        caption->setSpacing(Spacing::xxs);
        caption->addWidget(new TextLabel(QStringLiteral("Files from apps that are no longer installed."), Fonts::system(TextStyle::callout),
                                         ColorRoles::secondary(), body));
        caption->addWidget(new InfoButton(QStringLiteral("Only apps from developers with nothing else on this computer are "
                                                         "listed, so a helper for an app you still use is never mistaken for "
                                                         "a leftover. If a name looks like a tool you still use, leave it."),
                                          QStringLiteral("Left behind"), 11, body));
        caption->addStretch(1);
        list->addLayout(caption);
    }
    m_listArea = new QWidget(body);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_listLayout->setSpacing(Spacing::none);
    list->addWidget(m_listArea);
    if (m_showsLeftBehind) {
        m_smallOrphans = new TextLabel(QString(), Fonts::system(TextStyle::footnote), ColorRoles::secondary(), body);
        list->addWidget(m_smallOrphans);
    }
    column->addLayout(list);
    column->addStretch(1);
    outer->addWidget(scroll, 1);

    // The leftover bar, pinned under the list.
    m_bar = new BarSurface(this);
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(Spacing::page, Spacing::l, Spacing::page, Spacing::l);
    barRow->setSpacing(Spacing::l);
    barRow->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, ColorRoles::of(Palette::accentText), m_bar));
    m_barText = new TextLabel(QString(), Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)), ColorRoles::primary(), m_bar);
    barRow->addWidget(m_barText);
    barRow->addStretch(1);
    m_barProgress = new QWidget(m_bar);
    auto* progressRow = new QHBoxLayout(m_barProgress);
    progressRow->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    progressRow->addWidget(new ActivitySpinner(14, m_barProgress));
    progressRow->addWidget(new TextLabel(QStringLiteral("Moving to the Trash…"), Fonts::system(TextStyle::callout), ColorRoles::secondary(),
                                         m_barProgress));
    barRow->addWidget(m_barProgress);
    m_deselect = new StandardButton(QStringLiteral("Deselect all"), StandardButton::ControlSize::regular, m_bar);
    connect(m_deselect, &QAbstractButton::clicked, this, [this] {
        m_state->orphanSelection.clear();
        refresh();
    });
    barRow->addWidget(m_deselect);
    auto* move = new PrimaryButton(QStringLiteral("Move to Trash"), m_bar, PrimaryButton::ControlSize::regular);
    move->setSymbolName(QStringLiteral("trash"));
    m_barMove = move;
    connect(move, &QAbstractButton::clicked, this, &AppsView::moveSelectedToTrash);
    barRow->addWidget(move);
    outer->addWidget(m_bar);

    connect(&m_engine, &AppsEngine::changed, this, &AppsView::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            checkAccessOnActivation();
    });
    refresh();
}

AppsView::~AppsView()
{
    delete m_sheet;
}

QDateTime AppsView::now() const
{
    return (m_options.clock ? *m_options.clock : Clock::system()).now();
}

QList<InstalledApp> AppsView::unusedApps() const
{
    return unusedAmong(m_engine.apps(), now());
}

uint64_t AppsView::unusedBytes() const
{
    uint64_t sum = 0;
    for (const InstalledApp& app : unusedApps())
        sum += app.bytes + m_engine.leftoverBytes(app);
    return sum;
}

bool AppsView::recordsUse() const
{
    const auto& apps = m_engine.apps();
    return std::any_of(apps.cbegin(), apps.cend(), [](const InstalledApp& a) { return a.usageRecorded; });
}

QList<InstalledApp> AppsView::shownApps() const
{
    QList<InstalledApp> apps = m_state->showsOnlyUnused ? unusedApps() : m_engine.apps();
    const QString& query = m_state->query;
    if (!query.isEmpty()) {
        apps.erase(std::remove_if(apps.begin(), apps.end(), [&query](const InstalledApp& a) {
                       return !a.name.contains(query, Qt::CaseInsensitive) && !a.bundleIdentifier.contains(query, Qt::CaseInsensitive);
                   }),
                   apps.end());
    }
    switch (m_state->sort) {
    case Sort::size:
        std::stable_sort(apps.begin(), apps.end(), [this](const InstalledApp& a, const InstalledApp& b) {
            return a.bytes + m_engine.leftoverBytes(a) > b.bytes + m_engine.leftoverBytes(b);
        });
        break;
    case Sort::lastUsed:
        std::stable_sort(apps.begin(), apps.end(), lastUsedEarlier);
        break;
    case Sort::name: {
        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(apps.begin(), apps.end(), [&collator](const InstalledApp& a, const InstalledApp& b) {
            return collator.compare(a.name, b.name) < 0;
        });
        break;
    }
    }
    return apps;
}

QList<Leftover> AppsView::selectedLeftovers() const
{
    QList<Leftover> selected;
    for (const OrphanGroup& group : m_engine.orphans())
        for (const Leftover& l : group.leftovers)
            if (m_state->orphanSelection.contains(l.url))
                selected << l;
    return selected;
}

void AppsView::toggle(const OrphanGroup& group)
{
    if (group.leftovers.isEmpty())
        return;
    const bool allTicked = std::all_of(group.leftovers.cbegin(), group.leftovers.cend(), [this](const Leftover& l) {
        return m_state->orphanSelection.contains(l.url);
    });
    for (const Leftover& l : group.leftovers) {
        if (allTicked)
            m_state->orphanSelection.remove(l.url);
        else
            m_state->orphanSelection.insert(l.url);
    }
    refresh();
}

void AppsView::moveSelectedToTrash()
{
    const QList<Leftover> items = selectedLeftovers();
    QPointer<AppsView> self(this);
    std::shared_ptr<State> state = m_state;
    AppsEngine* engine = &m_engine;
    m_engine.removeOrphans(items, [self, state, engine] {
        // Keep only the ticks of what is still listed.
        QSet<QUrl> listed;
        for (const OrphanGroup& group : engine->orphans())
            for (const Leftover& l : group.leftovers)
                listed.insert(l.url);
        state->orphanSelection.intersect(listed);
        if (self)
            self->refresh();
    });
}

void AppsView::showUninstall(const InstalledApp& app)
{
    if (m_sheet)
        return;
    QPointer<AppsView> self(this);
    m_sheet = UninstallSheet::present(this, app, m_engine.leftovers(app), m_engine, [self] {
        if (self)
            self->m_sheet = nullptr;
    });
}

QAbstractButton* AppsView::rescanButton() const
{
    return m_head->rescanButton();
}

QList<AppRow*> AppsView::appRows() const
{
    return m_listArea->findChildren<AppRow*>();
}

QList<OrphanRow*> AppsView::orphanRows() const
{
    return m_listArea->findChildren<OrphanRow*>();
}

QString AppsView::placeholderText() const
{
    const auto* label = m_listArea->findChild<TextLabel*>(QStringLiteral("placeholder"));
    return label ? label->text() : QString();
}

QString AppsView::barText() const
{
    return m_barText->text();
}

void AppsView::showEvent(QShowEvent*)
{
    ControlPalette::apply(this);
    // The first scan, when none has finished yet.
    if (!m_engine.lastScan() && !m_engine.isScanning())
        m_engine.scan();
}

void AppsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::page.in(this));
}

void AppsView::checkAccessOnActivation()
{
    const bool granted = m_options.fullDiskAccess();
    if (m_state->hasFullDiskAccess == granted)
        return;
    m_state->hasFullDiskAccess = granted;
    m_engine.scan();
    refresh();
}

QWidget* AppsView::placeholder(const QString& text, bool progress)
{
    auto* inner = new QWidget;
    inner->setMinimumHeight(80);
    auto* row = new QHBoxLayout(inner);
    row->setSpacing(Spacing::m);
    row->addStretch(1);
    if (progress)
        row->addWidget(new ActivitySpinner(14, inner), 0, Qt::AlignVCenter);
    auto* label = new TextLabel(text, Fonts::system(TextStyle::callout), ColorRoles::secondary(), inner);
    label->setObjectName(QStringLiteral("placeholder"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card(inner, 16, 14);
}

void AppsView::refresh()
{
    refreshTiles();
    rebuildBanners();
    if (m_filterRow)
        m_filterRow->setVisible(m_state->showsOnlyUnused);
    rebuildList();
    refreshBar();
}

void AppsView::refreshTiles()
{
    const auto& apps = m_engine.apps();
    m_tiles[0]->set(m_engine.lastScan() ? QStringLiteral("%1 apps").arg(apps.size()) : QStringLiteral("Counting apps…"),
                    sizeText(m_engine.totalAppBytes()), QStringLiteral("Installed on this computer"), false);

    const qsizetype groups = m_engine.orphans().size();
    m_tiles[1]->set(QStringLiteral("Left behind"), sizeText(m_engine.totalOrphanBytes()),
                    groups == 0 ? QStringLiteral("Nothing from removed apps") : QStringLiteral("From ") + counted(groups, "removed app"),
                    m_showsLeftBehind);
    m_tiles[1]->setEnabled(groups > 0);

    const QList<InstalledApp> unused = unusedApps();
    QString caption;
    if (!apps.isEmpty() && !recordsUse())
        caption = QStringLiteral("Use isn’t recorded on this system");
    else if (unused.isEmpty())
        caption = QStringLiteral("Every app is in use");
    else
        caption = counted(unused.size(), "app") + QStringLiteral(", with their data");
    m_tiles[2]->set(QStringLiteral("Not opened in 3 months"), sizeText(unusedBytes()), caption, m_state->showsOnlyUnused);
    m_tiles[2]->setEnabled(!unused.isEmpty());
    m_tiles[2]->setToolTip(m_state->showsOnlyUnused ? QStringLiteral("Show all apps") : QStringLiteral("Show only these apps"));
}

void AppsView::rebuildBanners()
{
    clear(m_bannersLayout);
    if (!m_state->hasFullDiskAccess.value_or(true)) {
        auto* banner = new FullDiskAccessBanner(QStringLiteral("Some apps’ leftovers aren’t counted yet."));
        connect(banner, &FullDiskAccessBanner::recheckRequested, this, [this] {
            m_state->hasFullDiskAccess = m_options.fullDiskAccess();
            refresh();
        });
        m_bannersLayout->addWidget(banner);
    }
    m_banners->setVisible(m_bannersLayout->count() > 0);
}

void AppsView::rebuildList()
{
    clear(m_listLayout);
    const QDateTime at = now();
    if (!m_showsLeftBehind) {
        const QList<InstalledApp> shown = shownApps();
        if (m_engine.isScanning() && m_engine.apps().isEmpty()) {
            m_listLayout->addWidget(placeholder(QStringLiteral("Calculating every app and its data…"), true));
        } else if (shown.isEmpty()) {
            m_listLayout->addWidget(placeholder(m_state->query.isEmpty()
                                                    ? QStringLiteral("No apps found on this computer.")
                                                    : QStringLiteral("No apps match “%1”.").arg(m_state->query),
                                                false));
        } else {
            auto* rows = new QWidget;
            auto* rowsLayout = new QVBoxLayout(rows);
            rowsLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
            rowsLayout->setSpacing(Spacing::none);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (i > 0)
                    rowsLayout->addWidget(new Divider(58, 0, 1.0, rows));
                const InstalledApp app = shown.at(i);
                auto* row = new AppRow(app, m_engine.leftoverBytes(app), at, rows);
                connect(row, &AppRow::uninstallRequested, this, [this, app] { showUninstall(app); });
                rowsLayout->addWidget(row);
            }
            m_listLayout->addWidget(card(rows, 6, 14));
        }
        return;
    }

    const auto& orphans = m_engine.orphans();
    if (m_engine.isScanning() && orphans.isEmpty()) {
        m_listLayout->addWidget(placeholder(QStringLiteral("Looking for leftovers…"), true));
    } else if (orphans.isEmpty()) {
        m_listLayout->addWidget(placeholder(QStringLiteral("Nothing left behind by removed apps."), false));
    } else {
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        rowsLayout->setSpacing(Spacing::none);
        for (qsizetype i = 0; i < orphans.size(); ++i) {
            if (i > 0)
                rowsLayout->addWidget(new Divider(40, 0, 1.0, rows));
            const OrphanGroup group = orphans.at(i);
            const bool selected = !group.leftovers.isEmpty()
                && std::all_of(group.leftovers.cbegin(), group.leftovers.cend(),
                               [this](const Leftover& l) { return m_state->orphanSelection.contains(l.url); });
            auto* row = new OrphanRow(group, selected, at, rows);
            connect(row, &OrphanRow::toggled, this, [this, group] { toggle(group); });
            rowsLayout->addWidget(row);
        }
        m_listLayout->addWidget(card(rows, 6, 14));
    }
    const int small = m_engine.smallOrphanCount();
    m_smallOrphans->setVisible(small >= 1);
    m_smallOrphans->setText(QStringLiteral("%1 smaller leftovers under 1 MB each aren’t listed.").arg(small));
}

void AppsView::refreshBar()
{
    const bool shown = m_showsLeftBehind && !m_state->orphanSelection.isEmpty();
    m_bar->setVisible(shown);
    if (!shown)
        return;
    const QList<Leftover> selected = selectedLeftovers();
    m_barText->setText(counted(selected.size(), "item") + QStringLiteral(" selected · ") + sizeText(totalBytes(selected)));
    const bool removing = m_engine.isRemovingOrphans();
    m_barProgress->setVisible(removing);
    m_deselect->setEnabled(!removing);
    m_barMove->setEnabled(!removing);
}

} // namespace sprylo
