/*
 * Builds lists of LaunchItem in memory and checks the findings that LaunchAgentAudit derives from
 * them, with no systemd, bus or file involved. The builders fill in label, purpose, scope and
 * vendor; a test joins their lists, passes them to findings() and picks one result by its id. The
 * cases sit around the counts at which a finding appears or grows more severe, and pin the
 * user-facing texts word for word. Remedies are checked too, and the volume one is performed
 * against a fake context.
 */
#include "Diagnostics/LaunchAgentAudit.h"

#include <QtTest>

using namespace sprylo;

namespace {

using Scope = LaunchItem::Scope;
using Purpose = LaunchItem::Purpose;

// The id joins the scope's title and the label, so one label used in two scopes still gives two
// ids. Live state keeps its defaults until a test sets it.
LaunchItem item(const QString& label, Purpose purpose = Purpose::unknown, Scope scope = Scope::userAgent,
                const QString& vendor = "Acme")
{
    LaunchItem i;
    i.label = label;
    i.id = LaunchItem::title(scope) + "." + label;
    i.purpose = purpose;
    i.scope = scope;
    i.vendor = vendor;
    return i;
}

// `count` helpers of distinct labels, to lift a list over the five-label floor.
QList<LaunchItem> helpers(int count, Scope scope = Scope::userAgent)
{
    QList<LaunchItem> items;
    for (int i = 0; i < count; ++i)
        items << item(QString("helper%1.service").arg(i), Purpose::syncOrHelper, scope, "Helpers");
    return items;
}

std::optional<Finding> withId(const QList<Finding>& findings, const QString& id)
{
    for (const Finding& f : findings)
        if (f.id == id)
            return f;
    return std::nullopt;
}

QList<LaunchItem> updaters(int labels)
{
    // Numbering starts at 0 on each call, so two calls repeat labels: updaters(1) + updaters(1)
    // holds up0.timer twice, whereas updaters(2) holds up0.timer and up1.timer.
    QList<LaunchItem> items;
    for (int i = 0; i < labels; ++i)
        items << item(QString("up%1.timer").arg(i), Purpose::updater, Scope::userAgent, QString("Vendor%1").arg(i));
    return items;
}

} // namespace

class TestLaunchAgentAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updaterThresholds_data()
    {
        QTest::addColumn<QList<LaunchItem>>("items");
        QTest::addColumn<int>("count"); // 0: no finding
        QTest::addColumn<Finding::Severity>("severity");
        using S = Finding::Severity;
        // Four updaters would be enough for the finding by their own count, but the list as a
        // whole has four labels, one short of the five it needs.
        QTest::newRow("fewer than five labels in all") << updaters(4) << 0 << S::info;
        QTest::newRow("one label") << updaters(1) + helpers(4) << 0 << S::info;
        // Six items but five distinct labels, of which one is an updater; counting items instead
        // of labels would wrongly give two updaters and a finding.
        QTest::newRow("one label twice") << updaters(1) + updaters(1) + helpers(4) << 0 << S::info;
        QTest::newRow("two") << updaters(2) + helpers(3) << 2 << S::info;
        QTest::newRow("five") << updaters(5) << 5 << S::info;
        QTest::newRow("six") << updaters(6) << 6 << S::moderate;
        LaunchItem disabled = item("off.timer", Purpose::updater);
        disabled.isDisabled = true;
        // up0.timer and four helpers reach the five-label floor by themselves, so the absence of a
        // finding is owed to the updater count: with the disabled and the daemon item left out it
        // stays at one, below two.
        QTest::newRow("disabled and system updaters left out")
            << updaters(1) + helpers(4) + QList<LaunchItem> {disabled, item("sys.timer", Purpose::updater, Scope::daemon)} << 0
            << S::info;
    }
    void updaterThresholds()
    {
        QFETCH(QList<LaunchItem>, items);
        QFETCH(int, count);
        QFETCH(Finding::Severity, severity);
        const auto finding = withId(LaunchAgentAudit::findings(items), "launch.updaters");
        QCOMPARE(finding.has_value(), count > 0);
        if (!finding)
            return;
        QCOMPARE(finding->severity, severity);
        QVERIFY(finding->title.startsWith(QString::number(count) + " auto-updaters are set to start with your computer"));
        QCOMPARE(finding->review->items.size(), count);
        QCOMPARE(finding->review->label, QString("Review %1 updaters").arg(count));
        QVERIFY(!finding->remedy);
    }

    void updaterTexts()
    {
        QList<LaunchItem> items = helpers(3);
        LaunchItem a = item("b-update.timer", Purpose::updater, Scope::userAgent, "Beta");
        a.isLoaded = true;
        a.processIdentifier = 5;
        a.footprintBytes = 2 * 1024 * 1024;
        // Beta is added first and Alpha second, so the vendor names in the detail and the first
        // review item show sorting, while the evidence lines begin with b-update.timer, the
        // running one.
        LaunchItem b = item("a-update.timer", Purpose::updater, Scope::globalAgent, "Alpha");
        items << a << b;
        const auto finding = withId(LaunchAgentAudit::findings(items), "launch.updaters");
        QVERIFY(finding);
        QVERIFY(finding->detail.startsWith("Alpha and Beta each install their own background updater, and 1 of them is "
                                           "switched on right now."));
        // Named as the window names the place.
        QVERIFY(finding->detail.endsWith("you can turn any of them back on in Apps, under Starts with your computer."));
        // a-update.timer has no footprint; the sum is taken over the readings there are, so one
        // missing reading does not void the figure.
        QCOMPARE(finding->measuredBytes, std::optional<uint64_t>(2 * 1024 * 1024));
        QCOMPARE(finding->evidence,
                 QString("• b-update.timer: Login helper, running, 2 MiB\n"
                         "• a-update.timer: Login helper for every user, installed, not loaded"));
        // The review lists one item per label, by readable name.
        QCOMPARE(finding->review->items.at(0).label, QString("a-update.timer"));
    }

    void daemonsAndVolume()
    {
        // Two daemons are below the limit and the third reaches it. That third one is disabled and
        // still counts, unlike a disabled updater.
        QList<LaunchItem> items = helpers(5)
            + QList<LaunchItem> {item("d0.service", Purpose::unknown, Scope::daemon),
                                 item("d1.service", Purpose::unknown, Scope::daemon)};
        QVERIFY(!withId(LaunchAgentAudit::findings(items), "launch.daemons"));
        LaunchItem third = item("vpn.service", Purpose::unknown, Scope::daemon);
        third.isDisabled = true;
        const auto daemons = withId(LaunchAgentAudit::findings(items + QList<LaunchItem> {third}), "launch.daemons");
        QVERIFY(daemons);
        QCOMPARE(daemons->title, QString("3 system helpers start before you log in"));
        QVERIFY(!daemons->remedy);

        QVERIFY(!withId(LaunchAgentAudit::findings(helpers(19)), "launch.volume"));
        const auto volume = withId(LaunchAgentAudit::findings(helpers(20)), "launch.volume");
        QVERIFY(volume);
        QCOMPARE(volume->title, QString("20 background services you or your applications added are installed"));
        QVERIFY(volume->detail.contains("Helpers (20) account for the largest share, and 0 are switched on."));
        QCOMPARE(volume->remedy->label, QString("Review all 20"));
        QVERIFY(!volume->remedy->requiresConfirmation);
        // Both callbacks write to locals that are read straight after perform(), so the remedy has
        // to call them before it returns.
        std::optional<RemedyPlace> opened;
        RemedyContext context;
        context.open = [&opened](RemedyPlace place) { opened = place; };
        QString outcome;
        volume->remedy->perform(context, [&outcome](RemedyResult r) { outcome = r.message; });
        QCOMPARE(opened, RemedyPlace::appsStartup);
        QCOMPARE(outcome, QString("Opened Starts with your computer."));
    }

    void vendorChips()
    {
        QList<LaunchItem> items;
        // 18 items from seven vendors. With a limit of 6, the vendors A to E take the first
        // places; F and G tie at 1, F gets the sixth place and G is folded into Others with its
        // single item.
        const QList<std::pair<QString, int>> counts {{"A", 5}, {"B", 4}, {"C", 3}, {"D", 2}, {"E", 2}, {"F", 1}, {"G", 1}};
        for (const auto& [vendor, count] : counts)
            for (int i = 0; i < count; ++i)
                items << item(vendor + QString::number(i), Purpose::unknown, Scope::userAgent, vendor);
        const QList<Finding::Chip> chips = LaunchAgentAudit::vendorChips(items, 6);
        QCOMPARE(chips.size(), 7);
        QCOMPARE(chips.at(5), (Finding::Chip {"F", 1}));
        QCOMPARE(chips.at(6), (Finding::Chip {"Others", 1}));
        QCOMPARE(LaunchAgentAudit::vendorChips(items.mid(0, 17), 6).size(), 6); // six vendors: no "Others"
    }

    void remedyOfOneItem()
    {
        LaunchItem disabled = item("x.service");
        disabled.isDisabled = true;
        QVERIFY(!LaunchAgentAudit::remedy(item("x.service", Purpose::unknown, Scope::daemon)));
        QVERIFY(!LaunchAgentAudit::remedy(disabled));
        const auto remedy = LaunchAgentAudit::remedy(item("com.example.x.service"));
        QVERIFY(remedy && remedy->requiresConfirmation && remedy->isPermanent);
        QCOMPARE(remedy->label, QString("Disable"));
        // The readable name drops the first two label parts, com.example, and the full label
        // follows in brackets. The middle paragraph comes from the purpose, which item() leaves at
        // unknown.
        QCOMPARE(remedy->confirmation,
                 QString("x.service (com.example.x.service) will be stopped now and kept from starting at login.\n\n"
                         "Purpose could not be determined from the item’s name. Review before disabling.\n\n"
                         "You can switch it back on from this list at any time."));
        // A unit whose readable name is its own name is named once.
        QVERIFY(
            LaunchAgentAudit::remedy(item("syncthing.service"))->confirmation.startsWith("syncthing.service will be stopped now"));
    }

    void securityUpdaters_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("brings");
        QTest::newRow("any case") << "com.Google.Keystone.agent" << true;
        QTest::newRow("inside a word") << "com.adobe.xarmdcx" << true;
        QTest::newRow("zoom") << "us.zoom.updater" << true;
        QTest::newRow("other") << "com.example.updater" << false;
        QTest::newRow("empty") << "" << false;
    }
    void securityUpdaters()
    {
        QFETCH(QString, label);
        QFETCH(bool, brings);
        // item() sets vendor Acme and purpose unknown for each row, so a true answer can come from
        // the label alone.
        QCOMPARE(LaunchAgentAudit::bringsSecurityFixes(item(label)), brings);
    }
};

QTEST_GUILESS_MAIN(TestLaunchAgentAudit)
#include "tst_LaunchAgentAudit.moc"
