/*
 * Tells which identifiers belong to the system vendor and which folder names may belong to an
 * application. Identifiers are compared in lower case once their wrappers are peeled off. Folder
 * pairs come from the display name first, then the identifier, and both pass the same filter
 * against short or generic names.
 */
#include "Core/AppNames.h"

#include <QStringList>

namespace sprylo::AppNames {

namespace {

// A ten-character team identifier and a dot ("ABCDE12345.").
bool hasTeamPrefix(const QString& text)
{
    // The size test comes first, so index 10 exists when it is read.
    if (text.size() < 11 || text.at(10) != QLatin1Char('.'))
        return false;
    for (int i = 0; i < 10; ++i) {
        if (!text.at(i).isLetterOrNumber())
            return false;
    }
    return true;
}

} // namespace

const QSet<QString>& genericNames()
{
    static const QSet<QString> names {
        QStringLiteral("app"),    QStringLiteral("apps"),   QStringLiteral("data"),    QStringLiteral("files"),
        QStringLiteral("helper"), QStringLiteral("update"), QStringLiteral("updater"),
    };
    return names;
}

bool isApple(const QString& identifier)
{
    static const QStringList prefixes {QStringLiteral("systemgroup."), QStringLiteral("groups."), QStringLiteral("group.")};
    QString text = identifier.toLower();
    // Wrappers can be nested in either order, so peeling repeats until a pass removes nothing:
    // "ABCDE12345.group.com.apple.notes" loses the team part, then "group.". A bare "com.apple."
    // survives because its dot at index 3 fails the team test.
    for (;;) {
        bool stripped = false;
        for (const QString& prefix : prefixes) {
            if (text.startsWith(prefix)) {
                text.remove(0, prefix.size());
                stripped = true;
                break;
            }
        }
        if (!stripped && hasTeamPrefix(text)) {
            text.remove(0, 11);
            stripped = true;
        }
        if (!stripped)
            break;
    }
    return text.startsWith(QLatin1String("com.apple."));
}

QList<QPair<QString, QString>> vendorFolderCandidates(const QString& appName, const QString& bundleIdentifier)
{
    QList<QPair<QString, QString>> pairs;
    const auto add = [&pairs](const QString& vendor, const QString& product) {
        if (vendor.size() > 3 && !genericNames().contains(vendor.toLower()) && product.size() > 2)
            pairs.append({vendor, product});
    };
    const QStringList words = appName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 2)
        add(words.first(), words.mid(1).join(QLatin1Char(' ')));
    const QStringList parts = bundleIdentifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // "org.acme.photo.editor" gives ("acme", "photo.editor"); with two parts there is no product
    // left to pair.
    if (parts.size() >= 3)
        add(parts.at(1), parts.mid(2).join(QLatin1Char('.')));
    return pairs;
}

} // namespace sprylo::AppNames
