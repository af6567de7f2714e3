#pragma once

#include "Platform/UniqueFd.h"

#include <QObject>
#include <QStringList>

#include <sys/types.h>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace sprylo {

// Keeps Sprylo to one running application per user and computer. The first
// launch becomes the primary: it holds a lock file and listens on a local
// socket that only this user can reach. A later launch hands its launch words
// to the primary, waits for its answer, and ends; a primary that does not
// answer in time (stuck, or quitting) leaves the later launch unreachable,
// never "handed over" into nothing.
//
// Every launch must find the same lock whatever its environment: one from the
// desktop, one from su, ssh or cron without $XDG_RUNTIME_DIR or with another
// $HOME, $TMPDIR or $XDG_CACHE_HOME, and whatever state the folders were in
// when each started. So the lock never lives where an environment variable
// says. It lives in fixed places, tried in this order by every launch:
//   1. ".local/state/sprylo" in the home folder the password database gives
//      (not $HOME, which su and sudo may keep or change; not ".cache", which
//      cache cleaners empty while the program runs);
//   2. "sprylo-<uid>" in /tmp (not $TMPDIR).
// Each is created 0700 and checked (a real folder, owned by the user, no
// access for others) before use; a folder another user made first, or one
// that cannot be made, is passed over. The primary holds the lock in each
// place it can use, and a launch that finds either held by another process
// hands over to that one. So a launch that could not use the home folder
// (read-only then) and one that could still meet: the /tmp lock tells the
// second of the first. Only where neither place can hold a lock does the
// launch run alone, and it says why.
//
// The lock's name carries the machine id: a home folder shared by several
// computers over NFS (where flock() works through the lock manager on
// current kernels) keeps one copy per computer, not one per user across all
// of them, which could not be reached from the others anyway.
//
// The socket lies where a socket serves best: the runtime folder when it is
// the user's own and mode 0700, else the /tmp place, else the home place
// (a socket's path is limited to 107 bytes, and a home folder may be long).
// A socket left in a place is removed only when nobody listens on it: one
// that another copy answers on (a copy that became the primary through lock
// places this one could not see, in a mount namespace of its own or while
// the home folder was read-only) stays its own, and the next place serves.
// The primary writes where it lies into a note beside each lock it holds
// (atomically). A later launch reads the notes and believes one only when it
// is a regular file of this user (never a link), names an absolute path whose
// folder is private to the user, and that path is a socket of this user.
// Both ends then check that the process at the other end runs as this user
// (SO_PEERCRED), so a socket another local user put in place never receives
// the launch words.
//
// The lock is the kernel's: the primary holds the lock files with flock(),
// which ends with the process however it ends. A lock file no process holds
// is a dead one's whatever it says (empty or half written after a crash, a
// pid that is gone or that another process was given since, this very
// process's pid after a kill in a pid namespace) and is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, handedOver, unreachable, alone };

    // The fixed places the lock may live in; tests pass folders of their own.
    struct Places {
        QString accountHome; // the user's home folder as the password database gives it
        QString temporary;   // the shared temporary folder every user can write to
        // This user's: getpwuid()'s home folder and /tmp.
        static Places ofThisUser();
    };

    // `key` names the socket and the lock; tests pass their own.
    explicit SingleInstance(QString key = QStringLiteral("sprylo"), Places places = Places::ofThisUser(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary, or hands `arguments` (the program's path first) to
    // the running one. `waitMs` bounds how long a later launch waits for a
    // primary that is still starting.
    Role start(const QStringList& arguments, int waitMs = 3000);

    // Only the launch words this program knows, with the word after
    // "--open-window" or "--open-check-up" kept when it is one the program
    // can use; everything else is dropped.
    static QStringList launchWords(const QStringList& arguments);

    // Where the socket lies: after start() made the primary, where it
    // listens; before, in the first private folder that may hold it. Empty
    // when there is none.
    QString socketPath() const;

    // The lock file and the note of the socket's place in the first of the
    // lock's places, whether or not that folder exists.
    QString lockPath() const;
    QString socketNotePath() const;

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
    struct Place {
        QString folder;
        QString base; // the folder it may be made below; empty: never made here
    };
    struct HeldLock {
        QString folder;
        UniqueFd fd; // held with flock()
    };

    bool handOver(const QStringList& words, const QStringList& notes, int waitMs);
    Role becomePrimary(std::vector<HeldLock> locks);
    QList<Place> lockPlaces() const;
    QList<Place> socketPlaces() const;
    QString pathIn(const QString& folder, const char* suffix) const;
    void release();

    QString m_key;
    QString m_name; // of the lock, the note and the socket: key, uid and machine
    Places m_places;
    QString m_aloneReason;
    uid_t m_trustedUser;
    QString m_socketPath;          // where the primary listens
    std::vector<HeldLock> m_locks; // while this is the primary
    QLocalServer* m_server = nullptr;
};

} // namespace sprylo
