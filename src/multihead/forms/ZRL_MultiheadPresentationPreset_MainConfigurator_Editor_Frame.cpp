#include "multihead/forms/ZRL_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/forms/ZRL_Multihead_EditorNumbers.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

const TMultiheadAspectRatio MultiheadAspectRatios[9] = {
    {1, "1     (1:1 Quadratic)"}, {1.25, "1.25  (5:4)"}, {4.0 / 3.0, "1.333 (4:3)"},
    {1.5, "1.5   (3:2)"},        {1.6, "1.6   (16:10)"}, {16.0 / 9.0, "1.777 (16:9)"},
    {2, "2     (2:1)"},          {7.0 / 3.0, "2.333 (21:9)"}, {3, "3     (3:1)"}};

namespace {

const char* const ModeTexts[] = {"Manual: Directly configurate heads", "Automatic: Left -> Right (Top -> Down)",
                                 "Automatic: Right -> Left (Bottom -> Up)"};

// Shared by every instance: while one fills, no handler writes back.
bool SetAssigned_PresentationConfiguration_Rekursion = false;

} // namespace

TFrame_Multihead_MainConfigurator_Editor::TFrame_Multihead_MainConfigurator_Editor(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("Frame_Multihead_MainConfigurator_Editor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Contents = new QScrollArea(this);
    ScrollBox_Contents->setObjectName(QStringLiteral("ScrollBox_Contents"));
    ScrollBox_Contents->setFrameShape(QFrame::NoFrame);
    ScrollBox_Contents->setWidgetResizable(true);
    outer->addWidget(ScrollBox_Contents);
    Panel_Elements = new QWidget;
    Panel_Elements->setObjectName(QStringLiteral("Panel_Elements"));
    ScrollBox_Contents->setWidget(Panel_Elements);
    auto* panel = new QVBoxLayout(Panel_Elements);

    auto group = [this](const char* Name, const QString& Caption) {
        auto* g = new QGroupBox(Caption, Panel_Elements);
        g->setObjectName(QLatin1String(Name));
        new QGridLayout(g);
        return g;
    };
    auto grid = [](QWidget* W) { return static_cast<QGridLayout*>(W->layout()); };

    QGroupBox* main = group("GroupBox_Main", QStringLiteral("Main settings"));
    SpinEdit_NumberOfHeads = new QSpinBox(main);
    SpinEdit_NumberOfHeads->setObjectName(QStringLiteral("SpinEdit_NumberOfHeads"));
    SpinEdit_NumberOfHeads->setRange(1, 100);
    SpinEdit_NumberOfHeads->setValue(2);
    SpinEdit_NumberOfLines = new QSpinBox(main);
    SpinEdit_NumberOfLines->setObjectName(QStringLiteral("SpinEdit_NumberOfLines"));
    SpinEdit_NumberOfLines->setRange(1, 10);
    ComboBox_PresetMode = new QComboBox(main);
    ComboBox_PresetMode->setObjectName(QStringLiteral("ComboBox_PresetMode"));
    for (const char* t : ModeTexts)
        ComboBox_PresetMode->addItem(QLatin1String(t));
    auto* headsLabel = new QLabel(QStringLiteral("Heads:"), main);
    headsLabel->setToolTip(QStringLiteral("Set number of heads"));
    grid(main)->addWidget(headsLabel, 0, 0);
    grid(main)->addWidget(SpinEdit_NumberOfHeads, 0, 1);
    grid(main)->addWidget(new QLabel(QStringLiteral("Lines:"), main), 0, 2);
    grid(main)->addWidget(SpinEdit_NumberOfLines, 0, 3);
    grid(main)->addWidget(new QLabel(QStringLiteral("Arrange:"), main), 1, 0);
    grid(main)->addWidget(ComboBox_PresetMode, 1, 1, 1, 3);
    grid(main)->setColumnStretch(4, 1);
    panel->addWidget(main);
    connect(SpinEdit_NumberOfHeads, &QSpinBox::valueChanged, this, [this](int V) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(V != p->AdaptersCount(), [V](TPreset& P) { P.SetAdaptersCount(V); });
    });
    connect(SpinEdit_NumberOfLines, &QSpinBox::valueChanged, this, [this](int V) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(V != p->NumLines(), [V](TPreset& P) { P.SetNumLines(V); });
    });
    connect(ComboBox_PresetMode, &QComboBox::activated, this, [this](int Index) {
        // Every selection writes, also the arrangement already set.
        if (Preset() && !Ignored() && Index >= 0)
            Apply(true, [Index](TPreset& P) {
                P.SetMode(TZRL_MultiAdapterPresentationConfiguration_Preset_Mode(Index));
            });
    });

    QGroupBox* ar = group("GroupBox_Preset_AspectRatio_Settings", QStringLiteral("Aspectratio"));
    auto arRow = [&](int Row, const QString& Caption, const char* Edit, const char* Picker, const char* Box,
                     TMouseUpDownEdit*& EditOut, QComboBox*& PickerOut, QCheckBox*& BoxOut) {
        EditOut = new TMouseUpDownEdit(ar);
        EditOut->setObjectName(QLatin1String(Edit));
        EditOut->SetStepsPixel(10);
        EditOut->setText(QStringLiteral("4:3"));
        PickerOut = new QComboBox(ar);
        PickerOut->setObjectName(QLatin1String(Picker));
        for (const TMultiheadAspectRatio& a : MultiheadAspectRatios)
            PickerOut->addItem(QLatin1String(a.Text));
        PickerOut->setCurrentIndex(-1);
        BoxOut = new QCheckBox(QStringLiteral("= current project"), ar);
        BoxOut->setObjectName(QLatin1String(Box));
        BoxOut->setToolTip(QStringLiteral("Always use AR of the current project"));
        grid(ar)->addWidget(new QLabel(Caption, ar), Row, 0);
        grid(ar)->addWidget(EditOut, Row, 1);
        grid(ar)->addWidget(PickerOut, Row, 2);
        grid(ar)->addWidget(BoxOut, Row, 3);
    };
    arRow(0, QStringLiteral("Screen:"), "MouseUpDownEdit_AR_Screen", "ComboBox_AR_Screen_Presets",
          "CheckBox_AR_Screen_From_Project", MouseUpDownEdit_AR_Screen, ComboBox_AR_Screen_Presets,
          CheckBox_AR_Screen_From_Project);
    arRow(1, QStringLiteral("Head:"), "MouseUpDownEdit_AR_Head", "ComboBox_AR_Head_Presets",
          "CheckBox_AR_Head_From_Project", MouseUpDownEdit_AR_Head, ComboBox_AR_Head_Presets,
          CheckBox_AR_Head_From_Project);
    grid(ar)->setColumnStretch(4, 1);
    panel->addWidget(ar);
    // The screen ratio counts when the edit is left; the head ratio at once.
    MouseUpDownEdit_AR_Screen->OnExit = [this](QObject*) { ApplyScreenAspectRatio(); };
    MouseUpDownEdit_AR_Head->OnChange = [this](QObject*) { ApplyHeadAspectRatio(); };
    connect(ComboBox_AR_Screen_Presets, &QComboBox::activated, this,
            [this] { PickAspectRatio(ComboBox_AR_Screen_Presets, MouseUpDownEdit_AR_Screen); });
    connect(ComboBox_AR_Head_Presets, &QComboBox::activated, this,
            [this] { PickAspectRatio(ComboBox_AR_Head_Presets, MouseUpDownEdit_AR_Head); });
    for (QCheckBox* box : {CheckBox_AR_Screen_From_Project, CheckBox_AR_Head_From_Project})
        connect(box, &QCheckBox::clicked, this, [this, box](bool On) {
            TPreset* p = Preset();
            if (!p || Ignored())
                return;
            const bool screen = box == CheckBox_AR_Screen_From_Project;
            if (On == (screen ? p->Aspectratio_Preset_From_Project() : p->Aspectratio_Head_From_Project()))
                return;
            screen ? p->SetAspectratio_Preset_From_Project(On) : p->SetAspectratio_Head_From_Project(On);
            p->Update_Preset();
            SetAssigned_PresentationConfiguration(FAssigned);
            SetChanged(true);
        });

    QGroupBox* softedge = group("GroupBox_Preset_Softedge_Settings", QStringLiteral("Softedge"));
    CheckBox_PresetSoftedged = new QCheckBox(QStringLiteral("Draw softedge-masks"), softedge);
    CheckBox_PresetSoftedged->setObjectName(QStringLiteral("CheckBox_PresetSoftedged"));
    CheckBox_PresetSoftedged->setToolTip(QStringLiteral("Draw softedge-masks in overlapping areas"));
    CheckBox_Autocalc_Softedge_Overlapping = new QCheckBox(QStringLiteral("Auto"), softedge);
    CheckBox_Autocalc_Softedge_Overlapping->setObjectName(QStringLiteral("CheckBox_Autocalc_Softedge_Overlapping"));
    grid(softedge)->addWidget(CheckBox_PresetSoftedged, 0, 0);
    grid(softedge)->addWidget(CheckBox_Autocalc_Softedge_Overlapping, 0, 1);
    grid(softedge)->setColumnStretch(2, 1);
    panel->addWidget(softedge);
    connect(CheckBox_PresetSoftedged, &QCheckBox::clicked, this, [this](bool On) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(On != p->DrawSoftedgeMasks(), [On](TPreset& P) { P.SetDrawSoftedgeMasks(On); });
    });
    connect(CheckBox_Autocalc_Softedge_Overlapping, &QCheckBox::clicked, this, [this](bool On) {
        if (TPreset* p = Preset(); p && !Ignored())
            Apply(On != p->Automatic_SoftedgeMaskCalculation(),
                  [On](TPreset& P) { P.SetAutomatic_SoftedgeMaskCalculation(On); });
    });

    QGroupBox* description = group("GroupBox_Preset_Description", QStringLiteral("Description"));
    Memo_PresetDescription = new QPlainTextEdit(description);
    Memo_PresetDescription->setObjectName(QStringLiteral("Memo_PresetDescription"));
    grid(description)->addWidget(Memo_PresetDescription, 0, 0);
    panel->addWidget(description, 1);
    connect(Memo_PresetDescription, &QPlainTextEdit::textChanged, this, [this] {
        TPreset* p = Preset();
        if (!p || Ignored())
            return;
        const QString text = Memo_PresetDescription->toPlainText();
        Apply(!TextEquals(p->Description().join(QLatin1Char('\n')), text),
              [text](TPreset& P) { P.SetDescription(text.split(QLatin1Char('\n'))); });
    });
    Fill();
}

