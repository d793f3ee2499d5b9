/*
 * Implements two zero-length commands that share the control track: one carries playback actions
 * for forward and backward running plus freeze-screen settings, the other marks a state with an
 * ID, a colour and a command text. Both fill their fields through setters that tag the parent list
 * only on a real change, and both can be stored as keyed text or as a keyless binary sequence
 * whose read and write order must match. Painting runs from a command's start pixel to the start
 * of the next command in its channel, with texts and images looked up by action number in the
 * tables at the top. The track is reached only through its class facts and a paint-view interface,
 * so a command painted on another kind of track draws nothing. The class facts are built on first
 * use and handed to the registries once per process.
 */
#include "control/Control_Commands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/SpurPaintResources.h"
#include "model/commands/SubTrack_Settings.h"

#include <QImage>
#include <QPainter>
#include <atomic>
#include <stdexcept>
#include <type_traits>

namespace marlith {

namespace ctlcmd {

// Indexed by the action number that is also what the files store, so the order is part of the file
// format. Inserting an entry in the middle would give saved commands a different label.
const char* const EventNames[ControlEventCount] = {
    "No action (Marker)", "PAUSE",           "STOP",              "Goto 0 and PAUSE",  "Goto 0 and STOP",
    "Goto 0 and START",   "Goto ID and PAUSE", "Goto ID and STOP", "Goto ID and START", "Execute command"};
// Same index as EventNames. The %s is no printf argument: ControlActionText replaces it with the
// target ID. The first and last entries are empty because no action has nothing to show and an
// executed command shows its own text instead.
const char* const EventFormats[ControlEventCount] = {"",
                                                     "PAUSE",
                                                     "STOP",
                                                     "Goto 0 and PAUSE",
                                                     "Goto 0 and STOP",
                                                     "Goto 0 and START",
                                                     "Goto ID: %s  and PAUSE",
                                                     "Goto ID: %s  and STOP",
                                                     "Goto ID: %s  and START",
                                                     ""};
// Short and long texts share one index, the stored enable mode 0..3. The loaders' range checks
// rest on there being four entries, so a fifth mode has to be admitted there as well.
const char* const EnableShort[FreezeScreenEnableModeCount] = {"Global", "Auto", "ON", "OFF"};
const char* const EnableLong[FreezeScreenEnableModeCount] = {
    "Global (Enable if global freeze-screen is enabled and playback-position is changed)",
    "Auto (Enable if playback-position is changed)", "ON (always enable)", "OFF"};
// The count 3 is repeated in FreezeScreenModeText, and both loaders accept just 0..2 for the same
// reason.
const char* const FreezeModeTexts[3] = {"Wait while busy", "Immediate", "Manually"};

// Points to a table that belongs to whoever installed it; null until then. Being atomic, the
// pointer can be exchanged while another thread reads it, but this does not protect the images it
// points to.
std::atomic<const std::array<QImage, ControlEventCount>*> ActionImages{nullptr};

bool ValidAction(int32_t A) { return A >= 0 && A < ControlEventCount; }

// Red sits in the lowest byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue 255.
// The top byte is ignored, so the "none" marker has to be tested before a colour is converted
// here.
QColor ColorOf(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

void LogGlobal(const QString& Text) { LogMessage(Text, true, QStringLiteral("Global"), false); }

const QString CRLF = QStringLiteral("\r\n");

// The pixel of the next command of the same channel, or Fallback.
int32_t NextCommandPixel(TCustomCommand* C, TSpurControlView* Track, int32_t Fallback) {
    // Without a list there is no neighbour to ask for, so the caller's fallback becomes the right
    // edge.
    TCommandList* list = C->CurrentCommandList();
    if (!list)
        return Fallback;
    // The index counts within the command's own channel, not the whole list, so commands of other
    // channels in between do not cut the block short. The channel's last command finds no
    // successor and takes Fallback.
    const int32_t i = C->ChannelbasedCommandList_Index();
    TCustomCommand* next = list->GetCommandsByChannel(C->ChannelNr(), i + 1);
    return next ? Track->PositionToPixel(next->StartZeit(), false) : Fallback;
}

} // namespace ctlcmd

// An action outside the table gives an empty text instead of reading past the array, so callers
// may pass unchecked numbers.
QString ControlEventName(int32_t Action) {
    return ctlcmd::ValidAction(Action) ? QString::fromLatin1(ctlcmd::EventNames[Action]) : QString();
}

QString ControlEventFormat(int32_t Action) {
    return ctlcmd::ValidAction(Action) ? QString::fromLatin1(ctlcmd::EventFormats[Action]) : QString();
}

QString FreezeScreenEnableModeShortText(int32_t Mode) {
    return Mode >= 0 && Mode < FreezeScreenEnableModeCount ? QString::fromLatin1(ctlcmd::EnableShort[Mode])
                                                             : QString();
}

QString FreezeScreenEnableModeLongText(int32_t Mode) {
    return Mode >= 0 && Mode < FreezeScreenEnableModeCount ? QString::fromLatin1(ctlcmd::EnableLong[Mode])
                                                             : QString();
}

QString FreezeScreenModeText(int32_t Mode) {
    return Mode >= 0 && Mode < 3 ? QString::fromLatin1(ctlcmd::FreezeModeTexts[Mode]) : QString();
}

// The function-local static gives the class one address for the whole process, and C++ makes its
// first construction thread-safe. The commands' paint and mouse methods compare tracks against
// this class with InheritsFrom.
TSpurControlClass ControlSpurControlClass() {
    static const TSpurControlClassFacts Info("TControlSpurControl", CustomSubTracksSpurControlClass(), 0, 0,
                                             "Control");
    return &Info;
}

const QImage* ControlActionImage(int32_t Action) {
    // Loaded once into a local, so the null test and the indexing below use the same table even if
    // another one is installed in between.
    const auto* images = ctlcmd::ActionImages.load();
    if (!images || !ctlcmd::ValidAction(Action))
        return nullptr;
    const QImage& img = (*images)[size_t(Action)];
    // A null image counts as no image, which lets the painter skip both the drawing and the text
    // offset with one test.
    return img.isNull() ? nullptr : &img;
}

// Stores the pointer without copying the images, so the array must stay alive and unchanged while
// painting can happen. Passing nullptr switches the images off.
void SetControlActionImages(const std::array<QImage, ControlEventCount>* Images) {
    ctlcmd::ActionImages.store(Images);
}

// ---------------------------------------------------------------------------
// TControlCommand

TCommandClass TControlCommand::Class() {
    // The lambda sets the class facts on top of those of the sub-track base class. The resulting
    // static object is what the registry and the class comparisons refer to.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TControlCommand>(
        "TControlCommand", TCustomSubTrackCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 9;
            F.CommandName = "Control-command";
            F.CommandSpurTypInfo = "Control-track";
            F.SpurControlClass = ControlSpurControlClass();
            F.UsesChannels = true;
            // Minimum and maximum are both 0, so this command has a single address; commands are
            // told apart by channel instead.
            F.MINAddress = 0;
            F.MAXAddress = 0;
            F.ZeichenEbenen = 0;
            // Goes together with SetDauer, which stores 0 whatever it is given.
            F.Dauer_IsFixed = true;
            // Row 0 of the control track; the state command takes row 1, so both kinds can stand
            // at the same time without covering each other.
            F.SubTrackNr = 0;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

// All setters of this class end here. Assigning the value a field already has leaves the parent
// list's changed tag alone, so reloading identical data does not look like an edit. A setter that
// wrote its field directly would lose that notice.
template <class T> void TControlCommand::Store(T& Field, const T& Value) {
    if constexpr (std::is_same_v<T, QString>) {
        // Two empty texts are equal without a comparison.
        if (Field.isEmpty() && Value.isEmpty())
            return;
    }
    if (Field == Value)
        return;
    Field = Value;
    IncParentListChangedTag();
}

void TControlCommand::SetID(const QString& Value) { Store(FID, Value); }
void TControlCommand::SetIDColor(uint32_t Value) { Store(FIDColor, Value); }
void TControlCommand::SetAction_Vorwards(int32_t Value) { Store(FAction_Vorwards, Value); }
void TControlCommand::SetGotoID_Vorwards(const QString& Value) { Store(FGotoID_Vorwards, Value); }
void TControlCommand::SetAction_Backwards(int32_t Value) { Store(FAction_Backwards, Value); }
void TControlCommand::SetGotoID_Backwards(const QString& Value) { Store(FGotoID_Backwards, Value); }
void TControlCommand::SetOnJumpHereExecuteCommand(const QString& Value) { Store(FOnJumpHereExecuteCommand, Value); }
void TControlCommand::SetFreezeScreenEnabledMode(int32_t Value) { Store(FFreezeScreenEnabledMode, Value); }
void TControlCommand::SetFreezeScreenTimeOutMS(int32_t Value) { Store(FFreezeScreenTimeOutMS, Value); }
void TControlCommand::SetFreezeScreenFadeDurationMS(int32_t Value) { Store(FFreezeScreenFadeDurationMS, Value); }
void TControlCommand::SetFreezeScreenMode(int32_t Value) { Store(FFreezeScreenMode, Value); }
void TControlCommand::SetOnContinue_WaitForReady(bool Value) { Store(FOnContinue_WaitForReady, Value); }
void TControlCommand::SetOnContinue_SyncToVideoEnd(bool Value) { Store(FOnContinue_SyncToVideoEnd, Value); }
void TControlCommand::SetOnGotoFrom_SyncToVideoEnd(bool Value) { Store(FOnGotoFrom_SyncToVideoEnd, Value); }
void TControlCommand::SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(int32_t Value) {
    Store(FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress, Value);
}
void TControlCommand::SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(int32_t Value) {
    Store(FOnContinue_SyncToVideoEnd_OfPlayerAtAddress, Value);
}
void TControlCommand::SetWebClientCommand(const QString& Value) { Store(FWebClientCommand, Value); }

// The length passed in is dropped: a control command is a point in time, and its painted width
// comes from the next command, not from a duration.
void TControlCommand::SetDauer(int64_t /*Value*/) { TCustomSubTrackCommand::SetDauer(0); }

// Takes 64 bits so that the range test happens before narrowing: 4294967297 would turn into the
// valid action 1 if it were cast first. A value such as 12 is logged under the key given in What
// and becomes SSE_Idle, so loading goes on.
int32_t TControlCommand::CheckedAction(int64_t Value, const char* What) const {
    if (Value >= 0 && Value < ControlEventCount)
        return int32_t(Value);
    ctlcmd::LogGlobal(QStringLiteral("Control-command: %1 %2 is no action; taken as no action")
                          .arg(QString::fromLatin1(What))
                          .arg(Value));
    return SSE_Idle;
}

// These keys have to match the list in LoadData, since a renamed key would be read as missing and
// replaced by its default. The forward action and its target use the plain names "Action" and
// "GotoID"; only the backward pair has a suffix.
void TControlCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    TCustomSubTrackCommand::WriteData(D, S);
    D.WriteText(S, QStringLiteral("WebClientCommand"), FWebClientCommand);
    D.WriteText(S, QStringLiteral("ID"), FID);
    // Widened from unsigned, so a colour with the top bit set is written as a positive number:
    // 0xFFFFFFFF becomes 4294967295, and LoadData's cast to uint32_t restores it.
    D.WriteInteger(S, QStringLiteral("IDColor"), int64_t(FIDColor));
    D.WriteInteger(S, QStringLiteral("Action"), FAction_Vorwards);
    D.WriteText(S, QStringLiteral("GotoID"), FGotoID_Vorwards);
    D.WriteInteger(S, QStringLiteral("Action_Backwards"), FAction_Backwards);
    D.WriteText(S, QStringLiteral("GotoID_Backwards"), FGotoID_Backwards);
    D.WriteText(S, QStringLiteral("OnJumpHereExecuteCommand"), FOnJumpHereExecuteCommand);
    D.WriteBoolean(S, QStringLiteral("OnContinue_WaitForReady"), FOnContinue_WaitForReady);
    D.WriteBoolean(S, QStringLiteral("OnContinue_SyncToVideoEnd"), FOnContinue_SyncToVideoEnd);
    D.WriteBoolean(S, QStringLiteral("OnGotoFrom_SyncToVideoEnd"), FOnGotoFrom_SyncToVideoEnd);
    D.WriteInteger(S, QStringLiteral("OnContinue_SyncToVideoEnd_OfPlayerAtAddress"),
                   FOnContinue_SyncToVideoEnd_OfPlayerAtAddress);
    D.WriteInteger(S, QStringLiteral("OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress"),
                   FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress);
    D.WriteInteger(S, QStringLiteral("FreezeScreenEnabledMode"), FFreezeScreenEnabledMode);
    D.WriteInteger(S, QStringLiteral("FreezeScreenTimeOutMS"), FFreezeScreenTimeOutMS);
    D.WriteInteger(S, QStringLiteral("FreezeScreenFadeDurationMS"), FFreezeScreenFadeDurationMS);
    D.WriteInteger(S, QStringLiteral("FreezeScreenMode"), FFreezeScreenMode);
}

bool TControlCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    if (!TCustomSubTrackCommand::LoadData(D, S))
        return false;
    // The keys in the order they are written, read in one walk.
    enum {
        // Each constant is the position of its key in the list below, so the two must be changed
        // together. kKeys comes last and thereby gives the count that sizes the arrays.
        kWebClientCommand,
        kID,
        kIDColor,
        kAction,
        kGotoID,
        kAction_Backwards,
        kGotoID_Backwards,
        kOnJumpHereExecuteCommand,
        kOnContinue_WaitForReady,
        kOnContinue_SyncToVideoEnd,
        kOnGotoFrom_SyncToVideoEnd,
        kOnContinue_OfPlayerAtAddress,
        kOnGotoFrom_OfPlayerAtAddress,
        kFreezeScreenEnabledMode,
        kFreezeScreenTimeOutMS,
        kFreezeScreenFadeDurationMS,
        kFreezeScreenMode,
        kKeys
    };
    // Static, so the strings are built for the first command loaded and reused for the following
    // ones.
    static const TSectionItemDatei::TKeys keys{QStringLiteral("WebClientCommand"),
                                               QStringLiteral("ID"),
                                               QStringLiteral("IDColor"),
                                               QStringLiteral("Action"),
                                               QStringLiteral("GotoID"),
                                               QStringLiteral("Action_Backwards"),
                                               QStringLiteral("GotoID_Backwards"),
                                               QStringLiteral("OnJumpHereExecuteCommand"),
                                               QStringLiteral("OnContinue_WaitForReady"),
                                               QStringLiteral("OnContinue_SyncToVideoEnd"),
                                               QStringLiteral("OnGotoFrom_SyncToVideoEnd"),
                                               QStringLiteral("OnContinue_SyncToVideoEnd_OfPlayerAtAddress"),
                                               QStringLiteral("OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress"),
                                               QStringLiteral("FreezeScreenEnabledMode"),
                                               QStringLiteral("FreezeScreenTimeOutMS"),
                                               QStringLiteral("FreezeScreenFadeDurationMS"),
                                               QStringLiteral("FreezeScreenMode")};
    // The views own no characters, so each value is converted within this call rather than kept.
    // An entry of v is used only where found is true.
    QStringView v[kKeys];
    bool found[kKeys];
    D.FindItemViews(S, keys, v, found);
    // As the typed readers make them: the default where a key is missing.
    const auto text = [&](int K) { return found[K] ? TSectionItemDatei::ValueToText(v[K]) : QString(); };
    const auto integer = [&](int K, int64_t Default) {
        return found[K] ? D.IntegerValue(S, keys[size_t(K)], v[K], Default) : Default;
    };
    // A missing key means false here, and an empty string for the texts, whatever the command held
    // before.
    const auto boolean = [&](int K) { return found[K] && TSectionItemDatei::BooleanValue(v[K]); };
    SetWebClientCommand(text(kWebClientCommand));
    SetID(text(kID));
    SetIDColor(uint32_t(integer(kIDColor, ControlColorNone)));
    // A missing key reads as 0, no action. The version step further down tests the stored action,
    // so this has to run before it.
    SetAction_Vorwards(CheckedAction(integer(kAction, 0), "Action"));
    SetGotoID_Vorwards(text(kGotoID));
    SetAction_Backwards(CheckedAction(integer(kAction_Backwards, 0), "Action_Backwards"));
    SetGotoID_Backwards(text(kGotoID_Backwards));
    SetOnJumpHereExecuteCommand(text(kOnJumpHereExecuteCommand));
    SetOnContinue_WaitForReady(boolean(kOnContinue_WaitForReady));
    SetOnContinue_SyncToVideoEnd(boolean(kOnContinue_SyncToVideoEnd));
    SetOnGotoFrom_SyncToVideoEnd(boolean(kOnGotoFrom_SyncToVideoEnd));
    // Unlike texts and flags, the addresses and the freeze-screen numbers fall back to the value
    // the field has now, so files without these keys leave what the object was created with.
    SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(
        int32_t(integer(kOnContinue_OfPlayerAtAddress, FOnContinue_SyncToVideoEnd_OfPlayerAtAddress)));
    SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(
        int32_t(integer(kOnGotoFrom_OfPlayerAtAddress, FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress)));
    // Files of 3.07 and older stopped without going to zero on their own.
    if (D.Version_Merker <= 3.07 && FAction_Vorwards == SSE_Stop)
        SetAction_Vorwards(SSE_GotoZeroAndStop);
    // Checked as 64 bits before it is narrowed. A value outside 0..3, such as 7, becomes
    // fsemAutoIfGlobal without a log entry.
    int64_t enable = integer(kFreezeScreenEnabledMode, FFreezeScreenEnabledMode);
    if (enable > 3 || enable < 0)
        enable = fsemAutoIfGlobal;
    SetFreezeScreenEnabledMode(int32_t(enable));
    SetFreezeScreenTimeOutMS(int32_t(integer(kFreezeScreenTimeOutMS, FFreezeScreenTimeOutMS)));
    SetFreezeScreenFadeDurationMS(int32_t(integer(kFreezeScreenFadeDurationMS, FFreezeScreenFadeDurationMS)));
    // Same pattern with the range 0..2; anything else falls back to cfmWaitUntilLoaded, which
    // keeps the value usable as an index into the mode texts.
    int64_t mode = integer(kFreezeScreenMode, FFreezeScreenMode);
    if (mode > 2 || mode < 0)
        mode = cfmWaitUntilLoaded;
    SetFreezeScreenMode(int32_t(mode));
    // Before 5.12 the comment was stored line by line.
    if (D.Version_Merker < 5.12 && Comment().isEmpty()) {
        // Reached only when the base class found no comment, so a newer comment is not
        // overwritten. A count of 0 or less yields no lines and leaves the comment empty; the cap
        // of 100000 bounds the loop whatever count the file holds.
        const int64_t n = D.ReadInteger(S, QStringLiteral("CommentLineCount"), 0);
        QStringList lines;
        for (int64_t i = 0; i < n && i < 100000; ++i)
            lines << D.ReadString(S, QStringLiteral("CommentLine%1").arg(i), QString());
        // The separator goes between the lines only: "Intro" and "Part 2" become one text with a
        // single CRLF and none at the end.
        if (!lines.isEmpty())
            SetComment(lines.join(ctlcmd::CRLF));
    }
    return true;
}

// Compares the same fields that BinaryWriteData writes, after the base class has compared its own.
// A new stored field has to be added here too, or two commands differing only in it would count as
// equal.
bool TControlCommand::BinaryTailSame(const TCustomCommand& Probe) const {
    // The cast is unchecked, so the caller must pass a TControlCommand.
    const auto& p = static_cast<const TControlCommand&>(Probe);
    // Most of the texts are empty: those are compared without a call.
    const auto same = [](const QString& A, const QString& B) {
        return A.size() == B.size() && (A.isEmpty() || A == B);
    };
    return TCustomSubTrackCommand::BinaryTailSame(Probe) && same(FWebClientCommand, p.FWebClientCommand) &&
           same(FID, p.FID) && FIDColor == p.FIDColor && FAction_Vorwards == p.FAction_Vorwards &&
           same(FGotoID_Vorwards, p.FGotoID_Vorwards) && FAction_Backwards == p.FAction_Backwards &&
           same(FGotoID_Backwards, p.FGotoID_Backwards) &&
           same(FOnJumpHereExecuteCommand, p.FOnJumpHereExecuteCommand) &&
           FOnContinue_WaitForReady == p.FOnContinue_WaitForReady &&
           FOnContinue_SyncToVideoEnd == p.FOnContinue_SyncToVideoEnd &&
           FOnGotoFrom_SyncToVideoEnd == p.FOnGotoFrom_SyncToVideoEnd &&
           FOnContinue_SyncToVideoEnd_OfPlayerAtAddress == p.FOnContinue_SyncToVideoEnd_OfPlayerAtAddress &&
           FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress == p.FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress &&
           FFreezeScreenEnabledMode == p.FFreezeScreenEnabledMode &&
           FFreezeScreenTimeOutMS == p.FFreezeScreenTimeOutMS &&
           FFreezeScreenFadeDurationMS == p.FFreezeScreenFadeDurationMS && FFreezeScreenMode == p.FFreezeScreenMode;
}

// The data has no keys: every read must match type and position in BinaryWriteData, because one
// field too many or too few shifts everything after it. Values still pass through the setters and
// the action check, as in LoadData.
bool TControlCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TCustomSubTrackCommand::BinaryReadData(F))
        return false;
    SetWebClientCommand(F.ReadString());
    SetID(F.ReadString());
    SetIDColor(uint32_t(F.ReadInteger()));
    SetAction_Vorwards(CheckedAction(F.ReadInteger(), "Action"));
    SetGotoID_Vorwards(F.ReadString());
    SetAction_Backwards(CheckedAction(F.ReadInteger(), "Action_Backwards"));
    SetGotoID_Backwards(F.ReadString());
    SetOnJumpHereExecuteCommand(F.ReadString());
    SetOnContinue_WaitForReady(F.ReadByte() != 0);
    SetOnContinue_SyncToVideoEnd(F.ReadByte() != 0);
    SetOnGotoFrom_SyncToVideoEnd(F.ReadByte() != 0);
    SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(F.ReadInteger());
    SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(F.ReadInteger());
    int32_t enable = F.ReadInteger();
    // Applies the same limits as the text loader, so a command ends up with the same mode
    // whichever format it came from.
    SetFreezeScreenEnabledMode(enable > 3 || enable < 0 ? int32_t(fsemAutoIfGlobal) : enable);
    SetFreezeScreenTimeOutMS(F.ReadInteger());
    SetFreezeScreenFadeDurationMS(F.ReadInteger());
    int32_t mode = F.ReadInteger();
    SetFreezeScreenMode(mode > 2 || mode < 0 ? int32_t(cfmWaitUntilLoaded) : mode);
    // Read errors are collected by the stream and asked for once at the end. On false the fields
    // may already hold partly read values, so the caller should not use the command.
    return !F.ReadFailed();
}

