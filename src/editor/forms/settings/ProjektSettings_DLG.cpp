/*
 * Runs the window in which a project's settings are edited. A single dialog object, reached
 * through a few free functions, holds the hooks and the remembered page numbers and creates the
 * window at the first call. Fill copies a settings object into a working copy and into the fields.
 * The handlers keep dependent fields consistent and preview aspect ratios through the hooks.
 * ApplySettings checks the input, writes the fields into the settings object and activates it,
 * while Cancel puts back the previewed values. Calls from IdleAction and refocusing refill the
 * window when another project becomes active, unless edits are pending.
 */
#include "editor/forms/settings/ProjektSettings_DLG.h"

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "devices/DMX_Manager.h"
#include "devices/RS232_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_Keepers.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Export_CopyProject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "editor/forms/settings/Frame_ReservedResourcesManager.h"
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"
#include "scene/Quovanta_GlobalDeviceSettings.h"
#include "ui/forms/controls/Frame_TransparencyControl.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Positions and project lengths count in units of 100 ns, ten million to the second.
constexpr int64_t PositionUnitsPerSecond = 10'000'000;
// Ten seconds, that is 100,000,000 units. CalcProjectLength raises shorter entries to this value.
constexpr int64_t MinProjectLength = 10 * PositionUnitsPerSecond;

// The sample formats of the mixer in the audio engine's order.
constexpr int32_t SampleFormatCount = 4;
// Position of "int16" in ComboBox_Samples, whose index is stored as the sample format.
// ApplySettings falls back to it when the list shows no selection.
constexpr int32_t SampleFormat16bitInt = 3;

// The caption at one position belongs to the pair of rates at the same position in
// SpeedPresetValues, so both tables must be changed together.
const char* const SpeedPresetTexts[] = {"0..2", "-0.5..2", "-1..2", "-2..2", "-5..5", "-10..10", "-20..20"};
// Minimum and maximum rate as text, ready to be put into the two edit fields. All minima are at
// most 0 and all maxima at least 1, which is what CheckInput demands.
const char* const SpeedPresetValues[][2] = {{"0.000", "2.000"},   {"-0.500", "2.000"}, {"-1.000", "2.000"},
                                            {"-2.000", "2.000"},  {"-5.000", "5.000"}, {"-10.000", "10.000"},
                                            {"-20.000", "20.000"}};

// A "."-decimal number; Ok false when the text is none.
double DotFloat(const QString& Text, double Default, bool* Ok = nullptr) {
    // Text is read in the C locale so that the result does not depend on the user's regional
    // settings. Spaces around the number are allowed.
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    // Infinity and NaN can be parsed as numbers but are refused here like any other invalid text,
    // so callers get a finite value or their own default.
    if (Ok)
        *Ok = ok && std::isfinite(v);
    return ok && std::isfinite(v) ? v : Default;
}

// Rates are written with a dot as decimal separator because DotFloat, which reads the same fields
// back, expects one.
QString RateText(double Value) {
    return FloatToStrDot(float(Value), true, 2);
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(QLatin1String(Name));
    return g;
}

QLabel* NewLabel(QWidget* Parent, const QString& Caption, const QString& Hint = QString()) {
    auto* l = new QLabel(Caption, Parent);
    if (!Hint.isEmpty())
        l->setToolTip(Hint);
    return l;
}

// The range of a numeric entry field.
struct TIntRange {
    int32_t Min = 0, Max = 0, Step = 1;
};
// The range and the last valid value travel with the edit field as dynamic Qt properties, so one
// set of functions serves all integer fields and a range can be replaced while the window is in
// use.
const char* const IntRangeProperty = "marlithIntRange";
const char* const IntValueProperty = "marlithIntValue";

// Gives the range stored at the field. Without a complete entry of three numbers it is the whole
// int32 range, so clamping to it changes nothing that fits into an int32.
TIntRange RangeOf(const QObject* Field) {
    const QVariant v = Field->property(IntRangeProperty);
    const QList<QVariant> l = v.toList();
    if (l.size() != 3)
        return {INT32_MIN, INT32_MAX, 1};
    return {l[0].toInt(), l[1].toInt(), l[2].toInt()};
}

// The single dialog object lives in a function-local static, which is constructed at the first
// call and empty until InitializeProjektSettingsDialog fills it.
std::unique_ptr<TProjektSettingsDialog>& DialogObject() {
    static std::unique_ptr<TProjektSettingsDialog> Dialog;
    return Dialog;
}

} // namespace

// ------------------------------------------------------------ the dialog

TProjektSettingsDialog::TProjektSettingsDialog(TProjektSettingsDialogHooks AHooks)
    : FHooks(std::move(AHooks)) {
    // The page numbers come from the global settings, with 0, the first page, as default. They are
    // held here and not in the window, so a window created later can start with them.
    const QString section = QLatin1String(SettingsSection);
    Index_SettingsPage = GlobalSettings_ReadInteger(section, QStringLiteral("Index_SettingsPage"), 0);
    Index_DefaultsPage = GlobalSettings_ReadInteger(section, QStringLiteral("Index_DefaultsPage"), 0);
    Index_InformationPage = GlobalSettings_ReadInteger(section, QStringLiteral("Index_InformationPage"), 0);
    Index_ScreenPage = GlobalSettings_ReadInteger(section, QStringLiteral("Index_ScreenPage"), 0);
}

TProjektSettingsDialog::~TProjektSettingsDialog() {
    // The window belongs to its owner; an owner-less one goes with us.
    if (FForm) {
        // A window with an owner can outlive this object. Its methods test this pointer before
        // they use it, and with it cleared they work with empty hooks or return early.
        FForm->AssignedProjektSettingsDialog = nullptr;
        if (!FForm->parent())
            delete FForm.data();
    }
}

// Called from ApplySettings, so the pages shown are remembered after "OK" or "Set" but not when
// the window is left with "Cancel".
void TProjektSettingsDialog::WritePageIndices() {
    const QString section = QLatin1String(SettingsSection);
    GlobalSettings_WriteInteger(section, QStringLiteral("Index_SettingsPage"), Index_SettingsPage);
    GlobalSettings_WriteInteger(section, QStringLiteral("Index_DefaultsPage"), Index_DefaultsPage);
    GlobalSettings_WriteInteger(section, QStringLiteral("Index_InformationPage"), Index_InformationPage);
    GlobalSettings_WriteInteger(section, QStringLiteral("Index_ScreenPage"), Index_ScreenPage);
}

// Shows the window for the given settings and returns without waiting for the user. The result is
// false in every case and does not tell whether anything was or will be applied. A null settings
// object leaves everything as it is.
bool TProjektSettingsDialog::Execute(TProjektSettingsClass* ProjektSettings, const QString& FrontPage) {
    if (!ProjektSettings)
        return false;
    // Minus one stands for a missing hook. The status is read before the window is created and
    // filled, and written back afterwards, so that opening the dialog leaves playback in the state
    // it was in.
    const int status = FHooks.PlaybackStatus ? FHooks.PlaybackStatus() : -1;
    bool justCreated = false;
    // The window is created once and then reused. Later calls refill it, and justCreated tells
    // Fill to restore the remembered pages for a new one.
    if (!FForm) {
        QWidget* owner = FHooks.Owner ? FHooks.Owner() : nullptr;
        FForm = new TForm_ProjektSettingsDialog(this, owner);
        justCreated = true;
    }
    FForm->Fill(ProjektSettings, FrontPage, justCreated);
    if (status >= 0 && FHooks.SetPlaybackStatus)
        FHooks.SetPlaybackStatus(status);
    return false;
}

// Null before InitializeProjektSettingsDialog and after FinalizeProjektSettingsDialog, so callers
// have to test the result.
TProjektSettingsDialog* ProjektSettingsDialog() {
    return DialogObject().get();
}

void InitializeProjektSettingsDialog(TProjektSettingsDialogHooks Hooks) {
    // A second call while the object exists changes nothing, and the hooks passed to it are
    // dropped.
    if (!DialogObject())
        DialogObject() = std::make_unique<TProjektSettingsDialog>(std::move(Hooks));
}

void FinalizeProjektSettingsDialog() {
    DialogObject().reset();
}

// ------------------------------------------------------------ the window

TForm_ProjektSettingsDialog::TForm_ProjektSettingsDialog(TProjektSettingsDialog* Dialog, QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_ProjektSettingsDialog"), Owner,
                     Qt::Dialog | Qt::WindowStaysOnTopHint),
      AssignedProjektSettingsDialog(Dialog), FIProjectSettings(std::make_unique<TProjektSettingsClass>()) {
    // The order of construction matters. The pages create the widgets, FormCreate then fills lists
    // on them, and WatchUserEdits comes last because it connects the children that exist at that
    // moment.
    setWindowTitle(QStringLiteral("Project settings"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // PageClock, PageDVEX and PageDMX are used as indices into this tab control, and the index of
    // the current tab is saved as well. Pages therefore have to be added in this fixed order, and
    // one that is not to be seen is hidden instead of left out.
    PageControl_Settings = new QTabWidget(central);
    PageControl_Settings->setObjectName(QStringLiteral("PageControl_Settings"));
    PageControl_Settings->addTab(CreateScreenPage(), QStringLiteral("Screen"));
    PageControl_Settings->addTab(CreateClockPage(), QStringLiteral("Clock"));
    PageControl_Settings->addTab(CreateSoundPage(), QStringLiteral("Sound"));
    // The D-VEX page stays empty and its tab hidden.
    PageControl_Settings->addTab(new QWidget(PageControl_Settings), QStringLiteral("D-VEX"));
    {
        auto* page = new QWidget(PageControl_Settings);
        auto* l = new QVBoxLayout(page);
        auto* g = NewGroup(page, "GroupBox_DMXOutput", QStringLiteral("DMX output"));
        auto* gl = new QHBoxLayout(g);
        ComboBox_DMXComPort = new QComboBox(g);
        ComboBox_DMXComPort->setObjectName(QStringLiteral("ComboBox_DMXComPort"));
        gl->addWidget(ComboBox_DMXComPort);
        l->addWidget(g);
        l->addStretch(1);
        PageControl_Settings->addTab(page, QStringLiteral("DMX"));
    }
    PageControl_Settings->addTab(CreateDefaultsPage(), QStringLiteral("Defaults"));
    {
        auto* page = new QWidget(PageControl_Settings);
        auto* l = new QVBoxLayout(page);
        auto* g = NewGroup(page, "GroupBox_KTRNETClient", QStringLiteral("KTR-NET Client"));
        auto* gl = new QHBoxLayout(g);
        // This box is stored with the display settings, so FillDisplaySettings and
        // ApplyDisplaySettings handle it although it has a page of its own.
        CheckBox_DownloadOnlyFilesUsedInLocalHeads =
            new QCheckBox(QStringLiteral("Download only files used in local head(s)"), g);
        CheckBox_DownloadOnlyFilesUsedInLocalHeads->setObjectName(
            QStringLiteral("CheckBox_DownloadOnlyFilesUsedInLocalHeads"));
        gl->addWidget(CheckBox_DownloadOnlyFilesUsedInLocalHeads);
        Button_DefKTRNET = new QPushButton(QStringLiteral("Def."), g);
        Button_DefKTRNET->setObjectName(QStringLiteral("Button_DefKTRNET"));
        connect(Button_DefKTRNET, &QPushButton::clicked, this,
                [this] { CheckBox_DownloadOnlyFilesUsedInLocalHeads->setChecked(false); });
        gl->addWidget(Button_DefKTRNET);
        l->addWidget(g);
        l->addStretch();
        PageControl_Settings->addTab(page, QStringLiteral("KTR-NET"));
    }
    PageControl_Settings->addTab(CreateInformationPage(), QStringLiteral("Information"));
    layout->addWidget(PageControl_Settings);

    auto* bottom = new QHBoxLayout();
    Frame_TransparencyControl = new TFrame_TransparencyControl(central);
    bottom->addWidget(Frame_TransparencyControl);
    bottom->addStretch();
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), central);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_OK = new QPushButton(QStringLiteral("OK"), central);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_Set = new QPushButton(QStringLiteral("Set"), central);
    Button_Set->setObjectName(QStringLiteral("Button_Set"));
    Button_Set->setToolTip(QStringLiteral("Activate changed values without leaving dialog"));
    bottom->addWidget(Button_Cancel);
    bottom->addWidget(Button_OK);
    bottom->addWidget(Button_Set);
    layout->addLayout(bottom);
    setCentralWidget(central);

    connect(Button_Cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    // The window stays open when ApplySettings returns false because of invalid input. It closes
    // when the settings object no longer exists, since there is nothing left to apply to.
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        if (ApplySettings())
            close();
    });
    // The result can be ignored here because the window stays open in either case.
    connect(Button_Set, &QPushButton::clicked, this, [this] { ApplySettings(); });
    OnDialogRefocused = [this] { DialogRefocused(); };
    FormCreate();
    WatchUserEdits();
}

TForm_ProjektSettingsDialog::~TForm_ProjektSettingsDialog() = default;

void TForm_ProjektSettingsDialog::FormCreate() {
    // From here on the transparency control acts on this window. Its own widgets are left out of
    // the edit tracking in WatchUserEdits.
    Frame_TransparencyControl->SetAssigned_Form(this);
    for (const char* t : SpeedPresetTexts)
        ComboBox_SpeedPresets->addItem(QLatin1String(t));
    // No preset is selected at first, because the list is a means to fill the two rate fields and
    // does not show their present state.
    ComboBox_SpeedPresets->setCurrentIndex(-1);
    // Both lists use the same table, so the handler AspectRatioPresetChosen can turn an index from
    // either of them into a value.
    for (QComboBox* list : {ComboBox_AspectRatioScreenPresets, ComboBox_AspectRatioProjectPresets}) {
        for (int i = 0; i < AspectRatioPresetCount; ++i)
            list->addItem(AspectRatioPresetName(i));
        list->setCurrentIndex(-1);
    }
}

TMouseUpDownEdit* TForm_ProjektSettingsDialog::NewIntField(QWidget* Parent, const char* Name, int32_t Min,
                                                           int32_t Max, int32_t Step) {
    // Creates an edit field for whole numbers. The text is left alone here. Until SetIntField
    // runs, an empty field counts as its minimum, because that is the value stored with it.
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setProperty(IntRangeProperty, QVariantList{Min, Max, Step});
    e->setProperty(IntValueProperty, Min);
    // Leaving the field brings the text into range. Callers may install another OnExit afterwards,
    // as the fade positions do, but that one then has to call CommitIntField itself.
    e->OnExit = [this, e](QObject*) { CommitIntField(e); };
    return e;
}

// Stores the clamped value both as property and as text. The property is what IntFieldValue falls
// back to when the text is no number. With the range 3 to 20 of Edit_BufferNumber, a value of 25
// is stored and shown as 20.
void TForm_ProjektSettingsDialog::SetIntField(TMouseUpDownEdit* Field, int64_t Value) {
    const TIntRange r = RangeOf(Field);
    // The value is clamped as a 64-bit number before it is narrowed, so a large input ends at the
    // maximum and does not wrap around.
    int32_t v = int32_t(std::clamp<int64_t>(Value, r.Min, r.Max));
    // The buffer size in ms may be 0: the size in bytes counts then.
    if (Field == Edit_BufferSizeMS && Value <= 0)
        v = 0;
    Field->setProperty(IntValueProperty, v);
    Field->SetText(QString::number(v));
}

// Returns a value in range whatever the text is, without changing the field. That is why
// CheckInput has no need to look at the integer fields.
int32_t TForm_ProjektSettingsDialog::IntFieldValue(TMouseUpDownEdit* Field) const {
    const TIntRange r = RangeOf(Field);
    bool ok = false;
    const qlonglong v = Field->text().trimmed().toLongLong(&ok);
    // Empty or unreadable text counts as the last value that was set, not as zero.
    if (!ok)
        return Field->property(IntValueProperty).toInt();
    // Zero lies below the range of this field but has a meaning of its own. An entry of 0 or less
    // gives 0, while 30 is raised to the minimum of 50.
    if (Field == Edit_BufferSizeMS && v <= 0)
        return 0;
    return int32_t(std::clamp<qlonglong>(v, r.Min, r.Max));
}

