#include "core/forms/MouseUpDownEdit_Base.h"

namespace marlith {

TMouseUpDownEdit_Base::TMouseUpDownEdit_Base(QWidget* Parent) : QLineEdit(Parent) {}

TMouseUpDownEdit_Base::~TMouseUpDownEdit_Base() = default;

} // namespace marlith

#include "moc_MouseUpDownEdit_Base.cpp"