void TControlCommand::BinaryWriteData(TZRLFileStream& F) {
    TCustomSubTrackCommand::BinaryWriteData(F);
    F.WriteString(FWebClientCommand);
    F.WriteString(FID);
    // The cast keeps the bit pattern, so a colour with the top bit set is stored as a negative
    // number and comes back unchanged through the uint32_t cast in BinaryReadData.
    F.WriteInteger(int32_t(FIDColor));
    F.WriteInteger(FAction_Vorwards);
    F.WriteString(FGotoID_Vorwards);
    F.WriteInteger(FAction_Backwards);
    F.WriteString(FGotoID_Backwards);
    F.WriteString(FOnJumpHereExecuteCommand);
    // Each flag takes one byte, 0 or 1; the reader accepts any non-zero byte as true.
    F.WriteByte(FOnContinue_WaitForReady ? 1 : 0);
    F.WriteByte(FOnContinue_SyncToVideoEnd ? 1 : 0);
    F.WriteByte(FOnGotoFrom_SyncToVideoEnd ? 1 : 0);
    F.WriteInteger(FOnContinue_SyncToVideoEnd_OfPlayerAtAddress);
    F.WriteInteger(FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress);
    F.WriteInteger(FFreezeScreenEnabledMode);
    F.WriteInteger(FFreezeScreenTimeOutMS);
    F.WriteInteger(FFreezeScreenFadeDurationMS);
    F.WriteInteger(FFreezeScreenMode);
}

