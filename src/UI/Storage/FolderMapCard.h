#pragma once

#include "Storage/Explorer/FolderExplorer.h"

#include <QDateTime>
#include <QMap>
#include <QUrl>
#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QStackedLayout;
class QTimer;

namespace sprylo {

class ActivitySpinner;
class Card;
class FolderKindLegend;
class FolderTreemap;
class StandardButton;
class TextLabel;
class WithheldFoldersNote;

// The card "Where your space went": the home folder as a treemap from the
// explorer's cached home map, when it was measured, the way into the folder
// explorer, the kinds of data shown, how much of the caches in those folders
// can be cleared, and a note when private folders were left out.
class FolderMapCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showsWithheldNote = false;
        QMap<QString, uint64_t> clearable; // clearable cache bytes by standardised home-folder entry
        bool offersClearSafely = false;    // the clearable link opens the caches list
        double mapHeight = 180;
        const Clock* clock = nullptr; // "Updated …" is said relative to it; required
    };

    FolderMapCard(FolderExplorer& explorer, Options options, QWidget* parent = nullptr);

    void setClearable(const QMap<QString, uint64_t>& clearable);
    void setShowsWithheldNote(bool shows);

    FolderTreemap* treemap() const { return m_treemap; }
    bool isShowingMap() const;
    QString placeholderText() const;
    QString progressText() const; // empty when hidden
    QString statusText() const;   // empty when hidden
    bool isStatusRefreshing() const;
    QAbstractButton* clearableLink() const; // null when hidden
    StandardButton* seeAllButton() const { return m_seeAll; }
    bool showsWithheldNote() const;

    // "Updated just now" within a minute of the measurement (or before it),
    // else "Updated " and how long ago.
    static QString measuredText(const QDateTime& measuredAt, const QDateTime& now);
    // The clearable bytes of the given entries, by their standardised paths.
    static uint64_t clearableSum(const QList<FolderExplorer::Item>& items, const QMap<QString, uint64_t>& clearable);

Q_SIGNALS:
    // A folder to explore, or an empty URL to show the explorer where it is.
    void exploreRequested(const QUrl& folder);
    void clearSafelyRequested();
    void grantRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    FolderExplorer& m_explorer;
    Options m_options;
    Card* m_card;
    QWidget* m_status;
    ActivitySpinner* m_statusSpinner;
    TextLabel* m_statusText;
    StandardButton* m_seeAll;
    QStackedLayout* m_stack;
    QWidget* m_mapPage;
    FolderTreemap* m_treemap;
    FolderKindLegend* m_legend;
    QAbstractButton* m_clearableLink;
    TextLabel* m_clearableText;
    QWidget* m_placeholder;
    ActivitySpinner* m_placeholderSpinner;
    TextLabel* m_placeholderText;
    TextLabel* m_progressText;
    WithheldFoldersNote* m_withheldNote;
    QTimer* m_tick;
};

} // namespace sprylo
