// "--render-preview DIR": the program run in a test home draws every screen
// to PNG files in order, at their sizes, light and dark, changes nothing of
// the user's, follows no link planted in the temporary folder, and says so
// when it cannot write.
#include "CheckUp/CheckUpPlan.h"
#include "CommandLine/PreviewRenderer.h"
#include "CommandLine/PreviewSession.h"
#include "CommandLine/PreviewSets.h"
#include "Core/BackgroundWork.h"
#include "Diagnostics/DiagnosticsEngine.h"
#include "Impact/ImpactLog.h"
#include "Platform/ChildProcess.h"
#include "PressureLogFixture.h"
#include "SanitizerReports.h"
#include "Storage/Cleanup/CleanupCatalog.h"
#include "TestHome.h"
#include "UI/Components/Widgets/GaugeIconRenderer.h"
#include "UI/Overview/CheckUpHero.h"
#include "UI/Popover/PopoverView.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace sprylo;
using Scenario = PreviewRenderer::Scenario;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The files a run writes, in order, with the ones this computer may leave
// out marked optional.
struct Expected {
    QString name;
    bool optional = false;
};

QList<Expected> expectedFiles()
{
    QList<Expected> files;
    const auto pair = [&files](const QString& base, bool optional = false) {
        files << Expected {base + u("-light.png"), optional} << Expected {base + u("-dark.png"), optional};
    };
    for (const char* scenario : {"healthy", "warning", "critical"})
        pair(u("dashboard-") + u(scenario));
    files << Expected {u("menubar-strip.png")};
    pair(u("diagnostics-findings"));
    pair(u("diagnostics-items"));
    pair(u("diagnostics-review"), true);
    pair(u("gauges"));
    for (const char* base : {"onboarding-0", "onboarding-1", "onboarding-2", "onboarding-0-scanning", "onboarding-1-measuring",
                             "onboarding-2-scanning", "onboarding-2-pressure", "brand-controls"})
        pair(u(base));
    files << Expected {u("brand-controls-contrast-light.png")} << Expected {u("brand-controls-contrast-dark.png")};
    for (const char* base : {"home-hero-healthy", "home-hero-warning", "home-hero-critical", "popover-tip", "popover-healthy",
                             "popover-warning", "popover-critical", "settings-notifications", "settings-notifications-denied",
                             "sprylo-now-page", "sprylo-now-page-running", "sprylo-result", "sprylo-now-page-result", "apps"})
        pair(u(base));
    pair(u("uninstall"));
    for (const char* base : {"health", "timeline-day", "popover-day", "timeline-week", "browsers"})
        pair(u(base));
    for (const char* base :
         {"storage-detail", "storage-dupes", "storage-ai", "storage-hover", "storage-trend", "storage-measuring"})
        pair(u(base), true);
    for (const char* base : {"storage-cleanup", "storage-explore", "trash-moving", "trash-moved", "trash-emptied",
                             "storage-refilling", "storage-button-clear", "storage-button-review"})
        pair(u(base));
    for (const char* base : {"checkup-review", "checkup-page", "checkup-caches", "checkup-empty", "checkup-progress",
                             "checkup-result", "checkup-result-emptied", "checkup-page-result-waiting", "folder-map-card",
                             "folder-map-card-clearable", "disk-explorer", "folder-map-card-refreshing", "folder-map-card-first-run",
                             "folder-map-card-no-access", "folder-map-card-clearable-no-access", "disk-explorer-no-access"})
        pair(u(base));
    for (const char* state : {"expanded", "collapsed"})
        for (const char* row : {"home", "memory-now", "memory-history", "storage-cleanup", "storage-explore", "storage-apps",
                                "apps-installed", "apps-startup", "health", "settings"})
            pair(u("window-%1-%2").arg(u(row), u(state)));
    return files;
}

// Hashes of every file below `root`, by relative path; links are recorded as their target.
QMap<QString, QByteArray> hashTree(const QString& root)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            hashes.insert(key, "link:" + info.symLinkTarget().toUtf8());
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            hashes.insert(key, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return hashes;
}