// Each button index 0..8 of the track enables one kind of text, and the order here is the order
// from top to bottom. Kinds that are off or empty leave no gap, since the painter numbers the
// lines it receives.
QStringList TControlCommand::PaintTextLines(const TControlTrackPaintView& T) const {
    QStringList lines;
    const QString comment = CRLFToBlanks(Comment());
    // With an ID shown, the comment follows on the same line even if button 1 is up: ID "A1" and
    // comment "Intro" give "ID[A1] Intro". Without an ID the first branch fails, and the comment
    // needs button 1 to appear.
    if (T.ControlTextButtonDown(0) && !FID.isEmpty())
        lines << QStringLiteral("ID[") + CRLFToBlanks(FID) + QStringLiteral("] ") + comment;
    else if (T.ControlTextButtonDown(1) && !comment.isEmpty())
        lines << comment;
    // Asks for texts with a parameter only, so a plain STOP adds no line here.
    if (T.ControlTextButtonDown(2) && FAction_Vorwards != SSE_Idle) {
        const QString a = ControlActionText(this, true, true);
        if (!a.isEmpty())
            lines << QStringLiteral("> ") + CRLFToBlanks(a);
    }
    if (T.ControlTextButtonDown(3) && FAction_Backwards != SSE_Idle) {
        const QString a = ControlActionText(this, true, false);
        if (!a.isEmpty())
            lines << QStringLiteral("< ") + CRLFToBlanks(a);
    }
    if (T.ControlTextButtonDown(4) && !FOnJumpHereExecuteCommand.isEmpty())
        lines << QStringLiteral("-| [") + CRLFToBlanks(FOnJumpHereExecuteCommand) + QStringLiteral("]");
    if (T.ControlTextButtonDown(5) && FOnContinue_SyncToVideoEnd)
        lines << QStringLiteral("|> [Sync to looping video end at address[%1]]")
                     .arg(FOnContinue_SyncToVideoEnd_OfPlayerAtAddress);
    if (T.ControlTextButtonDown(6) && FOnGotoFrom_SyncToVideoEnd)
        lines << QStringLiteral("|- [Sync to looping video end at address[%1]]")
                     .arg(FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress);
    // Shown as soon as one of the four settings departs from the listed values; a command that has
    // all four keeps its block free of this line.
    if (T.ControlTextButtonDown(7) &&
        (FFreezeScreenEnabledMode != fsemAuto || FFreezeScreenTimeOutMS != -1 || FFreezeScreenFadeDurationMS != -1 ||
         FFreezeScreenMode != cfmWaitUntilLoaded)) {
        // A number outside the table is shown as entry 0, "Global", where the lookup would
        // otherwise give an empty text.
        const int32_t e = FFreezeScreenEnabledMode > 3 || FFreezeScreenEnabledMode < 0 ? 0 : FFreezeScreenEnabledMode;
        lines << QStringLiteral("FS[") + FreezeScreenEnableModeShortText(e) + QStringLiteral("@") +
                     QString::number(FFreezeScreenFadeDurationMS) + QStringLiteral("ms Timout: ") +
                     QString::number(FFreezeScreenTimeOutMS) + QStringLiteral("ms]Mode: ") +
                     FreezeScreenModeText(FFreezeScreenMode) + QStringLiteral("]");
    }
    if (T.ControlTextButtonDown(8) && !FWebClientCommand.isEmpty())
        lines << QStringLiteral("W[") + CRLFToBlanks(FWebClientCommand) + QStringLiteral("]");
    return lines;
}

