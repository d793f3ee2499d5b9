/*
 * Provides the editing dialogs for fade, flash, slide-transport, RS232/MIDI and IR commands. Each
 * kind pairs a form with an editor object: DoUpdateEditorFromCommand loads the form from the
 * command, and DoUpdateToCommand writes changes back for each command it is given. The fade, flash
 * and transport forms keep the edited values in fields; their handlers change a field and call
 * Alles_Anzeigen, which limits the values and shows them again. The RS232 and IR forms keep the
 * values in their widgets. The flash form and editor build on the fade ones and call them for the
 * shared parameters. Initialize_DVEXCommandEditors must run before the editors can be found by
 * name, and Finalize_DVEXCommandEditors unregisters them before destroying them.
 */
#include "devices/forms/DVex_CommandEditors.h"

#include "core/Global_StartupManager.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace marlith {

namespace dvexeditors {

// Replaces the file dialog in BrowseCurveFile when set. It receives the current name and returns
// the new one.
std::function<QString(const QString&)> CurveFileChooser;
// Called with the device address and the selected list row, which is -1 when no row is selected.
// While it is empty, the programming button only refreshes the list.
std::function<void(int32_t, int32_t)> IRProgrammingOpener;

// The box is read in DoUpdateToCommand, where its state goes into IsCommandToUpdate for the
// parameter it stands beside.
QCheckBox* SelectedBox(const QString& Name, QWidget* Parent) {
    auto* b = new QCheckBox(QStringLiteral(" "), Parent);
    b->setObjectName(Name);
    b->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    return b;
}

// The new layout comes back through the reference and belongs to the group box. Callers reuse one
// variable for several groups, so widgets must be added before the next call replaces it.
QGroupBox* Group(const QString& Caption, QWidget* Parent, QHBoxLayout*& Layout) {
    auto* g = new QGroupBox(Caption, Parent);
    Layout = new QHBoxLayout(g);
    return g;
}

const QString CurveHint =
    QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here...");

// An empty name or one of an existing file.
bool AcceptableCurve(const QString& Name) { return Name.isEmpty() || QFileInfo::exists(Name); }

// Shortens a path for the change texts: "curves/up.txt" becomes "up.txt".
QString FilePart(const QString& Name) { return QFileInfo(Name).fileName(); }

// A checked downcast that uses the command's own class information. It gives nullptr for a null
// command or a foreign class, and it also accepts classes derived from T.
template <class T> T* As(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(T::Class()) ? static_cast<T*>(C) : nullptr;
}

// These pointers own the editors. CommandEditor_Register is given plain pointers to the same
// objects, so they must stay alive for as long as they are registered.
std::unique_ptr<TDVEXFadeCommandEditor> FadeEditor;
std::unique_ptr<TDVEXFlashCommandEditor> FlashEditor;
std::unique_ptr<TDVEXTransportCommandEditor> TransportEditor;
std::unique_ptr<TDVEXRS232CommandEditor> RS232Editor;
std::unique_ptr<TDVEXIRCommandEditor> IREditor;

} // namespace dvexeditors

using namespace dvexeditors;

// An empty function brings the normal file dialog back.
void SetDVEXCurveFileChooser(std::function<QString(const QString&)> Chooser) { CurveFileChooser = std::move(Chooser); }

void SetDVEXIRProgrammingOpener(std::function<void(int32_t, int32_t)> Opener) {
    IRProgrammingOpener = std::move(Opener);
}

// ---------------------------------------------------------------------------
// Fade

TForm_DVEXFadeCommandEditor::TForm_DVEXFadeCommandEditor(QWidget* Owner) : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit fade-command"));
    // AddPage comes first, because the groups below take TabSheet_Parameters as their parent.
    QVBoxLayout* page = AddPage(QStringLiteral("Fade-parameters"), TabSheet_Parameters);
    QHBoxLayout* l = nullptr;
    QGroupBox* brightness = Group(QStringLiteral("Brightness"), TabSheet_Parameters, l);
    Edit_Brightness = new QLineEdit(QStringLiteral("100%"), brightness);
    Edit_Brightness->setObjectName(QStringLiteral("Edit_Brightness"));
    // editingFinished comes on Enter or when the field loses focus, so half-typed text is not
    // evaluated.
    connect(Edit_Brightness, &QLineEdit::editingFinished, this, [this] { Edit_BrightnessExit(); });
    CheckBox_Selected_Brightness = SelectedBox(QStringLiteral("CheckBox_Selected_Brightness"), brightness);
    l->addWidget(Edit_Brightness, 1);
    l->addWidget(CheckBox_Selected_Brightness);
    // From here on l is the layout of the curve group; the brightness group is already filled.
    QGroupBox* curve = Group(QStringLiteral("Curve"), TabSheet_Parameters, l);
    Edit_Curve = new QLineEdit(curve);
    Edit_Curve->setObjectName(QStringLiteral("Edit_Curve"));
    Edit_Curve->setToolTip(CurveHint);
    connect(Edit_Curve, &QLineEdit::editingFinished, this, [this] { Edit_CurveExit(); });
    Button_BrowseCurve = new QPushButton(QStringLiteral("browse"), curve);
    connect(Button_BrowseCurve, &QPushButton::clicked, this, [this] { Button_BrowseCurveClick(); });
    CheckBox_Selected_Curve = SelectedBox(QStringLiteral("CheckBox_Selected_Curve"), curve);
    l->addWidget(Edit_Curve, 1);
    l->addWidget(Button_BrowseCurve);
    l->addWidget(CheckBox_Selected_Curve);
    page->addWidget(brightness);
    page->addWidget(curve);
    // The stretch has to stay the last item of the page: the flash form inserts its groups
    // directly before it.
    page->addStretch(1);
}

