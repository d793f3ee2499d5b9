// The "Theme / Appearance" page: themes, window and hint-window shadows,
// timeline colours, the application style and the transparency of dialogs
// and of the hint window. Every control acts at once; a hand-made change of
// a single value leaves the active theme.

#include "core/MessageBox.h"
#include "editor/forms/mainwindow/MainMenus_WindowsThemes.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "ui/ApplicationStyles.h"
#include "ui/ShadowSettings.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/KTR_ThemeManager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace {

// The shadow bars: the global set first, then the hint window's.
enum TShadowValue { svAlpha, svRounding, svWidth };
// One slider of the shadow group. Hint picks whose settings it edits: the hint window's own set
// when true, the global set when false. Name becomes the object name and HintPrefix opens the
// tooltip. Default is what a double click on the label puts in. Max must stay within 255, because
// the bar's value is stored in a uint8_t.
struct TShadowBar {
    const char* Name;
    const char* Label;
    const char* HintPrefix;
    bool Hint;
    TShadowValue Value;
    int Min;
    int Max;
    int Default;
};
// The position in this table is also the index into TrackBar_Shadow and Label_Shadow and the
// number handed to TrackBar_ShadowChange. The three global bars must stay ahead of the three hint
// bars, as the grid rows are computed from that order.
constexpr TShadowBar ShadowBars[6] = {
    {"TrackBar_Global_Shadow_Rounding", "Shadow rounding:", "Global Shadow rounding: ", false, svRounding, 1,
     100, 16},
    {"TrackBar_Global_Shadow_Alpha", "Shadow alpha:", "Global Shadow alpha: ", false, svAlpha, 1, 255, 100},
    {"TrackBar_Global_Shadow_Width", "Shadow width:", "Global Shadow width: ", false, svWidth, 1, 100, 8},
    {"TrackBar_HintShadow_Width", "Shadow width:", "Hint-window Shadow width: ", true, svWidth, 1, 100, 8},
    {"TrackBar_HintShadow_Alpha", "Shadow alpha:", "Hint-window Shadow alpha: ", true, svAlpha, 1, 255, 100},
    {"TrackBar_HintShadow_Rounding", "Shadow rounding:", "Hint-window Shadow rounding: ", true, svRounding, 1,
     100, 16},
};

// Returns a reference into S, so writing to the result changes the caller's struct. The callers
// pass a local copy, which has no effect on any window until it is handed back through a setter.
uint8_t& ShadowField(TKTRFormShadowSettings& S, TShadowValue V) {
    return V == svAlpha ? S.Alpha : (V == svRounding ? S.Rounding : S.Width);
}

// Value points at the live global colour variable that the timeline colours are read from and
// written to here; the row holds no colour of its own.
struct TColorRow {
    const char* Label;
    const char* Caption;
    const char* Box;
    uint32_t* Value;
};

