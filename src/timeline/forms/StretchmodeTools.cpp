/*
 * Runs the scaler window: it keeps a source and a destination range as left and right ends,
 * derives lengths and a factor from them, and hands both ranges to the command-list manager, which
 * scales the selected commands. Showing the window enters the tool and loads the ranges from the
 * selection; hiding it ends the tool and schedules the window's deletion. A position typed into a
 * field is not stored directly: it moves the timeline's area, and the area-changed callbacks write
 * it into whichever range FUpdateDestFields selects. UpdateScaler then recomputes what depends on
 * the ends. TStretcher holds the one open window and closes it before opening another.
 */
#include "timeline/forms/StretchmodeTools.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/editing/CommandList_Manager_ScalerData.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <vector>

namespace marlith {

namespace stretchtools {

// Passed to the base form as its name and used as the section for reading and writing the stored
// check state, so a changed text no longer finds the saved setting.
const QString FormName = QStringLiteral("Form_StretchmodeTools");
const QString StartOnlyKey = QStringLiteral("CheckBox_StretchStartZeitOnly_Checked");

// The selected commands in the manager's order.
std::vector<TCustomCommand*> SelectedCommands(TCommandListmanager* M) {
    // The result is a snapshot, so callers can change the commands while looping without depending
    // on a running search. It is empty when nothing is selected.
    std::vector<TCustomCommand*> out;
    TSelCommandSearchStruct s;
    // The search struct carries the state from the first call to the next ones, so the same one
    // has to be passed throughout.
    for (TCustomCommand* c = M->FindFirstSelectedCommand(nullptr, s); c; c = M->FindNextSelectedCommand(s))
        out.push_back(c);
    return out;
}

// The transport commands of the D-VEX devices keep their own timing.
bool IsDVEXTransportCommand(const TCustomCommand* C) {
    // Walks from the command's own class up through its ancestors and compares names, so classes
    // derived from the transport command match too.
    for (TCommandClass k = C->CommandClass(); k; k = k->ClassParent())
        if (qstrcmp(k->ClassNameChars(), "TDVEXTransportCommand") == 0)
            return true;
    return false;
}

TMouseUpDownEdit* MakeField(QWidget* Parent, const char* Name, const QString& Text) {
    // The Qt parent owns the edit and deletes it; the pointers kept in the form are for access.
    auto* e = new TMouseUpDownEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->SetText(Text);
    return e;
}

} // namespace stretchtools

QString ScalerPositionText(int64_t Position) {
    // The media manager decides the text format when there is one. ScalerTextPosition makes the
    // same choice, so text written here is read back by the matching parser.
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->PositionToTimeStr(Position, false);
    // Positions count 100 ns steps, so 10000 of them make a millisecond: 15000000 becomes 1500 ms.
    // A remainder below one millisecond is dropped.
    return MSToTimeStr_HMSZ(Position / 10000);
}

int64_t ScalerTextPosition(const QString& Text) {
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->TimeStrToPosition(Text, false);
    // hh:mm:ss.zzz without a media manager (positions in 100 ns).
    static const QRegularExpression re(QStringLiteral("^\\s*(?:(\\d+):)?(?:(\\d+):)?(\\d+)(?:\\.(\\d{1,3}))?\\s*$"));
    const QRegularExpressionMatch m = re.match(Text);
    // Text that does not fit the pattern, an empty one included, reads as position 0; the caller
    // gets no separate error.
    if (!m.hasMatch())
        return 0;
    int64_t h = 0, min = 0;
    // With a single colon the first group holds the minutes and the second stays empty: "5:30"
    // gives group 1 = 5 and seconds = 30. Hours exist only when both groups matched. Plain "90"
    // leaves both empty and counts as 90 seconds, as no part is limited to 59.
    if (m.capturedLength(2) > 0) {
        h = m.captured(1).toLongLong();
        min = m.captured(2).toLongLong();
    } else {
        min = m.captured(1).toLongLong();
    }
    const int64_t s = m.captured(3).toLongLong();
    // The fraction is padded on the right, because ".5" means 500 ms and not 5.
    const int64_t ms = m.capturedLength(4) > 0 ? m.captured(4).leftJustified(3, QLatin1Char('0')).toLongLong() : 0;
    // For "1:02:03.5" this is ((1 * 60 + 2) * 60 + 3) * 1000 + 500 = 3723500 ms, or 37235000000
    // steps of 100 ns.
    return (((h * 60 + min) * 60 + s) * 1000 + ms) * 10000;
}

// ---------------------------------------------------------------------------
// The window

TForm_StretchmodeTools::TForm_StretchmodeTools(TMehrSpurControl* ATimeline, QWidget* Owner)
    : TFormKTR(stretchtools::FormName, Owner, Qt::Tool), AMehrSpurControl(ATimeline) {
    using namespace stretchtools;
    // The constructor just builds and wires the window. Ranges and settings are loaded by
    // EnterStretcher when the window is shown.
    setWindowTitle(QStringLiteral("Scaler"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    const QString zero = QStringLiteral("00:00:00.000");

    // Builds one range group: labels in row 0, fields in row 1, and the check box across the three
    // columns of row 2. Check is a reference to the form's pointer and is set here, while the
    // fields come back in a local array that the caller copies to its members.
    auto makeGroup = [&](const QString& Caption, const QString& Hint, const char* Names[3],
                         TMouseUpDownEdit* Fields[3], QCheckBox*& Check, const char* CheckName,
                         const QString& CheckCaption, const QString& CheckHint) {
        auto* g = new QGroupBox(Caption, central);
        g->setToolTip(Hint);
        auto* grid = new QGridLayout(g);
        const char* labels[3] = {"left", "right", "length"};
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(new QLabel(QLatin1String(labels[i]), g), 0, i);
            Fields[i] = MakeField(g, Names[i], zero);
            grid->addWidget(Fields[i], 1, i);
        }
        Check = new QCheckBox(CheckCaption, g);
        Check->setObjectName(QLatin1String(CheckName));
        Check->setToolTip(CheckHint);
        grid->addWidget(Check, 2, 0, 1, 3);
        layout->addWidget(g);
    };
    const char* sourceNames[3] = {"MouseUpDownEdit_SourceLeft", "MouseUpDownEdit_SourceRight",
                                  "MouseUpDownEdit_SourceLength"};
    TMouseUpDownEdit* source[3];
    makeGroup(QStringLiteral("Source"), QStringLiteral("Size and position of the SOURCE-AREA"), sourceNames,
              source, CheckBox_SetSource, "CheckBox_SetSource", QStringLiteral("Edit source"),
              QStringLiteral("Display and edit the SOURCE-AREA into the Multitrack-Editor"));
    MouseUpDownEdit_SourceLeft = source[0];
    MouseUpDownEdit_SourceRight = source[1];
    MouseUpDownEdit_SourceLength = source[2];
    const char* destNames[3] = {"MouseUpDownEdit_DestLeft", "MouseUpDownEdit_DestRight",
                                "MouseUpDownEdit_DestLength"};
    TMouseUpDownEdit* dest[3];
    makeGroup(QStringLiteral("Destination"), QStringLiteral("Size and position of the DESTINATION-AREA"),
              destNames, dest, CheckBox_SetDest, "CheckBox_SetDest", QStringLiteral("Edit destination"),
              QStringLiteral("Display and edit the DESTINATION-AREA into the Multitrack-Editor"));
    MouseUpDownEdit_DestLeft = dest[0];
    MouseUpDownEdit_DestRight = dest[1];
    MouseUpDownEdit_DestLength = dest[2];

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("factor"), central));
    MouseUpDownEdit_Factor = MakeField(central, "MouseUpDownEdit_Factor", QStringLiteral("1.000"));
    MouseUpDownEdit_Factor->setToolTip(QStringLiteral("Scaling factor"));
    row->addWidget(MouseUpDownEdit_Factor);
    SpeedButton1 = new QToolButton(central);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("\u2191"));
    SpeedButton1->setToolTip(QStringLiteral("Set SOURCE-AREA to same values as DESTINATION-AREA"));
    SpeedButton2 = new QToolButton(central);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("\u2193"));
    SpeedButton2->setToolTip(QStringLiteral("Set DESTINATION-AREA to same values as SOURCE-AREA"));
    row->addWidget(SpeedButton1);
    row->addWidget(SpeedButton2);
    layout->addLayout(row);

    CheckBox_StretchStartZeitOnly = new QCheckBox(QStringLiteral("Startpos. only"), central);
    CheckBox_StretchStartZeitOnly->setObjectName(QStringLiteral("CheckBox_StretchStartZeitOnly"));
    CheckBox_StretchStartZeitOnly->setToolTip(QStringLiteral(
        "If checked, only the start-position of the commands are stretched, not the entire commands"));
    layout->addWidget(CheckBox_StretchStartZeitOnly);
    ComboBox_ScalerMode = new QComboBox(central);
    ComboBox_ScalerMode->setObjectName(QStringLiteral("ComboBox_ScalerMode"));
    // The item index is cast straight to TScalerMode in EnterStretcher and ScaleIt, so the order
    // of these entries has to follow that enum.
    ComboBox_ScalerMode->addItems(
        {QStringLiteral("Scale all"), QStringLiteral("Move outside"), QStringLiteral("Ignore outside")});
    // Adding items to an empty combo box selects the first one; this takes the selection back.
    // EnterStretcher picks entry 0 when it finds no choice.
    ComboBox_ScalerMode->setCurrentIndex(-1);
    layout->addWidget(ComboBox_ScalerMode);

    auto* buttons = new QHBoxLayout();
    Button_Reset = new QPushButton(QStringLiteral("Reset values"), central);
    Button_Reset->setToolTip(QStringLiteral("Resets values to initial-state"));
    Button_ScaleIt = new QPushButton(QStringLiteral("Execute"), central);
    Button_ScaleIt->setToolTip(QStringLiteral("Execute the scaling..."));
    Button_Exit = new QPushButton(QStringLiteral("Exit"), central);
    for (QPushButton* b : {Button_Reset, Button_ScaleIt, Button_Exit})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Events.
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_SourceLeft, MouseUpDownEdit_SourceRight,
                                MouseUpDownEdit_SourceLength})
        e->OnEnter = [this](QObject*) { Enter_SourceFields(); };
    // The factor belongs to the destination group because changing it moves the destination's
    // right end and leaves the source alone.
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_DestLeft, MouseUpDownEdit_DestRight, MouseUpDownEdit_DestLength,
                                MouseUpDownEdit_Factor})
        e->OnEnter = [this](QObject*) { Enter_DestFields(); };
    MouseUpDownEdit_SourceLeft->OnExit = [this](QObject*) { MouseUpDownEdit_SourceLeftExit(); };
    MouseUpDownEdit_SourceRight->OnExit = [this](QObject*) { MouseUpDownEdit_SourceRightExit(); };
    MouseUpDownEdit_SourceLength->OnExit = [this](QObject*) { MouseUpDownEdit_SourceLengthExit(); };
    MouseUpDownEdit_DestLeft->OnExit = [this](QObject*) { MouseUpDownEdit_DestLeftExit(); };
    MouseUpDownEdit_DestRight->OnExit = [this](QObject*) { MouseUpDownEdit_DestRightExit(); };
    MouseUpDownEdit_DestLength->OnExit = [this](QObject*) { MouseUpDownEdit_DestLengthExit(); };
    MouseUpDownEdit_Factor->OnExit = [this](QObject*) { MouseUpDownEdit_FactorExit(); };
    for (TMouseUpDownEdit* e : {MouseUpDownEdit_SourceLeft, MouseUpDownEdit_SourceRight,
                                MouseUpDownEdit_SourceLength, MouseUpDownEdit_DestLeft, MouseUpDownEdit_DestRight,
                                MouseUpDownEdit_DestLength, MouseUpDownEdit_Factor})
        e->OnMouseUpDown = [this](TMouseUpDownEdit* Sender, bool MovedUp) {
            // Every step is applied at once, except the factor's.
            TMouseUpDownEdit::DefaultMouseUpDown(Sender, MovedUp);
            // Reusing the exit handler sends a step down the same path as typed text. A stepped
            // factor takes effect when its own exit handler runs.
            if (Sender != MouseUpDownEdit_Factor && Sender->OnExit)
                Sender->OnExit(Sender);
        };
    // The clicked signal is emitted for user clicks and not for setChecked, so SetUpdateDestFields
    // can set both boxes without calling itself again.
    connect(CheckBox_SetSource, &QCheckBox::clicked, this, [this] { SetUpdateDestFields(false); });
    connect(CheckBox_SetDest, &QCheckBox::clicked, this, [this] { SetUpdateDestFields(true); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Copy_DestToSource(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Copy_SourceToDest(); });
    connect(Button_Reset, &QPushButton::clicked, this, [this] { ResetValues(); });
    connect(Button_ScaleIt, &QPushButton::clicked, this, [this] { ScaleIt(); });
    connect(Button_Exit, &QPushButton::clicked, this, [this] { ExitStretcher(); });
}

