/*
 * Builds a tabbed form for 70 floats and moves them between a fade-all command and the form's
 * Values array. On load, DoUpdateEditorFromCommand fills Values from the command and
 * Alles_Anzeigen writes them into the fields; edits, defaults and presets then change Values, and
 * DoUpdateToCommand copies them back group by group. One value index runs through the code: 0..29
 * floats, 30..49 colour channels, 50..69 lights. FBusy and the base form's update lock keep text
 * written by code from being taken for user input. The editor is registered under a fixed name by
 * the Initialize function and taken out again by the Finalize function.
 */
#include "scene/forms/QuovantaShaderFadeAllParametersEditor_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ShaderCommands.h"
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
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace marlith {

namespace shaderfadealleditor {

// Owns the editor. CommandEditor_Register is given the bare pointer, so the object has to live
// until the name is unregistered.
std::unique_ptr<TQuovantaShaderFadeAllParametersCommandEditor> ShaderFadeAllEditor;
// The registration key; registering and unregistering must use the same text.
const QString ShaderFadeAllEditorName = QStringLiteral("TQuovantaShaderFadeAllParametersCommandEditor");
using TShaderFadeForm = TForm_QuovantaShaderFadeAllParametersCommandEditor;

// Gives null for a null command and for one of another class. The class test comes first because
// static_cast does no check of its own, and callers take null as "no values to read or write".
TQuovantaShaderFadeAllValuesCommand* AsShaderFadeAll(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TQuovantaShaderFadeAllValuesCommand::Class())
               ? static_cast<TQuovantaShaderFadeAllValuesCommand*>(C)
               : nullptr;
}

// Name of value Index in the effect's variable table (float, colour or
// light variable).
QString VariableName(int32_t Index) {
    // Float variables sit at the start of the name table, so their value index is the table index.
    if (Index < TShaderFadeForm::ColorIndex)
        return ShaderVarNames[size_t(Index)];
    // The four channels of a colour share one name, so the channel is divided away: index 37 gives
    // 30 + (37 - 30) / 4 = 31, the second colour.
    if (Index < TShaderFadeForm::LightIndex)
        return ShaderVarNames[size_t(TShaderFadeForm::FloatCount + (Index - TShaderFadeForm::ColorIndex) / 4)];
    // Lights follow 30 float names and 5 colour names, so value 50 reads entry 35 and value 69
    // reads entry 54.
    return ShaderVarNames[size_t(TShaderFadeForm::FloatCount + TShaderFadeForm::ColorCount + Index - TShaderFadeForm::LightIndex)];
}

// The plain title of a colour group. ShowEffectDescriptions goes back to it at each load and
// appends the description to it, so descriptions do not pile up.
QString ColorCaption(int32_t Color) {
    return QStringLiteral("colorShaderVar[%1]").arg(Color);
}

} // namespace shaderfadealleditor

using namespace shaderfadealleditor;