// In the order of the page; the defaults are those of the display colour table.
const std::array<TColorRow, 14>& ColorRows() {
    // Built once, on the first call. The row number is the index into Label_Color and
    // Frame_KTR_ColorBox and the number that ColorPickerButton_DropChanged receives, so the three
    // must keep the same order and length.
    static const std::array<TColorRow, 14> rows{{
        {"Label_Color_Command_Unselected", "Command: unselected (normal)",
         "Frame_KTR_ColorBox_Color_Command_Unselected", &CmdColor_UnSelected},
        {"Label_Color_Command_Selected", "Command: selected", "Frame_KTR_ColorBox_Color_Command_Selected",
         &CmdColor_Selected_Normal},
        {"Label_Color_Command_SelectedZero", "Command: selected duration=0 ",
         "Frame_KTR_ColorBox_Color_Command_Selected_DurationZero", &CmdColor_Selected_DurationZero},
        {"Label_clStreamingMedia_Duration", "streamingMedia Duration line",
         "Frame_KTR_ColorBox_clStreamingMedia_Duration", &clStreamingMedia_Duration},
        {"Label_clAudioGraphicData_Master", "AudioGraphicData master",
         "Frame_KTR_ColorBox_clAudioGraphicData_Master", &clAudioGraphicData_Master},
        {"Label_clAudioGraphicData_Channels", "AudioGraphicData channels",
         "Frame_KTR_ColorBox_clAudioGraphicData_Channels", &clAudioGraphicData_Channels},
        {"Label_clFont_InTrack", "Text in track", "Frame_KTR_ColorBox_clFont_InTrack", &clFont_InTrack},
        {"Label_clFont_InTrackShadow", "Text in track [shadow]", "Frame_KTR_ColorBox_clFont_InTrackShadow",
         &clFont_InTrackShadow},
        {"Label_clFont_InHeaderPanel", "Text in headerpanel", "Frame_KTR_ColorBox_clFont_InHeaderPanel",
         &clFont_InHeaderPanel},
        {"Label_clFont_InHeaderPanelShadow", "Text in headerpanel [shadow]",
         "Frame_KTR_ColorBox_clFont_InHeaderPanelShadow", &clFont_InHeaderPanelShadow},
        {"Label_clFont_InHeaderPanelShadowSurrounded", "Text in headerpanel [surrounded]",
         "Frame_KTR_ColorBox_clFont_InHeaderPanelShadowSurrounded", &clFont_InHeaderPanelShadowSurround},
        {"Label_clFont_InHeaderPanelSubtrack", "Text in headerpanel subtrack",
         "Frame_KTR_ColorBox_clFont_InHeaderPanelSubtrack", &clFont_InHeaderPanelSubtrack},
        {"Label_clFont_InHeaderPanelSubtrackHighlighted", "Text in headerpanel subtrack [highlighted]",
         "Frame_KTR_ColorBox_clFont_InHeaderPanelSubtrackHighlighted",
         &clFont_InHeaderPanelSubtrackHighlighted},
        {"Label_clLocator", "Locator", "Frame_KTR_ColorBox_clLocator", &clLocator},
    }};
    return rows;
}

// Finds the entry by the address of the variable, not by its colour. Two entries that happen to
// hold the same colour are therefore never mixed up.
uint32_t DefaultColorOf(const uint32_t* Value) {
    for (const TDisplayColorEntry& e : DisplayColorTable())
        if (e.Value == Value)
            return e.Default;
    // A variable that the table does not list yields its present colour, so resetting it changes
    // nothing.
    return *Value;
}

QLabel* AppearanceLabel(QWidget* Parent, const QString& Caption, const QString& Hint = QString()) {
    auto* l = new QLabel(Caption, Parent);
    l->setToolTip(Hint);
    return l;
}

// A transparency group: " Transparent", "semi", "Opaque (255) " under the bar.
QSlider* TransparencyBar(QWidget* Parent, QVBoxLayout* Layout, const char* Name, const QString& Caption) {
    // The group belongs to Parent and the bar to the group, so Qt deletes them with the page and
    // the returned pointer needs no delete.
    auto* group = new QGroupBox(Caption, Parent);
    auto* grid = new QGridLayout(group);
    auto* bar = new QSlider(Qt::Horizontal, group);
    bar->setObjectName(QLatin1String(Name));
    // The range starts at 32, not 0: the faintest setting is 32 / 255, an opacity of about 0.13,
    // so the bar cannot make a window vanish altogether.
    bar->setRange(32, 255);
    // The bar spans all three columns, which lets the captions in the row below sit at its left
    // end, middle and right end.
    grid->addWidget(bar, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(" Transparent"), group), 1, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("semi"), group), 1, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Opaque (255) "), group), 1, 2, Qt::AlignRight);
    Layout->addWidget(group);
    return bar;
}

} // namespace

// A Themes hook takes precedence over the global manager, even when the hook returns null. The
// result can be null, so callers test it before use.
TKTR_ThemeManager* TForm_GlobalSettingsDLG::Themes() const {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    return h.Themes ? h.Themes() : ThemeManager();
}

// Null when there is no theme manager or when its host has no hint window. The hint controls are
// disabled or do nothing in that case.
TFormKTRBaseClass* TForm_GlobalSettingsDLG::HintWindow() const {
    TKTR_ThemeManager* themes = Themes();
    return themes ? themes->Host().HintWindow() : nullptr;
}