TForm_StretchmodeTools::~TForm_StretchmodeTools() {
    if (AMehrSpurControl) {
        AMehrSpurControl->Range().OnTempAreaStartChanged = nullptr;
        AMehrSpurControl->Range().OnTempAreaStopChanged = nullptr;
    }
}

void TForm_StretchmodeTools::showEvent(QShowEvent* Event) {
    TFormKTR::showEvent(Event);
    // The tool starts here and not in the constructor, so TStretcher::Initialize has to do no more
    // than show the form.
    EnterStretcher();
}

void TForm_StretchmodeTools::hideEvent(QHideEvent* Event) {
    TFormKTR::hideEvent(Event);
    // However the window gets hidden, the tool is ended with it. When ExitStretcher itself did the
    // hiding, FExiting makes this second call return at once.
    ExitStretcher();
}

void TForm_StretchmodeTools::ShowPosition(TMouseUpDownEdit* Edit, int64_t Value) {
    Edit->SetText(ScalerPositionText(Value));
}

int64_t TForm_StretchmodeTools::ParsePosition(const TMouseUpDownEdit* Edit) const {
    return ScalerTextPosition(Edit->GetText());
}

void TForm_StretchmodeTools::SetSourceLeft(int64_t Value) {
    // The limit is the right end as it stands now. Moving both ends therefore needs an order: left
    // to 0, then the right, then the real left, as in ResetValues and the two copy methods.
    FSourceLeft = std::min(Value, FSourceRight - 1);
    ShowPosition(MouseUpDownEdit_SourceLeft, FSourceLeft);
}
void TForm_StretchmodeTools::SetSourceRight(int64_t Value) {
    // Limited by the current left: with left at 500, a right of 300 would become 501. That is why
    // callers lower the left first.
    FSourceRight = std::max(Value, FSourceLeft + 1);
    ShowPosition(MouseUpDownEdit_SourceRight, FSourceRight);
}
void TForm_StretchmodeTools::SetSourceLength(int64_t Value) {
    // Stores and shows the length without moving an end. The next UpdateScaler overwrites it with
    // right minus left.
    FSourceLength = Value;
    ShowPosition(MouseUpDownEdit_SourceLength, FSourceLength);
}
void TForm_StretchmodeTools::SetDestLeft(int64_t Value) {
    // Same rule as for the source: with the right end at 500, a left of 700 becomes 499.
    FDestLeft = std::min(Value, FDestRight - 1);
    ShowPosition(MouseUpDownEdit_DestLeft, FDestLeft);
}
void TForm_StretchmodeTools::SetDestRight(int64_t Value) {
    FDestRight = std::max(Value, FDestLeft + 1);
    ShowPosition(MouseUpDownEdit_DestRight, FDestRight);
}
void TForm_StretchmodeTools::SetDestLength(int64_t Value) {
    // Does not move the right end. MouseUpDownEdit_FactorExit reads the stored length back to work
    // out where the area has to stop.
    FDestLength = Value;
    ShowPosition(MouseUpDownEdit_DestLength, FDestLength);
}
void TForm_StretchmodeTools::SetFactor(double Value) {
    FFactor = Value;
    // Up to 15 significant digits with a decimal point whatever the locale, which is the form
    // MouseUpDownEdit_FactorExit can parse again.
    MouseUpDownEdit_Factor->SetText(QString::number(Value, 'g', 15));
}
void TForm_StretchmodeTools::SetUpdateDestFields(bool Value) {
    // The flag decides which range the area callbacks write to. The two boxes mirror it as
    // opposites, so clicking the one already checked leaves it checked.
    FUpdateDestFields = Value;
    CheckBox_SetDest->setChecked(Value);
    CheckBox_SetSource->setChecked(!Value);
}

