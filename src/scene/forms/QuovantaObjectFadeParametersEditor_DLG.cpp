/*
 * Lets the operator edit the numbered float values of a fade-parameters command on tabbed pages.
 * Loading copies the command's values into the form's Values array and shows them; typed texts and
 * Default buttons change that array only. The update pass then compares the array with each
 * command, group by group, and writes what differs where the group's box allows it. FBusy marks
 * the times when code fills the controls, so that their change handlers do not read the shown
 * texts back. The editor object is created and registered at startup and removed in reverse order.
 */
#include "scene/forms/QuovantaObjectFadeParametersEditor_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/forms/QuovantaObjectSetParametersEditor_DLG.h"
#include "scene/forms/SceneEditorControls.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ui/forms/controls/mbOfficeColorDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace marlith {

namespace fadeparameterseditor {

// Owned here while the registry is given the bare pointer, so it has to be unregistered before it
// is destroyed.
std::unique_ptr<TQuovantaObjectFadeParametersCommandEditor> FadeEditorInstance;
// Used for both registering and unregistering; the two must match.
const QString FadeEditorName = QStringLiteral("TQuovantaObjectFadeParametersCommandEditor");
// These indices address the command's values and the form's array alike. Below them, 0 to 11 are
// the colours as colour * 4 + channel: the green of Specular is 2 * 4 + 1 = 9.
constexpr int32_t SpecularPowerIndex = 12;
constexpr int32_t AlphaReferenceIndex = 13;
// The centre point takes 14, 15 and 16 for X, Y and Z.
constexpr int32_t CenterIndex = 14;
constexpr int32_t StageIndex = 17; // LOD bias; the six bump values follow in steps of 3
// Follows the stage block without a gap: seven values for three stages fill 17 to 37. The five
// scroller values take 38 to 42.
constexpr int32_t AutoscrollerIndex = 38;

// Gives null for no command and for a command of another class, so callers need a single test.
TQuovantaObjectFadeParametersCommand* AsFadeParameters(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TQuovantaObjectFadeParametersCommand::Class())
               ? static_cast<TQuovantaObjectFadeParametersCommand*>(C)
               : nullptr;
}

// Value k (0 LOD, 1..6 bump values) of stage S.
int32_t StageValue(int32_t K, int32_t S) {
    // The three stages of one value lie side by side. Value 2 of stage 1 is 17 + 3 * 2 + 1 = 24.
    return StageIndex + 3 * K + S;
}

} // namespace fadeparameterseditor

using namespace fadeparameterseditor;