QString TForm_DVEXFadeCommandEditor::BrowseCurveFile(const QString& Current) {
    if (CurveFileChooser)
        return CurveFileChooser(Current);
    return QFileDialog::getOpenFileName(this, QString(), Current);
}

void TForm_DVEXFadeCommandEditor::Alles_Anzeigen() {
    TForm_CustomCommandEditor::Alles_Anzeigen();
    // The one place where the brightness is limited. Handlers may go past the range: a step up
    // from 100 gives 101 and is shown as 100 again. The limited value is also stored back in the
    // field, so later steps count from there.
    EndHelligkeit = std::clamp(EndHelligkeit, 0, 100);
    Edit_Brightness->setText(QString::number(EndHelligkeit) + QStringLiteral("%"));
    Edit_Curve->setText(CurveName);
}

// Accepts the number with or without a percent sign: "80 %" loses the sign and the blank and gives
// 80. "abc" is no number and leaves the old value, while "150%" gives 150, which Alles_Anzeigen
// limits to 100.
void TForm_DVEXFadeCommandEditor::Edit_BrightnessExit() {
    QString t = Edit_Brightness->text();
    const qsizetype percent = t.indexOf(QLatin1Char('%'));
    if (percent >= 0)
        t.remove(percent, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    if (ok)
        EndHelligkeit = v;
    // Runs for bad input too, so the text is replaced by the value that really applies.
    Alles_Anzeigen();
}

// An empty text removes the curve. The name of a file that does not exist is refused, and the
// field shows the previous name again.
void TForm_DVEXFadeCommandEditor::Edit_CurveExit() {
    const QString t = Edit_Curve->text();
    if (AcceptableCurve(t)) {
        CurveName = t;
        Alles_Anzeigen();
    } else {
        Edit_Curve->setText(CurveName);
    }
}

void TForm_DVEXFadeCommandEditor::Button_BrowseCurveClick() {
    const QString chosen = BrowseCurveFile(CurveName);
    if (AcceptableCurve(chosen)) {
        CurveName = chosen;
        Alles_Anzeigen();
    }
}

void TForm_DVEXFadeCommandEditor::SpinButton_EndHelligkeitDownClick() {
    --EndHelligkeit;
    Alles_Anzeigen();
}

void TForm_DVEXFadeCommandEditor::SpinButton_EndHelligkeitUpClick() {
    ++EndHelligkeit;
    Alles_Anzeigen();
}

// The update methods cast EditorForm back to the type made here and skip their own parameters when
// the cast fails. A derived editor must therefore create a form derived from this one, as the
// flash editor does.
TForm_CustomCommandEditor* TDVEXFadeCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_DVEXFadeCommandEditor(Owner);
}

// Fills only the fields of the form; the edit controls show them once Alles_Anzeigen runs. With no
// command, or one of another class, the fields keep their values.
void TDVEXFadeCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = dynamic_cast<TForm_DVEXFadeCommandEditor*>(EditorForm);
    TDVEXLampCommand* c = f ? As<TDVEXLampCommand>(f->Command()) : nullptr;
    if (!c)
        return;
    f->EndHelligkeit = c->EndHelligkeit();
    f->CurveName = c->CurveName();
}

// Each parameter is decided separately: its check box goes into IsCommandToUpdate, and a value
// equal to the command's is not written. SomeParameterChanged_Check is called before the setter,
// while the command still holds the old value.
void TDVEXFadeCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    auto* f = dynamic_cast<TForm_DVEXFadeCommandEditor*>(EditorForm);
    TDVEXLampCommand* c = As<TDVEXLampCommand>(ACommand);
    if (f && c) {
        const TCommandClass cls = TDVEXLampCommand::Class();
        if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Brightness->isChecked(), cls) &&
            c->EndHelligkeit() != f->EndHelligkeit) {
            SomeParameterChanged_Check(ACommand, QStringLiteral("Brightness[%1]").arg(f->EndHelligkeit), false, true);
            c->SetEndHelligkeit(f->EndHelligkeit);
        }
        if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_Curve->isChecked(), cls) &&
            c->CurveName() != f->CurveName) {
            SomeParameterChanged_Check(ACommand, QStringLiteral("Curve[") + FilePart(f->CurveName) + QStringLiteral("]"),
                                       false, true);
            c->SetCurveName(f->CurveName);
        }
    }
    // Stands outside the condition, so the base class gets its turn even when the form or the
    // command is of another type.
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
}

// ---------------------------------------------------------------------------
// Flash

