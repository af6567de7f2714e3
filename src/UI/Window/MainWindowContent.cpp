#include "UI/Window/MainWindowContent.h"

#include "Core/ByteFormat.h"
#include "Core/Clock.h"
#include "Services/AppNavigator.h"
#include "UI/Components/Widgets/FocusKeeper.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/Window/BorderLine.h"
#include "UI/Window/PlaceholderPage.h"
#include "UI/Window/Sidebar.h"
#include "UI/Window/TabbedSection.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sprylo {

namespace {

QString counted(qsizetype n, const QString& one, const QString& many)
{
    return n == 1 ? one : QString::number(n) + many;
}

std::optional<SidebarBadge> storageBadge(const std::optional<VolumeCapacity>& volume)
{
    if (!volume)
        return std::nullopt;
    const uint64_t total = volume->totalBytes;
    const uint64_t available = volume->availableBytes;
    bool critical = false;
    bool low = false;
    if (total < 80'000'000'010ULL) {
        critical = available < 4'000'000'000ULL;
        low = available <= 7'999'999'999ULL;
    } else {
        critical = available < total / 20;
        low = available < total / 10;
    }
    if (!critical && !low)
        return std::nullopt;
    return SidebarBadge {critical ? SidebarBadge::Tint::critical : SidebarBadge::Tint::warning,
                         ByteFormat::diskBytes(available) + QStringLiteral(" free, ")
                             + (critical ? QStringLiteral("almost full") : QStringLiteral("low"))};
}

std::optional<SidebarBadge> memoryBadge(const BadgeReadings& readings, double timelineSeenAt)
{
    if (readings.pressureLevel == PressureLevel::warning)
        return SidebarBadge {SidebarBadge::Tint::warning, QStringLiteral("Under pressure")};
    if (readings.pressureLevel == PressureLevel::critical)
        return SidebarBadge {SidebarBadge::Tint::critical, QStringLiteral("Out of headroom")};
    qsizetype unseen = 0;
    for (const QDateTime& end : readings.severeSlowdownEnds)
        if (end.toMSecsSinceEpoch() / 1000.0 > timelineSeenAt)
            ++unseen;
    if (unseen == 0)
        return std::nullopt;
    return SidebarBadge {SidebarBadge::Tint::critical,
                         counted(unseen, QStringLiteral("1 new severe slowdown"), QStringLiteral(" new severe slowdowns"))};
}

std::optional<SidebarBadge> healthBadge(const BadgeReadings& readings)
{
    QStringList names;
    if (readings.batteryPoor)
        names << QStringLiteral("Battery");
    if (readings.drivePoor)
        names << QStringLiteral("Disk");
    if (readings.thermalPoor)
        names << QStringLiteral("Temperature");
    if (names.isEmpty())
        return std::nullopt;
    QString text = names.last();
    if (names.size() > 1)
        text = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    text += names.size() == 1 ? QStringLiteral(" needs attention") : QStringLiteral(" need attention");
    return SidebarBadge {SidebarBadge::Tint::critical, text};
}

} // namespace

std::optional<SidebarBadge> MainWindowContent::badge(AppSection section, const BadgeReadings& readings, double timelineSeenAt)
{
    switch (section) {
    case AppSection::home:
        if (readings.highFindings <= 0)
            return std::nullopt;
        return SidebarBadge {
            SidebarBadge::Tint::standardRed,
            counted(readings.highFindings, QStringLiteral("1 thing to fix first"), QStringLiteral(" things to fix first"))};
    case AppSection::storage: return storageBadge(readings.volume);
    case AppSection::memory: return memoryBadge(readings, timelineSeenAt);
    case AppSection::health: return healthBadge(readings);
    case AppSection::apps:
    case AppSection::settings: break;
    }
    return std::nullopt;
}