// Builds the pages in order, each with its fields, Default buttons and apply-to-selected boxes.
// The handlers connected here change only Values; the command is written later by
// DoUpdateToCommand.
TForm_QuovantaObjectFadeParametersCommandEditor::TForm_QuovantaObjectFadeParametersCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaObjectFadeParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Fade-parameters command"));
    setMinimumSize(358, 279);

    // ----- Material -----
    QWidget* page = nullptr;
    // AddPage returns the layout and hands the new page back through its second argument; both
    // variables are reused for each tab.
    QVBoxLayout* layout = AddPage(QStringLiteral("Material"), page);
    page->setObjectName(QStringLiteral("TabSheet_Material"));
    // The position in this list is the colour number c and with it the place in Values,
    // ColorFields, ColorPanels and ColorBoxes. Reordering the names would tie the fields to other
    // values of the command.
    const char* colorNames[] = {"Diffuse", "Emissive", "Specular"};
    const char* colorCaptions[] = {"Diffuse-color", "Emissive-color", "Specular-color"};
    const char* channels[] = {"R", "G", "B", "A"};
    for (int32_t c = 0; c < 3; ++c) {
        const QString name = QLatin1String(colorNames[c]);
        auto* group = new QGroupBox(QLatin1String(colorCaptions[c]), page);
        group->setObjectName(QStringLiteral("GroupBox_") + name + QStringLiteral("Color"));
        auto* row = new QHBoxLayout(group);
        for (int32_t ch = 0; ch < 4; ++ch) {
            row->addWidget(new QLabel(QLatin1String(channels[ch]) + QLatin1Char(':'), group));
            TMouseUpDownEdit* e = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_") + name + QLatin1Char('_') +
                                            QLatin1String(channels[ch]),
                                        group);
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 12);
            ColorFields[size_t(c * 4 + ch)] = e;
            row->addWidget(e, 1);
            // The loop variables are captured by value, since the handler runs long after the loop
            // has ended.
            e->OnChange = [this, c, ch](QObject*) { ColorChanged(c, ch); };
        }
        auto* panel = new QWidget(group);
        panel->setObjectName(QStringLiteral("ZRLPanel_") + name + QStringLiteral("_RGB"));
        panel->setFixedSize(28, 20);
        panel->setAutoFillBackground(true);
        // A plain widget has no clicked signal, so the form watches the panel's mouse events and
        // opens the colour dialog from eventFilter.
        panel->installEventFilter(this);
        ColorPanels[size_t(c)] = panel;
        row->addWidget(panel);
        QPushButton* d = SceneEditorDefaultButton(QStringLiteral("Button_Default_") + name + QStringLiteral("Color"),
                                QStringLiteral("Default"), group);
        row->addWidget(d);
        ColorBoxes[size_t(c)] = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_") + name + QStringLiteral("Color"), group);
        row->addWidget(ColorBoxes[size_t(c)], 0, Qt::AlignTop | Qt::AlignRight);
        // Resets all four channels, alpha included, although the panel shows only red, green and
        // blue.
        connect(d, &QPushButton::clicked, this, [this, c] {
            for (int32_t ch = 0; ch < 4; ++ch)
                DefaultValue(c * 4 + ch);
        });
        layout->addWidget(group);
    }
    {
        auto* group = new QGroupBox(QStringLiteral("Specular-power"), page);
        group->setObjectName(QStringLiteral("GroupBox_Specular_Power"));
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(QStringLiteral("Power:"), group));
        MouseUpDownEdit_Specular_Power = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_Specular_Power"), group);
        row->addWidget(MouseUpDownEdit_Specular_Power, 1);
        QPushButton* d = SceneEditorDefaultButton(QStringLiteral("Button_Default_SpecularPower"), QStringLiteral("Default"), group);
        row->addWidget(d);
        CheckBox_Selected_SpecularPower = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_SpecularPower"), group);
        row->addWidget(CheckBox_Selected_SpecularPower, 0, Qt::AlignTop | Qt::AlignRight);
        connect(d, &QPushButton::clicked, this, [this] { DefaultValue(SpecularPowerIndex); });
        // The shown power is a shortened text; reading it back while the form is being filled
        // would cost digits, hence the FBusy test.
        MouseUpDownEdit_Specular_Power->OnChange = [this](QObject*) {
            if (FBusy || DisableUpdateToProject())
                return;
            SceneEditorReadFloat(MouseUpDownEdit_Specular_Power->text(), Values[SpecularPowerIndex]);
        };
        layout->addWidget(group);
    }
    layout->addStretch(1);

    // ----- Texture settings -----
    layout = AddPage(QStringLiteral("Texture-settings"), page);
    page->setObjectName(QStringLiteral("TabSheet_TextureStageSettings"));
    {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(QStringLiteral("select stage:"), page));
        ComboBox_TexStageNr = new QComboBox(page);
        ComboBox_TexStageNr->setObjectName(QStringLiteral("ComboBox_TexStageNr"));
        row->addWidget(ComboBox_TexStageNr, 1);
        layout->addLayout(row);
        // activated reports only a choice by the operator, so refilling the box on load does not
        // switch the stage.
        connect(ComboBox_TexStageNr, &QComboBox::activated, this, [this] { ComboBox_TexStageNrChange(); });
    }
    // The position in the three lists is the K of StageValue: 0 is the LOD bias, 1 to 6 are the
    // bump values. All three must keep the same order.
    const char* stageNames[] = {"MipmapLODBias", "BumpEnvMat00", "BumpEnvMat01", "BumpEnvMat10",
                                "BumpEnvMat11",  "BumpEnvLScale", "BumpEnvLOffset"};
    const char* stageCaptions[] = {"LOD bias:", "Environment matrix 00:", "Environment matrix 01:",
                                   "Environment matrix 10:", "Environment matrix 11:", "Luminance scale:",
                                   "Luminance offset:"};
    const char* stageButtons[] = {"Button_Default_LOD", "Button_Default_EnvMat00", "Button_Default_EnvMat01",
                                  "Button_Default_EnvMat10", "Button_Default_EnvMat11", "Button_Default_LuminanceScale",
                                  "Button_Default_LuminanceOffset"};
    auto* lod = new QGroupBox(QStringLiteral("Mip-mapping"), page);
    lod->setObjectName(QStringLiteral("GroupBox_MipmapLODBias"));
    lod->setToolTip(QStringLiteral(
        "Used to change the level of detail (LOD) bias for mipmaps:\r\n Each unit bias (+/-1.0) biases the selection by "
        "exactly one mipmap level.\r\n Positive values cause the use of larger mipmap levels, resulting in a sharper "
        "but more aliased image.\r\n Negative values cause the use of smaller mipmap levels, resulting in a blurrier "
        "image."));
    auto* bump = new QGroupBox(QStringLiteral("Bump-mapping"), page);
    bump->setObjectName(QStringLiteral("GroupBox_Bumpmapping"));
    auto* lodGrid = new QGridLayout(lod);
    auto* bumpGrid = new QGridLayout(bump);
    // Value 0 goes into the mip-mapping group; values 1 to 6 go into rows 0 to 5 of the
    // bump-mapping group.
    for (int32_t k = 0; k < 7; ++k) {
        QGroupBox* g = k == 0 ? lod : bump;
        QGridLayout* grid = k == 0 ? lodGrid : bumpGrid;
        const int row = k == 0 ? 0 : k - 1;
        grid->addWidget(new QLabel(QLatin1String(stageCaptions[k]), g), row, 0);
        StageFields[size_t(k)] = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_") + QLatin1String(stageNames[k]), g);
        grid->addWidget(StageFields[size_t(k)], row, 1);
        QPushButton* d = SceneEditorDefaultButton(QLatin1String(stageButtons[k]), QStringLiteral("D"), g);
        d->setToolTip(QStringLiteral("Change value(s) to default"));
        grid->addWidget(d, row, 2);
        grid->setColumnStretch(1, 1);
        // TexStage is read when the button is pressed, not when it is built, so the default goes
        // to the stage shown at that moment.
        connect(d, &QPushButton::clicked, this, [this, k] { DefaultValue(StageValue(k, TexStage)); });
        // The seven fields share one handler, which finds the stage through TexStage.
        StageFields[size_t(k)]->OnChange = [this](QObject*) { TextureStageSettings_Change(); };
    }
    CheckBox_Selected_MipmapLODBias = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_MipmapLODBias"), lod);
    lodGrid->addWidget(CheckBox_Selected_MipmapLODBias, 0, 3, Qt::AlignTop | Qt::AlignRight);
    CheckBox_Selected_Bumpmapping = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_Bumpmapping"), bump);
    bumpGrid->addWidget(CheckBox_Selected_Bumpmapping, 0, 3, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(lod);
    layout->addWidget(bump);
    layout->addStretch(1);

    // ----- Centre point -----
    layout = AddPage(QStringLiteral("Centerpoint"), page);
    page->setObjectName(QStringLiteral("TabSheet_Centerpoint"));
    {
        auto* group = new QGroupBox(QStringLiteral("Rotation-centerpoint"), page);
        group->setObjectName(QStringLiteral("GroupBox_Centerpoint"));
        auto* grid = new QGridLayout(group);
        const char* axes[] = {"X", "Y", "Z"};
        for (int32_t i = 0; i < 3; ++i) {
            grid->addWidget(new QLabel(QLatin1String(axes[i]) + QLatin1Char(':'), group), i, 0);
            CenterFields[size_t(i)] = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_Centerpoint") + QLatin1String(axes[i]), group);
            grid->addWidget(CenterFields[size_t(i)], i, 1);
            // Each axis writes its own value only; the other two keep their exact numbers.
            CenterFields[size_t(i)]->OnChange = [this, i](QObject*) {
                if (!FBusy && !DisableUpdateToProject())
                    SceneEditorReadFloat(CenterFields[size_t(i)]->text(), Values[size_t(CenterIndex + i)]);
            };
        }
        auto* help = new QPlainTextEdit(group);
        help->setObjectName(QStringLiteral("Memo_Centerpointhelp"));
        help->setReadOnly(true);
        help->setPlainText(QStringLiteral("Adjust the point, around which the object will be rotated.\nThis point is "
                                          "given in object-coordinates,\nand the center of each object is (0, 0, 0)"));
        grid->addWidget(help, 3, 0, 1, 2);
        CheckBox_Selected_Centerpoint = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_Centerpoint"), group);
        grid->addWidget(CheckBox_Selected_Centerpoint, 0, 3, Qt::AlignTop | Qt::AlignRight);
        QPushButton* d = SceneEditorDefaultButton(QStringLiteral("Button_Default_Centerpoint"), QStringLiteral("Default"), group);
        grid->addWidget(d, 1, 3);
        grid->setColumnStretch(1, 1);
        // One button resets the three axes together, as they also share one apply-to-selected box.
        connect(d, &QPushButton::clicked, this, [this] {
            for (int32_t i = 0; i < 3; ++i)
                DefaultValue(CenterIndex + i);
        });
        layout->addWidget(group);
    }
    layout->addStretch(1);

    // ----- Alpha reference -----
    layout = AddPage(QStringLiteral("Alpha-reference"), page);
    page->setObjectName(QStringLiteral("TabSheet_AlphaReference"));
    {
        auto* group = new QGroupBox(QStringLiteral("Alpha-reference value"), page);
        group->setObjectName(QStringLiteral("GroupBox_AlphaReferenceValue"));
        group->setToolTip(QStringLiteral("Value specifying a reference alpha value against which pixels are "
                                         "tested\r\nwhen alpha-testing is enabled."));
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(QStringLiteral("(0 = default, 255 max.)"), group));
        SpinEdit_AlphaReferenceValue = new QSpinBox(group);
        SpinEdit_AlphaReferenceValue->setObjectName(QStringLiteral("SpinEdit_AlphaReferenceValue"));
        // The limits keep the value within one byte, so the handler can store it without a check
        // of its own.
        SpinEdit_AlphaReferenceValue->setRange(0, 255);
        row->addWidget(SpinEdit_AlphaReferenceValue, 1);
        QPushButton* d = SceneEditorDefaultButton(QStringLiteral("Button_Default_AlphaRef"), QStringLiteral("Default"), group);
        row->addWidget(d);
        CheckBox_Selected_AlphaReference = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_AlphaReference"), group);
        row->addWidget(CheckBox_Selected_AlphaReference, 0, Qt::AlignTop | Qt::AlignRight);
        connect(d, &QPushButton::clicked, this, [this] { DefaultValue(AlphaReferenceIndex); });
        // valueChanged also fires when ShowColors sets the number, which the FBusy test filters
        // out.
        connect(SpinEdit_AlphaReferenceValue, &QSpinBox::valueChanged, this, [this](int Value) {
            if (!FBusy && !DisableUpdateToProject())
                Values[AlphaReferenceIndex] = float(Value);
        });
        layout->addWidget(group);
    }
    layout->addStretch(1);

    // ----- Autoscroller -----
    layout = AddPage(QStringLiteral("Autoscroller"), page);
    page->setObjectName(QStringLiteral("TabSheet_AutoScroller"));
    // The order fixes the value index: Limit_Lo is entry 3 and therefore value 38 + 3 = 41. Names,
    // captions and letters must stay in step.
    const char* scrollNames[] = {"Speed", "Offset", "Repeats", "Limit_Lo", "Limit_Hi"};
    const char* scrollCaptions[] = {"Speed", "Offset", "Repeats", "Limit LO", "Limit Hi"};
    const char* scrollLetters[] = {"S:", "O:", "R:", "L:", "H:"};
    for (int32_t i = 0; i < 5; ++i) {
        auto* group = new QGroupBox(QLatin1String(scrollCaptions[i]), page);
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(QLatin1String(scrollLetters[i]), group));
        const QString name = QLatin1String(scrollNames[i]);
        AutoscrollerFields[size_t(i)] = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_Autoscroller_") + name, group);
        row->addWidget(AutoscrollerFields[size_t(i)], 1);
        QPushButton* d = SceneEditorDefaultButton(QStringLiteral("Button_Default_Autoscroller_") + name, QStringLiteral("D"), group);
        row->addWidget(d);
        // Each scroller value has its own box and can be applied to the selected commands
        // separately.
        AutoscrollerBoxes[size_t(i)] = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_Autoscroller_") + name, group);
        row->addWidget(AutoscrollerBoxes[size_t(i)], 0, Qt::AlignTop | Qt::AlignRight);
        connect(d, &QPushButton::clicked, this, [this, i] { DefaultValue(AutoscrollerIndex + i); });
        AutoscrollerFields[size_t(i)]->OnChange = [this, i](QObject*) {
            if (!FBusy && !DisableUpdateToProject())
                SceneEditorReadFloat(AutoscrollerFields[size_t(i)]->text(), Values[size_t(AutoscrollerIndex + i)]);
        };
        layout->addWidget(group);
    }
    layout->addStretch(1);
}