void TControlCommand::PaintSubtrackContents(TSpurControlView* Track, int32_t Ebene, QPainter* G) {
    // Everything is drawn on level 0; calls for other levels, or on a track of another class,
    // return before the painter is touched.
    if (Ebene != 0 || !G || !Track || !Track->SpurControlClass() ||
        !Track->SpurControlClass()->InheritsFrom(ControlSpurControlClass()))
        return;
    // The class facts do not prove that the object implements the paint interface, so the cast
    // decides. It supplies the buttons and the client width.
    const auto* view = dynamic_cast<const TControlTrackPaintView*>(Track);
    if (!view)
        return;
    try {
        const TSubTrackCommandPixels& p = Pixels();
        const int32_t x = p.StartPixel;
        const int32_t top = p.YTopPixel;
        const int32_t bottom = p.YBottomPixel;
        // For the channel's last command the fallback is twice the client width, which puts the
        // block's end beyond the visible right edge.
        const int32_t xEnd = ctlcmd::NextCommandPixel(this, Track, 2 * view->ControlTrackClientWidth());
        G->save();
        if (FIDColor != ControlColorNone) {
            const QColor c = ctlcmd::ColorOf(FIDColor);
            G->setPen(c);
            G->setBrush(c);
            // Starts one pixel right of the command's position, because column x is kept for the
            // vertical marker line.
            G->drawRect(QRect(QPoint(x + 1, top), QPoint(xEnd - 1, bottom - 1)));
            const TSpurPaintResources& r = SpurPaintResources();
            // Light on the upper edge and dark on the lower one makes the block look raised; the
            // state command swaps the two and looks sunken.
            G->setPen(r.ColorHighlight);
            G->drawLine(x + 1, top, xEnd - 1, top);
            G->setPen(r.ColorShadow);
            G->drawLine(x + 1, bottom - 1, xEnd - 1, bottom - 1);
        }
        const TCommandPaintColors& colors = CommandPaintColors();
        // The marker line is drawn even when there is no ID colour, so the command stays visible,
        // and its colour is what shows the selection.
        G->setPen(ctlcmd::ColorOf(Selected() ? colors.Selected_Normal : colors.UnSelected));
        G->drawLine(x, top, x, bottom - 1);
        int32_t textX = x + 1;
        if (const QImage* img = ControlActionImage(FAction_Vorwards)) {
            int w = img->width(), h = img->height();
            // Pixels by which the image would stick out below the row. With top 10, bottom 24 and
            // an image 16 high this is 10 + 1 + 16 - 24 = 3, so it is drawn 13 high. Width shrinks
            // by the same amount, which keeps a square image square.
            const int overflow = top + 1 + h - bottom;
            if (overflow > 0) {
                w -= overflow;
                h -= overflow;
            }
            // In a very low row the reduced size can reach zero or less; the image is then left
            // out.
            if (w > 0 && h > 0)
                G->drawImage(QRect(x, top + 1, w, h), *img);
            // Uses the full image width even when it was drawn smaller, so texts start at the same
            // offset in rows of any height: x 100 and width 16 give 117.
            textX = x + img->width() + 1;
        }
        const QRect clip(QPoint(x, top), QPoint(xEnd, bottom));
        const QStringList lines = PaintTextLines(*view);
        // Lines are 16 pixels apart, so the third starts at top + 33. Nothing counts how many fit;
        // the clip rectangle handed over bounds them at the row's bottom and at the next command.
        for (int i = 0; i < lines.size(); ++i)
            DrawHaloText(*G, clip, textX, top + 1 + 16 * i, lines[i], 8, false, TextColorNone);
        G->restore();
    } catch (const std::exception& e) {
        // A std::exception raised while painting ends here as a log entry, so one bad command does
        // not stop the painting of the others.
        ctlcmd::LogGlobal(QStringLiteral("TControlCommand.PaintSpecifics exception: ") + QString::fromUtf8(e.what()));
    }
}

