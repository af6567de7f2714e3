/*
 * Reads login.defs and passwd under the configured etc directory into a snapshot, which then
 * answers questions about user ids without touching the disk again. The two files are read
 * independently, so if one cannot be read the snapshot keeps its initial value for that part.
 * Malformed lines are skipped and do not fail the whole read.
 */
#include "Platform/UserAccounts.h"

#include "Platform/RegularFile.h"

#include <QList>

#include <charconv>

namespace sprylo {

namespace {

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\nb\n" gives "a" and "b".
QList<QByteArrayView> linesOf(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        lines.append(end < 0 ? text : text.first(end));
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
    }
    return lines;
}

// The whole text must be one decimal number that fits 32 bits: "1000" passes, while "-1", "10x"
// and 4294967296 give nothing.
std::optional<uint32_t> number(QByteArrayView text)
{
    text = text.trimmed();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.isEmpty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

UserAccounts::UserAccounts(const SystemRoots& roots)
    : m_etc(roots.etc)
{
}

UserAccounts::Snapshot UserAccounts::read() const
{
    Snapshot snapshot;
    if (const auto defs = RegularFile::bytes(m_etc + QStringLiteral("/login.defs"), RegularFile::smallRecordBytes))
        snapshot.uidMin = parseUidMin(*defs);
    if (const auto passwd = RegularFile::bytes(m_etc + QStringLiteral("/passwd"), RegularFile::recordBytes))
        snapshot.accounts = parsePasswd(*passwd);
    return snapshot;
}

uint32_t UserAccounts::parseUidMin(QByteArrayView loginDefs)
{
    uint32_t uidMin = defaultUidMin;
    for (QByteArrayView line : linesOf(loginDefs)) {
        line = line.trimmed();
        if (!line.startsWith("UID_MIN"))
            continue;
        const QByteArrayView value = line.sliced(7);
        if (value.isEmpty() || (value.front() != ' ' && value.front() != '\t'))
            continue; // another key that begins the same way
        // A later valid entry overrides an earlier one; an unreadable value leaves the last good
        // one in place.
        if (const auto parsed = number(value))
            uidMin = *parsed;
    }
    return uidMin;
}

QHash<uint32_t, UserAccounts::Account> UserAccounts::parsePasswd(QByteArrayView passwd)
{
    QHash<uint32_t, Account> accounts;
    for (const QByteArrayView line : linesOf(passwd)) {
        // name:password:uid:gid:gecos:home:shell; "+" and "-" lines are NIS
        // compatibility entries, not accounts.
        const QList<QByteArray> fields = line.toByteArray().split(':');
        if (fields.size() < 7 || fields.at(0).isEmpty() || fields.at(0).startsWith('+') || fields.at(0).startsWith('-'))
            continue;
        const auto uid = number(fields.at(2));
        // When several names share a uid, the first line wins.
        if (!uid || accounts.contains(*uid))
            continue;
        accounts.insert(*uid, Account {QString::fromUtf8(fields.at(0)), *uid, QString::fromUtf8(fields.at(6).trimmed())});
    }
    return accounts;
}

// Compares only the last path component, so "/sbin/nologin" and "/usr/sbin/nologin" are treated
// alike. An empty shell field counts as a login shell.
bool UserAccounts::isLoginShell(const QString& shell)
{
    const QString program = shell.section(QLatin1Char('/'), -1);
    return program != QLatin1String("nologin") && program != QLatin1String("false");
}

bool UserAccounts::Snapshot::isSystemAccount(uint32_t uid) const
{
    // The threshold comes first, so a low uid is a system account whatever its shell. At or above
    // it, a uid without a passwd entry is not one.
    if (uid < uidMin)
        return true;
    const auto account = accounts.constFind(uid);
    return account != accounts.constEnd() && !isLoginShell(account->shell);
}

std::optional<QString> UserAccounts::Snapshot::name(uint32_t uid) const
{
    const auto account = accounts.constFind(uid);
    if (account == accounts.constEnd())
        return std::nullopt;
    return account->name;
}

} // namespace sprylo
