/*
 * Shows the settings of one interactivity command in nine dataset frames on an object, a mask and
 * a shader page, and writes edited values back to the command. Filling a frame ends with its marks
 * cleared; an edit by the operator then marks its box, and the write-back takes up just those
 * groups that hold a marked box. A pass can cover several selected commands, so marks, refused
 * boxes and refusal texts are collected on the form and settled in AfterUpdateToCommands once the
 * commands are written. One editor instance, registered between the initialize and finalize
 * functions at the end, creates the form and remembers which tabs were open.
 */
#include "interactivity/forms/InteractivityLimitsCommandEditor_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/FieldNumbers.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/MessageBox.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "scene/Quovanta_InteractivityCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

namespace marlith {

namespace {

// Owns the one registered editor. The registration gets a plain pointer to it, so it has to stay
// alive until the name is unregistered.
std::unique_ptr<TInteractivityLimitsCommandEditor> LimitsEditorInstance;

// A box's change mark (its "Tag" property).
bool Mark(const QWidget* W) {
    // A box that was never marked has no such property; the invalid variant then reads as 0, which
    // counts as not marked.
    return W->property("Tag").toInt() != 0;
}
void SetMark(QWidget* W, bool On) {
    W->setProperty("Tag", On ? 1 : 0);
}
// Edits by the operator mark the box; the dialog's own filling does not.
void MarkOnEdit(QLineEdit* Edit) {
    // textEdited is emitted for typing but not for setText, so filling the box or putting a kept
    // value back leaves the mark alone.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit] { SetMark(Edit, true); });
}
void MarkOnEdit(QPlainTextEdit* Memo) {
    // A plain text edit has no signal for typing alone: textChanged also comes from setPlainText.
    // Keyboard focus serves as the sign of an operator edit, so a memo that is filled while it has
    // the focus does mark itself. That is why the marks are cleared after filling and not before.
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo] {
        if (Memo->hasFocus())
            SetMark(Memo, true);
    });
}

// Seconds go through the manager's position unit to get the program's time format. Without a
// manager the plain number is shown, which matches what TimeSeconds accepts in that case.
QString TimeText(float Seconds) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? gmm->PositionToTimeStr(gmm->SToPositionFloat(Seconds)) : QString::number(double(Seconds));
}

// A time text in the program's time format as seconds; false (Seconds
// untouched) when it is none.
bool TimeSeconds(const QString& Text, float& Seconds) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    if (!gmm)
        // Without the clock's time format a plain number of seconds.
        return StrDotToFloat(Text, Seconds);
    int64_t position = 0;
    if (!TForm_CustomCommandEditor::StrToPosition(Text.trimmed(), position))
        return false;
    const double seconds = gmm->PositionToSFloat(position);
    // The negated comparison also catches NaN, for which every ordered comparison is false. Beyond
    // the float range the cast below would be undefined, so such a time counts as no time text.
    if (!(std::fabs(seconds) <= double(std::numeric_limits<float>::max())))
        return false;
    Seconds = float(seconds);
    return true;
}

QString RefusedCaption() {
    return QStringLiteral("Value not changed");
}

// Value is meaningful just when this returns true; the caller reads both ends of a limit before it
// decides whether to store either.
bool ReadLimit(const QLineEdit* Edit, float& Value) {
    return StrDotToFloat(Edit->text(), Value);
}

// The nine frames' kinds in their order on the pages.
constexpr TZRL_InteractivityValueClassType FrameKinds[9] = {
    ivct_Object_RGB,    ivct_Object_A,      ivct_Object_Position, ivct_Object_Rotation, ivct_Object_Scaling,
    ivct_Mask_Position, ivct_Mask_Rotation, ivct_Mask_Scaling,    ivct_Shader,
};

// Null for a null command as well as for one of another class, so callers need a single check.
TQuovantaInteractivitySettingsCommand* SettingsOf(TCustomCommand* Command) {
    return dynamic_cast<TQuovantaInteractivitySettingsCommand*>(Command);
}

} // namespace

