/*
 * Implements the base behaviour of timeline commands that live in numbered sub-tracks of a track,
 * and on top of it the commands that fade a list of float values. A command class gets its
 * sub-track number at registration, and the track's TSubTrackSettings turn that number plus the
 * command's channel into pixel rows for painting, hit tests and dragging. Painting fills FPixels
 * first and draws from it afterwards, and may lengthen a stretched command or add channels on the
 * way. Mouse work runs in two stages: a hover test chooses the mode and cursor, then the
 * processing method applies the drag to one command or the whole selection. Text and binary
 * storage append their fields behind those of the base class, so readers and writers must keep the
 * same order.
 */
#include "model/commands/SubTrack_Commands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/SpurPaintResources.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "model/commands/SubTrack_Settings.h"

#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace marlith {

namespace {

// Takes a 0x00BBGGRR value apart, red in the lowest byte: 0x808000 gives red 0, green 128, blue
// 128. The top byte is ignored.
QColor SubTrackColorRef(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// Gives nullptr both for a missing track and for a track without sub-track settings. Callers use
// that one test to fall back to whole-track behaviour, and a non-null result also proves that
// SpurControl is not null.
TSubTrackSettings* SettingsOf(TSpurControlView* SpurControl) {
    return SpurControl ? SpurControl->SubTrackSettings() : nullptr;
}

const QString SubTrackCRLF = QStringLiteral("\r\n");

} // namespace

TSpurControlClass CustomSubTracksSpurControlClass() {
    // Static, so the returned address stays the same for the whole run and can serve as the
    // identity of the class.
    static const TSpurControlClassFacts Info("TCustomSubTracksSpurControl", CustomSpurControlClass(), 0, 0,
                                             "Custom-subtrack-track");
    return &Info;
}

void LogCustomTrackMessage(const QString& Text) { LogMessage(Text, true, QStringLiteral("Custom track"), false); }

// ---------------------------------------------------------------------------
// TCustomSubTrackCommand

TCommandClass TCustomSubTrackCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TCustomSubTrackCommand>(
        "TCustomSubTrackCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandName = "Custom-SubTrackAll-command";
            F.SpurControlClass = CustomSubTracksSpurControlClass();
            F.MINAddress = 0;
            // The base class itself belongs to no sub-track: without a cell SubTrackNrOf answers
            // -1, and the paint and geometry methods take their fallback.
            F.HasSubTrackCell = false;
            F.SubTrackNr = -1;
        });
    return &Info;
}

int32_t TCustomSubTrackCommand::SubTrackNrOf(TCommandClass AClass) {
    return AClass && AClass->HasSubTrackCell() ? AClass->SubTrackNr() : -1;
}

// Stores the number and reads it back through SubTrackNrOf, so a class without its own cell still
// answers -1 whatever number was passed in.
int32_t TCustomSubTrackCommand::CalcSubTrackNr(TCommandClass AClass, int32_t aNummer) {
    if (!AClass)
        return -1;
    AClass->SetSubTrackNr(aNummer);
    return SubTrackNrOf(AClass);
}

bool TCustomSubTrackCommand::CommandSubtrack_Visible(TCommandClass AClass, TSpurControlView* aSpurControl) {
    const int32_t nr = SubTrackNrOf(AClass);
    TSubTrackSettings* s = SettingsOf(aSpurControl);
    // A command without a sub-track, or on a track without settings, counts as visible. The three
    // geometry methods below match this: top 0, height and bottom equal to the client height,
    // which is the whole track.
    if (nr < 0 || !s)
        return true;
    return s->GetSubTrackVisible(nr);
}

int32_t TCustomSubTrackCommand::CommandSubtrack_Top(TCommandClass AClass, TSpurControlView* aSpurControl) {
    const int32_t nr = SubTrackNrOf(AClass);
    TSubTrackSettings* s = SettingsOf(aSpurControl);
    return nr < 0 || !s ? 0 : s->GetSubTrackY(nr);
}

int32_t TCustomSubTrackCommand::CommandSubtrack_Height(TCommandClass AClass, TSpurControlView* aSpurControl) {
    const int32_t nr = SubTrackNrOf(AClass);
    TSubTrackSettings* s = SettingsOf(aSpurControl);
    if (nr < 0 || !s)
        return aSpurControl ? aSpurControl->ClientHeight() : 0;
    return s->GetSubTrackHeight(nr);
}

int32_t TCustomSubTrackCommand::CommandSubtrack_Bottom(TCommandClass AClass, TSpurControlView* aSpurControl) {
    const int32_t nr = SubTrackNrOf(AClass);
    TSubTrackSettings* s = SettingsOf(aSpurControl);
    if (nr < 0 || !s)
        return aSpurControl ? aSpurControl->ClientHeight() : 0;
    return s->GetSubTrackBottom(nr);
}

// A true result guarantees that SpurControl and its settings exist. Paint, GetSubtrack_Y and the
// mouse processing dereference the settings after this test without asking again, so the settings
// check must stay part of it.
bool TCustomSubTrackCommand::OnOwnSubTrackTrack(TSpurControlView* SpurControl) const {
    return SpurControl && SettingsOf(SpurControl) && SpurControl->SpurControlClass() &&
           SpurControl->SpurControlClass()->InheritsFrom(SpurControlClass());
}

void TCustomSubTrackCommand::SetStretchToNext(bool Value) {
    if (Value == FSubTrackStretchToNext)
        return;
    FSubTrackStretchToNext = Value;
    NeedsRecalcCalulatedPositions();
    // The duration is adapted at once only when the manager is in its update mode or there is no
    // manager. Otherwise it is left to the next pixel calculation, which calls CheckStretchToNext
    // itself.
    TCommandListmanager* m = ParentCommandListManager();
    if (Value && (!m || m->UpdateCommands_Mode()))
        CheckStretchToNext();
}

// Makes the command end where its successor starts: with a start of 1000 and a successor at 4000
// the duration becomes 3000. The last command of a list has no successor and keeps the duration it
// has.
void TCustomSubTrackCommand::CheckStretchToNext() {
    if (!FSubTrackStretchToNext)
        return;
    TCustomCommand* next = CommandAtRelativePos(1, false);
    if (!next)
        return;
    const int64_t length = next->StartZeit() - StartZeit();
    Setze_Dauer(length);
}

void TCustomSubTrackCommand::PositionAndPositionPlusDauerToPixels(TSpurControlView* SpurControl) {
    FPixels.StartPixel = SpurControl->PositionToPixel(StartZeit(), true);
    // Must run between the two conversions: it may change Dauer(), and the end pixel has to come
    // from the new duration. This also means that painting a stretched command can alter its
    // stored length.
    CheckStretchToNext();
    FPixels.EndPixel = SpurControl->PositionToPixel(StartZeit() + Dauer(), true);
    FPixels.LengthPixel = FPixels.EndPixel - FPixels.StartPixel;
}

// Fills FPixels for the paint methods; false means that nothing may be drawn in this pass because
// FPixels was not brought up to date.
bool TCustomSubTrackCommand::PrepareDrawingBasics(TSpurControlView* SpurControl) {
    TSubTrackSettings* s = SettingsOf(SpurControl);
    if (!s)
        return false;
    const int32_t nr = SubTrackNr();
    // A command on a channel the sub-track does not have yet makes the sub-track grow: channel 3
    // with a count of 3 raises the count to 4. The row heights are then laid out anew and this
    // pass is given up, since the rows it would use have just changed; the invalidation asks for
    // another paint.
    if (UsesChannels() && ChannelNr() >= s->GetSubTrackChannelCount(nr)) {
        s->SetSubTrackChannelCount(nr, ChannelNr() + 1);
        s->Adjust_SubTrackYandHeight_to_TotalHeight();
        SpurControl->InvalidateTrackAndHeader();
        return false;
    }
    PositionAndPositionPlusDauerToPixels(SpurControl);
    const TSubTrackRow row = s->CalcSubtrackRow(nr, ChannelNr());
    FPixels.YTopPixel = row.Top;
    FPixels.YBottomPixel = row.Bottom;
    return true;
}

