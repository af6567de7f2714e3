#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;

namespace sprylo {

class NotificationCenter;
class Preferences;

// The three alert switches (memory running low, the disk getting full, the
// weekly note), each with a line that says when it fires and an info button
// that says what the notice holds. Switching one on asks for permission to
// notify. While no notification server answers on the session bus and at
// least one switch is on, a warning says that none of them can show; the
// answer is read when the view comes on screen and whenever Sprylo becomes
// the active application again. Main thread.
class NotificationOptions : public QWidget {
    Q_OBJECT
public:
    // `previewDenied`, when given, stands for the answer and the desktop is never asked.
    NotificationOptions(Preferences& preferences, NotificationCenter& center, std::optional<bool> previewDenied = std::nullopt,
                        QWidget* parent = nullptr);

    QCheckBox* memoryBox() const { return m_memory; }
    QCheckBox* diskBox() const { return m_disk; }
    QCheckBox* weeklyBox() const { return m_weekly; }
    QWidget* banner() const { return m_banner; }
    bool isDenied() const { return m_isDenied; }

    // Asks the desktop again whether notifications can show.
    void readPermission();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* option(const QString& title, bool on, const QString& when, const QString& detail);
    void followSetting(QCheckBox* box, bool (Preferences::*read)() const, void (Preferences::*changed)());
    void updateBanner();

    Preferences& m_preferences;
    QPointer<NotificationCenter> m_center;
    std::optional<bool> m_previewDenied;
    bool m_isDenied = false;
    bool m_hasShown = false;
    QCheckBox* m_memory;
    QCheckBox* m_disk;
    QCheckBox* m_weekly;
    QWidget* m_banner;
};

} // namespace sprylo
