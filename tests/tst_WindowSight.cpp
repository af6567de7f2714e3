// The main window as a keyboard user and a reader see it: Tab walks every
// page in reading order with a visible ring at each stop, and the texts and
// fields sampled from the drawn pages stand out from what is behind them, in
// the light and the dark appearance.
#include "AppDelegate.h"
#include "Apps/AppsEngine.h"
#include "Contrast.h"
#include "CutLabels.h"
#include "FakeClock.h"
#include "Health/HealthEngine.h"
#include "PressureLogFixture.h"
#include "RecordingNotificationCenter.h"
#include "Services/AppNavigator.h"
#include "Services/Preferences.h"
#include "TestHome.h"
#include "Timeline/TimelineEngine.h"
#include "UI/Components/Widgets/FocusOrder.h"
#include "UI/Components/Widgets/FocusRing.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Window/MainWindowContent.h"
#include "UI/Window/MainWindowController.h"
#include "UI/Window/Sidebar.h"
#include "UI/Window/TabbedSection.h"
#include "WindowContext.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace sprylo;

namespace {

using test::contrast;

// The colour most of the rectangle is drawn in.
QRgb dominant(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// The strongest contrast any pixel of the rectangle makes with `against`.
double strongest(const QImage& image, const QRect& rect, QRgb against)
{
    double best = 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, contrast(image.pixel(x, y) | 0xFF000000, against));
    return best;
}

// What shows of a widget, in window coordinates: clipped by the scroll areas it sits in.
QRect shownRect(const QWidget* widget, const QWidget* window)
{
    QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (up->parentWidget() && up->parentWidget()->inherits("QAbstractScrollArea"))
            r &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    }
    return r & window->rect();
}

// Where a stop stands on its page with every scroll area at its top, so
// scrolling while walking does not move it.
QRect pagePlace(const QWidget* widget, const QWidget* pane)
{
    QPoint at = widget->mapTo(pane, QPoint(0, 0));
    for (const QWidget* up = widget->parentWidget(); up && up != pane; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<const QAbstractScrollArea*>(up))
            at.ry() += scroll->verticalScrollBar()->value();
    }
    return QRect(at, widget->size());
}

QString describe(const QWidget* w)
{
    QString text = w->accessibleName();
    if (text.isEmpty())
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), text);
}

} // namespace

class TestWindowSight : public QObject {
    Q_OBJECT
    test::TestHome m_home;
    test::FakeClock m_clock;

    // Every section and tab of the window, by name.
    static QList<QPair<const char*, AppDestination>> destinations()
    {
        return {{"home", AppDestination::of(AppSection::home)},
                {"storage clean up", AppDestination::of(SectionTab::storageCleanUp)},
                {"storage explore", AppDestination::of(SectionTab::storageExplore)},
                {"storage apps", AppDestination::of(SectionTab::storageApps)},
                {"memory now", AppDestination::of(SectionTab::memoryNow)},
                {"memory history", AppDestination::of(SectionTab::memoryHistory)},
                {"apps installed", AppDestination::of(SectionTab::appsInstalled)},
                {"apps left behind", AppDestination::of(SectionTab::appsLeftBehind)},
                {"apps startup", AppDestination::of(SectionTab::appsStartup)},
                {"health", AppDestination::of(AppSection::health)},
                {"settings", AppDestination::of(AppSection::settings)}};
    }

    static void pages()
    {
        QTest::addColumn<AppDestination>("destination");
        for (const auto& [name, destination] : destinations())
            QTest::newRow(name) << destination;
    }