void TForm_StretchmodeTools::EnterStretcher() {
    using namespace stretchtools;
    // Has to come before ResetValues, which reads this box to decide whether a command's end
    // counts towards the range.
    CheckBox_StretchStartZeitOnly->setChecked(GlobalSettings_ReadBool(FormName, StartOnlyKey, false));
    if (AMehrSpurControl) {
        // Installed before ResetValues moves the area, so changes reported during that move reach
        // the fields. The callbacks capture this window and have to be removed before it goes
        // away.
        AMehrSpurControl->Range().OnTempAreaStartChanged = [this] { TempAreaStartChanged(); };
        AMehrSpurControl->Range().OnTempAreaStopChanged = [this] { TempAreaStopChanged(); };
    }
    ResetValues();
    ResetValues();
    if (ComboBox_ScalerMode->currentIndex() < 0)
        ComboBox_ScalerMode->setCurrentIndex(0);
    if (TCommandListmanager* m = AMehrSpurControl ? AMehrSpurControl->CommandListManager() : nullptr)
        m->Scaler_Init(TScalerMode(ComboBox_ScalerMode->currentIndex()), false);
}

void TForm_StretchmodeTools::ExitStretcher() {
    using namespace stretchtools;
    // Several paths lead here: the Exit button, hideEvent and TStretcher::Finished. The first one
    // does the work, later ones return.
    if (FExiting)
        return;
    FExiting = true;
    // Triggers hideEvent, which calls this method again; FExiting has to be set by now.
    hide();
    GlobalSettings_WriteBool(FormName, StartOnlyKey, CheckBox_StretchStartZeitOnly->isChecked());
    // Leaving the edit mode lets go of the timeline: keep it at hand.
    if (QPointer<TMehrSpurControl> tl = AMehrSpurControl) {
        // Another editing mode that has been chosen in the meantime is left as it is.
        if (tl->SpurBearbeitungsModus() == SBM_StretchSelectedCommands)
            tl->SetSpurBearbeitungsModus(SBM_Normal);
        // Checked again because the timeline may have been destroyed while its mode changed; the
        // QPointer is null then.
        if (tl) {
            tl->Range().OnTempAreaStartChanged = nullptr;
            tl->Range().OnTempAreaStopChanged = nullptr;
            if (TCommandListmanager* m = tl->CommandListManager())
                m->Scaler_Reset();
        }
    }
    // Clears the tool's pointer if it still refers to this window. When the call came from
    // Finished, the pointer is already null.
    if (Stretcher().Form_StretchmodeTools == this)
        Stretcher().Form_StretchmodeTools = nullptr;
    // This can run inside the window's own click or hide handling, so deletion is left to the
    // event loop instead of happening here.
    deleteLater();
}

