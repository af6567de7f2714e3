#include "Platform/SwapFiles.h"

#include <QFile>

namespace sprylo::SwapFiles {

namespace {

// The kernel writes spaces, tabs, line ends and backslashes in paths as octal escapes.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

} // namespace

QList<SwapFile> parse(const QByteArray& contents)
{
    QList<SwapFile> files;
    const QList<QByteArray> lines = contents.split('\n');
    for (qsizetype n = 1; n < lines.size(); ++n) { // the first line names the columns
        const QList<QByteArray> fields = lines[n].simplified().split(' ');
        if (fields.size() < 3 || fields[1] != "file")
            continue;
        bool ok = false;
        const qulonglong kibibytes = fields[2].toULongLong(&ok);
        if (ok)
            files.append({QFile::decodeName(unescaped(fields[0])), kibibytes * 1024u});
    }
    return files;
}

QList<SwapFile> read(const SystemRoots& roots)
{
    QFile file(roots.proc + QStringLiteral("/swaps"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

} // namespace sprylo::SwapFiles
