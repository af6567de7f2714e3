#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace sprylo {

class InkLinkButton;
class Preferences;
class TextLabel;

// One line that says nothing leaves the computer, unfolding on request into
// every place Sprylo connects to, when, and what each request sends. Folded
// whenever it is made.
class NetworkDisclosure : public QWidget {
    Q_OBJECT
public:
    struct Connection {
        QString host;
        QString when;
        QString sends;
        bool operator==(const Connection&) const = default;
    };

    // `ownFeed` is the program's own update feed, when one is configured.
    NetworkDisclosure(Preferences& preferences, std::optional<QUrl> ownFeed, QWidget* parent = nullptr);

    bool showsConnections() const { return m_showsConnections; }
    InkLinkButton* toggleButton() const { return m_toggle; }
    // Shown only while other apps' update checks are on, and only unfolded.
    QCheckBox* checkAppUpdatesBox() const { return m_checkAppUpdates; }
    // The places listed, in order, as they read now.
    QList<Connection> connections() const;

    void setShowsConnections(bool shows);

private:
    void rebuild();

    Preferences& m_preferences;
    std::optional<QUrl> m_ownFeed;
    bool m_showsConnections = false;
    InkLinkButton* m_toggle;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QCheckBox* m_checkAppUpdates = nullptr;
};

} // namespace sprylo