qint64 modifiedNs(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

struct Run {
    int exitCode = -1;
    // How it ended and all it said on standard error, for a failure's message.
    std::optional<int> status;
    std::optional<int> signal;
    QByteArray errors;
    QString out;
    QStringList errLines;
};

Run runPreview(const QStringList& arguments, const QProcessEnvironment& env, int timeoutMs)
{
    ChildProcess p;
    ChildProcess::Options options;
    options.environment = env;
    options.output = ChildProcess::Channel::capture;
    options.errors = ChildProcess::Channel::capture;
    Run run;
    if (!p.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), arguments, options))
        return run;
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended) {
        p.kill();
        p.waitForFinished(-1);
    }
    run.status = p.exitCode();
    run.signal = p.exitSignal();
    run.errors = p.errors();
    if (!ended)
        return run;
    run.exitCode = p.exitCode().value_or(-1);
    run.out = QString::fromUtf8(p.output());
    const QString err = QString::fromUtf8(p.errors());
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(u("QStandardPaths:"))) // Qt's own note on a loose runtime folder
            run.errLines << line;
    return run;
}

// The environment of a run without a display, in the given home and temporary folder.
QProcessEnvironment headless(const QString& tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u("DISPLAY"));
    env.remove(u("WAYLAND_DISPLAY"));
    env.remove(u("QT_QPA_PLATFORM"));
    env.insert(u("TMPDIR"), tmp);
    return env;
}

// An upright strip of light pixels (lightness 200 or more) 6 to 24 pixels
// wide and at least 120 tall: what a scroll bar drawn in the light palette
// leaves on a dark image (a light button is wider, a light glyph shorter).
std::optional<QRect> lightBand(const QImage& image)
{
    QList<int> run(image.width(), 0); // the light pixels above each point, in its column
    for (int y = 0; y < image.height(); ++y) {
        int width = 0;
        for (int x = 0; x <= image.width(); ++x) {
            const bool light = x < image.width() && QColor(image.pixel(x, y)).lightness() >= 200;
            if (x < image.width())
                run[x] = light ? run[x] + 1 : 0;
            if (x < image.width() && run[x] >= 120) {
                ++width;
                continue;
            }
            if (width >= 6 && width <= 24)
                return QRect(x - width, y - 119, width, 120);
            width = 0;
        }
    }
    return std::nullopt;
}

// The pixels of near-black ink on a dark background: near-black (no channel
// above 8) with dark pixels four to either side, as a glyph's stroke has;
// black ink on a light button is not counted.
int inkOnDark(const QImage& image)
{
    const auto dark = [&image](int x, int y) { return QColor(image.pixel(x, y)).lightness() < 60; };
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 4; x + 4 < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (std::max({qRed(c), qGreen(c), qBlue(c)}) <= 8 && dark(x - 4, y) && dark(x + 4, y))
                ++ink;
        }
    return ink;
}

// A square that turns from red to green once its `kind` of work is done: a
// long animation, or work on a thread of its own that ends a second after
// the view is made.
class Settling : public QWidget {
public:
    enum class Kind { animation, backgroundWork };

    explicit Settling(Kind kind)
    {
        if (kind == Kind::animation) {
            auto* animation = new QVariantAnimation(this);
            animation->setDuration(60'000);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                if (value.toDouble() >= 1.0)
                    turnGreen();
            });
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            return;
        }
        auto* work = new BackgroundWork(1, this);
        auto release = std::make_shared<QSemaphore>();
        QTimer::singleShot(1000, this, [release] { release->release(); });
        work->latest([release] { return release->tryAcquire(1, 30'000); }, [this](bool) { turnGreen(); });
    }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    void turnGreen()
    {
        m_color = Qt::green;
        update();
    }
    QColor m_color = Qt::red;
};

} // namespace

class TestPreviewRenderer : public QObject {
    Q_OBJECT
    test::SanitizerReports m_reports;

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_output;
    QString m_victim;
    Run m_run;
    QMap<QString, QByteArray> m_stateBefore;
    qint64 m_notesModified = 0;

private Q_SLOTS:
    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    // One whole run, shared by the tests below: a test home with the
    // program's state files, a temporary folder with links planted at the
    // fixed names a careless run would use, and an output folder that
    // already holds a file of its own, a stale image and a link.
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_tmp->isValid());

