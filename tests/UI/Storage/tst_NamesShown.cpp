// Names that would disguise themselves where the user chooses from them: a
// cache file named with a line break or a right-to-left override shows what
// it holds in the list, the questions, the Trash run's messages and the
// capacity card's line of hidden names in the Trash, while what moves to the
// Trash is the file as it is named on disk.
#include "DrawnText.h"
#include "FakeAlertPresenter.h"
#include "FakeClock.h"
#include "ListedTrash.h"
#include "ScreenImages.h"
#include "Services/AppNavigator.h"
#include "SizedFiles.h"
#include "StorageTestEngine.h"
#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Components/Questions/TrashConfirmation.h"
#include "UI/Components/Rows/RowTreeView.h"
#include "UI/Components/Widgets/OutcomeBanner.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/Storage/CapacityCard.h"
#include "UI/Storage/CleanupListModel.h"
#include "UI/Storage/CleanupSection.h"
#include "UI/Storage/SelectionBar.h"
#include "UI/Storage/SelectionLink.h"
#include "UI/Storage/StorageQuestions.h"
#include "UI/Storage/StorageView.h"
#include "UI/Window/MainWindowContent.h"

#include <QDir>
#include <QtTest>

using namespace sprylo;

namespace {

const QString lineBreak = QStringLiteral("a\nnew");
const QString overridden = QStringLiteral("invoice\u202Efdp.exe");

// The storage page in the main window as the user opens it.
struct StoragePage {
    StoragePage(const test::TestHome& home, StorageEngine& engine)
        : settings(test::iniSettings(home.configHome() + QStringLiteral("/window.conf")))
        , window(navigator, *settings, clock)
    {
        window.setTabView(SectionTab::storageCleanUp, [this, &engine] {
            view = new StorageView(engine.parts(), navigator, *settings,
                                   {[] {
                                        return std::optional(VolumeCapacity {512'000'000'000, 41'000'000'000});
                                    },
                                    [] { return true; }});
            return view;
        });
        navigator.show(AppDestination::of(SectionTab::storageCleanUp));
        window.resize(1100, 900);
        window.show();
    }
    std::unique_ptr<Settings> settings;
    test::FakeClock clock;
    AppNavigator navigator;
    MainWindowContent window;
    StorageView* view = nullptr;
};

} // namespace

