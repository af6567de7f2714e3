#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace sprylo {

// Keeps Sprylo to one running application per user. The first launch becomes
// the primary: it holds a lock file and listens on a local socket that only
// this user can reach. A later launch hands its launch words to the primary
// and ends. The socket and the lock live in $XDG_RUNTIME_DIR (0700), else in
// the temporary folder under a name that carries the user id.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, handedOver, unreachable };

    // `key` names the socket and the lock; tests pass their own.
    explicit SingleInstance(QString key = QStringLiteral("sprylo"), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary, or hands `arguments` (the program's path first) to
    // the running one. `waitMs` bounds how long a later launch waits for a
    // primary that is still starting.
    Role start(const QStringList& arguments, int waitMs = 3000);

    // Only the launch words this program knows, with the word after
    // "--open-window" or "--open-check-up" kept when it is one the program
    // can use; everything else is dropped.
    static QStringList launchWords(const QStringList& arguments);

    QString socketPath() const;

Q_SIGNALS:
    // A later launch asked for the application (its launch words, possibly none).
    void activated(const QStringList& launchWords);

private:
    void acceptPending();
    void readFrom(QLocalSocket* socket);
    bool handOver(const QStringList& words, int waitMs);

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace sprylo