// Creates the controls and their connections but loads no values. The member pointers to controls
// do not own them; their Qt parents delete them. Tabs are added as three float pages, colours, two
// light pages, and mTabPage_ShaderVars stores a position in that order.
TForm_QuovantaShaderFadeAllParametersCommandEditor::TForm_QuovantaShaderFadeAllParametersCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setObjectName(QStringLiteral("Form_QuovantaShaderFadeAllParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Shader Fade-parameters command"));
    setMinimumSize(410, 279);
    QWidget* page = nullptr;
    QVBoxLayout* layout = AddPage(QStringLiteral("Shader variables"), page);
    page->setObjectName(QStringLiteral("TabSheet_ShaderVariables"));
    PageControl_ShaderVariables = new QTabWidget(page);
    PageControl_ShaderVariables->setObjectName(QStringLiteral("PageControl_ShaderVariables"));
    PageControl_ShaderVariables->setMinimumHeight(247);
    layout->addWidget(PageControl_ShaderVariables, 1);
    auto* presets = new QGroupBox(QStringLiteral("Presets"), page);
    presets->setObjectName(QStringLiteral("GroupBox7"));
    auto* presetRow = new QHBoxLayout(presets);
    ComboBox_ShaderValuePresets = new QComboBox(presets);
    ComboBox_ShaderValuePresets->setObjectName(QStringLiteral("ComboBox_ShaderValuePresets"));
    presetRow->addWidget(ComboBox_ShaderValuePresets);
    layout->addWidget(presets);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the list does not apply a preset.
    connect(ComboBox_ShaderValuePresets, &QComboBox::activated, this, [this] { ComboBox_ShaderValuePresetsSelect(); });

    // Ten float or light variables per page: field, "D" and description.
    struct TVarPage {
        const char* Page;
        const char* Caption;
        const char* Group;
        const char* GroupCaption;
        const char* Box;
        int32_t First; // value index
        // Selects the light captions and object names and numbers the rows from 0 again.
        bool Light;
    };
    // First and Light decide what a page edits, not its object name: the page named
    // TabSheet_ShaderVariables_Integer holds floats 20..29.
    const TVarPage varPages[] = {
        {"TabSheet_ShaderVariables_Float", "Float[0..9]", "GroupBox_ShaderFloats", "Float variables",
         "CheckBox_Selected_fShaderVariableA", 0, false},
        {"TabSheet_ShaderVariables_FloatB", "Float[10..19]", "GroupBox_ShaderFloatsB", "", "CheckBox_Selected_fShaderVariableB",
         10, false},
        {"TabSheet_ShaderVariables_Integer", "Float[20..29]", "GroupBox1", "", "CheckBox_Selected_fShaderVariableC", 20, false},
        {"TabSheet1", "Shaderlight[0..9]", "GroupBox9", "Float variables", "CheckBox_Selected_Shaderlights0", LightIndex, true},
        {"TabSheet_ShaderVariables_Shaderlight0", "Shaderlight[10..19]", "GroupBox8", "", "CheckBox_Selected_Shaderlights1",
         LightIndex + 10, true},
    };
    // GroupBoxes slot for each row of varPages, in the same order. Slots 3..7 are left for the
    // five colours.
    const int boxSlot[] = {0, 1, 2, 8, 9};
    // Shared by the float and light pages. It is called before and after the colour block, since
    // the call order sets the tab order.
    auto addVarPage = [this](const TVarPage& P, int BoxSlot) {
        // Ten rows keep their own height: the page scrolls when the window
        // is lower.
        auto* scroll = new QScrollArea(PageControl_ShaderVariables);
        scroll->setObjectName(QLatin1String(P.Page) + QStringLiteral("_Scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* tab = new QWidget(scroll);
        tab->setObjectName(QLatin1String(P.Page));
        auto* tabLayout = new QVBoxLayout(tab);
        auto* group = new QGroupBox(QLatin1String(P.GroupCaption), tab);
        group->setObjectName(QLatin1String(P.Group));
        auto* grid = new QGridLayout(group);
            for (int32_t k = 0; k < 10; ++k) {
            const int32_t index = P.First + k;
            // The number shown to the user and used in object names: value 63 on a light page is
            // light 13.
            const int32_t n = P.Light ? index - LightIndex : index;
            const QString var = P.Light ? QStringLiteral("fShaderlightVar%1").arg(n) : QStringLiteral("fShaderVariable%1").arg(n);
            grid->addWidget(new QLabel((P.Light ? QStringLiteral("fShaderlightVar[%1]:") : QStringLiteral("fShaderVar[%1]:")).arg(n),
                                       group),
                            k, 0);
            TMouseUpDownEdit* e = SceneEditorValueField(QStringLiteral("MouseUpDownEdit_") + var, group);
            // Measured with the field's own font, so the widest expected number fits whatever font
            // is in use.
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-000.0000000")) + 12);
            ValueFields[size_t(index)] = e;
            grid->addWidget(e, k, 1);
            QPushButton* d = SceneEditorDefaultButton(
                (P.Light ? QStringLiteral("Button_Default_fShaderlightVar%1") : QStringLiteral("Button_Default_fShaderVariable%1"))
                    .arg(n),
                QStringLiteral("D"), group);
            d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("D")) + 20);
            d->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            grid->addWidget(d, k, 2);
            auto* info = new QLineEdit(group);
            // Float boxes have two underscores before the variable name and light boxes have one;
            // a lookup by object name must match this.
            info->setObjectName((P.Light ? QStringLiteral("Edit_ParameterInfo_") : QStringLiteral("Edit_ParameterInfo__")) + var);
            info->setReadOnly(true);
            // Entries 30..49 stay null, because a colour shows its description in its group title
            // instead.
            DescriptionBoxes[size_t(index)] = info;
            grid->addWidget(info, k, 3);
            // The index is captured by value; the loop variable is gone by the time the handler
            // runs.
            e->OnChange = [this, index](QObject*) { ShaderVariableChange(index); };
            connect(d, &QPushButton::clicked, this, [this, index] { DefaultVariableClick(index); });
        }
        // The slot ties this box to a value range in the groups table of DoUpdateToCommand.
        GroupBoxes[size_t(BoxSlot)] = SceneEditorSelectedBox(QLatin1String(P.Box), group);
        grid->addWidget(GroupBoxes[size_t(BoxSlot)], 0, 4, Qt::AlignTop | Qt::AlignRight);
        grid->setColumnStretch(3, 1);
        tabLayout->addWidget(group);
        tabLayout->addStretch(1);
        scroll->setWidget(tab);
        PageControl_ShaderVariables->addTab(scroll, QLatin1String(P.Caption));
    };
    // Only the float rows here; the light rows wait until the colour page has been added.
    for (int i = 0; i < 3; ++i)
        addVarPage(varPages[i], boxSlot[i]);

    // Colours.
    {
        auto* scroll = new QScrollArea(PageControl_ShaderVariables);
        scroll->setObjectName(QStringLiteral("TabSheet_ShaderVariables_Color_Scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* tab = new QWidget(scroll);
        tab->setObjectName(QStringLiteral("TabSheet_ShaderVariables_Color"));
        auto* tabLayout = new QVBoxLayout(tab);
        const char* channels[] = {"R", "G", "B", "A"};
        for (int32_t c = 0; c < ColorCount; ++c) {
            auto* group = new QGroupBox(ColorCaption(c), tab);
            group->setObjectName(QStringLiteral("GroupBox_ShaderColor_%1").arg(c));
            ColorGroups[size_t(c)] = group;
            auto* row = new QHBoxLayout(group);
            for (int32_t ch = 0; ch < 4; ++ch) {
                row->addWidget(new QLabel(QLatin1String(channels[ch]) + QLatin1Char(':'), group));
                TMouseUpDownEdit* e = SceneEditorValueField(
                    QStringLiteral("MouseUpDownEdit_ShaderColor_%1_").arg(c) + QLatin1String(channels[ch]), group);
                e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 12);
                // Channels of one colour lie side by side: blue (2) of colour 2 is 30 + 2 * 4 + 2
                // = 40.
                ValueFields[size_t(ColorIndex + c * 4 + ch)] = e;
                row->addWidget(e, 1);
                e->OnChange = [this, c, ch](QObject*) { ShaderColorChange(c, ch); };
            }
            auto* panel = new QWidget(group);
            panel->setObjectName(QStringLiteral("ColorButton_ShaderColor_%1").arg(c));
            panel->setFixedSize(28, 20);
            // A plain QWidget child paints its palette background only with this on;
            // UpdateColorPanel relies on it to show the colour.
            panel->setAutoFillBackground(true);
            // A QWidget has no clicked signal, so mouse releases on the panel are caught in
            // eventFilter.
            panel->installEventFilter(this);
            ColorPanels[size_t(c)] = panel;
            row->addWidget(panel);
            QPushButton* d = SceneEditorDefaultButton(QStringLiteral("Button_Default_ShaderColor_%1").arg(c),
                                                      QStringLiteral("D"), group);
            d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("D")) + 20);
            d->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(d);
            // Colours take slots 3..7, between the float pages (0..2) and the light pages (8, 9).
            GroupBoxes[size_t(3 + c)] = SceneEditorSelectedBox(QStringLiteral("CheckBox_Selected_ShaderColor_%1").arg(c), group);
            row->addWidget(GroupBoxes[size_t(3 + c)], 0, Qt::AlignTop | Qt::AlignRight);
            connect(d, &QPushButton::clicked, this, [this, c] { DefaultColorClick(c); });
            tabLayout->addWidget(group);
        }
        tabLayout->addStretch(1);
        scroll->setWidget(tab);
        PageControl_ShaderVariables->addTab(scroll, QStringLiteral("Colors[0..4]"));
    }
    for (int i = 3; i < 5; ++i)
        addVarPage(varPages[i], boxSlot[i]);
    // The six page captions side by side; on a narrower window the tab bar
    // scrolls.
    PageControl_ShaderVariables->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding-left: 4px; padding-right: 4px; }"));
    PageControl_ShaderVariables->setUsesScrollButtons(true);
    // Keeps the captions whole, so that a narrow window scrolls the tabs rather than shortening
    // their text.
    PageControl_ShaderVariables->setElideMode(Qt::ElideNone);
    // Only enlarges the form: a width or height already above these limits is kept.
    resize(std::max(width(), PageControl_ShaderVariables->tabBar()->sizeHint().width() + 80), std::max(height(), 560));
}

