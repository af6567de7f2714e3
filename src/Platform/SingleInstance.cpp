#include "Platform/SingleInstance.h"

#include "Platform/AtomicFile.h"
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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Makes `folder` (0700) when it is missing and `base`, the folder it is
// made below, exists; then says whether it is private. A folder under
// another's name, or a link in its place, is never made ours.
bool ensurePrivate(const QString& folder, const QString& base)
{
    if (!base.isEmpty() && QFileInfo(base).isDir() && !QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return isPrivateFolder(folder);
}

QString homePlace(const SingleInstance::Places& places)
{
    return places.accountHome + QStringLiteral("/.local/state/sprylo");
}

QString temporaryPlace(const SingleInstance::Places& places)
{
    return places.temporary + QStringLiteral("/sprylo-%1").arg(::getuid());
}

// The first characters of the machine id (hexadecimal), or none where the
// system has no id.
QString machineTag()
{
    QString tag;
    for (const char c : QSysInfo::machineUniqueId()) {
        if (tag.size() == 12)
            break;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            tag += QLatin1Char(c);
    }
    return tag;
}

// The socket path a note names, or empty when the note is not to be
// believed: it must be a small regular file of this user (not a link, not a
// pipe that would block), hold one absolute path and a line end, and that
// path must be a socket of this user in a folder only this user may enter.
QString readNote(const QString& notePath)
{
    constexpr qint64 longestNote = 1024;
    UniqueFd fd(::open(QFile::encodeName(notePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_size > longestNote)
        return {};
    QByteArray text(longestNote + 1, Qt::Uninitialized);
    qint64 length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + length, size_t(text.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += got;
    }
    text.truncate(length);
    if (text.size() > longestNote || !text.endsWith('\n') || text.count('\n') != 1 || text.contains('\0'))
        return {};
    const QString path = QFile::decodeName(text.chopped(1));
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path || !isPrivateFolder(QFileInfo(path).path()))
        return {};
    struct stat named {};
    if (::lstat(QFile::encodeName(path).constData(), &named) != 0 || !S_ISSOCK(named.st_mode) || named.st_uid != ::getuid())
        return {};
    return path;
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

// Why the lock file in `folder` could not be taken, as the end of a sentence.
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

// Whether a process listens on the socket at `path`. A copy that became the
// primary through lock places of its own (it saw another /tmp, or the home
// folder was read-only when it started) may share the runtime folder with
// this one: the socket it answers on is its own, never a dead one's. When
// that cannot be told (no descriptor left), the socket is taken for a live one.
bool someoneListensAt(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false; // no socket can lie there
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return true;
    int connected;
    do {
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    // A listener whose queue is full still listens (EAGAIN); a socket file
    // nobody listens on refuses, and so does anything else at that name.
    return connected == 0 || errno == EAGAIN || errno == EINPROGRESS;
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

SingleInstance::Places SingleInstance::Places::ofThisUser()
{
    Places places {QString(), QStringLiteral("/tmp")};
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir) {
        const QString home = QDir::cleanPath(QFile::decodeName(found->pw_dir));
        if (home.startsWith(QLatin1Char('/')))
            places.accountHome = home;
    }
    return places;
}

SingleInstance::SingleInstance(QString key, Places places, QObject* parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_places(std::move(places))
    , m_trustedUser(::getuid())
{
    const QString tag = machineTag();
    m_name = QStringLiteral("%1-%2").arg(m_key).arg(::getuid()) + (tag.isEmpty() ? QString() : QLatin1Char('-') + tag);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    release();
}

QString SingleInstance::pathIn(const QString& folder, const char* suffix) const
{
    return folder + QLatin1Char('/') + m_name + QLatin1String(suffix);
}

QList<SingleInstance::Place> SingleInstance::lockPlaces() const
{
    // Only absolute places: a relative one would depend on where the launch began.
    QList<Place> list;
    if (m_places.accountHome.startsWith(QLatin1Char('/')))
        list << Place {homePlace(m_places), m_places.accountHome};
    if (m_places.temporary.startsWith(QLatin1Char('/')))
        list << Place {temporaryPlace(m_places), m_places.temporary};
    return list;
}

QList<SingleInstance::Place> SingleInstance::socketPlaces() const
{
    QList<Place> list;
    const QString runtime = PlatformPaths::runtimeDir();
    if (!runtime.isEmpty())
        list << Place {runtime, QString()}; // the session's: never made here
    // The lock's places, the home folder last: its path may be too long for a socket.
    QList<Place> locks = lockPlaces();
    std::reverse(locks.begin(), locks.end());
    return list + locks;
}

void SingleInstance::release()
{
    // Removed while still held, so no later launch takes over a file that
    // is about to go; the note first, as nothing listens there any more.
    // A lock file put in place of ours (its folder was emptied while we ran)
    // is another launch's, and stays.
    for (HeldLock& lock : m_locks) {
        const QByteArray path = QFile::encodeName(pathIn(lock.folder, ".lock"));
        struct stat held {};
        struct stat named {};
        if (::fstat(lock.fd.get(), &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            ::unlink(QFile::encodeName(pathIn(lock.folder, ".socket-at")).constData());
            ::unlink(path.constData());
        }
        lock.fd.reset();
    }
    m_locks.clear();
}

QString SingleInstance::socketPath() const
{
    if (!m_socketPath.isEmpty())
        return m_socketPath;
    for (const Place& place : socketPlaces()) {
        if (ensurePrivate(place.folder, place.base))
            return pathIn(place.folder, ".socket");
    }
    return {};
}

QString SingleInstance::lockPath() const
{
    const QList<Place> places = lockPlaces();
    return places.isEmpty() ? QString() : pathIn(places.first().folder, ".lock");
}

QString SingleInstance::socketNotePath() const
{
    const QList<Place> places = lockPlaces();
    return places.isEmpty() ? QString() : pathIn(places.first().folder, ".socket-at");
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
    // Every launch looks at the same places in the same order, whatever its
    // environment, and takes the lock in each it can use: a lock held in any
    // of them is the running copy's.
    const QList<Place> places = lockPlaces();
    QStringList failures;
    if (!m_places.accountHome.startsWith(QLatin1Char('/')))
        failures << QStringLiteral("the password database names no home folder for this user");
    std::vector<HeldLock> held;
    for (const Place& place : places) {
        const QString& folder = place.folder;
        if (!ensurePrivate(folder, place.base)) {
            failures << QStringLiteral("%1 could not be made, or is not a folder only this user may enter").arg(folder);
            continue;
        }
        UniqueFd lock = takeLock(pathIn(folder, ".lock"));
        if (lock) {
            held.push_back({folder, std::move(lock)});
            continue;
        }
        if (errno == EWOULDBLOCK) {
            held.clear(); // another launch is the primary: what this one took goes back untouched
            QStringList notes;
            for (const Place& each : places)
                notes << pathIn(each.folder, ".socket-at");
            return handOver(launchWords(arguments), notes, waitMs) ? Role::handedOver : Role::unreachable;
        }
        failures << whyNoLock(errno, folder);
    }
    if (held.empty()) {
        // Nothing tells of another instance: the launch runs alone and says why.
        m_aloneReason = failures.join(QStringLiteral("; "));
        return Role::alone;
    }
    return becomePrimary(std::move(held));
}

SingleInstance::Role SingleInstance::becomePrimary(std::vector<HeldLock> locks)
{
    for (const HeldLock& lock : locks)
        describeHolder(lock.fd.get());
    m_locks = std::move(locks);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    // A folder where the socket cannot be made (read-only, out of inodes, a
    // path too long for a socket) passes it on to the next.
    QStringList failures;
    for (const Place& place : socketPlaces()) {
        if (!ensurePrivate(place.folder, place.base))
            continue;
        const QString path = pathIn(place.folder, ".socket");
        // What nobody listens on there is a dead one's, and goes; a socket
        // another copy answers on stays its own.
        if (someoneListensAt(path)) {
            failures << path + QStringLiteral(": another process listens there");
            continue;
        }
        QLocalServer::removeServer(path);
        if (m_server->listen(path)) {
            m_socketPath = path;
            break;
        }
        failures << path + QStringLiteral(": ") + m_server->errorString();
    }
    if (m_socketPath.isEmpty()) {
        qWarning("Sprylo could not listen for later launches: %s", qPrintable(failures.join(QStringLiteral("; "))));
        return Role::primary;
    }
    // Later launches learn where it lies from the note beside any lock.
    const QByteArray note = QFile::encodeName(m_socketPath) + '\n';
    for (const HeldLock& lock : m_locks) {
        const QString path = pathIn(lock.folder, ".socket-at");
        const AtomicFile::Result written = AtomicFile::write(path, note, 0600);
        if (!written.ok())
            qWarning("Sprylo could not note where later launches find it in %s: %s", qPrintable(path),
                     qPrintable(written.description()));
    }
    return Role::primary;
}

bool SingleInstance::handOver(const QStringList& words, const QStringList& notes, int waitMs)
{
    // The words say until when this launch waits for the answer: a primary
    // that reads them later (it was frozen) knows the launch already gave up.
    // The launch gives up by the same moment, so no reading falls between.
    const qint64 until = monotonicMs() + waitMs;
    const auto left = [until] { return int(std::max<qint64>(0, until - monotonicMs())); };
    const QJsonObject request {{QStringLiteral("words"), QJsonArray::fromStringList(words)},
                               {QStringLiteral("until"), double(until)}};
    const QByteArray message = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    // The primary may still be starting, its note not written yet or a dead
    // one's: read the notes again until one leads to a listening primary.
    do {
        for (const QString& note : notes) {
            const QString path = readNote(note);
            if (path.isEmpty())
                continue;
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(std::min(250, std::max(1, left()))))
                continue;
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
