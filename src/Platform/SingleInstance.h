#pragma once

#include "Platform/UniqueFd.h"

#include <QObject>
#include <QStringList>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace sprylo {

// Keeps Sprylo to one running application per user. The first launch becomes
// the primary: it holds a lock file and listens on a local socket that only
// this user can reach. A later launch hands its launch words to the primary,
// waits for its answer, and ends; a primary that does not answer in time
// (stuck, or quitting) leaves the later launch unreachable, never "handed
// over" into nothing.
//
// The socket and the lock live in a folder only this user can enter: the
// runtime folder ($XDG_RUNTIME_DIR) when it is the user's own and mode 0700,
// else "sprylo-<uid>" in the temporary folder, else "sprylo" in the cache
// folder, each created 0700 and checked (a real folder, owned by the user,
// no access for others) before use. A folder where the lock cannot be made
// (read-only) passes the launch on to the next one. Both ends check that the
// process at the other end of the socket runs as this user (SO_PEERCRED), so
// a socket another local user put in place never receives the launch words.
//
// The lock is the kernel's: the primary holds the lock file with flock(),
// which ends with the process however it ends. A lock file no process holds
// is a dead one's whatever it says (empty or half written after a crash, a
// pid that is gone or that another process was given since, this very
// process's pid after a kill in a pid namespace) and is taken over. Only
// where no private folder can hold a lock at all does the launch run alone,
// without the single-instance road, rather than claim another one is running.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, handedOver, unreachable, alone };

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

    // Where the socket lies: after start(), in the folder it chose; before, in
    // the first private folder. Empty when no private folder could be found or made.
    QString socketPath() const;

    // Why the launch runs alone, as a sentence; empty unless start() said alone.
    QString aloneReason() const { return m_aloneReason; }

    // The user whose processes may be at the other end: this user (tests
    // pretend another).
    void setTrustedUser(uid_t uid) { m_trustedUser = uid; }

Q_SIGNALS:
    // A later launch asked for the application (its launch words, possibly none).
    void activated(const QStringList& launchWords);

private:
    void acceptPending();
    void readFrom(QLocalSocket* socket);
    bool handOver(const QStringList& words, int waitMs);
    Role becomePrimary(UniqueFd lock);
    QString socketPathIn(const QString& folder) const;

    QString m_key;
    QString m_aloneReason;
    uid_t m_trustedUser;
    QString m_folder; // chosen by start()
    UniqueFd m_lock;  // held with flock() while this is the primary
    QLocalServer* m_server = nullptr;
};

} // namespace sprylo