// Opens the colour dialog when the mouse button is released on one of the three colour panels;
// other events go on to the base class.
bool TForm_QuovantaObjectFadeParametersCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    for (int32_t c = 0; c < 3; ++c)
        if (Watched == ColorPanels[size_t(c)] && Event->type() == QEvent::MouseButtonRelease) {
            // While updates are disabled the click is still swallowed, but no dialog opens.
            if (!DisableUpdateToProject()) {
                // Set for as long as the dialog runs and taken back afterwards, so that the form's
                // stay-on-top handling does not interfere with the dialog.
                SetDisableStayOnTopUpdate(true);
                TmbOfficeColorDialog dialog(this);
                // Only the R, G and B fields are handed over, the first three of the colour's
                // four; alpha is edited in its field alone.
                dialog.Execute(ColorFields[size_t(c * 4)], ColorFields[size_t(c * 4 + 1)], ColorFields[size_t(c * 4 + 2)]);
                SetDisableStayOnTopUpdate(false);
            }
            return true;
        }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

// Paints the panel from the field texts and not from Values, so that it matches what the operator
// sees. Alpha has no part in it.
void TForm_QuovantaObjectFadeParametersCommandEditor::UpdateColorPanel(int32_t Color) {
    const int r = SceneEditorColorTextToByte(ColorFields[size_t(Color * 4)]->text());
    const int g = SceneEditorColorTextToByte(ColorFields[size_t(Color * 4 + 1)]->text());
    const int b = SceneEditorColorTextToByte(ColorFields[size_t(Color * 4 + 2)]->text());
    QPalette pal = ColorPanels[size_t(Color)]->palette();
    pal.setColor(QPalette::Window, QColor(r, g, b));
    ColorPanels[size_t(Color)]->setPalette(pal);
}

