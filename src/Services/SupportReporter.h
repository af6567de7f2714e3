#pragma once

#include "Core/MemorySnapshot.h"
#include "Core/VolumeCapacity.h"
#include "Impact/ImpactEntry.h"
#include "Platform/SystemRoots.h"
#include "Storage/Cleanup/CleanupCandidate.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sprylo {

// The plain-text report the user sends when asking for help: the computer's
// state, what the program offered and did, and the problems it logged since it
// opened. Every path in it is shortened so no file names leave the computer.
// Main thread only.
class SupportReporter {
public:
    // One diagnostics finding as the report lists it.
    struct FindingLine {
        QString severity; // "info", "moderate" or "high"
        QString id;
        QString title;
    };

    // What the report reads of the engines; each is optional.
    struct Sources {
        std::function<std::optional<MemorySnapshot>()> snapshot; // the sampler's latest
        std::function<std::optional<VolumeCapacity>()> volume;   // the storage engine's
        std::function<QList<CleanupCandidate>()> candidates;     // the storage engine's, in order
        std::function<QSet<QString>()> runningHolders;           // bundle ids of running holders
        std::function<QList<FindingLine>()> findings;            // the diagnostics engine's
    };

    // How a finished report leaves the program; tests replace it.
    struct Delivery {
        // Opens a new e-mail; false when no mail composer took it.
        std::function<bool(const QString& to, const QString& subject, const QString& body)> composeMail;
        std::function<void(const QString& text)> copyToClipboard;

        static Delivery desktop();
    };

    static constexpr const char* supportAddress = "support@meridelkasto.com";

    static SupportReporter& shared();

    // Replaces whatever was configured before.
    void configure(const Sources& sources) { m_sources = sources; }
    void setDelivery(const Delivery& delivery) { m_delivery = delivery; }
    void setLedger(const QList<ImpactEntry>* entries) { m_ledger = entries; }

    // What the user is told once the report was copied instead of mailed.
    struct Notice {
        QString message;
        QString informative;
        bool operator==(const Notice&) const = default;
    };

    // Builds the report and opens it in a new e-mail, or copies it; then the
    // notice the view shows (absent when a mail composer took the report).
    std::optional<Notice> compose();
    // The redacted report, dated `now`.
    QString report(const QDateTime& now) const;

    // The text with the home folder written "~" and every path shortened.
    static QString redact(const QString& text, const QString& home);

private:
    SupportReporter();
    static QStringList recentProblems(int limit);
    QString hardwareModel() const;

    Sources m_sources;
    Delivery m_delivery;
    const QList<ImpactEntry>* m_ledger = nullptr; // absent: the report lists no ledger
    SystemRoots m_roots;
};

} // namespace sprylo
