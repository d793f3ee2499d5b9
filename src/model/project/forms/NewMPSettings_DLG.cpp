/*
 * Asks the user for the track counts of a new project and hands the answers to the project code.
 * Initialize_NewMPSettings_DLG creates one answer object and installs NewMPSettingsAsk as the
 * callback. That callback runs Execute, which builds a fresh form, shows it modally and, after OK,
 * reads the spin boxes into the object's fields; CopyTo then writes them to the caller's settings.
 * Limits are worked out while each form is built, mostly from the registered command classes. The
 * callback needs the object, so shutdown removes the callback first.
 */
#include "model/project/forms/NewMPSettings_DLG.h"

#include "core/Global_StartupManager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Registry.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

namespace marlith {

namespace {

// Sole owner of the answer object; null before Initialize_NewMPSettings_DLG and after
// Finalize_NewMPSettings_DLG, which NewMPSettingsAsk treats like a cancelled question.
std::unique_ptr<TNewMPSettingsDLG> NewMPSettingsInstance;

// The number of addresses of a command class (its highest address + 1); the
// class's known answer while its unit has not registered it.
int32_t NewMPAddressCount(int32_t ClassID, int32_t Known) {
    TCommandClass cls = CommandClassFromID(ClassID, nullptr);
    // Addresses count from 0, so a highest address of 7 gives 8 tracks. Known is used only when
    // the lookup finds no class.
    return cls ? cls->MAXAddress() + 1 : Known;
}

// Class IDs of the command classes whose address ranges limit the counts.
constexpr int32_t NewMPWaveCommandID = 3;
constexpr int32_t NewMPControlCommandID = 9;
constexpr int32_t NewMPDVEXCommandID = 5;
constexpr int32_t NewMPDMXCommandID = 88;
// A fixed limit: unlike the other counts, this one is not derived from a command class.
constexpr int32_t NewMPMaxQuovantaObjectTracks = 300;
const char* const NewMPTrackHint = "Speaker-support-track (for comments and pauses...";

// Builds one row of image, range label and spin box. The reference parameters fill the form's own
// pointers, while the group box owns the widgets as their Qt parent, so nothing has to be deleted
// by hand.
QGroupBox* NewMPGroup(QWidget* Parent, const QString& Name, const QString& Caption, QLabel*& Image,
                      QLabel*& Label, QSpinBox*& Spin, const QString& LabelName, const QString& SpinName) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* row = new QHBoxLayout(box);
    Image = new QLabel(box);
    Image->setFixedSize(32, 32);
    Label = new QLabel(box);
    Label->setObjectName(LabelName);
    Spin = new QSpinBox(box);
    Spin->setObjectName(SpinName);
    row->addWidget(Image);
    row->addWidget(Label, 1);
    row->addWidget(Spin);
    return box;
}

void NewMPSetRange(QSpinBox* Spin, QLabel* Label, int32_t Maximum, int32_t Start) {
    // The range must come before the value, because QSpinBox clamps a value to its current range.
    // With Maximum 1 and Start 2 the box shows 1 and the label reads "(0..1)".
    Spin->setRange(0, Maximum);
    Spin->setValue(Start);
    Label->setText(QStringLiteral("(0..") + QString::number(Maximum) + QLatin1Char(')'));
}

// The callback the project calls. On false Settings is left untouched, so the caller's own values
// survive a cancel.
bool NewMPSettingsAsk(TNewMPSettings& Settings) {
    TNewMPSettingsDLG* dialog = NewMPSettingsDLG();
    if (!dialog || !dialog->Execute())
        return false;
    dialog->CopyTo(Settings);
    return true;
}

} // namespace