class TestNamesShown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    // In the window's Clean up list each row draws the whole name, its line
    // break and its override shown; ticked and moved, the very files go to
    // the Trash, and a failure names its file the same way.
    void cleanupRowsShowWhatWouldHide()
    {
        test::TestHome home;
        const QString folder = home.cacheHome() + QStringLiteral("/thumbnails/normal/");
        const QString broken = test::SizedFiles::write(folder + lineBreak, 2'400'000, 'a');
        const QString reversed = test::SizedFiles::write(folder + overridden, 1'600'000, 'b');
        test::StorageTestEngine storage(home.path(), {test::fixedRule(QStringLiteral("thumbnails"), {broken, reversed})});
        StorageEngine& engine = storage.make();
        StoragePage page(home, engine);
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        StorageView*& view = page.view;

        CleanupListModel* model = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            view && (model = view->cleanupModel()) && model->rowCount(model->ruleIndex(QStringLiteral("thumbnails"))) == 2, 30000);
        const QModelIndex rule = model->ruleIndex(QStringLiteral("thumbnails"));
        CleanupSection* section = nullptr;
        for (CleanupSection* s : view->sections())
            if (s->sectionIndex() == rule.parent())
                section = s;
        QVERIFY(section);
        section->toggleExpanded(rule);
        RowTreeView* list = section->list();
        QTRY_VERIFY(list->isExpanded(rule));

        QHash<QString, QString> drawn; // the name on disk → what its row draws
        for (int row = 0; row < 2; ++row) {
            const QModelIndex item = model->index(row, 0, rule);
            QTRY_VERIFY(list->visualRect(item).height() > 0);
            const QStringList lines = test::DrawnText::of(list->viewport(), list->visualRect(item));
            drawn.insert(item.data(SelectionLink::UrlRole).toUrl().fileName(), lines.join(QLatin1Char('|')));
        }
        QVERIFY2(drawn.value(lineBreak).startsWith(QStringLiteral("a⏎new|")), qPrintable(drawn.value(lineBreak)));
        QVERIFY2(drawn.value(overridden).startsWith(QStringLiteral("invoice⟨U+202E⟩fdp.exe|")),
                 qPrintable(drawn.value(overridden)));
        QVERIFY(test::saveScreens(page.window, QStringLiteral("names-cleanup")));

        // The overridden file is saved again since it was listed, so it stays
        // where it is; the other goes to the real Trash.
        QFile saved(reversed);
        QVERIFY(saved.open(QIODevice::ReadWrite));
        QVERIFY(saved.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        saved.close();
        section->tick(rule);
        QCOMPARE(engine.cleanupSelection().selection().size(), 2);
        test::FakeAlertPresenter alerts(0); // "Move to Trash"
        view->selectionBar()->moveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view->outcomeBanner() && view->outcomeBanner()->isVisible(), 30000);
        QVERIFY(!QFile::exists(broken));
        QVERIFY(QFile::exists(home.dataHome() + QStringLiteral("/Trash/files/") + lineBreak));
        QVERIFY(QFile::exists(reversed));
        const QString message = test::DrawnText::of(view->outcomeBanner()).join(QLatin1Char(' '));
        QVERIFY2(message.contains(QStringLiteral("invoice⟨U+202E⟩fdp.exe: it changed since Sprylo found it. Scan again")),
                 qPrintable(message));
    }

    // The capacity card's line of hidden names in the Trash, in the window:
    // each name shows what would hide, and Sprylo's own sentence stays
    // whole and in its order, on one line. Emptied from the card, the
    // Trash takes the names with it.
    void trashHiddenNamesShowWhatWouldHide()
    {
        test::TestHome home;
        for (const QString& name : {QStringLiteral(".") + overridden, QStringLiteral(".") + lineBreak})
            QVERIFY(test::moveToTrash(home.write(name, QByteArray(20'000, 'h'))).ok());
        test::StorageTestEngine storage(home.path());
        StorageEngine& engine = storage.make();
        StoragePage page(home, engine);
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        StorageView*& view = page.view;
        QTRY_VERIFY_WITH_TIMEOUT(view && view->capacityCard() && view->capacityCard()->hiddenNamesLabel(), 30000);

        CapacityCard* card = view->capacityCard();
        const QStringList drawn = test::DrawnText::of(card->hiddenNamesLabel());
        QCOMPARE(drawn, QStringList {QStringLiteral("Includes .a⏎new, .invoice⟨U+202E⟩fdp.exe, hidden in your file manager")});
        QVERIFY(test::saveScreens(*card, QStringLiteral("names-trash-card")));

        test::FakeAlertPresenter alerts(0); // "Empty Trash"
        card->emptyTrashButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view->outcomeBanner() && view->outcomeBanner()->isVisible(), 30000);
        QVERIFY(QDir(home.dataHome() + QStringLiteral("/Trash/files")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!view->capacityCard()->trashRow(), 30000);
    }

    // The questions about one item name it as it shows.
    void questionsShowWhatWouldHide()
    {
        test::FakeAlertPresenter alerts(1); // "Cancel"
        TrashConfirmation::confirm(QDir::homePath() + QStringLiteral("/Downloads/") + overridden, 4096, QString(lineBreak),
                                   std::nullopt);
        DuplicateGroup group;
        LargeFile file;
        file.url = QUrl::fromLocalFile(QStringLiteral("/home/ana/") + lineBreak);
        group.files.append(file);
        AlertPresenter::current().run(StorageQuestions::noCopyLeftAlert(group));
        QCOMPARE(alerts.shown.size(), 2);
        QVERIFY2(alerts.shown.at(0).message.startsWith(QStringLiteral("Move “invoice⟨U+202E⟩fdp.exe” (")),
                 qPrintable(alerts.shown.at(0).message));
        QVERIFY(alerts.shown.at(0).informativeText.contains(QStringLiteral("It’s in a⏎new,")));
        QCOMPARE(alerts.shown.at(1).message, QStringLiteral("No copy of “a⏎new” would be left"));
    }
};

QTEST_MAIN(TestNamesShown)
#include "tst_NamesShown.moc"