uint32_t TCustomSubTrackCommand::OutlineColor() const {
    const TCommandPaintColors& colors = CommandPaintColors();
    if (!Selected())
        return colors.UnSelected;
    // A selected command shorter than one unit gets its own colour, because it is drawn as a mere
    // line and would be hard to tell from a narrow one.
    return Dauer() < 1 ? colors.Selected_DurationZero : colors.Selected_Normal;
}

// Draws an outlined box in the command's own row or, when its sub-track is hidden while sub-track
// 0 is visible, a two-line mark in sub-track 0. Only layer 0 draws, and deleted commands or
// foreign tracks are passed over.
void TCustomSubTrackCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    if (CommandDeleted() || SubTrackNr() < 0 || Ebene != 0 || !OnOwnSubTrackTrack(SpurControl) || !SpurGraph)
        return;
    try {
        TSubTrackSettings* s = SettingsOf(SpurControl);
        const int32_t nr = SubTrackNr();
        const TCommandPaintColors& colors = CommandPaintColors();
        if (s->GetSubTrackVisible(nr)) {
            if (!PrepareDrawingBasics(SpurControl))
                return;
            SpurGraph->setPen(SubTrackColorRef(OutlineColor()));
            SpurGraph->setBrush(Qt::NoBrush);
            const TSubTrackCommandPixels& p = FPixels;
            // The corners of a QRect are inclusive and the pen adds one pixel, so start 10 and end
            // 20 give an outline over columns 10 to 20. A command without width becomes a vertical
            // line and so remains visible.
            if (p.StartPixel < p.EndPixel)
                SpurGraph->drawRect(QRect(QPoint(p.StartPixel, p.YTopPixel), QPoint(p.EndPixel - 1, p.YBottomPixel - 1)));
            else
                SpurGraph->drawLine(p.StartPixel, p.YBottomPixel - 1, p.StartPixel, p.YTopPixel);
            PaintSubtrackContents(SpurControl, Ebene, SpurGraph);
            PaintAfterPaint(SpurControl,
                            QRect(QPoint(p.StartPixel, p.YTopPixel), QPoint(p.EndPixel, p.YBottomPixel)), SpurGraph);
        } else if (s->GetSubTrackVisible(0)) {
            PositionAndPositionPlusDauerToPixels(SpurControl);
            const int32_t y0 = s->GetSubTrackY(0);
            // One pixel is added on each side so that a command of zero length still shows a mark
            // three pixels wide. The rows used below belong together with the hit test in
            // IsPosInCommand, so change both at once.
            const int32_t x1 = FPixels.StartPixel - 1;
            const int32_t x2 = FPixels.EndPixel + 1;
            SpurGraph->setBrush(Qt::NoBrush);
            if (Selected()) {
                SpurGraph->setPen(SubTrackColorRef(colors.Selected_Normal));
                SpurGraph->drawLine(x1, y0 + 1, x2, y0 + 1);
                SpurGraph->drawLine(x1, y0 + 2, x2, y0 + 2);
            } else {
                SpurGraph->setPen(SubTrackColorRef(colors.UnSelected));
                SpurGraph->drawLine(x1, y0 + 2, x2, y0 + 2);
                SpurGraph->drawLine(x1, y0 + 3, x2, y0 + 3);
            }
        }
    } catch (const std::exception& e) {
        // The exception ends here because Qt does not support exceptions that pass out of its
        // event handling; the rest of this command's drawing is dropped.
        LogCustomTrackMessage(QStringLiteral("TCustomSubTrackCommand.Paint exception: ") + QString::fromUtf8(e.what()));
    }
}

int32_t TCustomSubTrackCommand::GetSubtrack_Y(TSpurControlView* SpurControl) const {
    if (OnOwnSubTrackTrack(SpurControl) && SubTrackNr() >= 0)
        return SettingsOf(SpurControl)->GetSubTrackY(SubTrackNr());
    return TCustomMoveDauerAndStartZeitWithOthersCommand::GetSubtrack_Y(SpurControl);
}

// The base class decides first, and this method only narrows its answer by the vertical position.
// ExtendsRect may be null; when given, its top and bottom are replaced on a hit.
bool TCustomSubTrackCommand::IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                                            bool CheckWithTolerance) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::IsPosInCommand(SpurControl, APos, ExtendsRect,
                                                                       CheckWithTolerance))
        return false;
    const int32_t nr = SubTrackNr();
    TSubTrackSettings* s = SettingsOf(SpurControl);
    if (nr < 0 || !s)
        return true;
    const int32_t y = APos.y();
    if (s->GetSubTrackVisible(nr)) {
        const TSubTrackRow row = s->CalcSubtrackRow(nr, ChannelNr());
        // For whole pixels this is Top <= y < Bottom: a row from 40 to 60 is hit at 40 to 59, so
        // neighbouring channels never both claim a pixel.
        if (!(row.Top - 1 < y && y < row.Bottom))
            return false;
        // The rectangle covers the full sub-track and not just the channel row that was hit.
        if (ExtendsRect) {
            ExtendsRect->Top = s->GetSubTrackY(nr);
            ExtendsRect->Bottom = s->GetSubTrackBottom(nr);
        }
        return true;
    }
    if (s->GetSubTrackVisible(0) && s->GetSubTrackFixedHeight(0)) {
        const int32_t y0 = s->GetSubTrackY(0);
        const int32_t b0 = s->GetSubTrackBottom(0);
        if (!(y0 <= y && y < b0))
            return false;
        // The marks are drawn on fixed rows (Paint): a selected command's two
        // lines at y0 + 1 and y0 + 2, so its hits are tested on those rows
        // instead of reading painted pixels back.
        bool hit;
        // With y0 = 0 and b0 = 20 an unselected command is hit on rows 3 to 9, a selected one also
        // on rows 1 and 2.
        if (Selected())
            hit = (y == y0 + 1 || y == y0 + 2) || (2 < y && y < b0 / 2);
        else
            hit = 2 < y && y < b0 / 2;
        if (hit && ExtendsRect) {
            ExtendsRect->Top = Selected() ? y0 : y0 + (b0 - y0) / 2;
            ExtendsRect->Bottom = b0;
        }
        return hit;
    }
    return false;
}

// True only when the range reaches beyond the row on both sides: for a row from 40 to 60, Y1 = 39
// with Y2 = 61 matches, while 40 with 60 does not. A command in a hidden sub-track is judged by
// the strip of sub-track 0.
bool TCustomSubTrackCommand::CommandInY(TSpurControlView* SpurControl, int32_t Y1, int32_t Y2) const {
    const int32_t nr = SubTrackNr();
    TSubTrackSettings* s = SettingsOf(SpurControl);
    if (nr < 0 || !s)
        return TCustomMoveDauerAndStartZeitWithOthersCommand::CommandInY(SpurControl, Y1, Y2);
    if (s->GetSubTrackVisible(nr)) {
        const TSubTrackRow row = s->CalcSubtrackRow(nr, ChannelNr());
        return Y1 < row.Top && Y2 > row.Bottom;
    }
    return Y1 < s->GetSubTrackY(0) && Y2 > s->GetSubTrackBottom(0);
}