// Only the edited channel is taken over: the other channels keep their
// exact values, whatever their texts show.
void TForm_QuovantaObjectFadeParametersCommandEditor::ColorChanged(int32_t Color, int32_t Channel) {
    // Comes before the FBusy test on purpose: the panel has to follow the fields when code fills
    // them, too.
    UpdateColorPanel(Color);
    if (FBusy || DisableUpdateToProject())
        return;
    const size_t index = size_t(Color * 4 + Channel);
    // The field shows a byte and the command holds a fraction: 128 becomes 128 / 255, about 0.502.
    // A stored value between two such steps would be rounded by this, which is why untouched
    // channels are not read.
    Values[index] = float(SceneEditorColorTextToByte(ColorFields[index]->text())) / 255.0f;
}

void TForm_QuovantaObjectFadeParametersCommandEditor::TextureStageSettings_Change() {
    // The show-all writes the fields of a stage one after the other; only
    // typed texts are taken over.
    if (FBusy || DisableUpdateToProject())
        return;
    // Reads the shown stage whichever field changed. For stage 1 the targets are 18, 21, 24 and so
    // on up to 36; the values of the other two stages are not touched.
    for (int32_t k = 0; k < 7; ++k)
        SceneEditorReadFloat(StageFields[size_t(k)]->text(), Values[size_t(StageValue(k, TexStage))]);
}

