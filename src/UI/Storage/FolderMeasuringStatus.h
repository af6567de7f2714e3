#pragma once

#include <QWidget>

namespace sprylo {

class ActivitySpinner;
class FolderExplorer;
class TextLabel;

// The spinner and the line that say what the folder explorer is measuring;
// hidden while it measures nothing.
class FolderMeasuringStatus : public QWidget {
    Q_OBJECT
public:
    explicit FolderMeasuringStatus(FolderExplorer& explorer, QWidget* parent = nullptr);

    QString text() const;

private:
    void refresh();

    FolderExplorer& m_explorer;
    ActivitySpinner* m_spinner;
    TextLabel* m_text;
};

} // namespace sprylo