// Creates the controls and wires them, but fills in no values; LoadAppearance does that and needs
// the page to be built. The combo boxes and check boxes use activated and clicked, which Qt emits
// for the operator's actions only. The sliders use valueChanged, which also fires when code moves
// them, hence the FAppearanceLoading flag in their handlers.
void TForm_GlobalSettingsDLG::BuildAppearancePage() {
    QWidget* page = TabSheet_EditorSettings_Appearance;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    auto* theme = new QGroupBox(QStringLiteral("Theme"), page);
    auto* themeRow = new QHBoxLayout(theme);
    themeRow->addWidget(new QLabel(QStringLiteral("Load: "), theme));
    ComboBox_Themes = new QComboBox(theme);
    ComboBox_Themes->setObjectName(QStringLiteral("ComboBox_Themes"));
    themeRow->addWidget(ComboBox_Themes, 1);
    Button_Theme_Save = new QPushButton(QStringLiteral("Save..."), theme);
    Button_Theme_Save->setObjectName(QStringLiteral("Button_Theme_Save"));
    Button_Theme_Save->setToolTip(QStringLiteral("Save current settings to (new) theme file..."));
    themeRow->addWidget(Button_Theme_Save);
    left->addWidget(theme);
    connect(ComboBox_Themes, &QComboBox::activated, this, [this] { ComboBox_ThemesSelect(); });
    connect(Button_Theme_Save, &QPushButton::clicked, this, [this] {
        TKTR_ThemeManager* themes = Themes();
        QString file;
        if (themes) {
            const QString start = themes->ThemesFolder() + QStringLiteral("NewTheme");
            // The hook, if set, stands in for the file dialog. Both are given the same suggested
            // name in the themes folder, and an empty result means that no file was chosen.
            file = FDialog->Hooks().SaveThemeFileName
                       ? FDialog->Hooks().SaveThemeFileName(start)
                       : QFileDialog::getSaveFileName(this, QString(), start,
                                                      QStringLiteral("Ini-file (*.ini)"));
        }
        // Called even with an empty name: nothing is saved then, but the list of themes is still
        // brought up to date.
        Button_Theme_SaveClick(file);
    });

    auto* shadows = new QGroupBox(QStringLiteral("Shadows"), page);
    auto* grid = new QGridLayout(shadows);
    CheckBox_WindowShadows = new QCheckBox(QStringLiteral("Shadowed windows"), shadows);
    CheckBox_WindowShadows->setObjectName(QStringLiteral("CheckBox_WindowShadows"));
    CheckBox_HintShadow = new QCheckBox(QStringLiteral("Shadowed hint-window"), shadows);
    CheckBox_HintShadow->setObjectName(QStringLiteral("CheckBox_HintShadow"));
    grid->addWidget(CheckBox_WindowShadows, 0, 0, 1, 2);
    // Row 4 lies between the global bars in rows 1 to 3 and the hint bars in rows 5 to 7.
    grid->addWidget(CheckBox_HintShadow, 4, 0, 1, 2);
    for (size_t i = 0; i < std::size(ShadowBars); ++i) {
        const TShadowBar& b = ShadowBars[i];
        auto* bar = new QSlider(Qt::Horizontal, shadows);
        bar->setObjectName(QLatin1String(b.Name));
        bar->setRange(b.Min, b.Max);
        QLabel* label = AppearanceLabel(shadows, QLatin1String(b.Label),
                                        QStringLiteral("(Double-click to set to default)"));
        // QLabel has no double-click signal, so the event is caught by a filter. AppearanceEvent
        // recognises the label by its pointer in Label_Shadow.
        label->installEventFilter(this);
        // The extra row for hint bars skips the check box in row 4: index 2 is global and goes to
        // row 3, index 3 is a hint bar and goes to row 5.
        const int row = int(i) + (b.Hint ? 2 : 1);
        grid->addWidget(label, row, 0);
        grid->addWidget(bar, row, 1);
        TrackBar_Shadow[i] = bar;
        Label_Shadow[i] = label;
        // Connected after setRange on purpose of order: a new slider stands at 0, and a range
        // starting at 1 moves it to 1 and emits valueChanged. Wired earlier, that move would reach
        // the handler as if the operator had made it.
        connect(bar, &QSlider::valueChanged, this, [this, i] { TrackBar_ShadowChange(int(i)); });
    }
    left->addWidget(shadows);
    connect(CheckBox_WindowShadows, &QCheckBox::clicked, this, [this] {
        // Without a real difference nothing is marked as changed and the active theme is kept.
        if (CheckBox_WindowShadows->isChecked() == ShowKTRFormWindowShadows())
            return;
        // The group is reported before the value is touched, as in the other handlers of this
        // page. "Cancel" puts back only the groups marked this way.
        ImmediateChanged(igAppearance);
        SetShowKTRFormWindowShadows(CheckBox_WindowShadows->isChecked());
        AdaptAllFormShadows();
        LeaveTheme();
    });
    connect(CheckBox_HintShadow, &QCheckBox::clicked, this, [this] {
        // Compares with the hint window's own state, so a click without a hint window, or one that
        // changes nothing, does not mark the group.
        if (TFormKTRBaseClass* hint = HintWindow();
            hint && hint->ShowWindowShadow() != CheckBox_HintShadow->isChecked()) {
            ImmediateChanged(igAppearance);
            hint->SetShowWindowShadow(CheckBox_HintShadow->isChecked());
        }
    });

    auto* style = new QGroupBox(QStringLiteral("Style"), page);
    scComboBox_ApplicationStyle = new QComboBox(style);
    scComboBox_ApplicationStyle->setObjectName(QStringLiteral("scComboBox_ApplicationStyle"));
    (new QVBoxLayout(style))->addWidget(scComboBox_ApplicationStyle);
    left->addWidget(style);
    connect(scComboBox_ApplicationStyle, &QComboBox::activated, this,
            [this] { scComboBox_ApplicationStyleClick(); });

    TrackBar_Transparency_Dialogs = TransparencyBar(page, left, "TrackBar_Transparency_Dialogs",
                                                    QStringLiteral("Transparency of dialogs"));
    TrackBar_Transparency_HintWindow = TransparencyBar(page, left, "TrackBar_Transparency_HintWindow",
                                                       QStringLiteral("Transparency of hint-window"));
    // The filter lets AppearanceEvent see this bar gain and lose the focus.
    TrackBar_Transparency_HintWindow->installEventFilter(this);
    // Both bars share one handler; the flag says which one moved. The connections are made after
    // TransparencyBar has set the range, so the jump from 0 to 32 is not taken for a change.
    connect(TrackBar_Transparency_Dialogs, &QSlider::valueChanged, this,
            [this] { TrackBar_TransparencyChange(false); });
    connect(TrackBar_Transparency_HintWindow, &QSlider::valueChanged, this,
            [this] { TrackBar_TransparencyChange(true); });
    left->addStretch(1);

    auto* colors = new QGroupBox(QStringLiteral("Colors"), page);
    auto* colorGrid = new QGridLayout(colors);
    for (size_t i = 0; i < ColorRows().size(); ++i) {
        const TColorRow& r = ColorRows()[i];
        QLabel* label = AppearanceLabel(colors, QLatin1String(r.Caption));
        label->setObjectName(QLatin1String(r.Label));
        label->installEventFilter(this);
        // The box gets neither its colour nor its change callback here; ShowAppearanceValues sets
        // both.
        auto* box = new TFrame_KTR_ColorBox(colors);
        box->setObjectName(QLatin1String(r.Box));
        colorGrid->addWidget(label, int(i), 0);
        colorGrid->addWidget(box, int(i), 1);
        Label_Color[i] = label;
        Frame_KTR_ColorBox[i] = box;
    }
    right->addWidget(colors);
    right->addStretch(1);
}

