// The "For developers" part of the Clean up tab: its summary, its remembered
// open state, copying a tool's command (never running it) and the AI tools
// card's shares, rows and dividers.
#include "UI/Storage/ForDevelopersSection.h"

#include "TestHome.h"
#include "TestSettings.h"
#include "UI/Components/Widgets/StandardButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/Storage/AIToolsCard.h"
#include "UI/Storage/RevealButton.h"
#include "UI/Storage/RowButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace sprylo;

namespace {

// Makes a tool with a fixed size of 1'200'000'000. The tests below look only at the name, through
// the summary, and at the command, through the copy buttons.
ToolCleanup tool(const QString& id, const QString& name, const QString& command)
{
    return ToolCleanup {id, name, QStringLiteral("What ") + name + QStringLiteral(" keeps."), 1'200'000'000, command};
}

// Each number in `folders` becomes one folder with a path of its own, numbered from 0: `ai("Tool
// 1", {5, 6})` gives `/h/.tool 1/0` with 5 and `/h/.tool 1/1` with 6. The paths are only text;
// nothing is created on disk.
AIToolUsage ai(const QString& name, QList<uint64_t> folders, DiskItemImpact::Level level = DiskItemImpact::Level::checkFirst)
{
    AIToolUsage usage;
    usage.tool = AITool {name, {}, QStringLiteral("Removing ") + name + QStringLiteral("’s data costs this."), level};
    for (int i = 0; i < folders.size(); ++i)
        usage.folders.append({QStringLiteral("/h/.%1/%2").arg(name.toLower()).arg(i), folders[i]});
    return usage;
}

// The order matters: `summary()` takes the first one or two entries, and the copy test expects
// Homebrew's button at index 0 and Docker's at 1.
const QList<ToolCleanup> twoTools {
    tool(QStringLiteral("homebrew"), QStringLiteral("Homebrew"), QStringLiteral("brew cleanup --prune=all")),
    tool(QStringLiteral("docker"), QStringLiteral("Docker"), QStringLiteral("docker system prune"))};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in `_data` supplies rows for the slot it
// is named after, which then runs once per row.
class TestForDevelopers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summary_data()
    {
        QTest::addColumn<int>("tools");
        QTest::addColumn<bool>("aiTools");
        QTest::addColumn<QString>("summary");
        QTest::newRow("two tools") << 2 << false << QStringLiteral("Cleanup commands for Homebrew and Docker");
        QTest::newRow("one tool and AI tools") << 1 << true << QStringLiteral("Cleanup commands for Homebrew and AI tools");
        QTest::newRow("AI tools alone") << 0 << true << QStringLiteral("AI tools");
        QTest::newRow("nothing") << 0 << false << QString();
    }
    void summary()
    {
        QFETCH(int, tools);
        QFETCH(bool, aiTools);
        QFETCH(QString, summary);
        const QList<AIToolUsage> usage = aiTools ? QList<AIToolUsage> {ai(QStringLiteral("Ollama"), {1})} : QList<AIToolUsage>();
        // `mid(0, tools)` cuts the list to the row's count: 1 leaves Homebrew alone, 0 an empty
        // list.
        QCOMPARE(ForDevelopersSection::summary(twoTools.mid(0, tools), usage), summary);
    }

    // Closed at first; opening is remembered; reopened cards start with every button reading "Copy".
    void openStateIsKeptAndCopyingMarksOneRow()
    {
        test::TestHome home;
        auto settings = test::iniSettings(home.configHome() + QStringLiteral("/test.conf"));
        ForDevelopersSection section(twoTools, {ai(QStringLiteral("Ollama"), {3'000})}, *settings);
        Appearance::setFor(&section, Appearance(Appearance::Scheme::light, true));
        QVERIFY(!section.isExpanded());
        // While the section is closed the accessor gives null, so a caller has to check it before
        // use.
        QVERIFY(!section.cleanupsCard());
        QCOMPARE(section.header()->accessibleDescription(), QStringLiteral("Collapsed"));

        section.header()->click();
        QVERIFY(section.isExpanded());
        // Read back while the section still lives: the state has to be written on the click, not
        // on closing the page.
        QCOMPARE(settings->value(SettingKey::storageForDevelopersExpanded).toBool(), true);
        QCOMPARE(section.header()->accessibleDescription(), QStringLiteral("Expanded"));
        QVERIFY(section.aiToolsCard());
        ToolCleanupsCard* card = section.cleanupsCard();
        QCOMPARE(card->copyButtons().size(), 2);
        QCOMPARE(card->copyButtons()[1]->accessibleName(), QStringLiteral("Copy the command docker system prune"));

        // The second button goes first, so a card that marked or copied the first row whatever was
        // clicked would fail.
        card->copyButtons()[1]->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("docker system prune"));
        QCOMPARE(card->copyButtons()[0]->text(), QStringLiteral("Copy"));
        QCOMPARE(card->copyButtons()[1]->text(), QStringLiteral("Copied"));
        card->copyButtons()[0]->click();
        QCOMPARE(card->copyButtons()[0]->text(), QStringLiteral("Copied"));
        QCOMPARE(card->copyButtons()[1]->text(), QStringLiteral("Copy"));

        section.header()->click();
        section.header()->click();
        // `card` is only compared here, not used: after reopening, the buttons have to be fetched
        // from the new card.
        QVERIFY(section.cleanupsCard() != card);
        for (StandardButton* button : section.cleanupsCard()->copyButtons())
            QCOMPARE(button->text(), QStringLiteral("Copy"));

        // A new section reads the kept state.
        ForDevelopersSection again(twoTools, {}, *settings);
        // Three clicks on the first header went open, closed, open, so the stored value is true
        // again.
        QVERIFY(again.isExpanded());
        QVERIFY(again.cleanupsCard());
        QVERIFY(!again.aiToolsCard()); // an empty list hides its card
    }

    // A bar is the tool's share of all the tools' bytes, out of a length of 60: 3 GB of 4 GB gives
    // 45 and 1 GB gives 15. A sum of 0 has to give bars of 0 rather than a division by zero.
    void aiToolShares_data()
    {
        QTest::addColumn<QList<uint64_t>>("totals");
        QTest::addColumn<QList<double>>("bars");
        QTest::newRow("3 GB and 1 GB") << QList<uint64_t> {3'000'000'000, 1'000'000'000} << QList<double> {45, 15};
        QTest::newRow("nothing measured") << QList<uint64_t> {0, 0} << QList<double> {0, 0};
        QTest::newRow("one tool") << QList<uint64_t> {7} << QList<double> {60};
    }
    void aiToolShares()
    {
        QFETCH(QList<uint64_t>, totals);
        QFETCH(QList<double>, bars);
        QList<AIToolUsage> tools;
        for (int i = 0; i < totals.size(); ++i)
            tools << ai(QStringLiteral("Tool %1").arg(i), {totals[i]});
        AIToolsCard card(tools);
        QCOMPARE(card.rows().size(), totals.size());
        QCOMPARE(card.dividerCount(), int(totals.size()) - 1); // none after the last row
        for (int i = 0; i < bars.size(); ++i)
            QCOMPARE(card.rows()[i]->barLength(), bars[i]);
    }

    void aiToolRowOpensAndShowsFoldersOnHover()
    {
        // 2'000'000 and 1'000'000 bytes add up to the "3 MB" expected below, in decimal units. The
        // made-up name is there so that no installed application supplies an icon.
        AIToolsCard card({ai(QStringLiteral("No Such App Anywhere"), {2'000'000, 1'000'000}, DiskItemImpact::Level::rebuilds)});
        Appearance::setFor(&card, Appearance(Appearance::Scheme::light, true));
        QCOMPARE(card.totalLabel()->text(), QStringLiteral("3 MB"));
        AIToolRow* row = card.rows().first();
        QVERIFY(!row->hasApplicationIcon());              // the plain tile stands in
        QCOMPARE(row->revealButton()->paths().size(), 2); // every folder at once
        QVERIFY(!row->revealButton()->isShown());
        // The event is sent straight to the row's button, so the hover needs neither a real
        // pointer nor a window on screen.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row->button(), &enter);
        QVERIFY(row->revealButton()->isShown());

        // The card is never shown, so `isVisible()` would be false even for an open row;
        // `isHidden()` tells the row's own choice.
        QVERIFY(row->details()->isHidden());
        row->button()->click();
        QVERIFY(row->isExpanded());
        QVERIFY(!row->details()->isHidden());
        QCOMPARE(row->button()->accessibleDescription(), QStringLiteral("Hides what removing it costs"));
        row->button()->click();
        QVERIFY(row->details()->isHidden());
    }
};

// The tests need the application object this makes, for widgets and the clipboard. The `.moc`
// include has to follow because the `Q_OBJECT` class is defined in this source file.
QTEST_MAIN(TestForDevelopers)
#include "tst_ForDevelopers.moc"
