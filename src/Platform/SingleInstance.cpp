#include "Platform/SingleInstance.h"

#include "Platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A folder the socket and the lock may lie in, in the order they are tried.
struct Place {
    QString folder;
    bool madeByUs; // created when missing; the runtime folder is the session's
};

QList<Place> places()
{
    QList<Place> list;
    const QString runtime = PlatformPaths::runtimeDir();
    if (!runtime.isEmpty())
        list << Place {runtime, false};
    // Another user may have made the folder in the shared temporary folder
    // first: then it is not private and the cache folder serves instead.
    list << Place {QDir::tempPath() + QStringLiteral("/sprylo-%1").arg(::getuid()), true};
    list << Place {PlatformPaths::cacheHome() + QStringLiteral("/sprylo"), true};
    return list;
}

// Whether `place` can be used, making its folder (0700) when it is ours and
// missing.
bool ensurePrivate(const Place& place)
{
    if (place.madeByUs && !QFileInfo::exists(place.folder)) {
        QDir().mkpath(QFileInfo(place.folder).absolutePath());
        ::mkdir(QFile::encodeName(place.folder).constData(), 0700);
    }
    return isPrivateFolder(place.folder);
}

QString lockPathOf(const QString& socketPath)
{
    return socketPath + QStringLiteral(".lock");
}

// Takes the lock at `path` for this process: the descriptor that holds it,
// or none with errno saying why (EWOULDBLOCK: another process holds it).
UniqueFd takeLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A holder that ends removes the file while it holds it; a launch that
    // opened the file just before then locks a file nobody else will open
    // again, and tries once more on the new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        UniqueFd fd(::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd)
            return {};
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0)
            return {};
        if (!S_ISREG(opened.st_mode)) {
            errno = EINVAL;
            return {};
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return {};
        struct stat named {};
        if (::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            return fd;
    }
    errno = EWOULDBLOCK;
    return {};
}

// Says who holds the lock, for a person who looks: the pid and the program,
// as Qt's lock files say it. Only the flock counts, so a write that fails
// (a full disk) changes nothing.
void describeHolder(int fd)
{
    QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    if (QCoreApplication::instance())
        text += QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) + '\n';
    text += QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
}

// Why the lock file in `folder` could not be made, as the end of a sentence.
QString whyNoLock(int error, const QString& folder)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("the disk that holds %1 is full").arg(folder);
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("it may not write its lock file in %1 (no permission, or a read-only disk)").arg(folder);
    return QStringLiteral("it could not make its lock file in %1 (%2)").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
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
    // Removed while still held, so no later launch takes over a file that
    // is about to go.
    if (m_lock)
        ::unlink(QFile::encodeName(lockPathOf(socketPathIn(m_folder))).constData());
}

QString SingleInstance::socketPathIn(const QString& folder) const
{
    return folder + QStringLiteral("/%1-%2.socket").arg(m_key).arg(::getuid());
}

QString SingleInstance::socketPath() const
{
    if (!m_folder.isEmpty())
        return socketPathIn(m_folder);
    for (const Place& place : places()) {
        if (ensurePrivate(place))
            return socketPathIn(place.folder);
    }
    return {};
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
    // Every launch tries the places in the same order, so a folder where the
    // lock cannot be made (read-only) sends them all on to the same next one.
    QStringList failures;
    for (const Place& place : places()) {
        if (!ensurePrivate(place))
            continue;
        UniqueFd lock = takeLock(lockPathOf(socketPathIn(place.folder)));
        if (lock || errno == EWOULDBLOCK) {
            m_folder = place.folder;
            if (lock)
                return becomePrimary(std::move(lock));
            return handOver(launchWords(arguments), waitMs) ? Role::handedOver : Role::unreachable;
        }
        failures << whyNoLock(errno, place.folder);
    }
    // Nothing tells of another instance: the launch runs alone and says why.
    m_aloneReason = failures.isEmpty() ? QStringLiteral("it found no private folder for its lock and socket")
                                       : failures.join(QStringLiteral("; "));
    return Role::alone;
}

SingleInstance::Role SingleInstance::becomePrimary(UniqueFd lock)
{
    describeHolder(lock.get());
    m_lock = std::move(lock);
    // We are the one instance: whatever socket is left is a dead one's.
    const QString path = socketPathIn(m_folder);
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    if (!m_server->listen(path))
        qWarning("Sprylo could not listen for later launches: %s", qPrintable(m_server->errorString()));
    return Role::primary;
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