TForm_DVEXFlashCommandEditor::TForm_DVEXFlashCommandEditor(QWidget* Owner) : TForm_DVEXFadeCommandEditor(Owner) {
    // The fade constructor has already built the page, so the title and tab text set there are
    // replaced here, and the new groups join the existing ones.
    setWindowTitle(QStringLiteral("Edit flash-command"));
    PageControl_Editor->setTabText(PageControl_Editor->indexOf(TabSheet_Parameters), QStringLiteral("Flash-parameters"));
    // The cast relies on the page using a QVBoxLayout, the type AddPage hands out.
    auto* page = static_cast<QVBoxLayout*>(TabSheet_Parameters->layout());
    // Builds one group with a time field. The references store the new widgets in the form's
    // members, and the member pointer names the handler to call when the field is left.
    const auto time = [this, page](const QString& Caption, const QString& Name, TMouseUpDownEdit*& Edit,
                                   QCheckBox*& Box, void (TForm_DVEXFlashCommandEditor::*Exit)()) {
        QHBoxLayout* l = nullptr;
        QGroupBox* g = Group(Caption, TabSheet_Parameters, l);
        Edit = new TMouseUpDownEdit(g);
        Edit->setObjectName(QStringLiteral("Edit_") + Name);
        Edit->setText(QStringLiteral("00:00:00.000"));
        Edit->OnExit = [this, Exit](QObject*) { (this->*Exit)(); };
        Box = SelectedBox(QStringLiteral("CheckBox_Selected_") + Name, g);
        l->addWidget(Edit, 1);
        l->addWidget(Box);
        // The last index belongs to the stretch, so each group goes in just before it. The first
        // call finds brightness, curve and stretch, a count of 3, and inserts at index 2; the
        // groups thus appear in the order of the calls.
        page->insertWidget(page->count() - 1, g);
    };
    time(QStringLiteral("Period"), QStringLiteral("Period"), Edit_Period, CheckBox_Selected_Period,
         &TForm_DVEXFlashCommandEditor::Edit_PeriodExit);
    time(QStringLiteral("Fade-In"), QStringLiteral("FadeIn"), Edit_FadeIn, CheckBox_Selected_FadeIn,
         &TForm_DVEXFlashCommandEditor::Edit_FadeInExit);
    time(QStringLiteral("Fade-Out"), QStringLiteral("FadeOut"), Edit_FadeOut, CheckBox_Selected_FadeOut,
         &TForm_DVEXFlashCommandEditor::Edit_FadeOutExit);
    // Builds one group with a curve field. Field points to the member that holds the name, so both
    // flash curves share the same code for checking and showing.
    const auto curve = [this, page](const QString& Caption, const QString& Name, QLineEdit*& Edit, QCheckBox*& Box,
                                    QString TForm_DVEXFlashCommandEditor::*Field) {
        QHBoxLayout* l = nullptr;
        QGroupBox* g = Group(Caption, TabSheet_Parameters, l);
        Edit = new QLineEdit(g);
        Edit->setObjectName(QStringLiteral("Edit_") + Name);
        Edit->setToolTip(CurveHint);
        // A plain copy of the pointer for the handler, which runs long after the reference
        // parameter has gone.
        QLineEdit* edit = Edit;
        connect(Edit, &QLineEdit::editingFinished, this, [this, edit, Field] {
            if (AcceptableCurve(edit->text())) {
                this->*Field = edit->text();
                Alles_Anzeigen();
            } else {
                edit->setText(this->*Field);
            }
        });
        auto* browse = new QPushButton(QStringLiteral("browse"), g);
        connect(browse, &QPushButton::clicked, this, [this, Field] {
            this->*Field = BrowseCurveFile(this->*Field);
            Alles_Anzeigen();
        });
        Box = SelectedBox(QStringLiteral("CheckBox_Selected_") + Name, g);
        l->addWidget(Edit, 1);
        l->addWidget(browse);
        l->addWidget(Box);
        page->insertWidget(page->count() - 1, g);
    };
    curve(QStringLiteral("Flash-Up curve"), QStringLiteral("FlashUpCurve"), Edit_FlashUpCurve,
          CheckBox_Selected_FlashUpCurve, &TForm_DVEXFlashCommandEditor::FlashUpCurveName);
    curve(QStringLiteral("Flash-Down curve"), QStringLiteral("FlashDownCurve"), Edit_FlashDownCurve,
          CheckBox_Selected_FlashDownCurve, &TForm_DVEXFlashCommandEditor::FlashDownCurveName);
}

// The base version comes first and limits and shows the brightness and the fade curve.
void TForm_DVEXFlashCommandEditor::Alles_Anzeigen() {
    TForm_DVEXFadeCommandEditor::Alles_Anzeigen();
    Edit_FlashUpCurve->setText(FlashUpCurveName);
    Edit_FlashDownCurve->setText(FlashDownCurveName);
    // The times are kept between 0 and the command's duration: with a Dauer of 2000, a Period of
    // 5000 becomes 2000. The inner max keeps the upper limit from falling below the lower one, for
    // which std::clamp has no defined result.
    Period = std::clamp<int64_t>(Period, 0, std::max<int64_t>(Dauer, 0));
    FadeIn = std::clamp<int64_t>(FadeIn, 0, std::max<int64_t>(Dauer, 0));
    FadeOut = std::clamp<int64_t>(FadeOut, 0, std::max<int64_t>(Dauer, 0));
    Edit_Period->SetText(PositionToStr(Period));
    Edit_FadeIn->SetText(PositionToStr(FadeIn));
    Edit_FadeOut->SetText(PositionToStr(FadeOut));
}

// The text is read into Period, then Alles_Anzeigen limits the value and rewrites the text in the
// standard form. The two fade handlers work the same way.
void TForm_DVEXFlashCommandEditor::Edit_PeriodExit() {
    StrToPosition(Edit_Period->text(), Period);
    Alles_Anzeigen();
}

void TForm_DVEXFlashCommandEditor::Edit_FadeInExit() {
    StrToPosition(Edit_FadeIn->text(), FadeIn);
    Alles_Anzeigen();
}

void TForm_DVEXFlashCommandEditor::Edit_FadeOutExit() {
    StrToPosition(Edit_FadeOut->text(), FadeOut);
    Alles_Anzeigen();
}

// Emitting the signal runs the handler connected in the constructor, so the name is checked just
// as if the user had left the field.
void TForm_DVEXFlashCommandEditor::Edit_FlashUpCurveExit() { Q_EMIT Edit_FlashUpCurve->editingFinished(); }
void TForm_DVEXFlashCommandEditor::Edit_FlashDownCurveExit() { Q_EMIT Edit_FlashDownCurve->editingFinished(); }

TForm_CustomCommandEditor* TDVEXFlashCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_DVEXFlashCommandEditor(Owner);
}