// Reading clamps the value and writing shows it, so the text then matches what ApplySettings will
// take. A 2 typed into Edit_BufferNumber turns into 3.
void TForm_ProjektSettingsDialog::CommitIntField(TMouseUpDownEdit* Field) {
    SetIntField(Field, IntFieldValue(Field));
}

// ----- pages

QWidget* TForm_ProjektSettingsDialog::CreateClockPage() {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* gSync = NewGroup(page, "GroupBox_Sync", QStringLiteral("Sync"));
    auto* sl = new QVBoxLayout(gSync);
    RadioButton_SyncToSoundcard =
        new QRadioButton(QStringLiteral("Sync to soundcard (standard / recommended)"), gSync);
    RadioButton_SyncToSoundcard->setObjectName(QStringLiteral("RadioButton_SyncToSoundcard"));
    RadioButton_SyncToPCClock =
        new QRadioButton(QStringLiteral("Sync to PC-clock (if no soundcard is installed)"), gSync);
    RadioButton_SyncToPCClock->setObjectName(QStringLiteral("RadioButton_SyncToPCClock"));
    sl->addWidget(RadioButton_SyncToSoundcard);
    sl->addWidget(RadioButton_SyncToPCClock);
    l->addWidget(gSync);

    auto* gLength = NewGroup(page, "GroupBox_ProjectLength", QStringLiteral("Project length"));
    auto* ll = new QHBoxLayout(gLength);
    Edit_ProjectLength = new TMouseUpDownEdit(gLength);
    Edit_ProjectLength->setObjectName(QStringLiteral("Edit_ProjectLength"));
    Edit_ProjectLength->setToolTip(QStringLiteral("Total length of the project"));
    Edit_ProjectLength->OnExit = [this](QObject*) { CalcProjectLength(); };
    // Without mouse tracking Qt sends move events only while a button is held. The event filter
    // needs the plain moves to run CalcProjectLength when the mouse passes over the field.
    Edit_ProjectLength->setMouseTracking(true);
    Edit_ProjectLength->installEventFilter(this);
    ll->addWidget(Edit_ProjectLength);
    l->addWidget(gLength);

    auto* gRate = NewGroup(page, "GroupBox_Playbackrate", QStringLiteral("Playbackrate"));
    auto* rl = new QGridLayout(gRate);
    Edit_PlaybackrateMin = new TMouseUpDownEdit(gRate);
    Edit_PlaybackrateMin->setObjectName(QStringLiteral("Edit_PlaybackrateMin"));
    Edit_PlaybackrateMin->setToolTip(QStringLiteral("The minimum allowed playbackrate. For negative rates "
                                                    "the SOUND Mixer-buffers size is increased to at "
                                                    "least 2000ms "));
    Edit_PlaybackrateMax = new TMouseUpDownEdit(gRate);
    Edit_PlaybackrateMax->setObjectName(QStringLiteral("Edit_PlaybackrateMax"));
    ComboBox_SpeedPresets = new QComboBox(gRate);
    ComboBox_SpeedPresets->setObjectName(QStringLiteral("ComboBox_SpeedPresets"));
    ComboBox_SpeedPresets->setToolTip(QStringLiteral("Select settings from presets-list..."));
    // The signal activated is sent for a choice by the user and not for setCurrentIndex, so
    // clearing the selection in FormCreate does not touch the rates.
    connect(ComboBox_SpeedPresets, qOverload<int>(&QComboBox::activated), this,
            [this](int Index) { SpeedPresetChosen(Index); });
    Edit_BackwardsSpeed = new TMouseUpDownEdit(gRate);
    Edit_BackwardsSpeed->setObjectName(QStringLiteral("Edit_BackwardsSpeed"));
    Edit_SlowmotionSpeed = new TMouseUpDownEdit(gRate);
    Edit_SlowmotionSpeed->setObjectName(QStringLiteral("Edit_SlowmotionSpeed"));
    rl->addWidget(NewLabel(gRate, QStringLiteral("Minimum:")), 0, 0);
    rl->addWidget(Edit_PlaybackrateMin, 0, 1);
    rl->addWidget(NewLabel(gRate, QStringLiteral("..Maximum:")), 0, 2);
    rl->addWidget(Edit_PlaybackrateMax, 0, 3);
    rl->addWidget(ComboBox_SpeedPresets, 0, 4);
    rl->addWidget(NewLabel(gRate, QStringLiteral("Default backwards speed:")), 1, 0, 1, 2);
    rl->addWidget(Edit_BackwardsSpeed, 1, 2);
    rl->addWidget(NewLabel(gRate, QStringLiteral("Default slowmotion speed:")), 2, 0, 1, 2);
    rl->addWidget(Edit_SlowmotionSpeed, 2, 2);
    l->addWidget(gRate);
    l->addStretch();
    return page;
}

