#include "SpryloApp.h"

#include <QProcess>
#include <QtTest>

using namespace sprylo;
using Mode = SpryloApp::Mode;

Q_DECLARE_METATYPE(sprylo::SpryloApp::Mode)

class TestSpryloApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dispatch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("argument");
        const QString p = QStringLiteral("sprylo");
        QTest::newRow("nothing") << QStringList {p} << Mode::application << QString();
        QTest::newRow("preview wins over diagnose") << QStringList {p, "--render-preview", "/tmp/x", "--diagnose"} << Mode::renderPreview << "/tmp/x";
        QTest::newRow("preview without folder passes over") << QStringList {p, "--diagnose", "--render-preview"} << Mode::diagnose << QString();
        QTest::newRow("preview alone last starts app") << QStringList {p, "--render-preview"} << Mode::application << QString();
        QTest::newRow("export") << QStringList {p, "--export-cleanup-rules", "out.json"} << Mode::exportCleanupRules << "out.json";
        QTest::newRow("export last falls to updates") << QStringList {p, "--check-app-updates", "--export-cleanup-rules"} << Mode::checkAppUpdates << QString();
        QTest::newRow("updates before diagnose") << QStringList {p, "--diagnose", "--check-app-updates"} << Mode::checkAppUpdates << QString();
        QTest::newRow("diagnose with scan-home") << QStringList {p, "--scan-home", "--diagnose"} << Mode::diagnose << QString();
        QTest::newRow("scan-home alone") << QStringList {p, "--scan-home"} << Mode::application << QString();
        QTest::newRow("launch words are not modes") << QStringList {p, "--open-window", "memory"} << Mode::application << QString();
        QTest::newRow("case matters") << QStringList {p, "--Diagnose"} << Mode::application << QString();
        QTest::newRow("program path is not a word") << QStringList {"--diagnose"} << Mode::application << QString();
    }
    void dispatch()
    {
        QFETCH(QStringList, args);
        QFETCH(Mode, mode);
        QFETCH(QString, argument);
        const SpryloApp::Dispatch d = SpryloApp::dispatch(args);
        QCOMPARE(d.mode, mode);
        QCOMPARE(d.argument, argument);
    }

    void runUntilCompleteTurnsTheLoop()
    {
        bool ran = false;
        SpryloApp::runUntilComplete([&](std::function<void()> done) {
            QTimer::singleShot(20, [&, done] {
                ran = true;
                done();
            });
        });
        QVERIFY(ran);
        // An operation that completes at once also returns.
        SpryloApp::runUntilComplete([](std::function<void()> done) { done(); });
    }
};

QTEST_GUILESS_MAIN(TestSpryloApp)
#include "tst_SpryloApp.moc"
