/*
 * Builds the altered copy of /etc/passwd, then mounts an empty tmpfs and that copy over the real
 * places, all in the constructor. The steps run in order and stop at the first that fails, leaving
 * its reason in m_refusal, which isValid() and refusal() read. PrivateMounts::enter() must have
 * succeeded earlier in this process, or nothing is mounted.
 */
#include "InstancePlaces.h"

#include "Platform/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo::test {

namespace {

// /etc/passwd with `home` as the home folder of this user's entry (one is
// added where the file has none).
std::optional<QByteArray> passwordsNaming(const QByteArray& home)
{
    QFile file(QStringLiteral("/etc/passwd"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray uid = QByteArray::number(::getuid());
    QByteArray text;
    bool found = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline that ends the file leaves an empty last piece after split(); skipping it
        // keeps a blank line out of the copy.
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(':');
        // In "sam:x:1000:1000::/home/sam:/bin/sh" field 2 is the uid and field 5 the home folder.
        // Only the first entry with this uid changes; lines with another number of fields pass
        // through as they are.
        if (fields.size() == 7 && fields.at(2) == uid && !found) {
            fields[5] = home;
            found = true;
        }
        text += fields.join(':') + '\n';
    }
    if (!found)
        text += "sprylo-test:x:" + uid + ':' + QByteArray::number(::getgid()) + "::" + home + ":/bin/sh\n";
    return text;
}

} // namespace

InstancePlaces::InstancePlaces(const QString& home)
{
    if (!PrivateMounts::available()) {
        m_refusal = PrivateMounts::refusal();
        return;
    }
    const QByteArray homeName = QFile::encodeName(home);
    const std::optional<QByteArray> passwords = passwordsNaming(homeName);
    // A colon or a newline in the home folder's name would break the entry into wrong fields or
    // lines.
    if (!home.startsWith(QLatin1Char('/')) || homeName.contains(':') || homeName.contains('\n') || !passwords || !m_dir.isValid()) {
        m_refusal = "no copy of /etc/passwd naming the test's home folder could be made";
        return;
    }
    const QString passwordsCopy = m_dir.filePath(QStringLiteral("passwd"));
    QFile copy(passwordsCopy);
    // flush() brings out a write error while it can still be refused; the permissions (0644) let
    // every user read the copy, whatever the umask.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(*passwords) != passwords->size() || !copy.flush()
        || !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        m_refusal = "no copy of /etc/passwd naming the test's home folder could be written";
        return;
    }
    copy.close();

    const QString temporary = QStringLiteral("/tmp/sprylo-%1").arg(::getuid());
    const QByteArray temporaryName = QFile::encodeName(temporary);
    struct stat st {};
    // A folder left by an earlier run is accepted (EEXIST). lstat() does not follow a link, so a
    // link of that name is refused.
    if ((::mkdir(temporaryName.constData(), 0700) != 0 && errno != EEXIST) || ::lstat(temporaryName.constData(), &st) != 0
        || !S_ISDIR(st.st_mode)) {
        m_refusal = "there is no folder to mount on in /tmp";
        return;
    }
    m_temporary = std::make_unique<ScopedTmpfs>("1m", temporary);
    // ScopedTmpfs mounts with mode 0755, so the narrowing to 0700 has to follow the mount: done
    // earlier, it would change the folder underneath.
    if (!m_temporary->mounted()
        || !QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        m_refusal = "no tmpfs could be mounted in /tmp";
        return;
    }
    m_passwords = std::make_unique<ScopedBindMount>(passwordsCopy, QStringLiteral("/etc/passwd"));
    if (!m_passwords->mounted()) {
        m_refusal = "no copy could be mounted on /etc/passwd";
        return;
    }
    // Asks the program's own lookup, now that the copy is mounted, whether it really gets this
    // home folder.
    if (SingleInstance::Places::ofThisUser().accountHome != QDir::cleanPath(home))
        m_refusal = "the password database does not read /etc/passwd first here (nscd, a directory service)";
}

// Members go in reverse order: the mount on /etc/passwd is detached first, then the tmpfs, and the
// folder holding the copy is removed last.
InstancePlaces::~InstancePlaces() = default;

} // namespace sprylo::test
