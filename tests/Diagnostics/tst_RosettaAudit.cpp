#include "Diagnostics/RosettaAudit.h"

#include "FixtureTree.h"

#include <QtTest>

using namespace sprylo;

namespace {

QByteArray word(uint32_t w)
{
    const char bytes[] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
    return QByteArray(bytes, 4);
}

// A machine that translates, with scripted applications.
class FakeTranslatedApps final : public TranslatedApps {
public:
    bool appleSilicon = true;
    QList<App> apps;
    QSet<int32_t> refusesToQuit;
    QSet<int32_t> neverQuits;
    QSet<QString> failsToOpen;
    QSet<int32_t> terminated;
    QStringList opened;

    bool isAppleSilicon() const override { return appleSilicon; }
    QList<App> runningApps() const override { return apps; }
    std::optional<App> running(int32_t pid) const override
    {
        for (const App& app : apps)
            if (app.pid == pid)
                return app;
        return std::nullopt;
    }
    bool terminate(int32_t pid) override
    {
        if (refusesToQuit.contains(pid))
            return false;
        if (!neverQuits.contains(pid))
            terminated.insert(pid);
        return true;
    }
    bool isTerminated(int32_t pid) const override { return terminated.contains(pid); }
    void openNatively(const QString& bundle, std::function<void(bool)> done) override
    {
        opened << bundle;
        done(!failsToOpen.contains(bundle));
    }
};

struct Machine {
    test::FixtureTree tree;
    std::shared_ptr<FakeTranslatedApps> apps = std::make_shared<FakeTranslatedApps>();
    QString universal = tree.write("universal", word(0xCAFEBABE) + word(2) + word(0x01000007) + QByteArray(16, 0)
                                                     + word(0x0100000C) + QByteArray(16, 0));
    QString intelOnly = tree.write("intel", word(0xCAFEBABE) + word(1) + word(0x01000007) + QByteArray(16, 0));

    void add(const QString& name, int32_t pid, const QString& executable, uint32_t architecture = TranslatedApps::cpuTypeX86_64)
    {
        apps->apps.append({name, pid, architecture, executable, "/Applications/" + name + ".app"});
    }
    QList<Finding> findings(const QHash<int32_t, uint64_t>& footprints = {}) const
    {
        return RosettaAudit::findings(footprints, *apps);
    }
};

RemedyResult relaunch(const Finding& finding, const std::shared_ptr<TranslatedApps>& apps, double waitSeconds = 0.3)
{
    RemedyContext context;
    context.translatedApps = apps;
    context.relaunchWaitSeconds = waitSeconds;
    std::optional<RemedyResult> result;
    finding.remedy->perform(context, [&result](RemedyResult r) { result = r; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 30'000))
        return RemedyResult::failure("no answer");
    return *result;
}

} // namespace

class TestRosettaAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linuxTranslatesNothing()
    {
        QVERIFY(RosettaAudit::findings({}, *TranslatedApps::system()).isEmpty());
        Machine m;
        m.add("Old", 1, m.intelOnly);
        m.apps->appleSilicon = false;
        QVERIFY(m.findings().isEmpty());
    }

    void groupsAndTexts()
    {
        Machine m;
        m.add("zeta", 10, m.universal);
        m.add("Alpha", 11, m.universal);
        m.add("Old", 12, m.intelOnly);
        m.add("Unreadable", 13, m.tree.path("missing"));
        m.add("Native", 14, m.universal, TranslatedApps::cpuTypeArm64);
        m.apps->apps.append({std::nullopt, 15, TranslatedApps::cpuTypeX86_64, m.intelOnly, std::nullopt});
        const QList<Finding> found = m.findings({{10, 100}, {11, 300}});
        QCOMPARE(found.size(), 2);
        const Finding& native = found.at(0);
        QCOMPARE(native.id, QString("rosetta.native-available"));
        QCOMPARE(native.severity, Finding::Severity::high);
        QCOMPARE(native.title, QString("2 apps are translated, but ship native Apple silicon code"));
        QVERIFY(native.detail.startsWith("Alpha, zeta are running as Intel code even though their binary"));
        QCOMPARE(native.measuredBytes, std::optional<uint64_t>(400));
        QCOMPARE(std::get<QList<Finding::Chip>>(*native.visual).first().label, QString("Alpha"));
        QVERIFY(native.evidence.section('\n', 1, 1).startsWith("• Alpha: running x86_64")); // largest footprint first
        QVERIFY(native.evidence.endsWith("binary contains arm64 + x86_64"));

        const Finding& intel = found.at(1);
        QCOMPARE(intel.id, QString("rosetta.no-native"));
        QCOMPARE(intel.severity, Finding::Severity::moderate);
        QCOMPARE(intel.title, QString("2 Intel-only apps running under Rosetta"));
        QVERIFY(!intel.measuredBytes); // no readings
        QVERIFY(intel.evidence.endsWith("x86_64 only"));
        QVERIFY(!intel.remedy->requiresConfirmation);

        Machine one;
        one.add("Solo", 1, one.universal);
        const Finding single = one.findings().first();
        QCOMPARE(single.title, QString("1 app is translated, but ships native Apple silicon code"));
        QVERIFY(single.detail.contains("Solo is running as Intel code even though its binary"));
        QVERIFY(single.detail.endsWith("so it stays that way."));
    }

    void relaunchOutcomes_data()
    {
        QTest::addColumn<QList<int>>("refuse");
        QTest::addColumn<QList<int>>("neverQuit");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("ok");
        QTest::newRow("all reopen") << QList<int> {} << QList<int> {} << "Reopened Beta, Alpha as Apple silicon code." << true;
        QTest::newRow("one stays running") << QList<int> {} << QList<int> {2} << "Reopened Beta as Apple silicon code." << true;
        QTest::newRow("none accepts") << QList<int> {1, 2} << QList<int> {}
                                      << "Nothing was relaunched: the app didn’t quit, or couldn’t reopen." << false;
        QTest::newRow("both still running")
            << QList<int> {} << QList<int> {1, 2}
            << "Beta, Alpha hasn’t quit yet. Once it has, untick “Open using Rosetta” in Get Info if it’s ticked, and open it again."
            << false;
    }
    void relaunchOutcomes()
    {
        QFETCH(QList<int>, refuse);
        QFETCH(QList<int>, neverQuit);
        QFETCH(QString, outcome);
        QFETCH(bool, ok);
        Machine m;
        m.add("Beta", 1, m.universal);
        m.add("Alpha", 2, m.universal);
        for (int pid : refuse)
            m.apps->refusesToQuit.insert(pid);
        for (int pid : neverQuit)
            m.apps->neverQuits.insert(pid);
        const RemedyResult result = relaunch(m.findings().first(), m.apps);
        QCOMPARE(result.message, outcome);
        QCOMPARE(result.ok, ok);
    }
};

QTEST_GUILESS_MAIN(TestRosettaAudit)
#include "tst_RosettaAudit.moc"