// ---------------------------------------------------------------------------
// One limit

TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor::TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor(
    int32_t Index, QWidget* Owner)
    : QWidget(Owner) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The index appears in the title alone, for example "Limits[2]" for the third limit. Caption()
    // hands the same title to the refusal message, so the operator can find the box there.
    GroupBox_Limits = new QGroupBox(QStringLiteral("Limits[") + QString::number(Index) + QLatin1Char(']'), this);
    outer->addWidget(GroupBox_Limits);
    auto* grid = new QGridLayout(GroupBox_Limits);
    grid->addWidget(new QLabel(QStringLiteral("Min:"), GroupBox_Limits), 0, 0);
    MouseUpDownEdit_Min = new QLineEdit(GroupBox_Limits);
    grid->addWidget(MouseUpDownEdit_Min, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max:"), GroupBox_Limits), 0, 2);
    MouseUpDownEdit_Max = new QLineEdit(GroupBox_Limits);
    grid->addWidget(MouseUpDownEdit_Max, 0, 3);
    CheckBox_Selected_Limits = new QCheckBox(GroupBox_Limits);
    CheckBox_Selected_Limits->setObjectName(QStringLiteral("CheckBox_Selected_Limits"));
    CheckBox_Selected_Limits->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    grid->addWidget(CheckBox_Selected_Limits, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Desc:"), GroupBox_Limits), 1, 0);
    scMemo_Description = new QPlainTextEdit(GroupBox_Limits);
    scMemo_Description->setToolTip(QStringLiteral("Description"));
    scMemo_Description->setMaximumHeight(48);
    grid->addWidget(scMemo_Description, 1, 1, 1, 4);
    MarkOnEdit(MouseUpDownEdit_Min);
    MarkOnEdit(MouseUpDownEdit_Max);
    MarkOnEdit(scMemo_Description);
}

QString TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor::Caption() const {
    return GroupBox_Limits->title();
}

// Minimum, maximum and description form one group: a mark on any of them has the whole limit
// written. The apply-to-selected box carries no mark, so ticking it alone writes nothing.
bool TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor::Marked() const {
    return Mark(MouseUpDownEdit_Min) || Mark(MouseUpDownEdit_Max) || Mark(scMemo_Description);
}

void TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor::ClearMarks() {
    for (QWidget* w : {static_cast<QWidget*>(MouseUpDownEdit_Min), static_cast<QWidget*>(MouseUpDownEdit_Max),
                       static_cast<QWidget*>(scMemo_Description)})
        SetMark(w, false);
}

// ---------------------------------------------------------------------------
// One dataset

TFrame_InteractivityLimitsSingleDatasetEditor::TFrame_InteractivityLimitsSingleDatasetEditor(const QString& Name,
                                                                                             QWidget* Owner)
    : QWidget(Owner) {
    setObjectName(Name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Content = new QScrollArea(this);
    ScrollBox_Content->setWidgetResizable(true);
    outer->addWidget(ScrollBox_Content);
    FContent = new QWidget;
    auto* content = new QVBoxLayout(FContent);
    GroupBox_Settings = new QGroupBox(QStringLiteral("Settings"), FContent);
    auto* grid = new QGridLayout(GroupBox_Settings);
    grid->addWidget(new QLabel(QStringLiteral("Fading:"), GroupBox_Settings), 0, 0);
    ComboBox_Fading = new QComboBox(GroupBox_Settings);
    grid->addWidget(ComboBox_Fading, 0, 1);
    // Column is the label's grid column and the edit sits right of it, so the three calls with 0,
    // 2 and 4 fill columns 0 to 5 of the second row. Each edit is connected for marking here.
    const auto time = [&](const char* Label, int Column) {
        grid->addWidget(new QLabel(QLatin1String(Label), GroupBox_Settings), 1, Column);
        auto* e = new QLineEdit(GroupBox_Settings);
        grid->addWidget(e, 1, Column + 1);
        MarkOnEdit(e);
        return e;
    };
    MouseUpDownEdit_Time_FadeIn = time("Fade-IN:", 0);
    MouseUpDownEdit_Time_Exists = time("Exists:", 2);
    MouseUpDownEdit_Time_FadeOut = time("Fade-OUT:", 4);
    Checkbox_Selected_BasicSettings = new QCheckBox(GroupBox_Settings);
    Checkbox_Selected_BasicSettings->setObjectName(QStringLiteral("Checkbox_Selected_BasicSettings"));
    Checkbox_Selected_BasicSettings->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    grid->addWidget(Checkbox_Selected_BasicSettings, 0, 5);
    scMemo_DatasetDescription = new QPlainTextEdit(GroupBox_Settings);
    scMemo_DatasetDescription->setMaximumHeight(48);
    grid->addWidget(scMemo_DatasetDescription, 2, 0, 1, 6);
    MarkOnEdit(scMemo_DatasetDescription);
    // activated comes from a choice by the operator, also when the same entry is picked again, and
    // not from setCurrentIndex in ShowDataset.
    connect(ComboBox_Fading, &QComboBox::activated, this, [this] { SetMark(ComboBox_Fading, true); });
    content->addWidget(GroupBox_Settings);
    // This stretch has to stay the last layout item: Initialize inserts new limit frames at count
    // minus one, counting on it.
    content->addStretch(1);
    ScrollBox_Content->setWidget(FContent);
}

// Removes the limit frames while their parent widget still exists; the base class destructor
// deletes the remaining children afterwards.
TFrame_InteractivityLimitsSingleDatasetEditor::~TFrame_InteractivityLimitsSingleDatasetEditor() {
    Initialize(0);
}

// Brings the number of limit frames to Num_Limits by removing or adding at the end, so frames that
// stay keep their index, caption and widgets. A negative count changes nothing. Going from 3 to 1
// deletes frames 2 and 1; going back to 3 creates new ones with empty boxes, which ShowDataset
// fills.
void TFrame_InteractivityLimitsSingleDatasetEditor::Initialize(int32_t Num_Limits) {
    if (Num_Limits < 0 || Num_Limits == Limits_FrameCount())
        return;
    while (Limits_FrameCount() > Num_Limits) {
        delete FLimits_Frames.back();
        FLimits_Frames.pop_back();
    }
    // With the settings box, one limit frame and the stretch the layout holds 3 items, so the next
    // frame is inserted at position 2 and pushes the stretch to 3.
    auto* layout = static_cast<QVBoxLayout*>(FContent->layout());
    while (Limits_FrameCount() < Num_Limits) {
        const int32_t i = Limits_FrameCount();
        auto* frame = new TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor(i, FContent);
        frame->setObjectName(objectName() + QLatin1Char('_') + QString::number(i));
        // Below the others, above the closing stretch.
        layout->insertWidget(layout->count() - 1, frame);
        FLimits_Frames.push_back(frame);
    }
}

TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor*
TFrame_InteractivityLimitsSingleDatasetEditor::Limits_Frame(int32_t Index) const {
    // An index outside the list gives null instead of reading past the vector.
    return Index >= 0 && Index < Limits_FrameCount() ? FLimits_Frames[size_t(Index)] : nullptr;
}

// Fits the limit frames to the dataset first, so the loop below can use one index for frames and
// limits. It does not clear marks itself; the caller does that once all frames are filled.
void TFrame_InteractivityLimitsSingleDatasetEditor::ShowDataset(const TZRL_InteractivityCommandSettingsDataset& D) {
    Initialize(D.LimitsCount());
    for (int32_t i = 0; i < Limits_FrameCount(); ++i) {
        TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* f = FLimits_Frames[size_t(i)];
        f->MouseUpDownEdit_Min->setText(FloatToStrDot(D.GetLimit_Min(i), false, 7));
        f->MouseUpDownEdit_Max->setText(FloatToStrDot(D.GetLimit_Max(i), false, 7));
        f->scMemo_Description->setPlainText(D.GetLimit_Description(i));
    }
    MouseUpDownEdit_Time_FadeIn->setText(TimeText(D.Time_FadeIn()));
    MouseUpDownEdit_Time_Exists->setText(TimeText(D.Time_StayOn()));
    MouseUpDownEdit_Time_FadeOut->setText(TimeText(D.Time_FadeOut()));
    // The entries are added on the first fill and kept for later ones. They must be there before
    // the index is set, since an empty combo box has nothing to select.
    if (ComboBox_Fading->count() == 0)
        ComboBox_Fading->addItems({QStringLiteral("Hermite"), QStringLiteral("Linear")});
    // The calculation type is used directly as the entry index, so the order of the two entries
    // must agree with its values. The write-back relies on entry 1 being linear.
    ComboBox_Fading->setCurrentIndex(D.CalculationType());
    scMemo_DatasetDescription->setPlainText(D.DatasetDescription());
}

// Leaves out the limits, which are marked and written one by one. A single marked box here has the
// fading, all three times and the description written together.
bool TFrame_InteractivityLimitsSingleDatasetEditor::SettingsMarked() const {
    return Mark(ComboBox_Fading) || Mark(MouseUpDownEdit_Time_FadeIn) || Mark(MouseUpDownEdit_Time_Exists) ||
           Mark(MouseUpDownEdit_Time_FadeOut) || Mark(scMemo_DatasetDescription);
}

void TFrame_InteractivityLimitsSingleDatasetEditor::ClearMarks() {
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_Fading), static_cast<QWidget*>(MouseUpDownEdit_Time_FadeIn),
                       static_cast<QWidget*>(MouseUpDownEdit_Time_Exists),
                       static_cast<QWidget*>(MouseUpDownEdit_Time_FadeOut),
                       static_cast<QWidget*>(scMemo_DatasetDescription)})
        SetMark(w, false);
    // The limit frames belong to the same pass as the settings, so their marks go with them.
    for (auto* f : FLimits_Frames)
        f->ClearMarks();
}

