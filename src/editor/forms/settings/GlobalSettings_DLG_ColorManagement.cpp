// The "Color-management" sub-page of "Screen": brightness, contrast,
// contrast knee, gamma and inversion of the whole output, for all channels
// and for red, green and blue, plus three soft-edge correction factors.
// Every field acts at once on the live record, so the output changes while
// the operator types.

#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace marlith {

namespace {

using TCMField = float TZRL_ColormanagementShaderStatus::*;

// Labels and Fields run in parallel, and the page's build loop stops at the first null field, so a
// shorter group is padded with nullptr at its end, not in the middle. Name and a label together
// form an edit's object name: "Gamma" with "R" gives MouseUpDownEdit_ColorManagement_Gamma_R.
struct TCMGroup {
    const char* Caption;
    const char* Name;
    std::array<const char*, 4> Labels;
    std::array<TCMField, 4> Fields;
};
// Four fields each; the soft-edge group has three.
const std::array<TCMGroup, 6>& CMGroups() {
    using S = TZRL_ColormanagementShaderStatus;
    // The order here is also the order of ColorManagementFields, into which the build loop
    // flattens the groups: Brightness takes the indexes 0 to 3, Contrast 4 to 7, and the soft-edge
    // factors end the list at 20 to 22.
    static const std::array<TCMGroup, 6> groups{{
        {"Brightness",
         "Brightness",
         {"Global", "R", "G", "B"},
         {&S::Brightness_Master, &S::Brightness_R, &S::Brightness_G, &S::Brightness_B}},
        {"Contrast",
         "Contrast",
         {"Global", "R", "G", "B"},
         {&S::Contrast_Master, &S::Contrast_R, &S::Contrast_G, &S::Contrast_B}},
        {"Contrast Knee",
         "ContrastKnee",
         {"Global", "R", "G", "B"},
         {&S::ContrastKnee_Master, &S::ContrastKnee_R, &S::ContrastKnee_G, &S::ContrastKnee_B}},
        {"Gamma",
         "Gamma",
         {"Global", "R", "G", "B"},
         {&S::GammaCorrectionFactor_Master, &S::GammaCorrectionFactor_R, &S::GammaCorrectionFactor_G,
          &S::GammaCorrectionFactor_B}},
        {"Invertion",
         "Invertion",
         {"Global", "R", "G", "B"},
         {&S::Invertion_Master, &S::Invertion_R, &S::Invertion_G, &S::Invertion_B}},
        {"Experimental hyper-hyper Beamer-Lampmode-softedge-C.O.R.R.E.C.T.O.R^^",
         "CorrectionFactor",
         {"GB", "RB", "GR", nullptr},
         {&S::SoftedgeColorCorrection_GB_EffectFactor, &S::SoftedgeColorCorrection_RB_EffectFactor,
          &S::SoftedgeColorCorrection_GR_EffectFactor, nullptr}},
    }};
    return groups;
}

} // namespace

// Asks the hook anew on every call and keeps no pointer. The result is null when no hook is set or
// when the hook itself returns null, so callers test it before they touch the record.
TZRL_ColormanagementShaderStatus* TForm_GlobalSettingsDLG::ColorManagement() const {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    return h.ColorManagement ? h.ColorManagement() : nullptr;
}

// Creates the widgets but puts no values in them; ShowColorManagementValues does that, and it also
// fills the mode list. The tab sheet must exist by then, and one call per form is assumed, because
// the edits are appended to ColorManagementFields.
void TForm_GlobalSettingsDLG::BuildColorManagementPage() {
    QWidget* page = PageControl_Quovanta_Settings->findChild<QWidget*>(
        QStringLiteral("TabSheet_Quovanta_GlobalColorManagement"));
    auto* outer = new QVBoxLayout(page);
    auto* group = new QGroupBox(
        QStringLiteral("Color-management (only works is Backbuffer-Texture (BT) is enabled)"), page);
    outer->addWidget(group);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(group);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Mode"), group));
    ComboBox_ColorManagement_Mode = new QComboBox(group);
    ComboBox_ColorManagement_Mode->setObjectName(QStringLiteral("ComboBox_ColorManagement_Mode"));
    modeRow->addWidget(ComboBox_ColorManagement_Mode);
    Button_Default_Quovanta_Colormanagement = new QPushButton(QStringLiteral("Def."), group);
    Button_Default_Quovanta_Colormanagement->setObjectName(
        QStringLiteral("Button_Default_Quovanta_Colormanagement"));
    modeRow->addWidget(Button_Default_Quovanta_Colormanagement);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);
    connect(ComboBox_ColorManagement_Mode, &QComboBox::activated, this,
            [this] { ComboBox_ColorManagement_ModeChange(); });
    // Replaces the whole record, the calculation mode included, which is why the mode list has to
    // be shown again along with the edits. As in the other handlers of this page, ImmediateChanged
    // is called before the record is written.
    connect(Button_Default_Quovanta_Colormanagement, &QPushButton::clicked, this, [this] {
        if (TZRL_ColormanagementShaderStatus* live = ColorManagement()) {
            ImmediateChanged(igColorManagement);
            *live = DefaultColormanagementShaderStatus();
        }
        ShowColorManagementValues();
    });
    for (const TCMGroup& g : CMGroups()) {
        auto* box = new QGroupBox(QLatin1String(g.Caption), group);
        auto* grid = new QGridLayout(box);
        for (size_t i = 0; i < g.Fields.size() && g.Fields[i]; ++i) {
            auto* edit = new TMouseUpDownEdit(box);
            const QString suffix = QLatin1String(g.Labels[i]);
            edit->setObjectName(QStringLiteral("MouseUpDownEdit_ColorManagement_") + QLatin1String(g.Name) +
                                QLatin1Char('_') + suffix);
            edit->setToolTip(QStringLiteral("(Double-click to reset to default-value)"));
            grid->addWidget(new QLabel(suffix, box), 0, int(i));
            grid->addWidget(edit, 1, int(i));
            // Taken before the push_back, so it is the position the new entry is about to get. The
            // double-click handler captures it by value and uses it to find its own field again.
            const size_t index = ColorManagementFields.size();
            ColorManagementFields.push_back({edit, g.Fields[i]});
            edit->OnChange = [this, edit](QObject*) { ColorManagementFieldChanged(edit->hasFocus()); };
            edit->OnExit = [this, edit](QObject*) { ColorManagementFieldChanged(edit->hasFocus()); };
            edit->OnDblClick = [this, index](QObject*) { ColorManagementFieldReset(int(index)); };
        }
        layout->addWidget(box);
    }
}