MainWindowContent::MainWindowContent(AppNavigator& navigator, Settings& settings, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_settings(settings)
    , m_clock(clock)
    , m_sidebar(new Sidebar(this))
{
    setMinimumSize(880, 560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    row->setSpacing(Spacing::none);
    row->addWidget(m_sidebar);
    row->addWidget(new BorderLine(Qt::Vertical, this));
    // The page, and above it a problem's banner while one is shown: Tab
    // reads them as one pane.
    m_detailArea = new QWidget(this);
    m_detailColumn = new QVBoxLayout(m_detailArea);
    m_detailColumn->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    m_detailColumn->setSpacing(Spacing::none);
    m_stack = new QStackedWidget(m_detailArea);
    m_detailColumn->addWidget(m_stack, 1);
    row->addWidget(m_detailArea, 1);
    m_sidebar->raise(); // the collapsed rail's name labels float over the page
    new FocusRing(this);
    m_keeper = new FocusKeeper(this, {m_sidebar, m_detailArea});
    // A window opened with nothing focused starts on the section it shows:
    // a key pressed before anything shows where the focus is acts on
    // nothing but that section.
    m_keeper->setEntry([this]() -> QWidget* { return m_sidebar->item(m_navigator.section()); });

    m_sidebar->setBadgeSource([this](AppSection section) {
        const BadgeReadings readings = m_readings ? m_readings() : BadgeReadings {};
        return badge(section, readings, m_settings.value(SettingKey::timelineSeenAt, 0.0).toDouble());
    });
    connect(m_sidebar, &Sidebar::sectionClicked, this, [this](AppSection section) { m_navigator.selectSection(section); });
    connect(m_sidebar, &Sidebar::toggleCollapsedClicked, this, [this] {
        m_settings.setValue(SettingKey::sidebarCollapsed, !m_settings.value(SettingKey::sidebarCollapsed, false).toBool());
        followCollapseSetting();
    });
    connect(&m_navigator, &AppNavigator::sectionChanged, this, &MainWindowContent::navigationChanged);
    connect(&m_navigator, &AppNavigator::pageChanged, this, [this] {
        QWidget* shown = m_navigator.page() && m_detail && m_detail->isVisible() ? m_detail : nullptr;
        navigationChanged();
        if (shown && m_detail == shown && m_routeKey.startsWith(QLatin1String("page:")))
            Q_EMIT pageAskedAgain(shown);
    });
    connect(&m_navigator, &AppNavigator::selectedTabsChanged, this, &MainWindowContent::navigationChanged);
    connect(&m_navigator, &AppNavigator::windowPresented, this, &MainWindowContent::keyboardGoesWithSection);

    m_wasShowingHistory = isShowingHistory();
    followCollapseSetting();
    route();
    m_shownPlace = shownPlace();
}

void MainWindowContent::setProblem(const std::optional<QString>& message)
{
    // Dismissing runs inside the banner's own button: it goes once that returns.
    if (m_problemSlot) {
        m_problemSlot->hide();
        m_problemSlot->deleteLater();
    }
    m_problemSlot = nullptr;
    m_problem = nullptr;
    if (!message)
        return;
    m_problemSlot = new QWidget(m_detailArea);
    auto* slot = new QVBoxLayout(m_problemSlot);
    slot->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::none);
    m_problem = new OutcomeBanner(*message, false, m_problemSlot);
    connect(m_problem, &OutcomeBanner::dismissed, this, &MainWindowContent::problemDismissed);
    slot->addWidget(m_problem);
    m_detailColumn->insertWidget(0, m_problemSlot);
}

void MainWindowContent::setReadings(std::function<BadgeReadings()> readings)
{
    m_readings = std::move(readings);
    refreshBadges();
}

void MainWindowContent::refreshBadges()
{
    m_sidebar->refreshBadges();
}

void MainWindowContent::setPreviewSidebarCollapsed(std::optional<bool> collapsed)
{
    m_previewCollapsed = collapsed;
    followCollapseSetting();
}

bool MainWindowContent::isSidebarCollapsed() const
{
    return m_previewCollapsed.value_or(m_settings.value(SettingKey::sidebarCollapsed, false).toBool());
}

void MainWindowContent::followCollapseSetting()
{
    m_sidebar->setCollapsed(isSidebarCollapsed());
}

bool MainWindowContent::isShowingHistory() const
{
    return m_navigator.section() == AppSection::memory && m_navigator.tab(AppSection::memory) == SectionTab::memoryHistory;
}

void MainWindowContent::markTimelineSeen()
{
    m_settings.setValue(SettingKey::timelineSeenAt, m_clock.now().toMSecsSinceEpoch() / 1000.0);
}

void MainWindowContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (isShowingHistory()) {
        markTimelineSeen();
        refreshBadges();
    }
}

