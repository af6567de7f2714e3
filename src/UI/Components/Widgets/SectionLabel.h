#pragma once

#include "UI/Components/Widgets/TextLabel.h"

namespace sprylo {

// The small caption that names a group: subheadline size, semibold, secondary.
class SectionLabel : public TextLabel {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace sprylo
