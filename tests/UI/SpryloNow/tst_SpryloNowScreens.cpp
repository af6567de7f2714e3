// Renders the one-click fix page in each of its states, light and dark, to
// PNG files under the build folder (screens/), so a person can look at them.
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/SpryloNow/SpryloNowCard.h"
#include "UI/SpryloNow/SpryloNowPage.h"
#include "UI/SpryloNow/SpryloNowView.h"

#include "SpryloNowRig.h"

#include <QDir>
#include <QImage>
#include <QtTest>

using namespace sprylo;
using Phase = SpryloNowEngine::Phase;

namespace {

constexpr uint64_t MiB = 1024 * 1024;

QString screensDir()
{
    // SPRYLO_BUILD_DIR has to be a string literal, since it is joined to "/screens" at compile
    // time. A folder that cannot be made shows up later, as a failed save.
    const QString dir = QStringLiteral(SPRYLO_BUILD_DIR "/screens");
    QDir().mkpath(dir);
    return dir;
}

SpryloPlan samplePlan()
{
    // The pid also ends the application id, so pid 10 gives org.example.10 and distinct pids keep
    // the ids distinct.
    auto item = [](int32_t pid, const char* name, uint64_t mib, SpryloPlan::Reason reason, bool suggested) {
        SpryloPlan::Item i;
        i.app = AppCandidate {pid, QString::fromLatin1(name), QStringLiteral("org.example.%1").arg(pid), mib * MiB, false, 0};
        i.reason = reason;
        i.isSuggested = suggested;
        return i;
    };
    SpryloPlan plan;
    // The two suggested apps. Ages are in seconds: 11400 is 3 hr 10 min, 5400 is 1 hr 30 min.
    plan.items << item(10, "Thunderbird", 1240, SpryloPlan::Reason::unused(11400), true)
               << item(11, "LibreOffice Writer", 610, SpryloPlan::Reason::unused(5400), true);
    SpryloPlan::Item spotify = item(12, "Spotify", 720, SpryloPlan::Reason::unused(9000), false);
    spotify.caution = SpryloPlan::Caution::mayBePlaying;
    SpryloPlan::Item chrome = item(13, "Google Chrome", 2300, SpryloPlan::Reason::grew(1200 * MiB), false);
    chrome.action = SpryloPlan::Action::relaunch;
    SpryloPlan::Item gimp = item(14, "GIMP", 480, SpryloPlan::Reason::unused(7300), false);
    gimp.busy = AppActivity::usingCPU(64);
    // A native Wayland window and no quit action on the bus: it cannot be asked.
    SpryloPlan::Item signal = item(16, "Signal", 420, SpryloPlan::Reason::open(), false);
    signal.app.canBeAsked = false;
    plan.items << chrome << spotify << gimp << signal << item(15, "Steam", 350, SpryloPlan::Reason::open(), false);
    return plan;
}

} // namespace

class TestSpryloNowScreens : public QObject {
    Q_OBJECT

    void render(const QString& name, SpryloNowEngine& engine, std::optional<VolumeCapacity> volume = std::nullopt)
    {
        // A new page is built for each scheme while the engine keeps its state, so both pictures
        // show the same moment.
        for (const Appearance::Scheme scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            SpryloNowPage page(engine, volume, QStringLiteral("Memory"), false, false);
            Appearance::setFor(&page, Appearance(scheme));
            page.resize(860, 900);
            page.show();
            QCoreApplication::processEvents();
            // Twice the page's size with a pixel ratio of 2: 860 by 900 becomes 1720 by 1800
            // pixels. Without the ratio the page would fill just the top left quarter.
            QImage image(page.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            page.render(&image);
            // A failed check returns from render() alone: the other scheme is skipped, but
            // everyState() goes on to its next picture.
            QVERIFY(image.save(QStringLiteral("%1/sprylo-now-%2-%3.png").arg(screensDir(), name, Appearance(scheme).name())));
        }
    }

private Q_SLOTS:
    void initTestCase() { Fonts::setFamily(QString::fromLatin1(Fonts::stableFamily)); }

    void everyState()
    {
        // One engine passes through all the states, so order matters: "loading" has to be drawn
        // before the first plan is shown. An empty plan is a state of its own, "nothing".
        test::SpryloNowRig r;
        render(QStringLiteral("loading"), *r.engine);
        r.engine->show(samplePlan());
        render(QStringLiteral("choosing"), *r.engine);
        r.engine->show(SpryloPlan());
        render(QStringLiteral("nothing"), *r.engine);
        r.engine->showForPreview(Phase::running(), {}, {});
        render(QStringLiteral("running"), *r.engine);

        // Before and after differ by 2500 MiB, about 2.4 GiB, and no app is listed as still open.
        const SpryloRun run {r.clock.now(), 13'100 * MiB, 10'600 * MiB, 84, 47, {"Thunderbird", "LibreOffice Writer"}, {}};
        r.engine->showForPreview(
            Phase::done(run),
            {{QStringLiteral("Thunderbird"), QStringLiteral("/usr/share/applications/thunderbird.desktop")},
             {QStringLiteral("LibreOffice Writer"), QStringLiteral("/usr/share/applications/libreoffice-writer.desktop")}},
            {});
        render(QStringLiteral("result"), *r.engine);

        const SpryloRun stayed {
            r.clock.now(), 12'000 * MiB, 11'300 * MiB, 71, 63, {"Thunderbird"}, {"LibreOffice Writer", "Telegram"}};
        // Together with the run this gives four ways to stay open: Writer stayed, Telegram runs on
        // in the background, Signal cannot be asked, and GIMP got busy.
        r.engine->setStillRunning({{QStringLiteral("Telegram")}, {QStringLiteral("Signal")}});
        r.engine->showForPreview(Phase::done(stayed),
                                 {{QStringLiteral("Thunderbird"), QStringLiteral("/usr/share/applications/thunderbird.desktop")}},
                                 {{QStringLiteral("GIMP"), AppActivity::usingCPU(64)}});
        render(QStringLiteral("result-still-open"), *r.engine, VolumeCapacity {500'000'000'000, 40'000'000'000});
    }

    void card()
    {
        for (const Appearance::Scheme scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            // The figures agree with the suggested apps in samplePlan(): 1240 + 610 = 1850 MiB,
            // about 1.8 GiB.
            SpryloNowCard card(SpryloNowReason {QStringLiteral("2 apps you haven\u2019t used hold 1.8 GB"),
                                                QStringLiteral("None look busy"), QStringLiteral("Review 2 apps")},
                               PressureLevel::warning);
            Appearance::setFor(&card, Appearance(scheme));
            card.resize(600, card.sizeHint().height());
            QImage image(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            // A new QImage holds undefined pixels, so whatever the card leaves unpainted would
            // come out as noise.
            image.fill(Qt::transparent);
            card.render(&image);
            QVERIFY(image.save(QStringLiteral("%1/sprylo-now-card-%2.png").arg(screensDir(), Appearance(scheme).name())));
        }
    }
};

QTEST_MAIN(TestSpryloNowScreens)
#include "tst_SpryloNowScreens.moc"