// Finds the mode for the mouse position. The order matters: the strip of sub-track 0 comes first,
// then the special handles of derived classes through CalcSubtrackMehrSpurModus, and the moving
// and resizing of the base class last, so a handle wins over the command body beneath it.
TMehrSpurmodus TCustomSubTrackCommand::CalcCommandMehrSpurModus(TSpurControlView* SpurControl,
                                                                TScanCommandMode Mode) {
    TSubTrackSettings* s = SettingsOf(SpurControl);
    if (!s || SpurControl->GetMehrSpurModus() != msmIdle)
        return msmIdle;
    TRect rect;
    if (!IsPosInCommand(SpurControl, SpurControl->MausPos, &rect, false))
        return msmIdle;
    const int32_t y = SpurControl->MausPos.y();
    const int32_t b0 = s->GetSubTrackBottom(0);
    if (s->GetSubTrackFixedHeight(0) && y < b0) {
        // The upper half of the strip speaks for selected commands: with b0 = 20 a selected
        // command under the mouse takes this case at y up to 10. Below that, or unselected, the
        // general case applies.
        const bool selectedCase = Selected() && y <= b0 / 2;
        SpurControl->SetDefaultCursor(-21);
        QString hint = selectedCase ? QStringLiteral("Open all subtracks with SELECTED commands")
                                    : QStringLiteral("Open all used subtracks");
        hint += SubTrackCRLF + QStringLiteral("at position: ") +
                ShowModelServices().PositionToTimeStr(SpurControl->PixelToPosition(SpurControl->MausPos.x(), true));
        SpurControl->SetModeHint(hint);
        if (SpurControl->MausKeys & MausKeys_LeftButton) {
            // The visibility changes are bracketed by BeginUpdate and EndUpdate, and EndUpdate
            // must be reached once for each BeginUpdate, also when no command is found.
            s->BeginUpdate();
            TCustomCommand* c = SpurControl->FindAnyCommandAtPos(SpurControl->MausPos);
            if (c && c->CommandClass()->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())) {
                const int32_t nr = SubTrackNrOf(c->CommandClass());
                if (nr >= 0 && (!selectedCase || c->Selected())) {
                    // The command found under the mouse decides what opens: the whole theme group
                    // when its sub-track belongs to one, otherwise that single sub-track. In the
                    // selected case an unselected command opens nothing.
                    const TSubTrackData* d = s->GetSubtrackData(nr);
                    if (d && !d->SubTrackThemeGroupName.isEmpty())
                        s->SetSubTrackGroupVisible(d->SubTrackThemeGroupName, true);
                    else
                        s->SetSubTrackVisible(nr, true);
                }
            }
            s->EndUpdate(true);
        }
        return msmSubtrackShowUsedButHiddenSubTracks;
    }
    const TMehrSpurmodus own = CalcSubtrackMehrSpurModus(SpurControl, Mode, rect);
    if (own != msmIdle)
        return own;
    return TCustomMoveDauerAndStartZeitWithOthersCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
}

bool TCustomSubTrackCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    TSubTrackSettings* s = SettingsOf(SpurControl);
    if (!s || !OnOwnSubTrackTrack(SpurControl))
        return false;
    const TMehrSpurmodus mode = SpurControl->GetMehrSpurModus();
    // The length of a stretched command is dictated by its successor, so the drag is reported as
    // handled and changes nothing. The last command has no successor and can still be resized.
    if (mode == msmMoveDauer && FSubTrackStretchToNext && CommandAtRelativePos(1, false))
        return true;
    if (mode == msmMoveCommand && UsesChannels()) {
        // A negative result or the present channel means that there is no channel change; the
        // horizontal part of the drag goes to the base class at the end in either case.
        const int32_t v = s->CalcChannelNrForSubtrackNrAtY(SpurControl->MausPos.y(), SubTrackNr(), ChannelNr());
        if (v != ChannelNr() && v >= 0) {
            SpurControl->MausMoved = true;
            // Kept before the loop, because moving this command changes ChannelNr() and the offset
            // for the commands after it would be lost.
            const int32_t former = ChannelNr();
            auto move = [](TCustomCommand* c, int32_t channel) {
                // Invalidated before and after the change so that both the row it leaves and the
                // row it enters are repainted.
                c->InvalidateCommand();
                c->SetChannelNr(channel);
                c->InvalidateCommand();
            };
            TCommandListmanager* m = ParentCommandListManager();
            if (ShowModelServices().SingleModeActive() || !m) {
                move(this, v);
            } else {
                // The commands are gathered before the first one is altered, so the loop that
                // moves them does not walk the manager's selection while it works. Only commands
                // of exactly this class take part, and this command joins even when it is not
                // selected.
                std::vector<TCustomCommand*> selected;
                for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i)
                    if (TCustomCommand* c = m->SelectedCommands(i); c && c->CommandClass() == CommandClass())
                        selected.push_back(c);
                if (std::find(selected.begin(), selected.end(), this) == selected.end())
                    selected.push_back(this);
                // The selection moves by the same offset: from channel 1 to 3 is +2, so a command
                // on channel 0 goes to 2. Downwards it stops at 0, which can push commands
                // together. There is no upper limit here; PrepareDrawingBasics adds missing
                // channels at the next paint.
                for (TCustomCommand* c : selected)
                    move(c, std::max(0, c->ChannelNr() + v - former));
            }
        }
    }
    return TCustomMoveDauerAndStartZeitWithOthersCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
}

QString TCustomSubTrackCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    // The base class is asked for one level at a time so that the stretch line lands inside the
    // middle part and not behind the complete text.
    QString text;
    if (Level.Contains(gmdlFirst))
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlFirst});
    if (Level.Contains(gmdlMiddle)) {
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlMiddle});
        if (FSubTrackStretchToNext)
            text += SubTrackCRLF + QStringLiteral("Stretch to next: ON");
    }
    if (Level.Contains(gmdlLast))
        text += TCustomMoveDauerAndStartZeitWithOthersCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

void TCustomSubTrackCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteBoolean(Section, QStringLiteral("StretchToNext"), FSubTrackStretchToNext);
}

bool TCustomSubTrackCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section))
        return false;
    // Goes through the setter and comes after the base class has loaded, since the setter may
    // replace the duration that was just read. A section without the key yields false.
    SetStretchToNext(ZielDatei.ReadBoolean(Section, QStringLiteral("StretchToNext"), false));
    return true;
}

void TCustomSubTrackCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryWriteData(Datei);
    Datei.WriteByte(FSubTrackStretchToNext ? 1 : 0);
}

// The cast is unchecked: Probe must be a command of this class or one derived from it.
bool TCustomSubTrackCommand::BinaryTailSame(const TCustomCommand& Probe) const {
    return TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryTailSame(Probe) &&
           FSubTrackStretchToNext == static_cast<const TCustomSubTrackCommand&>(Probe).FSubTrackStretchToNext;
}

bool TCustomSubTrackCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryReadData(Datei))
        return false;
    // A record that ends before the flag byte is refused; the fields of the base class have been
    // read by then.
    if (Datei.Size() - Datei.Position() < 1)
        return false;
    // Any byte other than 0 counts as on, while the writer stores just 0 or 1.
    SetStretchToNext(Datei.ReadByte() != 0);
    return true;
}

// The position in Source becomes the sub-track number, and a null entry leaves its number unused:
// for A, null, B the classes get 0 and 2. Destination receives A and B without the gap, so an
// index into it is not a sub-track number. It may be null.
void RegisterSubTrackCommandClasses(const std::vector<TCommandClass>& Source,
                                    std::vector<TCommandClass>* Destination) {
    for (size_t i = 0; i < Source.size(); ++i) {
        if (!Source[i])
            continue;
        TCustomSubTrackCommand::CalcSubTrackNr(Source[i], static_cast<int32_t>(i));
        if (Destination)
            Destination->push_back(Source[i]);
    }
}

// ---------------------------------------------------------------------------
// TCustomSubTrackFadeValuesCommand

QString InterpolationLongName(int32_t Mode) {
    // The order is the numbering of the interpolation modes that commands store, so new names
    // belong at the end. A number outside the range gives an empty string.
    static const char* const names[InterpolationModeCount] = {
        "OFF, linear", "Hermite, Autosync tangents[prev next]", "Hermite, Autosync tangents[prev]",
        "Hermite, Autosync tangents[next]", "Hermite, manual tangents"};
    return Mode >= 0 && Mode < InterpolationModeCount ? QString::fromLatin1(names[Mode]) : QString();
}

QString InterpolationShortName(int32_t Mode) {
    static const char* const names[InterpolationModeCount] = {"Linear", "Hermite [prev next]", "Hermite [prev]",
                                                              "Hermite [next]", "Hermite [manual]"};
    return Mode >= 0 && Mode < InterpolationModeCount ? QString::fromLatin1(names[Mode]) : QString();
}

// The value lists are still empty after construction; AfterCreate gives them their size. Until
// then the getters return 0 and the setters do nothing.
TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand(const TCommandCreateArgs& Args)
    : TCustomSubTrackCommand(Args) {}

TCustomSubTrackFadeValuesCommand::~TCustomSubTrackFadeValuesCommand() {
    // SetCurveName registered this command with the curve, and that reference has to be given back
    // before the command's address becomes invalid.
    if (FCurve)
        FCurve->Release(this);
    FCurve = nullptr;
}

TCommandClass TCustomSubTrackFadeValuesCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TCustomSubTrackFadeValuesCommand>(
        "TCustomSubTrackFadeValuesCommand", TCustomSubTrackCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandName = "Set-value";
            F.ZeichenEbenen = 0;
        });
    return &Info;
}