void TForm_StretchmodeTools::UpdateScaler() {
    // The stored ends are the truth, and lengths and factor follow from them. Whatever
    // SetSourceLength, SetDestLength or SetFactor stored before is replaced here.
    FSourceLength = FSourceRight - FSourceLeft;
    FDestLength = FDestRight - FDestLeft;
    ShowPosition(MouseUpDownEdit_SourceLength, FSourceLength);
    ShowPosition(MouseUpDownEdit_DestLength, FDestLength);
    // A source of 100..300 and a destination of 100..500 give 400 / 200 = 2. The zero case keeps
    // the division defined, though the setters hold left and right at least 1 apart.
    SetFactor(FSourceLength == 0 ? 1.0 : double(FDestLength) / double(FSourceLength));
    if (TCommandListmanager* m = AMehrSpurControl ? AMehrSpurControl->CommandListManager() : nullptr)
        m->Scaler_SetData(FSourceLeft, FSourceRight, false, FDestLeft, FDestRight, nullptr);
}

void TForm_StretchmodeTools::ResetValues() {
    using namespace stretchtools;
    TMehrSpurControl* tl = AMehrSpurControl;
    TCommandListmanager* m = tl ? tl->CommandListManager() : nullptr;
    if (!m)
        return;
    // The maximum stands for "no command found yet" and is turned into 0 after the loop. With
    // nothing counted, high is 0 too and the setters make the range 0..1.
    int64_t low = std::numeric_limits<int64_t>::max();
    int64_t high = 0;
    const bool startOnly = CheckBox_StretchStartZeitOnly->isChecked();
    for (TCustomCommand* c : SelectedCommands(m)) {
        // These commands are left out when the extent of the range is measured.
        if (IsDVEXTransportCommand(c))
            continue;
        low = std::min(low, c->StartZeit());
        // Commands at 1000 with length 500 and at 3000 with length 200 give 1000..3200, or
        // 1000..3000 when just the starts count. A single start at 1000 would make both ends
        // equal, and the left becomes 999.
        high = std::max(high, startOnly ? c->StartZeit() : c->StartZeit() + c->Dauer());
    }
    if (low == std::numeric_limits<int64_t>::max())
        low = 0;
    // Left goes to 0 first so that the old left cannot hold the new right up. Going from 500..900
    // to 100..300 directly would turn the right end into 501.
    SetSourceLeft(0);
    SetSourceRight(high);
    SetSourceLeft(low);
    SetDestLeft(0);
    SetDestRight(high);
    SetDestLeft(low);
    // Set before the area moves, so that changes reported by the timeline go to the destination
    // and leave the source as the reference.
    SetUpdateDestFields(true);
    CheckBox_SetDest->setFocus();
    // The timeline's area is moved in the same order as the fields: start to 0, then the stop,
    // then the real start.
    tl->SetAreaStart(0);
    tl->SetAreaStop(high);
    tl->SetAreaStart(low);
    UpdateScaler();
}

