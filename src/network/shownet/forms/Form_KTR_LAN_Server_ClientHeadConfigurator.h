#pragma once

// The head configurator of the show-network server: a small dialog in which
// a client's heads are assigned to heads of the server's multihead preset,
// one editor per client head.

#include "ui/forms/Form_KTRDialog.h"

#include <QGroupBox>
#include <functional>
#include <vector>

class QLabel;
class QSpinBox;
class QVBoxLayout;

namespace marlith {

class TKTRLANServerClientsListItem;

// One client head and the server head it shows.
class TFrame_KTR_LAN_Server_ClientHeadItemEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit TFrame_KTR_LAN_Server_ClientHeadItemEditor(QWidget* Owner);

    TKTRLANServerClientsListItem* ListItem() const { return FListItem; }
    void SetListItem(TKTRLANServerClientsListItem* Value);
    int HeadIndex() const { return FIndex; }
    void SetHeadIndex(int Value);
    std::function<void()> OnChange;

    void UpdateToControls();
    void SpinEdit_AssignedHeadChange();

    QSpinBox* SpinEdit_AssignedHead = nullptr;

private:
    TKTRLANServerClientsListItem* FListItem = nullptr;
    int FIndex = 0;
    bool FUpdating = false;
};

class TForm_KTR_LAN_Server_ClientHeadConfigurator : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_KTR_LAN_Server_ClientHeadConfigurator(QWidget* Owner = nullptr);

    void SetListItem(TKTRLANServerClientsListItem* Item) { FListItem = Item; }
    // Builds the dialog for its item: one editor per client head.
    void Init();
    void SpinEdit_NumHeadsChange();
    void HeadItemChanged();
    const std::vector<TFrame_KTR_LAN_Server_ClientHeadItemEditor*>& HeadEditors() const {
        return FClientHeadItems;
    }

    QLabel* Label_ModeDescription = nullptr;
    QSpinBox* SpinEdit_NumHeads = nullptr;
    QWidget* Panel_HeadsList = nullptr;

private:
    TKTRLANServerClientsListItem* FListItem = nullptr;
    std::vector<TFrame_KTR_LAN_Server_ClientHeadItemEditor*> FClientHeadItems;
    QVBoxLayout* FHeadsLayout = nullptr;
    bool Init_Rekursion = false;
};

class TKTR_LAN_Server_ClientHeadConfigurator {
public:
    // Edits the item's heads in a fresh dialog; true when it closed with OK.
    static bool Execute(TKTRLANServerClientsListItem* Item, QWidget* Owner = nullptr);
};

} // namespace marlith