void TCustomSubTrackFadeValuesCommand::AfterCreate() {
    // A negative count is raised to 0 first, as it would turn into an enormous size when converted
    // to size_t.
    const size_t n = static_cast<size_t>(std::max(Num_Values(), 0));
    FValue.assign(n, 0.0f);
    FValue_Tangent_Prev.assign(n, 0.0f);
    FValue_Tangent_Next.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        FValue[i] = DefaultValue(int32_t(i));
    FInterpolation = 0;
    FInterpolationfactor = 1.0f;
}

namespace {

// The value keys of the first indexes, made once: reading and writing a
// command goes over every one of its values three times, and a shared copy
// costs no allocation where a name built anew costs one.
constexpr int32_t SubTrackValueKeysKept = 128;
struct TSubTrackValueKeys {
    QString Value[SubTrackValueKeysKept], Prev[SubTrackValueKeysKept], Next[SubTrackValueKeysKept];
    TSubTrackValueKeys() {
        for (int32_t i = 0; i < SubTrackValueKeysKept; ++i) {
            Value[i] = QStringLiteral("Value_") + QString::number(i);
            Prev[i] = QStringLiteral("Value_TP") + QString::number(i);
            Next[i] = QStringLiteral("Value_TN") + QString::number(i);
        }
    }
};
const TSubTrackValueKeys& SubTrackValueKeys() {
    // Built at the first call, with initialisation guarded by the language when several threads
    // arrive together. It is constant afterwards, so reading needs no lock.
    static const TSubTrackValueKeys keys;
    return keys;
}

// The keys of a class's values, then of their start and of their end
// tangents, in the order they are written: made once per class from its
// names (class facts), so that reading a command asks for no name.
struct TSubTrackFadeKeys {
    int32_t Count = 0;
    std::vector<QString> Keys;
};
const TSubTrackFadeKeys& SubTrackFadeKeysOf(const TCustomSubTrackFadeValuesCommand& Command) {
    // The class read last on this thread, without the lock: a project's
    // commands come in runs of one class.
    thread_local TCommandClass lastClass = nullptr;
    // Remains valid for the life of the thread: entries are never removed from the map, and a
    // growing map moves the unique_ptr but not the object it points to.
    thread_local const TSubTrackFadeKeys* lastKeys = nullptr;
    const TCommandClass cls = Command.CommandClass();
    if (cls == lastClass && lastKeys)
        return *lastKeys;
    static std::mutex lock;
    static std::unordered_map<TCommandClass, std::unique_ptr<TSubTrackFadeKeys>> kept;
    // Held while the names are collected too, so a Value_Names of a derived class must not lead
    // back into this function: std::mutex cannot be locked twice by one thread.
    std::lock_guard guard(lock);
    std::unique_ptr<TSubTrackFadeKeys>& keys = kept[cls];
    if (!keys) {
        auto made = std::make_unique<TSubTrackFadeKeys>();
        // Taken from the first command of the class that arrives here. LoadData compares it with
        // the count of its own command before it relies on the keys.
        made->Count = Command.Num_Values();
        // Three blocks of Count keys each: with 3 values, Keys[4] is the previous tangent of value
        // 1 and Keys[7] its next tangent.
        made->Keys.reserve(size_t(std::max(made->Count, 0)) * 3);
        for (int32_t i = 0; i < made->Count; ++i)
            made->Keys.push_back(Command.Value_Names(i));
        for (int32_t i = 0; i < made->Count; ++i)
            made->Keys.push_back(Command.Value_Tangent_Prev_Names(i));
        for (int32_t i = 0; i < made->Count; ++i)
            made->Keys.push_back(Command.Value_Tangent_Next_Names(i));
        keys = std::move(made);
    }
    lastClass = cls;
    lastKeys = keys.get();
    return *keys;
}

} // namespace

// The returned names are the keys under which values are stored in text sections. If one changes,
// values saved under the former key are no longer found and loading falls back to the default.
// Indexes from 128 on build the string at each call.
QString TCustomSubTrackFadeValuesCommand::Value_Names(int32_t Index) const {
    if (Index >= 0 && Index < SubTrackValueKeysKept)
        return SubTrackValueKeys().Value[Index];
    return QStringLiteral("Value_") + QString::number(Index);
}
QString TCustomSubTrackFadeValuesCommand::Value_Tangent_Prev_Names(int32_t Index) const {
    if (Index >= 0 && Index < SubTrackValueKeysKept)
        return SubTrackValueKeys().Prev[Index];
    return QStringLiteral("Value_TP") + QString::number(Index);
}
QString TCustomSubTrackFadeValuesCommand::Value_Tangent_Next_Names(int32_t Index) const {
    if (Index >= 0 && Index < SubTrackValueKeysKept)
        return SubTrackValueKeys().Next[Index];
    return QStringLiteral("Value_TN") + QString::number(Index);
}

// Limits the value to the range of its index and ignores an index outside the list. It does not
// repaint, which suits loading; edits go through Setze_Value, which adds the refresh.
void TCustomSubTrackFadeValuesCommand::SetValue(int32_t Index, float Wert) {
    if (Index < 0 || Index >= int32_t(FValue.size()))
        return;
    FValue[size_t(Index)] = std::clamp(Wert, MinValue(Index), MaxValue(Index));
}

float TCustomSubTrackFadeValuesCommand::GetValue(int32_t Index) const {
    return Index >= 0 && Index < int32_t(FValue.size()) ? FValue[size_t(Index)] : 0.0f;
}

// Copies the whole of Source and fills up with zeros: 3 values with a Count of 5 give the 3 values
// and two zeros. Count must be at least the size of Source, and Buffer must have room for Count
// floats. The result is Buffer itself, so it lives no longer than that.
const float* TCustomSubTrackFadeValuesCommand::PaddedValues(const std::vector<float>& Source, int32_t Count,
                                                            float* Buffer) {
    const int32_t n = int32_t(Source.size());
    std::copy_n(Source.data(), n, Buffer);
    std::fill(Buffer + n, Buffer + Count, 0.0f);
    return Buffer;
}

int32_t TCustomSubTrackFadeValuesCommand::GetValue_Integer(int32_t Index) const {
    // Cuts towards zero and does not round: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(std::trunc(GetValue(Index)));
}

float TCustomSubTrackFadeValuesCommand::GetValue_Tangent_Prev(int32_t Index) const {
    return Index >= 0 && Index < int32_t(FValue_Tangent_Prev.size()) ? FValue_Tangent_Prev[size_t(Index)] : 0.0f;
}

float TCustomSubTrackFadeValuesCommand::GetValue_Tangent_Next(int32_t Index) const {
    return Index >= 0 && Index < int32_t(FValue_Tangent_Next.size()) ? FValue_Tangent_Next[size_t(Index)] : 0.0f;
}

// Tangents are stored as given, without the limits that SetValue applies to values.
void TCustomSubTrackFadeValuesCommand::SetValue_Tangent_Prev(int32_t Index, float Value) {
    if (Index >= 0 && Index < int32_t(FValue_Tangent_Prev.size()))
        FValue_Tangent_Prev[size_t(Index)] = Value;
}

void TCustomSubTrackFadeValuesCommand::SetValue_Tangent_Next(int32_t Index, float Value) {
    if (Index >= 0 && Index < int32_t(FValue_Tangent_Next.size()))
        FValue_Tangent_Next[size_t(Index)] = Value;
}

void TCustomSubTrackFadeValuesCommand::Setze_Value(float Wert, int32_t Index) {
    if (Index < 0 || Index >= int32_t(FValue.size()))
        return;
    SetValue(Index, Wert);
    Refresh();
}

// An exact comparison without tolerance. A command that has no values counts as default.
bool TCustomSubTrackFadeValuesCommand::AllValuesAreDefault() const {
    for (int32_t i = 0; i < Num_Values(); ++i)
        if (GetValue(i) != DefaultValue(i))
            return false;
    return true;
}