void TForm_QuovantaObjectFadeParametersCommandEditor::ComboBox_TexStageNrChange() {
    // An empty box reports -1, which becomes stage 0. The clamp keeps StageValue within its block.
    TexStage = std::clamp(ComboBox_TexStageNr->currentIndex(), 0, 2);
    // The fields are shared by the stages, so they have to be refilled from the new stage's
    // values, and TexStage must be set before that.
    Alles_Anzeigen();
}

// The default comes from the command's class, but only the form's copy changes here. Without a
// fitting command, or with an index out of range, nothing happens.
void TForm_QuovantaObjectFadeParametersCommandEditor::DefaultValue(int32_t Index) {
    TQuovantaObjectFadeParametersCommand* c = AsFadeParameters(Command());
    if (!c || Index < 0 || Index >= ValueCount)
        return;
    Values[size_t(Index)] = c->DefaultValue(Index);
    // The condition covers 0 to 16, the values whose controls ShowColors fills. Stage and scroller
    // values, such as 24 or 40, are shown by Alles_Anzeigen alone.
    if (Index < 12 || Index == SpecularPowerIndex || Index == AlphaReferenceIndex ||
        (Index >= CenterIndex && Index < CenterIndex + 3))
        ShowColors();
    Alles_Anzeigen();
}

