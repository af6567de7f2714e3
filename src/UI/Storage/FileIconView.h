#pragma once

#include <QIcon>
#include <QWidget>

namespace sprylo {

// A file's icon as the desktop shows it: its type from the MIME database and
// that type's icon from the icon theme; where the theme has none, a plain
// document or folder symbol stands in.
class FileIconView : public QWidget {
    Q_OBJECT
public:
    FileIconView(const QString& path, double side, QWidget* parent = nullptr);

    bool hasThemeIcon() const { return !m_icon.isNull(); }
    // The theme's icon for the file's type (its own, else its generic one); null when the theme has neither.
    static QIcon themeIcon(const QString& path);
    // The theme's icon for a folder; null when the theme has none.
    static QIcon folderIcon();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QIcon m_icon;
    bool m_isFolder;
    double m_side;
};

} // namespace sprylo