// Fills the two lists and then the values. With Showing set it returns at once and leaves the page
// as it is.
void TForm_GlobalSettingsDLG::LoadAppearance(bool Showing) {
    if (Showing)
        return;
    if (TKTR_ThemeManager* themes = Themes()) {
        QStringList names;
        themes->ApplyThemesToStrings(names);
        ComboBox_Themes->clear();
        ComboBox_Themes->addItems(names);
    }
    scComboBox_ApplicationStyle->clear();
    scComboBox_ApplicationStyle->addItems(FDialog->Hooks().StyleNames ? FDialog->Hooks().StyleNames()
                                                                      : StyleManager().StyleNames());
    // Must follow the filling of the style list, because it looks up the current style in it.
    // Filling an empty combo box can also select its first entry, which this call and the next one
    // correct.
    ShowAppearanceValues();
    SelectActiveThemeInList();
}

// Copies the live values into the controls without letting the slider handlers treat that as the
// operator's work. It is used for the first load and again after a theme has been chosen.
void TForm_GlobalSettingsDLG::ShowAppearanceValues() {
    TKTR_ThemeManager* themes = Themes();
    // Moving the bars below would make the theme manager forget its theme.
    const QString active = themes ? themes->ActiveThemeName() : QString();
    // While this is set, TrackBar_ShadowChange and TrackBar_TransparencyChange return at once, so
    // moving the bars writes nothing back.
    FAppearanceLoading = true;
    try {
        if (themes) {
            TThemeManagerHost& host = themes->Host();
            // The slider limits what it is given to its range. A stored transparency of 10 is
            // shown as 32, yet the stored value stays 10 because the handler is held off.
            TrackBar_Transparency_Dialogs->setValue(host.Transparency_Dialogs());
            TrackBar_Transparency_HintWindow->setValue(host.Transparency_HintWindow());
        }
        TFormKTRBaseClass* hint = HintWindow();
        CheckBox_HintShadow->setEnabled(hint != nullptr);
        CheckBox_HintShadow->setChecked(hint && hint->ShowWindowShadow());
        CheckBox_WindowShadows->setChecked(ShowKTRFormWindowShadows());
        TKTRFormShadowSettings global = GlobalShadowSettings();
        // Without a hint window a default set stands in, so the loop below can read all six
        // values; the hint bars are disabled then.
        TKTRFormShadowSettings local = hint ? hint->Local_Shadow_Settings() : TKTRFormShadowSettings{};
        for (size_t i = 0; i < std::size(ShadowBars); ++i) {
            TrackBar_Shadow[i]->setEnabled(!ShadowBars[i].Hint || hint);
            TrackBar_Shadow[i]->setValue(
                ShadowField(ShadowBars[i].Hint ? local : global, ShadowBars[i].Value));
        }
        for (size_t i = 0; i < ColorRows().size(); ++i) {
            TFrame_KTR_ColorBox* box = Frame_KTR_ColorBox[i];
            // The index is captured by value and names the row in ColorRows(), whose variable the
            // callback will write.
            box->OnColorChangeWithinDialogEvent = [this, i](QObject*) {
                ColorPickerButton_DropChanged(int(i));
            };
            box->SetSelectedColor(*ColorRows()[i].Value);
        }
        ApplicationStyleChanged();
    } catch (const std::exception& e) {
        LogSettingsDialogMessage(QStringLiteral("Global settings dialog: showing the appearance failed: ") +
                                 QString::fromUtf8(e.what()));
    }
    // Reached after a logged exception as well. If the flag stayed set, the sliders would be
    // ignored from then on.
    FAppearanceLoading = false;
    if (themes)
        themes->SetActiveThemeName(active);
}