// ---------------------------------------------------------------------------
// The form

TForm_InteractivityLimitsCommandEditor::TForm_InteractivityLimitsCommandEditor(QWidget* Owner)
    : TForm_CustomSubTrackCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Interactivity-limits command Editor"));
    AddPage(QStringLiteral("Object"), TabSheet_Limits_Object)->addWidget(PageControl_Limits_Object = new QTabWidget);
    AddPage(QStringLiteral("Mask"), TabSheet_Limits_Mask)->addWidget(PageControl_Limits_Mask = new QTabWidget);
    QVBoxLayout* shader = AddPage(QStringLiteral("Shader"), TabSheet_Limits_Shader);
    // The names, the captions and FrameKinds are parallel tables: entry i of each describes
    // Frames[i]. A change of order has to be made in all three, or a page would show and write
    // another kind's dataset. The names differ throughout because they become object names, while
    // captions repeat between the object and mask pages.
    static const char* const names[9] = {"Object_RGB", "Object_A", "Object_Position", "Object_Rotation",
                                         "Object_Scaling", "Mask_Position", "Mask_Rotation", "Mask_Scaling", "Shader"};
    static const char* const captions[9] = {"RGB", "A", "Position", "Rotation", "Scaling",
                                            "Position", "Rotation", "Scaling", "Shader"};
    for (int i = 0; i < 9; ++i) {
        auto* frame = new TFrame_InteractivityLimitsSingleDatasetEditor(
            QStringLiteral("Frame_InteractivityLimitsSingleDatasetEditor_") + QLatin1String(names[i]), this);
        Frames[size_t(i)] = frame;
        // Indexes 0 to 4 become tabs of the object page, 5 to 7 tabs of the mask page, and 8 sits
        // directly on the shader page. Adding a frame to a page also moves it from the form to
        // that page as its parent.
        if (i < 5)
            PageControl_Limits_Object->addTab(frame, QLatin1String(captions[i]));
        else if (i < 8)
            PageControl_Limits_Mask->addTab(frame, QLatin1String(captions[i]));
        else
            shader->addWidget(frame);
    }
}

