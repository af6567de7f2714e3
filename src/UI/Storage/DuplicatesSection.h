#pragma once

#include "Storage/DuplicateFinder.h"

#include <QList>
#include <QWidget>


namespace sprylo {

class StandardButton;
class SelectionBox;
class StorageEngine;
class TextLabel;

// The exact copies found among the large files: for each group the copy to
// keep (the one used most recently) and the other copies, each with a tick
// box, under a header that says what removing every extra frees and offers
// to tick them all. The kept copy has no tick box here.
class DuplicatesSection : public QWidget {
    Q_OBJECT
public:
    DuplicatesSection(const QList<DuplicateGroup>& groups, StorageEngine& storage, QWidget* parent = nullptr);

    // "removing the extras frees 3.2 GB": the sum of the groups' freeable bytes.
    static QString freesText(const QList<DuplicateGroup>& groups);
    // The selection with every group's extras added (nothing taken away, no kept copy added).
    static QSet<QUrl> withExtras(const QList<DuplicateGroup>& groups, QSet<QUrl> selection);

    const QList<DuplicateGroup>& groups() const { return m_groups; }
    StandardButton* selectExtrasButton() const { return m_selectExtras; }
    TextLabel* freesLabel() const { return m_frees; }
    QList<SelectionBox*> extraBoxes() const { return m_boxes; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<DuplicateGroup> m_groups;
    StandardButton* m_selectExtras;
    TextLabel* m_frees;
    QList<SelectionBox*> m_boxes;
};

} // namespace sprylo