// An empty name, or one that is not in the list, leaves the box without a selection.
// MatchFixedString ignores case, so an active theme "dark" finds the entry "Dark".
void TForm_GlobalSettingsDLG::SelectActiveThemeInList() {
    TKTR_ThemeManager* themes = Themes();
    const QString active = themes ? themes->ActiveThemeName() : QString();
    ComboBox_Themes->setCurrentIndex(
        active.isEmpty() ? -1 : ComboBox_Themes->findText(active, Qt::MatchFixedString));
}

// Selects the current style in the list, ignoring case. Setting the index from code does not emit
// activated, so scComboBox_ApplicationStyleClick is not run by it.
void TForm_GlobalSettingsDLG::ApplicationStyleChanged() {
    scComboBox_ApplicationStyle->setCurrentIndex(
        scComboBox_ApplicationStyle->findText(ApplicationStyleName(), Qt::MatchFixedString));
}

// Called after a single value was changed by hand: the settings no longer match the named theme,
// so both the selection and the manager's active name are dropped.
void TForm_GlobalSettingsDLG::LeaveTheme() {
    ComboBox_Themes->setCurrentIndex(-1);
    if (TKTR_ThemeManager* themes = Themes())
        themes->ActiveThemeNameReset();
}

void TForm_GlobalSettingsDLG::ComboBox_ThemesSelect() {
    TKTR_ThemeManager* themes = Themes();
    if (!themes || ComboBox_Themes->currentIndex() < 0)
        return;
    // Taken as a copy first, since the list may be cleared further down while the name is still
    // needed.
    const QString name = ComboBox_Themes->currentText();
    ImmediateChanged(igAppearance);
    // On failure the list is filled anew from the manager, so that it matches the themes the
    // manager now knows.
    if (!themes->ActivateTheme(name)) {
        ThemeNotLoaded(*themes, name);
        QStringList names;
        themes->ApplyThemesToStrings(names);
        ComboBox_Themes->clear();
        ComboBox_Themes->addItems(names);
    }
    // Run after success and failure alike, so the controls show the values actually in force and
    // the box shows the theme that is really active, not the one clicked.
    ShowAppearanceValues();
    SelectActiveThemeInList();
}

