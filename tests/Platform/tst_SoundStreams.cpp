#include "Platform/SoundStreams.h"

#include "CannedToolRunner.h"

#include <QtTest>

using namespace sprylo;

namespace {

// Shaped like pw-dump on a desktop: a playing and a paused browser stream,
// a recording, an output device, clients, and a Flatpak's stream whose
// client reports its pid inside the sandbox while PipeWire recorded the
// host's.
const QByteArray pipeWireDump = R"([
  {"id": 30, "type": "PipeWire:Interface:Client", "info": {"props": {"application.process.id": 4100}}},
  {"id": 41, "type": "PipeWire:Interface:Node", "info": {"state": "running",
     "props": {"media.class": "Audio/Sink", "node.name": "alsa_output.pci"}}},
  {"id": 77, "type": "PipeWire:Interface:Node", "info": {"state": "running",
     "props": {"media.class": "Stream/Output/Audio", "application.name": "Firefox", "application.process.id": 4100}}},
  {"id": 78, "type": "PipeWire:Interface:Node", "info": {"state": "idle",
     "props": {"media.class": "Stream/Output/Audio", "application.process.id": 4200}}},
  {"id": 79, "type": "PipeWire:Interface:Node", "info": {"state": "running",
     "props": {"media.class": "Stream/Input/Audio", "application.process.id": 4300}}},
  {"id": 80, "type": "PipeWire:Interface:Node", "info": {"state": "running",
     "props": {"media.class": "Stream/Output/Audio", "application.process.id": "4400"}}},
  {"id": 81, "type": "PipeWire:Interface:Node", "info": {"state": "running",
     "props": {"media.class": "Stream/Output/Audio"}}},
  {"id": 90, "type": "PipeWire:Interface:Client", "info": {"props": {"application.process.id": 2,
     "pipewire.sec.pid": 6100, "pipewire.access.portal.app_id": "com.spotify.Client"}}},
  {"id": 91, "type": "PipeWire:Interface:Node", "info": {"state": "running",
     "props": {"media.class": "Stream/Output/Audio", "client.id": 90, "application.process.id": 2}}}
])";

// pactl --format=json list sink-inputs (or source-outputs): one playing, one
// corked, and a Flatpak's with PipeWire's record of its host pid.
const QByteArray pulseInputs = R"([
  {"index": 12, "corked": false, "mute": false, "properties": {"application.name": "Spotify", "application.process.id": "5100"}},
  {"index": 13, "corked": true, "properties": {"application.process.id": "5200"}},
  {"index": 14, "corked": false, "properties": {"application.process.id": "not a pid"}},
  {"index": 15, "corked": false, "properties": {"application.process.id": "2", "pipewire.sec.pid": "5300"}}
])";

} // namespace

class TestSoundStreams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pipeWireFirstThenPulse()
    {
        test::CannedToolRunner runner;
        runner.answer(QStringLiteral("pw-dump"), pipeWireDump);
        runner.answer(QStringLiteral("pactl"), pulseInputs);
        // Playing and recording, the Flatpak by its host pid, never its sandbox's.
        QCOMPARE(SoundStreams(runner).playingPids(), std::optional(QSet<int32_t> {4100, 4300, 4400, 6100}));

        // No PipeWire daemon: pw-dump fails and PulseAudio answers, for
        // playing and for recording streams.
        runner.fail(QStringLiteral("pw-dump"));
        QCOMPARE(SoundStreams(runner).playingPids(), std::optional(QSet<int32_t> {5100, 5300}));
        QCOMPARE(runner.calls().at(runner.calls().size() - 2).arguments, (QStringList {"--format=json", "list", "sink-inputs"}));
        QCOMPARE(runner.calls().last().arguments, (QStringList {"--format=json", "list", "source-outputs"}));
    }

    void noSoundServerIsAbsentNotBusy()
    {
        test::CannedToolRunner runner;
        QVERIFY(!SoundStreams(runner).playingPids());
        runner.answer(QStringLiteral("pactl"), QByteArray("Connection failure: Connection refused\n"));
        QVERIFY(!SoundStreams(runner).playingPids());
        QVERIFY(!SoundStreams::parsePipeWireDump("{}"));
        QCOMPARE(SoundStreams::parsePulseStreams("[]"), std::optional(QSet<int32_t>()));
    }
};

QTEST_GUILESS_MAIN(TestSoundStreams)
#include "tst_SoundStreams.moc"