QWidget* TForm_ProjektSettingsDialog::CreateSoundPage() {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* gBuf = NewGroup(page, "GroupBox_Buffers", QStringLiteral("Buffers"));
    auto* bl = new QGridLayout(gBuf);
    Edit_BufferNumber = NewIntField(gBuf, "Edit_BufferNumber", 3, 20, 1);
    Edit_BufferNumber->setToolTip(QStringLiteral("Number of buffers for wave playback"));
    // The upper limit is the size that AdjustAllTotalBufferDisplays computes for the longest
    // buffer at the highest listed rate: 192000 Hz times 5000 ms, divided by 1000, times 4 gives
    // 3,840,000.
    Edit_BufferSize = NewIntField(gBuf, "Edit_BufferSize", 4800, 3'840'000, 1000);
    Edit_BufferSize->setToolTip(QStringLiteral("Size of one buffer in bytes (if buffer-ms is zero)"));
    // The range starts at 50, but SetIntField and IntFieldValue let 0 through for this field. They
    // recognise it by its pointer, so the member has to be assigned here.
    Edit_BufferSizeMS = NewIntField(gBuf, "Edit_BufferSizeMS", 50, 5000, 50);
    Edit_BufferSizeMS->setToolTip(QStringLiteral("Size of one buffer in milliseconds. For buffersizes < "
                                                 "2000ms negative playbackrates (Clock) are disabled"));
    Label_BufferTotal = new QLabel(gBuf);
    Label_BufferTotal->setObjectName(QStringLiteral("Label_BufferTotal"));
    // The handlers are installed after all three fields and the label exist, because
    // AdjustAllTotalBufferDisplays reads or writes each of them.
    for (TMouseUpDownEdit* e : {Edit_BufferNumber, Edit_BufferSize, Edit_BufferSizeMS})
        e->OnChange = [this](QObject*) { AdjustAllTotalBufferDisplays(); };
    bl->addWidget(NewLabel(gBuf, QStringLiteral("number:")), 0, 0);
    bl->addWidget(Edit_BufferNumber, 0, 1);
    bl->addWidget(NewLabel(gBuf, QStringLiteral("size (bytes):")), 1, 0);
    bl->addWidget(Edit_BufferSize, 1, 1);
    bl->addWidget(NewLabel(gBuf, QStringLiteral("size (ms):")), 2, 0);
    bl->addWidget(Edit_BufferSizeMS, 2, 1);
    bl->addWidget(NewLabel(gBuf, QStringLiteral("= total (ms):")), 3, 0);
    bl->addWidget(Label_BufferTotal, 3, 1);
    l->addWidget(gBuf);

    auto* row = new QHBoxLayout();
    auto* gCh = NewGroup(page, "GroupBox_Channels", QStringLiteral("Channels"));
    auto* cl = new QHBoxLayout(gCh);
    ComboBox_Channels = new QComboBox(gCh);
    ComboBox_Channels->setObjectName(QStringLiteral("ComboBox_Channels"));
    ComboBox_Channels->addItems(
        {QStringLiteral("2 (Stereo)"), QStringLiteral("6 (5.1)"), QStringLiteral("8 (7.1)")});
    // Any count from 1 to 10 can be typed. The list beside it offers three common ones and goes
    // blank for the others.
    Edit_Channels = NewIntField(gCh, "Edit_Channels", 1, 10, 1);
    Edit_Channels->OnChange = [this](QObject*) { ChannelsChanged(); };
    // The list positions 0, 1 and 2 stand for 2, 6 and 8 channels. ChannelsChanged does the
    // reverse mapping, so the two have to agree.
    connect(ComboBox_Channels, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        static const int channels[] = {2, 6, 8};
        if (Index >= 0 && Index < 3)
            SetIntField(Edit_Channels, channels[Index]);
    });
    cl->addWidget(ComboBox_Channels);
    cl->addWidget(Edit_Channels);
    row->addWidget(gCh);

    auto* gRate = NewGroup(page, "GroupBox_Samplerate", QStringLiteral("Samplerate"));
    auto* srl = new QHBoxLayout(gRate);
    ComboBox_SampleRate = new QComboBox(gRate);
    ComboBox_SampleRate->setObjectName(QStringLiteral("ComboBox_SampleRate"));
    ComboBox_SampleRate->addItems({QStringLiteral("192000"), QStringLiteral("96000"), QStringLiteral("48000"),
                                   QStringLiteral("44100")});
    // The caption of an entry is the rate itself, so a new rate can be added to the list without
    // further code as long as its text is a plain number.
    connect(ComboBox_SampleRate, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        bool ok = false;
        const int rate = ComboBox_SampleRate->itemText(Index).toInt(&ok);
        SetSampleRateDisplay(ok ? rate : 0);
    });
    Edit_SampleRate = new QLineEdit(gRate);
    Edit_SampleRate->setObjectName(QStringLiteral("Edit_SampleRate"));
    connect(Edit_SampleRate, &QLineEdit::editingFinished, this, [this] { SampleRateFieldExit(); });
    srl->addWidget(ComboBox_SampleRate);
    srl->addWidget(Edit_SampleRate);
    srl->addWidget(NewLabel(gRate, QStringLiteral("Hz")));
    row->addWidget(gRate);

    auto* gSamples = NewGroup(page, "GroupBox_Samples", QStringLiteral("Samples"));
    auto* sml = new QHBoxLayout(gSamples);
    ComboBox_Samples = new QComboBox(gSamples);
    ComboBox_Samples->setObjectName(QStringLiteral("ComboBox_Samples"));
    // The order is that of the stored sample format: 0 for float32 up to 3 for int16. Fill and
    // ApplySettings use the list index directly.
    ComboBox_Samples->addItems({QStringLiteral("float32"), QStringLiteral("int32"), QStringLiteral("int24"),
                                QStringLiteral("int16")});
    sml->addWidget(ComboBox_Samples);
    row->addWidget(gSamples);
    l->addLayout(row);

    auto* gAssign =
        NewGroup(page, "GroupBox_AssignWaveplayer", QStringLiteral("Assign waveplayer to all wave-tracks"));
    gAssign->setToolTip(
        QStringLiteral("Assign the selected waveplayer to all wave-tracks.") + QStringLiteral("\r\n") +
        QStringLiteral("If you have only one soundcard installed, do not use multiple waveplayers at "
                       "the same time!"));
    auto* al = new QHBoxLayout(gAssign);
    ComboBox_AssignWaveplayer = new QComboBox(gAssign);
    ComboBox_AssignWaveplayer->setObjectName(QStringLiteral("ComboBox_AssignWaveplayer"));
    // The first entry changes nothing. The others are turned into a player number by subtracting 2
    // in ApplySettings, so their order is fixed.
    ComboBox_AssignWaveplayer->addItems({QStringLiteral("- no changes -"),
                                         QStringLiteral("ALL Waveplayers (A...D)"),
                                         QStringLiteral("Waveplayer A"), QStringLiteral("Waveplayer B"),
                                         QStringLiteral("Waveplayer C"), QStringLiteral("Waveplayer D")});
    al->addWidget(ComboBox_AssignWaveplayer);
    l->addWidget(gAssign);

    auto* gGrid = NewGroup(page, "GroupBox_WaveplayerAssignment", QStringLiteral("Waveplayer assignment"));
    auto* gl = new QVBoxLayout(gGrid);
    // One row for each wave player with its name, the device description and the volume factor. Of
    // these columns only the factor can be edited.
    StringGrid_WaveplayerAssignment = new QTableWidget(WaveMixerPlayerCount, 3, gGrid);
    StringGrid_WaveplayerAssignment->setObjectName(QStringLiteral("StringGrid_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    StringGrid_WaveplayerAssignment->horizontalHeader()->hide();
    StringGrid_WaveplayerAssignment->verticalHeader()->hide();
    // The filter lets the Enter key in the grid apply the settings.
    StringGrid_WaveplayerAssignment->installEventFilter(this);
    // The signal cellChanged is also sent when code sets an item. FillWaveplayerAssignment
    // therefore raises FFillingGrid while it works.
    connect(StringGrid_WaveplayerAssignment, &QTableWidget::cellChanged, this,
            [this](int Row, int Column) { WaveplayerGridEdited(Row, Column); });
    gl->addWidget(StringGrid_WaveplayerAssignment);
    l->addWidget(gGrid);
    return page;
}

QWidget* TForm_ProjektSettingsDialog::CreateScreenPage() {
    // The page is itself a tab control, so its current index is remembered separately from that of
    // the outer one.
    PageControl_Screen = new QTabWidget(this);
    PageControl_Screen->setObjectName(QStringLiteral("PageControl_Screen"));
    PageControl_Screen->addTab(CreateAspectRatioPage(PageControl_Screen), QStringLiteral("Aspect ratio"));
    PageControl_Screen->addTab(CreateVideoPage(PageControl_Screen), QStringLiteral("Video"));
    PageControl_Screen->addTab(CreateEnhancedRenderingPage(PageControl_Screen),
                               QStringLiteral("Enhanced rendering"));
    auto* reserved = new QWidget(PageControl_Screen);
    auto* rl = new QVBoxLayout(reserved);
    GroupBox_ReservedResources = NewGroup(reserved, "GroupBox_ReservedResources", QString());
    GroupBox_ReservedResources->setFlat(true);
    auto* gl = new QVBoxLayout(GroupBox_ReservedResources);
    gl->setContentsMargins(0, 0, 0, 0);
    Frame_ReservedResources = new TFrame_ZRL_D3D_Renderer_ReservedResourcesManager(GroupBox_ReservedResources);
    gl->addWidget(Frame_ReservedResources);
    rl->addWidget(GroupBox_ReservedResources);
    PageControl_Screen->addTab(reserved, QStringLiteral("Reserved resources"));
    return PageControl_Screen;
}

QWidget* TForm_ProjektSettingsDialog::CreateAspectRatioPage(QWidget* Parent) {
    auto* page = new QWidget(Parent);
    auto* l = new QVBoxLayout(page);
    GroupBox_ScreenAspectRatio =
        NewGroup(page, "GroupBox_ScreenAspectRatio", QStringLiteral("Screen aspect ratio"));
    auto* sl = new QVBoxLayout(GroupBox_ScreenAspectRatio);
    Panel_FixedAspectRatio = new QWidget(GroupBox_ScreenAspectRatio);
    Panel_FixedAspectRatio->setObjectName(QStringLiteral("Panel_FixedAspectRatio"));
    auto* fl = new QHBoxLayout(Panel_FixedAspectRatio);
    Edit_AspectRatioScreen = new TMouseUpDownEdit(Panel_FixedAspectRatio);
    Edit_AspectRatioScreen->setObjectName(QStringLiteral("Edit_AspectRatioScreen"));
    // The screen ratio is previewed when the field is left, whereas the project ratio is previewed
    // with each change of its text.
    Edit_AspectRatioScreen->OnExit = [this](QObject*) { ScreenAspectRatioExit(); };
    ComboBox_AspectRatioScreenPresets = new QComboBox(Panel_FixedAspectRatio);
    ComboBox_AspectRatioScreenPresets->setObjectName(QStringLiteral("ComboBox_AspectRatioScreenPresets"));
    fl->addWidget(NewLabel(Panel_FixedAspectRatio, QStringLiteral("Fixed")));
    fl->addWidget(Edit_AspectRatioScreen);
    fl->addWidget(NewLabel(Panel_FixedAspectRatio, QStringLiteral("Presets:")));
    fl->addWidget(ComboBox_AspectRatioScreenPresets);
    sl->addWidget(Panel_FixedAspectRatio);
    CheckBox_AutoCalcAspectRatio = new QCheckBox(QStringLiteral("Variable ( = Screen window width / height)"),
                                                 GroupBox_ScreenAspectRatio);
    CheckBox_AutoCalcAspectRatio->setObjectName(QStringLiteral("CheckBox_AutoCalcAspectRatio"));
    connect(CheckBox_AutoCalcAspectRatio, &QCheckBox::clicked, this, [this] { AutoCalcAspectRatioClick(); });
    sl->addWidget(CheckBox_AutoCalcAspectRatio);
    l->addWidget(GroupBox_ScreenAspectRatio);

    auto* gView =
        NewGroup(page, "GroupBox_ViewScaling", QStringLiteral("View scaling (if Screen-AR <> Device-AR)"));
    auto* vl = new QHBoxLayout(gView);
    CheckBox_TouchFromInside = new QCheckBox(QStringLiteral("Touch from inside"), gView);
    CheckBox_TouchFromInside->setObjectName(QStringLiteral("CheckBox_TouchFromInside"));
    CheckBox_TouchFromOutside = new QCheckBox(QStringLiteral("Touch from outside"), gView);
    CheckBox_TouchFromOutside->setObjectName(QStringLiteral("CheckBox_TouchFromOutside"));
    // These two boxes show one value and its opposite. They are linked by handlers for clicked,
    // which Fill does not trigger with setChecked, so filling the window sends no preview.
    connect(CheckBox_TouchFromInside, &QCheckBox::clicked, this, [this] { TouchFromInsideClick(); });
    connect(CheckBox_TouchFromOutside, &QCheckBox::clicked, this, [this] { TouchFromOutsideClick(); });
    vl->addWidget(CheckBox_TouchFromInside);
    vl->addWidget(CheckBox_TouchFromOutside);
    l->addWidget(gView);

    auto* gProject = NewGroup(page, "GroupBox_ProjectAspectRatio", QStringLiteral("Project aspect ratio"));
    auto* pl = new QGridLayout(gProject);
    Edit_AspectRatioProject = new TMouseUpDownEdit(gProject);
    Edit_AspectRatioProject->setObjectName(QStringLiteral("Edit_AspectRatioProject"));
    Edit_AspectRatioProject->OnChange = [this](QObject*) { ProjectAspectRatioChange(); };
    ComboBox_AspectRatioProjectPresets = new QComboBox(gProject);
    ComboBox_AspectRatioProjectPresets->setObjectName(QStringLiteral("ComboBox_AspectRatioProjectPresets"));
    pl->addWidget(Edit_AspectRatioProject, 0, 0);
    pl->addWidget(NewLabel(gProject, QStringLiteral("Presets:")), 0, 1);
    pl->addWidget(ComboBox_AspectRatioProjectPresets, 0, 2);
    pl->addWidget(
        NewLabel(gProject, QStringLiteral("Project aspect ratio rectangle is always adjusted from TOP to "
                                          "BOTTOM of the screen")),
        1, 0, 1, 3);
    l->addWidget(gProject);

    // One handler serves both lists and tells them apart by the pointer captured here.
    for (QComboBox* list : {ComboBox_AspectRatioScreenPresets, ComboBox_AspectRatioProjectPresets})
        connect(list, qOverload<int>(&QComboBox::activated), this,
                [this, list](int Index) { AspectRatioPresetChosen(list, Index); });

    GroupBox_NewObjectsScaling =
        NewGroup(page, "GroupBox_NewObjectsScaling", QStringLiteral("Scaling for new objects"));
    auto* nl = new QHBoxLayout(GroupBox_NewObjectsScaling);
    CheckBox_NewObjectsTouchFromOutside = new QCheckBox(QStringLiteral("Touch from outside"), GroupBox_NewObjectsScaling);
    CheckBox_NewObjectsTouchFromOutside->setObjectName(QStringLiteral("CheckBox_NewObjectsTouchFromOutside"));
    CheckBox_NewObjectsTouchFromInside = new QCheckBox(QStringLiteral("Touch from inside"), GroupBox_NewObjectsScaling);
    CheckBox_NewObjectsTouchFromInside->setObjectName(QStringLiteral("CheckBox_NewObjectsTouchFromInside"));
    // Either box sets the other to the opposite, so exactly one is checked after any change. The
    // mutual calls end by themselves, because toggled is sent on a real change: checking the first
    // unchecks the second, whose signal then finds the first already checked.
    connect(CheckBox_NewObjectsTouchFromOutside, &QCheckBox::toggled, this,
            [this](bool On) { CheckBox_NewObjectsTouchFromInside->setChecked(!On); });
    connect(CheckBox_NewObjectsTouchFromInside, &QCheckBox::toggled, this,
            [this](bool On) { CheckBox_NewObjectsTouchFromOutside->setChecked(!On); });
    Button_DefNewObjectsScaling = new QPushButton(QStringLiteral("Def."), GroupBox_NewObjectsScaling);
    Button_DefNewObjectsScaling->setObjectName(QStringLiteral("Button_DefNewObjectsScaling"));
    // Checking this box also unchecks the other one through the connection made before.
    connect(Button_DefNewObjectsScaling, &QPushButton::clicked, this,
            [this] { CheckBox_NewObjectsTouchFromInside->setChecked(true); });
    nl->addWidget(CheckBox_NewObjectsTouchFromOutside);
    nl->addWidget(CheckBox_NewObjectsTouchFromInside);
    nl->addWidget(Button_DefNewObjectsScaling);
    l->addWidget(GroupBox_NewObjectsScaling);
    l->addStretch();
    return page;
}

QWidget* TForm_ProjektSettingsDialog::CreateDefaultsPage() {
    PageControl_Defaults = new QTabWidget(this);
    PageControl_Defaults->setObjectName(QStringLiteral("PageControl_Defaults"));

    auto* screen = new QWidget(PageControl_Defaults);
    auto* sl = new QVBoxLayout(screen);
    auto* gTimes =
        NewGroup(screen, "GroupBox_ImageTimes", QStringLiteral("Times for new LoadObject-commands"));
    auto* tl = new QGridLayout(gTimes);
    Edit_ImageFadeTime = NewIntField(gTimes, "Edit_ImageFadeTime", 0, 30000, 100);
    Edit_ImageShowTime = NewIntField(gTimes, "Edit_ImageShowTime", 50, 30000, 100);
    Label_ImageTimeTotal = new QLabel(gTimes);
    Label_ImageTimeTotal->setObjectName(QStringLiteral("Label_ImageTimeTotal"));
    // Both fields contribute to the total, which is recalculated while the user is typing.
    for (TMouseUpDownEdit* e : {Edit_ImageFadeTime, Edit_ImageShowTime})
        e->OnChange = [this](QObject*) { UpdateImageTimeTotal(); };
    Button_DefImageTimes = new QPushButton(QStringLiteral("Def."), gTimes);
    Button_DefImageTimes->setObjectName(QStringLiteral("Button_DefImageTimes"));
    // Takes the global image times from the hook if there is one, otherwise from the media
    // manager. If neither exists it uses 2000 ms each, which gives a total of 6000 ms.
    connect(Button_DefImageTimes, &QPushButton::clicked, this, [this] {
        int32_t fade = 2000, show = 2000;
        if (AssignedProjektSettingsDialog && AssignedProjektSettingsDialog->Hooks().GlobalImageTimes)
            AssignedProjektSettingsDialog->Hooks().GlobalImageTimes(fade, show);
        else if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
            fade = gmm->GlobalSettings.ACC_ImageFadeTime;
            show = gmm->GlobalSettings.ACC_ImageShowTime;
        }
        SetIntField(Edit_ImageFadeTime, fade);
        SetIntField(Edit_ImageShowTime, show);
        UpdateImageTimeTotal();
    });
    tl->addWidget(NewLabel(gTimes, QStringLiteral("Fade")), 0, 0);
    tl->addWidget(Edit_ImageFadeTime, 0, 1);
    tl->addWidget(NewLabel(gTimes, QStringLiteral("ms (for each, fade-up and -down)")), 0, 2);
    tl->addWidget(NewLabel(gTimes, QStringLiteral("Stand")), 1, 0);
    tl->addWidget(Edit_ImageShowTime, 1, 1);
    tl->addWidget(NewLabel(gTimes, QStringLiteral("ms (the gap between fade-up and -down)")), 1, 2);
    tl->addWidget(NewLabel(gTimes, QStringLiteral("= Total")), 2, 0);
    tl->addWidget(Label_ImageTimeTotal, 2, 1);
    tl->addWidget(NewLabel(gTimes, QStringLiteral("ms (= (2 * Fade) + Stand)")), 2, 2);
    tl->addWidget(Button_DefImageTimes, 0, 3);
    sl->addWidget(gTimes);

    auto* gVideo = NewGroup(screen, "GroupBox_VideoLength", QStringLiteral("Length for new videos"));
    auto* vl = new QGridLayout(gVideo);
    CheckBox_FitCommandLengthToVideo =
        new QCheckBox(QStringLiteral("Fit command-length to video-duration"), gVideo);
    CheckBox_FitCommandLengthToVideo->setObjectName(QStringLiteral("CheckBox_FitCommandLengthToVideo"));
    // The field counts minutes, while the settings hold 60000 units to the minute. The conversion
    // takes place where the field is filled and where it is applied.
    Edit_VideoMaxLength = NewIntField(gVideo, "Edit_VideoMaxLength", 1, 1000, 1);
    Button_DefVideoLength = new QPushButton(QStringLiteral("Def."), gVideo);
    Button_DefVideoLength->setObjectName(QStringLiteral("Button_DefVideoLength"));
    // Restores the video length in force at the moment, from the hook or from a copy of the
    // manager's project settings. The values set at the start count when there is neither:
    // 36,000,000 divided by 60000 shows 600 minutes.
    connect(Button_DefVideoLength, &QPushButton::clicked, this, [this] {
        bool fit = true;
        int64_t maxLength = 36'000'000;
        if (AssignedProjektSettingsDialog && AssignedProjektSettingsDialog->Hooks().CurrentVideoLength)
            AssignedProjektSettingsDialog->Hooks().CurrentVideoLength(fit, maxLength);
        else if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
            const TProjectSettings ps = gmm->ProjectSettingsCopy();
            fit = ps.ACC_FitCommandLengthToVideo;
            maxLength = ps.ACC_FitCommandLengthToVideo_MaxLength;
        }
        CheckBox_FitCommandLengthToVideo->setChecked(fit);
        SetIntField(Edit_VideoMaxLength, maxLength / 60000);
    });
    vl->addWidget(CheckBox_FitCommandLengthToVideo, 0, 0, 1, 3);
    vl->addWidget(NewLabel(gVideo, QStringLiteral("Max. length")), 1, 0);
    vl->addWidget(Edit_VideoMaxLength, 1, 1);
    vl->addWidget(NewLabel(gVideo, QStringLiteral("min (Min. length = <Total>)")), 1, 2);
    vl->addWidget(Button_DefVideoLength, 0, 3);
    sl->addWidget(gVideo);

    sl->addWidget(CreateImageSizeGroups(screen));
    sl->addStretch();
    PageControl_Defaults->addTab(screen, QStringLiteral("Screen"));

    auto* audio = new QWidget(PageControl_Defaults);
    auto* al = new QVBoxLayout(audio);
    auto* gAFD = NewGroup(audio, "GroupBox_AutoFade", QStringLiteral("Automatic volume reduction function"));
    auto* fl = new QGridLayout(gAFD);
    // The fade-down positions are zero or negative and the fade-up positions zero or positive, as
    // they are relative to the start and to the end of the source command.
    Edit_AFD_FDStart = NewIntField(gAFD, "Edit_AFD_FDStart", -30000, 0, 100);
    Edit_AFD_FDStart->setToolTip(
        QStringLiteral("Position, where the fade-down starts (relative to the start of the source-command)"));
    Edit_AFD_FDEnd = NewIntField(gAFD, "Edit_AFD_FDEnd", -30000, 0, 100);
    Edit_AFD_FDEnd->setToolTip(
        QStringLiteral("Position, where the fade-down ends (relative to the start of the source-command)"));
    Edit_AFD_FUStart = NewIntField(gAFD, "Edit_AFD_FUStart", 0, 30000, 100);
    Edit_AFD_FUStart->setToolTip(
        QStringLiteral("Position, where the fade-up starts (relative to the end of the source-command)"));
    Edit_AFD_FUEnd = NewIntField(gAFD, "Edit_AFD_FUEnd", 0, 30000, 100);
    Edit_AFD_FUEnd->setToolTip(
        QStringLiteral("Position, where the fade-up ends (relative to the end of the source-command)"));
    // Replaces the OnExit handler that NewIntField installed. AFDPositionExit clamps the value
    // too, and then keeps start and end in order.
    for (TMouseUpDownEdit* e : {Edit_AFD_FDStart, Edit_AFD_FDEnd, Edit_AFD_FUStart, Edit_AFD_FUEnd})
        e->OnExit = [this, e](QObject*) { AFDPositionExit(e); };
    const char* captions[] = {"Down start pos.", "Down end pos.", "Up start pos.", "Up end pos."};
    TMouseUpDownEdit* fields[] = {Edit_AFD_FDStart, Edit_AFD_FDEnd, Edit_AFD_FUStart, Edit_AFD_FUEnd};
    for (int i = 0; i < 4; ++i) {
        fl->addWidget(NewLabel(gAFD, QLatin1String(captions[i]), fields[i]->toolTip()), i, 0);
        fl->addWidget(fields[i], i, 1);
        fl->addWidget(NewLabel(gAFD, QStringLiteral("ms")), i, 2);
    }
    TrackBar_AFDVolume = new QSlider(Qt::Vertical, gAFD);
    TrackBar_AFDVolume->setObjectName(QStringLiteral("TrackBar_AFDVolume"));
    TrackBar_AFDVolume->setToolTip(QStringLiteral("Change volume-level for auto fade down function"));
    TrackBar_AFDVolume->setRange(0, 1024);
    TrackBar_AFDVolume->setTickInterval(1024 / 10);
    TrackBar_AFDVolume->setTickPosition(QSlider::TicksRight);
    // Top of the bar is full level: the position runs the other way.
    TrackBar_AFDVolume->setInvertedAppearance(true);
    // Volume is derived from the slider through GetAutoFadeVolume, never from the raw position.
    // The text field is created below, which is all right because the lambda looks up the member
    // when the slider moves.
    connect(TrackBar_AFDVolume, &QSlider::valueChanged, this,
            [this](int) { Edit_AFDLevel->setText(VolumeToDBStr(GetAutoFadeVolume())); });
    Edit_AFDLevel = new QLineEdit(gAFD);
    Edit_AFDLevel->setObjectName(QStringLiteral("Edit_AFDLevel"));
    Edit_AFDLevel->setReadOnly(true);
    Edit_AFDLevel->setToolTip(QStringLiteral("Level, to which volume will be decreased"));
    Button_AFDLevelUp = new QToolButton(gAFD);
    Button_AFDLevelUp->setArrowType(Qt::UpArrow);
    Button_AFDLevelDown = new QToolButton(gAFD);
    Button_AFDLevelDown->setArrowType(Qt::DownArrow);
    // One step of 1024 for each click. SetAutoFadeVolume clamps, so further clicks at either end
    // have no effect.
    connect(Button_AFDLevelUp, &QToolButton::clicked, this,
            [this] { SetAutoFadeVolume(GetAutoFadeVolume() + 1); });
    connect(Button_AFDLevelDown, &QToolButton::clicked, this,
            [this] { SetAutoFadeVolume(GetAutoFadeVolume() - 1); });
    Button_DefAFD = new QPushButton(QStringLiteral("Def."), gAFD);
    Button_DefAFD->setObjectName(QStringLiteral("Button_DefAFD"));
    // Default reduction to -12 dB: fading down during the second before the source command starts
    // and up again during the second after it ends.
    connect(Button_DefAFD, &QPushButton::clicked, this, [this] {
        SetAutoFadeVolume(DBToVolume(-12));
        SetIntField(Edit_AFD_FDStart, -1000);
        SetIntField(Edit_AFD_FDEnd, 0);
        SetIntField(Edit_AFD_FUStart, 0);
        SetIntField(Edit_AFD_FUEnd, 1000);
    });
    fl->addWidget(NewLabel(gAFD, QStringLiteral("Volume level")), 0, 3);
    fl->addWidget(TrackBar_AFDVolume, 1, 3, 3, 1);
    fl->addWidget(Edit_AFDLevel, 0, 4);
    fl->addWidget(Button_AFDLevelUp, 1, 4);
    fl->addWidget(Button_AFDLevelDown, 2, 4);
    fl->addWidget(Button_DefAFD, 3, 4);
    al->addWidget(gAFD);
    al->addStretch();
    PageControl_Defaults->addTab(audio, QStringLiteral("Audio"));
    return PageControl_Defaults;
}