// The fade part fills brightness and curve first. It works here because its cast to the fade form
// also accepts the flash form.
void TDVEXFlashCommandEditor::DoUpdateEditorFromCommand() {
    TDVEXFadeCommandEditor::DoUpdateEditorFromCommand();
    auto* f = dynamic_cast<TForm_DVEXFlashCommandEditor*>(EditorForm);
    TDVEXFlashCommand* c = f ? As<TDVEXFlashCommand>(f->Command()) : nullptr;
    if (!c)
        return;
    // The same Possible getters are compared in DoUpdateToCommand, so a time that was only shown,
    // and not limited by the form, is not taken for a change.
    f->Period = c->PossiblePeriod();
    f->FadeIn = c->PossibleFadeIn();
    f->FadeOut = c->PossibleFadeOut();
    f->FlashUpCurveName = c->FlashUpCurveName();
    f->FlashDownCurveName = c->FlashDownCurveName();
}

void TDVEXFlashCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    auto* f = dynamic_cast<TForm_DVEXFlashCommandEditor*>(EditorForm);
    TDVEXFlashCommand* c = As<TDVEXFlashCommand>(ACommand);
    if (f && c) {
        const TCommandClass cls = TDVEXFlashCommand::Class();
        // Handles one time value: the member pointer selects the setter, and Name appears in the
        // change text together with the formatted time.
        const auto time = [&](QCheckBox* Box, int64_t Value, int64_t Current, const char* Name,
                              void (TDVEXFlashCommand::*Set)(int64_t)) {
            if (IsCommandToUpdate(ACommand, Box->isChecked(), cls) && Value != Current) {
                SomeParameterChanged_Check(ACommand,
                                           QString::fromLatin1(Name) + QStringLiteral("[") +
                                               TForm_CustomCommandEditor::PositionToStr(Value) + QStringLiteral("]"),
                                           false, true);
                (c->*Set)(Value);
            }
        };
        // The current values are read as each call is made. PossibleFadeIn is therefore asked
        // after a new period has been set, and PossibleFadeOut after both.
        time(f->CheckBox_Selected_Period, f->Period, c->PossiblePeriod(), "Period", &TDVEXFlashCommand::SetPeriod);
        time(f->CheckBox_Selected_FadeIn, f->FadeIn, c->PossibleFadeIn(), "FadeIn", &TDVEXFlashCommand::SetFadeIn);
        time(f->CheckBox_Selected_FadeOut, f->FadeOut, c->PossibleFadeOut(), "FadeOut", &TDVEXFlashCommand::SetFadeOut);
        if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_FlashUpCurve->isChecked(), cls) &&
            c->FlashUpCurveName() != f->FlashUpCurveName) {
            SomeParameterChanged_Check(
                ACommand, QStringLiteral("FlashUpCurve[") + FilePart(f->FlashUpCurveName) + QStringLiteral("]"), false,
                true);
            c->SetFlashUpCurveName(f->FlashUpCurveName);
        }
        if (IsCommandToUpdate(ACommand, f->CheckBox_Selected_FlashDownCurve->isChecked(), cls) &&
            c->FlashDownCurveName() != f->FlashDownCurveName) {
            SomeParameterChanged_Check(
                ACommand, QStringLiteral("FlashDownCurve[") + FilePart(f->FlashDownCurveName) + QStringLiteral("]"),
                false, true);
            c->SetFlashDownCurveName(f->FlashDownCurveName);
        }
    }
    // Writes brightness and curve and, through the next base class, the parameters shared by the
    // editors.
    TDVEXFadeCommandEditor::DoUpdateToCommand(ACommand);
}

// ---------------------------------------------------------------------------
// Transport

TForm_DVEXTransportCommandEditor::TForm_DVEXTransportCommandEditor(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit slide-transport-command"));
    QVBoxLayout* page = AddPage(QStringLiteral("Slide-transport parameters"), TabSheet_Parameters);
    QHBoxLayout* l = nullptr;
    QGroupBox* g = Group(QStringLiteral("Slide-transport"), TabSheet_Parameters, l);
    // The buttons are checkable, but a click does not settle their state: Alles_Anzeigen sets it
    // afterwards from the fields. That keeps absolute and relative exclusive, and clicking the
    // active one leaves it pressed.
    const auto button = [g](const QString& Caption, const QString& Hint) {
        auto* b = new QToolButton(g);
        b->setText(Caption);
        b->setToolTip(Hint);
        b->setCheckable(true);
        return b;
    };
    Button_NewTray = button(QStringLiteral("NT (New tray)"),
                            QStringLiteral("This is a special parameter: Reset the slide-position of the software and "
                                           "connected DV-Lane adapter to 0 without executing a physical transport "
                                           "command. (SlideNr 255 is send to the adapter to do this)"));
    Button_Absolute =
        button(QStringLiteral("absolute position"), QStringLiteral("Transports the tray to an absolute slide-number"));
    Button_Relative = button(QStringLiteral("relative transport"),
                             QStringLiteral("Transport the tray relative to its actual position"));
    SpinEdit_SlideNr = new QSpinBox(g);
    SpinEdit_SlideNr->setObjectName(QStringLiteral("SpinEdit_SlideNr"));
    // Wider than the 250 allowed for a normal slide, so that the new-tray number, 255 according to
    // the button's hint, can be shown.
    SpinEdit_SlideNr->setRange(0, 255);
    SpinEdit_SlideSteps = new QSpinBox(g);
    SpinEdit_SlideSteps->setObjectName(QStringLiteral("SpinEdit_SlideSteps"));
    // Wider than the limit that counts: Alles_Anzeigen reduces the value to -100 to 100.
    SpinEdit_SlideSteps->setRange(-100000, 100000);
    CheckBox_Selected_Transport = SelectedBox(QStringLiteral("CheckBox_Selected_Transport"), g);
    connect(Button_NewTray, &QToolButton::clicked, this, [this] { Button_NewTrayClick(); });
    connect(Button_Absolute, &QToolButton::clicked, this, [this] { Button_AbsoluteClick(); });
    connect(Button_Relative, &QToolButton::clicked, this, [this] { Button_RelativeClick(); });
    // Neither editingFinished nor clicked is emitted by setValue or setChecked, so Alles_Anzeigen
    // can update the controls without calling these handlers again.
    connect(SpinEdit_SlideNr, &QSpinBox::editingFinished, this, [this] { SpinEdit_SlideNrExit(); });
    connect(SpinEdit_SlideSteps, &QSpinBox::editingFinished, this, [this] { SpinEdit_SlideStepsExit(); });
    for (QWidget* w : std::initializer_list<QWidget*>{Button_NewTray, Button_Absolute, SpinEdit_SlideNr, Button_Relative,
                                                      SpinEdit_SlideSteps, CheckBox_Selected_Transport})
        l->addWidget(w);
    page->addWidget(g);
    page->addStretch(1);
}

