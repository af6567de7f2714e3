#pragma once

#include <QAbstractButton>
#include <QString>

namespace sprylo {

class SymbolView;

// What a group's tick box stands for: how many of its items are ticked.
struct GroupTickState {
    int ticked = 0;
    int of = 0;

    // The spoken value: "Ticked", "All ticked", "None ticked", "2 of 5 ticked".
    QString accessibilityValue() const;
    bool isAll() const { return of > 0 && ticked == of; }
    bool operator==(const GroupTickState&) const = default;
};

// A tick box of three looks: ticked (all), a dash (some) and empty (none).
// It stands for a group, or one row (of 1). Disabled while it stands for
// nothing.
class GroupTickBox : public QAbstractButton {
    Q_OBJECT
public:
    GroupTickBox(const QString& label, QWidget* parent = nullptr);

    void setState(const GroupTickState& state);
    GroupTickState state() const { return m_state; }
    void setLabel(const QString& label);
    QString symbolName() const;

    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GroupTickState m_state;
};

} // namespace sprylo
