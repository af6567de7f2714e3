#pragma once

#include <QWidget>

#include <optional>

namespace sprylo {

// A faint capsule for one short fact: a label with an optional count, or,
// given no label, a host whose layout the caller fills (a name and its
// switch). A dimmed chip stands for something turned off.
class Chip : public QWidget {
    Q_OBJECT
public:
    Chip(QString label, std::optional<int> count, QWidget* parent = nullptr);
    explicit Chip(QWidget* parent = nullptr);

    void setDimmed(bool dimmed);
    // Draws a hairline edge round the capsule.
    void setOutlined(bool outlined);

    QString label() const { return m_label; }
    std::optional<int> count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QFont labelFont();
    static QFont countFont();

    QString m_label;
    std::optional<int> m_count;
    bool m_dimmed = false;
    bool m_outlined = false;
};

} // namespace sprylo