void TForm_GlobalSettingsDLG::Button_Theme_SaveClick(const QString& FileName) {
    TKTR_ThemeManager* themes = Themes();
    if (!themes)
        return;
    // An empty name skips the saving only. A failed save is reported, and the refresh below still
    // takes place.
    if (!FileName.isEmpty() && !themes->SaveTheme(FileName))
        KTRMessageBox(QStringLiteral("The theme could not be saved to:\r\n") + FileName,
                      QStringLiteral("Saving the theme failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
    // The manager's own list has to be updated before the names are taken from it, or a newly
    // saved theme would be absent from the box.
    themes->UpdateThemesList();
    QStringList names;
    themes->ApplyThemesToStrings(names);
    ComboBox_Themes->clear();
    ComboBox_Themes->addItems(names);
    themes->Host().Update_ApplicationThemeSubMenu();
    // Clearing the box lost its selection, so the active theme is looked up again.
    SelectActiveThemeInList();
}

// Runs for each move of a shadow bar, whether by mouse, by key or by a double click on its label.
// It changes one field in a copy of the right set and hands the whole set back, so the other two
// fields keep their values.
void TForm_GlobalSettingsDLG::TrackBar_ShadowChange(int Index) {
    if (FAppearanceLoading)
        return;
    const TShadowBar& b = ShadowBars[size_t(Index)];
    QSlider* bar = TrackBar_Shadow[size_t(Index)];
    TFormKTRBaseClass* hint = HintWindow();
    if (b.Hint && !hint)
        return;
    TKTRFormShadowSettings s = b.Hint ? hint->Local_Shadow_Settings() : GlobalShadowSettings();
    // The reference points into the local copy s; assigning to it below is what prepares s for the
    // setter.
    uint8_t& field = ShadowField(s, b.Value);
    bar->setToolTip(QLatin1String(b.HintPrefix) + QString::number(field));
    // A bar that already agrees with the stored value changes nothing and keeps the theme.
    if (bar->value() == field)
        return;
    // The cast loses nothing, as the bars run from 1 to at most 255.
    field = uint8_t(bar->value());
    ImmediateChanged(igAppearance);
    // The hint window's set concerns one form, so that form alone is adapted. The global set
    // requires all forms to be adapted.
    if (b.Hint) {
        hint->SetLocal_Shadow_Settings(s);
        hint->AdaptShadowForm();
    } else {
        SetGlobalShadowSettings(s);
        AdaptAllFormShadows();
    }
    LeaveTheme();
}

// Stores the new value in the host first and then applies it to open windows as an opacity from 0
// to 1: a bar at 128 gives 128 / 255, about 0.5.
void TForm_GlobalSettingsDLG::TrackBar_TransparencyChange(bool HintWindowBar) {
    if (FAppearanceLoading)
        return;
    TKTR_ThemeManager* themes = Themes();
    if (!themes)
        return;
    TThemeManagerHost& host = themes->Host();
    QSlider* bar = HintWindowBar ? TrackBar_Transparency_HintWindow : TrackBar_Transparency_Dialogs;
    const uint8_t stored = HintWindowBar ? host.Transparency_HintWindow() : host.Transparency_Dialogs();
    bar->setToolTip(QStringLiteral("Alphablend-value: ") + QString::number(stored));
    if (bar->value() == stored)
        return;
    const uint8_t value = uint8_t(bar->value());
    ImmediateChanged(igAppearance);
    if (HintWindowBar) {
        host.SetTransparency_HintWindow(value);
    } else {
        host.SetTransparency_Dialogs(value);
        // The open dialogs that blend take the new value at once.
        for (TFormKTRBaseClass* d : KTRDialogsList())
            d->setWindowOpacity(qreal(value) / 255.0);
    }
    // Read back from the host after the setter, so it is the new value when the hint bar moved and
    // the unchanged one when the dialogs' bar did.
    if (TFormKTRBaseClass* hint = HintWindow())
        hint->setWindowOpacity(qreal(host.Transparency_HintWindow()) / 255.0);
    LeaveTheme();
}

// Writes the chosen colour straight into the global variable of that row. The repaint comes last
// so that the timeline is drawn with the new colour.
void TForm_GlobalSettingsDLG::ColorPickerButton_DropChanged(int Index) {
    ImmediateChanged(igAppearance);
    *ColorRows()[size_t(Index)].Value = Frame_KTR_ColorBox[size_t(Index)]->GetSelectedColor();
    LeaveTheme();
    RepaintTimeline();
}

// The colours are plain variables that tell nobody of a change, so whoever writes them has to call
// this. "Cancel" uses it too.
void TForm_GlobalSettingsDLG::RepaintTimeline() {
    if (TKTR_ThemeManager* themes = Themes()) {
        themes->Host().InvalidateEditor();
        themes->Host().UpdateDGIPFonts();
    }
}

void TForm_GlobalSettingsDLG::scComboBox_ApplicationStyleClick() {
    try {
        TKTR_ThemeManager* themes = Themes();
        // The style is changed only when there is a main window and an entry is selected.
        if (!themes || !themes->Host().MainWindowExists() || scComboBox_ApplicationStyle->currentIndex() < 0)
            return;
        const QString name = scComboBox_ApplicationStyle->currentText();
        // Choosing the style already in use, in whatever letter case, neither marks a change nor
        // leaves the theme.
        if (name.compare(ApplicationStyleName(), Qt::CaseInsensitive) == 0)
            return;
        ImmediateChanged(igAppearance);
        // If setting the style throws, the two calls after it are skipped, so the theme stays
        // active, and the message is logged.
        SetApplicationStyleName(name);
        themes->Host().ForceNeedsUpdateApplicationStyleName(name);
        LeaveTheme();
    } catch (const std::exception& e) {
        LogSettingsDialogMessage(QStringLiteral("Set style exception: ") + QString::fromUtf8(e.what()));
    }
}

// Returns true for a double click on one of the labels, which ends its handling. Focus events are
// acted on but answered with false, so the slider still receives them.
bool TForm_GlobalSettingsDLG::AppearanceEvent(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        // Shadow labels set their bar to its default; the bar does the rest.
        for (size_t i = 0; i < std::size(ShadowBars); ++i)
            if (Watched == Label_Shadow[i]) {
                // setValue emits valueChanged only if the value differs, so a bar already at its
                // default, such as rounding 16, triggers nothing.
                TrackBar_Shadow[i]->setValue(ShadowBars[i].Default);
                return true;
            }
        // Colour labels set their colour to its default (the theme stays).
        for (size_t i = 0; i < ColorRows().size(); ++i)
            if (Watched == Label_Color[i]) {
                uint32_t* value = ColorRows()[i].Value;
                // No slider handler stands behind the colours, so marking the change, updating the
                // box and repainting are all done here.
                ImmediateChanged(igAppearance);
                *value = DefaultColorOf(value);
                Frame_KTR_ColorBox[i]->SetSelectedColor(*value);
                RepaintTimeline();
                return true;
            }
    }
    // The hint window stays visible while its transparency is being set.
    if (Watched == TrackBar_Transparency_HintWindow &&
        (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut))
        if (FDialog->Hooks().SetHintWindowStayVisible)
            FDialog->Hooks().SetHintWindowStayVisible(Event->type() == QEvent::FocusIn);
    return false;
}

} // namespace marlith