// Opens the colour dialog when the mouse is released over a colour panel. Events of other widgets,
// and other events of the panels, go on to the base class.
bool TForm_QuovantaShaderFadeAllParametersCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    for (int32_t c = 0; c < ColorCount; ++c)
        if (Watched == ColorPanels[size_t(c)] && Event->type() == QEvent::MouseButtonRelease) {
            // With updates disabled the dialog stays closed, but the release still counts as
            // handled.
            if (!DisableUpdateToProject()) {
                // Set for as long as the dialog runs and cleared straight after it; a return added
                // in between would leave it set.
                SetDisableStayOnTopUpdate(true);
                TmbOfficeColorDialog dialog(this);
                // The dialog gets the R, G and B fields; alpha is not passed. Values is not
                // written here: a new colour gets there through the fields' OnChange handlers.
                const size_t first = size_t(ColorIndex + c * 4);
                dialog.Execute(ValueFields[first], ValueFields[first + 1], ValueFields[first + 2]);
                SetDisableStayOnTopUpdate(false);
            }
            return true;
        }
    return TForm_CustomSubTrackCommandEditor::eventFilter(Watched, Event);
}

// Reads the field texts and not Values, so the panel also shows a text that has not been taken
// over. Alpha has no effect on the panel.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::UpdateColorPanel(int32_t Color) {
    const size_t first = size_t(ColorIndex + Color * 4);
    const QColor color(SceneEditorColorTextToByte(ValueFields[first]->text()),
                       SceneEditorColorTextToByte(ValueFields[first + 1]->text()),
                       SceneEditorColorTextToByte(ValueFields[first + 2]->text()));
    // The palette is copied, changed and set again because palette() returns a const reference.
    QPalette pal = ColorPanels[size_t(Color)]->palette();
    pal.setColor(QPalette::Window, color);
    ColorPanels[size_t(Color)]->setPalette(pal);
}