void MainWindowContent::navigationChanged()
{
    const bool showing = isShowingHistory();
    if (showing != m_wasShowingHistory) {
        m_wasShowingHistory = showing;
        markTimelineSeen();
    }
    route();
    refreshBadges();
    keyboardFollowsSection();
    const QString place = shownPlace();
    if (place != m_shownPlace) {
        // Whoever moved the window on may bring it forward within the same turn.
        if (!m_placeBeforeTurn) {
            m_placeBeforeTurn = m_shownPlace;
            QMetaObject::invokeMethod(
                this, [this] { m_placeBeforeTurn.reset(); }, Qt::QueuedConnection);
        }
        m_shownPlace = place;
    }
}

QString MainWindowContent::shownPlace() const
{
    const auto tab = m_navigator.tab(m_navigator.section());
    return m_routeKey + QLatin1Char('/') + (tab ? stringValue(*tab) : QString());
}

void MainWindowContent::keyboardGoesWithSection()
{
    // A section shown from outside the page (a launch word, the tray, a
    // notification, the menu) takes the keyboard to its entry in the
    // sidebar, whatever had it: the page the keyboard was on went, and the
    // entry says where the window is now. A full-window page takes it itself.
    if (!m_placeBeforeTurn || *m_placeBeforeTurn == m_shownPlace || m_navigator.page())
        return;
    SidebarItem* shown = m_sidebar->item(m_navigator.section());
    if (shown && FocusOrder::isStop(shown))
        m_keeper->land(shown);
}

void MainWindowContent::keyboardFollowsSection()
{
    // Another section opened from elsewhere (a later launch's word, a
    // notification, the tray) while the keyboard was on a section of the
    // sidebar: it goes to the section shown. On the page, the keeper takes
    // it to the page shown in its place.
    auto* focused = qobject_cast<SidebarItem*>(window()->focusWidget());
    SidebarItem* shown = m_sidebar->item(m_navigator.section());
    if (focused && shown && focused != shown && m_sidebar->isAncestorOf(focused) && FocusOrder::isStop(shown))
        shown->setFocus(Qt::OtherFocusReason);
}

void MainWindowContent::route()
{
    m_sidebar->setSelection(m_navigator.section());
    QString key = QStringLiteral("section:") + stringValue(m_navigator.section());
    if (const auto page = m_navigator.page()) {
        key = page->kind() == AppPage::Kind::spryloNow
            ? QStringLiteral("page:spryloNow")
            : QStringLiteral("page:checkUp:%1").arg(page->scope() == CheckUpScope::caches ? "caches" : "everything");
        key += QLatin1Char(':') + stringValue(m_navigator.section()); // its back button names the section
    }
    if (m_detail && key == m_routeKey)
        return;
    m_routeKey = key;
    // A page keeps its state (scroll position, ticks, what it was reading)
    // while another is shown; what it does while on screen follows its show
    // and hide events, which the stack sends as it switches.
    QWidget* page = m_pages.value(key);
    if (!page) {
        page = makeDetail();
        m_pages.insert(key, page);
        m_stack->addWidget(page);
    }
    m_detail = page;
    m_stack->setCurrentWidget(page);
}

void MainWindowContent::setSectionView(AppSection section, Builder build)
{
    m_sectionViews.insert(section, std::move(build));
    forget(QStringLiteral("section:") + stringValue(section));
}

void MainWindowContent::setTabView(SectionTab tab, Builder build)
{
    m_tabViews.insert(tab, std::move(build));
    forget(QStringLiteral("section:") + stringValue(sprylo::section(tab)));
}

void MainWindowContent::setPageView(AppPage::Kind kind, PageBuilder build)
{
    m_pageViews.insert(kind, std::move(build));
    forget(kind == AppPage::Kind::spryloNow ? QStringLiteral("page:spryloNow:") : QStringLiteral("page:checkUp:"));
}