QString TControlCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    if (Level.Contains(gmdlFirst))
        text += TCustomSubTrackCommand::GetModeDescription(AMode, {gmdlFirst});
    // Each part begins with its own line break so that it can follow the first level's text
    // directly. ID "A1" with action 2 adds "ID: A1" and "Action: STOP" on separate lines; the
    // forward action is listed even when it is no action.
    if (Level.Contains(gmdlMiddle)) {
        if (!FID.isEmpty())
            text += ctlcmd::CRLF + QStringLiteral("ID: ") + FID;
        if (!FWebClientCommand.isEmpty())
            text += ctlcmd::CRLF + QStringLiteral("WebClientCommand: ") + FWebClientCommand;
        text += ctlcmd::CRLF + QStringLiteral("Action: ") + ControlEventName(FAction_Vorwards);
        if (FAction_Backwards != SSE_Idle) {
            text += TCustomSubTrackCommand::GetModeDescription(AMode, {gmdlMiddle});
            text += ctlcmd::CRLF + QStringLiteral("Action backwards: ") + ControlEventName(FAction_Backwards);
        }
    }
    return text;
}

// On a control track the base class decides what the mouse would do; on any other track the
// command offers no mode at all.
TMehrSpurmodus TControlCommand::CalcCommandMehrSpurModus(TSpurControlView* Track, TScanCommandMode Mode) {
    if (Track && Track->SpurControlClass() && Track->SpurControlClass()->InheritsFrom(ControlSpurControlClass()))
        return TCustomSubTrackCommand::CalcCommandMehrSpurModus(Track, Mode);
    return msmIdle;
}

