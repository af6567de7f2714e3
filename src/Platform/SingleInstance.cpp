#include "Platform/SingleInstance.h"

#include "Platform/PlatformPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

constexpr qint64 maximumMessageBytes = 4096;
constexpr int readTimeoutMs = 2000;

// The folder for the socket and the lock: the user's runtime folder when it
// is ours and private, else the temporary folder.
QString privateFolder()
{
    const QString runtime = PlatformPaths::runtimeDir();
    if (!runtime.isEmpty()) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(runtime);
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
            && (st.st_mode & 077) == 0)
            return runtime;
    }
    return QDir::tempPath();
}

bool peerIsThisUser(const QLocalSocket* socket)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const auto fd = socket->socketDescriptor();
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::getuid();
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
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const
{
    return privateFolder() + QStringLiteral("/%1-%2.socket").arg(m_key).arg(::getuid());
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
    m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // only a dead holder makes the lock stale
    if (m_lock->tryLock(0)) {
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
    const QByteArray message = QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact) + '\n';
    QElapsedTimer waited;
    waited.start();
    // The primary may still be starting: try again until it listens.
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(250)) {
            socket.write(message);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return sent;
        }
        QThread::msleep(100);
    } while (waited.elapsed() < waitMs);
    return false;
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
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
    socket->disconnectFromServer();

    const QJsonDocument document = QJsonDocument::fromJson(buffer.left(end));
    if (!document.isArray())
        return;
    QStringList received {QString()}; // stands for the program path launchWords() skips
    for (const QJsonValue& value : document.array())
        if (value.isString())
            received << value.toString();
    Q_EMIT activated(launchWords(received));
}

} // namespace sprylo