bool TFrame_Multihead_MainConfigurator_Editor::Ignored() const { return SetAssigned_PresentationConfiguration_Rekursion; }

void TFrame_Multihead_MainConfigurator_Editor::SetChanged(bool Value) {
    FChanged = Value;
    if (FChanged && OnChanged)
        OnChanged(this);
}

void TFrame_Multihead_MainConfigurator_Editor::Apply(bool Different, const std::function<void(TPreset&)>& Write) {
    TPreset* p = Preset();
    if (!p || !Different)
        return;
    try {
        Write(*p);
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor exception: ") + QString::fromUtf8(E.what()));
    }
    SetChanged(true);
}

void TFrame_Multihead_MainConfigurator_Editor::ApplyScreenAspectRatio() {
    TPreset* p = Preset();
    double v = 0;
    // The stored Single is compared widened to double.
    if (p && !Ignored() && MultiheadEditorNumber(MouseUpDownEdit_AR_Screen->text(), v))
        Apply(v != double(p->Aspectratio_Preset()), [v](TPreset& P) { P.SetAspectratio_Preset(float(v)); });
}

void TFrame_Multihead_MainConfigurator_Editor::ApplyHeadAspectRatio() {
    TPreset* p = Preset();
    double v = 0;
    if (p && !Ignored() && MultiheadEditorNumber(MouseUpDownEdit_AR_Head->text(), v))
        Apply(v != double(p->Aspectratio_Head()), [v](TPreset& P) { P.SetAspectratio_Head(float(v)); });
}