// Also requires that the mouse has moved, so a mere click on the command reports false and changes
// nothing through this path.
bool TControlCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* Track) {
    if (Track && Track->SpurControlClass() && Track->SpurControlClass()->InheritsFrom(ControlSpurControlClass()) &&
        Track->MausMoved)
        return TCustomSubTrackCommand::CommandMehrSpurModusVerarbeitung(Track);
    return false;
}

// ---------------------------------------------------------------------------
// TKTRWebControlStateCommand

TCommandClass TKTRWebControlStateCommand::Class() {
    // Uses the same track class as TControlCommand but row 1, with a class number of its own. Its
    // address is likewise fixed at 0 and its duration is fixed.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TKTRWebControlStateCommand>(
        "TKTRWebControlStateCommand", TCustomSubTrackCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 95;
            F.CommandName = "ControlState-command";
            F.CommandSpurTypInfo = "Control-track";
            F.SpurControlClass = ControlSpurControlClass();
            F.UsesChannels = true;
            F.MINAddress = 0;
            F.MAXAddress = 0;
            F.Dauer_IsFixed = true;
            F.SubTrackNr = 1;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

void TKTRWebControlStateCommand::SetControlStateID(const QString& Value) {
    if (Value == FControlStateID)
        return;
    FControlStateID = Value;
    IncParentListChangedTag();
}

void TKTRWebControlStateCommand::SetControlStateColor(uint32_t Value) {
    if (Value == FControlStateColor)
        return;
    FControlStateColor = Value;
    // The hex text is derived from the colour, so the field must not be set past this setter or
    // the two would disagree. It has eight upper-case digits padded with zeros: 65408 gives
    // "0000FF80".
    FControlStateColorHEXStr = QStringLiteral("%1").arg(Value, 8, 16, QLatin1Char('0')).toUpper();
    IncParentListChangedTag();
}

void TKTRWebControlStateCommand::SetControlStateCommand(const QString& Value) {
    if (Value == FControlStateCommand)
        return;
    FControlStateCommand = Value;
    IncParentListChangedTag();
}

void TKTRWebControlStateCommand::SetDauer(int64_t /*Value*/) { TCustomSubTrackCommand::SetDauer(0); }

void TKTRWebControlStateCommand::WriteData(TSectionItemDatei& D, const QString& S) {
    TCustomSubTrackCommand::WriteData(D, S);
    D.WriteString(S, QStringLiteral("ControlStateID"), FControlStateID);
    D.WriteInteger(S, QStringLiteral("ControlStateColor"), int64_t(FControlStateColor));
    // Line breaks are escaped so that the command stays a single value in the keyed file; LoadData
    // reverses this.
    D.WriteString(S, QStringLiteral("ControlStateCommand"), EscapeCRLF(FControlStateCommand));
}

bool TKTRWebControlStateCommand::LoadData(TSectionItemDatei& D, const QString& S) {
    if (!TCustomSubTrackCommand::LoadData(D, S))
        return false;
    // The current values serve as defaults, so a missing key leaves its field as it was, texts
    // included.
    SetControlStateID(D.ReadString(S, QStringLiteral("ControlStateID"), FControlStateID));
    SetControlStateColor(uint32_t(D.ReadInteger(S, QStringLiteral("ControlStateColor"), FControlStateColor)));
    // The default is escaped as well because the result is unescaped whether it came from the file
    // or not; otherwise a current text containing escape sequences could change when the key is
    // missing.
    SetControlStateCommand(
        UnescapeCRLF(D.ReadString(S, QStringLiteral("ControlStateCommand"), EscapeCRLF(FControlStateCommand))));
    return true;
}

// Three fields in the order of BinaryWriteData. The command text is stored raw in this format, so
// nothing is unescaped here.
bool TKTRWebControlStateCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TCustomSubTrackCommand::BinaryReadData(F))
        return false;
    SetControlStateID(F.ReadString());
    SetControlStateColor(uint32_t(F.ReadInteger()));
    SetControlStateCommand(F.ReadString());
    return !F.ReadFailed();
}

