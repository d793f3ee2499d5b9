/*
 * Lets the user set how many heads a client has and which local head each one is assigned to.
 * Execute hands the client's list item to a new dialog, and Init makes the editors match the
 * item's head count. Edits go straight into the item: an editor stores its number and reports
 * through OnChange, the count box changes the count, and both paths then force a send of the
 * configuration and run Init again.
 */
#include "network/shownet/forms/Form_KTR_LAN_Server_ClientHeadConfigurator.h"

#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

// ---------------------------------------------------------------------------
// One head

TFrame_KTR_LAN_Server_ClientHeadItemEditor::TFrame_KTR_LAN_Server_ClientHeadItemEditor(QWidget* Owner)
    : QGroupBox(QStringLiteral("Client-head [0]"), Owner) {
    auto* row = new QHBoxLayout(this);
    row->addWidget(new QLabel(QStringLiteral("assigned to local-head:"), this));
    SpinEdit_AssignedHead = new QSpinBox(this);
    SpinEdit_AssignedHead->setObjectName(QStringLiteral("SpinEdit_AssignedHead"));
    SpinEdit_AssignedHead->setRange(0, 100);
    row->addWidget(SpinEdit_AssignedHead);
    connect(SpinEdit_AssignedHead, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { SpinEdit_AssignedHeadChange(); });
}

void TFrame_KTR_LAN_Server_ClientHeadItemEditor::SetListItem(TKTRLANServerClientsListItem* Value) {
    FListItem = Value;
    UpdateToControls();
}

void TFrame_KTR_LAN_Server_ClientHeadItemEditor::SetHeadIndex(int Value) {
    FIndex = Value;
    UpdateToControls();
}

void TFrame_KTR_LAN_Server_ClientHeadItemEditor::UpdateToControls() {
    if (!FListItem || FIndex < 0 || FIndex >= FListItem->GetHeadsCount())
        return;
    // setValue emits valueChanged, and the flag keeps that from counting as an edit. It matters
    // for stored numbers outside the box's range: 120 is shown as 100, and without the flag that
    // 100 would be written into the item.
    FUpdating = true;
    setTitle(QStringLiteral("Client-head [") + QString::number(FIndex) + QStringLiteral("]"));
    SpinEdit_AssignedHead->setValue(FListItem->GetHeadsNr(FIndex));
    FUpdating = false;
}

void TFrame_KTR_LAN_Server_ClientHeadItemEditor::SpinEdit_AssignedHeadChange() {
    if (FUpdating || !FListItem || FIndex < 0 || FIndex >= FListItem->GetHeadsCount())
        return;
    if (SpinEdit_AssignedHead->value() == FListItem->GetHeadsNr(FIndex))
        return;
    FListItem->SetHeadsNr(FIndex, SpinEdit_AssignedHead->value());
    // The number must be in the item before this call, because the dialog's handler sends from the
    // item and reloads this editor from it.
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------
// The dialog

TForm_KTR_LAN_Server_ClientHeadConfigurator::TForm_KTR_LAN_Server_ClientHeadConfigurator(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_KTR_LAN_Server_ClientHeadConfigurator"), Owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("Head configuration"));
    setMinimumSize(208, 255);
    setMaximumWidth(228);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    Label_ModeDescription = new QLabel(QStringLiteral("Mode?"), central);
    Label_ModeDescription->setObjectName(QStringLiteral("Label_ModeDescription"));
    SpinEdit_NumHeads = new QSpinBox(central);
    SpinEdit_NumHeads->setObjectName(QStringLiteral("SpinEdit_NumHeads"));
    SpinEdit_NumHeads->setRange(0, 100);
    SpinEdit_NumHeads->setValue(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), central);
    ok->setObjectName(QStringLiteral("Button1"));
    auto* scroll = new QScrollArea(central);
    scroll->setWidgetResizable(true);
    Panel_HeadsList = new QWidget;
    Panel_HeadsList->setObjectName(QStringLiteral("Panel_HeadsList"));
    FHeadsLayout = new QVBoxLayout(Panel_HeadsList);
    // The stretch stays last, since Init inserts the editors in front of it; it takes the spare
    // height and keeps them at the top.
    FHeadsLayout->addStretch(1);
    // The scroll area takes ownership of the panel, and the editors are the panel's children, so
    // the pointers in FClientHeadItems need no deletion when the dialog goes.
    scroll->setWidget(Panel_HeadsList);
    layout->addWidget(Label_ModeDescription);
    layout->addWidget(SpinEdit_NumHeads);
    layout->addWidget(scroll, 1);
    layout->addWidget(ok);
    setCentralWidget(central);
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(SpinEdit_NumHeads, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { SpinEdit_NumHeadsChange(); });
}