// Closes a write-back pass: restores refused boxes, tells the operator, clears the marks and calls
// the change hook. The lists and ChangedInPass are emptied as well, so the next pass starts
// without leftovers.
void TForm_InteractivityLimitsCommandEditor::AfterUpdateToCommands() {
    TForm_CustomSubTrackCommandEditor::AfterUpdateToCommands();
    // Refused boxes show the value they kept; the operator is told once for
    // the pass, posted: the write-back ran under the program's locks and no
    // box waits there.
    // Last first: a box refused for several selected commands shows the
    // edited command's value, which was noted first.
    for (auto it = RefusedBoxes.rbegin(); it != RefusedBoxes.rend(); ++it)
        it->first->setText(it->second);
    RefusedBoxes.clear();
    if (!RefusedTexts.isEmpty()) {
        // Several commands can refuse the same text with the same kept value, which gives
        // identical lines. Commands that kept different values still give one line each, as the
        // value is part of the text.
        RefusedTexts.removeDuplicates();
        KTRMessageBoxWithoutLocks(RefusedTexts.join(QStringLiteral("\r\n")), RefusedCaption(),
                                  MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS, true);
        RefusedTexts.clear();
    }
    // Every accepted command has taken the marked values by now.
    for (auto* f : Frames)
        f->ClearMarks();
    // The hook is tested first because calling an empty std::function throws. It runs once per
    // pass, however many commands or datasets were written.
    if (ChangedInPass && TInteractivityLimitsCommandEditor::WebCommandsChanged())
        TInteractivityLimitsCommandEditor::WebCommandsChanged()();
    ChangedInPass = false;
}

