/*
 * Holds the wording about home folder access in one place, along with the action that copies the
 * command. points() is the source from which text() builds its single string, and grantCommand()
 * supplies the command to both the last point and the clipboard, so what is read and what is
 * copied cannot differ.
 */
#include "UI/Components/Widgets/FullDiskAccessExplanation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

namespace sprylo::FullDiskAccessExplanation {

const QList<QPair<QString, QString>>& points()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Building it calls grantCommand(), which therefore must not call points() or text() in
    // turn.
    static const QList<QPair<QString, QString>> list {
        {QStringLiteral("What you get"),
         QStringLiteral("Large files and duplicates found in your Desktop, Documents and Downloads, the Trash’s size, "
                        "other apps’ data counted, and your disk’s totals complete.")},
        {QStringLiteral("Why the system asks"),
         QStringLiteral("Sprylo runs in a sandbox that wasn’t given your home folder. Those folders are private: you "
                        "decide which apps may read them, and without your say-so Sprylo leaves them alone, so you’re "
                        "never interrupted by a prompt.")},
        {QStringLiteral("What Sprylo does with it"),
         QStringLiteral("It only reads names and sizes, on this computer. Nothing is uploaded, and nothing is moved to "
                        "the Trash unless you choose it.")},
        {QStringLiteral("Changing your mind"),
         QStringLiteral("Give or take back the home folder any time in your desktop’s app permissions, or with “")
             + grantCommand() + QStringLiteral("”. Sprylo keeps working without it.")},
    };
    return list;
}

QString text()
{
    QStringList parts;
    for (const auto& [title, body] : points())
        parts << title + QStringLiteral(": ") + body;
    // Joining puts the blank line only between points, with none after the last.
    return parts.join(QStringLiteral("\n\n"));
}

QString subject()
{
    return QStringLiteral("Home folder access");
}

void copyGrantCommand()
{
    // Needs a running QGuiApplication, and replaces whatever the clipboard held.
    QGuiApplication::clipboard()->setText(grantCommand());
}

QString grantButtonTitle()
{
    return QStringLiteral("Copy Command");
}

QString grantCommand()
{
    // The last argument has to equal the application ID the Flatpak is installed under, or the
    // override applies to another ID. With --user it is stored for this user alone.
    return QStringLiteral("flatpak override --user --filesystem=home com.meridelkasto.sprylo");
}

} // namespace sprylo::FullDiskAccessExplanation
