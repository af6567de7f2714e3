#pragma once

#include "Platform/Trash.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sprylo::test {

// A temporary home folder: HOME and the XDG variables point into it while
// the object lives, and are restored afterwards. TMPDIR is left alone. The
// program keeps its single-instance lock where no variable says: a test that
// runs it gives it the places of its lock with InstancePlaces.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // This user's Trash folders on the other mounted file systems that a
    // test mounted itself (below a folder of its own in the temporary
    // folder), never a real disk's: what a test hands the Trash code to
    // measure and empty.
    static QStringList ownOtherTrashes();
    // The places where such a folder may appear (Trash::otherTrashPlaces()),
    // the same way: on file systems a test mounted itself.
    static QList<Trash::Place> ownOtherTrashPlaces();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_home; }
    QString dataHome() const { return m_home + QStringLiteral("/.local/share"); }
    QString configHome() const { return m_home + QStringLiteral("/.config"); }
    QString cacheHome() const { return m_home + QStringLiteral("/.cache"); }
    QString stateHome() const { return m_home + QStringLiteral("/.local/state"); }
    QString spryloDir() const { return dataHome() + QStringLiteral("/Sprylo"); }

    // Writes a file below the home folder (relative path), creating folders.
    QString write(const QString& relativePath, const QByteArray& contents) const;

private:
    void setEnv(const char* name, const QString& value);

    QTemporaryDir m_dir;
    QString m_home;
    QMap<QByteArray, QByteArray> m_saved; // previous values ("\0" marks unset)
};

} // namespace sprylo::test