void TForm_StretchmodeTools::TempAreaStartChanged() {
    if (!AMehrSpurControl)
        return;
    // The callback carries no value, so the new start is read from the timeline. This is also how
    // a typed left end gets into FSourceLeft or FDestLeft.
    const int64_t v = AMehrSpurControl->AreaStart();
    if (FUpdateDestFields)
        SetDestLeft(v);
    else
        SetSourceLeft(v);
    // The setter may have limited the value, so lengths, factor and the manager's data are brought
    // up to date from the stored ends.
    UpdateScaler();
}

void TForm_StretchmodeTools::TempAreaStopChanged() {
    if (!AMehrSpurControl)
        return;
    const int64_t v = AMehrSpurControl->AreaStop();
    // Counterpart of TempAreaStartChanged for the right end: one flag decides for both, so a drag
    // changes one range and leaves the other untouched.
    if (FUpdateDestFields)
        SetDestRight(v);
    else
        SetSourceRight(v);
    UpdateScaler();
}

void TForm_StretchmodeTools::Enter_SourceFields() {
    // The flag is switched before the area moves. In the other order, the source's ends could be
    // reported back into the destination fields.
    SetUpdateDestFields(false);
    if (AMehrSpurControl) {
        AMehrSpurControl->SetAreaStart(FSourceLeft);
        AMehrSpurControl->SetAreaStop(FSourceRight);
    }
}

