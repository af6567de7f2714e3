#pragma once

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sprylo::test {

// A folder of the home that another program swaps for a symbolic link in
// one step (renameat2 with RENAME_EXCHANGE), as one racing a listing would:
// "deep/swaplink" holds inner/ and data.bin; "deep/.link" leads to a
// look-alike folder that holds tmp/, opt/, etc/ and an inner/ of its own,
// larger than anything in the home: outside the home, or made in
// `lookAlikeIn` (a folder of the home, as a decoy the user owns would be).
// After the swap, "deep/swaplink" is the link and the folder lives on as
// "deep/.link".
class SwappedFolder {
public:
    explicit SwappedFolder(const TestHome& home, const QString& lookAlikeIn = {})
        : deep(home.path() + QStringLiteral("/deep"))
        , folder(deep + QStringLiteral("/swaplink"))
        , m_outside((lookAlikeIn.isEmpty() ? QDir::tempPath() : lookAlikeIn) + QStringLiteral("/look-alike-XXXXXX"))
    {
        home.write(QStringLiteral("deep/swaplink/inner/notes.txt"), QByteArray(20'000, 'n'));
        home.write(QStringLiteral("deep/swaplink/data.bin"), QByteArray(30'000, 'd'));
        home.write(QStringLiteral("deep/other.txt"), QByteArray(5'000, 'o'));
        for (const QString& name : outsideOnly + QStringList {QStringLiteral("inner")})
            QDir().mkpath(m_outside.path() + QLatin1Char('/') + name);
        QFile big(m_outside.path() + QStringLiteral("/inner/big.bin"));
        if (big.open(QIODevice::WriteOnly))
            big.write(QByteArray(3'000'000, 'b'));
        m_valid = ::symlink(QFile::encodeName(m_outside.path()).constData(), QFile::encodeName(link()).constData()) == 0;
    }

    bool isValid() const { return m_valid && m_outside.isValid(); }
    QString outside() const { return m_outside.path(); }
    QString link() const { return deep + QStringLiteral("/.link"); }
    QUrl folderUrl() const { return QUrl::fromLocalFile(folder); }
    QUrl deepUrl() const { return QUrl::fromLocalFile(deep); }

    // Swaps the folder and the link, both at once.
    bool exchange() const
    {
        return ::renameat2(AT_FDCWD, QFile::encodeName(folder).constData(), AT_FDCWD, QFile::encodeName(link()).constData(),
                           RENAME_EXCHANGE)
            == 0;
    }

    const QString deep;
    const QString folder;
    // The names only the folder outside holds.
    const QStringList outsideOnly {QStringLiteral("tmp"), QStringLiteral("opt"), QStringLiteral("etc")};

private:
    QTemporaryDir m_outside;
    bool m_valid = false;
};

} // namespace sprylo::test
