#pragma once

#include "Storage/Cleanup/CleanupRule.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace sprylo {

// What clearing a rule's data costs the user.
struct CleanupCost {
    enum class Kind { notNeeded, madeAgain, downloadsAgain };
    enum class DownloadKind { packages, deviceSoftware };

    Kind kind = Kind::downloadsAgain;
    QString sentence;                               // notNeeded and madeAgain only
    QString shortText;                              // a phrase of a few words; notNeeded and madeAgain only
    DownloadKind download = DownloadKind::packages; // downloadsAgain only

    static CleanupCost notNeeded(const QString& sentence, const QString& shortText);
    static CleanupCost madeAgain(const QString& sentence, const QString& shortText);
    static CleanupCost downloadsAgain(DownloadKind download);

    // The cost of a rule, chosen by its id.
    static CleanupCost of(const CleanupRule& rule);

    // One sentence about clearing `bytes` of this data.
    QString consequence(uint64_t bytes) const;

    bool operator==(const CleanupCost& other) const;

    static QList<Kind> allKinds();
    // The sentence under each kind's group in the check-up.
    static QString checkUpDetail(Kind kind);
};

} // namespace sprylo
