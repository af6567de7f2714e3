#pragma once

#include "Storage/Walk/DuplicateFinder.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include "Storage/Controllers/StorageParts.h"

namespace sprylo {

class DuplicatesModel;
class FileRowDelegate;
class RowListView;
class SelectionLink;
class StandardButton;
class TextLabel;

// The exact copies found among the large files: for each group the copy to
// keep (the one used most recently, unless keeping it would leave nothing
// to free; then its row says why it is kept) and the other copies, each with a tick
// box, under a header that says what removing every extra frees and offers
// to tick them all. The kept copy has no tick box here. The rows are a model
// shown through a list view; their ticks are its selection model's.
class DuplicatesSection : public QWidget {
    Q_OBJECT
public:
    DuplicatesSection(const QList<DuplicateGroup>& groups, const StorageParts& storage, QWidget* parent = nullptr);

    void setGroups(const QList<DuplicateGroup>& groups);
    // These files left the lists: their rows go.
    void removeFiles(const QSet<ItemUrl>& urls);
    const QList<DuplicateGroup>& groups() const;

    // "removing the extras frees 3.2 GB": the sum of the groups' freeable bytes.
    static QString freesText(const QList<DuplicateGroup>& groups);
    // Ticks every group's extras; nothing is unticked and no kept copy is ticked.
    void selectExtras();

    StandardButton* selectExtrasButton() const { return m_selectExtras; }
    TextLabel* freesLabel() const { return m_frees; }
    DuplicatesModel* model() const { return m_model; }
    RowListView* list() const { return m_list; }
    SelectionLink* link() const { return m_link; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StandardButton* m_selectExtras;
    TextLabel* m_frees;
    DuplicatesModel* m_model;
    SelectionLink* m_link;
    FileRowDelegate* m_delegate;
    RowListView* m_list;
};

} // namespace sprylo
