#pragma once

#include "Platform/SystemRoots.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The machine's local accounts: /etc/passwd, and the range of ids that
// useradd gives people (UID_MIN of /etc/login.defs). Accounts kept in a
// network directory (LDAP, SSSD) are not in these files and read as unknown.
// Safe to use from any thread.
class UserAccounts {
public:
    static constexpr uint32_t defaultUidMin = 1000; // login.defs without UID_MIN

    struct Account {
        QString name;
        uint32_t uid = 0;
        QString shell; // empty: the default shell, /bin/sh
        bool operator==(const Account&) const = default;
    };

    // One reading of both files.
    struct Snapshot {
        uint32_t uidMin = defaultUidMin;
        QHash<uint32_t, Account> accounts; // by uid, the first entry of each; empty when unreadable

        // A system account: below the login range, or one that cannot log in
        // (nologin, false). An id in the range that /etc/passwd does not list
        // is taken for a person's (a directory account), never the system's.
        bool isSystemAccount(uint32_t uid) const;
        std::optional<QString> name(uint32_t uid) const;
    };

    explicit UserAccounts(const SystemRoots& roots = SystemRoots::real());

    Snapshot read() const;

    // UID_MIN of a login.defs text; the default when it is missing or not a number.
    static uint32_t parseUidMin(QByteArrayView loginDefs);
    static QHash<uint32_t, Account> parsePasswd(QByteArrayView passwd);
    // Whether an account with this shell can log in.
    static bool isLoginShell(const QString& shell);

private:
    QString m_etc;
};

} // namespace sprylo