// Computes a changed value in ResultValue without touching the command; with an invalid index
// ResultValue stays as it was. The overload below reads, calls this and stores.
void TCustomSubTrackFadeValuesCommand::Add_Value(float& ResultValue, int32_t Steps, int32_t Index) {
    if (Index < 0 || Index >= int32_t(FValue.size()))
        return;
    double step = AddValue();
    if (ShowModelServices().SwapYFineModeChecked())
        if (TGlobalMediaManager* media = GlobalMediaManager())
            step *= media->GetYFine_Multiplikator();
    const float old = ResultValue;
    float value = float(double(old) + Steps * step);
    const float def = DefaultValue(Index);
    TCommandListmanager* m = ParentCommandListManager();
    // With a single command selected, a step that would jump across the default stops on it:
    // default 0.5, old value 0.4 and a change of +0.2 give 0.5 and not 0.6. The following step
    // starts at the default itself and passes on freely. With several selected commands there is
    // no stop, as it would alter the distances between their values.
    if (m && m->SelectedCommandsCount() == 1 && ((value > def && def > old) || (value < def && def < old)))
        value = def;
    ResultValue = std::clamp(value, MinValue(Index), MaxValue(Index));
}

void TCustomSubTrackFadeValuesCommand::Add_Value(int32_t Steps, int32_t Index) {
    float v = GetValue(Index);
    Add_Value(v, Steps, Index);
    Setze_Value(v, Index);
}

// The command holds a counted use of its curve, so the old one is released before the new one is
// taken. A name the manager does not know leaves the command without a curve and with an empty
// name. A name that differs only in case changes nothing.
void TCustomSubTrackFadeValuesCommand::SetCurveName(const QString& Value) {
    if (Value.compare(FCurveName, Qt::CaseInsensitive) == 0)
        return;
    if (FCurve)
        FCurve->Release(this);
    FCurve = nullptr;
    FCurveName.clear();
    if (!Value.isEmpty()) {
        TGlobalCurveManager* manager = GlobalCurveManager();
        // Stays locked from the lookup until the reference is added, so that no other holder of
        // this lock can act on the curve in between.
        auto lock = manager->LockAccess();
        if (TCurve* curve = manager->Get_Curve(Value)) {
            curve->AddReference(this);
            FCurve = curve;
            // The curve's own spelling is kept, which can differ from Value.
            FCurveName = curve->GetCurveName();
        }
    }
    // The curve name is one of the files reported by UsedFileNamesToStringList, so the manager's
    // list of commands with files has to be made again.
    if (TCommandListmanager* m = ParentCommandListManager())
        m->ForceRecalcCommandsWithUsedFilesList();
}

void TCustomSubTrackFadeValuesCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TCustomSubTrackCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    if (!ACommand || !ACommand->CommandClass()->InheritsFrom(Class()))
        return;
    auto* other = static_cast<TCustomSubTrackFadeValuesCommand*>(ACommand);
    SetCurveName(other->CurveName());
    SetInterpolation(other->Interpolation());
    FInterpolationfactor = other->Interpolationfactor();
    // Curve and interpolation fit any fade command, but values are copied only between commands of
    // exactly the same class, where an index has the same meaning and range on both sides.
    if (other->CommandClass() == CommandClass())
        for (int32_t i = 0; i < Num_Values(); ++i)
            SetValue(i, other->GetValue(i));
}

bool TCustomSubTrackFadeValuesCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    bool result = TCustomSubTrackCommand::UsedFileNamesToStringList(AStringList);
    if (!FCurveName.isEmpty()) {
        AStringList.append(FCurveName);
        result = true;
    }
    return result;
}

void TCustomSubTrackFadeValuesCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomSubTrackCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteString(Section, QStringLiteral("Curve"), FCurveName);
    ZielDatei.WriteInteger(Section, QStringLiteral("Interpolation"), FInterpolation);
    ZielDatei.WriteFloat(Section, QStringLiteral("Interpolationfactor"), FInterpolationfactor);
    const int32_t n = Num_Values();
    for (int32_t i = 0; i < n; ++i)
        ZielDatei.WriteFloat(Section, Value_Names(i), GetValue(i));
    for (int32_t i = 0; i < n; ++i)
        ZielDatei.WriteFloat(Section, Value_Tangent_Prev_Names(i), GetValue_Tangent_Prev(i));
    for (int32_t i = 0; i < n; ++i)
        ZielDatei.WriteFloat(Section, Value_Tangent_Next_Names(i), GetValue_Tangent_Next(i));
}

bool TCustomSubTrackFadeValuesCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TCustomSubTrackCommand::LoadData(ZielDatei, Section))
        return false;
    SetCurveName(ZielDatei.ReadString(Section, QStringLiteral("Curve"), QString()));
    SetInterpolation(int32_t(ZielDatei.ReadInteger(Section, QStringLiteral("Interpolation"), 0)));
    FInterpolationfactor = float(ZielDatei.ReadFloat(Section, QStringLiteral("Interpolationfactor"), 1.0));
    const int32_t n = Num_Values();
    const TSubTrackFadeKeys& keys = SubTrackFadeKeysOf(*this);
    // The shared keys are used only if they were made for the same number of values. Otherwise
    // each key is asked for and read singly, with the same defaults and the same result.
    if (keys.Count != n || n <= 0) {
        for (int32_t i = 0; i < n; ++i)
            SetValue(i, float(ZielDatei.ReadFloat(Section, Value_Names(i), DefaultValue(i))));
        for (int32_t i = 0; i < n; ++i)
            SetValue_Tangent_Prev(i, float(ZielDatei.ReadFloat(Section, Value_Tangent_Prev_Names(i), 0.0)));
        for (int32_t i = 0; i < n; ++i)
            SetValue_Tangent_Next(i, float(ZielDatei.ReadFloat(Section, Value_Tangent_Next_Names(i), 0.0)));
        return true;
    }
    // The values, then the tangents (default 0), in one walk over their keys.
    const size_t count = size_t(n) * 3;
    // Room for 64 values with their two tangents; from 65 values on (195 numbers) the vector takes
    // over. The array is not initialised, so the defaults must be written over the full count
    // before it is used.
    std::array<double, 192> kept;
    std::vector<double> more;
    double* values = kept.data();
    if (count > kept.size()) {
        more.resize(count);
        values = more.data();
    }
    // The defaults go into the same array that ReadFloats is given, in place of the default
    // argument that the single reads above pass along.
    for (int32_t i = 0; i < n; ++i)
        values[i] = DefaultValue(i);
    std::fill(values + n, values + count, 0.0);
    ZielDatei.ReadFloats(Section, keys.Keys.data(), count, values);
    // One index addresses three blocks: with n = 3, value 1 comes from values[1], its previous
    // tangent from values[4] and its next tangent from values[7].
    for (int32_t i = 0; i < n; ++i) {
        SetValue(i, float(values[i]));
        SetValue_Tangent_Prev(i, float(values[n + i]));
        SetValue_Tangent_Next(i, float(values[2 * n + i]));
    }
    return true;
}

// The layout is curve name, mode, factor, then values, previous tangents and next tangents as
// three blocks. The number of values is not stored; the reader relies on Num_Values, so a class
// that changes its count can no longer read its earlier records correctly.
void TCustomSubTrackFadeValuesCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TCustomSubTrackCommand::BinaryWriteData(Datei);
    Datei.WriteString(FCurveName);
    Datei.WriteInteger(FInterpolation);
    Datei.WriteFloat(FInterpolationfactor);
    const int32_t n = Num_Values();
    for (int32_t i = 0; i < n; ++i)
        Datei.WriteFloat(GetValue(i));
    for (int32_t i = 0; i < n; ++i)
        Datei.WriteFloat(GetValue_Tangent_Prev(i));
    for (int32_t i = 0; i < n; ++i)
        Datei.WriteFloat(GetValue_Tangent_Next(i));
}