void TForm_DVEXTransportCommandEditor::Alles_Anzeigen() {
    TForm_CustomCommandEditor::Alles_Anzeigen();
    // The button is read before the number is limited, because it decides whether the new-tray
    // number may stay. With the button up, a typed 255 becomes 250; with it down, 255 is kept.
    // Handlers must therefore set the button before they call this method.
    const bool newTray = Button_NewTray->isChecked();
    SlideNr = std::max(SlideNr, 0);
    if (!newTray)
        SlideNr = std::min(SlideNr, 250);
    SpinEdit_SlideNr->setValue(SlideNr);
    // Only the field of the chosen mode can be edited, and neither of them while a new tray is
    // selected.
    SpinEdit_SlideNr->setEnabled(!IsRelativeTransport && !newTray);
    SlideSteps = std::clamp(SlideSteps, -100, 100);
    SpinEdit_SlideSteps->setValue(SlideSteps);
    SpinEdit_SlideSteps->setEnabled(IsRelativeTransport && !newTray);
    Button_Relative->setChecked(IsRelativeTransport);
    Button_Absolute->setChecked(!IsRelativeTransport);
    // Derived from the number at the end, so the button goes up again when the number is no longer
    // the new-tray one.
    Button_NewTray->setChecked(SlideNr == TDVEXTransportCommand::NewTraySlideNr);
}

void TForm_DVEXTransportCommandEditor::SpinEdit_SlideNrExit() {
    SlideNr = SpinEdit_SlideNr->value();
    Alles_Anzeigen();
}

void TForm_DVEXTransportCommandEditor::SpinEdit_SlideStepsExit() {
    SlideSteps = SpinEdit_SlideSteps->value();
    Alles_Anzeigen();
}

// Leaving the new-tray state takes both steps: the number goes to 0, as the old one would still
// mean a new tray, and the button goes up, as Alles_Anzeigen reads it to decide whether the number
// field is enabled. An ordinary slide number is kept.
void TForm_DVEXTransportCommandEditor::Button_AbsoluteClick() {
    IsRelativeTransport = false;
    if (SlideNr == TDVEXTransportCommand::NewTraySlideNr) {
        Button_NewTray->setChecked(false);
        SlideNr = 0;
    }
    Alles_Anzeigen();
}

// Leaves the new-tray state in the same way as Button_AbsoluteClick, so that the steps field
// becomes editable.
void TForm_DVEXTransportCommandEditor::Button_RelativeClick() {
    IsRelativeTransport = true;
    if (SlideNr == TDVEXTransportCommand::NewTraySlideNr) {
        Button_NewTray->setChecked(false);
        SlideNr = 0;
    }
    Alles_Anzeigen();
}

void TForm_DVEXTransportCommandEditor::Button_NewTrayClick() {
    IsRelativeTransport = false;
    SlideNr = TDVEXTransportCommand::NewTraySlideNr;
    // A click on the pressed button has already released it. Without this line Alles_Anzeigen
    // would cut the new-tray number to 250.
    Button_NewTray->setChecked(true);
    Alles_Anzeigen();
}

TForm_CustomCommandEditor* TDVEXTransportCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_DVEXTransportCommandEditor(Owner);
}

void TDVEXTransportCommandEditor::DoUpdateEditorFromCommand() {
    auto* f = dynamic_cast<TForm_DVEXTransportCommandEditor*>(EditorForm);
    TDVEXTransportCommand* c = f ? As<TDVEXTransportCommand>(f->Command()) : nullptr;
    if (c) {
        // The duration follows from the slide change.
        f->Edit_Dauer->setEnabled(false);
        f->SlideNr = c->SlideNr();
        f->SlideSteps = c->SlideSteps();
        f->IsRelativeTransport = c->IsRelativeTransport();
        // The button has to match SlideNr before Alles_Anzeigen runs, or the new-tray number of
        // the command would be limited to 250.
        f->Button_NewTray->setChecked(c->SlideNr() == TDVEXTransportCommand::NewTraySlideNr);
    }
    TCustomCommandEditor::DoUpdateEditorFromCommand();
}

void TDVEXTransportCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    auto* f = dynamic_cast<TForm_DVEXTransportCommandEditor*>(EditorForm);
    TDVEXTransportCommand* c = As<TDVEXTransportCommand>(ACommand);
    if (f && c && IsCommandToUpdate(ACommand, f->CheckBox_Selected_Transport->isChecked(),
                                    TDVEXTransportCommand::Class())) {
        bool changed = false;
        // The new-tray number counts as an absolute transport, whatever the mode flag says.
        const bool relative = f->IsRelativeTransport && f->SlideNr != TDVEXTransportCommand::NewTraySlideNr;
        if (relative != c->IsRelativeTransport()) {
            SomeParameterChanged_Check(ACommand, QStringLiteral("Relative[%1]").arg(relative ? 1 : 0), false, true);
            c->SetIsRelativeTransport(relative);
            changed = true;
        }
        // Only the value that belongs to the chosen mode is compared and written; the other one
        // stays in the command as it was.
        if (f->IsRelativeTransport) {
            if (c->SlideSteps() != f->SlideSteps) {
                SomeParameterChanged_Check(ACommand, QStringLiteral("SlideSteps[%1]").arg(f->SlideSteps), false, true);
                c->SetDirectReadWrite_SlideSteps(f->SlideSteps);
                changed = true;
            }
        } else if (c->SlideNr() != f->SlideNr) {
            SomeParameterChanged_Check(ACommand, QStringLiteral("SlideNr[%1]").arg(f->SlideNr), false, true);
            c->SetDirectReadWrite_SlideNr(f->SlideNr);
            changed = true;
        }
        // Requested once after the changes, and only if there were any. The address tells which
        // device's transport commands are to be calculated again.
        if (changed)
            DVEXDeviceHooks().SetRecalcTransportCommandsBeforeDisplaying(c->Address());
    }
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
}

