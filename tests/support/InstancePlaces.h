#pragma once

#include "PrivateMounts.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace sprylo::test {

// The two places where the program keeps its single-instance lock, made the
// test's own for as long as the object lives. The program looks for its lock
// only where the system says, never where a variable of its environment does:
// in the home folder the password database names and in /tmp/sprylo-<uid>.
// So a test that runs the program changes what the system says, in the mount
// namespace of its own process (PrivateMounts::enter() at its start), which
// the programs it starts share: /etc/passwd is a copy that names `home` as
// this user's home folder, and an empty tmpfs of this user's (0700) lies on
// /tmp/sprylo-<uid>. The program under test then meets neither the user's
// running copy nor another test's, whatever its environment says.
//
// The folder in /tmp is made first where it is missing (0700, as the program
// makes it), since a mount needs a folder to lie on; it is left there.
// Where the process has no mounts of its own, or the password database does
// not read /etc/passwd first (nscd, a directory service), refusal() says why
// and the test skips.
class InstancePlaces {
public:
    explicit InstancePlaces(const QString& home);
    ~InstancePlaces();
    InstancePlaces(const InstancePlaces&) = delete;
    InstancePlaces& operator=(const InstancePlaces&) = delete;

    bool isValid() const { return m_refusal.isEmpty(); }
    // Why the places could not be made, for QSKIP.
    const char* refusal() const { return m_refusal.constData(); }

private:
    QTemporaryDir m_dir; // holds the copy of /etc/passwd
    std::unique_ptr<ScopedTmpfs> m_temporary;
    std::unique_ptr<ScopedBindMount> m_passwords;
    QByteArray m_refusal;
};

} // namespace sprylo::test