// Adjusts the existing editors instead of rebuilding them: going from 5 heads to 3 deletes editors
// 4 and 3, going back adds two. Reuse matters because Init can run inside an editor's own change
// signal, where a rebuild would delete the sender.
void TForm_KTR_LAN_Server_ClientHeadConfigurator::Init() {
    if (Init_Rekursion)
        return;
    Init_Rekursion = true;
    if (FListItem) {
        const int count = FListItem->GetHeadsCount();
        while (int(FClientHeadItems.size()) > count) {
            delete FClientHeadItems.back();
            FClientHeadItems.pop_back();
        }
        while (int(FClientHeadItems.size()) < count) {
            auto* editor = new TFrame_KTR_LAN_Server_ClientHeadItemEditor(Panel_HeadsList);
            editor->OnChange = [this] { HeadItemChanged(); };
            // The vector's size before push_back is the new editor's position, which keeps layout
            // position, vector index and head index equal.
            FHeadsLayout->insertWidget(int(FClientHeadItems.size()), editor);
            FClientHeadItems.push_back(editor);
        }
        Label_ModeDescription->setText(FListItem->GetHeadsModeDescr(false));
        // This can emit valueChanged; SpinEdit_NumHeadsChange ignores it while Init_Rekursion is
        // set.
        SpinEdit_NumHeads->setValue(count);
        for (size_t i = 0; i < FClientHeadItems.size(); ++i) {
            FClientHeadItems[i]->SetListItem(FListItem);
            FClientHeadItems[i]->SetHeadIndex(int(i));
            FClientHeadItems[i]->show();
        }
    } else {
        for (auto* e : FClientHeadItems)
            delete e;
        FClientHeadItems.clear();
        Label_ModeDescription->setText(QStringLiteral("?"));
        SpinEdit_NumHeads->setValue(0);
    }
    Panel_HeadsList->update();
    Init_Rekursion = false;
}

void TForm_KTR_LAN_Server_ClientHeadConfigurator::SpinEdit_NumHeadsChange() {
    if (!FListItem || Init_Rekursion || SpinEdit_NumHeads->value() == int(FClientHeadItems.size()))
        return;
    FListItem->SetHeadsCount(SpinEdit_NumHeads->value());
    FListItem->ForceSendMultiheadConfiguration(false);
    // Init reads the count back from the item, so the box and the editors follow what the item now
    // holds, not what was typed.
    Init();
}

void TForm_KTR_LAN_Server_ClientHeadConfigurator::HeadItemChanged() {
    if (!FListItem)
        return;
    FListItem->ForceSendMultiheadConfiguration(false);
    Init();
}

bool TKTR_LAN_Server_ClientHeadConfigurator::Execute(TKTRLANServerClientsListItem* Item, QWidget* Owner) {
    // A fresh dialog for every call, gone afterwards in every case.
    const auto dialog = std::make_unique<TForm_KTR_LAN_Server_ClientHeadConfigurator>(Owner);
    // SetListItem only stores the pointer, so it has to come before Init, which fills the dialog
    // from it.
    dialog->SetListItem(Item);
    dialog->Init();
    // The result only tells how the dialog was closed. Edits reached the item as they were made,
    // and closing without OK does not take them back.
    return dialog->ShowModal() == mrOk;
}

} // namespace marlith

#include "moc_Form_KTR_LAN_Server_ClientHeadConfigurator.cpp"
