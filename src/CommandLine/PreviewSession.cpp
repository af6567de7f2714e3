#include "CommandLine/PreviewSession.h"

#include "CommandLine/StandardOutput.h"
#include "Core/BackgroundWork.h"
#include "Core/Clock.h"
#include "Core/Settings.h"
#include "Impact/ImpactLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"
#include "Services/Preferences.h"
#include "SpryloNow/SpryloRunLog.h"
#include "UI/DesignSystem/ControlPalette.h"
#include "UI/DesignSystem/Palette.h"

#include <QAbstractAnimation>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sprylo {

namespace {

// The window the views are drawn in: the window background under the view,
// padded and framed as the set asks.
class PreviewHost : public QWidget {
public:
    PreviewHost() { setAttribute(Qt::WA_DontShowOnScreen); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::page.in(this)); }
};

// Counts the events delivered while it is installed, timer ticks aside: a
// spinner that keeps turning is no work a picture waits for (what its tick
// repaints is counted, and settles within a pass).
class EventCount : public QObject {
public:
    EventCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    int take() { return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The private folder a signal removes, when a session has one.
struct SignalTarget {
    std::mutex lock;
    std::string folder;
};

SignalTarget& signalTarget()
{
    static SignalTarget target;
    return target;
}

void setSignalTarget(const QByteArray& folder)
{
    const std::lock_guard<std::mutex> guard(signalTarget().lock);
    signalTarget().folder = folder.toStdString();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path); // a link is removed, never followed
    return 0;
}

// Removes the private folder of the session alive now, when there is one.
void removeSignalTarget()
{
    const std::lock_guard<std::mutex> guard(signalTarget().lock);
    if (!signalTarget().folder.empty())
        ::nftw(signalTarget().folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The largest settings file or run log copied into the private folder.
constexpr qint64 copyCap = 16 * 1024 * 1024;

} // namespace

PreviewSession::PreviewSession(const QString& outputDirectory)
    : m_output(QDir::current().absoluteFilePath(outputDirectory))
{
    const QString path = m_output.path();
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        m_failure = QStringLiteral("Couldn’t write previews to %1: it is a file, not a folder.").arg(path);
        return;
    }
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        const int error = errno;
        m_failure = QStringLiteral("Couldn’t create the folder %1: %2.").arg(path, errnoText(error ? error : EACCES));
        return;
    }
    // A folder that takes no files fails every image: say so once, up front.
    {
        const QByteArray probe = QFile::encodeName(path + QStringLiteral("/.sprylo-preview-XXXXXX"));
        QByteArray buffer = probe;
        const int fd = ::mkstemp(buffer.data());
        if (fd < 0) {
            m_failure = QStringLiteral("Couldn’t write previews to %1: %2.").arg(path, errnoText(errno));
            return;
        }
        ::close(fd);
        ::unlink(buffer.constData());
    }

    // The private folder: a new name every run, only ours to enter.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/sprylo-preview-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        m_failure = QStringLiteral("Couldn’t create a temporary folder in %1: %2.").arg(QDir::tempPath(), errnoText(errno));
        return;
    }
    m_private = pattern;
    ::chmod(m_private.constData(), 0700);
    setSignalTarget(m_private);

    // The settings and the run log as they are now, in copies.
    const auto copy = [this](const QString& original, const QString& name) {
        const RegularFile::Contents contents = RegularFile::read(original, copyCap, RegularFile::Links::refuse);
        if (contents.ok())
            createPrivateFile(name, contents.bytes);
        return privatePath(name);
    };
    m_settings = std::make_unique<Settings>(copy(Settings::defaultPath(), QStringLiteral("Sprylo.conf")));
    m_preferences = std::make_unique<Preferences>(*m_settings);
    m_runLog = std::make_unique<SpryloRunLog>(
        copy(PlatformPaths::spryloDataDir() + QStringLiteral("/sprylo-runs.json"), QStringLiteral("sprylo-runs.json")));
    m_impactLog = std::make_unique<ImpactLog>(std::nullopt, nullptr, QDateTime::currentDateTimeUtc());
}

PreviewSession::~PreviewSession()
{
    m_impactLog.reset();
    m_runLog.reset();
    m_preferences.reset();
    m_settings.reset();
    // Links inside are removed, never followed.
    if (!m_private.isEmpty()) {
        setSignalTarget({});
        QDir(QFile::decodeName(m_private)).removeRecursively();
    }
}

