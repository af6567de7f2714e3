#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

namespace sprylo {

struct Finding;

// What the finding list shows of one diagnosis: the diagnostics engine's
// finding, reduced to the fields a row reads. The remedy and the review's
// items travel with the entry, so the owner acts on exactly the finding of
// the row (two findings can share an id).
struct FindingListEntry {
    enum class Category { rosetta, backgroundItem, memoryLeak, diskHeadroom, memoryHog };
    enum class Severity { info, moderate, high };

    struct Remedy {
        QString label;            // the title of the remedy's button
        bool isPermanent = false; // the change survives a restart
    };
    struct Chip {
        QString label;
        std::optional<int> count;
        bool operator==(const Chip&) const = default;
    };
    struct Stat {
        QString value; // already formatted for display
        QString label;
    };
    struct Meter {
        double fraction = 0;
        std::optional<double> marker;
        QString caption;
    };
    using Visual = std::variant<std::monostate, Meter, QList<Chip>, QList<Stat>>;

    // One background item proposed for turning off; `item` is passed through untouched.
    struct ReviewItem {
        QString label;
        QVariant item;
    };
    struct Review {
        QString label; // the title of the review button
        QList<ReviewItem> items;
    };

    QString id;
    Category category = Category::memoryHog;
    Severity severity = Severity::info;
    QString title;
    QString detail; // paragraphs separated by blank lines
    QString evidence;
    std::optional<Remedy> remedy;
    std::optional<QString> summary;
    Visual visual;
    std::optional<Review> review;
    std::optional<QString> symbolName;
    QVariant remedyAction; // the finding's own remedy, passed through untouched

    // `detail` split at every blank line, empty pieces dropped.
    QStringList paragraphs() const;
    // The summary, else the first paragraph, else empty.
    QString lead() const;
    // All paragraphs with a summary, else those after the first.
    QStringList reasoning() const;
    // The symbol name, else the category's icon.
    QString iconName() const;
    static QString severityWords(Severity severity);

    // The row of one diagnostics finding: its remedy as `remedyAction` and
    // its review's units as the review items.
    static FindingListEntry of(const Finding& finding);
};

} // namespace sprylo