QWidget* TForm_ProjektSettingsDialog::CreateInformationPage() {
    PageControl_Information = new QTabWidget(this);
    PageControl_Information->setObjectName(QStringLiteral("PageControl_Information"));
    PageControl_Information->setToolTip(QStringLiteral(
        "Shows a list of all commands in this project (including commands of non-visible tracks)"));
    Memo_Files = new QPlainTextEdit(PageControl_Information);
    Memo_Files->setObjectName(QStringLiteral("Memo_Files"));
    Memo_Files->setReadOnly(true);
    Memo_Files->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Files->setToolTip(QStringLiteral("Shows a list of all files used in this project"));
    Memo_Files->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list handed over is the one shown in the memo, split into lines with empty ones left
    // out, and is not collected anew.
    connect(Memo_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& Point) {
        QMenu menu(Memo_Files);
        QAction* copy = menu.addAction(QStringLiteral("Copy project..."));
        if (menu.exec(Memo_Files->mapToGlobal(Point)) != copy || !AssignedProjektSettingsDialog ||
            !AssignedProjektSettingsDialog->Hooks().CopyProject)
            return;
        // The project may have closed while the menu was open.
        if (TProjektSettingsClass* settings = AssignedProjektSettings())
            AssignedProjektSettingsDialog->Hooks().CopyProject(
                settings, Memo_Files->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    });
    PageControl_Information->addTab(Memo_Files, QStringLiteral("Files"));
    StringGrid_Commands = new QTableWidget(1, 4, PageControl_Information);
    StringGrid_Commands->setObjectName(QStringLiteral("StringGrid_Commands"));
    StringGrid_Commands->setHorizontalHeaderLabels({QStringLiteral("Number of commands"),
                                                    QStringLiteral("Command-type"),
                                                    QStringLiteral("Track-type"), QStringLiteral("Address")});
    StringGrid_Commands->verticalHeader()->hide();
    // The table is for reading, since FillInformation rebuilds its contents from the command lists
    // at each filling.
    StringGrid_Commands->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PageControl_Information->addTab(StringGrid_Commands, QStringLiteral("Commands"));
    return PageControl_Information;
}

// ----- filling

QString TForm_ProjektSettingsDialog::TimeText(int64_t Position) const {
    // One branch of the conditional is a temporary, so the result is a temporary as well. The
    // const reference keeps it alive until the end of the method.
    const auto& h = AssignedProjektSettingsDialog ? AssignedProjektSettingsDialog->Hooks()
                                                  : TProjektSettingsDialogHooks{};
    // The hook comes first, then the media manager. The plain conversion at the end needs neither
    // and keeps the text usable without a running engine.
    if (h.PositionToTimeStr)
        return h.PositionToTimeStr(Position);
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->PositionToTimeStr(Position, false);
    return SamplesToZeitFormatStr(Position, int(PositionUnitsPerSecond), ZeitFormatHMSHS, true);
}

void TForm_ProjektSettingsDialog::Fill(TProjektSettingsClass* Settings, const QString& FrontPage,
                                       bool JustCreated) {
    TProjektSettingsDialog* dlg = AssignedProjektSettingsDialog;
    const TProjektSettingsDialogHooks noHooks;
    const TProjektSettingsDialogHooks& h = dlg ? dlg->Hooks() : noHooks;
    // Marks the window as being filled. The ratio handlers return early while this is false, so
    // setting their fields sends no preview to the renderer.
    FExecuting = false;
    // The plain pointer does not own the settings object. The token stored with it expires
    // together with the object, and IdleAction uses that to notice a closed project.
    FAssignedProjektSettings = Settings;
    FAssignedAlive = Settings->AliveToken();
    // The working copy holds the values as they are now. RestorePreviews takes the display values
    // back from it, and the length and the volume factors are edited in it before they are
    // applied.
    FIProjectSettings->CopyDataFrom(*Settings);
    // The manager settings are assigned separately. Afterwards the working copy and the settings
    // share the same objects, so ApplySettings must replace and not modify them.
    FIProjectSettings->DVEXManagerSettings = Settings->DVEXManagerSettings;
    FIProjectSettings->DMXManagerSettings = Settings->DMXManagerSettings;
    // Remembers which project was current at this filling. IdleAction compares it with the current
    // one to find out that the window shows an old project.
    FIMehrSpurProject = h.CurrentProject
                            ? h.CurrentProject()
                            : (GlobalMediaManager() ? GlobalMediaManager()->MehrSpurProjekt() : nullptr);

    // Pages: the remembered ones when the window is new or a front page is
    // asked for; the front page is the last page whose caption holds it.
    if (dlg && (JustCreated || !FrontPage.isEmpty())) {
        // The remembered page is set first and stays when no caption contains the requested text.
        // With several matches the last one wins: a front page "D" would match "D-VEX" and "DMX"
        // but ends at "Defaults".
        PageControl_Settings->setCurrentIndex(dlg->Index_SettingsPage);
        if (!FrontPage.isEmpty())
            for (int i = 0; i < PageControl_Settings->count(); ++i)
                if (PageControl_Settings->tabText(i).contains(FrontPage))
                    PageControl_Settings->setCurrentIndex(i);
        PageControl_Information->setCurrentIndex(dlg->Index_InformationPage);
        PageControl_Screen->setCurrentIndex(dlg->Index_ScreenPage);
        PageControl_Defaults->setCurrentIndex(dlg->Index_DefaultsPage);
    }
    // The device pages stay filled and applied, but their tabs are hidden.
    PageControl_Settings->setTabVisible(PageDVEX, false);
    PageControl_Settings->setTabVisible(PageDMX, false);
    // DMX: the port list, each number tried with a port of its own (messages
    // off, closed again), and the stored number chosen.
    ComboBox_DMXComPort->clear();
    {
        // The probe is local to this block, so it is gone before the window is shown.
        TRS232Manager probe(false);
        probe.DisplayMessages = false;
        // Eleven entries are added, for the numbers 0 to 10 in this order. The list index is
        // therefore the port number itself, which the selection below and ApplySettings rely on.
        for (int32_t n = 0; n <= 10; ++n) {
            // Each number is set while the probe is switched off. Switching it on afterwards tries
            // the port, and the suffix shows that this worked.
            probe.SetEnabled(false);
            probe.SetComNr(n);
            probe.SetEnabled(true);
            ComboBox_DMXComPort->addItem(probe.StringComNr() +
                                         (probe.Enabled() ? QStringLiteral("  --> OK") : QString()));
        }
        probe.SetEnabled(false);
    }
    // Without DMX settings the entry for port 0 is selected. A stored number beyond the list is
    // shown as its last entry.
    const int32_t dmxPort = Settings->DMXManagerSettings ? Settings->DMXManagerSettings->ComNr : 0;
    ComboBox_DMXComPort->setCurrentIndex(std::clamp(dmxPort, 0, ComboBox_DMXComPort->count() - 1));

    // The name stays empty when the settings belong to no timeline, and the title then shows empty
    // brackets.
    QString fileName;
    TMehrSpurProjekt* projekt =
        Settings->FMehrSpurControl ? Settings->FMehrSpurControl->MehrSpurProjekt() : nullptr;
    if (projekt)
        fileName = ExtractFileNameAny(projekt->ProjektDateiName());
    setWindowTitle(QStringLiteral("Project settings [") + fileName + QLatin1Char(']'));

    // Screen and the defaults of new images: the edited object's display
    // settings. With a renderer the aspect ratios are previewed live.
    TProjektScreenValues screen;
    // What counts is whether the hook exists and reports success. Without a renderer the preview
    // handlers skip their calls, while the fields can still be edited and applied.
    FHasRenderer = h.ScreenValues && h.ScreenValues(screen);
    // A settings object of the project model always holds display
    // settings; without them (another class) the window shows defaults.
    const TQuovanta_GlobalDeviceDisplaySettings* display = DisplaySettingsOf(Settings->GlobalDeviceSettings());
    FillDisplaySettings(display ? *display : TQuovanta_GlobalDeviceDisplaySettings());

    // Clock
    // The length in force is the timeline's; an object without timeline
    // keeps its own (never the length of the project filled before).
    FIProjectSettings->ProjectLength = projekt ? projekt->ProjektLength() : Settings->ProjectLength;
    Edit_ProjectLength->SetText(TimeText(Settings->ProjectLength));
    const TProjectSettings& ps = Settings->ProjectSettings;
    // The four rates are shown as text and stay text until ApplySettings. CheckInput has to accept
    // them before they are written.
    Edit_PlaybackrateMin->SetText(RateText(ps.Playbackrate_Min));
    Edit_PlaybackrateMax->SetText(RateText(ps.Playbackrate_Max));
    Edit_BackwardsSpeed->SetText(RateText(ps.Playbackrate_Backwards_Default));
    Edit_SlowmotionSpeed->SetText(RateText(ps.Playbackrate_Vorwards_Slowmotion_Default));
    // Qt does not let the checked button of an exclusive group be unchecked. Exclusiveness is
    // therefore lifted for a moment so that both can be cleared.
    for (QRadioButton* r : {RadioButton_SyncToSoundcard, RadioButton_SyncToPCClock}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    // With any other mode both buttons stay unchecked, and ApplySettings then leaves the stored
    // mode as it is.
    if (ps.SyncMode == SyncTo_SoundCard)
        RadioButton_SyncToSoundcard->setChecked(true);
    else if (ps.SyncMode == SyncTo_PCClock)
        RadioButton_SyncToPCClock->setChecked(true);

    // Sound
    const TWaveMixerSettings& ms = Settings->WaveMixerSettings;
    // The grid edits the factors in the working copy. A first factor of zero is replaced by 1.0
    // there, and the settings object itself keeps its value until it is applied.
    FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr = ms.VolumeFactorForWavePlayerNr;
    if (FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[0] == 0.0)
        FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[0] = 1.0;
    FillWaveplayerAssignment();
    SetIntField(Edit_Channels, ms.Channels);
    ChannelsChanged();
    // An unknown format number shows an empty list. ApplySettings then stores int16.
    ComboBox_Samples->setCurrentIndex(
        ms.BitsPerSampleFormat >= 0 && ms.BitsPerSampleFormat < SampleFormatCount ? ms.BitsPerSampleFormat
                                                                                  : -1);
    // The rate has to be known before the buffer sizes can be converted. It is set here, and the
    // displays are calculated once more after the three buffer fields have their values.
    SetSampleRateDisplay(ms.SampleRate);
    SetIntField(Edit_BufferNumber, ms.BlockAnzahl);
    SetIntField(Edit_BufferSize, ms.BlockSize);
    SetIntField(Edit_BufferSizeMS, ms.BlockSizeMS);
    AdjustAllTotalBufferDisplays();
    ComboBox_AssignWaveplayer->setCurrentIndex(0);

    // Defaults
    SetIntField(Edit_ImageFadeTime, ps.ACC_ImageFadeTime);
    SetIntField(Edit_ImageShowTime, ps.ACC_ImageShowTime);
    CheckBox_FitCommandLengthToVideo->setChecked(ps.ACC_FitCommandLengthToVideo);
    // Whole minutes are shown, so 36,000,000 appears as 600.
    SetIntField(Edit_VideoMaxLength, ps.ACC_FitCommandLengthToVideo_MaxLength / 60000);
    UpdateImageTimeTotal();
    SetAutoFadeVolume(ps.AFD_Volume);
    SetIntField(Edit_AFD_FDStart, ps.AFD_FDStart);
    SetIntField(Edit_AFD_FDEnd, ps.AFD_FDEnd);
    SetIntField(Edit_AFD_FUStart, ps.AFD_FUStart);
    SetIntField(Edit_AFD_FUEnd, ps.AFD_FUEnd);

    FillInformation();

    // Reset after all fields are set, so that a freshly filled window counts as unedited and
    // without preview. From here on the ratio handlers work again.
    FEditsPending = false;
    FPreviewShown = false;
    FExecuting = true;
    // A window that is already visible is just refilled and brought to the front.
    if (isHidden())
        show();
    raise();
    activateWindow();
}

void TForm_ProjektSettingsDialog::FillWaveplayerAssignment() {
    const TProjektSettingsDialogHooks noHooks;
    const TProjektSettingsDialogHooks& h =
        AssignedProjektSettingsDialog ? AssignedProjektSettingsDialog->Hooks() : noHooks;
    QTableWidget* g = StringGrid_WaveplayerAssignment;
    // Setting the items below sends cellChanged. Without this flag WaveplayerGridEdited would
    // write each shown number back into the working copy.
    FFillingGrid = true;
    g->setColumnWidth(0, 70);
    g->setColumnWidth(1, 250);
    g->setColumnWidth(2, 50);
    // The factors of the working copy are the starting point. The hook may overwrite them, and
    // without a hook those of the present mixer replace them if it can hand out its settings.
    std::array<double, WaveMixerPlayerCount> factors =
        FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr;
    if (h.RunningVolumeFactors) {
        h.RunningVolumeFactors(factors);
    } else if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
        if (auto* x = dynamic_cast<TWaveMixerSettingsExchange*>(gmm->WaveMixer()))
            factors = x->GetSettings().VolumeFactorForWavePlayerNr;
    }
    static const char* const rows[] = {"[A]-Main", "[B]", "[C]", "[D]"};
    for (int r = 0; r < WaveMixerPlayerCount; ++r) {
        // The first two columns get items without the editable flag, while the factor keeps the
        // default flags and can be changed in place.
        auto* label = new QTableWidgetItem(QLatin1String(rows[r]));
        label->setFlags(Qt::ItemIsEnabled);
        g->setItem(r, 0, label);
        auto* device = new QTableWidgetItem(h.WavePlayerDescription ? h.WavePlayerDescription(r) : QString());
        device->setFlags(Qt::ItemIsEnabled);
        g->setItem(r, 1, device);
        g->setItem(r, 2, new QTableWidgetItem(QString::number(factors[size_t(r)], 'g', 12)));
    }
    FFillingGrid = false;
}

void TForm_ProjektSettingsDialog::WaveplayerGridEdited(int Row, int Column) {
    // The flag filters out filling, the column test filters out the texts, and the row test
    // protects the array access that follows.
    if (FFillingGrid || Column != 2 || Row < 0 || Row >= WaveMixerPlayerCount)
        return;
    double& f = FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[size_t(Row)];
    // A text that is no number leaves the factor in the working copy as it was. The factor reaches
    // the settings object with the next apply.
    f = DotFloat(StringGrid_WaveplayerAssignment->item(Row, Column)->text(), f);
}

