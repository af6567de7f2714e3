#pragma once

#include "Storage/StorageEngine.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QUrl>

#include <optional>

class QVariantAnimation;

namespace sprylo {

class ActivitySpinner;

// The tick box at the front of a row of files that can go to the Trash (a
// cleanup rule's items, one item, a large file, an extra copy). It shows
// whether none, some or all of the row's files are in the engine's
// selection and changes the selection when clicked. While a move to the
// Trash concerns the row's files it shows how far the move came instead:
// a disabled box while they wait, a spinner while one of them moves, a
// check mark once they are all moved. It follows the engine by itself.
class SelectionBox : public QAbstractButton {
    Q_OBJECT
public:
    enum class State { none, some, all };

    SelectionBox(const QList<QUrl>& urls, const QString& label, StorageEngine& storage, QWidget* parent = nullptr);

    // How many of `urls` are selected: every element counts, so a URL listed
    // twice counts twice; an empty list is `none`.
    static State stateOf(const QList<QUrl>& urls, const QSet<QUrl>& selection);
    // The selection after a click on a box in `state`: `all` removes every
    // URL of the list, the others add every one.
    static QSet<QUrl> afterClick(State state, const QList<QUrl>& urls, QSet<QUrl> selection);

    const QList<QUrl>& urls() const { return m_urls; }
    void setUrls(const QList<QUrl>& urls);
    State state() const { return m_state; }
    std::optional<StorageEngine::TrashStatus> trashStatus() const { return m_trashStatus; }
    // The symbol drawn for the box; empty while a move shows its progress instead.
    QString symbolName() const;
    // "Not selected", "Partly selected" or "Selected".
    QString valueText() const;

    // A row whose rule's application must be closed first holds its box:
    // disabled and drawn at 0.35.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    // The opacity the box is drawn at now.
    double drawnOpacity() const;
    bool isShowingSpinner() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void toggle();

    QList<QUrl> m_urls;
    StorageEngine& m_storage;
    State m_state = State::none;
    std::optional<StorageEngine::TrashStatus> m_trashStatus;
    bool m_held = false;
    ActivitySpinner* m_spinner;
    QVariantAnimation* m_appear; // the check mark's entrance
};

} // namespace sprylo