// Compared bit for bit: a value that only compares equal (0 and -0) is read.
bool TCustomSubTrackFadeValuesCommand::BinaryTailSame(const TCustomCommand& Probe) const {
    const auto& p = static_cast<const TCustomSubTrackFadeValuesCommand&>(Probe);
    const auto sameFloats = [](const std::vector<float>& A, const std::vector<float>& B) {
        // An empty vector may have a null data pointer, which memcmp must not be given even for a
        // length of 0.
        return A.size() == B.size() && (A.empty() || std::memcmp(A.data(), B.data(), A.size() * sizeof(float)) == 0);
    };
    // The curve is compared by its name, not by FCurve. This comparison is sensitive to case,
    // while SetCurveName is not.
    return TCustomSubTrackCommand::BinaryTailSame(Probe) && FInterpolation == p.FInterpolation &&
           std::bit_cast<uint32_t>(FInterpolationfactor) == std::bit_cast<uint32_t>(p.FInterpolationfactor) &&
           sameFloats(FValue, p.FValue) && sameFloats(FValue_Tangent_Prev, p.FValue_Tangent_Prev) &&
           sameFloats(FValue_Tangent_Next, p.FValue_Tangent_Next) &&
           // Most curve names are empty: no call to compare them.
           (FCurveName.isEmpty() ? p.FCurveName.isEmpty() : FCurveName == p.FCurveName);
}

bool TCustomSubTrackFadeValuesCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TCustomSubTrackCommand::BinaryReadData(Datei))
        return false;
    // Cleared so that the test after the string reports a failure of this read and not one left
    // over from before.
    Datei.ClearReadFailed();
    QString curveName = Datei.ReadString();
    // 4 bytes for the mode and 8 for the factor must follow. The fade fields of the command are
    // assigned only after the size checks have passed, so a record refused here leaves them
    // unchanged, although the base class has already taken its part.
    if (Datei.ReadFailed() || Datei.Size() - Datei.Position() < 4 + 8)
        return false;
    const int32_t interpolation = Datei.ReadInteger();
    const double factor = Datei.ReadFloat();
    const int32_t n = Num_Values();
    // The record always holds 3 x N doubles behind the factor.
    if (Datei.Size() - Datei.Position() < int64_t(3) * n * 8)
        return false;
    // Held on the stack for the usual value counts: a record is read for
    // every command of an undo step, twice (checked, then applied).
    const size_t count = size_t(3) * size_t(std::max(n, 0));
    // Enough for 32 values with both tangents, 96 numbers; the vector is filled only above that. A
    // command with 4 values needs 12 numbers, which are 96 bytes in the record.
    std::array<double, 3 * 32> local;
    std::vector<double> large;
    if (count > local.size())
        large.resize(count);
    double* stored = count > local.size() ? large.data() : local.data();
    // Decoded in place when they lie in the read-ahead buffer (the stream
    // gives no peek while it notes each value read, which then reads them
    // one by one as before).
    if (const uint8_t* at = Datei.PeekBuffered(int64_t(count) * 8)) {
        for (size_t i = 0; i < count; ++i)
            stored[i] = std::bit_cast<double>(qFromLittleEndian<uint64_t>(at + 8 * i));
        // The numbers were decoded from the buffer without a read call, so the position is moved
        // past them by hand; both branches leave the stream right behind the record.
        Datei.SetPosition(Datei.Position() + int64_t(count) * 8);
    } else {
        for (size_t i = 0; i < count; ++i)
            stored[i] = Datei.ReadFloat();
    }
    // Both empty (the usual case) changes nothing: no comparison.
    if (!curveName.isEmpty() || !FCurveName.isEmpty())
        SetCurveName(curveName);
    SetInterpolation(interpolation);
    FInterpolationfactor = float(factor);
    // The tangents as SetValue_Tangent_Prev and _Next store them, without a
    // call for each.
    const size_t prevCount = std::min(FValue_Tangent_Prev.size(), size_t(std::max(n, 0)));
    const size_t nextCount = std::min(FValue_Tangent_Next.size(), size_t(std::max(n, 0)));
    // Values pass through SetValue and are limited to their range, tangents are not. With n = 2
    // the order is value 0, value 1, previous 0, previous 1, next 0, next 1, so the next tangent
    // of value 1 is stored[5].
    for (int32_t i = 0; i < n; ++i)
        SetValue(i, float(stored[size_t(i)]));
    for (size_t i = 0; i < prevCount; ++i)
        FValue_Tangent_Prev[i] = float(stored[size_t(n) + i]);
    for (size_t i = 0; i < nextCount; ++i)
        FValue_Tangent_Next[i] = float(stored[2 * size_t(n) + i]);
    if (ShowModelServices().NETClientIdentified() && !FCurveName.isEmpty()) {
        // SearchFile works on a copy, because SetCurveName compares its argument with FCurveName
        // and clears that member before it looks the curve up.
        QString found = FCurveName;
        if (ShowModelServices().SearchFile(found, true))
            SetCurveName(found);
    }
    return true;
}

QSize TCustomSubTrackFadeValuesCommand::AnfasserSize() {
    const QImage& image = SpurPaintResources().AnfasserNormal;
    // The 9 x 9 fallback keeps the handle rectangle usable for the hit test while the pictures are
    // not built.
    return image.isNull() ? QSize(9, 9) : image.size();
}

// Gives the rectangle for both drawing the handle and testing the mouse against it, so the two
// agree. It is empty without settings or without a sub-track.
QRect TCustomSubTrackFadeValuesCommand::Rect_Anfasser_FadeValues(TSpurControlView* aSpurControl, int32_t ChannelNr) {
    TSubTrackSettings* s = SettingsOf(aSpurControl);
    const int32_t nr = SubTrackNr();
    if (!s || nr < 0)
        return QRect();
    const QSize size = AnfasserSize();
    int32_t right = aSpurControl->PositionToPixel(GetMaxPosition(), true);
    const int32_t w = right - aSpurControl->PositionToPixel(GetMinPosition(), true);
    // The handle normally ends at the command's right edge, but on a command narrower than itself
    // it is centred: from 100 to 103 with a 9 pixel handle, right becomes 106 and left 97.
    if (w < size.width())
        right += (size.width() - w) / 2;
    const int32_t left = right - size.width();
    int32_t top = s->GetSubTrackY(nr) + 2;
    const int32_t channels = s->GetSubTrackChannelCount(nr);
    // Moves the handle down to its channel: a sub-track 60 pixels high with 3 channels puts
    // channel 2 at 40 pixels below the first.
    if (ChannelNr > 0 && channels > 0)
        top += static_cast<int32_t>(std::trunc(double(s->GetSubTrackHeight(nr)) * ChannelNr / channels));
    // Both corners are inclusive, so the rectangle is one pixel wider and higher than the picture,
    // and drawImage scales the picture to it.
    return QRect(QPoint(left, top), QPoint(right, top + size.height()));
}

// Three or four values are mixed as red, green and blue, the fourth being left out; any other
// count dims SimColor by the first value. Values must point to at least 3 floats in the first case
// and 1 in the second. The result is 0x00BBGGRR.
uint32_t TCustomSubTrackFadeValuesCommand::SimulationColor(const float* Values) const {
    // Rounds and keeps the low 8 bits, so 256 would become 0 and not 255. Values therefore have to
    // lie between 0 and FullColorValue before they come here. With a full value of 1, 0.5 gives
    // 127.5 and is rounded to 128.
    auto byte = [](double v) { return uint32_t(int64_t(std::nearbyint(v)) & 0xFF); };
    if (Used_Num_Values() == 3 || Used_Num_Values() == 4)
        return byte(Values[0] * 255.0 / FullColorValue(0)) | (byte(Values[1] * 255.0 / FullColorValue(1)) << 8) |
               (byte(Values[2] * 255.0 / FullColorValue(2)) << 16);
    const uint32_t sim = SimColor();
    const double f = double(Values[0]) / FullColorValue(0);
    return byte((sim & 0xFF) * f) | (byte(((sim >> 8) & 0xFF) * f) << 8) | (byte(((sim >> 16) & 0xFF) * f) << 16);
}

void TCustomSubTrackFadeValuesCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    if (CommandDeleted() || SubTrackNr() < 0 || Ebene != 0 || !OnOwnSubTrackTrack(SpurControl) || !SpurGraph)
        return;
    TSubTrackSettings* s = SettingsOf(SpurControl);
    if (!s->GetSubTrackVisible(SubTrackNr())) {
        // With the sub-track hidden the base class draws the mark in sub-track 0.
        TCustomSubTrackCommand::Paint(SpurControl, Ebene, SpurGraph);
        return;
    }
    try {
        if (!PrepareDrawingBasics(SpurControl))
            return;
        const TSubTrackCommandPixels& p = FPixels;
        const int32_t width = SpurControl->ClientWidth();
        const int32_t x0 = std::max(p.StartPixel, 0);
        // The columns are limited to the visible part, as each one costs an evaluation of the
        // fade. A command that ends left of the view gets x1 = -1 with x0 = 0, and the loop does
        // not run.
        const int32_t x1 = std::clamp(p.EndPixel - 1, -1, width);
        const int32_t topInner = p.YTopPixel + 3;
        const int32_t bottomInner = p.YBottomPixel - 3;
        TCustomCommand* next = CommandAtRelativePos(1, false);
        // The values reached at the end are shown as held until the next command starts, or to the
        // right border after the last one.
        const int32_t xn = next ? SpurControl->PositionToPixel(next->StartZeit(), true) : width;
        const TSpurPaintResources& res = SpurPaintResources();
        if (!AllValuesAreDefault() && xn > p.StartPixel && !res.ValueAreaImage.isNull())
            SpurGraph->drawImage(QRect(p.StartPixel, p.YTopPixel + 1, xn - p.StartPixel, p.YBottomPixel - p.YTopPixel - 2),
                                 res.ValueAreaImage);
        SpurGraph->setPen(SubTrackColorRef(OutlineColor()));
        SpurGraph->setBrush(Qt::NoBrush);
        if (p.StartPixel < p.EndPixel)
            SpurGraph->drawRect(QRect(QPoint(p.StartPixel, p.YTopPixel), QPoint(p.EndPixel - 1, p.YBottomPixel - 1)));
        else
            SpurGraph->drawLine(p.StartPixel, p.YBottomPixel - 1, p.StartPixel, p.YTopPixel);
        if (Simulated()) {
            const int32_t used = Used_Num_Values();
            const bool three = used == 3 || used == 4;
            const int32_t count = three ? 3 : 1;
            float d[3] = {0, 0, 0};
            // The fade starts from the values of the command before, or from the defaults if this
            // is the first. The cast is unchecked and needs the neighbour in the list to be a fade
            // command too.
            auto* prev = static_cast<TCustomSubTrackFadeValuesCommand*>(CommandAtRelativePos(-1, false));
            for (int32_t i = 0; i < count; ++i)
                d[i] = prev ? prev->GetValue(i) : DefaultValue(i);
            const uint32_t startColor = SimulationColor(d);
            // Before the first command the defaults apply, so their colour fills the track from
            // the left border. Black is not painted and leaves the background visible.
            if (!prev && startColor != 0) {
                SpurGraph->setPen(SubTrackColorRef(startColor));
                SpurGraph->setBrush(SubTrackColorRef(startColor));
                SpurGraph->drawRect(QRect(QPoint(0, topInner), QPoint(p.StartPixel, bottomInner)));
            }
            float own[3] = {0, 0, 0};
            for (int32_t i = 0; i < count; ++i)
                own[i] = GetValue(i);
            // A colour fade from black to black would evaluate every column just to draw black, so
            // it is passed over.
            const bool skip = three && d[0] == 0 && d[1] == 0 && d[2] == 0 && own[0] == 0 && own[1] == 0 && own[2] == 0;
            if (!skip) {
                float scratch[3] = {0, 0, 0};
                for (int32_t x = x0; x <= x1; ++x) {
                    CalcFadeValueFor_CustomSubTrackSetValueCommand(CurrentCommandList(), SpurControl->PixelToPosition(x, true),
                                                                   scratch, d, count, nullptr, nullptr, nullptr,
                                                                   UsesChannels() ? ChannelNr() : -1);
                    float v[3] = {0, 0, 0};
                    // An interpolated curve can overshoot its end values, and a number outside the
                    // range would wrap to a wrong colour in SimulationColor.
                    for (int32_t i = 0; i < count; ++i)
                        v[i] = std::clamp(scratch[i], MinValue(i), MaxValue(i));
                    SpurGraph->setPen(SubTrackColorRef(SimulationColor(v)));
                    SpurGraph->drawLine(x, topInner, x, bottomInner);
                }
            }
            const uint32_t holdColor = SimulationColor(own);
            if (holdColor != 0 && xn > 0) {
                SpurGraph->setPen(SubTrackColorRef(holdColor));
                SpurGraph->setBrush(SubTrackColorRef(holdColor));
                SpurGraph->drawRect(QRect(QPoint(p.EndPixel, topInner), QPoint(xn, bottomInner)));
                bool differs = false;
                for (int32_t i = 0; i < count; ++i)
                    differs = differs || own[i] != DefaultValue(i);
                if (differs) {
                    SpurGraph->setPen(res.ColorHighlight);
                    SpurGraph->drawLine(p.EndPixel, topInner - 1, xn, topInner - 1);
                    SpurGraph->setPen(res.ColorShadow);
                    SpurGraph->drawLine(p.EndPixel, bottomInner, xn, bottomInner);
                }
            }
        }
        TCommandListmanager* m = ParentCommandListManager();
        // Only the manager's actual command shows the handle, which CalcSubtrackMehrSpurModus sets
        // when the mouse reaches it. More than 4 values have no handle drawn.
        if (Selected() && m && m->ActualCommand() == this && Num_Values() <= 4) {
            const QRect handle = Rect_Anfasser_FadeValues(SpurControl, ChannelNr());
            if (!res.AnfasserNormal.isNull())
                SpurGraph->drawImage(handle, res.AnfasserNormal);
        }
        PaintAfterPaint(SpurControl, QRect(QPoint(p.StartPixel, p.YTopPixel), QPoint(p.EndPixel, p.YBottomPixel)),
                        SpurGraph);
    } catch (const std::exception& e) {
        LogCustomTrackMessage(QStringLiteral("TCustomSubTrackCommand.Paint exception: ") + QString::fromUtf8(e.what()));
    }
}

int32_t EditParametersModeCursor(TEditParametersMode Mode) {
    switch (Mode) {
    case epm1_X_Red: return 162;
    case epm2_Y_Green: return 161;
    case epm3_Z_Blue: return 163;
    case epm4_W_Alpha: return 170;
    // Serves epm5_XYZW_RGBA, the mode in which the values are changed together.
    default: return 160;
    }
}

namespace {

TEditParametersMode CurrentEditParametersMode() {
    TGlobalMediaManager* media = GlobalMediaManager();
    // Without a media manager the values are edited together.
    return media ? media->GetEditParametersMode() : epm5_XYZW_RGBA;
}

} // namespace

// Claims the mouse when it is over the value handle of a selected command. An answer of msmIdle
// hands the decision back to CalcCommandMehrSpurModus, which then asks the base class.
TMehrSpurmodus TCustomSubTrackFadeValuesCommand::CalcSubtrackMehrSpurModus(TSpurControlView* SpurControl,
                                                                           TScanCommandMode /*Mode*/,
                                                                           const TRect& ExtendsRect) {
    if (!SettingsOf(SpurControl) || !Selected() || AnfasserMode() == amNone)
        return msmIdle;
    const TMehrSpurmodus mode = SpurControl->GetMehrSpurModus();
    if (mode != msmIdle && mode != msmMoveLocator)
        return msmIdle;
    const QPoint mouse = SpurControl->MausPos;
    if (!Rect_Anfasser_FadeValues(SpurControl, ChannelNr()).contains(mouse))
        return msmIdle;
    TGlobalMediaManager* media = GlobalMediaManager();
    const QPoint old = SpurControl->MausPosOld;
    // Looks at the former mouse position: with Right = 200 and Top = 40 the zone is x from 194 to
    // 200 and y below 44. If the mouse was already there, the edit mode is left alone, so a mode
    // the user switched to is not replaced.
    const bool inZone = ExtendsRect.Right - 6 <= old.x() && old.x() <= ExtendsRect.Right && old.y() < ExtendsRect.Top + 4;
    const int32_t n = Num_Values();
    if (media && SpurControl->MausKeys == 0 && n >= 2 && n <= 4 && !inZone) {
        int32_t differing = 0;
        int32_t which = -1;
        bool allEqual = true;
        // Guesses what the user wants to edit. With defaults 0, 0, 0 and values 0, 0.7, 0 just one
        // differs, at index 1, and epm2_Y_Green is set. If several differ and the values are not
        // all equal, the mode stays. The modes must be numbered consecutively from epm1_X_Red.
        for (int32_t i = 0; i < n; ++i) {
            if (GetValue(i) != DefaultValue(i)) {
                ++differing;
                which = i;
            }
            allEqual = allEqual && GetValue(i) == GetValue(0);
        }
        if (differing == 1)
            media->SetEditParametersMode(static_cast<TEditParametersMode>(epm1_X_Red + which));
        else if (allEqual)
            media->SetEditParametersMode(epm5_XYZW_RGBA);
    }
    SpurControl->SetDefaultCursor(EditParametersModeCursor(CurrentEditParametersMode()));
    if (TCommandListmanager* m = ParentCommandListManager())
        m->SetActualCommand(this);
    // The press fixes the origin of the drag; CommandMehrSpurModusVerarbeitung measures its steps
    // from this y and puts the mouse back to this point.
    if (SpurControl->MausKeys & MausKeys_LeftButton) {
        SpurControl->SetMehrSpurModus(msmQuovantaChangeValue);
        SpurControl->MausToCommandYOffset = mouse.y();
        SpurControl->MausDownX = mouse.x();
    }
    return msmQuovantaChangeValue;
}

bool TCustomSubTrackFadeValuesCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    if (!OnOwnSubTrackTrack(SpurControl))
        return false;
    const bool rightDown = (SpurControl->MausKeys & MausKeys_RightButton) != 0;
    const bool ctrl = ShowModelServices().ModifierKeys().Ctrl;
    // Without a movement, a right button or Ctrl there is nothing to process, and the event is
    // left to others.
    if (!SpurControl->MausMoved && !rightDown && !ctrl)
        return false;
    if (SpurControl->GetMehrSpurModus() != msmQuovantaChangeValue)
        return TCustomSubTrackCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
    if (AnfasserMode() == amNone)
        return true;
    // The values of this command before the change, limited to the size of the array. The rule in
    // the lambda below needs them, because this command is edited before the others.
    const int32_t used = std::min(Used_Num_Values(), FadeValuesMAX);
    float snapshot[FadeValuesMAX];
    for (int32_t i = 0; i < used; ++i)
        snapshot[i] = GetValue(i);
    TGlobalMediaManager* media = GlobalMediaManager();
    // Only the change from released to pressed counts, so holding the right button during a drag
    // switches the mode once.
    if (rightDown && !(SpurControl->MausKeysOld & MausKeys_RightButton) && media) {
        media->SwitchToNext_EditParametersMode(used);
        SpurControl->SetDefaultCursor(EditParametersModeCursor(media->GetEditParametersMode()));
    }
    // Ten pixels make one step and upwards is positive: 25 pixels up give 2 steps. The division
    // cuts towards zero, so up to 9 pixels in either direction give none and the mouse travels on.
    const int32_t steps = (SpurControl->MausToCommandYOffset - SpurControl->MausPos.y()) / 10;
    SpurControl->DeltaY = steps;
    if (steps == 0)
        return true;
    // The undo state is taken before the first value changes, and after the test for 0 steps, so
    // small movements without effect do not ask for one.
    if (TMehrSpurControlView* ms = SpurControl->MSControl())
        ms->SetMerkeUndoVersion();
    const TEditParametersMode mode = CurrentEditParametersMode();
    auto edit = [&](TCustomSubTrackFadeValuesCommand* c) {
        // The value index is shared by the commands, so one with a different number of values is
        // left out.
        if (c->Num_Values() != Num_Values())
            return;
        auto one = [&](int32_t i) {
            // A simulated command whose value rests at its minimum stays there unless it stood
            // level with this one: if this command was at 0.8, another at 0 is not raised, but if
            // both were at 0, both rise. The snapshot is needed since this command already carries
            // its new value.
            if (c != this && c->Simulated() && c->GetValue(i) <= c->MinValue(i) && c->GetValue(i) != snapshot[i])
                return;
            c->Add_Value(steps, i);
        };
        switch (mode) {
        case epm1_X_Red: one(0); break;
        case epm2_Y_Green: if (used >= 2) one(1); break;
        case epm3_Z_Blue: if (used >= 3) one(2); break;
        case epm4_W_Alpha: if (used >= 4) one(3); break;
        default:
            for (int32_t i = 0; i < used; ++i)
                one(i);
            break;
        }
    };
    TCommandListmanager* m = ParentCommandListManager();
    if (ShowModelServices().SingleModeActive() || !m) {
        edit(this);
        SpurControl->InvalidateTrackAndHeader();
    } else {
        // This command is first and takes part even if it is not selected; the loop leaves it out
        // so that it is not changed twice.
        std::vector<TCustomSubTrackFadeValuesCommand*> targets{this};
        for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i) {
            TCustomCommand* c = m->SelectedCommands(i);
            if (c && c != this && c->CommandClass() == CommandClass())
                targets.push_back(static_cast<TCustomSubTrackFadeValuesCommand*>(c));
        }
        for (TCustomSubTrackFadeValuesCommand* c : targets)
            edit(c);
    }
    // Puts the mouse back to the origin, so the next movement counts from 0 and the drag cannot
    // run into the edge of the screen. Pixels short of a full step are dropped: of 25 pixels, 5
    // are lost.
    SpurControl->SetMausPos(QPoint(SpurControl->MausDownX, SpurControl->MausToCommandYOffset));
    return true;
}

// Has two forms: with Always the line ends in a line break and marks a default value, otherwise
// the break comes first and a default value gives an empty string. Callers simply join the results
// without adding breaks.
QString TCustomSubTrackFadeValuesCommand::ValueLine(int32_t Index, bool Always) const {
    if (Index < 0 || Index >= int32_t(FValue.size()))
        return QString();
    const float v = GetValue(Index);
    const bool isDefault = v == DefaultValue(Index);
    if (!Always && isDefault)
        return QString();
    QString line;
    switch (ValueTypes(Index)) {
    case 0: line = Used_Value_Names(Index) + QStringLiteral(": %1  ").arg(FloatToStrFixed(v, 7)); break;
    // Whole-number values are rounded for display, while GetValue_Integer cuts them off.
    case 1: line = Used_Value_Names(Index) + QStringLiteral(": %1  ").arg(qint64(std::nearbyint(v))); break;
    default: line = Used_Value_Names(Index) + QStringLiteral("unknown ValueType!"); break;
    }
    if (Always)
        return line + (isDefault ? QStringLiteral(" (default)") : QString()) + SubTrackCRLF;
    return SubTrackCRLF + line;
}

QString TCustomSubTrackFadeValuesCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle)
        return QString();
    QString text;
    if (Level.Contains(gmdlFirst)) {
        text += TCustomSubTrackCommand::GetModeDescription(AMode, {gmdlFirst});
        if (AMode == msmQuovantaChangeValue) {
            const TEditParametersMode mode = CurrentEditParametersMode();
            // In the joint mode the used values are listed, otherwise just the one being edited:
            // epm3_Z_Blue minus epm1_X_Red is index 2. An index beyond the list yields an empty
            // string from ValueLine.
            if (mode == epm5_XYZW_RGBA)
                for (int32_t i = 0; i < Used_Num_Values(); ++i)
                    text += ValueLine(i, true);
            else
                text += ValueLine(int32_t(mode) - int32_t(epm1_X_Red), true);
        }
    }
    if (Level.Contains(gmdlMiddle)) {
        text += TCustomSubTrackCommand::GetModeDescription(AMode, {gmdlMiddle});
        if (FCurve)
            text += SubTrackCRLF + QStringLiteral("Curve: ") + FCurveName;
        if (FInterpolation != 0) {
            text += SubTrackCRLF + QStringLiteral("Interpolation: ") + InterpolationShortName(FInterpolation);
            // The factor is mentioned only with an interpolation switched on and when it differs
            // from the neutral 1.
            if (FInterpolationfactor != 1.0f)
                text += SubTrackCRLF + QStringLiteral("Interpolationfactor: ") +
                        FloatToStrDot(FInterpolationfactor, true, 7, true);
        }
        for (int32_t i = 0; i < Used_Num_Values(); ++i)
            text += ValueLine(i, false);
    }
    if (Level.Contains(gmdlLast))
        text += TCustomSubTrackCommand::GetModeDescription(AMode, {gmdlLast});
    return text;
}

} // namespace marlith
