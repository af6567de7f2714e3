#pragma once

#include "Apps/Leftover.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QCheckBox;
class QAbstractButton;

namespace sprylo {

// The capsule that tells how a piece of data was tied to its application:
// "Exact match" (its identifier) or "Name match" (its name).
class MatchChip : public QWidget {
    Q_OBJECT
public:
    explicit MatchChip(Leftover::Match match, QWidget* parent = nullptr);
    static QString text(Leftover::Match match);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Leftover::Match m_match;
};

// One row of the uninstall sheet: a tick box, the item's name with its match
// chip and explanation, a second line, its size and a button that shows it
// in the file manager.
class ItemRow : public QWidget {
    Q_OBJECT
public:
    ItemRow(const QString& title, const QString& subtitle, const std::optional<QString>& info, uint64_t size,
            const QUrl& url, bool isOn, bool isLocked, const std::optional<Leftover::Match>& match,
            QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    QCheckBox* tick() const { return m_tick; }
    QAbstractButton* showButton() const { return m_show; }
    const QUrl& url() const { return m_url; }

    // Shows an item selected in the file manager.
    static void reveal(const QString& path);

Q_SIGNALS:
    void toggled(bool on);

private:
    QUrl m_url;
    QCheckBox* m_tick;
    QAbstractButton* m_show;
};

} // namespace sprylo