    // Every page, the check-up and the one-click fix, at the smallest window
    // and at a wide one.
    static void sizedPages()
    {
        QTest::addColumn<AppDestination>("destination");
        QTest::addColumn<std::optional<AppPage>>("fullPage");
        QTest::addColumn<QSize>("size");
        const std::optional<AppPage> none;
        for (const QSize size : {QSize(), QSize(1500, 1000)}) {
            const QString at = size.isValid() ? QStringLiteral(" wide") : QStringLiteral(" smallest");
            const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(QLatin1String(name) + at)); };
            for (const auto& [name, destination] : destinations())
                row(name) << destination << none << size;
            row("check-up") << AppDestination::of(AppSection::home)
                            << std::optional<AppPage>(AppPage::checkUp(CheckUpScope::everything)) << size;
            row("one-click fix") << AppDestination::of(AppSection::home) << std::optional<AppPage>(AppPage::spryloNow()) << size;
        }
    }

    // The window at a page and a size (invalid: the smallest), with a memory
    // reading, the user's settings and notifications, so Settings and Memory
    // › History are the real pages, not their placeholders.
    struct Window {
        test::RecordingNotificationCenter notifications;
        test::ProgramWindow program;
        QMainWindow* window = nullptr;
        bool ready = false; // every engine has finished what the page asked of it

        Window(TestWindowSight& test, const QString& settingsFile, const AppDestination& destination,
               const std::optional<AppPage>& fullPage, QSize size)
            : program(test.m_clock, test.m_home.path(), settingsFile)
        {
            program.sampler.addReading(0); // the memory page shows its cards, not its loading line
            program.withPreferences();
            program.context.notifications = &notifications;
            window = program.open();
            window->resize(size.isValid() ? size : window->minimumSize());
            program.navigator.show(destination);
            if (fullPage) {
                program.navigator.setPage(fullPage);
                program.navigator.presentWindow();
            }
            settle();
            // The pages' first readings and scans come in, and what they
            // fade or slide in has come to rest.
            ready = QTest::qWaitFor([this] { return enginesAreIdle(program.delegate->engines()) && !animates(window); }, 60000);
            settle();
        }
    };

    // No engine is reading, scanning or measuring: a shown page has its figures.
    static bool enginesAreIdle(const Engines& e)
    {
        StorageEngine& storage = *e.storage;
        return !storage.cleanupScan().isBusy() && !storage.homeScans().isBusy() && !storage.breakdowns().isBusy()
            && !storage.trashBin().isBusy() && !storage.folders().isMeasuring() && !e.apps->isScanning()
            && !e.diagnostics->isScanning() && !e.health->isRefreshing() && !e.timeline->isRefreshing();
    }

    static bool animates(const QWidget* window)
    {
        const QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
        return std::any_of(animations.cbegin(), animations.cend(),
                           [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
    }

    static void settle()
    {
        for (int pass = 0; pass < 6; ++pass) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily));
        // Three hours of readings with two slowdowns, so Memory › History and
        // Home show their figures, the chart and the events.
        QByteArray log;
        const QDateTime now = m_clock.now();
        for (int minute = 180; minute >= 1; --minute) {
            const bool slow = (minute > 100 && minute < 112) || (minute > 30 && minute < 36);
            log += test::pressureLogLine(now.addSecs(-60 * minute), slow ? PressureLevel::critical : PressureLevel::normal,
                                         slow ? 91 : 30 + minute % 7, slow ? 3ULL << 30 : 1ULL << 30,
                                         {{QStringLiteral("LibreOffice Calc"), 3ULL << 30}});
        }
        m_home.write(QStringLiteral(".local/share/Sprylo/pressure-log.jsonl"), log);
    }

    void tabWalksThePageInReadingOrderWithARing_data() { pages(); }
    void tabWalksThePageInReadingOrderWithARing()
    {
        QFETCH(AppDestination, destination);
        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("walk.ini"));
        // The Apps pages show the user's settings (the updates card); the
        // other pages are walked as they stand without them, and nothing is
        // added to the pressure log.
        if (destination.section == AppSection::apps)
            program.withPreferences().setLogPressureHistory(false);
        QMainWindow* window = program.open();
        program.navigator.show(destination);
        QVERIFY(program.active());
        settle();
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        QVERIFY(content);
        auto* ring = content->findChild<FocusRing*>();
        QVERIFY(ring);
        QWidget* page = content->detail()->parentWidget();

        for (const Appearance appearance :
             {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
            Appearance::setFor(window, appearance);
            ControlPalette::apply(window);
            settle();
            // From the sidebar's first control, by Tab only.
            const QList<QWidget*> sidebarStops = FocusOrder::chain({content->sidebar()});
            QVERIFY(!sidebarStops.isEmpty());
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            sidebarStops.first()->setFocus(Qt::MouseFocusReason);
            settle();
            QVERIFY(!ring->isVisible()); // a click shows no ring

            // The page's controls as the walk begins (a scan finishing may add more).
            QList<QPointer<QWidget>> present;
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (FocusOrder::isStop(w))
                    present << w;
            }

            QList<QWidget*> walked;
            for (int step = 0; step < 400; ++step) {
                QWidget* stop = QApplication::focusWidget();
                if (step > 0) {
                    QTest::keyClick(stop, Qt::Key_Tab);
                    settle();
                    stop = QApplication::focusWidget();
                }
                QVERIFY2(stop, "Tab left the window without a focus");
                if (!walked.isEmpty() && stop == walked.first())
                    break;
                QVERIFY2(!walked.contains(stop), qPrintable(describe(stop) + QStringLiteral(" reached twice")));
                walked << stop;
                if (step == 0)
                    continue; // focused by a click

                // The ring is drawn round the stop, in a colour that stands out.
                QVERIFY2(ring->isVisible() && ring->target() == stop, qPrintable(describe(stop)));
                const QRect shown = shownRect(stop, window);
                if (shown.height() < 6 || shown.width() < 6)
                    continue; // scrolled to an edge: nothing to sample
                const QImage image = window->grab().toImage();
                const QRect drawn(ring->mapTo(window, QPoint(0, 0)), ring->size());
                const QPoint middle(std::clamp(shown.center().x(), drawn.left(), drawn.right()),
                                    std::clamp(shown.center().y(), drawn.top(), drawn.bottom()));
                bool ringDrawn = false;
                const QRgb ringColor = FocusRing::color(appearance).rgb();
                // Some side of the ring shows (the others may be scrolled away).
                for (int k = 0; k < FocusRing::thickness + 1 && !ringDrawn; ++k) {
                    for (const QPoint at : {QPoint(drawn.left() + k, middle.y()), QPoint(drawn.right() - k, middle.y()),
                                            QPoint(middle.x(), drawn.top() + k), QPoint(middle.x(), drawn.bottom() - k)}) {
                        if (image.rect().contains(at) && contrast(image.pixel(at) | 0xFF000000, ringColor) < 1.3)
                            ringDrawn = true;
                    }
                }
                QVERIFY2(ringDrawn, qPrintable(describe(stop) + QStringLiteral(" shows no ring")));
            }
            QVERIFY(walked.size() > 2);

            // Every stop of the page is reached, and in reading order.
            QList<QWidget*> pageWalk;
            for (QWidget* w : walked) {
                if (content->sidebar()->isAncestorOf(w)) {
                    QVERIFY2(pageWalk.isEmpty(), "the sidebar comes before the page");
                    continue;
                }
                pageWalk << w;
            }
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!present.contains(w))
                    continue;
                bool inList = false;
                for (QWidget* up = w->parentWidget(); up && !inList; up = up->parentWidget())
                    inList = up->inherits("QAbstractItemView");
                if (FocusOrder::isStop(w) && !inList && !w->isWindow()) {
                    QStringList names;
                    for (QWidget* stop : pageWalk)
                        names << describe(stop);
                    QVERIFY2(pageWalk.contains(w),
                             qPrintable(describe(w) + QStringLiteral(" is never reached; the walk: ")
                                        + names.join(QStringLiteral(", "))));
                }
            }
            for (qsizetype i = 1; i < pageWalk.size(); ++i) {
                const QRect before = pagePlace(pageWalk[i - 1], page);
                const QRect after = pagePlace(pageWalk[i], page);
                const bool sameRow = (after.center().y() >= before.top() && after.center().y() <= before.bottom())
                    || (before.center().y() >= after.top() && before.center().y() <= after.bottom());
                const bool below = after.top() >= before.top();
                QVERIFY2(below || sameRow,
                         qPrintable(describe(pageWalk[i]) + QStringLiteral(" comes after ") + describe(pageWalk[i - 1])
                                    + QStringLiteral(" but stands above it")));
            }
        }
        Appearance::setFor(window, std::nullopt);
    }

    // Every page fits the window across, at the smallest window and at a
    // wide one: nothing runs past its parent's right-hand edge, and no page
    // or list scrolls sideways to reach what it holds.
    void nothingIsCutOffAcross_data() { sizedPages(); }
    void nothingIsCutOffAcross()
    {
        QFETCH(AppDestination, destination);
        QFETCH(std::optional<AppPage>, fullPage);
        QFETCH(QSize, size);
        Window opened(*this, QStringLiteral("across.ini"), destination, fullPage, size);
        QVERIFY(opened.ready);
        auto* content = qobject_cast<MainWindowContent*>(opened.window->centralWidget());
        QVERIFY(content);
        // Below the menu bar the content keeps its own smallest size.
        QVERIFY(content->height() >= content->minimumHeight());
        QVERIFY(content->geometry().bottom() < opened.window->height());
        QWidget* page = content->detail()->parentWidget();
        QStringList cut = test::sidewaysScrollers(page);
        QList<QWidget*> shown = page->findChildren<QWidget*>();
        for (QWidget* up = page; up && up != content; up = up->parentWidget())
            shown << up;
        for (QWidget* w : shown) {
            QWidget* parent = w->parentWidget();
            if (!w->isVisible() || w->isWindow() || !parent)
                continue;
            if (parent->parentWidget() && qobject_cast<QAbstractScrollArea*>(parent->parentWidget())
                && static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent)
                continue; // told by sidewaysScrollers
            if (w->geometry().right() > parent->width() + 1)
                cut << describe(w) + QStringLiteral(" runs past its parent");
        }
        // Kept for people to look at, light and dark.
        QDir().mkpath(QStringLiteral(SPRYLO_BUILD_DIR "/screens"));
        for (const Appearance appearance :
             {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
            Appearance::setFor(opened.window, appearance);
            ControlPalette::apply(opened.window);
            settle();
            opened.window->grab().save(
                QStringLiteral(SPRYLO_BUILD_DIR "/screens/across-%1-%2.png")
                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                         QLatin1String(appearance.isDark() ? "dark" : "light")));
        }
        Appearance::setFor(opened.window, std::nullopt);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n") + cut.join(QLatin1Char('\n'))));
    }

    // Return and the keypad's Enter press what the keyboard reached by Tab:
    // a sidebar item opens its section, a page's button does what it says.
    void returnPressesTheFocusedControl_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void returnPressesTheFocusedControl()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("return.ini"));
        AppNavigator& navigator = program.navigator;
        program.sampler.addReading(0);
        QMainWindow* window = program.open();
        QVERIFY(program.active());
        settle();
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        QVERIFY(content);
        const auto tabUntil = [window](const std::function<bool(QWidget*)>& reached) {
            for (int press = 0; press < 80; ++press) {
                if (QApplication::focusWidget() && reached(QApplication::focusWidget()))
                    return true;
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
                settle();
            }
            return false;
        };
        QTest::mouseClick(content->sidebar()->item(AppSection::home), Qt::LeftButton);
        settle();
        QWidget* storage = content->sidebar()->item(AppSection::storage);
        QVERIFY(tabUntil([storage](QWidget* w) { return w == storage; }));
        QTest::keyClick(storage, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        settle();
        QCOMPARE(navigator.section(), AppSection::storage);

        QTest::mouseClick(content->sidebar()->item(AppSection::home), Qt::LeftButton);
        settle();
        QCOMPARE(navigator.section(), AppSection::home);
        QVERIFY(tabUntil([](QWidget* w) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            return b && b->text() == QStringLiteral("Check up this computer");
        }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        settle();
        QCOMPARE(navigator.page(), std::optional(AppPage::checkUp(CheckUpScope::everything)));
    }

    // Every label shows its whole text at the smallest window and at a wide
    // one, with the settings' folded texts opened: as tall as its lines, and
    // as wide as its text (nothing ends in "…" or runs past the label).
    void everyLabelShowsItsWholeText_data() { sizedPages(); }
    void everyLabelShowsItsWholeText()
    {
        QFETCH(AppDestination, destination);
        QFETCH(std::optional<AppPage>, fullPage);
        QFETCH(QSize, size);
        Window opened(*this, QStringLiteral("labels.ini"), destination, fullPage, size);
        QVERIFY(opened.ready);
        QMainWindow* window = opened.window;
        // The texts that open on a click: every connection Sprylo makes, and why.
        for (const char* link : {"Show every connection", "Read why"})
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text() == QLatin1String(link)) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    settle();
                }
        settle();
        const QStringList cut = test::cutLabels(window) + test::narrowLabels(window);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n") + cut.join(QLatin1Char('\n'))));
    }

    // At the smallest window Home and Memory › History run past the bottom,
    // and what stands below their last control (the recommendations, the
    // last card of the history) is brought into view from the keyboard:
    // Page Down scrolls the page to its end and Page Up back to its top,
    // from the sidebar where the window opens, from the section's tabs and
    // from the page's last stop, and the focus stays where it was.
    void pageKeysScrollThePage_data()
    {
        QTest::addColumn<AppDestination>("destination");
        QTest::newRow("home") << AppDestination::of(AppSection::home);
        QTest::newRow("memory history") << AppDestination::of(SectionTab::memoryHistory);
    }
    void pageKeysScrollThePage()
    {
        QFETCH(AppDestination, destination);
        Window opened(*this, QStringLiteral("page-keys.ini"), destination, std::nullopt, QSize());
        QVERIFY(opened.ready);
        QMainWindow* window = opened.window;
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        QVERIFY(content);
        QScrollArea* page = qobject_cast<QScrollArea*>(content->detail());
        for (QScrollArea* area : content->detail()->findChildren<QScrollArea*>())
            if (area->isVisible() && !page)
                page = area;
        QVERIFY(page && page->isVisible());
        QScrollBar* bar = page->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the page fits the smallest window: nothing to scroll");
        QWidget* lastCard = nullptr;
        for (QWidget* card : page->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (card->isVisible() && (!lastCard || card->geometry().bottom() > lastCard->geometry().bottom()))
                lastCard = card;
        QVERIFY(lastCard);

        // What went wrong from there, or nothing.
        const auto scrollsToTheEndAndBack = [&]() -> QString {
            QWidget* focused = QApplication::focusWidget();
            for (int press = 0; press < 40 && bar->value() < bar->maximum(); ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
            if (bar->value() != bar->maximum())
                return QStringLiteral("Page Down stops at %1 of %2").arg(bar->value()).arg(bar->maximum());
            const QRect shown(lastCard->mapTo(page->viewport(), QPoint(0, 0)), lastCard->size());
            if (!page->viewport()->rect().contains(shown))
                return QStringLiteral("the last card is not wholly in view");
            for (int press = 0; press < 40 && bar->value() > 0; ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
            if (bar->value() != 0)
                return QStringLiteral("Page Up stops at %1").arg(bar->value());
            return QApplication::focusWidget() == focused ? QString() : QStringLiteral("the focus moved");
        };

        // The window opens with the focus on its section in the sidebar.
        QTRY_VERIFY(QApplication::focusWidget() && content->sidebar()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(scrollsToTheEndAndBack(), QString());
        if (auto* section = qobject_cast<TabbedSection*>(content->detail())) {
            SegmentedPicker* tabs = section->picker();
            tabs->setFocus(Qt::TabFocusReason);
            QCOMPARE(scrollsToTheEndAndBack(), QString());
            QCOMPARE(tabs->currentIndex(), 1); // History stays chosen
        }
        // Shift+Tab from the sidebar's first stop goes round to the page's last.
        QWidget* first = FocusOrder::chain({content->sidebar()}).first();
        first->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(first, Qt::Key_Tab, Qt::ShiftModifier);
        QWidget* last = QApplication::focusWidget();
        QVERIFY(last && page->isAncestorOf(last));
        QCOMPARE(last, FocusOrder::chain({page}).last());
        QCOMPARE(scrollsToTheEndAndBack(), QString());
    }

    // Memory › Now fits the smallest window: its cards stack instead of
    // running off to the side, so "Quit apps" and the figures show without
    // a sideways scroll bar.
    void memoryNowFitsTheSmallestWindow()
    {
        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("memory-fit.ini"));
        program.sampler.addReading(0);
        QMainWindow* window = program.open();
        window->resize(window->minimumSize());
        program.navigator.show(AppDestination::of(SectionTab::memoryNow));
        auto* content = qobject_cast<MainWindowContent*>(window->centralWidget());
        QVERIFY(content);
        // The page's cards come in with its first reading.
        QAbstractScrollArea* page = nullptr;
        QAbstractButton* quit = nullptr;
        const auto cardsShown = [&] {
            page = nullptr;
            quit = nullptr;
            for (auto* area : content->detail()->findChildren<QScrollArea*>())
                if (area->isVisible() && !page)
                    page = area;
            if (page)
                for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->text() == QStringLiteral("Quit apps"))
                        quit = b;
            return quit != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(cardsShown(), 30000);
        settle();
        QCOMPARE(page->horizontalScrollBar()->maximum(), 0);
        const QRect shown(quit->mapTo(page->viewport(), QPoint(0, 0)), quit->size());
        QVERIFY2(page->viewport()->rect().contains(shown), "Quit apps is cut off");
    }

    // Texts at least 4.5:1 against what is behind them (3:1 when large),
    // a field's edge or fill 3:1 against its page.
    void textsAndFieldsStandOut_data() { pages(); }
    void textsAndFieldsStandOut()
    {
        QFETCH(AppDestination, destination);
        test::ProgramWindow program(m_clock, m_home.path(), QStringLiteral("contrast.ini"));
        QMainWindow* window = program.open();
        program.navigator.show(destination);
        settle();

        for (const Appearance appearance :
             {Appearance(Appearance::Scheme::light, true), Appearance(Appearance::Scheme::dark, true)}) {
            Appearance::setFor(window, appearance);
            ControlPalette::apply(window);
            settle();
            const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Kept for people to look at.
            QDir().mkpath(QStringLiteral(SPRYLO_BUILD_DIR "/screens"));
            image.save(QStringLiteral(SPRYLO_BUILD_DIR "/screens/window-%1-%2.png")
                           .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                                QLatin1String(appearance.isDark() ? "dark" : "light")));
            QStringList faults;
            int sampled = 0;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisible() || !w->isEnabled() || w->isWindow())
                    continue;
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(w))
                    text = button->text();
                auto* field = qobject_cast<QLineEdit*>(w);
                if (text.trimmed().isEmpty() && !field)
                    continue;
                const QRect shown = shownRect(w, window);
                if (shown.width() < 8 || shown.height() < 8 || shown != QRect(w->mapTo(window, QPoint(0, 0)), w->size()))
                    continue; // partly scrolled away: not sampled
                const QString name = describe(w) + (text.isEmpty() ? QString() : QStringLiteral(" ") + text.left(40));
                if (field) {
                    // The field against the page just outside it.
                    const QRect outside = shown.adjusted(-3, -3, 3, 3) & image.rect();
                    const QRgb page = image.pixel(outside.left(), outside.center().y()) | 0xFF000000;
                    const double edge = strongest(image, QRect(shown.left(), shown.top(), 3, shown.height()), page);
                    if (edge < 3.0)
                        faults << QStringLiteral("%1: field edge %2:1").arg(name).arg(edge, 0, 'f', 2);
                    if (field->text().isEmpty() && !field->placeholderText().isEmpty()) {
                        const QRgb fill = dominant(image, shown.adjusted(4, 4, -4, -4));
                        const double placeholder = strongest(image, shown.adjusted(4, 4, -4, -4), fill);
                        if (placeholder < 4.5)
                            faults << QStringLiteral("%1: placeholder %2:1").arg(name).arg(placeholder, 0, 'f', 2);
                    }
                    ++sampled;
                    continue;
                }
                const QRgb background = dominant(image, shown);
                const double ratio = strongest(image, shown, background);
                const QFont font = w->font();
                const int px = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 4 / 3);
                const bool large = px >= 24 || (px >= 19 && font.weight() >= QFont::Bold)
                    || (px >= 18 && font.weight() >= QFont::DemiBold);
                const double needed = large ? 3.0 : 4.5;
                // Antialiased glyph stems fall a little short of the ink.
                if (ratio < needed * 0.93)
                    faults << QStringLiteral("%1: %2:1").arg(name).arg(ratio, 0, 'f', 2);
                ++sampled;
            }
            QVERIFY(sampled > 0);
            QVERIFY2(faults.isEmpty(),
                     qPrintable(QLatin1String(appearance.isDark() ? "dark: " : "light: ") + faults.join(QStringLiteral("; "))));
        }
        Appearance::setFor(window, std::nullopt);
    }
};

QTEST_MAIN(TestWindowSight)
#include "tst_WindowSight.moc"
