#pragma once

#include <QLineEdit>

namespace marlith {

// The class of the numeric entry fields: a plain single-line edit without
// behaviour of its own, so that any code can tell by class whether a control
// is a numeric entry field (windows that scroll on the mouse wheel leave the
// wheel to a focused one). The field itself lives with the user interface.
class TMouseUpDownEdit_Base : public QLineEdit {
    Q_OBJECT
public:
    explicit TMouseUpDownEdit_Base(QWidget* Parent = nullptr);
    ~TMouseUpDownEdit_Base() override;
};

} // namespace marlith
