/*
 * Runs the modal settings dialogs of the wave editor: normalize, fade, sound device choice and the
 * buffer and device properties. As a rule an Execute builds a fresh form, fills it from the
 * current values, shows it and takes the fields over only when it ended with OK. The device choice
 * differs: it changes its ID with each new selection, so its caller has to go by the return value.
 * The normalize and fade forms keep their numbered presets in one shared INI file, written when a
 * preset button is right-clicked, whatever the dialog's later result. The properties dialog needs
 * its editor pointer set before every call.
 */
#include "wave/forms/WaveEditor_Dialogs.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "ui/DialogTransparency.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveEditControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

namespace {

// Writes the user presets at once, so that one the file cannot take is told
// while the operator is at the dialog; its values stay and the dialog's end
// tries again.
void WriteUserPresets(TZRLIniFile& Ini) {
    // A failed write only brings up a message; the preset stays in the INI object, so caption and
    // loading already use the new values.
    if (!Ini.UpdateFile())
        KTRMessageBox(QStringLiteral("The user preset could not be saved to:\r\n") + Ini.FileName(),
                      QStringLiteral("Saving the preset failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
}

// Both kinds of preset live in the same file and number their keys alike, so the section name
// keeps them apart. Renaming a section or key orphans the presets users have already stored.
const QString NormalizeSection = QStringLiteral("User_Normalize-Settings");
const QString FadeSection = QStringLiteral("User_Fade-Settings");
const QString PresetHint = QStringLiteral("Leftclick = activate Settings, right-click = save settings");

// Builds the key of one preset value: N = 3 with "From" gives "User_3_From". N counts from 1,
// while the button arrays count from 0.
QString UserKey(int N, const char* Name) {
    return QStringLiteral("User_%1_").arg(N) + QLatin1String(Name);
}

// The range is fixed here before a caller sets a value, so QSpinBox pulls a later setValue into
// Min..Max. Without a setValue the box starts at 0, which is the minimum of the fields made this
// way.
QSpinBox* NewSpin(QWidget* Parent, const char* Name, int Min, int Max, int Step) {
    auto* s = new QSpinBox(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    s->setRange(Min, Max);
    s->setSingleStep(Step);
    return s;
}

// Maps a transparency of 0 to 254 to a window opacity, for example 128 to about 0.5. 255 is fully
// opaque and, like a value out of range, leaves the window as it is.
void ApplyDialogLook(TFormKTRDialog& Form) {
    const int alpha = int(Transparency_Dialogs());
    if (alpha >= 0 && alpha < 255)
        Form.setWindowOpacity(alpha / 255.0);
}

// Makes a button owned by its parent widget; the object name lets it be found by name from
// outside.
QPushButton* NewButton(QWidget* Parent, const QString& Name, const QString& Text) {
    auto* b = new QPushButton(Text, Parent);
    b->setObjectName(Name);
    return b;
}

} // namespace

// The one preset file of the normalize and the fade form; changing the path moves both sets of
// presets.
QString FadeSettingsFileName() {
    return Path_Configuration() + QStringLiteral("/FadeSettings.INI");
}

// Created at the first call and kept until the program ends, so the values accepted with OK are
// the starting values of the next Execute.
TNormalizeSettingsDialog& NormalizeSettingsDialog() {
    static TNormalizeSettingsDialog dialog;
    return dialog;
}

// Lives as long as the program, so the last accepted fade range is offered again next time.
TFadeSettingsDialog& FadeSettingsDialog() {
    static TFadeSettingsDialog dialog;
    return dialog;
}

// ----------------------------------------------------------------- normalize

bool TNormalizeSettingsDialog::Execute() {
    // The form lives for this call only; what has to outlast it is copied into the members after
    // OK.
    auto form = std::make_unique<TForm_NormalizeSettingsDialog>();
    // The modes first, the values after them.
    form->RadioButton_MaxValue->setChecked(MaxValueSelected);
    form->RadioButton_Permille->setChecked(!MaxValueSelected);
    // A setValue that changes the number fires valueChanged, whose handler switches the mode to
    // that field. With Promille 500 and MaxValue 20000 the second setValue leaves the absolute
    // mode checked, even if permille was the stored choice.
    form->SpinEdit_Permille->setValue(Promille);
    form->SpinEdit_MaxValue->setValue(MaxValue);
    // Sets the stored mode again, because the two setValue calls above may have switched it. These
    // two lines have to stay behind the values.
    form->RadioButton_MaxValue->setChecked(MaxValueSelected);
    form->RadioButton_Permille->setChecked(!MaxValueSelected);
    // Any other result leaves the members untouched; presets saved meanwhile stay saved.
    if (form->ShowModal() != mrOk)
        return false;
    MaxValueSelected = form->RadioButton_MaxValue->isChecked();
    Promille = form->SpinEdit_Permille->value();
    MaxValue = form->SpinEdit_MaxValue->value();
    // Both numbers are remembered, but SelectedValue carries the one that belongs to the chosen
    // mode, so it has to be read together with MaxValueSelected.
    SelectedValue = MaxValueSelected ? MaxValue : Promille;
    return true;
}

// IniFile is opened from SettingsFile in the initializer list. Members are initialized in the
// order of their declaration, so SettingsFile has to be declared ahead of IniFile. The file must
// be open before the body runs, since the preset captions are read from it.
TForm_NormalizeSettingsDialog::TForm_NormalizeSettingsDialog(QWidget* Parent)
    : TFormKTRDialog(QStringLiteral("Form_NormalizeSettingsDialog"), Parent,
                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      SettingsFile(FadeSettingsFileName()), IniFile(std::make_unique<TZRLIniFile>(SettingsFile)) {
    setWindowTitle(QStringLiteral("Normalize-settings"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* absolute = new QGroupBox(QStringLiteral("to absolute value"), central);
    auto* a = new QHBoxLayout(absolute);
    RadioButton_MaxValue = new QRadioButton(absolute);
    RadioButton_MaxValue->setObjectName(QStringLiteral("RadioButton_MaxValue"));
    // Qt's own exclusion only covers radio buttons with the same parent, and these two have
    // different ones. It is switched off, and the connections below keep the pair opposite
    // instead.
    RadioButton_MaxValue->setAutoExclusive(false);
    SpinEdit_MaxValue = NewSpin(absolute, "SpinEdit_MaxValue", 0, 32768, 100);
    a->addWidget(RadioButton_MaxValue);
    a->addWidget(SpinEdit_MaxValue, 1);
    auto* relative = new QGroupBox(QStringLiteral("Normalize relative (permille)"), central);
    auto* r = new QHBoxLayout(relative);
    RadioButton_Permille = new QRadioButton(relative);
    RadioButton_Permille->setObjectName(QStringLiteral("RadioButton_Permille"));
    RadioButton_Permille->setAutoExclusive(false);
    SpinEdit_Permille = NewSpin(relative, "SpinEdit_Permille", 0, 20000, 100);
    r->addWidget(RadioButton_Permille);
    r->addWidget(SpinEdit_Permille, 1);
    layout->addWidget(absolute);
    layout->addWidget(relative);
    // The two radio buttons sit in different groups: each click sets the
    // other to the opposite; a changed value checks its own button.
    connect(RadioButton_MaxValue, &QRadioButton::clicked, this,
            [this] { RadioButton_Permille->setChecked(!RadioButton_MaxValue->isChecked()); });
    // clicked comes from a user's click and not from setChecked, so the two handlers cannot
    // trigger each other. A click on the button already checked unchecks it and thereby selects
    // the other mode.
    connect(RadioButton_Permille, &QRadioButton::clicked, this,
            [this] { RadioButton_MaxValue->setChecked(!RadioButton_Permille->isChecked()); });
    // valueChanged also fires when code changes the number. Whoever sets a value from code
    // therefore has to set the mode afterwards, as Execute and LoadPreset do.
    connect(SpinEdit_MaxValue, &QSpinBox::valueChanged, this, [this] {
        RadioButton_MaxValue->setChecked(true);
        RadioButton_Permille->setChecked(false);
    });
    connect(SpinEdit_Permille, &QSpinBox::valueChanged, this, [this] {
        RadioButton_Permille->setChecked(true);
        RadioButton_MaxValue->setChecked(false);
    });
    auto* presets = new QHBoxLayout;
    // Presets count from 1 to 5 in names and keys, their buttons from 0 to 4 in the array. The
    // same count stands in eventFilter and has to change with this one.
    for (int n = 1; n <= 5; ++n) {
        QPushButton* b = NewButton(central, QStringLiteral("SpeedButton_User%1").arg(n), PresetCaption(n));
        b->setToolTip(PresetHint);
        // The preset buttons have no clicked connection: eventFilter handles the press itself,
        // since clicked would not report a right click.
        b->installEventFilter(this);
        SpeedButton_User[n - 1] = b;
        presets->addWidget(b);
    }
    layout->addLayout(presets);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = NewButton(central, QStringLiteral("OKBtn"), QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = NewButton(central, QStringLiteral("CancelBtn"), QStringLiteral("CANCEL"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    setCentralWidget(central);
    ApplyDialogLook(*this);
}

// Freeing the preset file object writes the presets back.
TForm_NormalizeSettingsDialog::~TForm_NormalizeSettingsDialog() = default;

// Reads the caption from the INI object rather than from the fields. A preset never stored shows
// as "1000 permille"; one stored as 20000 with the absolute flag shows as "20000 maximum".
QString TForm_NormalizeSettingsDialog::PresetCaption(int N) const {
    return QString::number(IniFile->ReadInteger(NormalizeSection, UserKey(N, "Value"), 1000)) +
           (IniFile->ReadBool(NormalizeSection, UserKey(N, "Absolute"), false) ? QStringLiteral(" maximum")
                                                                               : QStringLiteral(" permille"));
}

// Stores the number of the active mode together with the mode; the other field's number is not
// part of the preset.
void TForm_NormalizeSettingsDialog::SavePreset(int N) {
    const bool absolute = !RadioButton_Permille->isChecked();
    IniFile->WriteInteger(NormalizeSection, UserKey(N, "Value"),
                          absolute ? SpinEdit_MaxValue->value() : SpinEdit_Permille->value());
    IniFile->WriteBool(NormalizeSection, UserKey(N, "Absolute"), absolute);
    // The caption is read back from the INI object, so it must come after both writes. It comes
    // before the file is written and so shows the new preset even if that fails.
    SpeedButton_User[N - 1]->setText(PresetCaption(N));
    WriteUserPresets(*IniFile);
}

// The mode is read first, because it decides which of the two fields receives the number.
void TForm_NormalizeSettingsDialog::LoadPreset(int N) {
    const bool absolute = IniFile->ReadBool(NormalizeSection, UserKey(N, "Absolute"), false);
    QSpinBox* spin = absolute ? SpinEdit_MaxValue : SpinEdit_Permille;
    // The field's present number is the fallback, so a preset without a stored value leaves it
    // unchanged. A stored number beyond the field's range is pulled to its nearest limit.
    spin->setValue(IniFile->ReadInteger(NormalizeSection, UserKey(N, "Value"), spin->value()));
    // Set explicitly because the valueChanged handler cannot be relied on here: if the field
    // already holds the preset's number, say 1000, no signal comes and the old mode would stay.
    RadioButton_MaxValue->setChecked(absolute);
    RadioButton_Permille->setChecked(!absolute);
}

// Sees the events of the preset buttons before the buttons do: right saves, left loads. Everything
// else goes on to the base class.
bool TForm_NormalizeSettingsDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress)
        for (int n = 1; n <= 5; ++n)
            if (Watched == SpeedButton_User[n - 1]) {
                // The cast is valid because the event type was checked above.
                const auto button = static_cast<QMouseEvent*>(Event)->button();
                if (button == Qt::RightButton)
                    SavePreset(n);
                else if (button == Qt::LeftButton)
                    LoadPreset(n);
                // Swallows the press, so the button neither goes down nor emits clicked. This
                // holds for the other mouse buttons too, which do nothing here.
                return true;
            }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------- fade

bool TFadeSettingsDialog::Execute() {
    // The two fields do not influence each other, so unlike in the normalize dialog the order of
    // filling them is free.
    auto form = std::make_unique<TForm_FadeSettingsDialog>();
    form->SpinEdit_FromPromille->setValue(FromPromille);
    form->SpinEdit_ToPromille->setValue(ToPromille);
    if (form->ShowModal() != mrOk)
        return false;
    FromPromille = form->SpinEdit_FromPromille->value();
    ToPromille = form->SpinEdit_ToPromille->value();
    return true;
}

// Opens the same preset file as the normalize form but uses its own section. As there,
// SettingsFile has to be declared ahead of IniFile, and the file is open before the captions are
// read.
TForm_FadeSettingsDialog::TForm_FadeSettingsDialog(QWidget* Parent)
    : TFormKTRDialog(QStringLiteral("Form_FadeSettingsDialog"), Parent,
                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      SettingsFile(FadeSettingsFileName()), IniFile(std::make_unique<TZRLIniFile>(SettingsFile)) {
    setWindowTitle(QStringLiteral("Fade-settings"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* values = new QHBoxLayout;
    auto* from = new QGroupBox(QStringLiteral(" Fade from "), central);
    auto* f = new QVBoxLayout(from);
    f->addWidget(new QLabel(QStringLiteral("Promille (1000 = 1 to 1)"), from));
    SpinEdit_FromPromille = NewSpin(from, "SpinEdit_FromPromille", 0, 10000, 100);
    f->addWidget(SpinEdit_FromPromille);
    auto* to = new QGroupBox(QStringLiteral(" to "), central);
    auto* t = new QVBoxLayout(to);
    t->addWidget(new QLabel(QStringLiteral("Promille"), to));
    SpinEdit_ToPromille = NewSpin(to, "SpinEdit_ToPromille", 0, 10000, 100);
    t->addWidget(SpinEdit_ToPromille);
    values->addWidget(from);
    values->addWidget(to);
    layout->addLayout(values);
    auto* quick = new QGridLayout;
    // Start and end values of the quick buttons in permille: 0 to 1000 rises from silence to the
    // unchanged level, 1000 to 500 falls to half of it.
    const struct {
        const char* Name;
        const char* Text;
        int From, To;
    } quicks[] = {{"Button_FadeUp", "Fade up", 0, 1000},
                  {"Button_FadeUp50", "Fade up form 50%", 500, 1000},
                  {"Button_FadeDown", "Fade down", 1000, 0},
                  {"Button_FadeDown50", "Fade down to 50%", 1000, 500}};
    int i = 0;
    for (const auto& q : quicks) {
        QPushButton* b = NewButton(central, QString::fromLatin1(q.Name), QString::fromLatin1(q.Text));
        // The two numbers are copied into the handler. The table and the loop variable are gone
        // once the constructor returns, so a reference to q would dangle at the click.
        connect(b, &QPushButton::clicked, this, [this, from = q.From, to = q.To] {
            SpinEdit_FromPromille->setValue(from);
            SpinEdit_ToPromille->setValue(to);
        });
        // Fills two columns row by row: button 3 goes to row 3 / 2 = 1, column 3 % 2 = 1.
        quick->addWidget(b, i / 2, i % 2);
        ++i;
    }
    QPushButton* swap = NewButton(central, QStringLiteral("Button_Swap"), QStringLiteral("Swap"));
    // The start value is kept in a, since the first setValue overwrites it: 0 and 1000 become 1000
    // and 0. Both fields have the same range, so neither value is cut by the exchange.
    connect(swap, &QPushButton::clicked, this, [this] {
        const int a = SpinEdit_FromPromille->value();
        SpinEdit_FromPromille->setValue(SpinEdit_ToPromille->value());
        SpinEdit_ToPromille->setValue(a);
    });
    // Row 2 follows the two rows filled by the four quick buttons; a fifth one would land in this
    // row as well.
    quick->addWidget(swap, 2, 0, 1, 2);
    layout->addLayout(quick);
    auto* presets = new QHBoxLayout;
    // Six presets here against five in the normalize form; eventFilter below has to run to the
    // same count.
    for (int n = 1; n <= 6; ++n) {
        QPushButton* b = NewButton(central, QStringLiteral("SpeedButton_User%1").arg(n), PresetCaption(n));
        b->setToolTip(PresetHint);
        b->installEventFilter(this);
        SpeedButton_User[n - 1] = b;
        presets->addWidget(b);
    }
    layout->addLayout(presets);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = NewButton(central, QStringLiteral("OKBtn"), QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = NewButton(central, QStringLiteral("CancelBtn"), QStringLiteral("CANCEL"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    setCentralWidget(central);
    ApplyDialogLook(*this);
}

// Frees the INI object, which writes the fade presets back here as well.
TForm_FadeSettingsDialog::~TForm_FadeSettingsDialog() = default;

// A preset never stored shows as "1000 -> 1000", the same fallback that LoadPreset puts into the
// fields.
QString TForm_FadeSettingsDialog::PresetCaption(int N) const {
    return QStringLiteral("%1 -> %2")
        .arg(IniFile->ReadInteger(FadeSection, UserKey(N, "From"), 1000))
        .arg(IniFile->ReadInteger(FadeSection, UserKey(N, "To"), 1000));
}

// Both values go into the INI object before the caption is read back from it; the file is written
// last.
void TForm_FadeSettingsDialog::SavePreset(int N) {
    IniFile->WriteInteger(FadeSection, UserKey(N, "From"), SpinEdit_FromPromille->value());
    IniFile->WriteInteger(FadeSection, UserKey(N, "To"), SpinEdit_ToPromille->value());
    SpeedButton_User[N - 1]->setText(PresetCaption(N));
    WriteUserPresets(*IniFile);
}

// Sets both ends, taking 1000 for a missing one; stored numbers outside 0 to 10000 are pulled to
// the nearest limit.
void TForm_FadeSettingsDialog::LoadPreset(int N) {
    SpinEdit_FromPromille->setValue(IniFile->ReadInteger(FadeSection, UserKey(N, "From"), 1000));
    SpinEdit_ToPromille->setValue(IniFile->ReadInteger(FadeSection, UserKey(N, "To"), 1000));
}

// Works like the filter of the normalize form: left loads, right saves, and the press is consumed
// whichever mouse button it was.
bool TForm_FadeSettingsDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress)
        for (int n = 1; n <= 6; ++n)
            if (Watched == SpeedButton_User[n - 1]) {
                const auto button = static_cast<QMouseEvent*>(Event)->button();
                if (button == Qt::RightButton)
                    SavePreset(n);
                else if (button == Qt::LeftButton)
                    LoadPreset(n);
                return true;
            }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

} // namespace marlith

namespace marlith {

// FDevID is both input and output: it selects the starting row and follows each change of the
// selection. It keeps the last selection even when the dialog is closed without OK, so a caller
// may use it only after true.
bool TWaveDeviceDialog::Execute(QWidget* Parent) {
    QDialog dialog(Parent);
    dialog.setObjectName(FOutput ? QStringLiteral("WaveOUT-Devices") : QStringLiteral("WaveIN-Devices"));
    dialog.setWindowTitle(FOutput ? QStringLiteral("WaveOUT-Devices") : QStringLiteral("WaveIN-Devices"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(QStringLiteral("Device"), &dialog);
    auto* g = new QVBoxLayout(group);
    auto* combo = new QComboBox(group);
    combo->setObjectName(QStringLiteral("ComboBox_WaveTreiber"));
    g->addWidget(combo);
    layout->addWidget(group);
    auto* infos = new QGroupBox(QStringLiteral("Infos"), &dialog);
    auto* i = new QVBoxLayout(infos);
    auto* description = new QLabel(infos);
    description->setObjectName(QStringLiteral("Label_Version"));
    auto* module = new QLabel(infos);
    module->setObjectName(QStringLiteral("Label_Manufacturer"));
    auto* rates = new QLabel(infos);
    rates->setObjectName(QStringLiteral("Label_Samplerates"));
    i->addWidget(description);
    i->addWidget(module);
    i->addWidget(rates);
    layout->addWidget(infos);
    // OK is the only button; Escape or closing the window rejects the dialog and gives false.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

    // The input list starts with the system's default device as -1.
    const QVector<TSoundDeviceDescr> devs = FOutput ? WaveOutDevices() : WaveInDevices();
    // The ID of the first row, used to convert between rows and IDs. For input, row 0 is ID -1 and
    // row 3 is ID 2; for output, row and ID are the same.
    const int first = FOutput ? 0 : -1;
    if (!FOutput)
        combo->addItem(QStringLiteral("-1  ") + (devs.isEmpty() ? QString() : devs[0].Description));
    for (int n = 0; n < devs.size(); ++n)
        combo->addItem(QString::number(n) + QStringLiteral("  ") + devs[n].Description);
    // Shows the facts of the selected device. A negative ID has no list entry of its own and shows
    // those of device 0, the same one whose description stands in the -1 row.
    auto refresh = [&, this] {
        const int index = FDevID < 0 ? 0 : FDevID;
        // Also catches an empty list, where index 0 is already out of range; the labels then get
        // empty facts instead of an access past the end.
        if (index >= devs.size()) {
            description->setText(QStringLiteral("Description: "));
            module->setText(QStringLiteral("Module: "));
            rates->setText(QStringLiteral("Samplerates: [0 .. 0]"));
            return;
        }
        TSoundDeviceCaps caps;
        QString error;
        if (FOutput)
            WaveDeviceSoundSystem().Check(devs[index], caps, error);
        else
            WaveDeviceSoundSystem().CheckCapture(devs[index], caps, error);
        description->setText(QStringLiteral("Description: ") + devs[index].Description);
        module->setText(QStringLiteral("Module: ") + devs[index].Module);
        rates->setText(QStringLiteral("Samplerates: [%1 .. %2]")
                           .arg(caps.MinSecondarySampleRate)
                           .arg(caps.MaxSecondarySampleRate));
    };
    // An ID outside the list selects the nearest row: input ID 12 with three devices gives row 13,
    // limited to 3, which is device 2. The inner max keeps the upper limit from dropping to -1 on
    // an empty list, since std::clamp needs low <= high.
    combo->setCurrentIndex(std::clamp(FDevID - first, 0, std::max(0, combo->count() - 1)));
    // Connected after the starting row is set, so opening the dialog does not change FDevID by
    // itself. An output ID of -1 shows row 0 but stays -1 until another row is picked.
    QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, [&, first](int Index) {
        FDevID = Index + first;
        refresh();
    });
    // The connection has not fired for the starting row, so the labels are filled once by hand.
    refresh();
    return dialog.exec() == QDialog::Accepted;
}

// Shows the properties of the editor in Form_WaveEditor and applies them on OK. Without an editor
// it returns false and shows nothing.
bool TWaveEditor_PropertiesDialog::Execute() {
    if (!Form_WaveEditor)
        return false;
    bool ok = false;
    {
        // The form reads the editor through this object while it is being built; the inner block
        // ends its life before the pointer is cleared below.
        TForm_WaveEditor_PropertiesDialog form(this);
        if (form.ShowModal() == mrOk) {
            // Recorder and player may each be absent; the settings of a missing one are simply not
            // applied.
            if (TWaveRecorder* r = Form_WaveEditor->WaveRecorder) {
                r->SetStatus(msStopped);
                r->CloseDev(); // sizes and device take effect on a closed device
                // The length in ms first: with 0 the byte size typed is taken as it is.
                r->SetBlockAnzahl(form.SpinEdit_NumInputBuffers->value());
                r->SetBlockSizeMS(form.SpinEdit_InputBufferSizeMS->value());
                r->SetBlockSize(form.SpinEdit_InputBufferSize->value());
                // The field's -1 becomes 4294967295 as an unsigned ID; the form's constructor
                // casts it back to -1 for display.
                r->SetDevID(uint32_t(form.SpinEdit_WaveRecorderDevID->value()));
            }
            if (TWaveplayer* p = Form_WaveEditor->WavePlayer) {
                // The player is closed before its buffers and device are changed, as with the
                // recorder above.
                p->SetStatus(msClosed);
                // The player turns lengths below 50 ms into 50 ms and only a
                // negative one into "no length"; the field's 0 means the latter.
                p->SetBlockAnzahl(form.SpinEdit_NumOutputBuffers->value());
                const int ms = form.SpinEdit_OutputBufferSizeMS->value();
                p->SetBlockSizeMS(ms == 0 ? -1 : ms);
                p->SetBlockSize(form.SpinEdit_OutputBufferSize->value());
                p->SetDevID(uint32_t(form.SpinEdit_WavePlayerDevID->value()));
            }
            Form_WaveEditor->Panel_VerticalZoom->setVisible(form.CheckBox_Show_VerticalZoom->isChecked());
            SetWaveClipboardFileName(form.Edit_ClipboardFile->text());
            ok = true;
        }
    }
    // Cleared after OK and Cancel alike, so the caller has to set the editor again before the next
    // Execute.
    Form_WaveEditor = nullptr;
    return ok;
}

// Builds the pages from the state of the editor, player and recorder and changes none of them;
// applying is left to Execute. A missing editor, player or recorder is replaced by default values.
TForm_WaveEditor_PropertiesDialog::TForm_WaveEditor_PropertiesDialog(
    TWaveEditor_PropertiesDialog* AProperties, QWidget* Parent)
    : TFormKTRDialog(QStringLiteral("Form_WaveEditor_PropertiesDialog"), Parent,
                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      Properties(AProperties) {
    setWindowTitle(QStringLiteral("Wave-Editor properties"));
    TFormWaveEditor* editor = Properties->Form_WaveEditor;
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    Pages = new QTabWidget(central);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);

    // The buffers of the player and the recorder.
    auto* buffers = new QWidget(Pages);
    buffers->setObjectName(QStringLiteral("Page_Buffers"));
    auto* b = new QVBoxLayout(buffers);
    auto spin = [](QWidget* Parent, const char* Name, int Min, int Max, int Step, int Value) {
        auto* s = new QSpinBox(Parent);
        s->setObjectName(QString::fromLatin1(Name));
        s->setRange(Min, Max);
        s->setSingleStep(Step);
        // A value outside the range is shown as the nearest limit, and OK then applies that limit:
        // 2 buffers appear as 3, a device ID of 12 as 9.
        s->setValue(std::clamp(Value, Min, Max));
        return s;
    };
    // Builds one buffer group for the player or the recorder and stores the new fields through the
    // reference parameters, which Execute reads later.
    auto bufferGroup = [&](const QString& Title, QSpinBox*& Num, QSpinBox*& Size, QSpinBox*& MS,
                           const char* NumName, const char* SizeName, const char* MSName, int MaxNum,
                           int MaxSize, int MaxMS, int NumValue, int SizeValue, int MSValue) {
        auto* g = new QGroupBox(Title, buffers);
        auto* f = new QFormLayout(g);
        Num = spin(g, NumName, 3, MaxNum, 1, NumValue);
        Size = spin(g, SizeName, 4800, MaxSize, 1000, SizeValue);
        // A negative length, meaning none, is shown as 0 by the clamp; for the player Execute
        // turns that 0 back into -1.
        MS = spin(g, MSName, 0, MaxMS, 50, MSValue);
        f->addRow(QStringLiteral("number of buffers:"), Num);
        f->addRow(QStringLiteral("buffer size (bytes):"), Size);
        f->addRow(QStringLiteral("buffer size (ms):"), MS);
        // A block length in ms other than 0 takes precedence over the byte size.
        QSpinBox* size = Size;
        // Takes the pointer by copy, because the handler runs long after this helper's reference
        // parameters are gone.
        auto follow = [size](int Value) { size->setEnabled(Value == 0); };
        connect(MS, &QSpinBox::valueChanged, g, follow);
        // The starting value was set before the connection existed, so the rule is applied once by
        // hand. With the recorder's default of 100 ms the byte field starts disabled.
        follow(MS->value());
        b->addWidget(g);
    };
    TWaveplayer* player = editor ? editor->WavePlayer : nullptr;
    TWaveRecorder* recorder = editor ? editor->WaveRecorder : nullptr;
    bufferGroup(QStringLiteral("Output-Buffers"), SpinEdit_NumOutputBuffers, SpinEdit_OutputBufferSize,
                SpinEdit_OutputBufferSizeMS, "SpinEdit_NumOutputBuffers", "SpinEdit_OutputBufferSize",
                "SpinEdit_OutputBufferSizeMS", 20, 3840000, 5000, player ? player->BlockAnzahl() : 3,
                player ? player->BlockSize() : 4800, player ? player->BlockSizeMS() : 0);
    bufferGroup(QStringLiteral("Input-Buffers"), SpinEdit_NumInputBuffers, SpinEdit_InputBufferSize,
                SpinEdit_InputBufferSizeMS, "SpinEdit_NumInputBuffers", "SpinEdit_InputBufferSize",
                "SpinEdit_InputBufferSizeMS", 30, 192000, 500, recorder ? recorder->BlockAnzahl() : 20,
                recorder ? recorder->BlockSize() : 44100, recorder ? recorder->BlockSizeMS() : 100);
    b->addStretch(1);
    Pages->addTab(buffers, QStringLiteral("Buffers"));

    // The devices of the player and the recorder (-1: the system's default device).
    auto* devices = new QWidget(Pages);
    devices->setObjectName(QStringLiteral("Page_Devices"));
    auto* d = new QVBoxLayout(devices);
    auto deviceGroup = [&](const QString& Title, QSpinBox*& ID, const char* IDName, QPushButton*& Select,
                           const char* SelectName, uint32_t Value, bool Output) {
        auto* g = new QGroupBox(Title, devices);
        auto* h = new QHBoxLayout(g);
        h->addWidget(new QLabel(QStringLiteral("ID:"), g));
        // The signed cast turns the unsigned 4294967295 into -1; without it the clamp could not
        // tell it from a large device number.
        ID = spin(g, IDName, -1, 9, 1, int(int32_t(Value)));
        h->addWidget(ID, 1);
        Select = NewButton(g, QString::fromLatin1(SelectName), QStringLiteral("Select"));
        h->addWidget(Select);
        QSpinBox* id = ID;
        // Starts from the number in the field, which may not be applied yet, and writes back only
        // after OK. The choice reaches the player or recorder when the properties dialog itself is
        // accepted.
        connect(Select, &QPushButton::clicked, this, [this, id, Output] {
            TWaveDeviceDialog dialog(Output);
            dialog.FDevID = id->value();
            if (dialog.Execute(this))
                id->setValue(dialog.FDevID);
        });
        d->addWidget(g);
    };
    deviceGroup(QStringLiteral("Playback device"), SpinEdit_WavePlayerDevID, "SpinEdit_WavePlayerDevID",
                Button_SelectWavePlayerDevID, "Button_SelectWavePlayerDevID",
                player ? player->DevID() : WaveMapperDevice, true);
    deviceGroup(QStringLiteral("Recording device"), SpinEdit_WaveRecorderDevID, "SpinEdit_WaveRecorderDevID",
                Button_SelectWaveRecorderDevID, "Button_SelectWaveRecorderDevID",
                recorder ? recorder->DevID() : WaveMapperDevice, false);
    d->addStretch(1);
    // Remembered to open the dialog on this page. Pages added later do not shift the index, but
    // one inserted before it would.
    const int devicesIndex = Pages->addTab(devices, QStringLiteral("Devices"));

    auto* editorPage = new QWidget(Pages);
    editorPage->setObjectName(QStringLiteral("Page_Editor"));
    auto* e = new QVBoxLayout(editorPage);
    auto* clip = new QGroupBox(QStringLiteral("Clipboard-file"), editorPage);
    auto* c = new QHBoxLayout(clip);
    Edit_ClipboardFile = new QLineEdit(GetWaveClipboardFileName(), clip);
    Edit_ClipboardFile->setObjectName(QStringLiteral("Edit_ClipboardFile"));
    QPushButton* browse =
        NewButton(clip, QStringLiteral("Button_Browse_ClipboardFile"), QStringLiteral("browse..."));
    // A save dialog is used because the clipboard file need not exist yet. The overwrite question
    // is off, since picking a name here only fills the field and writes nothing.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(
            this, QStringLiteral("Open a wave file..."), Edit_ClipboardFile->text(),
            QStringLiteral("WAVE files (*.WAV *.wav)"), nullptr, QFileDialog::DontConfirmOverwrite);
        // An empty name means the file dialog was cancelled, and the old name stays.
        if (!name.isEmpty())
            Edit_ClipboardFile->setText(name);
    });
    c->addWidget(Edit_ClipboardFile, 1);
    c->addWidget(browse);
    e->addWidget(clip);
    auto* visible = new QGroupBox(QStringLiteral("Visible window-elements"), editorPage);
    auto* v = new QVBoxLayout(visible);
    CheckBox_Show_VerticalZoom = new QCheckBox(QStringLiteral("Vertical zoombar"), visible);
    CheckBox_Show_VerticalZoom->setObjectName(QStringLiteral("CheckBox_Show_VerticalZoom"));
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // editor window is not shown, and OK would then hide the panel unasked.
    CheckBox_Show_VerticalZoom->setChecked(editor && !editor->Panel_VerticalZoom->isHidden());
    v->addWidget(CheckBox_Show_VerticalZoom);
    e->addWidget(visible);
    e->addStretch(1);
    Pages->addTab(editorPage, QStringLiteral("Editor"));

    TWaveEditControl* control = nullptr;
    // The page of file facts exists only when the editor has a wave control assigned, which this
    // call hands back through control.
    if (editor && editor->AssignedWaveEditControl(control)) {
        TWaveDatei& w = control->WaveDatei();
        Page_ActualWavefile = new QWidget(Pages);
        Page_ActualWavefile->setObjectName(QStringLiteral("Page_ActualWavefile"));
        auto* g = new QGridLayout(Page_ActualWavefile);
        // The facts are turned into text once, while the form is built; they do not follow later
        // changes of the file.
        const QString facts[][2] = {
            {QStringLiteral("Name:"), w.WaveDateiName()},
            {QStringLiteral("Graphics file:"), w.GrafikDateiName()},
            {QStringLiteral("Channels:"), w.IsStereo() ? QStringLiteral("STEREO") : QStringLiteral("MONO")},
            {QStringLiteral("Samples/sec:"), IntToDottedStr8(w.SampleRate())},
            {QStringLiteral("Bytes:"), IntToDottedStr8(w.WaveDateiBytes())},
            {QStringLiteral("Samples:"), IntToDottedStr8(w.WaveDateiSamples())},
            {QStringLiteral("Time:"),
             SamplesToZeitFormatStr(w.WaveDateiSamples(), int(w.SampleRate()), ZeitFormatHMSHS, false)}};
        int row = 0;
        for (const auto& f : facts) {
            g->addWidget(new QLabel(f[0], Page_ActualWavefile), row, 0);
            auto* value = new QLineEdit(f[1], Page_ActualWavefile);
            // Read-only fields instead of labels let the user select and copy a long file name.
            value->setReadOnly(true);
            g->addWidget(value, row, 1);
            ++row;
        }
        Pages->addTab(Page_ActualWavefile, QStringLiteral("Actual Wavefile"));
    }
    // Every page has been added by now, so the stored index of the device page is valid.
    Pages->setCurrentIndex(devicesIndex);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_OK = NewButton(central, QStringLiteral("Button_OK"), QStringLiteral("OK"));
    Button_OK->setDefault(true);
    Button_Cancel = NewButton(central, QStringLiteral("Button_Cancel"), QStringLiteral("Cancel"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    setCentralWidget(central);
    ApplyDialogLook(*this);
}

TForm_WaveEditor_PropertiesDialog::~TForm_WaveEditor_PropertiesDialog() = default;

} // namespace marlith
