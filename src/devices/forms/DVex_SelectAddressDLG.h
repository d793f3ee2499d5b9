#pragma once

// The small list from which the operator picks the virtual D-VEX address of
// a track's device: it reads the current address from the address button's
// caption and writes the chosen address text back into it.

#include <QDialog>
#include <functional>

class QAbstractButton;
class QListWidget;

namespace marlith {

class TForm_SelectDVEXAddressDLG : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SelectDVEXAddressDLG(QWidget* Owner = nullptr);
    QListWidget* ListBox_AvailableAddresses = nullptr;
    void FormCreate();
    // A single click picks.
    void ListBox_AvailableAddressesClick();
};

class TSelectDVEXAddressDLG {
public:
    // The address of the button's caption, changed to the chosen one on OK;
    // 0 without showing anything when the caption is no address.
    int32_t Execute(QAbstractButton* Button);
    // Lets tests work the form while it shows.
    std::function<void(TForm_SelectDVEXAddressDLG& Form)> OnShown;
};

// The one picker of the program (created by the first start-up call).
TSelectDVEXAddressDLG* SelectDVEXAddressDLG();
void Initialize_SelectDVEXAddress_DLG();
void Finalize_SelectDVEXAddress_DLG();

} // namespace marlith