// ---------------------------------------------------------------------------
// RS-232

TForm_DVEXRS232CommandEditor::TForm_DVEXRS232CommandEditor(QWidget* Owner) : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit RS232 / MIDI command"));
    QVBoxLayout* page = AddPage(QStringLiteral("RS232 / MIDI parameters"), TabSheet_Parameters);
    QHBoxLayout* l = nullptr;
    QGroupBox* g = Group(QStringLiteral("Data (max. 30 bytes, empty fields are ignored)"), TabSheet_Parameters, l);
    // Each byte takes one column, with rows for its number, character, decimal and hexadecimal
    // form. Column 0 holds the row titles.
    StringGrid_RS2332Data = new QTableWidget(4, 2, g);
    StringGrid_RS2332Data->setObjectName(QStringLiteral("StringGrid_RS2332Data"));
    StringGrid_RS2332Data->horizontalHeader()->hide();
    StringGrid_RS2332Data->verticalHeader()->hide();
    StringGrid_RS2332Data->setColumnWidth(0, 32);
    // itemChanged is also emitted when code changes a cell. FUpdating separates those changes from
    // user input; without it SetCell would call the edit handler again and again.
    connect(StringGrid_RS2332Data, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (!FUpdating && Item && Item->column() > 0)
            StringGrid_RS2332DataSetEditText(Item->row(), Item->column(), Item->text());
    });
    CheckBox_Selected_Data = SelectedBox(QStringLiteral("CheckBox_Selected_Data"), g);
    l->addWidget(StringGrid_RS2332Data, 1);
    l->addWidget(CheckBox_Selected_Data, 0, Qt::AlignTop);
    auto* delay = new QWidget(TabSheet_Parameters);
    auto* dl = new QHBoxLayout(delay);
    SpinEdit_RS232Delay = new QSpinBox(delay);
    SpinEdit_RS232Delay->setObjectName(QStringLiteral("SpinEdit_RS232Delay"));
    SpinEdit_RS232Delay->setRange(3, 255);
    SpinEdit_RS232Delay->setValue(3);
    dl->addWidget(new QLabel(QStringLiteral("Delay between sended bytes:"), delay));
    dl->addWidget(SpinEdit_RS232Delay);
    dl->addWidget(new QLabel(QStringLiteral("ms (3..255)"), delay));
    dl->addStretch(1);
    page->addWidget(g, 1);
    page->addWidget(delay);
    // Empty data gives the title column and one empty column to type into.
    SetUpGrid({});
}

// A cell that was never filled, or was removed by clearContents, has no item and reads as empty
// text.
QString TForm_DVEXRS232CommandEditor::Cell(int Row, int Column) const {
    const QTableWidgetItem* i = StringGrid_RS2332Data->item(Row, Column);
    return i ? i->text() : QString();
}

void TForm_DVEXRS232CommandEditor::SetCell(int Row, int Column, const QString& Text) {
    // The old state is restored at the end, so a call made during a larger update does not lift
    // the block of its caller.
    const bool updating = FUpdating;
    FUpdating = true;
    QTableWidgetItem* i = StringGrid_RS2332Data->item(Row, Column);
    if (!i)
        StringGrid_RS2332Data->setItem(Row, Column, new QTableWidgetItem(Text));
    else
        i->setText(Text);
    FUpdating = updating;
}

// Sets the width, at most MaxColumns, and numbers the byte columns again. It leaves FUpdating
// false, so a caller that goes on filling cells has to set it again.
void TForm_DVEXRS232CommandEditor::SetColumnCount(int Count) {
    FUpdating = true;
    StringGrid_RS2332Data->setColumnCount(std::min(Count, MaxColumns));
    for (int c = 1; c < StringGrid_RS2332Data->columnCount(); ++c)
        SetCell(rowNo, c, QString::number(c));
    FUpdating = false;
}

