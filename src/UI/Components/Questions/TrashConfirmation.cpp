#include "UI/Components/Questions/TrashConfirmation.h"

#include "Core/ByteFormat.h"
#include "Platform/FileNames.h"
#include "Platform/PlatformPaths.h"
#include "UI/DesignSystem/AlertPresenter.h"

#include <QDir>

#include <algorithm>

namespace sprylo::TrashConfirmation {

namespace {

const QString kPutBack = QStringLiteral("back from the Trash in your file manager until you empty it.");

QString sizeText(uint64_t bytes)
{
    return ByteFormat::diskBytes(bytes);
}

bool ask(Alert alert)
{
    alert.buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")};
    return AlertPresenter::current().run(alert) == 0;
}

} // namespace

bool confirm(int count, uint64_t bytes, const std::optional<QString>& note)
{
    Alert alert;
    alert.message = QStringLiteral("Move %1 item%2 (%3) to the Trash?")
                        .arg(QString::number(count), count == 1 ? QString() : QStringLiteral("s"), sizeText(bytes));
    alert.informativeText = QStringLiteral("You can put ") + (count == 1 ? QStringLiteral("it ") : QStringLiteral("them "))
        + kPutBack;
    if (note)
        alert.informativeText += QStringLiteral("\n\n") + *note;
    alert.style = Alert::Style::informational;
    return ask(alert);
}

bool confirm(const QString& itemPath, uint64_t bytes, const std::optional<QString>& cloudDrive, const std::optional<QString>& note)
{
    QString path = QDir::cleanPath(itemPath);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = FileNames::visible(path.mid(slash + 1));
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);

    Alert alert;
    alert.message = QStringLiteral("Move “%1” (%2) to the Trash?").arg(name, sizeText(bytes));
    alert.informativeText = QStringLiteral("From ") + FileNames::visible(PlatformPaths::abbreviatingHome(parent))
        + QStringLiteral(". You can put it ") + kPutBack;
    if (cloudDrive)
        alert.informativeText += QStringLiteral("\n\nIt’s in ") + FileNames::visible(*cloudDrive)
            + QStringLiteral(", so it’s removed from your other devices too.");
    if (note)
        alert.informativeText += QStringLiteral("\n\n") + *note;
    alert.style = cloudDrive ? Alert::Style::warning : Alert::Style::informational;
    return ask(alert);
}

} // namespace sprylo::TrashConfirmation
