// Sprylo on a real X server: with a tray host (trayer, an XEmbed tray) the
// gauge icon docks, a click opens the popup and its Quit ends the program;
// without one the main window opens; a second launch hands over and never
// adds a second icon. Every wait of a run is bounded and fails it with a
// sentence, and nothing the run started outlives it. The program ends with
// status 0 when it quits, and a sanitizer's report fails the run's test.
#include "Platform/ChildProcess.h"

#include "InstancePlaces.h"
#include "SanitizerReports.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

struct XWindow {
    QString line;
    QRect rect; // absolute
};

// The windows of the program's class in an `xwininfo -root -tree` listing.
QList<XWindow> spryloWindows(const QString& tree)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\("sprylo" "Sprylo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    QList<XWindow> windows;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const auto match = pattern.match(line);
        if (match.hasMatch())
            windows << XWindow {line.trimmed(),
                                QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                                      match.captured(2).toInt())};
    }
    return windows;
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The processes of a process group still running (not ended and waiting to
// be reaped), as "pid name".
QStringList runningInGroup(qint64 group)
{
    QStringList running;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString pid = QFileInfo(it.next()).fileName();
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state parent group ...
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 3 || fields.at(0) == "Z" || fields.at(2).toLongLong() != group)
            continue;
        running << pid + QLatin1Char(' ') + QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1));
    }
    return running;
}

// How a script under X ended.
struct Run {
    bool finished = false; // within the test's own limit
    int exitCode = -1;
    QString failure;         // the sentence of a step that failed
    QString errors;          // its standard error
    QStringList leftRunning; // what the run started that was still running after it
};

} // namespace

