#pragma once

#include <QWidget>

namespace sprylo {

class StandardButton;

// The note that the private folders were left out of a folder map, with the
// way to grant access to them.
class WithheldFoldersNote : public QWidget {
    Q_OBJECT
public:
    explicit WithheldFoldersNote(QWidget* parent = nullptr);

Q_SIGNALS:
    void grantRequested();

private:
    StandardButton* m_grant;
};

} // namespace sprylo
