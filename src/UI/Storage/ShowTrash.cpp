/*
 * Asks for the Trash to be opened in a file manager and, only when that reports failure, shows a
 * warning with the path of the Trash's files folder.
 */
#include "UI/Storage/ShowTrash.h"

#include "Platform/PlatformPaths.h"
#include "UI/DesignSystem/AlertPresenter.h"

namespace sprylo::ShowTrash {

void run(FileManager::FolderOpener open)
{
    // The opener is moved away here, so nothing after this call may use it.
    if (FileManager::openTrash(std::move(open)))
        return;
    Alert alert;
    alert.message = QStringLiteral("Couldn’t show the Trash");
    alert.informativeText = QStringLiteral("No file manager answered. Your Trash is the folder %1; open it in any "
                                           "file manager to see what it holds.")
                                .arg(PlatformPaths::abbreviatingHome(PlatformPaths::homeTrash() + QStringLiteral("/files")));
    alert.style = Alert::Style::warning;
    alert.buttons = {QStringLiteral("OK")};
    AlertPresenter::current().run(alert);
}

} // namespace sprylo::ShowTrash