void TKTRWebControlStateCommand::BinaryWriteData(TZRLFileStream& F) {
    TCustomSubTrackCommand::BinaryWriteData(F);
    F.WriteString(FControlStateID);
    F.WriteInteger(int32_t(FControlStateColor));
    F.WriteString(FControlStateCommand);
}

void TKTRWebControlStateCommand::PaintSubtrackContents(TSpurControlView* Track, int32_t Ebene, QPainter* G) {
    if (Ebene != 0 || !G || !Track || !Track->SpurControlClass() ||
        !Track->SpurControlClass()->InheritsFrom(ControlSpurControlClass()))
        return;
    const auto* view = dynamic_cast<const TControlTrackPaintView*>(Track);
    // The row's limits are taken from the track's sub-track settings rather than from the cached
    // pixels, so a track without settings cannot show this command.
    TSubTrackSettings* s = Track->SubTrackSettings();
    if (!view || !s)
        return;
    try {
        const int32_t x = Pixels().StartPixel;
        // The last state of the channel ends at the client width, unlike the control command's
        // doubled fallback.
        const int32_t xEnd = ctlcmd::NextCommandPixel(this, Track, view->ControlTrackClientWidth());
        // Leaves when there is no width to fill, for instance a last state starting at 900 in a
        // track 800 wide, or two states on the same pixel.
        if (x >= xEnd)
            return;
        // Keeps one pixel free at both edges of the row: limits 20 and 40 give 21 and 39.
        const int32_t top = s->GetSubTrackY(SubTrackNr()) + 1;
        const int32_t bottom = s->GetSubTrackBottom(SubTrackNr()) - 1;
        G->save();
        if (FControlStateColor != ControlColorNone) {
            const QColor c = ctlcmd::ColorOf(FControlStateColor);
            G->setPen(c);
            G->setBrush(c);
            G->drawRect(QRect(QPoint(x + 1, top), QPoint(xEnd - 1, bottom - 1)));
            const TSpurPaintResources& r = SpurPaintResources();
            G->setPen(r.ColorShadow);
            G->drawLine(x + 1, top, xEnd - 1, top);
            G->setPen(r.ColorHighlight);
            G->drawLine(x + 1, bottom - 1, xEnd - 1, bottom - 1);
        }
        const QString comment = CRLFToBlanks(Comment());
        // ID and comment share one line and depend on no text button, unlike the control command's
        // lines.
        const QString text = FControlStateID.isEmpty()
                                 ? comment
                                 : QStringLiteral("ID[") + CRLFToBlanks(FControlStateID) + QStringLiteral("] ") + comment;
        const TCommandPaintColors& colors = CommandPaintColors();
        // There is no marker line for this command, so the text colour has to show whether it is
        // selected.
        DrawHaloText(*G, QRect(QPoint(x, top), QPoint(xEnd, bottom)), x + 2, top - 1, text, 8, false,
                     Selected() ? colors.Selected_Normal : colors.UnSelected);
        G->restore();
    } catch (const std::exception& e) {
        ctlcmd::LogGlobal(QStringLiteral("TKTRWebControlStateCommand.PaintSpecifics exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

// Same restriction to control tracks as in TControlCommand.
TMehrSpurmodus TKTRWebControlStateCommand::CalcCommandMehrSpurModus(TSpurControlView* Track, TScanCommandMode Mode) {
    if (Track && Track->SpurControlClass() && Track->SpurControlClass()->InheritsFrom(ControlSpurControlClass()))
        return TCustomSubTrackCommand::CalcCommandMehrSpurModus(Track, Mode);
    return msmIdle;
}

// ---------------------------------------------------------------------------

QString ControlActionText(const TCustomCommand* Command, bool OnlyWithParameter, bool Forward) {
    // The cast gives null for a null pointer as well as for another command class, so callers may
    // pass any command and get an empty text.
    const auto* c = dynamic_cast<const TControlCommand*>(Command);
    if (!c)
        return QString();
    const int32_t a = Forward ? c->Action_Vorwards() : c->Action_Backwards();
    const QString t = Forward ? c->GotoID_Vorwards() : c->GotoID_Backwards();
    // Relies on the goto-ID actions having consecutive numbers. Target "A1" with the start action
    // gives "[Goto ID: A1  and START]"; both blanks after the ID come from the format.
    if (!t.isEmpty() && a >= SSE_GotoIDAndPause && a <= SSE_GotoIDAndStart)
        return QStringLiteral("[") + ControlEventFormat(a).replace(QStringLiteral("%s"), t) + QStringLiteral("]");
    // For this action the goto field holds the command to execute, so it is shown as it stands.
    if (!t.isEmpty() && a == SSE_ExecRemoteCommand)
        return QStringLiteral("[") + t + QStringLiteral("]");
    // What is left has no parameter to show: nothing for callers that want parameters only,
    // otherwise the plain format such as "PAUSE".
    return OnlyWithParameter ? QString() : ControlEventFormat(a);
}

void RegisterControlCommandClasses() {
    // The static's initialiser does the work, so later calls do nothing and a second thread
    // calling at the same time waits until registration is complete.
    static const bool done = [] {
        RegisterCommandClass(TControlCommand::Class());
        RegisterCommandClass(TKTRWebControlStateCommand::Class());
        std::vector<TCommandClass> classes;
        // Both classes are also announced together as sub-track commands, in the order of their
        // rows; a new class for this track has to be added to this list and to the registrations
        // above.
        RegisterSubTrackCommandClasses({TControlCommand::Class(), TKTRWebControlStateCommand::Class()}, &classes);
        return true;
    }();
    (void)done;
}

} // namespace marlith