void TForm_StretchmodeTools::Enter_DestFields() {
    // Switched first for the same reason as in Enter_SourceFields. Entering the factor field comes
    // here too, so the area shows the range that the factor changes.
    SetUpdateDestFields(true);
    if (AMehrSpurControl) {
        AMehrSpurControl->SetAreaStart(FDestLeft);
        AMehrSpurControl->SetAreaStop(FDestRight);
    }
}

void TForm_StretchmodeTools::MouseUpDownEdit_SourceLeftExit() {
    // Nothing is stored here: the parsed value goes to the timeline and returns through
    // TempAreaStartChanged, which relies on Enter_SourceFields having pointed the flag at the
    // source.
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStart(ParsePosition(MouseUpDownEdit_SourceLeft));
    UpdateScaler();
}
void TForm_StretchmodeTools::MouseUpDownEdit_SourceRightExit() {
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStop(ParsePosition(MouseUpDownEdit_SourceRight));
    UpdateScaler();
}
void TForm_StretchmodeTools::MouseUpDownEdit_SourceLengthExit() {
    // The length is turned into a right end while the left stays: left 100000000 (10 s) and a
    // length of 50000000 (5 s) put the stop at 150000000.
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStop(ParsePosition(MouseUpDownEdit_SourceLength) + FSourceLeft);
    UpdateScaler();
}
void TForm_StretchmodeTools::MouseUpDownEdit_DestLeftExit() {
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStart(ParsePosition(MouseUpDownEdit_DestLeft));
    UpdateScaler();
}
void TForm_StretchmodeTools::MouseUpDownEdit_DestRightExit() {
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStop(ParsePosition(MouseUpDownEdit_DestRight));
    UpdateScaler();
}
void TForm_StretchmodeTools::MouseUpDownEdit_DestLengthExit() {
    // As for the source, a new length moves the right end and keeps FDestLeft; the factor follows
    // in UpdateScaler.
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStop(ParsePosition(MouseUpDownEdit_DestLength) + FDestLeft);
    UpdateScaler();
}