void TForm_ProjektSettingsDialog::FillInformation() {
    const TProjektSettingsDialogHooks noHooks;
    const TProjektSettingsDialogHooks& h =
        AssignedProjektSettingsDialog ? AssignedProjektSettingsDialog->Hooks() : noHooks;
    QStringList files;
    // The file list comes from the hook or from the timeline of the assigned settings. It stays
    // empty when there is no such timeline, and the memo is then cleared.
    if (h.UsedFileNames)
        files = h.UsedFileNames(AssignedProjektSettings());
    else if (AssignedProjektSettings() && AssignedProjektSettings()->FMehrSpurControl)
        if (TMehrSpurProjekt* p = AssignedProjektSettings()->FMehrSpurControl->MehrSpurProjekt())
            files = CollectProjectFileNames(*p);
    Memo_Files->setPlainText(files.join(QLatin1Char('\n')));
    std::vector<TProjektSettingsDialogHooks::TCommandRow> rows;
    if (h.CommandSummary) {
        rows = h.CommandSummary();
    } else if (TGlobalMediaManager* gmm = GlobalMediaManager()) {
        // One row per command list with commands, read under shared access
        // so no command changes meanwhile.
        TCommandListmanager* m = gmm->CommandListManager();
        // The manager can refuse access, and the table then stays empty. Each successful entry
        // needs the matching leave call with the same argument, so nothing may return from inside
        // this block.
        if (m && m->Enter_CS_CommandListManager(false)) {
            TCommandListSearchStruct search;
            // The search structure carries the position from one call to the next. Lists without
            // commands or without a command class are passed over.
            for (TCommandList* l = m->FindFirstCommandList(search); l; l = m->FindNextCommandList(search))
                if (l->GetCommandCount() > 0 && l->CommandClass())
                    rows.push_back({l->GetCommandCount(), l->CommandClass()->CommandName(),
                                    l->CommandClass()->CommandSpurTypInfo(), l->CommandAddress()});
            m->Leave_CS_CommandListManager(false);
        }
    }
    StringGrid_Commands->clearContents();
    // At least one row remains, empty if there are no commands. The old contents are cleared
    // before, so nothing is left from the project shown earlier.
    StringGrid_Commands->setRowCount(std::max<int>(1, int(rows.size())));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& row = rows[size_t(r)];
        StringGrid_Commands->setItem(r, 0, new QTableWidgetItem(QString::number(row.Count)));
        StringGrid_Commands->setItem(r, 1, new QTableWidgetItem(row.CommandName));
        StringGrid_Commands->setItem(r, 2, new QTableWidgetItem(QStringLiteral("on ") + row.SpurTypInfo));
        StringGrid_Commands->setItem(r, 3, new QTableWidgetItem(QString::number(row.Address)));
    }
}

// ----- handlers

void TForm_ProjektSettingsDialog::CalcProjectLength() {
    // Starts from the last valid length, which therefore survives when the text cannot be read as
    // a time.
    int64_t value = FIProjectSettings->ProjectLength;
    if (TimeTextToValue(value, int(PositionUnitsPerSecond), Edit_ProjectLength->text(), false))
        FIProjectSettings->ProjectLength = value;
    // The limits apply to an unreadable text as well, as the kept value passes through them too.
    // An entry of 3 seconds becomes 10 seconds.
    FIProjectSettings->ProjectLength =
        std::clamp<int64_t>(FIProjectSettings->ProjectLength, MinProjectLength, MaxZeitValue);
    // Replacing the text moves the cursor, and this method also runs while the mouse moves over
    // the field. The cursor is put back where it was, or to the end if the new text is shorter.
    const int caret = Edit_ProjectLength->cursorPosition();
    Edit_ProjectLength->setText(SamplesToZeitFormatStr(FIProjectSettings->ProjectLength,
                                                       int(PositionUnitsPerSecond), ZeitFormatHMSHS, true));
    Edit_ProjectLength->setCursorPosition(std::min<int>(caret, int(Edit_ProjectLength->text().size())));
}

void TForm_ProjektSettingsDialog::AdjustAllTotalBufferDisplays() {
    // The method keeps the two ways of giving the buffer size consistent. It has to run after any
    // change of the rate, the number or either size.
    const int64_t number = IntFieldValue(Edit_BufferNumber);
    const int64_t sizeMS = IntFieldValue(Edit_BufferSizeMS);
    int64_t total = 0;
    // A size in ms rules: the byte field is then locked and shows the derived value.
    if (sizeMS > 0) {
        // The total is the length of all buffers together, for example 4 buffers of 500 ms give
        // 2000 ms.
        total = number * sizeMS;
        Edit_BufferSize->setEnabled(false);
        // Four bytes are counted for each sample, independent of the chosen channels and format.
        // At 48000 Hz, 500 ms are 24000 samples and so 96000 bytes. The product is formed with 64
        // bits, and SetIntField clamps the result to the range of the field.
        SetIntField(Edit_BufferSize, int64_t(FSampleRate) * sizeMS / 1000 * 4);
    } else {
        const int64_t bytes = IntFieldValue(Edit_BufferSize);
        // The reverse calculation: 96000 bytes are 24000 samples, at 48 samples per ms this gives
        // 500 ms, times the number of buffers. The length of one buffer is rounded before it is
        // multiplied. A rate of zero or less gives 0 and avoids the division.
        total =
            FSampleRate > 0 ? std::llround(double(bytes / 4) / (double(FSampleRate) / 1000.0)) * number : 0;
        Edit_BufferSize->setEnabled(true);
    }
    Label_BufferTotal->setText(QString::number(total));
}

// The one place where the rate in use, its text, the selected preset and the buffer displays are
// changed together. FSampleRate is what ApplySettings stores.
void TForm_ProjektSettingsDialog::SetSampleRateDisplay(int32_t SampleRate) {
    FSampleRate = SampleRate;
    Edit_SampleRate->setText(QString::number(SampleRate));
    // The list goes blank when the rate is none of its entries. With 44100 the last one is
    // selected, with 22050 none.
    int preset = -1;
    for (int i = 0; i < ComboBox_SampleRate->count(); ++i)
        if (ComboBox_SampleRate->itemText(i).toInt() == SampleRate)
            preset = i;
    ComboBox_SampleRate->setCurrentIndex(preset);
    AdjustAllTotalBufferDisplays();
}

// Runs when editing ends and again from ApplySettings, so a rate that is still being typed is
// taken over too.
void TForm_ProjektSettingsDialog::SampleRateFieldExit() {
    // A text that is no integer keeps the rate shown before.
    bool ok = false;
    const int rate = Edit_SampleRate->text().trimmed().toInt(&ok);
    SetSampleRateDisplay(ok ? rate : FSampleRate);
}

void TForm_ProjektSettingsDialog::ChannelsChanged() {
    const int32_t ch = IntFieldValue(Edit_Channels);
    // Counts without an entry of their own, such as 4, leave the list blank while the number field
    // keeps them.
    ComboBox_Channels->setCurrentIndex(ch == 2 ? 0 : ch == 6 ? 1 : ch == 8 ? 2 : -1);
}

void TForm_ProjektSettingsDialog::SpeedPresetChosen(int Index) {
    // The index comes from the list, which FormCreate fills with as many captions as there are
    // pairs of values. The test covers -1 as well.
    if (Index < 0 || Index >= int(std::size(SpeedPresetValues)))
        return;
    Edit_PlaybackrateMin->SetText(QLatin1String(SpeedPresetValues[Index][0]));
    Edit_PlaybackrateMax->SetText(QLatin1String(SpeedPresetValues[Index][1]));
}

void TForm_ProjektSettingsDialog::SetAutoFadeVolume(int32_t Value) {
    const int32_t v = std::clamp<int32_t>(Value, 0, 1024);
    // The slider runs against the volume: full volume 1024 lies at position 0 and silence at 1024.
    // A volume of 256 is thus position 768.
    TrackBar_AFDVolume->setValue(1024 - v);
    // The text is set here as well, because the slider sends valueChanged only if its position
    // really changes. Full volume on a new slider, already at 0, would otherwise leave the text
    // empty.
    Edit_AFDLevel->setText(VolumeToDBStr(v));
}

// Undoes the reversal made in SetAutoFadeVolume. Code that needs the level has to go through this
// method.
int32_t TForm_ProjektSettingsDialog::GetAutoFadeVolume() const {
    return 1024 - TrackBar_AFDVolume->value();
}

void TForm_ProjektSettingsDialog::AFDPositionExit(TMouseUpDownEdit* Field) {
    // Both values have to be in range before they are compared, since the correction below copies
    // one field into the other.
    CommitIntField(Field);
    // The end of a fade lies at or behind its start.
    if (Field == Edit_AFD_FDEnd && IntFieldValue(Edit_AFD_FDEnd) < IntFieldValue(Edit_AFD_FDStart))
        SetIntField(Edit_AFD_FDEnd, IntFieldValue(Edit_AFD_FDStart));
    else if (Field == Edit_AFD_FDStart && IntFieldValue(Edit_AFD_FDStart) > IntFieldValue(Edit_AFD_FDEnd))
        SetIntField(Edit_AFD_FDStart, IntFieldValue(Edit_AFD_FDEnd));
    else if (Field == Edit_AFD_FUEnd && IntFieldValue(Edit_AFD_FUEnd) < IntFieldValue(Edit_AFD_FUStart))
        SetIntField(Edit_AFD_FUEnd, IntFieldValue(Edit_AFD_FUStart));
    else if (Field == Edit_AFD_FUStart && IntFieldValue(Edit_AFD_FUStart) > IntFieldValue(Edit_AFD_FUEnd))
        SetIntField(Edit_AFD_FUStart, IntFieldValue(Edit_AFD_FUEnd));
}

void TForm_ProjektSettingsDialog::UpdateImageTimeTotal() {
    // The fade time counts twice, once for the way up and once for the way down. A fade of 2000 ms
    // and a stand of 3000 ms give 7000 ms.
    const int64_t ms = 2 * int64_t(IntFieldValue(Edit_ImageFadeTime)) + IntFieldValue(Edit_ImageShowTime);
    const TProjektSettingsDialogHooks noHooks;
    const TProjektSettingsDialogHooks& h =
        AssignedProjektSettingsDialog ? AssignedProjektSettingsDialog->Hooks() : noHooks;
    if (h.MSToTimeStr)
        Label_ImageTimeTotal->setText(h.MSToTimeStr(ms));
    else if (TGlobalMediaManager* gmm = GlobalMediaManager())
        Label_ImageTimeTotal->setText(gmm->MSToTimeStr(ms));
    else
        Label_ImageTimeTotal->setText(MSToTimeStr_HMSZ(ms));
}

// ----- apply and cancel

bool TForm_ProjektSettingsDialog::CheckInput() {
    // One row for each rate field, with the name and the range wording used in the message.
    // Infinite limits mean that any finite number is accepted.
    const struct {
        TMouseUpDownEdit* Field;
        const char* Name;
        double Min;
        double Max;
        const char* Range;
    } rates[] = {
        {Edit_PlaybackrateMin, "minimum playback rate", -HUGE_VAL, 0.0, " at most 0"},
        {Edit_PlaybackrateMax, "maximum playback rate", 1.0, HUGE_VAL, " at least 1"},
        {Edit_BackwardsSpeed, "default backwards speed", -HUGE_VAL, HUGE_VAL, ""},
        {Edit_SlowmotionSpeed, "default slowmotion speed", -HUGE_VAL, HUGE_VAL, ""},
    };
    // Stops at the first invalid field, so the user sees one message at a time. The method writes
    // to no setting and can be called at any time.
    for (const auto& r : rates) {
        bool ok = false;
        const double v = DotFloat(r.Field->text(), 0.0, &ok);
        // Both conditions are needed, since an unreadable text would give the default 0.0, which
        // lies within the range of some fields.
        if (ok && v >= r.Min && v <= r.Max)
            continue;
        // The page is brought to the front first, because the field to be corrected may be on a
        // page that is not visible and has to receive the focus afterwards.
        PageControl_Settings->setCurrentIndex(PageClock);
        KTRMessageBox(QStringLiteral("The ") + QLatin1String(r.Name) + QStringLiteral(" \"") +
                          r.Field->text().trimmed() + QStringLiteral("\" must be a number") +
                          QLatin1String(r.Range) +
                          QStringLiteral(" (with \".\" as decimal separator).\r\n\r\nNo setting was applied."),
                      QStringLiteral("Invalid setting"), MB_OK | MB_ICONERROR);
        r.Field->setFocus();
        return false;
    }
    return true;
}

bool TForm_ProjektSettingsDialog::ApplySettings() {
    TProjektSettingsClass* S = AssignedProjektSettings();
    // True means that the window may close. Nothing has been written in this case, since there is
    // no settings object to write to.
    if (!S)
        return true;
    // Comes before anything is stopped or written, so a refused input leaves both the running
    // mixer and the settings untouched.
    if (!CheckInput())
        return false;
    const TProjektSettingsDialogHooks noHooks;
    TProjektSettingsDialog* dlg = AssignedProjektSettingsDialog;
    const TProjektSettingsDialogHooks& h = dlg ? dlg->Hooks() : noHooks;
    // The mixer is stopped before its settings are overwritten. The hook replaces the direct
    // access to the media manager.
    if (h.StopWaveMixer)
        h.StopWaveMixer();
    else if (TGlobalMediaManager* gmm = GlobalMediaManager())
        if (TMediaWaveMixer* mixer = gmm->WaveMixer())
            mixer->SetStatus(msStopped);
    // The values as they were before this apply: what differs from them
    // once everything is written marks the project modified.
    TProjektSettingsClass before;
    before.CopyDataFrom(*S);
    // The length and the port number are kept separately, because the comparison of the settings
    // objects does not cover them.
    const int64_t lengthBefore = S->ProjectLength;
    const int32_t dmxPortBefore = S->DMXManagerSettings ? S->DMXManagerSettings->ComNr : -1;

    // The length is taken from the working copy, where CalcProjectLength puts it after checking,
    // and not from the text of the field.
    S->ProjectLength = FIProjectSettings->ProjectLength;
    TProjectSettings& ps = S->ProjectSettings;
    if (RadioButton_SyncToSoundcard->isChecked())
        ps.SyncMode = SyncTo_SoundCard;
    else if (RadioButton_SyncToPCClock->isChecked())
        ps.SyncMode = SyncTo_PCClock;
    // CheckInput has already ensured numbers within these limits. The bounds repeat the rule that
    // a minimum is not above 0 and a maximum not below 1.
    ps.Playbackrate_Min = std::min(0.0, DotFloat(Edit_PlaybackrateMin->text(), 0.0));
    ps.Playbackrate_Max = std::max(1.0, DotFloat(Edit_PlaybackrateMax->text(), 2.0));
    ps.Playbackrate_Backwards_Default = DotFloat(Edit_BackwardsSpeed->text(), 0.0);
    ps.Playbackrate_Vorwards_Slowmotion_Default = DotFloat(Edit_SlowmotionSpeed->text(), 2.0);

    TWaveMixerSettings& ms = S->WaveMixerSettings;
    // Has to run before the fields are read. It takes over a rate still being typed and
    // recalculates the byte size, which is stored a few steps further down.
    SampleRateFieldExit();
    ms.Channels = IntFieldValue(Edit_Channels);
    ms.SampleRate = FSampleRate;
    ms.BlockAnzahl = IntFieldValue(Edit_BufferNumber);
    // Both sizes are stored. A size in ms of 0 says that the one in bytes counts, otherwise the
    // byte value is the one derived from it.
    ms.BlockSizeMS = IntFieldValue(Edit_BufferSizeMS);
    ms.BlockSize = IntFieldValue(Edit_BufferSize);
    const int format = ComboBox_Samples->currentIndex();
    // The list index is the stored format. An empty list, as shown for an unknown number, results
    // in int16.
    ms.BitsPerSampleFormat = format >= 0 && format < SampleFormatCount ? format : SampleFormat16bitInt;
    ms.VolumeFactorForWavePlayerNr = FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr;
    // Index 0 leaves the tracks alone. The others are shifted by 2, so "ALL Waveplayers" gives -1,
    // "Waveplayer A" gives 0 and "Waveplayer D" gives 3. The choice is written to each entry of
    // the track data.
    if (ComboBox_AssignWaveplayer->currentIndex() > 0)
        for (TWaveTrackRec& t : ms.TrackData)
            t.WavePlayerNr = ComboBox_AssignWaveplayer->currentIndex() - 2;

    S->DVEXManagerSettings = FIProjectSettings->DVEXManagerSettings;
    // DMX: the chosen port number; the output state stays as it was.
    if (FIProjectSettings->DMXManagerSettings && ComboBox_DMXComPort->currentIndex() >= 0) {
        // A new object is made because the working copy and the settings share the present one
        // since Fill. Changing the number in place would change it for every holder of that
        // object.
        auto dmx = std::make_shared<TDMXManagerSettings>(*FIProjectSettings->DMXManagerSettings);
        dmx->ComNr = ComboBox_DMXComPort->currentIndex();
        FIProjectSettings->DMXManagerSettings = dmx;
    }
    S->DMXManagerSettings = FIProjectSettings->DMXManagerSettings;

    // Settings without display settings of the expected class skip this part and keep what they
    // have.
    if (TQuovanta_GlobalDeviceDisplaySettings* display = DisplaySettingsOf(S->GlobalDeviceSettings()))
        ApplyDisplaySettings(*display);

    ps.AFD_Volume = GetAutoFadeVolume();
    ps.AFD_FDStart = IntFieldValue(Edit_AFD_FDStart);
    ps.AFD_FDEnd = IntFieldValue(Edit_AFD_FDEnd);
    ps.AFD_FUStart = IntFieldValue(Edit_AFD_FUStart);
    ps.AFD_FUEnd = IntFieldValue(Edit_AFD_FUEnd);
    ps.ACC_ImageFadeTime = IntFieldValue(Edit_ImageFadeTime);
    ps.ACC_ImageShowTime = IntFieldValue(Edit_ImageShowTime);
    ps.ACC_FitCommandLengthToVideo = CheckBox_FitCommandLengthToVideo->isChecked();
    // Converts minutes back into the stored unit, with 64 bits before the multiplication. 600
    // minutes become 36,000,000.
    ps.ACC_FitCommandLengthToVideo_MaxLength = int64_t(IntFieldValue(Edit_VideoMaxLength)) * 60000;

    // (The comparison of the settings leaves out the length, the sample
    // format and the DMX port, which this page sets too.)
    const bool formatChanged = ms.BitsPerSampleFormat != before.WaveMixerSettings.BitsPerSampleFormat;
    // Has to be calculated after the last field is written and before activation. It decides
    // whether the project is marked as changed.
    const bool differed =
        !before.SameDataAs(S) || S->ProjectLength != lengthBefore || formatChanged ||
        (S->DMXManagerSettings ? S->DMXManagerSettings->ComNr : -1) != dmxPortBefore;
    // A new sample format alone would count as nothing to activate: it is
    // put into force all the same (the project stores the mixer's format).
    const bool activated = h.Activate ? h.Activate(S) : S->Activate(formatChanged);
    // If the activation fails, the notifications are left out, but the new values remain in the
    // settings object and the window counts as applied.
    if (activated) {
        if (h.Activated) {
            h.Activated(S, differed);
        } else {
            S->CopyFromGMM(true);
            TGlobalMediaManager* gmm = GlobalMediaManager();
            // An apply without any difference must not mark the project as changed, while the
            // displays and command lists below are refreshed in either case.
            if (differed && gmm && gmm->MehrSpurProjekt())
                gmm->MehrSpurProjekt()->SetProjektChanged();
            ShowModelServices().ProjektChanged_Action(
                S->FMehrSpurControl ? S->FMehrSpurControl->MehrSpurProjekt() : nullptr);
            if (S->FMehrSpurControl)
                S->FMehrSpurControl->TracksDisplaySettings();
            if (gmm && gmm->CommandListManager())
                gmm->CommandListManager()->UpdateLists(true, false);
        }
    }

    // What was applied is what "Cancel" puts back from now on.
    FIProjectSettings->GlobalDeviceSettings()->CopyDataFrom(*S->GlobalDeviceSettings());
    // Nothing is pending any more, so the window may be refilled. With no preview open, closing it
    // does not send the old values to the renderer again.
    FEditsPending = false;
    FPreviewShown = false;

    // The page numbers are taken from the window and saved at once, including those of the inner
    // tab controls.
    if (dlg) {
        dlg->Index_ScreenPage = PageControl_Screen->currentIndex();
        dlg->Index_SettingsPage = PageControl_Settings->currentIndex();
        dlg->Index_InformationPage = PageControl_Information->currentIndex();
        dlg->Index_DefaultsPage = PageControl_Defaults->currentIndex();
        dlg->WritePageIndices();
    }
    return true;
}