// Writes Values into the fields. A field with the focus is left out, so a refresh does not
// overwrite what the user is typing there.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::Alles_Anzeigen() {
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen();
    // The old state is put back at the end rather than false, because DoUpdateEditorFromCommand
    // calls this with FBusy already set and still needs it.
    const bool old = FBusy;
    FBusy = true;
    for (int32_t i = 0; i < ValueCount; ++i) {
        TMouseUpDownEdit* e = ValueFields[size_t(i)];
        if (e->hasFocus())
            continue;
        // Colour channels are kept as fractions of 1 and need the colour text form; the other
        // values are shown as plain numbers.
        const bool color = i >= ColorIndex && i < LightIndex;
        e->SetText(color ? SceneEditorColorText(Values[size_t(i)]) : FloatToStrDot(Values[size_t(i)], false, 7));
    }
    // Comes last because the panels read the texts just written.
    for (int32_t c = 0; c < ColorCount; ++c)
        UpdateColorPanel(c);
    FBusy = old;
}

// Takes the text of a float or light field into Values. The command itself is untouched until
// DoUpdateToCommand runs.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::ShaderVariableChange(int32_t Index) {
    if (FBusy || DisableUpdateToProject())
        return;
    // Colour channels 30..49 are refused because their text is on the byte scale; the fields are
    // then shown again from Values.
    if (Index < 0 || Index >= ValueCount || (Index >= ColorIndex && Index < LightIndex)) {
        Alles_Anzeigen();
        return;
    }
    SceneEditorReadFloat(ValueFields[size_t(Index)]->text(), Values[size_t(Index)]);
}

