/*
 * Shows a modal list of address texts and lets one click choose. The track's address button is
 * both input and output: its caption gives the starting address, and an accepted choice is written
 * back to it. The form lives on the stack for one call, while the picker object around it is
 * created on demand and kept until it is finalized.
 */
#include "devices/forms/DVex_SelectAddressDLG.h"

#include "core/Global_StartupManager.h"
#include "devices/DVex_DeviceHooks.h"
#include "ui/DialogTransparency.h"
#include "ui/forms/WindowRoutines.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QListWidget>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace marlith {

namespace {
std::unique_ptr<TSelectDVEXAddressDLG> SelectAddressInstance;
}

TForm_SelectDVEXAddressDLG::TForm_SelectDVEXAddressDLG(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Select D-VEX address"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListBox_AvailableAddresses = new QListWidget(this);
    ListBox_AvailableAddresses->setObjectName(QStringLiteral("ListBox_AvailableAddresses"));
    layout->addWidget(ListBox_AvailableAddresses);
    connect(ListBox_AvailableAddresses, &QListWidget::itemClicked, this,
            [this] { ListBox_AvailableAddressesClick(); });
    FormCreate();
}

void TForm_SelectDVEXAddressDLG::FormCreate() {
    const uint8_t t = Transparency_Dialogs();
    if (t < 255)
        setWindowOpacity(t / 255.0);
}

void TForm_SelectDVEXAddressDLG::ListBox_AvailableAddressesClick() { accept(); }

int32_t TSelectDVEXAddressDLG::Execute(QAbstractButton* Button) {
    if (!Button)
        return 0;
    int32_t result = vDVexAddressFromString(Button->text());
    if (result < 0)
        return 0;
    TForm_SelectDVEXAddressDLG form(Button->window());
    QListWidget* list = form.ListBox_AvailableAddresses;
    list->clear();
    int current = 0;
    // The filter keeps 0 to 15, so the list has 16 rows. A caption holding a higher address
    // matches no row, and the first row is preselected instead.
    for (int32_t a = 0; a < 32; ++a) {
        if (a % 32 >= 16)
            continue;
        if (a == result)
            current = list->count();
        list->addItem(StringFromVDVexAddress(a));
    }
    // As high as the entries, at most a third of the screen's work area.
    const int itemHeight = list->count() > 0 ? list->visualItemRect(list->item(0)).height() : 16;
    // With 16 rows of 18 pixels the rows need 288, plus the form's margin around the list and both
    // frame edges. On a work area 1080 high the limit is 360.
    int height = list->count() * itemHeight + form.height() - list->height() + 2 * list->frameWidth();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() / 3);
    form.resize(form.width(), std::max(height, itemHeight));
    FitFormToMonitorWorkArea(&form, true);
    list->setCurrentRow(current);
    // Queued because exec() blocks: the call runs once the dialog's own event loop is turning.
    if (OnShown)
        QMetaObject::invokeMethod(&form, [this, &form] { OnShown(form); }, Qt::QueuedConnection);
    if (form.exec() == QDialog::Accepted && list->currentItem()) {
        const QString text = list->currentItem()->text();
        const int32_t chosen = vDVexAddressFromString(text);
        if (chosen >= 0) {
            Button->setText(text);
            result = chosen;
        }
    }
    // After a cancel this is still the caption's address.
    return result;
}

TSelectDVEXAddressDLG* SelectDVEXAddressDLG() {
    if (!SelectAddressInstance)
        Initialize_SelectDVEXAddress_DLG();
    return SelectAddressInstance.get();
}

void Initialize_SelectDVEXAddress_DLG() {
    if (!SelectAddressInstance)
        SelectAddressInstance = std::make_unique<TSelectDVEXAddressDLG>();
}

// Pointers handed out earlier dangle after this; the next request creates a new picker.
void Finalize_SelectDVEXAddress_DLG() { SelectAddressInstance.reset(); }

} // namespace marlith