// The controls that only loading and the Default buttons set.
void TForm_QuovantaObjectFadeParametersCommandEditor::ShowColors() {
    // The old state is kept and restored because loading calls this while FBusy is already set;
    // plain clearing would end that protection too early.
    const bool old = FBusy;
    FBusy = true;
    for (int32_t i = 0; i < 12; ++i)
        ColorFields[size_t(i)]->SetText(SceneEditorColorText(Values[size_t(i)]));
    // Needed for panels whose texts did not change and which would otherwise get no refresh.
    for (int32_t c = 0; c < 3; ++c)
        UpdateColorPanel(c);
    MouseUpDownEdit_Specular_Power->SetText(SceneEditorSignificantText(Values[SpecularPowerIndex], 7, 3));
    for (int32_t i = 0; i < 3; ++i)
        CenterFields[size_t(i)]->SetText(FloatToStrDot(Values[size_t(CenterIndex + i)], false, 7));
    // The value is stored as a float and cut to a whole number for the spin box.
    SpinEdit_AlphaReferenceValue->setValue(int(Values[AlphaReferenceIndex]));
    FBusy = old;
}

// Refreshes the stage and scroller fields and may run at any time, so a field with the focus is
// skipped and keeps the text being typed. The colours, the power, the centre point and the alpha
// reference are left to ShowColors.
void TForm_QuovantaObjectFadeParametersCommandEditor::Alles_Anzeigen() {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen();
    const bool old = FBusy;
    FBusy = true;
    // Shows the seven values of the current stage only; the other stages stay in Values until they
    // are selected.
    for (int32_t k = 0; k < 7; ++k)
        if (!StageFields[size_t(k)]->hasFocus())
            StageFields[size_t(k)]->SetText(SceneEditorSignificantText(Values[size_t(StageValue(k, TexStage))], 3, 3));
    for (int32_t i = 0; i < 5; ++i)
        if (!AutoscrollerFields[size_t(i)]->hasFocus())
            AutoscrollerFields[size_t(i)]->SetText(FloatToStrDot(Values[size_t(AutoscrollerIndex + i)], false, 7));
    FBusy = old;
}

TForm_CustomCommandEditor* TQuovantaObjectFadeParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    // The update methods cast EditorForm to this class without a check, so this must stay the type
    // created here.
    return new TForm_QuovantaObjectFadeParametersCommandEditor(Owner);
}

// Without a form or with a command of another class, only the base part is done and the controls
// keep what they showed.
void TQuovantaObjectFadeParametersCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TForm_QuovantaObjectFadeParametersCommandEditor*>(EditorForm);
    TQuovantaObjectFadeParametersCommand* c = f ? AsFadeParameters(f->Command()) : nullptr;
    if (!c)
        return;
    const bool old = f->FBusy;
    // Set before the first control is filled and held to the end, so that no shortened text finds
    // its way back into Values.
    f->FBusy = true;
    // Has to come before the controls are filled, since ShowColors and Alles_Anzeigen read from
    // this array.
    for (int32_t i = 0; i < f->ValueCount; ++i)
        f->Values[size_t(i)] = c->GetValue(i);
    f->ShowColors();
    // The editor remembers the stage last used, so that loading another command stays on the same
    // stage.
    f->TexStage = std::clamp(mTexStage, 0, 2);
    {
        const QSignalBlocker block(f->ComboBox_TexStageNr);
        f->ComboBox_TexStageNr->clear();
        f->ComboBox_TexStageNr->addItem(QStringLiteral("Image (0)"));
        // A mask stage beyond the device's texture limit is marked but stays selectable: with a
        // limit of 1 the entries read "Mask 1" and "! Mask 2".
        const int32_t stages = SetParametersCurrentDeviceLimits().MaxSimultaneousTextures;
        for (int i = 1; i <= 2; ++i)
            f->ComboBox_TexStageNr->addItem((stages < i ? QStringLiteral("! Mask ") : QStringLiteral("Mask ")) +
                                            QString::number(i));
        // Clearing the box lost its current entry, so the stage is selected again once the items
        // are there.
        f->ComboBox_TexStageNr->setCurrentIndex(f->TexStage);
    }
    f->Alles_Anzeigen();
    f->FBusy = old;
}

