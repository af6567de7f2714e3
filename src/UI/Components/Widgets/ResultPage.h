#pragma once

#include "UI/Components/Widgets/ResultEntrance.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace sprylo {

class TextLabel;

// The page that tells what a finished run changed, shared by the check-up
// and the one-click fix: a picture on top (the pressure dial, which swings
// from before to after, or a symbol), a headline that counts up to its
// amount, one sentence under it, the detail blocks the page adds (revealed
// one after another) and "Done". Animated, it plays its entrance when it
// first comes on screen; otherwise, and under reduce motion, it shows the
// final state at once.
class ResultPage : public QWidget {
    Q_OBJECT
public:
    // `picture` is laid out centred on top; when it is a PressureDropGauge
    // the entrance swings it. `counts`: the headline counts up an amount.
    ResultPage(QWidget* picture, bool animated, ResultEntrance::HeadlineAt headlineAt, bool counts, QWidget* parent = nullptr);
    ~ResultPage() override;

    QWidget* picture() const { return m_picture; }
    QString headlineText() const;
    TextLabel* explanationLabel() const { return m_explanation; }
    QAbstractButton* doneButton() const { return m_done; }
    bool detailsShown() const;
    bool hasLanded() const;

Q_SIGNALS:
    void doneRequested();

protected:
    // Adds a detail block above "Done"; blocks are revealed in the order added.
    void addBlock(QWidget* block);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_picture;
    QVBoxLayout* m_column;
    ResultEntrance* m_entrance;
    TextLabel* m_explanation;
    QAbstractButton* m_done;
};

// The figures of a result: rows parted by hairlines, each read aloud as one
// line. A row shows a value (with a line of detail under its title, or
// none), or a change from before to after.
class ResultFigures : public QWidget {
    Q_OBJECT
public:
    explicit ResultFigures(QWidget* parent = nullptr);

    void addValue(const QString& title, const QString& value, const QString& detail = {});
    void addChange(const QString& title, const QString& before, const QString& after);
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The rows as read aloud, in order.
    QStringList lines() const;

private:
    void addRow(QWidget* row, const QString& spoken);

    QVBoxLayout* m_list;
    QList<QWidget*> m_rows;
};

} // namespace sprylo