void TFrame_Multihead_MainConfigurator_Editor::PickAspectRatio(QComboBox* Picker, TMouseUpDownEdit* Edit) {
    const int i = Picker->currentIndex();
    if (Ignored() || i < 0 || i > 8)
        return;
    Picker->setToolTip(Picker->currentText());
    Edit->setText(FloatToStrDot(float(MultiheadAspectRatios[i].Value), false, 7));
    if (Edit == MouseUpDownEdit_AR_Screen)
        ApplyScreenAspectRatio();
}

void TFrame_Multihead_MainConfigurator_Editor::SetAssigned_PresentationConfiguration(TPreset** Value) {
    FAssigned = Value;
    Fill();
}

void TFrame_Multihead_MainConfigurator_Editor::Fill() {
    const bool previous = SetAssigned_PresentationConfiguration_Rekursion;
    SetAssigned_PresentationConfiguration_Rekursion = true;
    struct TEnd {
        TFrame_Multihead_MainConfigurator_Editor* F;
        bool Previous;
        ~TEnd() {
            F->FChanged = false;
            SetAssigned_PresentationConfiguration_Rekursion = Previous;
        }
    } end{this, previous};
    TPreset* p = Preset();
    if (!p) {
        Memo_PresetDescription->setPlainText(QStringLiteral("no assigned Configuration"));
        return;
    }
    SpinEdit_NumberOfHeads->setValue(p->AdaptersCount());
    SpinEdit_NumberOfLines->setValue(p->NumLines());
    ComboBox_PresetMode->setCurrentIndex(int(p->Mode()));
    if (!MouseUpDownEdit_AR_Screen->hasFocus())
        MouseUpDownEdit_AR_Screen->setText(FloatToStrDot(p->Aspectratio_Preset(), false, 7));
    if (!MouseUpDownEdit_AR_Head->hasFocus())
        MouseUpDownEdit_AR_Head->setText(FloatToStrDot(p->Aspectratio_Head(), false, 7));
    CheckBox_AR_Screen_From_Project->setChecked(p->Aspectratio_Preset_From_Project());
    CheckBox_AR_Head_From_Project->setChecked(p->Aspectratio_Head_From_Project());
    CheckBox_PresetSoftedged->setChecked(p->DrawSoftedgeMasks());
    CheckBox_Autocalc_Softedge_Overlapping->setChecked(p->Automatic_SoftedgeMaskCalculation());
    const QString description = p->Description().join(QLatin1Char('\n'));
    if (Memo_PresetDescription->toPlainText() != description)
        Memo_PresetDescription->setPlainText(description);
    UpdateComponentsEnabledState();
}

void TFrame_Multihead_MainConfigurator_Editor::UpdateComponentsEnabledState() {
    TPreset* p = Preset();
    if (!p)
        return;
    const bool screen = !CheckBox_AR_Screen_From_Project->isChecked();
    const bool head = !CheckBox_AR_Head_From_Project->isChecked();
    MouseUpDownEdit_AR_Screen->setEnabled(screen);
    ComboBox_AR_Screen_Presets->setEnabled(screen);
    MouseUpDownEdit_AR_Head->setEnabled(head);
    ComboBox_AR_Head_Presets->setEnabled(head);
    CheckBox_Autocalc_Softedge_Overlapping->setEnabled(CheckBox_PresetSoftedged->isChecked() &&
                                                       p->Mode() != pmDirect);
}

void TFrame_Multihead_MainConfigurator_Editor::IdleAction(int64_t) {
    try {
        Panel_Elements->setMinimumSize(371, 450);
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor.IdleAction exception: ") +
                    QString::fromUtf8(E.what()));
    }
}

} // namespace marlith
