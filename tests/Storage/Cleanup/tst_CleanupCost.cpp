/*
 * Checks what the program tells the user about the price of a cleanup: nothing, a slower next run,
 * or a new download. A cost is looked up from a rule, mostly a bare one carrying just an id, and
 * then its kind, short text and full sentence are compared. The texts are compared word for word,
 * so the locale is fixed before the first test.
 */
#include "Storage/Cleanup/CleanupCatalog.h"
#include "Storage/Cleanup/CleanupCost.h"

#include <QLocale>
#include <QTest>

using namespace sprylo;
using Kind = CleanupCost::Kind;

namespace {

// Only the id is set and the other fields keep their defaults, so these lookups rest on the id
// alone.
CleanupRule ruleWithId(const QString& id)
{
    CleanupRule rule;
    rule.id = id;
    return rule;
}

} // namespace

class TestCleanupCost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Size texts depend on the default locale; without this, the expected 5 GB could be written
    // differently on another machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void costByRuleId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("homebrew") << "package.homebrew" << int(Kind::notNeeded) << "Software already installed";
        QTest::newRow("chrome") << "browser.chrome-update-copies" << int(Kind::notNeeded) << "Left from old Chrome updates";
        QTest::newRow("derived data") << "xcode.derived-data" << int(Kind::madeAgain) << "Next build slower once";
        QTest::newRow("go") << "package.go" << int(Kind::madeAgain) << "Next Go build slower once";
        QTest::newRow("npm") << "package.npm" << int(Kind::downloadsAgain) << "";
        // An id outside the built-in list still gets a cost: it counts as a download, with no
        // short text.
        QTest::newRow("generated app cache") << "app-cache.code" << int(Kind::downloadsAgain) << "";
    }
    void costByRuleId()
    {
        QFETCH(QString, id);
        QFETCH(int, kind);
        QFETCH(QString, shortText);
        const CleanupCost cost = CleanupCost::of(ruleWithId(id));
        QCOMPARE(int(cost.kind), kind);
        QCOMPARE(cost.shortText, shortText);
    }

    // A download may lack a fixed sentence, since its text is put together with the size. A rule
    // of the other kinds must bring its own.
    void everyRebuildingBuiltInRuleHasACost()
    {
        for (const CleanupRule& rule : CleanupCatalog::rules()) {
            if (rule.safety != CleanupRule::Safety::rebuildsAutomatically)
                continue;
            const CleanupCost cost = CleanupCost::of(rule);
            QVERIFY2(cost.kind == Kind::downloadsAgain || !cost.sentence.isEmpty(), qPrintable(rule.id));
        }
        QCOMPARE(CleanupCost::of(ruleWithId("device.update-files")),
                 CleanupCost::downloadsAgain(CleanupCost::DownloadKind::deviceSoftware));
    }

    void consequences()
    {
        const CleanupCost packages = CleanupCost::downloadsAgain(CleanupCost::DownloadKind::packages);
        const QString zero = packages.consequence(0);
        QVERIFY(zero.startsWith("Downloads again when a project needs it: up to "));
        QVERIFY(zero.endsWith(" of internet data."));
        const QString size = zero.mid(48, zero.size() - 48 - 18);
        QVERIFY2(!size.contains(' ') && size.contains(QChar(0x00A0)), qPrintable(size));

        // Counts above the largest int64_t, 9223372036854775807, read the same as that limit.
        // Plainly converted to a signed number, the largest uint64_t would become -1.
        QCOMPARE(packages.consequence(std::numeric_limits<uint64_t>::max()),
                 packages.consequence(uint64_t(std::numeric_limits<int64_t>::max())));
        // Units are decimal, so 5,000,000,000 bytes read as 5 GB, with a no-break space that keeps
        // number and unit on one line.
        const QString device = CleanupCost::of(ruleWithId("device.update-files")).consequence(5'000'000'000);
        QCOMPARE(device,
                 QString("Downloads again only if you update or restore a device from this computer: up to 5") + QChar(0x00A0)
                     + "GB.");
        // The 123 bytes do not show up: nothing has to come back, so the sentence names no size.
        QCOMPARE(CleanupCost::of(ruleWithId("package.homebrew")).consequence(123),
                 QStringLiteral("Not needed: the software is already installed."));
    }

    // The first pair differs only in its second text, the last pair only in its kind, so each
    // difference is tested by itself.
    void equalityComparesBothTexts()
    {
        QVERIFY(!(CleanupCost::notNeeded("Same.", "one") == CleanupCost::notNeeded("Same.", "two")));
        QVERIFY(CleanupCost::notNeeded("Same.", "one") == CleanupCost::notNeeded("Same.", "one"));
        QVERIFY(!(CleanupCost::notNeeded("Same.", "one") == CleanupCost::madeAgain("Same.", "one")));
    }

    void kindsInCheckUpOrder()
    {
        QCOMPARE(CleanupCost::allKinds(), (QList<Kind> {Kind::notNeeded, Kind::madeAgain, Kind::downloadsAgain}));
        // The apostrophe in the expected text is the typographic one; a plain one would not match.
        QCOMPARE(CleanupCost::checkUpDetail(Kind::downloadsAgain),
                 QStringLiteral("These come back from the internet when they’re next needed, using your data and "
                                "taking time. Not ticked for you."));
    }
};

QTEST_GUILESS_MAIN(TestCleanupCost)
#include "tst_CleanupCost.moc"