// ---------------------------------------------------------------------------
// The editor

TInteractivityLimitsCommandEditor::TInteractivityLimitsCommandEditor() = default;

std::function<void()>& TInteractivityLimitsCommandEditor::WebCommandsChanged() {
    // Created on the first call and shared from then on. The reference lets a caller install a
    // hook as well as read it.
    static std::function<void()> hook;
    return hook;
}

TForm_CustomCommandEditor* TInteractivityLimitsCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_InteractivityLimitsCommandEditor(Owner);
}

// Fills the frames from the form's command. With another form or another kind of command it stops
// after the base class part, leaving frames and tabs as they are.
void TInteractivityLimitsCommandEditor::DoUpdateEditorFromCommand() {
    TCustomSubTrackCommandEditor::DoUpdateEditorFromCommand();
    auto* f = dynamic_cast<TForm_InteractivityLimitsCommandEditor*>(EditorForm);
    TQuovantaInteractivitySettingsCommand* c = f ? SettingsOf(f->Command()) : nullptr;
    if (!c)
        return;
    // A kind for which the command has no dataset is skipped, and its frame keeps its present
    // content.
    for (int i = 0; i < 9; ++i)
        if (const TZRL_InteractivityCommandSettingsDataset* d = c->DataSetOfKind(FrameKinds[i]))
            f->Frames[size_t(i)]->ShowDataset(*d);
    // Must follow the filling: a description memo that had the focus has just marked itself, and
    // the next write-back would take that for an edit.
    for (auto* frame : f->Frames)
        frame->ClearMarks();
    // The remembered page is limited to the last existing one: index 4 with 3 pages selects page
    // 2. The two inner tab controls need no such limit, as their 5 and 3 tabs are fixed in the
    // constructor.
    f->PageControl_Editor->setCurrentIndex(std::min(mPageControl_PageIndex_Editor, f->PageControl_Editor->count() - 1));
    f->PageControl_Limits_Object->setCurrentIndex(mPageControl_PageIndex_PageControl_Limits_Object);
    f->PageControl_Limits_Mask->setCurrentIndex(mPageControl_PageIndex_PageControl_Limits_Mask);
}