// May be called for the edited command and for selected ones; IsCommandToUpdate decides for each
// group whether this command takes part.
void TQuovantaObjectFadeParametersCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TForm_QuovantaObjectFadeParametersCommandEditor*>(EditorForm);
    TQuovantaObjectFadeParametersCommand* c = AsFadeParameters(ACommand);
    if (!f || !c)
        return;
    // Kept even when no value is written, for the next load.
    mTexStage = f->TexStage;
    const TCommandClass cls = TQuovantaObjectFadeParametersCommand::Class();
    // Handles the values behind one box. Only indices that differ are written, so a selected
    // command keeps its other values and an unchanged group reports nothing.
    auto group = [&](QCheckBox* Box, std::initializer_list<int32_t> Indices) {
        if (!IsCommandToUpdate(ACommand, Box->isChecked(), cls))
            return;
        for (int32_t i : Indices) {
            const float now = c->GetValue(i);
            const float wanted = f->Values[size_t(i)];
            // NaN on either side counts as a difference, so a broken number in the command is
            // replaced.
            if (std::isnan(now) || std::isnan(wanted) || now != wanted) {
                // Reported before the write, while the command still has its old value.
                SomeParameterChanged_Check(ACommand, QString(), false, true);
                c->SetValue(i, wanted);
            }
        }
    };
    // The index lists follow colour * 4 + channel: ColorBoxes[2] is Specular with 8 to 11,
    // ColorBoxes[1] Emissive with 4 to 7.
    group(f->ColorBoxes[0], {0, 1, 2, 3});
    group(f->ColorBoxes[2], {8, 9, 10, 11});
    group(f->ColorBoxes[1], {4, 5, 6, 7});
    group(f->CheckBox_Selected_SpecularPower, {SpecularPowerIndex});
    // The LOD bias of all three stages, not just the one on show.
    group(f->CheckBox_Selected_MipmapLODBias, {17, 18, 19});
    // The six bump values for stage 0, then stage 1, then stage 2. One box covers the 18 values,
    // so a change made on a stage no longer shown is written as well.
    group(f->CheckBox_Selected_Bumpmapping,
          {20, 23, 26, 29, 32, 35, 21, 24, 27, 30, 33, 36, 22, 25, 28, 31, 34, 37});
    group(f->CheckBox_Selected_Centerpoint, {14, 15, 16});
    if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_AlphaReference->isChecked(), cls)) {
        // Compared and written as whole numbers, so a fraction in the command's value does not
        // count as a change: 128.4 against 128 writes nothing.
        const int32_t wanted = int32_t(f->Values[AlphaReferenceIndex]);
        if (int32_t(c->GetValue(AlphaReferenceIndex)) != wanted) {
            SomeParameterChanged_Check(ACommand, QString(), false, true);
            c->SetValue_Integer(AlphaReferenceIndex, wanted);
        }
    }
    // One group per scroller value, each with its own box.
    for (int32_t i = 0; i < 5; ++i)
        group(f->AutoscrollerBoxes[size_t(i)], {AutoscrollerIndex + i});
}

// Creates nothing when the startup manager refuses the entry, so the editor is registered only
// after an accepted one.
void Initialize_QuovantaObjectFadeParametersEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaObjectFadeParametersEditor_DLG")))
        return;
    FadeEditorInstance = std::make_unique<TQuovantaObjectFadeParametersCommandEditor>();
    // Begins at the image stage; later loads use the stage last selected.
    FadeEditorInstance->mTexStage = 0;
    CommandEditor_Register(FadeEditorName, FadeEditorInstance.get());
}

void Finalize_QuovantaObjectFadeParametersEditor_DLG() {
    // The registry holds a bare pointer, so the name must go before the object does; the other way
    // round it would point to a destroyed editor for a moment.
    CommandEditor_Unregister(FadeEditorName);
    FadeEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("QuovantaObjectFadeParametersEditor_DLG"));
}

} // namespace marlith