TForm_NewMPSettingsDLG::TForm_NewMPSettingsDLG(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_NewMPSettingsDLG"), Owner) {
    setWindowTitle(QStringLiteral("Tracks"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // Only a local receives this image label, because the form keeps no member for it; the group
    // box still owns it.
    QLabel* dvexImage = nullptr;
    GroupBox_AnzDVEXTracks = NewMPGroup(
        central, QStringLiteral("GroupBox_AnzDVEXTracks"), QStringLiteral("Projector / D-VEX-tracks"),
        dvexImage, Label_Number_DVEXTracks, SpinEdit_NDVEXTracks, QStringLiteral("Label_Number_DVEXTracks"),
        QStringLiteral("SpinEdit_NDVEXTracks"));
    GroupBox_AnzWaveTracks =
        NewMPGroup(central, QStringLiteral("GroupBox_AnzWaveTracks"), QStringLiteral("Audio / Wave-tracks"),
                   Image_Track_Wave, Label_Number_WaveTracks, SpinEdit_NAudioTracks,
                   QStringLiteral("Label_Number_WaveTracks"), QStringLiteral("SpinEdit_NAudioTracks"));
    Image_Track_Wave->setToolTip(QStringLiteral("Wave-track to playback and mix audio"));
    GroupBox_AnzControlTracks =
        NewMPGroup(central, QStringLiteral("GroupBox_AnzControlTracks"), QStringLiteral("Control-tracks"),
                   Image_Track_Control, Label_Number_ControlTracks, SpinEdit_NControlTrack,
                   QStringLiteral("Label_Number_ControlTracks"), QStringLiteral("SpinEdit_NControlTrack"));
    Image_Track_Control->setToolTip(QLatin1String(NewMPTrackHint));
    Panel_Quovanta = new QWidget(central);
    Panel_Quovanta->setObjectName(QStringLiteral("Panel_Quovanta"));
    auto* quovantaLayout = new QVBoxLayout(Panel_Quovanta);
    quovantaLayout->setContentsMargins(0, 0, 0, 0);
    GroupBox_AnzQuovantaObjectTracks =
        NewMPGroup(Panel_Quovanta, QStringLiteral("GroupBox_AnzQuovantaObjectTracks"),
                   QStringLiteral("quovanta-object-tracks"), Image_Track_QuovantaObject,
                   Label_Number_QuovantaObjectTracks, SpinEdit_NQuovantaObjectTracks,
                   QStringLiteral("Label_Number_QuovantaObjectTracks"),
                   QStringLiteral("SpinEdit_NQuovantaObjectTracks"));
    Image_Track_QuovantaObject->setToolTip(QLatin1String(NewMPTrackHint));
    quovantaLayout->addWidget(GroupBox_AnzQuovantaObjectTracks);
    GroupBox_AnzDMXTracks =
        NewMPGroup(central, QStringLiteral("GroupBox_AnzDMXTracks"), QStringLiteral("DMX-tracks"),
                   Image_Track_DMX, Label_Number_DMXTracks, SpinEdit_NDMXTracks,
                   QStringLiteral("Label_Number_DMXTracks"), QStringLiteral("SpinEdit_NDMXTracks"));
    Panel_OK_CANCEL = new QWidget(central);
    Panel_OK_CANCEL->setObjectName(QStringLiteral("Panel_OK_CANCEL"));
    auto* buttons = new QHBoxLayout(Panel_OK_CANCEL);
    buttons->addStretch(1);
    Button_OK = new QPushButton(QStringLiteral("OK"), Panel_OK_CANCEL);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    buttons->addWidget(Button_OK);
    // The order of this list is the order of the groups from top to bottom. The casts give the
    // braced list one common element type.
    for (QWidget* w :
         {static_cast<QWidget*>(GroupBox_AnzDVEXTracks), static_cast<QWidget*>(GroupBox_AnzWaveTracks),
          static_cast<QWidget*>(GroupBox_AnzControlTracks), Panel_Quovanta,
          static_cast<QWidget*>(GroupBox_AnzDMXTracks), Panel_OK_CANCEL})
        layout->addWidget(w);
    setCentralWidget(central);
    // Execute accepts the answers only for this result, so mrOk is set nowhere but here.
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    // Has to come last: FormCreate uses the spin boxes, the labels and the central widget made
    // above.
    FormCreate();
}

TForm_NewMPSettingsDLG::~TForm_NewMPSettingsDLG() = default;

void TForm_NewMPSettingsDLG::FormCreate() {
    NewMPSetRange(SpinEdit_NDVEXTracks, Label_Number_DVEXTracks, NewMPAddressCount(NewMPDVEXCommandID, 1), 2);
    NewMPSetRange(SpinEdit_NAudioTracks, Label_Number_WaveTracks, NewMPAddressCount(NewMPWaveCommandID, 8),
                  2);
    NewMPSetRange(SpinEdit_NControlTrack, Label_Number_ControlTracks,
                  NewMPAddressCount(NewMPControlCommandID, 1), 1);
    NewMPSetRange(SpinEdit_NQuovantaObjectTracks, Label_Number_QuovantaObjectTracks,
                  NewMPMaxQuovantaObjectTracks, 10);
    NewMPSetRange(SpinEdit_NDMXTracks, Label_Number_DMXTracks, NewMPAddressCount(NewMPDMXCommandID, 1), 2);
    // Hidden before the size is computed, since a layout gives hidden widgets no room. The later
    // fixed size therefore fits the visible groups only.
    GroupBox_AnzDVEXTracks->hide();
    GroupBox_AnzDMXTracks->hide();
    // The form ends with the OK panel.
    centralWidget()->adjustSize();
    adjustSize();
    setFixedSize(sizeHint());
}

void TForm_NewMPSettingsDLG::FormShow() {
    Button_OK->setFocus();
}

// The focus is set after the base class has handled the event, and again at each showing.
void TForm_NewMPSettingsDLG::showEvent(QShowEvent* Event) {
    TFormKTRDialog::showEvent(Event);
    FormShow();
}

// ---------------------------------------------------------------------------

bool TNewMPSettingsDLG::Execute() {
    // The form lives only for this call, so each question starts from the default values and not
    // from the last answers. The spin boxes must be read before the function returns.
    TForm_NewMPSettingsDLG form(QApplication::activeWindow());
    if (form.ShowModal() != mrOk)
        return false;
    AnzNewWaveTracks = form.SpinEdit_NAudioTracks->value();
    // The groups for these two kinds are hidden, yet their spin boxes hold nonzero start values.
    // Writing 0 here keeps a number the user never saw from creating tracks.
    AnzNewDVEXTracks = 0;
    AnzNewDMXTracks = 0;
    AnzNewQuovantaObjectTracks = form.SpinEdit_NQuovantaObjectTracks->value();
    AnzNewControlTracks = form.SpinEdit_NControlTrack->value();
    return true;
}

void TNewMPSettingsDLG::CopyTo(TNewMPSettings& Settings) const {
    Settings.AnzNewWaveTracks = AnzNewWaveTracks;
    Settings.AnzNewDVEXTracks = AnzNewDVEXTracks;
    Settings.AnzNewDMXTracks = AnzNewDMXTracks;
    Settings.AnzNewQuovantaObjectTracks = AnzNewQuovantaObjectTracks;
    Settings.AnzNewControlTracks = AnzNewControlTracks;
}

TNewMPSettingsDLG* NewMPSettingsDLG() {
    // The caller gets a borrowed pointer, which ends with Finalize_NewMPSettings_DLG.
    return NewMPSettingsInstance.get();
}

void Initialize_NewMPSettings_DLG() {
    // When the startup manager answers false, neither the object nor the callback is touched.
    if (!StartupManager_Enter(QStringLiteral("NewMPSettings_DLG")))
        return;
    NewMPSettingsInstance = std::make_unique<TNewMPSettingsDLG>();
    SetNewMPSettingsProc(&NewMPSettingsAsk);
}

void Finalize_NewMPSettings_DLG() {
    // The callback goes first, so the project cannot ask through an object that is already gone.
    SetNewMPSettingsProc(nullptr);
    NewMPSettingsInstance.reset();
    StartupManager_Leave(QStringLiteral("NewMPSettings_DLG"));
}

} // namespace marlith

#include "moc_NewMPSettings_DLG.cpp"
