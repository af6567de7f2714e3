// Sprylo on a real X server: with a tray host (trayer, an XEmbed tray) the
// gauge icon docks, a click opens the popup and its Quit ends the program;
// without one the main window opens; a second launch hands over and never
// adds a second icon.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

class TestDesktopSession : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_out;
    qint64 m_display = 0;

    // Runs `script` under a fresh X server with a private home; its files land in m_out.
    void runUnderX(const QString& name, const QString& script)
    {
        const QString path = m_home.filePath(name + QStringLiteral(".sh"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each step waits for the state it needs, looking again every tenth
        // of a second for up to two minutes (a busy machine is slow), and the
        // server answers before the script goes on.
        file.write(R"sh(set -u
SPRYLO="$1"
OUT="$2"
waitFor() {
  local until=$(( $(date +%s) + 120 ))
  until "$@"; do [ "$(date +%s)" -lt "$until" ] || return 1; sleep 0.1; done
}
serverAnswers() { xdpyinfo >/dev/null 2>&1; }
trayUp() { xwininfo -root -tree | grep -q '("panel" "trayer")'; }
iconDocked() { xwininfo -root -tree | grep -q '("sprylo" "Sprylo")  22x'; }
mainWindowShown() { xwininfo -root -tree | grep -Eq '"Sprylo": \("sprylo" "Sprylo"\)  ([89][0-9]{2}|[1-9][0-9]{3})x'; }
waitFor serverAnswers
)sh" + script.toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X server, not offscreen
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the user's notifications
        const QString home = m_home.filePath(name);
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        QProcess x;
        x.setProcessEnvironment(env);
        // A free display is looked for from a number of this run's own, so a
        // server of the step before that is still going away is never met.
        m_display += 1000;
        x.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-n"), QString::number(m_display + QCoreApplication::applicationPid() % 20000),
                 QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"), QStringLiteral("bash"), path,
                 qEnvironmentVariable("SPRYLO_SPRYLO_BIN"), m_out});
        QVERIFY(x.waitForFinished(800'000));
        QVERIFY2(x.exitCode() == 0, x.readAllStandardError().constData());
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

    void trayIconShowsTheGaugeAndOpensThePopup()
    {
        runUnderX(QStringLiteral("tray"), QStringLiteral(R"sh(
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false &
T=$!
waitFor trayUp
"$SPRYLO" 2>"$OUT/tray.err" &
P=$!
waitFor iconDocked
# The icon once drawn: the gauge's dark outline inside its frame, in the
# listing and the screenshot the test reads.
iconDrawn() {
  xwininfo -root -tree > "$OUT/tray-tree.txt"
  import -window root "$OUT/tray.png"
  local frame
  frame=$(grep '("sprylo" "Sprylo")  22x' "$OUT/tray-tree.txt" | head -1 \
          | sed -E 's/.*  ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+)$/\1x\2+\3+\4/')
  [ -n "$frame" ] && [ "$(convert "$OUT/tray.png" -crop "$frame" +repage -colorspace Gray -fx 'u < 90/255' \
                          -format '%[fx:int(mean * w * h + 0.5)]' info:)" -gt 20 ]
}
waitFor iconDrawn
ICON=$(grep '("sprylo" "Sprylo")  22x' "$OUT/tray-tree.txt" | head -1 | sed -E 's/.*\+([0-9]+)\+([0-9]+)$/\1 \2/')
read ICON_X ICON_Y <<< "$ICON"
clickIcon() { xdotool mousemove $(( ICON_X + 11 )) $(( ICON_Y + 12 )) click 1; }
popupLine() { xwininfo -root -tree | grep '("sprylo" "Sprylo")  360x' | head -1; }
popupShown() {
  local id
  id=$(popupLine | awk '{print $1}')
  [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable
}
clickIcon
waitFor popupShown
xwininfo -root -tree > "$OUT/popup-tree.txt"
import -window root "$OUT/popup.png"
xdotool key Escape
"$SPRYLO" --open-window storage
echo $? > "$OUT/second.txt"
waitFor mainWindowShown
xwininfo -root -tree > "$OUT/after-second-tree.txt"
import -window root "$OUT/after-second.png"
# The popup's Quit button, at its bottom right, ends the program. The popup
# grows when its app list arrives, and a click on the icon closes a popup
# still open: Quit is clicked once the popup is shown and its frame has held
# still, and looked for again if the program is still running.
clickIcon
for try in 1 2 3; do
  LAST=
  for i in $(seq 240); do
    NOW=$(popupLine)
    ID=$(echo "$NOW" | awk '{print $1}')
    if [ -n "$ID" ] && xwininfo -id "$ID" | grep -q IsViewable; then
      [ "$NOW" = "$LAST" ] && break
    elif [ $(( i % 20 )) = 0 ]; then
      clickIcon
    fi
    LAST=$NOW
    sleep 0.5
  done
  import -window root "$OUT/popup-again.png"
  echo "try $try: $NOW" >> "$OUT/popup-again.txt"
  read HEIGHT X Y <<< "$(echo "$NOW" | sed -E 's/.*  360x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+)$/\1 \2 \3/')"
  xdotool mousemove $(( X + 360 - 16 - 17 )) $(( Y + HEIGHT - 16 - 12 )) click 1
  QUIT=$(date +%s%N)
  ended() { ! kill -0 $P 2>/dev/null; }
  # Quitting waits a few seconds for background work, longer on a busy machine.
  until=$(( $(date +%s) + 60 ))
  until ended || [ "$(date +%s)" -ge "$until" ]; do sleep 0.05; done
  ended && break
#A popup that neither moved nor closed under the click was clicked right:
#the program should have ended.
  AFTER=$(popupLine)
  [ "$AFTER" = "$NOW" ] && xwininfo -id "$ID" | grep -q IsViewable && break
done
echo $(( ($(date +%s%N) - QUIT) / 1000000 )) > "$OUT/quit-ms.txt"
if kill -0 $P 2>/dev/null; then
  echo running > "$OUT/quit.txt"
  xwininfo -root -tree > "$OUT/after-quit-tree.txt"
  import -window root "$OUT/after-quit.png"
  kill $P
else
  wait $P; echo $? > "$OUT/quit.txt"
fi
kill $T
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
        runUnderX(QStringLiteral("notray"), QStringLiteral(R"(
"$SPRYLO" 2>"$OUT/notray.err" &
P=$!
waitFor mainWindowShown
xwininfo -root -tree > "$OUT/notray-tree.txt"
import -window root "$OUT/notray.png"
kill $P
wait $P || true
exit 0
)"));
        bool window = false;
        for (const XWindow& w : spryloWindows(readAll(m_out + "/notray-tree.txt")))
            window = window || w.rect.size() == QSize(1080, 720);
        QVERIFY(window);
    }
};

QTEST_GUILESS_MAIN(TestDesktopSession)
#include "tst_DesktopSession.moc"