void PreviewSession::removePrivateFolderOnSignals()
{
    sigset_t wanted;
    sigemptyset(&wanted);
    for (const int sig : {SIGINT, SIGHUP, SIGTERM, SIGPIPE})
        sigaddset(&wanted, sig);
    // Blocked here, so every thread started later has them blocked too and
    // only the waiting thread takes them. A write into a closed pipe then
    // fails with EPIPE instead of ending the program on the spot; standard
    // output's writer removes the folder before it ends the program.
    if (pthread_sigmask(SIG_BLOCK, &wanted, nullptr) != 0)
        return;
    StandardOutput::setBeforeBrokenPipe(removeSignalTarget);
    try {
        std::thread([wanted] {
            int sig = 0;
            if (sigwait(&wanted, &sig) != 0)
                return;
            removeSignalTarget();
            // Ends as the signal would have ended it.
            ::signal(sig, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);
            ::raise(sig);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had (a user at the limit of their processes): the
        // signals end the program as they would have, leaving the private
        // folder in the temporary folder; a closed pipe still removes it,
        // as SIGPIPE stays blocked and the write says EPIPE.
        sigset_t quitting;
        sigemptyset(&quitting);
        for (const int sig : {SIGINT, SIGHUP, SIGTERM})
            sigaddset(&quitting, sig);
        pthread_sigmask(SIG_UNBLOCK, &quitting, nullptr);
    }
}

Services PreviewSession::services() const
{
    Services s;
    s.clock = &Clock::system();
    s.settings = m_settings.get();
    s.runLog = m_runLog.get();
    s.impactLog = m_impactLog.get();
    return s;
}

QString PreviewSession::privateFolder() const
{
    return QFile::decodeName(m_private);
}

QString PreviewSession::privatePath(const QString& name) const
{
    return privateFolder() + QLatin1Char('/') + name;
}

bool PreviewSession::createPrivateFile(const QString& relativePath, const QByteArray& data) const
{
    if (m_private.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(privatePath(relativePath));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

bool PreviewSession::createPrivateFolder(const QString& relativePath) const
{
    if (m_private.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(privatePath(relativePath));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

Appearance PreviewSession::light()
{
    return Appearance(Appearance::Scheme::light);
}

Appearance PreviewSession::dark()
{
    return Appearance(Appearance::Scheme::dark);
}

QImage PreviewSession::draw(const Make& make, Appearance appearance, const Frame& frame, std::optional<double> scale)
{
    PreviewHost host;
    // Drawn at rest: a needle, a bar or a fade that honours reduced motion
    // shows where it ends, not the frame a clock happens to catch.
    Appearance::setFor(&host, appearance.withReduceMotion(true));
    // The standard controls in the window's palette, as the program's windows have them.
    ControlPalette::follow(&host);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(frame.padding);
    layout->setSpacing(0);
    QWidget* view = make();
    if (!view)
        return {};
    layout->addWidget(view);

    // The frame, else the view's own fitting size: its width, and the height
    // its text needs at that width.
    host.ensurePolished();
    layout->activate();
    QSize size = host.sizeHint().expandedTo(host.minimumSizeHint());
    if (frame.width)
        size.setWidth(*frame.width);
    if (host.hasHeightForWidth()) {
        const int forWidth = host.heightForWidth(size.width());
        if (forWidth > 0)
            size.setHeight(std::max(forWidth, host.minimumSizeHint().height()));
    }
    if (frame.height)
        size.setHeight(*frame.height);
    host.setFixedSize(size.expandedTo(QSize(1, 1)));
    host.show();
    layout->activate();
    settle(host);
    // Text that wraps settles its height only once laid out at its width: a
    // view of its own height is measured again.
    if (!frame.height && host.hasHeightForWidth()) {
        layout->invalidate();
        const int forWidth = host.heightForWidth(host.width());
        if (forWidth > 0 && forWidth != host.height()) {
            host.setFixedSize(host.width(), std::max(forWidth, host.minimumSizeHint().height()));
            layout->activate();
            settle(host);
        }
    }

    const double ratio = scale.value_or(host.devicePixelRatioF());
    QImage image(host.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Palette::page.resolve(appearance));
    host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    host.hide();
    return image;
}

void PreviewSession::writeThroughWindow(const Make& make, const QString& fileName, Appearance appearance, const Frame& frame)
{
    const QImage image = draw(make, appearance, frame, std::nullopt);
    if (image.isNull()) {
        fail(QStringLiteral("Couldn’t draw %1.png.").arg(fileName));
        return;
    }
    writeImage(image, fileName);
}

void PreviewSession::writePair(const Make& make, const QString& baseName, const Frame& frame)
{
    writeThroughWindow(make, baseName + QStringLiteral("-light"), light(), frame);
    writeThroughWindow(make, baseName + QStringLiteral("-dark"), dark(), frame);
}

void PreviewSession::writeAtScale2(const Make& make, const QString& baseName, const Frame& frame)
{
    for (const Appearance appearance : {light(), dark()}) {
        const QString name = baseName + (appearance.isDark() ? QStringLiteral("-dark") : QStringLiteral("-light"));
        const QImage image = draw(make, appearance, frame, 2.0);
        if (image.isNull())
            fail(QStringLiteral("Couldn’t draw %1.png.").arg(name));
        else
            writeImage(image, name);
    }
}

void PreviewSession::writeImage(const QImage& image, const QString& fileName)
{
    const QString name = fileName + QStringLiteral(".png");
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            fail(QStringLiteral("Couldn’t encode %1.").arg(name));
            return;
        }
    }
    // Written whole under a temporary name, then put in place: a file (or a
    // link) already there is replaced, never written through.
    const AtomicFile::Result result = AtomicFile::write(m_output.filePath(name), data, 0644);
    if (!result.ok()) {
        fail(QStringLiteral("Couldn’t write %1: %2.").arg(m_output.filePath(name), result.description()));
        return;
    }
    m_written << name;
}

void PreviewSession::fail(const QString& what)
{
    ++m_failures;
    std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
}

void PreviewSession::await(const std::function<void(std::function<void()> done)>& start)
{
    auto finished = std::make_shared<bool>(false);
    auto loop = std::make_shared<QEventLoop>();
    start([finished, weak = std::weak_ptr<QEventLoop>(loop)] {
        *finished = true;
        if (auto running = weak.lock())
            running->quit();
    });
    if (!*finished)
        loop->exec();
}

bool PreviewSession::waitUntil(const std::function<bool()>& ready, int limitMs)
{
    const QDeadlineTimer deadline(limitMs, Qt::PreciseTimer);
    // Wakes the last wait at the limit (set again on each wake: a timer
    // may fire a little early).
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    while (!ready()) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        limit.start(int(left));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A view on screen goes on working for a moment: layouts and polish it
// posted to itself, calls it queued, timers due at once, animations it
// started, work it handed its own threads. It is drawn when all of that is
// done: a pass of the event loop delivers nothing, no animation of its runs
// and no work of its own is under way. Each of these is looked at, none is
// waited out on a clock, so a view at rest costs nothing.
void PreviewSession::settle(QWidget& host)
{
    // Layouts nested a few deep settle a level a pass; a view that keeps
    // posting to itself past this (two layouts undoing each other) is
    // drawn as it is.
    constexpr int passLimit = 100;
    const QDeadlineTimer deadline(settleLimitMs);
    EventCount delivered;
    for (int pass = 0; pass < passLimit && !deadline.hasExpired(); ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        bool moving = false;
        // Animations end where they would end; they may delete themselves.
        const QList<QAbstractAnimation*> found = host.findChildren<QAbstractAnimation*>();
        QList<QPointer<QAbstractAnimation>> animations(found.begin(), found.end());
        for (const QPointer<QAbstractAnimation>& animation : animations)
            if (animation && animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0) {
                animation->setCurrentTime(animation->totalDuration());
                moving = true;
            }
        // BackgroundWork has no meta-object of its own: it is told apart by its type.
        QList<QPointer<BackgroundWork>> work;
        for (QObject* child : host.findChildren<QObject*>())
            if (auto* found = dynamic_cast<BackgroundWork*>(child))
                work << found;
        const auto idle = [&work] {
            return std::none_of(work.begin(), work.end(), [](const QPointer<BackgroundWork>& w) { return w && w->isBusy(); });
        };
        if (!idle()) {
            waitUntil(idle, int(std::max<qint64>(deadline.remainingTime(), 0)));
            continue;
        }
        if (delivered.take() == 0 && !moving)
            return;
    }
}

void PreviewSession::print(const QString& line)
{
    StandardOutput::write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace sprylo
