/*
 * Runs a modal dialog on a working copy of the preset manager's heads-to-show list and writes the
 * copy back when it is confirmed. Execute builds the form, then Assign puts the stored count into
 * the spin box, whose change handler creates or deletes one selector per output position.
 * StoreResult reads the selectors back after OK. The handler keeps FHeadsToShow as long as the
 * spin box value, and an entry's index is its output position.
 */
#include "multihead/forms/RenderMultiheadHeadsToShow_DLG.h"

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/forms/Frame_RenderMultihead_SelectHeadToShow_Editor.h"
#include "multihead/forms/ZRL_BezierEditor_Frame.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

TForm_RenderMultihead_HeadsToShow::TForm_RenderMultihead_HeadsToShow(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_RenderMultihead_HeadsToShow"), Owner) {
    setWindowTitle(QStringLiteral("Select heads to show"));
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(client);
    top->setObjectName(QStringLiteral("Panel2"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 4, 4, 4);
    SpinEdit_NumHeads = new QSpinBox(top);
    SpinEdit_NumHeads->setObjectName(QStringLiteral("SpinEdit_NumHeads"));
    SpinEdit_NumHeads->setRange(0, 100);
    topRow->addWidget(SpinEdit_NumHeads);
    auto* label = new QLabel(QStringLiteral("Number of heads (0 = ALL)"), top);
    label->setObjectName(QStringLiteral("Label_ModeDescription"));
    topRow->addWidget(label, 1);
    layout->addWidget(top);

    ScrollBox_Heads = new QScrollArea(client);
    ScrollBox_Heads->setObjectName(QStringLiteral("ScrollBox_Heads"));
    ScrollBox_Heads->setFrameShape(QFrame::NoFrame);
    ScrollBox_Heads->setWidgetResizable(true);
    ScrollBox_Heads->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Panel_Heads = new QWidget;
    Panel_Heads->setObjectName(QStringLiteral("Panel_Heads"));
    // The selectors stack from the top in the order they were made.
    auto* heads = new QVBoxLayout(Panel_Heads);
    heads->setContentsMargins(2, 0, 2, 0);
    heads->setSpacing(0);
    // This stretch stays the last layout item: selectors are inserted before it, so a short list
    // sticks to the top instead of spreading over the whole height.
    heads->addStretch(1);
    ScrollBox_Heads->setWidget(Panel_Heads);
    layout->addWidget(ScrollBox_Heads, 1);

    auto* bottom = new QWidget(client);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(4, 4, 4, 4);
    Button_OK = new QPushButton(QStringLiteral("OK"), bottom);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    bottomRow->addStretch(1);
    bottomRow->addWidget(Button_OK);
    bottomRow->addStretch(1);
    layout->addWidget(bottom);
    setCentralWidget(client);

    // Minimum and maximum width are equal, so the operator can only change the height; longer
    // lists scroll.
    setMinimumSize(207, 150);
    setMaximumWidth(207);
    resize(207, 150);
    // valueChanged also fires while digits are typed: entering 12 into an empty box first gives 1
    // selector, then 12.
    connect(SpinEdit_NumHeads, &QSpinBox::valueChanged, this, [this] { SpinEdit_NumHeadsChange(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

// The selectors are also children of Panel_Heads. Deleting them here takes them out of their
// parent, so the QWidget destructor that runs later does not meet them again.
TForm_RenderMultihead_HeadsToShow::~TForm_RenderMultihead_HeadsToShow() {
    for (TFrame_RenderMultihead_SelectHeadToShow* frame : FHeadsToShow)
        delete frame;
    FHeadsToShow.clear();
}

void TForm_RenderMultihead_HeadsToShow::Assign(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Manager) {
    // Set before the spin box is touched, because the change handler reads the stored heads
    // through this pointer.
    FPresetManager = Manager;
    const int32_t count = Manager ? Manager->CurrentHeadsToShowCount() : 0;
    // setValue emits valueChanged only when the value really changes, so an equal count has to
    // call the handler directly.
    if (SpinEdit_NumHeads->value() == count)
        SpinEdit_NumHeadsChange();
    else
        SpinEdit_NumHeads->setValue(count);
}

void TForm_RenderMultihead_HeadsToShow::StoreResult() {
    if (!FPresetManager)
        return;
    // The count goes in first, because the loop below writes only positions that the manager then
    // reports as present.
    FPresetManager->SetCurrentHeadsToShowCount(int32_t(FHeadsToShow.size()));
    // The manager decides what it keeps (none on a network client).
    const int32_t stored = FPresetManager->CurrentHeadsToShowCount();
    for (int32_t i = 0; i < stored && size_t(i) < FHeadsToShow.size(); ++i)
        FPresetManager->SetCurrentHeadToShow(i, FHeadsToShow[size_t(i)]->HeadIndex());
    // Raised last, so the new tag stands for the complete list and not for a half-written one.
    FPresetManager->IncLastChangeTAG();
}

// Brings the number of selectors in line with the spin box. Going from 2 to 4 creates positions 2
// and 3 and leaves 0 and 1 with their chosen heads; going from 4 to 2 deletes 3 and then 2. A
// position that is removed and added again starts from the manager's stored head, not from the
// choice it had in the dialog.
void TForm_RenderMultihead_HeadsToShow::SpinEdit_NumHeadsChange() {
    const size_t count = size_t(SpinEdit_NumHeads->value());
    const size_t old = FHeadsToShow.size();
    if (count == old)
        return;
    for (size_t i = old; i > count; --i)
        delete FHeadsToShow[i - 1];
    // Shrinking drops the pointers deleted above; growing adds null entries, which the loop below
    // fills.
    FHeadsToShow.resize(count);
    auto* heads = static_cast<QVBoxLayout*>(Panel_Heads->layout());
    for (size_t i = old; i < count; ++i) {
        auto* frame = new TFrame_RenderMultihead_SelectHeadToShow(Panel_Heads);
        frame->setObjectName(frame->objectName() + QString::number(i));
        frame->OnChange = nullptr;
        frame->SetHeadNumber(int32_t(i));
        // A position the manager does not list shows the head of its own number.
        const bool stored = FPresetManager && int32_t(i) < FPresetManager->CurrentHeadsToShowCount();
        frame->SetHeadIndex(stored ? FPresetManager->GetCurrentHeadToShow(int32_t(i)) : int32_t(i));
        // Index i lies behind the i selectors already there and before the stretch.
        heads->insertWidget(int(i), frame);
        frame->setVisible(true);
        FHeadsToShow[i] = frame;
    }
}

bool TRenderMultihead_HeadsToShow_Dialog::Execute(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager) {
    if (!PresetManager)
        return false;
    // Declared outside the try block so that the delete at the end covers OK, cancel and an
    // exception alike; it is still null when the constructor throws.
    TForm_RenderMultihead_HeadsToShow* form = nullptr;
    bool result = false;
    try {
        form = new TForm_RenderMultihead_HeadsToShow(ZRL_EditorDialogOwner());
        const QPoint cursor = QCursor::pos();
        // Centres the form on the mouse cursor. The top edge is held at 0 so the title does not
        // leave the screen upwards: with a height of 150 and the cursor at y = 40, 40 - 75 = -35
        // becomes 0.
        form->move(cursor.x() - form->width() / 2, std::max(0, cursor.y() - form->height() / 2));
        form->Assign(PresetManager);
        if (form->ShowModal() == mrOk) {
            form->StoreResult();
            result = true;
        }
    } catch (const std::exception&) {
        result = false;
    }
    delete form;
    return result;
}

bool RenderMultihead_ExecuteHeadsToShowDialog(TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Manager) {
    TRenderMultihead_HeadsToShow_Dialog dialog;
    return dialog.Execute(&Manager);
}

} // namespace marlith