void MainWindowContent::forget(const QString& prefix)
{
    // The content routes as it is made, before its owner registers the
    // views: pages made from an older builder (placeholders) go, and the one
    // on screen is made again from the new builder.
    bool showing = false;
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it.key() == prefix || (prefix.endsWith(QLatin1Char(':')) && it.key().startsWith(prefix))) {
            showing = showing || it.value() == m_detail;
            delete it.value();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    if (!showing)
        return;
    m_detail = nullptr;
    m_routeKey.clear();
    route();
}

QWidget* MainWindowContent::makeDetail()
{
    const auto page = m_navigator.page();
    if (!page)
        return sectionContent();
    const QString returnTitle = title(m_navigator.section());
    auto back = [this] { m_navigator.setPage(std::nullopt); };
    if (const PageBuilder build = m_pageViews.value(page->kind()))
        if (QWidget* view = build(*page, returnTitle, back))
            return view;
    auto* placeholder = new PlaceholderPage(
        page->kind() == AppPage::Kind::spryloNow ? QStringLiteral("Sprylo Now") : QStringLiteral("Check-up"),
        page->kind() == AppPage::Kind::checkUp && page->scope() == CheckUpScope::caches ? QStringLiteral("Caches") : QString());
    placeholder->setBack(returnTitle);
    connect(placeholder, &PlaceholderPage::backRequested, this, back);
    return placeholder;
}

QWidget* MainWindowContent::sectionContent()
{
    const AppSection section = m_navigator.section();
    if (tabs(section).isEmpty()) {
        if (const Builder build = m_sectionViews.value(section))
            if (QWidget* view = build())
                return view;
        return new PlaceholderPage(title(section), QString());
    }
    return new TabbedSection(section, m_navigator, [this](SectionTab tab) { return tabContent(tab); });
}

QWidget* MainWindowContent::tabContent(SectionTab tab)
{
    if (const Builder build = m_tabViews.value(tab))
        if (QWidget* view = build())
            return view;
    return new PlaceholderPage(title(section(tab)), title(tab));
}

bool MainWindowContent::focusNextPrevChild(bool next)
{
    // A focused control that an action hid or disabled hands the focus on
    // to its neighbour on the page, not back to the top of the sidebar; a
    // Tab pressed while it waits goes there. The window's own focused
    // control: one disabled while a question over the window still has the
    // keyboard (the move its answer started) is not the application's.
    if (m_keeper->isHandingOn()) {
        m_keeper->handOn();
        return true;
    }
    QWidget* focused = window()->focusWidget();
    if (focused && (!focused->isVisible() || !focused->isEnabled()) && m_keeper->hold(focused))
        return true;
    // Tab walks the sidebar, then the page, in reading order.
    if (FocusOrder::move({m_sidebar, m_detailArea}, focused, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

QAbstractScrollArea* MainWindowContent::pageScroller() const
{
    if (!m_detail || !m_detail->isVisible())
        return nullptr;
    if (auto* page = qobject_cast<QAbstractScrollArea*>(m_detail))
        return page;
    // Level by level, so a list inside the page is never taken for the page.
    QList<QWidget*> level {m_detail};
    while (!level.isEmpty()) {
        QList<QWidget*> below;
        for (QWidget* widget : std::as_const(level))
            for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isWindow() || !child->isVisible())
                    continue;
                if (auto* scroller = qobject_cast<QAbstractScrollArea*>(child))
                    return scroller;
                below << child;
            }
        level = below;
    }
    return nullptr;
}

void MainWindowContent::keyPressEvent(QKeyEvent* event)
{
    // Page Up and Page Down scroll the page from wherever the focus is when
    // the control there has no use for them: the sidebar, the section's tabs,
    // or a control whose own keys they are not. What stands below the last
    // control (a card of text) is reached from the keyboard that way.
    const bool down = event->matches(QKeySequence::MoveToNextPage);
    if (down || event->matches(QKeySequence::MoveToPreviousPage)) {
        if (QAbstractScrollArea* page = pageScroller()) {
            page->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderPageStepAdd
                                                          : QAbstractSlider::SliderPageStepSub);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void MainWindowContent::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::page.resolve(Appearance::of(this)));
}

} // namespace sprylo