// Only the edited channel is taken over: the others keep their exact values.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::ShaderColorChange(int32_t Color, int32_t Channel) {
    // Runs ahead of the guard, so the panel follows the text even when the value is not taken
    // over.
    UpdateColorPanel(Color);
    if (FBusy || DisableUpdateToProject())
        return;
    const size_t index = size_t(ColorIndex + Color * 4 + Channel);
    // Turns the byte into a fraction: 255 gives 1.0 and 128 gives about 0.502. A stored 0.5 has no
    // exact byte, which is why reading back an unedited channel would shift it.
    Values[index] = float(SceneEditorColorTextToByte(ValueFields[index]->text())) / 255.0f;
}

// Index must be a float or light index, as no range check is made. Without a fade-all command the
// default is 0.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::DefaultVariableClick(int32_t Index) {
    TQuovantaShaderFadeAllValuesCommand* c = AsShaderFadeAll(Command());
    const float value = c ? c->DefaultValue(Index) : 0.0f;
    ValueFields[size_t(Index)]->SetText(FloatToStrDot(value, false, 7));
    // Assigned after SetText, so Values ends up with the exact default even if the change handler
    // has read back the shortened text.
    Values[size_t(Index)] = value;
}

// Resets the four channels together, alpha included.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::DefaultColorClick(int32_t Color) {
    TQuovantaShaderFadeAllValuesCommand* c = AsShaderFadeAll(Command());
    for (int32_t ch = 0; ch < 4; ++ch) {
        const int32_t index = ColorIndex + Color * 4 + ch;
        const float value = c ? c->DefaultValue(index) : 0.0f;
        ValueFields[size_t(index)]->SetText(SceneEditorColorText(value));
        // Stored last for the same reason as in DefaultVariableClick: the text holds a byte, the
        // default may lie between two bytes.
        Values[size_t(index)] = value;
    }
    UpdateColorPanel(Color);
}

// Copies a preset into Values. The combo index is also the index into STPresetList, because
// ShowEffectDescriptions fills the combo in list order; with no selection (-1) nothing happens.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::ComboBox_ShaderValuePresetsSelect() {
    const int preset = ComboBox_ShaderValuePresets->currentIndex();
    if (preset < 0 || preset >= int(STPresetList.Items.size()))
        return;
    SetDisableUpdateToProject(true);
    // Ends the preset on any way out of the function. The form is shown while updates are still
    // disabled, and only then are they enabled again.
    struct TEnd {
        TShaderFadeForm* Form;
        ~TEnd() {
            Form->Alles_Anzeigen();
            Form->SetDisableUpdateToProject(false);
        }
    } end{this};
    // Names are compared without regard to case. A variable the preset does not name keeps its
    // value, and of two items with the same name the later one wins.
    for (const TZRL_ShaderTechniqueParameterPresetItem& item : STPresetList.Items[size_t(preset)].Items) {
        if (item.ParameterName.isEmpty())
            continue;
        for (int32_t j = 0; j < FloatCount; ++j)
            if (ShaderVarNames[size_t(j)].compare(item.ParameterName, Qt::CaseInsensitive) == 0)
                Values[size_t(j)] = float(item.ParameterValue[0]);
        // Light names start at table entry 35, behind the float and colour names.
        for (int32_t k = 0; k < LightCount; ++k)
            if (ShaderVarNames[size_t(FloatCount + ColorCount + k)].compare(item.ParameterName, Qt::CaseInsensitive) == 0)
                Values[size_t(LightIndex + k)] = float(item.ParameterValue[0]);
        for (int32_t c = 0; c < ColorCount; ++c)
            if (ShaderVarNames[size_t(FloatCount + c)].compare(item.ParameterName, Qt::CaseInsensitive) == 0) {
                // A colour takes four components of the item, while floats and lights read just
                // the first. The numbers go in unscaled.
                for (int32_t ch = 0; ch < 4; ++ch)
                    Values[size_t(ColorIndex + c * 4 + ch)] = float(item.ParameterValue[ch]);
                break;
            }
    }
}