bool TForm_StretchmodeTools::MouseUpDownEdit_FactorExit() {
    bool ok = false;
    const double f = MouseUpDownEdit_Factor->GetText().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(f) || f <= 0) {
        // Not a usable number: nothing changes.
        SetFactor(FFactor);
        return false;
    }
    SetFactor(f);
    // Rounded to whole 100 ns steps: a source length of 3 and a factor of 0.5 give 1.5, stored as
    // 2.
    SetDestLength(std::llround(double(FSourceLength) * f));
    if (AMehrSpurControl)
        AMehrSpurControl->SetAreaStop(FDestLeft + FDestLength);
    // Computes the factor anew from the stored ends, so the field can end up showing the rounded
    // ratio instead of the typed number.
    UpdateScaler();
    return true;
}

void TForm_StretchmodeTools::Copy_DestToSource() {
    // Left to 0, then right, then left: with the old source left still in place, a smaller new
    // right end would be pushed up to just above it.
    SetSourceLeft(0);
    SetSourceRight(FDestRight);
    SetSourceLeft(FDestLeft);
    UpdateScaler();
}

void TForm_StretchmodeTools::Copy_SourceToDest() {
    // Same order as in Copy_DestToSource. Afterwards both ranges are equal and UpdateScaler
    // arrives at a factor of 1.
    SetDestLeft(0);
    SetDestRight(FSourceRight);
    SetDestLeft(FSourceLeft);
    UpdateScaler();
}

