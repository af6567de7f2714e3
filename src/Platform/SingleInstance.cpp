#include "Platform/SingleInstance.h"

#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sprylo {

namespace {

constexpr qint64 maximumMessageBytes = 4096;
constexpr char answerWord[] = "ok\n";
constexpr int readTimeoutMs = 2000;

// Whether `path` is a real folder (not a link) of this user that no one
// else may enter.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) == 0;
}

// Makes the folder (0700) when it is missing, then checks it.
bool ensurePrivateFolder(const QString& path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivateFolder(path);
}

// The folder for the socket and the lock, or empty.
QString privateFolder()
{
    const QString runtime = PlatformPaths::runtimeDir();
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    // Another user may have made the folder in the shared temporary folder
    // first: then it is not private and the cache folder serves instead.
    const QString temporary = QDir::tempPath() + QStringLiteral("/sprylo-%1").arg(::getuid());
    if (ensurePrivateFolder(temporary))
        return temporary;
    const QString cache = PlatformPaths::cacheHome();
    QDir().mkpath(cache);
    const QString own = cache + QStringLiteral("/sprylo");
    return ensurePrivateFolder(own) ? own : QString();
}

// Why the lock file in `folder` could not be made, as the end of a sentence.
QString whyNoLock(QLockFile::LockError error, const QString& folder)
{
    // QLockFile reports a failed write (a full disk) as an unknown error.
    struct statvfs fs {};
    const bool full = ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0;
    if (full)
        return QStringLiteral("the disk that holds %1 is full").arg(folder);
    if (error == QLockFile::PermissionError)
        return QStringLiteral("it may not write its lock file in %1 (no permission, or a read-only disk)").arg(folder);
    return QStringLiteral("it could not write its lock file in %1").arg(folder);
}

// Whether the lock file says this process made it, on this machine.
bool namesThisProcess(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return false;
    return pid == qint64(::getpid()) && (host.isEmpty() || host == QSysInfo::machineHostName());
}

bool peerIs(const QLocalSocket* socket, uid_t uid)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const auto fd = socket->socketDescriptor();
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == uid;
}

// Milliseconds of the system's monotonic clock, the same in every process.
qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool isPlainWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z]{1,40}$"));
    return plain.match(word).hasMatch();
}

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_trustedUser(::getuid())
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/%1-%2.socket").arg(m_key).arg(::getuid());
}

QStringList SingleInstance::launchWords(const QStringList& arguments)
{
    QStringList words;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == QLatin1String("--show-onboarding") || word == QLatin1String("--open-sprylo-now")) {
            words << word;
        } else if (word == QLatin1String("--open-window") || word == QLatin1String("--open-check-up")) {
            words << word;
            if (i + 1 < arguments.size() && isPlainWord(arguments.at(i + 1)))
                words << arguments.at(++i);
        }
    }
    return words;
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments, int waitMs)
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        m_aloneReason = QStringLiteral("it found no private folder for its lock and socket");
        return Role::alone;
    }
    m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // only a dead holder makes the lock stale
    bool locked = m_lock->tryLock(0);
    if (!locked && m_lock->error() == QLockFile::LockFailedError && namesThisProcess(*m_lock)) {
        // Qt takes a lock whose pid is alive for held. After a kill in a pid
        // namespace (a sandbox) the next start is given the dead one's pid,
        // so its lock names this very process and would block every start
        // until the folder is cleared. Removing it succeeds only when no one
        // holds it open and locked, so a lock another part of this process
        // holds is never taken.
        if (m_lock->removeStaleLockFile())
            locked = m_lock->tryLock(0);
    }
    if (!locked && m_lock->error() != QLockFile::LockFailedError) {
        // Not held by anyone: the lock file could not be made.
        m_aloneReason = whyNoLock(m_lock->error(), QFileInfo(path).absolutePath());
        m_lock.reset();
        return Role::alone;
    }
    if (locked) {
        // We are the one instance: whatever socket is left is a dead one's.
        QLocalServer::removeServer(path);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->setMaxPendingConnections(8);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
        if (!m_server->listen(path))
            qWarning("Sprylo could not listen for later launches: %s", qPrintable(m_server->errorString()));
        return Role::primary;
    }
    m_lock.reset();
    return handOver(launchWords(arguments), waitMs) ? Role::handedOver : Role::unreachable;
}

bool SingleInstance::handOver(const QStringList& words, int waitMs)
{
    // The words say until when this launch waits for the answer: a primary
    // that reads them later (it was frozen) knows the launch already gave up.
    // The launch gives up by the same moment, so no reading falls between.
    const qint64 until = monotonicMs() + waitMs;
    const auto left = [until] { return int(std::max<qint64>(0, until - monotonicMs())); };
    const QJsonObject request {{QStringLiteral("words"), QJsonArray::fromStringList(words)},
                               {QStringLiteral("until"), double(until)}};
    const QByteArray message = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    const QString path = socketPath();
    // The primary may still be starting: try again until it listens.
    do {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(std::min(250, std::max(1, left())))) {
            // Only a process of this user may hear the words.
            if (!peerIs(&socket, m_trustedUser)) {
                socket.abort();
                return false;
            }
            socket.write(message);
            if (!socket.waitForBytesWritten(std::max(1, left()))) {
                socket.abort();
                return false;
            }
            // Handed over only once the primary says it took them.
            QByteArray answer;
            while (!answer.contains('\n') && left() > 0 && socket.waitForReadyRead(left()))
                answer += socket.read(64);
            socket.abort();
            return answer.startsWith(answerWord);
        }
        QThread::msleep(100);
    } while (left() > 0);
    return false;
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIs(socket, m_trustedUser)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(readTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("sprylo.buffer").toByteArray();
    buffer += socket->read(maximumMessageBytes + 1 - buffer.size());
    if (buffer.size() > maximumMessageBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        socket->setProperty("sprylo.buffer", buffer);
        return;
    }
    socket->setProperty("sprylo.buffer", QByteArray());
    socket->disconnect(this);

    const QJsonObject request = QJsonDocument::fromJson(buffer.left(end)).object();
    const QJsonValue until = request.value(QStringLiteral("until"));
    if (!request.value(QStringLiteral("words")).isArray() || !until.isDouble() || until.toDouble() <= double(monotonicMs())) {
        // Not a request, or one whose launch was told "did not answer": acting
        // on it now would open what the user no longer waits for.
        socket->disconnectFromServer();
        return;
    }
    QStringList received {QString()}; // stands for the program path launchWords() skips
    for (const QJsonValue& value : request.value(QStringLiteral("words")).toArray())
        if (value.isString())
            received << value.toString();
    Q_EMIT activated(launchWords(received));
    // The later launch waits for this before it ends.
    socket->write(answerWord);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace sprylo