// Clears the lists, boxes, titles and combo before anything can fail, so an early return does not
// leave the texts of the object shown before.
void TForm_QuovantaShaderFadeAllParametersCommandEditor::ShowEffectDescriptions() {
    STPDL.Items.clear();
    STPresetList.Items.clear();
    // The test is needed: the entries of the colour channels are null.
    for (QLineEdit* box : DescriptionBoxes)
        if (box)
            box->clear();
    for (int32_t c = 0; c < ColorCount; ++c)
        ColorGroups[size_t(c)]->setTitle(ColorCaption(c));
    {
        // Keeps the combo's own signals quiet while it is emptied.
        const QSignalBlocker block(ComboBox_ShaderValuePresets);
        ComboBox_ShaderValuePresets->clear();
    }
    // Descriptions need three things: a command of the fade-values family, a load-object command
    // it refers to, and shader rendering switched on there.
    auto* c = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(Command());
    TQuovantaObjectLoadObjectCommand* load = nullptr;
    if (!c || !c->FindReferenceLoadObjectCommand(load, -1, false, false, 0, 0, nullptr) || !load ||
        !load->Settings().ShaderRendering)
        return;
    const QString file = load->Settings().ShaderFile;
    const QString technique = load->Settings().ShaderTechniqueToUse;
    // Descriptions and presets are read separately, so failing to get one does not keep the other
    // from being shown.
    if (ReadShaderTechniqueParameterDescriptions(file, technique, STPDL)) {
        TZRL_ShaderTechniqueParameterDescription d;
        for (int32_t i = 0; i < ValueCount; ++i) {
            const bool color = i >= ColorIndex && i < LightIndex;
            // A colour has one description for four channels, so only indexes 30, 34, 38, 42 and
            // 46 are looked up.
            if (color && (i - ColorIndex) % 4 != 0)
                continue;
            if (!ShaderTechniqueParameterDescriptionList_Find(VariableName(i), STPDL, d))
                continue;
            if (color) {
                const int32_t k = (i - ColorIndex) / 4;
                ColorGroups[size_t(k)]->setTitle(ColorCaption(k) + QLatin1Char(' ') + d.Description);
            } else {
                DescriptionBoxes[size_t(i)]->setText(d.Description);
                // setText leaves the cursor at the end; moving it to the start shows the beginning
                // of a long description.
                DescriptionBoxes[size_t(i)]->setCursorPosition(0);
            }
        }
    }
    if (ReadShaderTechniqueParameterPresets(file, technique, STPresetList)) {
        const QSignalBlocker block(ComboBox_ShaderValuePresets);
        for (const TZRL_ShaderTechniqueParameterPreset& p : STPresetList.Items)
            ComboBox_ShaderValuePresets->addItem(p.PresetName);
        // Adding to an empty combo selects its first entry, which would look like an applied
        // preset, so the selection is removed.
        ComboBox_ShaderValuePresets->setCurrentIndex(-1);
    }
}

// The form type created here is what lets the two update methods cast EditorForm statically.
TForm_CustomCommandEditor* TQuovantaShaderFadeAllParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaShaderFadeAllParametersCommandEditor(Owner);
}