void TForm_StretchmodeTools::ScaleIt() {
    using namespace stretchtools;
    TCommandListmanager* m = AMehrSpurControl ? AMehrSpurControl->CommandListManager() : nullptr;
    if (!m)
        return;
    PushCursor(crHourGlass);
    {
        // The selection is captured once, so both loops below work on the same commands in the
        // same order.
        std::vector<TCustomCommand*> selected = SelectedCommands(m);
        const int32_t n = int32_t(selected.size());
        TCommandListAccessGuard access(m, true);
        // Without a selection or without granted access nothing is recorded or scaled; the fields
        // are still reset and the cursor restored.
        if (n > 0 && access.Granted()) {
            const QString caption = QStringLiteral("Scaler: Scaling %1 commands").arg(n);
            // There may be no project; scaling then runs without undo records. Otherwise one is
            // made before and one after the change, under the same caption.
            TCommandListProject* project = m->MehrSpurProjekt();
            if (project)
                project->UndoManager_Merken(caption, true, true, false);
            // Switched back on after the catch block, so a std::exception from a command cannot
            // leave the mode off.
            m->SetUpdateCommands_Mode(false);
            const QString source = windowTitle();
            GlobalLog(QStringLiteral("Execute scaling of %1commands...").arg(n), true, false, source);
            try {
                m->SetScaler_ScaleStartZeitOnly(CheckBox_StretchStartZeitOnly->isChecked());
                // Without a choice the index is -1, which is no mode; entry 0 is used instead.
                m->SetScaler_Mode(TScalerMode(std::max(0, ComboBox_ScalerMode->currentIndex())));
                m->SetScaler_Action(saScale);
                // Every command's scaler data describes the unscaled state
                // before the first one moves.
                for (int32_t i = n - 1; i >= 0; --i) {
                    GlobalLog(QStringLiteral("Scaler: Prepare command %1 of %2...").arg(i).arg(n), false, true,
                              source);
                    selected[size_t(i)]->CommandScalerData_CheckInit(true);
                }
                // A separate second loop: were preparing and scaling done together, later commands
                // would be prepared after earlier ones had already moved.
                for (int32_t i = n - 1; i >= 0; --i) {
                    GlobalLog(QStringLiteral("Scaler: Scaling command %1 of %2...").arg(i).arg(n), false, true,
                              source);
                    selected[size_t(i)]->CommandScaler_Scale(false);
                }
            } catch (const std::exception& e) {
                GlobalLog(QStringLiteral("Scaler: ") + QString::fromUtf8(e.what()), true, false, source);
            }
            m->SetUpdateCommands_Mode(true);
            GlobalLog(QStringLiteral("Execute scaling of %1commands...OK").arg(n), true, false, source);
            if (project)
                project->UndoManager_Merken(caption, false, true, false);
        }
    }
    // Measures the commands again in their new places. Source and destination start out equal, so
    // a second "Execute" does not apply the old factor once more.
    ResetValues();
    PopCursor();
}

// ---------------------------------------------------------------------------
// TStretcher

TStretcher::~TStretcher() {
    Finished();
}

bool TStretcher::Initialize(TMehrSpurControl* ATimeline) {
    // Closes an earlier window even if no new one can be opened below.
    Finished();
    TCommandListmanager* m = ATimeline ? ATimeline->CommandListManager() : nullptr;
    TSelCommandSearchStruct search;
    // The found command is not used; the search just tells whether there is a selection at all.
    if (!m || !m->FindFirstSelectedCommand(nullptr, search))
        return false;
    // The undo steps are recorded by "Execute" as a pair; opening the tool
    // changes nothing.
    QWidget* owner = ATimeline->window();
    auto* form = new TForm_StretchmodeTools(ATimeline, owner);
    Form_StretchmodeTools = form;
    if (owner)
        form->move(owner->mapToGlobal(QPoint(100, 30)));
    // Showing the form runs EnterStretcher through showEvent, so the pointer above is set before
    // the tool starts.
    form->show();
    return true;
}

void TStretcher::Finished() {
    if (TForm_StretchmodeTools* f = Form_StretchmodeTools.data()) {
        // Cleared before the call, so the tool already counts as closed while ExitStretcher runs.
        // The QPointer also covers a window that Qt has deleted with its owner.
        Form_StretchmodeTools = nullptr;
        f->ExitStretcher();
    }
}

TStretcher& Stretcher() {
    // Created on the first call; its destructor closes a window that is still open when the
    // program ends.
    static TStretcher Instance;
    return Instance;
}

} // namespace marlith

#include "moc_StretchmodeTools.cpp"