// Copies the live record into the widgets. Without a record the page is greyed out and the edits
// keep their old texts.
void TForm_GlobalSettingsDLG::ShowColorManagementValues() {
    TZRL_ColormanagementShaderStatus* live = ColorManagement();
    QWidget* page = PageControl_Quovanta_Settings->findChild<QWidget*>(
        QStringLiteral("TabSheet_Quovanta_GlobalColorManagement"));
    page->setEnabled(live != nullptr);
    // Filled once, on the first call. The item order matters: index 0 stands for off and index 1
    // for on, both here and in ComboBox_ColorManagement_ModeChange.
    if (ComboBox_ColorManagement_Mode->count() == 0)
        ComboBox_ColorManagement_Mode->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    if (!live)
        return;
    // Every mode other than cmssOFF is shown as "ON". The record keeps its exact mode until the
    // operator picks an item.
    ComboBox_ColorManagement_Mode->setCurrentIndex(live->CalculationMode == cmssOFF ? 0 : 1);
    // The C locale gives a decimal point whatever the system language is, so 0.5 appears as
    // "0.5000000". ColorManagementFieldChanged parses with the same locale, and the two must stay
    // in step.
    for (const auto& [edit, field] : ColorManagementFields)
        edit->SetText(QLocale::c().toString(double(live->*field), 'f', 7));
}

// Serves all edits: it reads back every text instead of just the one that changed. The texts must
// therefore mirror the record, which is why the reset handlers call ShowColorManagementValues
// after their write.
void TForm_GlobalSettingsDLG::ColorManagementFieldChanged(bool Focused) {
    // Texts the display routine sets change nothing.
    TZRL_ColormanagementShaderStatus* live = ColorManagement();
    if (!Focused || !live)
        return;
    ImmediateChanged(igColorManagement);
    for (const auto& [edit, field] : ColorManagementFields) {
        bool ok = false;
        // A half-typed text such as "-" or an empty field fails to parse, and the field then keeps
        // its last good value while the others are still taken over.
        const float value = QLocale::c().toFloat(edit->GetText().trimmed(), &ok);
        // "nan" and "inf" read as numbers too; the shader takes neither.
        if (ok && std::isfinite(value))
            live->*field = value;
    }
}

// Index is a position in ColorManagementFields. The default is read from a freshly made default
// record through the same member pointer, so one field is reset and its neighbours keep their
// values.
void TForm_GlobalSettingsDLG::ColorManagementFieldReset(int Index) {
    TZRL_ColormanagementShaderStatus* live = ColorManagement();
    if (!live || Index < 0 || size_t(Index) >= ColorManagementFields.size())
        return;
    const TCMField field = ColorManagementFields[size_t(Index)].second;
    ImmediateChanged(igColorManagement);
    live->*field = DefaultColormanagementShaderStatus().*field;
    ShowColorManagementValues();
}

// Reached through the list's activated signal, which Qt sends for a choice by the user and not for
// setCurrentIndex; showing the values therefore does not write the mode back.
void TForm_GlobalSettingsDLG::ComboBox_ColorManagement_ModeChange() {
    if (TZRL_ColormanagementShaderStatus* live = ColorManagement()) {
        ImmediateChanged(igColorManagement);
        live->CalculationMode = ComboBox_ColorManagement_Mode->currentIndex() == 1 ? cmssGlobalOnly : cmssOFF;
    }
}

} // namespace marlith