// Loads the form: the tab first, then the effect texts, then the values, which are shown last.
void TQuovantaShaderFadeAllParametersCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = static_cast<TShaderFadeForm*>(EditorForm);
    TQuovantaShaderFadeAllValuesCommand* c = f ? AsShaderFadeAll(f->Command()) : nullptr;
    if (!c)
        return;
    const bool old = f->FBusy;
    // Held over the whole load, so that fields filled on the way are not read back into Values.
    f->FBusy = true;
    struct TRestore {
        TShaderFadeForm* Form;
        bool Old;
        ~TRestore() { Form->FBusy = Old; }
    } restore{f, old};
    // The tab used at the last write-back is opened again, provided the index still names a page.
    if (mTabPage_ShaderVars >= 0 && mTabPage_ShaderVars < f->PageControl_ShaderVariables->count())
        f->PageControl_ShaderVariables->setCurrentIndex(mTabPage_ShaderVars);
    f->ShowEffectDescriptions();
    for (int32_t i = 0; i < TShaderFadeForm::ValueCount; ++i)
        f->Values[size_t(i)] = c->GetValue(i);
    f->Alles_Anzeigen();
}

// Writes the form's values into ACommand, which need not be the command the form was loaded from.
// A command of another class gets no further than the base class step.
void TQuovantaShaderFadeAllParametersCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = static_cast<TShaderFadeForm*>(EditorForm);
    TQuovantaShaderFadeAllValuesCommand* c = AsShaderFadeAll(ACommand);
    if (!f || !c)
        return;
    // Kept in the editor and not in the command, so the same tab opens for whichever command is
    // loaded next.
    mTabPage_ShaderVars = f->PageControl_ShaderVariables->currentIndex();
    const TCommandClass cls = TQuovantaShaderFadeAllValuesCommand::Class();
    // Box slot and its value range, in transfer order.
    struct TGroup {
        int Box;
        int32_t First, Count;
    };
    // Box is an index into GroupBoxes. The ranges cover 0..69 without gap or overlap; slot 4, for
    // instance, is colour 1 with values 34..37.
    constexpr TGroup groups[] = {{0, 0, 10},  {1, 10, 10}, {2, 20, 10}, {3, 30, 4},  {4, 34, 4},
                                 {5, 38, 4},  {6, 42, 4},  {7, 46, 4},  {8, 50, 10}, {9, 60, 10}};
    for (const TGroup& g : groups) {
        // The tick and the command class decide together; a refused group keeps the command's own
        // values.
        if (!IsCommandToUpdate(ACommand, f->GroupBoxes[size_t(g.Box)]->isChecked(), cls))
            continue;
        for (int32_t i = g.First; i < g.First + g.Count; ++i) {
            const float now = c->GetValue(i);
            const float wanted = f->Values[size_t(i)];
            // NaN is unequal to everything, itself included, so a NaN on either side counts as a
            // change and the value is written.
            if (std::isnan(now) || std::isnan(wanted) || now != wanted) {
                // Reported before the value is set, and only for a real difference, so a group
                // with equal values reports no change.
                SomeParameterChanged_Check(ACommand, QString(), false, true);
                c->SetValue(i, wanted);
            }
        }
    }
}

// Does nothing when StartupManager_Enter refuses. The editor is created before it is registered,
// because the registry is given its address.
void Initialize_QuovantaShaderFadeAllParametersEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaShaderFadeAllParametersEditor_DLG")))
        return;
    ShaderFadeAllEditor = std::make_unique<TQuovantaShaderFadeAllParametersCommandEditor>();
    CommandEditor_Register(ShaderFadeAllEditorName, ShaderFadeAllEditor.get());
}

// The name is unregistered first, so the registry does not hold the pointer of a deleted editor.
void Finalize_QuovantaShaderFadeAllParametersEditor_DLG() {
    CommandEditor_Unregister(ShaderFadeAllEditorName);
    ShaderFadeAllEditor.reset();
    StartupManager_Leave(QStringLiteral("QuovantaShaderFadeAllParametersEditor_DLG"));
}

} // namespace marlith