void TForm_DVEXRS232CommandEditor::SetUpGrid(const TDynByteArray& Data) {
    FUpdating = true;
    StringGrid_RS2332Data->clearContents();
    // The 2 stands for the title column and one free column at the end. Three bytes give five
    // columns: titles, bytes 1 to 3 and the empty column 4.
    SetColumnCount(int(Data.size()) + 2);
    // Set a second time because SetColumnCount has just cleared it, and the cells filled below
    // must not count as user input.
    FUpdating = true;
    const char* titles[] = {"No.", "STR", "INT", "HEX"};
    for (int r = 0; r < 4; ++r)
        SetCell(r, 0, QString::fromLatin1(titles[r]));
    for (int c = 1; c < StringGrid_RS2332Data->columnCount(); ++c) {
        if (size_t(c - 1) >= Data.size())
            continue;
        const uint8_t b = Data[size_t(c - 1)];
        SetCell(rowStr, c, QString(QChar(b)));
        SetCell(rowInt, c, QString::number(b));
        // Two digits, padded with a zero: 10 is shown as "0A".
        SetCell(rowHex, c, QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
    }
    FUpdating = false;
}

// Takes one typed cell, turns it into a byte and brings the other two rows into line. Title cells
// and the number row are ignored.
void TForm_DVEXRS232CommandEditor::StringGrid_RS2332DataSetEditText(int Row, int Column, const QString& Text) {
    if (Column < 1 || Row < rowStr || Row > rowHex)
        return;
    StringGrid_RS2332Data_Changed = true;
    SetCell(Row, Column, Text);
    const int last = StringGrid_RS2332Data->columnCount() - 1;
    // Keeps one free column at the end. With five columns, clearing column 3 while column 4 is
    // empty drops column 4; typing into column 4 adds column 5. Growth stops at 31 columns, which
    // are the titles and 30 bytes.
    if (Text.isEmpty() && Column == last - 1 && Cell(Row, last).isEmpty())
        SetColumnCount(last);
    else if (!Text.isEmpty() && Column == last && StringGrid_RS2332Data->columnCount() <= 30)
        SetColumnCount(last + 2);
    SetCell(rowNo, Column, QString::number(Column));
    // Clearing one form clears the whole byte, and GridData then leaves the column out.
    if (Text.isEmpty()) {
        for (int r = rowStr; r <= rowHex; ++r)
            SetCell(r, Column, QString());
        return;
    }
    int value = 0;
    bool ok = false;
    switch (Row) {
    case rowStr:
        // Only the first character counts, and the cell is cut down to it. Codes above 255 become
        // 255.
        value = std::min<int>(Text.at(0).unicode(), 255);
        SetCell(rowStr, Column, QString(QChar(value)));
        break;
    case rowInt:
        // Text that is no number is treated like a negative one and becomes 0; 300 becomes 255.
        // The cell is corrected as well, so it shows the value in use.
        value = Text.trimmed().toInt(&ok);
        if (!ok)
            value = -1;
        if (value < 0)
            SetCell(rowInt, Column, QStringLiteral("0"));
        else if (value > 255)
            SetCell(rowInt, Column, QStringLiteral("255"));
        value = std::clamp(value, 0, 255);
        break;
    case rowHex:
        // Works like the decimal row, but in base 16: "1FF" becomes "FF", and "xyz" becomes "0".
        value = Text.trimmed().toInt(&ok, 16);
        if (!ok || value < 0) {
            value = 0;
            SetCell(rowHex, Column, QStringLiteral("0"));
        } else if (value > 255) {
            value = 255;
            SetCell(rowHex, Column, QStringLiteral("FF"));
        }
        break;
    default:
        return;
    }
    // The edited row keeps what was typed, and the other two are derived from the value: "41" in
    // the hex row gives "A" and 65.
    if (Row != rowStr)
        SetCell(rowStr, Column, QString(QChar(value)));
    if (Row != rowInt)
        SetCell(rowInt, Column, QString::number(value));
    if (Row != rowHex)
        SetCell(rowHex, Column, QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
}

// Reads the decimal row alone, which the edit handler keeps in step with the others. Empty columns
// are skipped and the rest moves together: 16, empty, 255 gives two bytes, 16 and 255.
TDynByteArray TForm_DVEXRS232CommandEditor::GridData() const {
    TDynByteArray data;
    for (int c = 1; c < StringGrid_RS2332Data->columnCount(); ++c) {
        const QString t = Cell(rowInt, c);
        if (t.isEmpty())
            continue;
        bool ok = false;
        const int v = t.toInt(&ok);
        data.push_back(uint8_t(ok ? std::clamp(v, 0, 255) : 0));
    }
    return data;
}

TForm_CustomCommandEditor* TDVEXRS232CommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_DVEXRS232CommandEditor(Owner);
}

void TDVEXRS232CommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = dynamic_cast<TForm_DVEXRS232CommandEditor*>(EditorForm);
    TDVEXRS232Command* c = f ? As<TDVEXRS232Command>(f->Command()) : nullptr;
    if (!c)
        return;
    f->SetUpGrid(c->RS232Data);
    f->SpinEdit_RS232Delay->setValue(c->RS232Delay);
    // Loading is no edit. Only input made after this point marks the data as changed.
    f->StringGrid_RS2332Data_Changed = false;
}

void TDVEXRS232CommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    auto* f = dynamic_cast<TForm_DVEXRS232CommandEditor*>(EditorForm);
    TDVEXRS232Command* c = As<TDVEXRS232Command>(ACommand);
    // The changed flag takes the place of a comparison with the command's data, so merely opening
    // the editor does not write the bytes.
    if (f && c && f->StringGrid_RS2332Data_Changed &&
        IsCommandToUpdate(ACommand, f->CheckBox_Selected_Data->isChecked(), TDVEXRS232Command::Class())) {
        f->StringGrid_RS2332Data_Changed = false;
        const TDynByteArray data = f->GridData();
        SomeParameterChanged_Check(ACommand, QStringLiteral("RS232-Data[%1 bytes]").arg(data.size()), false, true);
        c->RS232Data.clear();
        c->RS232Data = data;
        // The delay goes in with the data it belongs to.
        c->RS232Delay = uint8_t(f->SpinEdit_RS232Delay->value());
        c->SetDauer(0);
    }
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
}

// ---------------------------------------------------------------------------
// IR