        m_home->write(u(".config/Sprylo/Sprylo.conf"),
                      "[General]\nsidebarCollapsed=false\ntimelineSeenAt=1\nnotifyOnCriticalPressure=true\n");
        m_home->write(u(".local/share/Sprylo/impact.json"), "[]");
        m_home->write(u(".local/share/Sprylo/sprylo-runs.json"), "[]");
        m_home->write(u(".local/share/Sprylo/footprint-history.json"), "{}");
        m_home->write(u(".local/share/Sprylo/home-folder-map.json"), "{}");
        QByteArray log;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int minute = 90; minute >= 0; --minute)
            log += test::pressureLogLine(now.addSecs(-60 * minute), minute < 20 ? PressureLevel::critical : PressureLevel::normal,
                                         minute < 20 ? 91 : 30, 0, {{u("Firefox"), 3'000'000'000}});
        m_home->write(u(".local/share/Sprylo/pressure-log.jsonl"), log);
        m_home->write(u("Documents/report.txt"), "a file to measure");
        // An application of the user's own with data it left: the uninstall sheet is drawn for it.
        m_home->write(u(".local/share/applications/org.example.Notes.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes %U\n");
        m_home->write(u(".config/org.example.Notes/settings.json"), "{\"theme\":\"dark\"}");
        m_home->write(u(".cache/org.example.Notes/thumbnails.db"), QByteArray(64 * 1024, 'x'));
        m_stateBefore = hashTree(m_home->path());

        // A victim the planted links point at.
        m_victim = m_tmp->filePath(u("victim"));
        QDir().mkpath(m_victim);
        QFile victimFile(m_victim + u("/keep.json"));
        QVERIFY(victimFile.open(QIODevice::WriteOnly) && victimFile.write("victim") == 6);
        victimFile.close();
        QVERIFY(QFile::link(m_victim, m_tmp->filePath(u("sprylo-preview-dupes"))));
        QVERIFY(QFile::link(m_victim + u("/keep.json"), m_tmp->filePath(u("sprylo-preview-disk-history.json"))));

        m_output = m_tmp->filePath(u("out/previews"));
        QDir().mkpath(m_output);
        QFile notes(m_output + u("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine") == 4);
        notes.close();
        m_notesModified = modifiedNs(notes.fileName());
        QFile stale(m_output + u("/gauges-light.png"));
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("not an image") > 0);
        stale.close();
        QVERIFY(QFile::link(m_victim + u("/keep.json"), m_output + u("/gauges-dark.png")));

        m_run = runPreview({u("--render-preview"), m_output}, headless(m_tmp->path()), 280'000);
    }

    void runEndsWellWithoutDisplay()
    {
        QVERIFY2(m_run.exitCode == 0, qPrintable(m_reports.ending(m_run.status, m_run.signal, m_run.errors)));
        QCOMPARE(m_run.errLines, QStringList());
        const QStringList lines = m_run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), u("Wrote previews to ") + m_output);
    }

    // The widths line comes from sample data only: the same gauges drawn here
    // give the same widths.
    void printsTheGaugeWidths()
    {
        QStringList widths;
        const std::pair<PressureLevel, std::optional<double>> samples[] = {
            {PressureLevel::normal, 28}, {PressureLevel::warning, 64}, {PressureLevel::critical, 92}, {PressureLevel::normal, {}}};
        for (const auto& [level, readout] : samples) {
            const QImage image = GaugeIconRenderer::image(level, readout.value_or(40), readout,
                                                          Appearance(Appearance::Scheme::dark), 2);
            widths << QString::asprintf("%.0fpt", image.width() / image.devicePixelRatio());
        }
        QCOMPARE(widths.last(), u("17pt"));
        const QStringList lines = m_run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), u("Menu bar item widths: ") + widths.join(u(", ")));
    }

    void writesTheFilesInOrder()
    {
        QStringList written = QDir(m_output).entryList({u("*.png")}, QDir::Files, QDir::Name);
        QList<Expected> expected = expectedFiles();
        QStringList wanted;
        for (const Expected& file : expected)
            if (!file.optional || written.contains(file.name))
                wanted << file.name;
        QCOMPARE(QSet<QString>(written.begin(), written.end()), QSet<QString>(wanted.begin(), wanted.end()));
        // In the order written; files written within one clock tick keep the expected order.
        std::stable_sort(written.begin(), written.end(), [this, &wanted](const QString& a, const QString& b) {
            const qint64 ta = modifiedNs(m_output + QLatin1Char('/') + a), tb = modifiedNs(m_output + QLatin1Char('/') + b);
            return ta != tb ? ta < tb : wanted.indexOf(a) < wanted.indexOf(b);
        });
        QCOMPARE(written, wanted);
        // The six breakdown pictures come together or not at all.
        const qsizetype breakdown = written.filter(QRegularExpression(u("^storage-(detail|dupes|ai|hover|trend|measuring)-"))).size();
        QVERIFY(breakdown == 0 || breakdown == 12);
    }

    void imagesHaveTheirSizesInBothAppearances_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QSize>("size"); // in points; a 0 height is free
        QTest::addColumn<int>("scale");
        QTest::newRow("window") << u("window-storage-apps-collapsed") << QSize(1080, 720) << 1;
        QTest::newRow("window home") << u("window-home-expanded") << QSize(1080, 720) << 1;
        QTest::newRow("health") << u("health") << QSize(900, 820) << 1;
        QTest::newRow("fix page") << u("sprylo-now-page-result") << QSize(1080, 760) << 1;
        QTest::newRow("timeline") << u("timeline-week") << QSize(900, 1300) << 1;
        QTest::newRow("apps") << u("apps") << QSize(900, 1100) << 1;
        QTest::newRow("storage page") << u("storage-cleanup") << QSize(900, 1800) << 1;
        QTest::newRow("explorer") << u("disk-explorer-no-access") << QSize(780, 700) << 1;
        QTest::newRow("guide") << u("onboarding-2-pressure") << QSize(560, 540) << 1;
        QTest::newRow("findings") << u("diagnostics-findings") << QSize(720, 0) << 1;
        QTest::newRow("items at 2x") << u("diagnostics-items") << QSize(720, 0) << 2;
        QTest::newRow("dashboard at 2x") << u("dashboard-critical") << QSize(360, 0) << 2;
        QTest::newRow("brand") << u("brand-controls") << QSize(520, 0) << 1;
        QTest::newRow("hero") << u("home-hero-warning") << QSize(840, 0) << 1;
        QTest::newRow("notifications") << u("settings-notifications-denied") << QSize(720, 0) << 1;
        QTest::newRow("result card") << u("sprylo-result") << QSize(460, 0) << 1;
        QTest::newRow("trash bar") << u("trash-emptied") << QSize(900, 0) << 1;
        QTest::newRow("capacity card") << u("storage-button-review") << QSize(860, 0) << 1;
        QTest::newRow("check-up review") << u("checkup-review") << QSize(500, 0) << 1;
        QTest::newRow("check-up page") << u("checkup-page") << QSize(1080, 900) << 1;
        QTest::newRow("check-up page after a run") << u("checkup-page-result-waiting") << QSize(1080, 900) << 1;
        QTest::newRow("check-up progress") << u("checkup-progress") << QSize(500, 0) << 1;
        QTest::newRow("check-up result") << u("checkup-result-emptied") << QSize(500, 0) << 1;
        QTest::newRow("map card") << u("folder-map-card-first-run") << QSize(780, 0) << 1;
        QTest::newRow("browsers") << u("browsers") << QSize(860, 0) << 1;
        QTest::newRow("uninstall") << u("uninstall") << QSize(560, 520) << 1;
    }

    void imagesHaveTheirSizesInBothAppearances()
    {
        QFETCH(QString, base);
        QFETCH(QSize, size);
        QFETCH(int, scale);
        const QImage light(m_output + QLatin1Char('/') + base + u("-light.png"));
        const QImage dark(m_output + QLatin1Char('/') + base + u("-dark.png"));
        QVERIFY2(!light.isNull() && !dark.isNull(), qPrintable(base));
        QCOMPARE(light.size(), dark.size());
        QCOMPARE(light.width(), size.width() * scale);
        if (size.height() > 0)
            QCOMPARE(light.height(), size.height() * scale);
        QVERIFY(light.height() > 0);
        // The window background shows in the corner: light is lighter than dark.
        QVERIFY(QColor(light.pixel(0, 0)).lightness() > QColor(dark.pixel(0, 0)).lightness());
    }

    void everyImageDecodes()
    {
        for (const QString& name : QDir(m_output).entryList({u("*.png")}, QDir::Files)) {
            const QImage image(m_output + QLatin1Char('/') + name);
            QVERIFY2(!image.isNull() && image.width() > 0 && image.height() > 0, qPrintable(name));
        }
        const QImage strip(m_output + u("/menubar-strip.png"));
        QCOMPARE(strip.height(), 60);
        QVERIFY(QImage(m_output + u("/brand-controls-contrast-dark.png")).width() == 520);
    }

    // In every dark image the standard controls are drawn dark too: no text
    // in near-black on the dark page, no scroll bar with a light groove.
    void darkImagesDrawTheirControlsDark()
    {
        QStringList faults;
        QStringList names = QDir(m_output).entryList({u("*-dark.png")}, QDir::Files);
        QVERIFY(names.size() > 40);
        for (const QString& name : names) {
            // The increased-contrast card puts pure black ink on its light buttons by design.
            if (name.endsWith(u("-contrast-dark.png")))
                continue;
            const QImage image = QImage(m_output + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
            // Near-black ink on the dark page, (26, 26, 25): text drawn in the light palette.
            const int ink = inkOnDark(image);
            if (ink > 20)
                faults << u("%1: %2 near-black pixels").arg(name).arg(ink);
            // A light scroll bar. (The popover dashboards, drawn at twice the
            // size, have none; their light one-click fix card would read as one.)
            if (name.startsWith(u("dashboard-")))
                continue;
            if (const std::optional<QRect> band = lightBand(image))
                faults << u("%1: a light band at %2,%3 %4×%5")
                              .arg(name)
                              .arg(band->x())
                              .arg(band->y())
                              .arg(band->width())
                              .arg(band->height());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u("\n"))));
    }

    void outputFolderIsReusedAndLinksAreReplaced()
    {
        QFile notes(m_output + u("/notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("mine"));
        QCOMPARE(modifiedNs(notes.fileName()), m_notesModified);
        QVERIFY(!QImage(m_output + u("/gauges-light.png")).isNull());
        QVERIFY(!QFileInfo(m_output + u("/gauges-dark.png")).isSymLink());
        QVERIFY(!QImage(m_output + u("/gauges-dark.png")).isNull());
    }

    // The settings, the ledger, the run log, the footprint history, the
    // home-folder map and the pressure log are as they were; the only new
    // file is the disk-breakdown cache. No Trash folder is made.
    void changesNothingOfTheUsers()
    {
        QMap<QString, QByteArray> after = hashTree(m_home->path());
        after.remove(u(".local/share/Sprylo/disk-breakdown.json"));
        QCOMPARE(after.keys(), m_stateBefore.keys());
        for (auto it = m_stateBefore.cbegin(); it != m_stateBefore.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        QVERIFY(!QFileInfo::exists(m_home->dataHome() + u("/Trash")));
    }

    // The private folder is gone, and the links planted at the fixed names
    // were neither followed nor removed.
    void temporaryFolderIsPrivateAndRemoved()
    {
        const QStringList left = QDir(m_tmp->path()).entryList({u("sprylo-preview-*")}, QDir::AllEntries | QDir::System);
        QCOMPARE(left, (QStringList {u("sprylo-preview-disk-history.json"), u("sprylo-preview-dupes")}));
        QVERIFY(QFileInfo(m_tmp->filePath(u("sprylo-preview-dupes"))).isSymLink());
        QCOMPARE(QDir(m_victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList {u("keep.json")});
        QFile victim(m_victim + u("/keep.json"));
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("victim"));
    }

    void unusableFolderFailsWithOneLine_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::newRow("a file") << u("FILE");
        // Even an administrator can make neither a file nor a folder there.
        QTest::newRow("unwritable") << u("/proc/self/fdinfo");
        QTest::newRow("parent cannot be made") << u("/proc/sprylo-missing/previews");
    }

    void unusableFolderFailsWithOneLine()
    {
        QFETCH(QString, dir);
        QTemporaryDir tmp;
        if (dir == u("FILE")) {
            dir = tmp.filePath(u("previews"));
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Run run = runPreview({u("--render-preview"), dir}, headless(tmp.path()), 60'000);
        QVERIFY2(run.exitCode != 0 && run.exitCode != -1, qPrintable(m_reports.ending(run.status, run.signal, run.errors)));
        QCOMPARE(run.errLines.size(), 1);
        QVERIFY2(run.errLines.first().contains(dir), qPrintable(run.errLines.first()));
        QVERIFY(!run.out.contains(u("Wrote previews")));
        QCOMPARE(QDir(tmp.path()).entryList({u("sprylo-preview-*")}, QDir::AllEntries), QStringList());
    }

    // Stopped from the terminal or by the session, a run ends by the signal
    // and leaves no temporary folder behind.
    void signalRemovesTheTemporaryFolder_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    void signalRemovesTheTemporaryFolder()
    {
        QFETCH(int, sig);
        QTemporaryDir tmp;
        ChildProcess p;
        ChildProcess::Options options;
        options.environment = headless(tmp.path());
        QVERIFY(p.start(qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), {u("--render-preview"), tmp.filePath(u("out"))}, options));
        const auto temporary = [&tmp] {
            return QDir(tmp.path()).entryList({u("sprylo-preview-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
        };
        // Stopped once it has drawn its first files.
        QTRY_VERIFY_WITH_TIMEOUT(!temporary().isEmpty() && QFileInfo::exists(tmp.filePath(u("out/dashboard-healthy-dark.png"))),
                                 60'000);
        QCOMPARE(::kill(pid_t(p.pid()), sig), 0);
        QVERIFY(p.waitForFinished(30'000));
        QVERIFY(p.exitSignal());
        QCOMPARE(temporary(), QStringList());
    }

    // The sample heroes carry the titles the home page gives the same memory reading.
    void heroesAreTitledAsTheHomePage_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("title");
        QTest::newRow("healthy") << Scenario::healthy << u("Your computer is in good shape");
        QTest::newRow("warning") << Scenario::warning << u("Memory is getting tight");
        QTest::newRow("critical") << Scenario::critical << u("Memory is critically low");
    }

    void heroesAreTitledAsTheHomePage()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QString, title);
        std::unique_ptr<QWidget> page(PreviewSets::hero(scenario));
        auto* hero = page->findChild<CheckUpHero*>();
        QVERIFY(hero);
        QCOMPARE(hero->status().title, title);
    }

    // Today's popover is calm, whatever the day's timeline holds: nothing to look at.
    void dayPopoverAsksForNoAttention()
    {
        std::unique_ptr<QWidget> view(PreviewSets::dayPopover());
        const PopoverView::Inputs& in = static_cast<PopoverView*>(view.get())->inputs();
        QVERIFY(!in.attention);
        QCOMPARE(in.clearableBytes, uint64_t(0));
        QVERIFY(!in.spryloNowReason);
        QCOMPARE(in.volume->totalBytes, uint64_t(494'000'000'000));
    }

    // A view is drawn once what it started is done: its animations at their
    // end, its own background work published.
    void viewIsDrawnAtRest_data()
    {
        QTest::addColumn<Settling::Kind>("kind");
        QTest::newRow("animation") << Settling::Kind::animation;
        QTest::newRow("background work") << Settling::Kind::backgroundWork;
    }

    void viewIsDrawnAtRest()
    {
        QFETCH(Settling::Kind, kind);
        QTemporaryDir tmp;
        {
            PreviewSession session(tmp.filePath(u("out")));
            session.writeAtScale2([kind] { return new Settling(kind); }, u("settling"));
            QCOMPARE(session.failures(), 0);
        }
        for (const char* appearance : {"light", "dark"}) {
            const QImage image(tmp.filePath(u("out/settling-%1.png").arg(u(appearance))));
            QVERIFY(!image.isNull());
            QCOMPARE(image.pixelColor(image.rect().center()), QColor(Qt::green));
        }
    }

    // A file that cannot be written is one line on standard error and a
    // failure; the files before and after it are still written.
    void fileThatCannotBeWrittenIsReported()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath(u("out/blocked-light.png/inside"))));
        int failures = 0;
        QStringList written;
        {
            PreviewSession session(tmp.filePath(u("out")));
            QVERIFY(!session.failure());
            const auto label = [] { return new QLabel(u("A")); };
            session.writeAtScale2(label, u("blocked"));
            session.writeAtScale2(label, u("after"));
            failures = session.failures();
            written = session.written();
        }
        QCOMPARE(failures, 1);
        QCOMPARE(written, (QStringList {u("blocked-dark.png"), u("after-light.png"), u("after-dark.png")}));
    }

    // The private folder is the session's alone: mode 0700, files created
    // anew (never over what is there), and gone afterwards.
    void privateFolderRefusesWhatIsThere()
    {
        QTemporaryDir tmp;
        QString folder;
        {
            PreviewSession session(tmp.filePath(u("out")));
            folder = session.privateFolder();
            QVERIFY(folder.startsWith(QDir::tempPath()));
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
            QVERIFY(QFile::link(tmp.filePath(u("elsewhere")), session.privatePath(u("planted"))));
            QVERIFY(!session.createPrivateFile(u("planted"), "x"));
            QVERIFY(!QFileInfo::exists(tmp.filePath(u("elsewhere"))));
            QVERIFY(session.createPrivateFile(u("fresh"), "x"));
            QVERIFY(!session.createPrivateFile(u("fresh"), "y"));
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    void samplesHoldTheirRanges()
    {
        for (const Scenario scenario : PreviewRenderer::allScenarios()) {
            const QList<double> history = PreviewRenderer::history(scenario);
            QCOMPARE(history.size(), 120);
            QVERIFY(std::all_of(history.begin(), history.end(), [](double v) { return v >= 0 && v <= 100; }));
            QCOMPARE(PreviewRenderer::snapshot(scenario).totalBytes, uint64_t(8589934592));
        }
        const QList<double> critical = PreviewRenderer::history(Scenario::critical);
        QVERIFY(*std::max_element(critical.begin(), critical.end()) < 100);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const std::unique_ptr<ImpactLog> impact = PreviewRenderer::sampleImpact();
        QCOMPARE(impact->entries().size(), 20);
        QMap<ImpactEntry::Kind, int> kinds;
        for (const ImpactEntry& entry : impact->entries()) {
            ++kinds[entry.kind];
            QVERIFY(entry.date >= before.addSecs(-864'001) && entry.date <= QDateTime::currentDateTimeUtc());
        }
        QCOMPARE(kinds.value(ImpactEntry::Kind::movedToTrash), 2);
        QCOMPARE(kinds.value(ImpactEntry::Kind::slowdownExplained), 12);
        QVERIFY(!impact->filePath());
    }

    // The check-up's sample ticks what costs no download and never an
    // updater or a busy application; its result names the updaters as
    // turning them off would.
    void sampleCheckUpPlanTicksOnlyWhatIsSafe()
    {
        const CheckUpPlan plan = PreviewSets::sampleCheckUpPlan();
        QStringList ids;
        QSet<ItemUrl> safe;
        for (const CheckUpCache& candidate : plan.caches) {
            ids << candidate.id();
            if (ids.size() <= 2)
                for (const CheckUpCache::Item& item : candidate.items)
                    safe.insert(item.url);
        }
        QCOMPARE(ids,
                 (QStringList {u("package.go"), u("package.homebrew"), u("package.gradle"), u("package.pip"), u("package.cargo")}));
        const CheckUpSelection ticked = plan.initialSelection();
        QCOMPARE(CheckUpPlan::tickedURLs(plan.caches, ticked), safe);
        QVERIFY(ticked.updaters.isEmpty());
        QStringList names;
        for (const LaunchItem& item : plan.updaters)
            names << DiagnosticsEngine::readableName(item);
        QCOMPARE(PreviewSets::sampleCheckUpResult().updatersTurnedOff, names);
        QVERIFY(plan.apps.size() <= 3);
        for (const SpryloPlan::Item& item : plan.apps)
            QVERIFY(!item.busy || !ticked.apps.contains(item.app.pid));
    }

    // Every sample is of a Linux computer: the caches are rules of this
    // catalogue that can find something here, drawn with its titles; the
    // updaters are units of the user's service manager; and no name, path or
    // message speaks of the Mac's applications, tools or folders.
    void samplesAreOfThisSystem_data()
    {
        QTest::addColumn<QStringList>("texts");
        const CheckUpPlan plan = PreviewSets::sampleCheckUpPlan();
        QStringList caches;
        for (const CheckUpCache& candidate : plan.caches) {
            caches << candidate.rule.title << candidate.rule.explanation;
            for (const CheckUpCache::Item& item : candidate.items)
                caches << item.url.toLocalFile();
        }
        QStringList updaters;
        for (const LaunchItem& item : plan.updaters)
            updaters << item.label << item.plistPath << item.programPath.value_or(QString())
                     << DiagnosticsEngine::readableName(item);
        const CheckUpResult result = PreviewSets::sampleCheckUpResult();
        QStringList checkUpResult = result.trashFailures + result.updatersTurnedOff + result.memory->appsHandled;
        for (const auto& [name, activity] : result.leftOpen)
            checkUpResult << name;
        QStringList closed;
        for (const SpryloNowEngine::ClosedApp& app : PreviewSets::sampleClosedApps())
            closed << app.name << app.bundleURL;
        QStringList groups;
        for (const ProcessGroup& group : PreviewRenderer::sampleGroups())
            groups << group.name;
        QStringList trend;
        for (const DiskTrend::Growth& growth : PreviewSets::sampleTrend().growth)
            trend << growth.name << (growth.url ? growth.url->toLocalFile() : QString());
        QTest::newRow("check-up caches") << caches;
        QTest::newRow("check-up updaters") << updaters;
        QTest::newRow("check-up result") << checkUpResult;
        QTest::newRow("fix run") << PreviewSets::sampleFixRun().appsHandled + closed;
        QTest::newRow("process groups") << groups;
        QTest::newRow("disk trend") << trend;
    }

    void samplesAreOfThisSystem()
    {
        QFETCH(QStringList, texts);
        QVERIFY(!texts.isEmpty());
        const char* macOnly[] = {"Xcode", "Finder", "iPhone",   "iOS",      "Simulator",      "Swift",         "CocoaPods",
                                 ".app",  ".plist", "Library/", "/System/", "/Applications/", "noindex",       "com.apple",
                                 "Mail",  "Claude", "Figma",    "Safari",   "AutoUpdate",     "GoogleUpdater", "us.zoom"};
        for (const QString& text : texts)
            for (const char* word : macOnly)
                QVERIFY2(!text.contains(u(word)), qPrintable(text + u(" names ") + u(word)));
    }

    void sampleCachesAreRulesThatFindSomethingHere()
    {
        for (const CheckUpCache& candidate : PreviewSets::sampleCheckUpPlan().caches) {
            const QList<CleanupRule>& catalogue = CleanupCatalog::rules();
            const auto rule = std::find_if(catalogue.begin(), catalogue.end(),
                                           [&candidate](const CleanupRule& r) { return r.id == candidate.id(); });
            QVERIFY2(rule != catalogue.end(), qPrintable(candidate.id()));
            QVERIFY2(rule->neverFoundBecause.isEmpty(), qPrintable(candidate.id() + u(": ") + rule->neverFoundBecause));
            QCOMPARE(candidate.rule.title, rule->title);
            QCOMPARE(candidate.rule.symbolName, rule->symbolName);
        }
        for (const LaunchItem& item : PreviewSets::sampleCheckUpPlan().updaters) {
            QCOMPARE(item.scope, LaunchItem::Scope::userAgent);
            QVERIFY2(item.label.endsWith(u(".timer")) || item.label.endsWith(u(".service")), qPrintable(item.label));
        }
    }

    void dashboardsAskForAttentionOnlyWhenTheDiskIsLow_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("attention");
        QTest::addColumn<bool>("reason");
        QTest::newRow("healthy") << Scenario::healthy << QString() << false;
        QTest::newRow("warning") << Scenario::warning << u("System disk is 92% full") << true;
        QTest::newRow("critical") << Scenario::critical << u("System disk is 98% full") << true;
    }

    void dashboardsAskForAttentionOnlyWhenTheDiskIsLow()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QString, attention);
        QFETCH(bool, reason);
        std::unique_ptr<QWidget> view(PreviewSets::dashboard(
            PreviewRenderer::snapshot(scenario), PreviewRenderer::activity(scenario), PreviewRenderer::history(scenario),
            PreviewRenderer::sampleGroups(), PreviewRenderer::volume(scenario), false));
        const PopoverView::Inputs& in = static_cast<PopoverView*>(view.get())->inputs();
        QCOMPARE(in.attention ? in.attention->title : QString(), attention);
        QCOMPARE(in.spryloNowReason.has_value(), reason);
        if (reason)
            QCOMPARE(in.spryloNowReason->title, u("3 apps you haven’t used hold 4 GiB"));
    }
};

QTEST_MAIN(TestPreviewRenderer)
#include "tst_PreviewRenderer.moc"
