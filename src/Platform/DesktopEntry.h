#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sprylo {

// One file in the freedesktop.org desktop entry format: groups of keys, with
// localized keys ("Name[de]"), escapes, lists and the Exec line's field codes.
class DesktopEntry {
public:
    static inline const QString mainGroup = QStringLiteral("Desktop Entry");

    // Absent when the text is not a desktop entry: a key before any group, a
    // line that is neither a comment, a group nor "key=value", a repeated
    // group, or no "Desktop Entry" group. A repeated key keeps its last value.
    static std::optional<DesktopEntry> parse(const QByteArray& text);
    static std::optional<DesktopEntry> load(const QString& path);

    // The locale for localized keys: LC_ALL, LC_MESSAGES or LANG, in that
    // order; empty for "C", "POSIX" or none.
    static QString messagesLocale();

    QString id;   // desktop-file id, set by DesktopEntries ("org.gnome.Nautilus")
    QString path; // the file it came from, when loaded from one

    QStringList groups() const { return m_groupOrder; }
    // The value as written, without unescaping.
    std::optional<QString> value(const QString& key, const QString& group = mainGroup) const;
    // A string value with \s \n \t \r \\ unescaped.
    std::optional<QString> string(const QString& key, const QString& group = mainGroup) const;
    // The best match for a locale: lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang, then the key without a locale.
    std::optional<QString> localeString(const QString& key, const QString& locale, const QString& group = mainGroup) const;
    // A list separated by ";" ("\;" is a literal semicolon); empty when unset.
    QStringList strings(const QString& key, const QString& group = mainGroup) const;
    std::optional<bool> boolean(const QString& key, const QString& group = mainGroup) const;

    QString type() const { return string(QStringLiteral("Type")).value_or(QString()); }
    bool isApplication() const { return type() == QLatin1String("Application"); }
    std::optional<QString> name(const QString& locale) const { return localeString(QStringLiteral("Name"), locale); }
    std::optional<QString> icon() const;
    bool noDisplay() const { return boolean(QStringLiteral("NoDisplay")).value_or(false); }
    bool hidden() const { return boolean(QStringLiteral("Hidden")).value_or(false); }
    std::optional<QString> startupWMClass() const { return string(QStringLiteral("StartupWMClass")); }

    // The Exec line as an argument vector: quoting undone and field codes
    // expanded (%f/%u take the first file, %F/%U all of them, %i the icon,
    // %c the name, %k this file, %% a percent sign, deprecated codes
    // dropped). Absent without an Exec line or with an unclosed quote.
    std::optional<QStringList> execArguments(const QStringList& files = {}, const QString& locale = {}) const;

    // Splits an Exec value (already string-unescaped) into arguments; absent
    // on an unclosed quote.
    static std::optional<QStringList> splitExec(const QString& exec);

private:
    QHash<QString, QHash<QString, QString>> m_groups; // group -> key (with locale) -> raw value
    QStringList m_groupOrder;
};

} // namespace sprylo
