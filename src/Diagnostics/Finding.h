#pragma once

#include "Diagnostics/LaunchItem.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace sprylo {

class BackgroundWork;
class LaunchControl;
class TranslatedApps;

// A place in the main window that a remedy opens.
enum class RemedyPlace { storageCleanUp, memoryNow, appsStartup, appsInstalled, spryloNow };

// What a remedy's action came to: the outcome sentence, or the error's.
struct RemedyResult {
    bool ok = false;
    QString message;

    static RemedyResult success(QString message) { return {true, std::move(message)}; }
    static RemedyResult failure(QString message) { return {false, std::move(message)}; }
};

// What a remedy's action works with; the diagnostics engine hands it over
// when it runs the action (main thread).
struct RemedyContext {
    std::function<void(RemedyPlace)> open;              // shows a place and presents the window
    BackgroundWork* work = nullptr;                     // where blocking calls run
    std::shared_ptr<const LaunchControl> launchControl; // turns background items off
    std::shared_ptr<TranslatedApps> translatedApps;     // quits and reopens translated applications
    double relaunchWaitSeconds = 120;                   // how long a relaunch waits for the quit
};

// One diagnosis of why the computer is slow. A plain value: it owns its
// strings and may be handed from a background task to the main thread.
struct Finding {
    enum class Category { rosetta, backgroundItem, memoryLeak, diskHeadroom, memoryHog };
    enum class Severity { info = 0, moderate = 1, high = 2 };

    struct Remedy {
        QString label;        // the button's title, and the alert's confirming button
        QString confirmation; // the alert's informative text; empty without confirmation
        // Runs on the main thread and reports once, with the outcome sentence
        // or the error's description.
        std::function<void(RemedyContext& context, std::function<void(RemedyResult)> done)> perform;
        bool isPermanent = false;
        // True: the page asks the user first; once agreed, the engine marks
        // itself busy, publishes the outcome and scans again. False: it only
        // opens a place and runs at once.
        bool requiresConfirmation = false;

        // A remedy that only shows a place in the main window.
        static Remedy opening(QString label, RemedyPlace place, QString outcome);
    };

    struct Chip {
        QString label;
        std::optional<int> count;
        bool operator==(const Chip&) const = default;
    };
    struct Stat {
        QString value; // already formatted
        QString label;
        bool operator==(const Stat&) const = default;
    };
    struct Meter {
        double fraction = 0;
        std::optional<double> marker;
        QString caption;
        bool operator==(const Meter&) const = default;
    };
    using Visual = std::variant<Meter, QList<Chip>, QList<Stat>>;

    struct Review {
        QString label;           // the title of the review action
        QList<LaunchItem> items; // in the audit's order
    };

    QString id;
    Category category = Category::memoryHog;
    Severity severity = Severity::info;
    QString title;
    QString detail; // paragraphs separated by "\n\n"
    std::optional<uint64_t> measuredBytes;
    QString evidence;
    std::optional<Remedy> remedy;
    std::optional<QString> summary;
    std::optional<Visual> visual;
    std::optional<Review> review;
    std::optional<QString> symbolName;

    static QString stringValue(Category category);
    static std::optional<Category> categoryFromString(const QString& value);
    static QList<Category> allCategories();
    static std::optional<Severity> severityFromInt(int value);
    static QString stringValue(Severity severity); // "info", "moderate", "high"
};

// The same findings, highest severity first, then the larger measured
// amount (absent counts as 0); otherwise in their given order.
QList<Finding> rankedByImpact(const QList<Finding>& findings);

} // namespace sprylo

Q_DECLARE_METATYPE(sprylo::Finding::Remedy)
