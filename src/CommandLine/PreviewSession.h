#pragma once

#include "Core/Services.h"
#include "UI/DesignSystem/Appearance.h"

#include <QDir>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace sprylo {

class ImpactLog;
class Preferences;
class Settings;
class SpryloRunLog;

// One run of "--render-preview": the output folder, a private temporary
// folder, the stand-ins for the user's files, and the image writers every
// screen set draws through. Main thread only.
//
// Nothing of the user's is written: the settings are a copy in the private
// folder (the pages may change their own keys there), the ledger and the run
// log live in memory, and every file the sets need to create goes into the
// private folder, which is removed when the session ends.
class PreviewSession {
public:
    // How a view is framed before it is drawn: a fixed width and height where
    // given (otherwise its own size), with the padding inside the frame.
    struct Frame {
        std::optional<int> width;
        std::optional<int> height;
        QMargins padding;
        static Frame fixed(int width, int height) { return {width, height, {}}; }
        static Frame padded(int padding, std::optional<int> width = {})
        {
            return {width, std::nullopt, QMargins(padding, padding, padding, padding)};
        }
    };
    using Make = std::function<QWidget*()>;

    // The longest a view may take to come to rest before it is drawn as it
    // is; views come to rest in milliseconds, so only one that never does
    // (work of its own that hangs) meets it.
    static constexpr int settleLimitMs = 30'000;

    // Makes the output folder (with missing parents) and the private folder.
    // Without either, `failure` says why in one line and nothing else works.
    explicit PreviewSession(const QString& outputDirectory);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    const std::optional<QString>& failure() const { return m_failure; }
    QDir output() const { return m_output; }
    QString outputPath() const { return m_output.path(); }
    // The private temporary folder (mode 0700), removed at the end.
    QString privateFolder() const;
    // A path inside the private folder.
    QString privatePath(const QString& name) const;

    // Creates a new file in the private folder (never through a link, never
    // over an existing file) and writes `data`; false when that failed.
    bool createPrivateFile(const QString& relativePath, const QByteArray& data) const;
    // Creates a folder in the private folder (0700); true when it exists as a
    // folder of its own, not a link.
    bool createPrivateFolder(const QString& relativePath) const;

    // The user's settings as they are now, in a copy that nothing here saves
    // over the original, and the user settings read from it.
    Settings& settings() const { return *m_settings; }
    Preferences& preferences() const { return *m_preferences; }
    // A ledger and a run log of their own that are never saved.
    ImpactLog& impactLog() const { return *m_impactLog; }
    SpryloRunLog& runLog() const { return *m_runLog; }
    // What the engines of a preview are built with: the system clock, and
    // the session's settings, run log and ledger.
    Services services() const;

    // Writer (b): the view built by `make` on the window background, in one
    // appearance, at the scale of the off-screen window, as NAME.png.
    void writeThroughWindow(const Make& make, const QString& fileName, Appearance appearance, const Frame& frame = {});
    // Writer (b) twice: BASE-light.png, then BASE-dark.png.
    void writePair(const Make& make, const QString& baseName, const Frame& frame = {});
    // Writer (a): drawn directly at scale 2, light then dark, as BASE-light.png and BASE-dark.png.
    void writeAtScale2(const Make& make, const QString& baseName, const Frame& frame = {});
    // Writes encoded PNG data as NAME.png, replacing a file of that name.
    void writeImage(const QImage& image, const QString& fileName);

    // Files written and files that could not be written, in order.
    const QStringList& written() const { return m_written; }
    int failures() const { return m_failures; }

    // Runs `start` and turns the event loop until it calls its continuation.
    static void await(const std::function<void(std::function<void()> done)>& start);
    // Turns the event loop until `ready` holds, at most `limitMs`; false when
    // the limit came first. The events that can change what `ready` reads
    // wake it, never a clock.
    static bool waitUntil(const std::function<bool()>& ready, int limitMs);

    // From now on SIGINT, SIGHUP, SIGTERM and SIGPIPE remove the private
    // folder of the session alive at the time before the process ends by the
    // signal, and so does a closed pipe on standard output (StandardOutput).
    // Call once, before any other thread starts (the signals are taken by
    // one thread of its own; a write into a closed pipe fails with EPIPE).
    static void removePrivateFolderOnSignals();

    static Appearance light();
    static Appearance dark();

    // Standard output, a line at a time, flushed (the lines interleave with
    // nothing else).
    static void print(const QString& line);

private:
    QImage draw(const Make& make, Appearance appearance, const Frame& frame, std::optional<double> scale);
    // Brings the view in `host` to rest (see the definition).
    static void settle(QWidget& host);
    void fail(const QString& what);

    QDir m_output;
    std::optional<QString> m_failure;
    QByteArray m_private; // the private folder's path, as made
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<SpryloRunLog> m_runLog;
    std::unique_ptr<ImpactLog> m_impactLog;
    QStringList m_written;
    int m_failures = 0;
};

} // namespace sprylo