// Writes the marked groups into one command and may run several times in a pass, with a different
// command each time. It therefore reads the boxes without changing them; whatever alters boxes or
// marks waits for AfterUpdateToCommands.
void TInteractivityLimitsCommandEditor::DoUpdateToCommand(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::DoUpdateToCommand(ACommand);
    auto* f = dynamic_cast<TForm_InteractivityLimitsCommandEditor*>(EditorForm);
    TQuovantaInteractivitySettingsCommand* c = f ? SettingsOf(ACommand) : nullptr;
    if (c) {
        const TCommandClass cls = TQuovantaInteractivitySettingsCommand::Class();
        // Only notes the refusal. If the box were set back here, the next selected command would
        // read the first one's kept value as a proper input and store it.
        const auto refuse = [f](QLineEdit* Edit, const QString& Kept, const QString& Text) {
            f->RefusedTexts << Text;
            f->RefusedBoxes.emplace_back(Edit, Kept);
        };
        // The marks stay until every accepted command has taken the values
        // (the form clears them after the pass), so ticked apply-to-selected
        // boxes reach each selected command's own datasets.
        for (int i = 0; i < 9; ++i) {
            TFrame_InteractivityLimitsSingleDatasetEditor* frame = f->Frames[size_t(i)];
            TZRL_InteractivityCommandSettingsDataset* d = c->DataSetOfKind(FrameKinds[i]);
            if (!d)
                continue;
            // The frame's own tick box decides about other commands. Since the group is written
            // whole, an edit of just the fade-in time with the box ticked also gives those
            // commands the fading, the other times and the description shown here.
            if (frame->SettingsMarked() &&
                IsCommandToUpdate(ACommand, frame->Checkbox_Selected_BasicSettings->isChecked(), cls)) {
                SomeParameterChanged_Check(ACommand, QString(), false, true);
                // Entry 1 is linear; everything else, including -1 for no selection, becomes
                // Hermite.
                d->SetCalculationType(frame->ComboBox_Fading->currentIndex() == 1 ? ivcalcType_Linear
                                                                                   : ivcalcType_Hermite);
                // A time that is no time text is refused by itself: the
                // dataset keeps it, the box shows it again and it is told.
                const auto time = [&](QLineEdit* Edit, const char* What, float Kept,
                                      void (TZRL_InteractivityCommandSettingsDataset::*Set)(float)) {
                    // Starts from the stored time, but the setter is reached just after a
                    // successful read, so a refused text leaves the dataset untouched. Each of the
                    // three times is handled alone: "abc" as fade-in is refused while the exists
                    // and fade-out times are still stored.
                    float seconds = Kept;
                    if (TimeSeconds(Edit->text(), seconds)) {
                        (d->*Set)(seconds);
                        return;
                    }
                    refuse(Edit, TimeText(Kept),
                           InteractivityValueClassTypeNames(FrameKinds[i]) + QStringLiteral(": '") +
                               Edit->text().trimmed() + QStringLiteral("' is no ") + QLatin1String(What) +
                               QStringLiteral(" time: it stays at ") + TimeText(Kept) + QLatin1Char('.'));
                };
                time(frame->MouseUpDownEdit_Time_FadeIn, "fade-in", d->Time_FadeIn(),
                     &TZRL_InteractivityCommandSettingsDataset::SetTime_FadeIn);
                time(frame->MouseUpDownEdit_Time_Exists, "exists", d->Time_StayOn(),
                     &TZRL_InteractivityCommandSettingsDataset::SetTime_StayOn);
                time(frame->MouseUpDownEdit_Time_FadeOut, "fade-out", d->Time_FadeOut(),
                     &TZRL_InteractivityCommandSettingsDataset::SetTime_FadeOut);
                d->SetDatasetDescription(frame->scMemo_DatasetDescription->toPlainText());
                f->ChangedInPass = true;
            }
            // The frames were built for the command on display, and another selected command may
            // have a different number of limits. Both counts bound the loop: with 4 frames and a
            // dataset of 2 limits, limits 0 and 1 are written and the other frames are ignored.
            for (int32_t l = 0; l < frame->Limits_FrameCount() && l < d->LimitsCount(); ++l) {
                TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* limit = frame->Limits_Frame(l);
                if (!limit->Marked() ||
                    !IsCommandToUpdate(ACommand, limit->CheckBox_Selected_Limits->isChecked(), cls))
                    continue;
                SomeParameterChanged_Check(ACommand, QString(), false, true);
                // A limit typed as no number is refused as a pair (its
                // minimum and maximum belong together): it keeps both
                // values, its boxes show them again and it is told, while
                // the other limits and datasets are still written (the
                // marks are cleared after the pass, so nothing typed may be
                // dropped).
                float lmin = 0, lmax = 0;
                // Both ends are read before anything is stored, so a good minimum is not written
                // next to a maximum that is then refused.
                const bool minRead = ReadLimit(limit->MouseUpDownEdit_Min, lmin);
                const bool maxRead = ReadLimit(limit->MouseUpDownEdit_Max, lmax);
                if (minRead && maxRead) {
                    d->SetLimit_Min(l, lmin);
                    d->SetLimit_Max(l, lmax);
                } else {
                    const QString keptMin = FloatToStrDot(d->GetLimit_Min(l), false, 7);
                    const QString keptMax = FloatToStrDot(d->GetLimit_Max(l), false, 7);
                    // Names one box in the message, the minimum if both are unreadable. With 0 ..
                    // 1 stored, typing 0.5 and x refuses the pair: the message quotes x, and both
                    // boxes go back to 0 and 1, so the typed 0.5 is dropped too.
                    QLineEdit* bad = minRead ? limit->MouseUpDownEdit_Max : limit->MouseUpDownEdit_Min;
                    const QString text = InteractivityValueClassTypeNames(FrameKinds[i]) + QLatin1Char(' ') +
                                         limit->Caption() + QStringLiteral(": '") + bad->text().trimmed() +
                                         QStringLiteral("' is no number: the limit stays at ") + keptMin +
                                         QStringLiteral(" .. ") + keptMax + QLatin1Char('.');
                    refuse(limit->MouseUpDownEdit_Min, keptMin, text);
                    // Noted without a text of its own, because the message added with the minimum
                    // already covers the pair.
                    f->RefusedBoxes.emplace_back(limit->MouseUpDownEdit_Max, keptMax);
                }
                // Outside the number check on purpose of the pairing rule: the description is
                // stored even when the two numbers were refused, so the change flag below is set
                // in either case.
                d->SetLimit_Description(l, limit->scMemo_Description->toPlainText());
                f->ChangedInPass = true;
            }
        }
    }
    // The open tabs are remembered in the editor, which outlives a single form, and also when the
    // command was of another kind and nothing was written.
    if (f) {
        mPageControl_PageIndex_Editor = f->PageControl_Editor->currentIndex();
        mPageControl_PageIndex_PageControl_Limits_Object = f->PageControl_Limits_Object->currentIndex();
        mPageControl_PageIndex_PageControl_Limits_Mask = f->PageControl_Limits_Mask->currentIndex();
    }
}

// Creates the instance before registering it, since the registration takes its address. When the
// startup manager declines the entry, nothing is created, and the finalize function then finds no
// instance and returns.
void Initialize_InteractivityLimitsCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("TInteractivityLimitsCommandEditor")))
        return;
    LimitsEditorInstance = std::make_unique<TInteractivityLimitsCommandEditor>();
    CommandEditor_Register(QString::fromLatin1(InteractivityLimitsEditorName), LimitsEditorInstance.get());
}

void Finalize_InteractivityLimitsCommandEditor_DLG() {
    if (!LimitsEditorInstance)
        return;
    // Unregistered before the instance is destroyed, so the registration never holds a dangling
    // pointer. Leaving the startup manager comes last and is reached just when an instance
    // existed, which pairs it with a successful entry; a second call does nothing.
    CommandEditor_Unregister(QString::fromLatin1(InteractivityLimitsEditorName));
    LimitsEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("TInteractivityLimitsCommandEditor"));
}

} // namespace marlith