void TForm_ProjektSettingsDialog::Cancel() {
    // Runs before the window closes and clears FPreviewShown, so FormClose does not restore a
    // second time.
    RestorePreviews();
    close();
}

bool TForm_ProjektSettingsDialog::FormClose() {
    // Covers the ways of closing other than the button, such as the title bar. After an apply the
    // flag is false and the new values stay in force.
    if (FPreviewShown)
        RestorePreviews();
    return true;
}

void TForm_ProjektSettingsDialog::RestorePreviews() {
    // Takes the previews back to the working copy's values; the settings
    // object stays as it was.
    FPreviewShown = false;
    // Without a renderer no preview was sent, so nothing has to be put back.
    if (FHasRenderer && AssignedProjektSettingsDialog) {
        const TProjektSettingsDialogHooks& h = AssignedProjektSettingsDialog->Hooks();
        // The working copy holds the values of the last filling or the last apply, whichever came
        // later. That is the state to which the picture returns.
        const TQuovanta_GlobalDeviceDisplaySettings* g = DisplaySettingsOf(FIProjectSettings->GlobalDeviceSettings());
        if (g && h.SetAspectRatio_World)
            h.SetAspectRatio_World(g->AspectRatio_Project);
        if (g && h.SetAspectRatio_Screen)
            h.SetAspectRatio_Screen(g->AspectRatio_Screen);
        if (g && h.SetExpandView)
            h.SetExpandView(g->ExpandView);
        if (g && h.SetAutoCalcAspectRatio)
            h.SetAutoCalcAspectRatio(g->AutoCalcAspectRatio);
        // Comes last, after all the values have been put back, so that the renderer starts from
        // the complete set.
        if (h.InitializeRendererIfNeeded)
            h.InitializeRendererIfNeeded();
    }
}

// ----- the aspect-ratio previews

double TForm_ProjektSettingsDialog::AspectRatioPresetValue(int Index) {
    // The order has to match AspectRatioPresetName, since both are addressed with the index of the
    // list. An index outside the table gives 0.0 here and an empty name there.
    static const double values[AspectRatioPresetCount] = {1.0,        1.25, 4.0 / 3.0, 1.5, 1.6,
                                                          16.0 / 9.0, 2.0,  7.0 / 3.0, 3.0};
    return Index >= 0 && Index < AspectRatioPresetCount ? values[Index] : 0.0;
}

QString TForm_ProjektSettingsDialog::AspectRatioPresetName(int Index) {
    static const char* const names[AspectRatioPresetCount] = {
        "1     (1:1 Quadratic)", "1.25  (5:4)", "1.333 (4:3)",  "1.5   (3:2)", "1.6   (16:10)",
        "1.777 (16:9)",          "2     (2:1)", "2.333 (21:9)", "3     (3:1)"};
    return Index >= 0 && Index < AspectRatioPresetCount ? QLatin1String(names[Index]) : QString();
}

void TForm_ProjektSettingsDialog::ScreenAspectRatioExit() {
    // Quiet while the window is being filled and when there is nothing to show the preview. The
    // typed text still counts for a later apply.
    if (!FExecuting || !FHasRenderer || !AssignedProjektSettingsDialog)
        return;
    bool ok = false;
    const double v = DotFloat(Edit_AspectRatioScreen->text(), 0.0, &ok);
    const TProjektSettingsDialogHooks& h = AssignedProjektSettingsDialog->Hooks();
    // A text that is no number is ignored and leaves the picture as it is. ApplyDisplaySettings
    // treats such a text likewise and keeps the stored ratio.
    if (ok && h.SetAspectRatio_Screen) {
        h.SetAspectRatio_Screen(v);
        // Notes that the picture now differs from the settings, so that closing without an apply
        // puts it back.
        FPreviewShown = true;
    }
}

void TForm_ProjektSettingsDialog::ProjectAspectRatioChange() {
    // The same conditions as for the screen ratio. As this runs at each change of the text,
    // intermediate numbers are previewed while the user is typing.
    if (!FExecuting || !FHasRenderer || !AssignedProjektSettingsDialog)
        return;
    bool ok = false;
    const double v = DotFloat(Edit_AspectRatioProject->text(), 0.0, &ok);
    const TProjektSettingsDialogHooks& h = AssignedProjektSettingsDialog->Hooks();
    if (ok && h.SetAspectRatio_World) {
        h.SetAspectRatio_World(v);
        FPreviewShown = true;
    }
}

void TForm_ProjektSettingsDialog::AspectRatioPresetChosen(QComboBox* List, int Index) {
    if (Index < 0 || Index >= AspectRatioPresetCount)
        return;
    // The closed list shows the full name of the chosen preset as its hint.
    List->setToolTip(AspectRatioPresetName(Index));
    if (!FExecuting)
        return;
    const QString text = FloatToStrDot(float(AspectRatioPresetValue(Index)), false, 7);
    // The preset goes into the edit field, because that is what ApplyDisplaySettings reads. The
    // handler is then called directly to show the preview at once.
    if (List == ComboBox_AspectRatioScreenPresets) {
        Edit_AspectRatioScreen->SetText(text);
        ScreenAspectRatioExit();
    } else {
        Edit_AspectRatioProject->SetText(text);
        ProjectAspectRatioChange();
    }
}

void TForm_ProjektSettingsDialog::TouchFromInsideClick() {
    // Qt has already switched the box when clicked arrives, so this is the new state.
    const bool inside = CheckBox_TouchFromInside->isChecked();
    if (FHasRenderer && AssignedProjektSettingsDialog && AssignedProjektSettingsDialog->Hooks().SetExpandView) {
        AssignedProjektSettingsDialog->Hooks().SetExpandView(inside);
        FPreviewShown = true;
    }
    // Programmatic changes send no clicked signal, so the handler of the other box does not run
    // and the value is sent once.
    CheckBox_TouchFromOutside->setChecked(!inside);
}

void TForm_ProjektSettingsDialog::TouchFromOutsideClick() {
    const bool outside = CheckBox_TouchFromOutside->isChecked();
    if (FHasRenderer && AssignedProjektSettingsDialog && AssignedProjektSettingsDialog->Hooks().SetExpandView) {
        // Both boxes control one value, which is true for touching from inside. The state of this
        // box is therefore passed on inverted.
        AssignedProjektSettingsDialog->Hooks().SetExpandView(!outside);
        FPreviewShown = true;
    }
    CheckBox_TouchFromInside->setChecked(!outside);
}

void TForm_ProjektSettingsDialog::AutoCalcAspectRatioClick() {
    const bool autoCalc = CheckBox_AutoCalcAspectRatio->isChecked();
    if (FHasRenderer && AssignedProjektSettingsDialog &&
        AssignedProjektSettingsDialog->Hooks().SetAutoCalcAspectRatio) {
        AssignedProjektSettingsDialog->Hooks().SetAutoCalcAspectRatio(autoCalc);
        FPreviewShown = true;
    }
    // Has to follow the box in each case, with or without renderer, because the fixed ratio has no
    // effect while the variable one is in use.
    UpdateFixedAspectRatioPanel();
    // Back at a fixed ratio, the number in the field is sent again, since the ratio shown until
    // now followed the window.
    if (!autoCalc)
        ScreenAspectRatioExit();
}

void TForm_ProjektSettingsDialog::UpdateFixedAspectRatioPanel() {
    const bool fixed = !CheckBox_AutoCalcAspectRatio->isChecked();
    Panel_FixedAspectRatio->setEnabled(fixed);
    QPalette p = Panel_FixedAspectRatio->palette();
    // The labels inside the panel inherit its palette. They are greyed with a colour of their own
    // and get the application's text colour back when the panel is usable.
    p.setColor(QPalette::WindowText,
               fixed ? QApplication::palette().color(QPalette::WindowText) : QColor(0x80, 0x80, 0x80));
    Panel_FixedAspectRatio->setPalette(p);
}

// ----- idle, refocus, events

void TForm_ProjektSettingsDialog::IdleAction(int64_t IdleTime) {
    // The base class gets its idle time in any case, also when the window is hidden.
    TFormKTRDialog::IdleAction(IdleTime);
    if (!isVisible())
        return;
    const TProjektSettingsDialogHooks noHooks;
    const TProjektSettingsDialogHooks& h =
        AssignedProjektSettingsDialog ? AssignedProjektSettingsDialog->Hooks() : noHooks;
    const int64_t now = h.ProgramClock ? h.ProgramClock() : ProgramClockMS();
    // Limits the checks below to one in 100 ms, however often idle time is reported.
    if (now < FNextCompareSettingsTime)
        return;
    FNextCompareSettingsTime = now + 100;
    TMediaProjekt* current = h.CurrentProject
                                 ? h.CurrentProject()
                                 : (GlobalMediaManager() ? GlobalMediaManager()->MehrSpurProjekt() : nullptr);
    // The token is tested before the pointer is used for anything, since the pointer itself does
    // not show that its object is gone.
    if (FAssignedProjektSettings && FAssignedAlive.expired()) {
        // The project of the settings shown has closed: what was typed for
        // it can no longer be applied. The window shows the active
        // project's settings, or goes when no project is open.
        FAssignedProjektSettings = nullptr;
        // Edits for a closed project are given up here. With the flag still set, the window would
        // hold back later refills for input that can no longer be applied.
        FEditsPending = false;
        FIMehrSpurProject = nullptr;
        // Execute refills the window and assigns the new settings along with their token. A null
        // result also covers a window whose dialog object is gone.
        if (TProjektSettingsClass* settings = ActiveProjektSettings())
            AssignedProjektSettingsDialog->Execute(settings, QString());
        else
            hide();
        return;
    }
    // Another project has become current while the user works elsewhere in the program. As Fill is
    // what updates the remembered project, the test succeeds again at later checks for as long as
    // pending edits prevent the refill.
    if (QApplication::activeWindow() != this && current != FIMehrSpurProject)
        DialogRefocused();
}

TProjektSettingsClass* TForm_ProjektSettingsDialog::ActiveProjektSettings() const {
    // The result is null without a dialog object or without an active timeline control, and
    // callers have to expect that.
    if (!AssignedProjektSettingsDialog)
        return nullptr;
    const TProjektSettingsDialogHooks& h = AssignedProjektSettingsDialog->Hooks();
    if (h.ActiveProjektSettings)
        return h.ActiveProjektSettings();
    TMehrSpurControlView* control = ShowModelServices().MediaManagerMehrSpurControl();
    return control ? control->ProjektSettings() : nullptr;
}

void TForm_ProjektSettingsDialog::DialogRefocused() {
    // A refill would drop what was typed and not yet applied.
    if (!AssignedProjektSettingsDialog || EditsPending())
        return;
    // Execute is called without a front page, so the window keeps its open pages and just gets
    // current values.
    if (TProjektSettingsClass* settings = ActiveProjektSettings())
        AssignedProjektSettingsDialog->Execute(settings, QString());
}

bool TForm_ProjektSettingsDialog::eventFilter(QObject* Watched, QEvent* Event) {
    // The length is checked and written in its normal form as soon as the mouse moves over the
    // field, not just when the field is left.
    if (Watched == Edit_ProjectLength && Event->type() == QEvent::MouseMove)
        CalcProjectLength();
    if (Watched == StringGrid_WaveplayerAssignment && Event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            ApplySettings();
            // The key is used up here, so the grid and the base class do not react to it as well.
            return true;
        }
    }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

void TForm_ProjektSettingsDialog::showEvent(QShowEvent* Event) {
    // The dialog base places the window at the cursor inside its monitor.
    TFormKTRDialog::showEvent(Event);
    raise();
    Button_OK->setFocus();
}

// ----- the display settings of the project

namespace {

// The total buffer length is stored in units of 100 ns but edited in ms, so 100 ms are stored as
// 1,000,000.
constexpr int64_t HundredNsPerMS = 10'000;
// Both indices point into TextureFieldSizeTable, whose order is also that of
// ComboBox_TextureFieldSize.
constexpr int32_t DefaultTextureFieldIndex = 9;
constexpr int32_t SmallestPresetTextureFieldIndex = 4;
// Upper bound for the calculated presets. The larger fixed entry in the list is added separately.
constexpr int32_t PresetSizeLimit = 4096;
constexpr int32_t MaxImageSize = 65535;
constexpr int32_t DefaultMaxImageSize = 8160;

// The position of a name is the number stored in the settings. New techniques belong at the end,
// as any other place would give stored numbers a new meaning.
const char* const FrameBlendingTechniqueNames[] = {"Linear blending",        "Linear, synced to Screen-FPS",
                                                   "Linear, full frame once", "Sinus blending",
                                                   "Sinus, synced to Screen-FPS", "Sinus, full frame once",
                                                   "No blending"};

QCheckBox* NewCheckBox(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* c = new QCheckBox(Caption, Parent);
    c->setObjectName(QLatin1String(Name));
    return c;
}

QPushButton* NewDefButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(QStringLiteral("Def."), Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}

} // namespace