class TestDesktopSession : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_out;
    qint64 m_display = 0;
    sprylo::test::SanitizerReports m_reports;

    // The home folder of the run `name`.
    QString homeOf(const QString& name) const { return m_home.filePath(name); }

    // The program's single-instance places, made the run's own while the
    // object lives (refusal() says why not).
    std::unique_ptr<sprylo::test::InstancePlaces> placesFor(const QString& name) const
    {
        QDir().mkpath(homeOf(name));
        return std::make_unique<sprylo::test::InstancePlaces>(homeOf(name));
    }

    // Runs `script` under a fresh X server with a private home (whose
    // InstancePlaces the caller holds); its files land in m_out. The server,
    // the script and all they start form one process group, which is ended
    // whole if the script outlives the test's own limit.
    Run runUnderX(const QString& name, const QString& script, int limitMs = 800'000)
    {
        Run run;
        const QString path = m_home.filePath(name + QStringLiteral(".sh"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            run.failure = QStringLiteral("Could not write ") + path;
            return run;
        }
        file.write(". \"" SPRYLO_TEST_HELPERS "/desktop-session.sh\"\n" + script.toUtf8());
        file.close();
        QFile::remove(m_out + QLatin1Char('/') + name + QStringLiteral("-failure.txt"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X server, not offscreen
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the user's notifications
        const QString home = homeOf(name);
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        sprylo::ChildProcess x;
        sprylo::ChildProcess::Options options;
        options.environment = env;
        options.errors = sprylo::ChildProcess::Channel::capture;
        options.newSession = true; // its own process group too, which the run must leave empty
        // A free display is looked for from a number of this run's own, so a
        // server of the step before that is still going away is never met.
        // The server never resets when its last client leaves: a reset
        // signals xvfb-run again, which then fails its own clean-up.
        m_display += 1000;
        if (!x.start(QStringLiteral("xvfb-run"),
                     {QStringLiteral("-a"), QStringLiteral("-n"),
                      QString::number(m_display + QCoreApplication::applicationPid() % 20000), QStringLiteral("-s"),
                      QStringLiteral("-screen 0 1280x800x24 -noreset"), QStringLiteral("bash"), path,
                      qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), m_out, name},
                     options)) {
            run.failure = QStringLiteral("xvfb-run did not start");
            return run;
        }
        const qint64 group = x.pid();
        run.finished = x.waitForFinished(limitMs);
        if (!run.finished)
            ::kill(-pid_t(group), SIGTERM);
        else
            run.exitCode = x.exitCode().value_or(-1);
        // The script ends what it started, and xvfb-run its server, which
        // may take a moment to go; whatever is still there then is ended
        // here, and the run fails for it.
        if (!QTest::qWaitFor([group] { return runningInGroup(group).isEmpty(); }, 10'000))
            run.leftRunning = runningInGroup(group);
        if (!run.leftRunning.isEmpty())
            ::kill(-pid_t(group), SIGKILL);
        x.waitForFinished(10'000);
        run.errors = QString::fromLocal8Bit(x.errors());
        run.failure = readAll(m_out + QLatin1Char('/') + name + QStringLiteral("-failure.txt")).trimmed();
        return run;
    }

    // Runs `script`, which must end well and leave nothing running.
    void runWell(const QString& name, const QString& script)
    {
        const Run run = runUnderX(name, script);
        QVERIFY2(run.finished, qPrintable(QStringLiteral("The run did not end in time: ") + run.errors.right(2000)));
        QVERIFY2(run.exitCode == 0, qPrintable(run.failure.isEmpty() ? run.errors.right(2000) : run.failure));
        QVERIFY2(run.leftRunning.isEmpty(), qPrintable(QStringLiteral("Left running: ") + run.leftRunning.join(", ")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char* tool : {"xvfb-run", "trayer", "xwininfo", "xdpyinfo", "xdotool", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.txt lists it)").arg(tool)));
        QVERIFY(!qEnvironmentVariable("SPRYLO_SPRYLO_BIN").isEmpty());
        m_out = QStringLiteral(SPRYLO_BUILD_DIR) + QStringLiteral("/desktop-session");
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_out));
    }

    // Whatever the programs this function started did wrong fails it.
    void cleanup()
    {
        const QString reports = m_reports.take();
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void trayIconShowsTheGaugeAndOpensThePopup()
    {
        const auto places = placesFor(QStringLiteral("tray"));
        if (!places->isValid())
            QSKIP(places->refusal());
        runWell(QStringLiteral("tray"), QStringLiteral(R"sh(
startTrayAndProgram
openPopup
x xwininfo -root -tree > "$OUT/popup-tree.txt"
x import -window root "$OUT/popup.png"
x xdotool key Escape
timeout --foreground "$LIMIT" "$SPRYLO" --open-window storage
echo $? > "$OUT/second.txt"
waitFor "The main window did not open for the second launch" mainWindowShown
x xwininfo -root -tree > "$OUT/after-second-tree.txt"
x import -window root "$OUT/after-second.png"
# The popup's Quit button, at its bottom right, ends the program. The popup
# grows when its app list arrives, and a click on the icon closes a popup
# still open: Quit is clicked once the popup is shown and its frame has held
# still, and looked for again if the program is still running.
clickIcon
for try in 1 2 3; do
  LAST=
  HELD=
  for i in $(seq 240); do
    NOW=$(popupLine)
    ID=$(echo "$NOW" | awk '{print $1}')
    if shown "$ID"; then
      [ "$NOW" = "$LAST" ] && HELD=yes && break
    elif [ $(( i % 20 )) = 0 ]; then
      clickIcon
    fi
    LAST=$NOW
    sleep 0.5
  done
  x import -window root "$OUT/popup-again.png"
  echo "try $try: $NOW" >> "$OUT/popup-again.txt"
  [ -n "$HELD" ] || fail "The popup did not open and hold still for its Quit button (try $try)"
  read HEIGHT X Y <<< "$(echo "$NOW" | sed -E 's/.*  360x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+)$/\1 \2 \3/')"
  x xdotool mousemove $(( X + 360 - 16 - 17 )) $(( Y + HEIGHT - 16 - 12 )) click 1
  QUIT=$(date +%s%N)
  # Quitting waits a few seconds for background work, longer on a busy machine.
  until=$(( $(date +%s) + 60 ))
  while alive $P && [ "$(date +%s)" -lt "$until" ]; do sleep 0.05; done
  alive $P || break
  # A popup that neither moved nor closed under the click was clicked right:
  # the program should have ended.
  [ "$(popupLine)" = "$NOW" ] && shown "$ID" && break
done
echo $(( ($(date +%s%N) - QUIT) / 1000000 )) > "$OUT/quit-ms.txt"
if alive $P; then
  echo running > "$OUT/quit.txt"
  x xwininfo -root -tree > "$OUT/after-quit-tree.txt"
  x import -window root "$OUT/after-quit.png"
else
  wait $P; echo $? > "$OUT/quit.txt"
fi
exit 0
)sh"));
        const QList<XWindow> icons = spryloWindows(readAll(m_out + "/tray-tree.txt"));
        QList<XWindow> docked;
        for (const XWindow& w : icons)
            if (w.rect.height() <= 32 && w.rect.width() <= 32)
                docked << w;
        QCOMPARE(docked.size(), 1);
        const QRect icon = docked.first().rect;

        // The gauge's outline is drawn in the label colour: dark pixels inside the icon.
        const QImage shot(m_out + "/tray.png");
        QVERIFY(!shot.isNull());
        int dark = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 90)
                    ++dark;
        QVERIFY2(dark > 20, qPrintable(QStringLiteral("%1 dark pixels").arg(dark)));

        // The click opened the 360-wide popup near the icon.
        bool popup = false;
        for (const XWindow& w : spryloWindows(readAll(m_out + "/popup-tree.txt")))
            popup = popup || (w.rect.width() == 360 && qAbs(w.rect.top() - icon.bottom()) < 80);
        QVERIFY(popup);

        // The second launch handed over and ended; the window came up; still one icon.
        QCOMPARE(readAll(m_out + "/second.txt").trimmed(), QStringLiteral("0"));
        int iconsAfter = 0;
        bool window = false;
        for (const XWindow& w : spryloWindows(readAll(m_out + "/after-second-tree.txt"))) {
            iconsAfter += w.rect.width() <= 32 && w.rect.height() <= 32;
            window = window || w.rect.width() >= 880;
        }
        QCOMPARE(iconsAfter, 1);
        QVERIFY(window);

        // Quit from the popup ended the program with status 0.
        QVERIFY2(readAll(m_out + "/quit.txt").trimmed() == QStringLiteral("0"),
                 qPrintable(QStringLiteral("ended with \"%1\"; the popup was %2; see %3/after-quit.png; it wrote:\n%4")
                                .arg(readAll(m_out + "/quit.txt").trimmed(), readAll(m_out + "/popup-again.txt").trimmed(), m_out,
                                     readAll(m_out + "/tray.err").right(2000))));
        qInfo("Quit from the popup: the program ended %s ms after the click (clicks on Quit: %lld)",
              qPrintable(readAll(m_out + "/quit-ms.txt").trimmed()),
              qlonglong(readAll(m_out + "/popup-again.txt").trimmed().count(QLatin1Char('\n')) + 1));
    }

    void withoutATrayTheMainWindowOpens()
    {
        const auto places = placesFor(QStringLiteral("notray"));
        if (!places->isValid())
            QSKIP(places->refusal());
        runWell(QStringLiteral("notray"), QStringLiteral(R"(
"$SPRYLO" 2>"$OUT/notray.err" &
P=$!
started $P
waitFor "The main window did not open without a tray" mainWindowShown
x xwininfo -root -tree > "$OUT/notray-tree.txt"
x import -window root "$OUT/notray.png"
quitWithCtrlQ
exit 0
)"));
        bool window = false;
        for (const XWindow& w : spryloWindows(readAll(m_out + "/notray-tree.txt")))
            window = window || w.rect.size() == QSize(1080, 720);
        QVERIFY(window);
    }

    // A state that never comes (here a popup whose click never comes) fails
    // the run at its limit with the step's sentence, and the program, the
    // tray and the X server of that run all end with it.
    void aWaitThatFailsEndsTheRunAndAllItStarted()
    {
        const auto places = placesFor(QStringLiteral("noclick"));
        if (!places->isValid())
            QSKIP(places->refusal());
        const Run run = runUnderX(QStringLiteral("noclick"),
                                  QStringLiteral("startTrayAndProgram\nclickIcon() { :; }\nLIMIT=5 openPopup\nexit 0\n"));
        QVERIFY2(run.finished, qPrintable(run.errors.right(2000)));
        QVERIFY2(run.exitCode == 1, qPrintable(QStringLiteral("ended with %1: ").arg(run.exitCode) + run.errors.right(2000)));
        QCOMPARE(run.failure, QStringLiteral("The popup did not open after a click on the icon within 5s"));
        QVERIFY2(run.leftRunning.isEmpty(), qPrintable(QStringLiteral("Left running: ") + run.leftRunning.join(", ")));
    }
};

SPRYLO_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestDesktopSession)
#include "tst_DesktopSession.moc"