TForm_DVEXIRCommandEditor::TForm_DVEXIRCommandEditor(QWidget* Owner) : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit IR-command"));
    QVBoxLayout* page = AddPage(QStringLiteral("IR-parameters"), TabSheet_Parameters);
    QHBoxLayout* l = nullptr;
    QGroupBox* g = Group(QStringLiteral("IR-command #"), TabSheet_Parameters, l);
    g->setToolTip(QStringLiteral("Select the IR-command you want to send out"));
    ListBox_IR_Command_IDs = new QListWidget(g);
    ListBox_IR_Command_IDs->setObjectName(QStringLiteral("ListBox_IR_Command_IDs"));
    // A double-click on an entry does the same as the programming button.
    connect(ListBox_IR_Command_IDs, &QListWidget::itemDoubleClicked, this, [this] { Button_ProgrammingClick(); });
    CheckBox_Selected_IR = SelectedBox(QStringLiteral("CheckBox_Selected_IR"), g);
    l->addWidget(ListBox_IR_Command_IDs, 1);
    l->addWidget(CheckBox_Selected_IR, 0, Qt::AlignTop);
    Button_Programming = new QPushButton(QStringLiteral("Programming..."), TabSheet_Parameters);
    Button_Programming->setToolTip(QStringLiteral("Edit the commands of the connected IR-adapter"));
    connect(Button_Programming, &QPushButton::clicked, this, [this] { Button_ProgrammingClick(); });
    page->addWidget(g, 1);
    page->addWidget(Button_Programming);
}

void TForm_DVEXIRCommandEditor::RebuildList() {
    // Without a command the address comes from Command_Address, so the list can be filled in that
    // case too.
    const int32_t dev = Command() ? Command()->Address() : Command_Address;
    // The row number is the IR command number, 0 to 63, and DoUpdateToCommand relies on that.
    // Existing rows only get a new text, so the current row survives a refresh. An entry without a
    // description reads "5  ( ? )".
    for (int32_t i = 0; i < 64; ++i) {
        const QString d = DVEXDeviceHooks().IRCommandDescription(dev, i);
        const QString line = QString::number(i) + (d.isEmpty() ? QStringLiteral("  ( ? )") : QStringLiteral("  ") + d);
        if (i < ListBox_IR_Command_IDs->count())
            ListBox_IR_Command_IDs->item(i)->setText(line);
        else
            ListBox_IR_Command_IDs->addItem(line);
    }
}

void TForm_DVEXIRCommandEditor::Button_ProgrammingClick() {
    if (IRProgrammingOpener)
        IRProgrammingOpener(Command() ? Command()->Address() : Command_Address, ListBox_IR_Command_IDs->currentRow());
    // The descriptions may have been edited by the opener, so they are read again afterwards.
    RebuildList();
}

TForm_CustomCommandEditor* TDVEXIRCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_DVEXIRCommandEditor(Owner);
}

void TDVEXIRCommandEditor::DoUpdateEditorFromCommand() {
    TCustomCommandEditor::DoUpdateEditorFromCommand();
    auto* f = dynamic_cast<TForm_DVEXIRCommandEditor*>(EditorForm);
    TDVEXIRCommand* c = f ? As<TDVEXIRCommand>(f->Command()) : nullptr;
    if (!c)
        return;
    // The list has to be filled before the row is set: on first use it is still empty, and there
    // would be no row to select.
    f->RebuildList();
    f->ListBox_IR_Command_IDs->setCurrentRow(c->IR_Command_ID);
}

void TDVEXIRCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    auto* f = dynamic_cast<TForm_DVEXIRCommandEditor*>(EditorForm);
    TDVEXIRCommand* c = As<TDVEXIRCommand>(ACommand);
    if (f && c && IsCommandToUpdate(ACommand, f->CheckBox_Selected_IR->isChecked(), TDVEXIRCommand::Class())) {
        const int row = f->ListBox_IR_Command_IDs->currentRow();
        // currentRow() is -1 when nothing is selected, and the command then keeps its number.
        // Valid rows end at 63, so the cast to uint8_t loses nothing.
        if (row >= 0 && row != c->IR_Command_ID) {
            SomeParameterChanged_Check(ACommand, QStringLiteral("IR-Data[%1]").arg(row), false, true);
            c->IR_Command_ID = uint8_t(row);
        }
    }
    TCustomCommandEditor::DoUpdateToCommand(ACommand);
}

// ---------------------------------------------------------------------------

void Initialize_DVEXCommandEditors() {
    // When StartupManager_Enter refuses, nothing is created, so editors that are already
    // registered are not replaced and destroyed.
    if (!StartupManager_Enter(QStringLiteral("DVEX_CommandEditors")))
        return;
    FadeEditor = std::make_unique<TDVEXFadeCommandEditor>();
    FlashEditor = std::make_unique<TDVEXFlashCommandEditor>();
    TransportEditor = std::make_unique<TDVEXTransportCommandEditor>();
    RS232Editor = std::make_unique<TDVEXRS232CommandEditor>();
    IREditor = std::make_unique<TDVEXIRCommandEditor>();
    // The names are the keys of the registry and must match the list in
    // Finalize_DVEXCommandEditors exactly.
    CommandEditor_Register(QStringLiteral("TDVEXFadeCommandEditor"), FadeEditor.get());
    CommandEditor_Register(QStringLiteral("TDVEXFlashCommandEditor"), FlashEditor.get());
    CommandEditor_Register(QStringLiteral("TDVEXTransportCommandEditor"), TransportEditor.get());
    CommandEditor_Register(QStringLiteral("TDVEXRS232CommandEditor"), RS232Editor.get());
    CommandEditor_Register(QStringLiteral("TDVEXIRCommandEditor"), IREditor.get());
}

// Unregistering comes first, so the registry holds no pointer to an editor that has already been
// destroyed.
void Finalize_DVEXCommandEditors() {
    for (const char* name : {"TDVEXFadeCommandEditor", "TDVEXFlashCommandEditor", "TDVEXTransportCommandEditor",
                             "TDVEXRS232CommandEditor", "TDVEXIRCommandEditor"})
        CommandEditor_Unregister(QString::fromLatin1(name));
    FadeEditor.reset();
    FlashEditor.reset();
    TransportEditor.reset();
    RS232Editor.reset();
    IREditor.reset();
    StartupManager_Leave(QStringLiteral("DVEX_CommandEditors"));
}

} // namespace marlith