const TProjektSettingsDialogHooks& TForm_ProjektSettingsDialog::DialogHooks() const {
    // The shared empty set lets callers test and call hooks in the same way whether or not the
    // dialog object still exists.
    static const TProjektSettingsDialogHooks noHooks;
    return AssignedProjektSettingsDialog ? AssignedProjektSettingsDialog->Hooks() : noHooks;
}

QWidget* TForm_ProjektSettingsDialog::CreateVideoPage(QWidget* Parent) {
    auto* page = new QWidget(Parent);
    auto* l = new QVBoxLayout(page);
    GroupBox_VideoDirectMode = NewGroup(page, "GroupBox_VideoDirectMode",
                                        QStringLiteral("Direct mode settings (if Multibuffer-engine is OFF)"));
    auto* dl = new QGridLayout(GroupBox_VideoDirectMode);
    dl->addWidget(NewLabel(GroupBox_VideoDirectMode,
                           QStringLiteral("These settings are used when multibuffer-engine is actually not used")),
                  0, 0, 1, 3);
    CheckBox_Video_SyncToDisplayHz = NewCheckBox(GroupBox_VideoDirectMode, "CheckBox_Video_SyncToDisplayHz",
                                                 QStringLiteral("Synchronize videos to vertical retrace"));
    dl->addWidget(CheckBox_Video_SyncToDisplayHz, 1, 0, 1, 3);
    CheckBox_Video_FPSLimiter_Enabled =
        NewCheckBox(GroupBox_VideoDirectMode, "CheckBox_Video_FPSLimiter_Enabled", QStringLiteral("FPS Limiter:"));
    Edit_Video_FPSLimiter_FPS = NewIntField(GroupBox_VideoDirectMode, "Edit_Video_FPSLimiter_FPS", 0, 100, 1);
    Edit_Video_FPSLimiter_FPS->setToolTip(QStringLiteral("FPS while video is loading, not playing"));
    dl->addWidget(CheckBox_Video_FPSLimiter_Enabled, 2, 0);
    dl->addWidget(Edit_Video_FPSLimiter_FPS, 2, 1);
    dl->addWidget(NewLabel(GroupBox_VideoDirectMode, Edit_Video_FPSLimiter_FPS->toolTip(),
                           Edit_Video_FPSLimiter_FPS->toolTip()),
                  2, 2);
    // Holds the address of the member that receives the field, so that a loop can create the three
    // similar rows and still assign each to its own member.
    struct TRow {
        TMouseUpDownEdit** Field;
        const char* Name;
        int32_t Min, Max;
        const char* Caption;
    };
    const TRow rows[] = {
        {&Edit_Video_AutoSyncToVideo_RenderTime, "Edit_Video_AutoSyncToVideo_RenderTime", 0, 100,
         "(ms) Rendering takes longer, or"},
        {&Edit_Video_AutoSyncToVideo_CPUUsagePercent, "Edit_Video_AutoSyncToVideo_CPUUsagePercent", 0, 100,
         "(%) CPU usage is higher"},
        {&Edit_Video_AutoSyncToVideo_NumVideos, "Edit_Video_AutoSyncToVideo_NumVideos", 1, 100,
         "or more videos are loaded, or"},
    };
    // The rows above this one are taken by the label, the synchronisation box and the limiter.
    int row = 3;
    for (const TRow& r : rows) {
        *r.Field = NewIntField(GroupBox_VideoDirectMode, r.Name, r.Min, r.Max, 1);
        (*r.Field)->setToolTip(QLatin1String(r.Caption));
        dl->addWidget(*r.Field, row, 1);
        // The label carries the field's hint.
        dl->addWidget(NewLabel(GroupBox_VideoDirectMode, QLatin1String(r.Caption), (*r.Field)->toolTip()), row, 2);
        ++row;
    }
    Button_DefVideoDirectMode = NewDefButton(GroupBox_VideoDirectMode, "Button_DefVideoDirectMode");
    // Sets the fields only. As with the other "Def." buttons, the values reach the project with
    // the next apply.
    connect(Button_DefVideoDirectMode, &QPushButton::clicked, this, [this] {
        CheckBox_Video_SyncToDisplayHz->setChecked(true);
        CheckBox_Video_FPSLimiter_Enabled->setChecked(false);
        SetIntField(Edit_Video_FPSLimiter_FPS, 30);
        SetIntField(Edit_Video_AutoSyncToVideo_RenderTime, 10);
        SetIntField(Edit_Video_AutoSyncToVideo_CPUUsagePercent, 66);
        SetIntField(Edit_Video_AutoSyncToVideo_NumVideos, 1);
    });
    dl->addWidget(Button_DefVideoDirectMode, 1, 3);
    l->addWidget(GroupBox_VideoDirectMode);

    GroupBox_VideoMultibuffer = NewGroup(page, "GroupBox_VideoMultibuffer",
                                         QStringLiteral("Multibuffer mode (offers frame blending and backwards playback)"));
    auto* ml = new QGridLayout(GroupBox_VideoMultibuffer);
    ml->addWidget(NewLabel(GroupBox_VideoMultibuffer,
                           QStringLiteral("The multibuffer-engine can be enabled and configured per LoadObject-command")),
                  0, 0, 1, 4);
    ml->addWidget(NewLabel(GroupBox_VideoMultibuffer, QStringLiteral("This are default-values for new commands")), 1,
                  0, 1, 4);
    CheckBox_Video_Multibuffer_EnabledByDefault =
        NewCheckBox(GroupBox_VideoMultibuffer, "CheckBox_Video_Multibuffer_EnabledByDefault",
                    QStringLiteral("Use multibuffer engine (by default)"));
    ml->addWidget(CheckBox_Video_Multibuffer_EnabledByDefault, 2, 0, 1, 3);
    // The limits are in ms, from a tenth of a second to 100 seconds.
    Edit_Video_Multibuffer_TotalLength =
        NewIntField(GroupBox_VideoMultibuffer, "Edit_Video_Multibuffer_TotalLength", 100, 100'000, 100);
    ml->addWidget(Edit_Video_Multibuffer_TotalLength, 3, 0);
    ml->addWidget(NewLabel(GroupBox_VideoMultibuffer, QStringLiteral("ms Total buffersize")), 3, 1);
    Edit_Video_Multibuffer_KeepRAMFreeMB =
        NewIntField(GroupBox_VideoMultibuffer, "Edit_Video_Multibuffer_KeepRAMFreeMB", 100, 1000, 100);
    ml->addWidget(Edit_Video_Multibuffer_KeepRAMFreeMB, 4, 0);
    ml->addWidget(NewLabel(GroupBox_VideoMultibuffer, QStringLiteral("mb to keep free")), 4, 1);
    ml->addWidget(NewLabel(GroupBox_VideoMultibuffer, QStringLiteral("Presets:")), 5, 0);
    ComboBox_MultibufferPresets = new QComboBox(GroupBox_VideoMultibuffer);
    ComboBox_MultibufferPresets->setObjectName(QStringLiteral("ComboBox_MultibufferPresets"));
    connect(ComboBox_MultibufferPresets, qOverload<int>(&QComboBox::activated), this,
            [this](int Index) { MultibufferPresetChosen(Index); });
    ml->addWidget(ComboBox_MultibufferPresets, 5, 1, 1, 3);
    ComboBox_FrameBlendingTechnique = new QComboBox(GroupBox_VideoMultibuffer);
    ComboBox_FrameBlendingTechnique->setObjectName(QStringLiteral("ComboBox_FrameBlendingTechnique"));
    ml->addWidget(ComboBox_FrameBlendingTechnique, 6, 0);
    ml->addWidget(NewLabel(GroupBox_VideoMultibuffer, QStringLiteral("frame blending technique")), 6, 1);
    Button_DefVideoMultibuffer = NewDefButton(GroupBox_VideoMultibuffer, "Button_DefVideoMultibuffer");
    connect(Button_DefVideoMultibuffer, &QPushButton::clicked, this, [this] {
        CheckBox_Video_Multibuffer_EnabledByDefault->setChecked(true);
        SetIntField(Edit_Video_Multibuffer_TotalLength, 100);
        SetIntField(Edit_Video_Multibuffer_KeepRAMFreeMB, 500);
        // Index 1 is "Linear, synced to Screen-FPS" in the table of names. FillDisplaySettings has
        // put the names into the list before the button can be used.
        ComboBox_FrameBlendingTechnique->setCurrentIndex(1);
    });
    ml->addWidget(Button_DefVideoMultibuffer, 2, 3);
    l->addWidget(GroupBox_VideoMultibuffer);
    l->addStretch();
    return page;
}

QWidget* TForm_ProjektSettingsDialog::CreateEnhancedRenderingPage(QWidget* Parent) {
    auto* page = new QWidget(Parent);
    auto* l = new QVBoxLayout(page);
    GroupBox_EnhancedRendering =
        NewGroup(page, "GroupBox_EnhancedRendering", QStringLiteral("Enhanced rendering"));
    auto* gl = new QVBoxLayout(GroupBox_EnhancedRendering);
    CheckBox_BackbufferTextureEnabled = NewCheckBox(GroupBox_EnhancedRendering, "CheckBox_BackbufferTextureEnabled",
                                                    QStringLiteral("Draw to backbuffer-texture (allows Motion blur...)"));
    CheckBox_UseShaders =
        NewCheckBox(GroupBox_EnhancedRendering, "CheckBox_UseShaders", QStringLiteral("Use shaders for rendering"));
    CheckBox_CurvilinearProjection =
        NewCheckBox(GroupBox_EnhancedRendering, "CheckBox_CurvilinearProjection",
                    QStringLiteral("Curvilinear projection (for seamless 360° multihead projection)"));
    for (QCheckBox* c : {CheckBox_BackbufferTextureEnabled, CheckBox_UseShaders, CheckBox_CurvilinearProjection})
        gl->addWidget(c);
    l->addWidget(GroupBox_EnhancedRendering);
    l->addStretch();
    return page;
}

QWidget* TForm_ProjektSettingsDialog::CreateImageSizeGroups(QWidget* Parent) {
    auto* box = new QWidget(Parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    GroupBox_MaxImageSize = NewGroup(box, "GroupBox_MaxImageSize", QStringLiteral("Maximum size for new images"));
    auto* il = new QGridLayout(GroupBox_MaxImageSize);
    // The lower limit of 2 holds just until FillMaxImageSizePresets replaces it with one that fits
    // the selected texture field.
    Edit_NewImageMAX_Width = NewIntField(GroupBox_MaxImageSize, "Edit_NewImageMAX_Width", 2, MaxImageSize, 0);
    Edit_NewImageMAX_Height = NewIntField(GroupBox_MaxImageSize, "Edit_NewImageMAX_Height", 2, MaxImageSize, 0);
    il->addWidget(Edit_NewImageMAX_Width, 0, 0);
    il->addWidget(NewLabel(GroupBox_MaxImageSize, QStringLiteral("x")), 0, 1);
    il->addWidget(Edit_NewImageMAX_Height, 0, 2);
    il->addWidget(NewLabel(GroupBox_MaxImageSize, QStringLiteral("(width x height)")), 0, 3);
    ComboBox_MaxImagesizePresets = new QComboBox(GroupBox_MaxImageSize);
    ComboBox_MaxImagesizePresets->setObjectName(QStringLiteral("ComboBox_MaxImagesizePresets"));
    connect(ComboBox_MaxImagesizePresets, qOverload<int>(&QComboBox::activated), this,
            [this](int Index) { MaxImageSizePresetChosen(Index); });
    il->addWidget(ComboBox_MaxImagesizePresets, 0, 4);
    il->addWidget(NewLabel(GroupBox_MaxImageSize, QStringLiteral("Texture field size:")), 1, 0);
    ComboBox_TextureFieldSize = new QComboBox(GroupBox_MaxImageSize);
    ComboBox_TextureFieldSize->setObjectName(QStringLiteral("ComboBox_TextureFieldSize"));
    // One entry for each table row in the same order, so the list index can be stored as the index
    // of the texture field size.
    for (const TZRL_D3DParameter& p : TextureFieldSizeTable)
        ComboBox_TextureFieldSize->addItem(p.Descr);
    // The presets and the smallest allowed image size both depend on the field size, so they are
    // rebuilt after each choice.
    connect(ComboBox_TextureFieldSize, qOverload<int>(&QComboBox::activated), this,
            [this](int) { FillMaxImageSizePresets(); });
    il->addWidget(ComboBox_TextureFieldSize, 1, 1, 1, 3);
    CheckBox_NewImageCOMPRESSED = NewCheckBox(GroupBox_MaxImageSize, "CheckBox_NewImageCOMPRESSED",
                                              QStringLiteral("Use compressed textures (if available)"));
    il->addWidget(CheckBox_NewImageCOMPRESSED, 2, 0, 1, 4);
    Button_DefMaxImageSize = NewDefButton(GroupBox_MaxImageSize, "Button_DefMaxImageSize");
    // Setting the list index by code does not send activated. The presets and limits are therefore
    // rebuilt by an explicit call, after the new index is in place.
    connect(Button_DefMaxImageSize, &QPushButton::clicked, this, [this] {
        SetIntField(Edit_NewImageMAX_Width, DefaultMaxImageSize);
        SetIntField(Edit_NewImageMAX_Height, DefaultMaxImageSize);
        ComboBox_TextureFieldSize->setCurrentIndex(DefaultTextureFieldIndex);
        CheckBox_NewImageCOMPRESSED->setChecked(false);
        FillMaxImageSizePresets();
    });
    il->addWidget(Button_DefMaxImageSize, 2, 4);
    l->addWidget(GroupBox_MaxImageSize);

    GroupBox_RendertargetSize =
        NewGroup(box, "GroupBox_RendertargetSize", QStringLiteral("Default rendertarget size"));
    auto* rl = new QGridLayout(GroupBox_RendertargetSize);
    CheckBox_RendertargetSize_OfBackbuffer =
        NewCheckBox(GroupBox_RendertargetSize, "CheckBox_RendertargetSize_OfBackbuffer", QStringLiteral("Same as screen"));
    connect(CheckBox_RendertargetSize_OfBackbuffer, &QCheckBox::toggled, this,
            [this] { UpdateRendertargetSizeEnabled(); });
    Edit_RendertargetSize_Width = NewIntField(GroupBox_RendertargetSize, "Edit_RendertargetSize_Width", 1, 16384, 1);
    Edit_RendertargetSize_Height = NewIntField(GroupBox_RendertargetSize, "Edit_RendertargetSize_Height", 1, 16384, 1);
    rl->addWidget(CheckBox_RendertargetSize_OfBackbuffer, 0, 0, 1, 3);
    rl->addWidget(Edit_RendertargetSize_Width, 1, 0);
    rl->addWidget(NewLabel(GroupBox_RendertargetSize, QStringLiteral("x")), 1, 1);
    rl->addWidget(Edit_RendertargetSize_Height, 1, 2);
    Button_DefRendertargetSize = NewDefButton(GroupBox_RendertargetSize, "Button_DefRendertargetSize");
    connect(Button_DefRendertargetSize, &QPushButton::clicked, this, [this] {
        CheckBox_RendertargetSize_OfBackbuffer->setChecked(true);
        SetIntField(Edit_RendertargetSize_Width, 1920);
        SetIntField(Edit_RendertargetSize_Height, 1080);
        // The signal toggled is not sent if the box was checked before, so the state of the two
        // fields is updated explicitly.
        UpdateRendertargetSizeEnabled();
    });
    rl->addWidget(Button_DefRendertargetSize, 0, 3);
    l->addWidget(GroupBox_RendertargetSize);
    return box;
}

void TForm_ProjektSettingsDialog::UpdateRendertargetSizeEnabled() {
    // A size of its own makes sense only when the screen size is not used. The locked fields keep
    // their numbers, which are stored all the same.
    const bool own = !CheckBox_RendertargetSize_OfBackbuffer->isChecked();
    Edit_RendertargetSize_Width->setEnabled(own);
    Edit_RendertargetSize_Height->setEnabled(own);
}

// Rebuilds the list from the selected texture field and adapts the limits of the width and height
// fields. It needs a valid list index, so the texture list must be filled and set before.
void TForm_ProjektSettingsDialog::FillMaxImageSizePresets() {
    ComboBox_MaxImagesizePresets->clear();
    ComboBox_MaxImagesizePresets->addItem(QStringLiteral("Select..."));
    // The second entry offers the size stored in the settings object, not the one in the fields,
    // as a way back to it. It is missing when there is no such object.
    const TQuovanta_GlobalDeviceDisplaySettings* g =
        AssignedProjektSettings() ? DisplaySettingsOf(AssignedProjektSettings()->GlobalDeviceSettings()) : nullptr;
    if (g)
        ComboBox_MaxImagesizePresets->addItem(QString::number(g->NewImageMAX_Width) + QLatin1Char('x') +
                                              QString::number(g->NewImageMAX_Height));
    ComboBox_MaxImagesizePresets->addItem(QStringLiteral("65535x65535"));
    ComboBox_MaxImagesizePresets->addItem(QStringLiteral("4096x4096"));
    // Smaller fields are not offered for presets and are raised to this index. No selection, -1,
    // is raised too, so the table access below gets a valid index.
    if (ComboBox_TextureFieldSize->currentIndex() < SmallestPresetTextureFieldIndex)
        ComboBox_TextureFieldSize->setCurrentIndex(SmallestPresetTextureFieldIndex);
    const int32_t field = TextureFieldSizeTable[size_t(ComboBox_TextureFieldSize->currentIndex())].Param;
    // A texture field holds its size less a border of one pixel each side;
    // the multiples stay below the largest preset.
    const int32_t step = field - 2;
    // With a field of 512, the step is 510 and k runs from 1 to 7, because 4096 / 512 is 8. The
    // entries then go from 510x510 to 3570x3570. Fields larger than half the limit give no entry.
    for (int32_t k = 1; k < PresetSizeLimit / field; ++k)
        ComboBox_MaxImagesizePresets->addItem(QString::number(k * step) + QLatin1Char('x') + QString::number(k * step));
    ComboBox_MaxImagesizePresets->setCurrentIndex(0);
    for (TMouseUpDownEdit* e : {Edit_NewImageMAX_Width, Edit_NewImageMAX_Height}) {
        // An image must be able to fill at least one field, so the step becomes the new minimum.
        // The present number is written back at once to bring it into the new range: with a step
        // of 510, a width of 300 becomes 510.
        e->setProperty(IntRangeProperty, QVariantList{step, MaxImageSize, 0});
        SetIntField(e, IntFieldValue(e));
    }
}

void TForm_ProjektSettingsDialog::MaxImageSizePresetChosen(int Index) {
    if (Index < 0)
        return;
    // The size is read from the caption itself. Entries can therefore be added freely as long as
    // they contain the numbers.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QRegularExpressionMatchIterator it = digits.globalMatch(ComboBox_MaxImagesizePresets->itemText(Index));
    // This is the case for "Select...", which leaves both fields alone.
    if (!it.hasNext())
        return;
    const int64_t width = it.next().captured().toLongLong();
    // A caption with a single number counts as a square. SetIntField then clamps both to the
    // limits of the texture field in use.
    const int64_t height = it.hasNext() ? it.next().captured().toLongLong() : width;
    SetIntField(Edit_NewImageMAX_Width, width);
    SetIntField(Edit_NewImageMAX_Height, height);
}

void TForm_ProjektSettingsDialog::MultibufferPresetChosen(int Index) {
    int64_t total = 0;
    int64_t offset = 0;
    // An index without values changes nothing. Of the two numbers returned, the total length is
    // the one taken into the window.
    if (!MultibufferPresetValues(Index, total, offset))
        return;
    // The field is left alone if it already shows this length.
    if (IntFieldValue(Edit_Video_Multibuffer_TotalLength) != total)
        SetIntField(Edit_Video_Multibuffer_TotalLength, total);
}

// Mirrors ApplyDisplaySettings, so a new setting needs a line in both. It works during Fill, with
// the preview handlers switched off.
void TForm_ProjektSettingsDialog::FillDisplaySettings(const TQuovanta_GlobalDeviceDisplaySettings& G) {
    Edit_AspectRatioScreen->SetText(FloatToStrDot(G.AspectRatio_Screen, false, 7));
    Edit_AspectRatioProject->SetText(FloatToStrDot(G.AspectRatio_Project, false, 7));
    CheckBox_AutoCalcAspectRatio->setChecked(G.AutoCalcAspectRatio);
    // One stored value controls both boxes. They are set one by one because their link reacts to
    // clicks and not to setChecked.
    CheckBox_TouchFromInside->setChecked(G.ExpandView);
    CheckBox_TouchFromOutside->setChecked(!G.ExpandView);
    UpdateFixedAspectRatioPanel();
    CheckBox_BackbufferTextureEnabled->setChecked(G.BackbufferTextureEnabled);
    CheckBox_UseShaders->setChecked(G.UseShaders);
    CheckBox_CurvilinearProjection->setChecked(G.CurvilinearProjection);
    CheckBox_DownloadOnlyFilesUsedInLocalHeads->setChecked(G.DownloadOnlyFilesUsedInLocalHeads);
    CheckBox_NewObjectsTouchFromOutside->setChecked(G.NewImageTouchFromOutside);
    CheckBox_NewObjectsTouchFromInside->setChecked(!G.NewImageTouchFromOutside);

    // The frame edits a copy of the edited object's entries.
    FProjectReservedList = std::make_unique<TZRLReservedTextureOrSurfaceList>();
    // The list is a new object for each filling, so entries from the project shown before cannot
    // remain. The frame works on it by pointer, so this window has to keep it for as long as it is
    // assigned.
    ReservedListFromSettings(G, *FProjectReservedList);
    Frame_ReservedResources->SetAssigned_ReservedTextureOrSurfaceList(FProjectReservedList.get());

    // An earlier filling may have raised the minimum to the step of another texture field. It is
    // lowered first so that the stored size is not clamped to a limit that belongs to the previous
    // project.
    for (TMouseUpDownEdit* e : {Edit_NewImageMAX_Width, Edit_NewImageMAX_Height})
        e->setProperty(IntRangeProperty, QVariantList{2, MaxImageSize, 0});
    SetIntField(Edit_NewImageMAX_Width, G.NewImageMAX_Width);
    SetIntField(Edit_NewImageMAX_Height, G.NewImageMAX_Height);
    // An index outside the table is brought to its nearest end. It has to be set before the
    // presets are filled, because they are calculated from it.
    ComboBox_TextureFieldSize->setCurrentIndex(
        std::clamp<int32_t>(G.DEF_ImageTextureSize_Index, 0, int32_t(TextureFieldSizeTable.size()) - 1));
    FillMaxImageSizePresets();
    CheckBox_NewImageCOMPRESSED->setChecked(G.NewImageCOMPRESSED);
    const QSize viewport = DialogHooks().UsedViewportSize ? DialogHooks().UsedViewportSize() : QSize();
    CheckBox_RendertargetSize_OfBackbuffer->setText(QStringLiteral("Same as screen (") +
                                                    QString::number(viewport.width()) + QLatin1Char('x') +
                                                    QString::number(viewport.height()) + QLatin1Char(')'));
    CheckBox_RendertargetSize_OfBackbuffer->setChecked(G.DEF_RendertargetSize_OfBackbuffer);
    SetIntField(Edit_RendertargetSize_Width, G.DEF_RendertargetSize_Width);
    SetIntField(Edit_RendertargetSize_Height, G.DEF_RendertargetSize_Height);
    // Called directly since the box may have had this state before, in which case it sends no
    // signal.
    UpdateRendertargetSizeEnabled();

    CheckBox_Video_Multibuffer_EnabledByDefault->setChecked(G.Video_Multibuffer_EnabledByDefault);
    // The stored length divided by 10,000 gives ms, so 1,000,000 is shown as 100.
    SetIntField(Edit_Video_Multibuffer_TotalLength, G.Video_Multibuffer_TotalLength / HundredNsPerMS);
    SetIntField(Edit_Video_Multibuffer_KeepRAMFreeMB, G.Video_Multibuffer_KeepRAMFreeMB);
    ComboBox_FrameBlendingTechnique->clear();
    for (const char* name : FrameBlendingTechniqueNames)
        ComboBox_FrameBlendingTechnique->addItem(QLatin1String(name));
    // An unknown technique is shown as no selection. ApplyDisplaySettings then keeps the stored
    // number and does not replace it.
    ComboBox_FrameBlendingTechnique->setCurrentIndex(
        G.Video_Multibuffer_FrameBlendingTechnique >= 0 &&
                G.Video_Multibuffer_FrameBlendingTechnique < int32_t(std::size(FrameBlendingTechniqueNames))
            ? G.Video_Multibuffer_FrameBlendingTechnique
            : -1);
    // The preset list is rebuilt at each filling and starts without a selection, since it only
    // serves to fill the length field.
    ComboBox_MultibufferPresets->clear();
    ComboBox_MultibufferPresets->addItems(MultibufferPresetTexts());
    ComboBox_MultibufferPresets->setCurrentIndex(-1);
    CheckBox_Video_SyncToDisplayHz->setChecked(G.Video_SyncToDisplayHz);
    CheckBox_Video_FPSLimiter_Enabled->setChecked(G.Video_FPSLimiter_Enabled);
    SetIntField(Edit_Video_FPSLimiter_FPS, G.Video_FPSLimiter_FPS);
    SetIntField(Edit_Video_AutoSyncToVideo_RenderTime, G.Video_AutoSyncToVideo_RenderTime);
    SetIntField(Edit_Video_AutoSyncToVideo_CPUUsagePercent, G.Video_AutoSyncToVideo_CPUUsagePercent);
    SetIntField(Edit_Video_AutoSyncToVideo_NumVideos, G.Video_AutoSyncToVideo_NumVideos);
}

void TForm_ProjektSettingsDialog::ApplyDisplaySettings(TQuovanta_GlobalDeviceDisplaySettings& G) {
    // One box is enough, as the other shows the opposite.
    G.ExpandView = CheckBox_TouchFromInside->isChecked();
    // The present ratio is the default, so a text that is no number leaves it unchanged. Ratios
    // need no entry in CheckInput for this reason.
    G.AspectRatio_Screen = float(DotFloat(Edit_AspectRatioScreen->text(), G.AspectRatio_Screen));
    G.AspectRatio_Project = float(DotFloat(Edit_AspectRatioProject->text(), G.AspectRatio_Project));
    G.AutoCalcAspectRatio = CheckBox_AutoCalcAspectRatio->isChecked();
    G.BackbufferTextureEnabled = CheckBox_BackbufferTextureEnabled->isChecked();
    G.UseShaders = CheckBox_UseShaders->isChecked();
    G.CurvilinearProjection = CheckBox_CurvilinearProjection->isChecked();
    G.NewImageMAX_Width = IntFieldValue(Edit_NewImageMAX_Width);
    G.NewImageMAX_Height = IntFieldValue(Edit_NewImageMAX_Height);
    // FillMaxImageSizePresets has raised the index to at least 4 after each filling and each
    // choice, so a smaller stored index is replaced by an apply.
    G.DEF_ImageTextureSize_Index = ComboBox_TextureFieldSize->currentIndex();
    G.NewImageCOMPRESSED = CheckBox_NewImageCOMPRESSED->isChecked();
    G.NewImageTouchFromOutside = CheckBox_NewObjectsTouchFromOutside->isChecked();
    G.DownloadOnlyFilesUsedInLocalHeads = CheckBox_DownloadOnlyFilesUsedInLocalHeads->isChecked();
    G.SetDEF_RendertargetSize_OfBackbuffer(CheckBox_RendertargetSize_OfBackbuffer->isChecked());
    G.SetDEF_RendertargetSize_Width(IntFieldValue(Edit_RendertargetSize_Width));
    G.SetDEF_RendertargetSize_Height(IntFieldValue(Edit_RendertargetSize_Height));
    G.Video_Multibuffer_EnabledByDefault = CheckBox_Video_Multibuffer_EnabledByDefault->isChecked();
    // Widened to 64 bits before the multiplication: the largest entry of 100,000 ms gives
    // 1,000,000,000 units.
    G.Video_Multibuffer_TotalLength = int64_t(IntFieldValue(Edit_Video_Multibuffer_TotalLength)) * HundredNsPerMS;
    G.Video_Multibuffer_KeepRAMFreeMB = IntFieldValue(Edit_Video_Multibuffer_KeepRAMFreeMB);
    if (ComboBox_FrameBlendingTechnique->currentIndex() >= 0)
        G.Video_Multibuffer_FrameBlendingTechnique = ComboBox_FrameBlendingTechnique->currentIndex();
    G.Video_SyncToDisplayHz = CheckBox_Video_SyncToDisplayHz->isChecked();
    G.Video_FPSLimiter_Enabled = CheckBox_Video_FPSLimiter_Enabled->isChecked();
    G.Video_FPSLimiter_FPS = IntFieldValue(Edit_Video_FPSLimiter_FPS);
    G.Video_AutoSyncToVideo_RenderTime = IntFieldValue(Edit_Video_AutoSyncToVideo_RenderTime);
    G.Video_AutoSyncToVideo_CPUUsagePercent = IntFieldValue(Edit_Video_AutoSyncToVideo_CPUUsagePercent);
    G.Video_AutoSyncToVideo_NumVideos = IntFieldValue(Edit_Video_AutoSyncToVideo_NumVideos);

    // The reserved resources: the frame writes its copy back when it
    // differs; a changed list asks the renderer for a new initialisation.
    Frame_ReservedResources->Update_Assigned_ReservedTextureOrSurfaceList();
    // Must follow the update of the frame, which puts the edited entries into this list first.
    // From the list they go on into the settings.
    if (FProjectReservedList)
        ReservedListToSettings(*FProjectReservedList, G);
    // The flag is read before the list is assigned anew below. It tells that the entries were
    // changed, and the text names the reason for the renderer.
    if (Frame_ReservedResources->FShouldReInitRenderer && DialogHooks().ForceReInitializeRenderer)
        DialogHooks().ForceReInitializeRenderer(QStringLiteral("Update reserved resources"));
    // Attached again to what the project now holds, so the page keeps
    // showing the list and a further edit starts a new change.
    Frame_ReservedResources->SetAssigned_ReservedTextureOrSurfaceList(nullptr);
    // Detaching with null first and attaching afterwards makes the frame take the list up again
    // although the pointer is the same.
    Frame_ReservedResources->SetAssigned_ReservedTextureOrSurfaceList(FProjectReservedList.get());
}

void TForm_ProjektSettingsDialog::WatchUserEdits() {
    // Only what the user does counts: these signals are not sent when the
    // window is filled.
    // The window's transparency and its three buttons edit no setting.
    auto mark = [this] { FEditsPending = true; };
    // The test covers the transparency control and everything inside it, as its fields and buttons
    // are found by the search below too.
    auto edits = [this](QWidget* W) {
        return W != Button_OK && W != Button_Set && W != Button_Cancel && W != Frame_TransparencyControl &&
               !Frame_TransparencyControl->isAncestorOf(W);
    };
    // Only widgets that exist now are connected. Fields created later would not mark the window as
    // edited.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (edits(e))
            connect(e, &QLineEdit::textEdited, this, mark);
    // This also covers the "Def." and arrow buttons. They change fields by code, which sends no
    // signal for typed text, so the click itself has to count as the edit.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (edits(b))
            connect(b, &QAbstractButton::clicked, this, mark);
    for (QComboBox* c : findChildren<QComboBox*>())
        if (edits(c))
            connect(c, qOverload<int>(&QComboBox::activated), this, mark);
    // A slider reports actions of the user separately from value changes, so SetAutoFadeVolume
    // during a filling does not count.
    for (QSlider* sl : findChildren<QSlider*>())
        if (edits(sl))
            connect(sl, &QSlider::actionTriggered, this, mark);
}

// Decides whether a refill may replace the contents of the window. The reserved resources frame
// keeps its own flag for changed entries, so both have to be asked.
bool TForm_ProjektSettingsDialog::EditsPending() const {
    return FEditsPending || Frame_ReservedResources->FShouldReInitRenderer;
}

} // namespace marlith
