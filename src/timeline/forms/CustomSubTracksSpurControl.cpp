/*
 * Shows one device track as a stack of subtracks and turns mouse clicks on it into commands.
 * FSubTrackSettings holds the visibility and position of the subtracks, and layout, painting,
 * hints and mouse code take their rows from it. Painting reads the command lists of
 * FCommandClassList at the track's address, while the header lays out its captions and keeps them
 * for later hints. CalcNextMehrSpurModus handles the mouse: it first looks for an existing command
 * near the pointer and only then, in an insertion mode, calls CreateSubtrackCommand, which builds
 * commands through CreateCommandAtPosition and groups them. The group buttons change visibility
 * here and on the other selected tracks of the same class.
 */
#include "timeline/forms/CustomSubTracksSpurControl.h"

#include "core/Datei_SectionItem.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SpurPaintResources.h"
#include "model/commands/SubTrack_Commands.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace marlith {

namespace {

// One nesting counter for the program: grouped insertion creates commands
// through nested calls.
int CreateSubtrackCommand_Nesting = 0;

constexpr int32_t SubTrackCursorHourglass = -11;

// A null list or command is ignored, so callers can pass on optional lists and failed creations
// unchecked. The first insertion decides the order, and the search is linear, which suits the
// short lists of one creation.
void AppendOnce(std::vector<TCustomCommand*>* List, TCustomCommand* C) {
    if (List && C && std::find(List->begin(), List->end(), C) == List->end())
        List->push_back(C);
}

} // namespace

TCustomSubTracksSpurControl::TCustomSubTracksSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel,
                                                         std::vector<TCommandClass> Order,
                                                         std::vector<TCommandClass> CommandClasses)
    : TCustomSpurControl(Timeline, SpurPanel), FOrderList(std::move(Order)),
      FCommandClassList(std::move(CommandClasses)) {
    // Created only after both class lists are in place, because the settings object receives this
    // track and may ask it for them.
    FSubTrackSettings = std::make_unique<TSubTrackSettings>(this);
    if (AddressField) {
        AddressField->setVisible(true);
        AddressField->setToolTip(QStringLiteral("Address of displayed Quovanta device"));
    }
    if (auto* header = dynamic_cast<THeaderPanel*>(HeaderPanel())) {
        EnabledButton = new TZRLSpeedButtonNoSubClassing(header);
        EnabledButton->setObjectName(QStringLiteral("EnabledButton"));
        EnabledButton->SetFlat(true);
        // The button sits one pixel right of the address field: a field at 20 with width 30 puts
        // it at 51. Without the field it starts at 0.
        const int32_t left = AddressField ? AddressField->x() + AddressField->width() + 1 : 0;
        EnabledButton->setGeometry(left, 0, 16, 16);
        EnabledButton->setToolTip(QStringLiteral("Enable or disable this track"));
        connect(EnabledButton, &QAbstractButton::clicked, this, [this] { Swap_EnableAssignedDevice(); });
        // The header keeps a callback with a plain pointer to this track; the destructor has to
        // take it back.
        header->OnPaintHeaderPanel = [this](QPainter& Graph) { PaintHeaderPanel(Graph); };
        const QString hint = SpurControlClass()->SpurTypeDescription() + QStringLiteral("-track");
        header->setToolTip(hint);
        if (TrackSymbol)
            TrackSymbol->setToolTip(hint);
    }
    // Must come last, as it reads the place of the enable button.
    CalcSubTrackInfoSectionXPos();
}

// Without this reset, a header repaint after the track's destruction would call into a deleted
// object.
TCustomSubTracksSpurControl::~TCustomSubTracksSpurControl() {
    if (auto* header = dynamic_cast<THeaderPanel*>(HeaderPanel()))
        header->OnPaintHeaderPanel = nullptr;
}

// Index counts the entries of FCommandClassList, not the subtracks. The result is null for a
// missing manager, a bad index or a negative address, so callers have to cope with null.
TCommandList* TCustomSubTracksSpurControl::UsedCommandList(int32_t Index, int32_t Address) const {
    TCommandListmanager* m = CommandListManager();
    if (!m || Index < 0 || Index >= UsedCommandListCount() || Address < 0)
        return nullptr;
    return m->GetCommandList(FCommandClassList[size_t(Index)], Address, false);
}

bool TCustomSubTracksSpurControl::GetSubTrackVisible(int32_t Index) const {
    return FSubTrackSettings->GetSubTrackVisible(Index);
}

// A permanently visible subtrack cannot be hidden this way: false turns into true for it, while
// other subtracks take the value as given.
void TCustomSubTracksSpurControl::SetSubTrackVisible(int32_t Index, bool Wert) {
    FSubTrackSettings->SetSubTrackVisible(Index, Wert || FSubTrackSettings->GetSubTrackPermanentlyVisible(Index));
}

void TCustomSubTracksSpurControl::SubtrackArrangement_All(bool FitHeight) {
    FSubTrackSettings->ShowAllSubTracks(FitHeight);
}

// With fewer than two visible subtracks the result is the fixed height 16, 32 or 64. From two on,
// it is calculated from a unit of 13, 25 or 40, so it depends on the settings and not just on
// Wert.
int32_t TCustomSubTracksSpurControl::SubTrackPredefinedTrackHeight(int32_t Wert) const {
    int32_t height = 16;
    int32_t unit = 13;
    if (Wert == pth_Standard) {
        height = 32;
        unit = 25;
    } else if (Wert == pth_Big) {
        height = 64;
        unit = 40;
    }
    if (FSubTrackSettings->GetSubTracks_Visible() < 2)
        return height;
    return FSubTrackSettings->CalcNewTrackHeight(unit);
}

// The new track height is taken as given and the subtracks are fitted into it.
void TCustomSubTracksSpurControl::TrackResized() { Calculate_SubTrackSettings(false, true); }

// Height and subtracks can drive each other in both directions. With FitSubtracksToTrackHeight the
// track height is the given value and the subtracks adapt; without it the total of the subtracks
// sets the track height. UpdateAnyway forces the work although the height is unchanged.
void TCustomSubTracksSpurControl::Calculate_SubTrackSettings(bool UpdateAnyway, bool FitSubtracksToTrackHeight) {
    // Covers calls that arrive before the constructor has created the settings.
    if (!FSubTrackSettings)
        return;
    if (!UpdateAnyway && height() == Merker_SubtrackSettings_Height_Total)
        return;
    Merker_SubtrackSettings_Height_Total = height();
    TSubTrackSettings& s = *FSubTrackSettings;
    // Nothing is laid out while an update batch is open, when no subtrack is visible or when the
    // track has no order list.
    if (!FOrderList.empty() && s.GetSubTracks_Visible() > 0 && s.Update_Count() == 0) {
        if (FitSubtracksToTrackHeight)
            s.SetHeight_Total(height());
        else
            SetSpurHeight(s.GetHeight_Total());
    }
    if (UpdateAnyway && !IsBusy())
        Invalidate();
}

// Visibility is stored under the subtrack's index as Visible0, Visible1 and so on. LoadData reads
// the same keys, so changing the order of the subtracks changes what stored data means.
void TCustomSubTracksSpurControl::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomSpurControl::WriteData(ZielDatei, Section);
    for (int32_t i = 0; i < FSubTrackSettings->GetSubTracks_Total(); ++i)
        ZielDatei.WriteBoolean(Section, QStringLiteral("Visible") + QString::number(i),
                               FSubTrackSettings->GetSubTrackVisible(i));
}

void TCustomSubTracksSpurControl::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomSpurControl::LoadData(ZielDatei, Section);
    TSubTrackSettings& s = *FSubTrackSettings;
    // Batched so that the layout is not recalculated for each subtrack. The current visibility
    // serves as default, so a missing key leaves its subtrack as it is.
    s.BeginUpdate();
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i)
        s.SetSubTrackVisible(i, ZielDatei.ReadBoolean(Section, QStringLiteral("Visible") + QString::number(i),
                                                      s.GetSubTrackVisible(i)));
    // The batch ends without a layout of its own: the layout follows below.
    s.EndUpdate(false);
    Calculate_SubTrackSettings(true, true);
}

// ---------------------------------------------------------------------------
// Header

int32_t TCustomSubTracksSpurControl::CalcSubTrackInfoSectionXPos() {
    QWidget* header = HeaderPanel();
    const int32_t w = header ? header->width() : 0;
    // The captions get the right third of the header, but start at 256 at the latest: a width of
    // 300 gives 200, a width of 600 would give 400 and is cut to 256.
    int32_t x = std::min(w - w / 3, 256);
    // Never left of the enable button's right edge.
    if (EnabledButton)
        x = std::max(x, EnabledButton->x() + EnabledButton->width());
    FSubTrackInfoSectionXPos = x;
    return x;
}

// Used for both the header and the track body, so the lines of both sit at the same heights.
// Subtracks of 4 pixels or less get no lines.
void TCustomSubTracksSpurControl::PaintSubTrackLines(QPainter& Graph, int32_t X1, int32_t X2) {
    const TSubTrackSettings& s = *FSubTrackSettings;
    if (s.Height_SubTrack() <= 4.0f)
        return;
    Graph.setPen(SpurPaintResources().SubTrackLinePen);
    bool first = true;
    bool previousFixed = false;
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i) {
        if (!s.GetSubTrackVisible(i))
            continue;
        const int32_t y = s.GetSubTrackY(i);
        // No line goes above the first visible subtrack, nor above one that follows a subtrack of
        // fixed height.
        if (!first && !previousFixed)
            Graph.drawLine(X1, y, X2, y);
        const int32_t channels = s.GetSubTrackChannelCount(i);
        const int32_t ht = s.GetSubTrackHeight(i);
        for (int32_t c = 1; c < channels; ++c) {
            // Lines are drawn only between channels, one pixel above the lower one. A subtrack at
            // 100 with height 30 and 3 channels gets lines at 109 and 119; with one channel or
            // none the loop does not run.
            const int32_t yc = y + int32_t(std::trunc(double(ht) * c / channels)) - 1;
            Graph.drawLine(X1, yc, X2, yc);
        }
        first = false;
        previousFixed = s.GetSubTrackFixedHeight(i);
    }
}

// Works out the captions without painting them, so that the painter and the hint share one result.
// HotY is the mouse height in the header; -1 highlights nothing, since no row starting at 0 or
// below contains it.
std::vector<TSubTrackCaption> TCustomSubTracksSpurControl::SubTrackCaptionLayout(int32_t HotY) const {
    std::vector<TSubTrackCaption> captions;
    const TSubTrackSettings& s = *FSubTrackSettings;
    if (s.Height_SubTrack() <= 4.0f)
        return captions;
    const TSpurPaintResources& res = SpurPaintResources();
    const QWidget* header = HeaderPanel();
    const int32_t left = FSubTrackInfoSectionXPos + 2;
    const int32_t right = (header ? header->width() : width()) - 2;
    // One caption in its row: centred, elided where it is too wide, left
    // out where the row is lower than the font; never outside the row, so
    // no caption reaches into its neighbour's.
    auto place = [&](int32_t SubTrack, int32_t Channel, const QString& Text, int32_t Top, int32_t Height) {
        if (Text.isEmpty())
            return;
        TSubTrackCaption c;
        c.SubTrack = SubTrack;
        c.Channel = Channel;
        c.RowTop = Top;
        c.RowHeight = Height;
        c.FullText = Text;
        // Both borders are exclusive: a row at 20 with height 16 is highlighted for 21 to 35.
        // Neighbouring rows can therefore not be highlighted together.
        c.Highlighted = Top < HotY && HotY < Top + Height;
        const QFont* font = c.Highlighted ? &res.Font11 : &res.Font9;
        // The highlighted font gives way to the normal one where the row is too low for it, so
        // that pointing at a caption does not make it vanish.
        if (c.Highlighted && QFontMetrics(*font).height() > Height)
            font = &res.Font9;
        const QFontMetrics metrics(*font);
        c.Font = *font;
        if (metrics.height() <= Height && right > left) {
            c.Text = metrics.elidedText(Text, Qt::ElideRight, right - left);
            // Centred in the row: a 12 pixel font in a row at 20 with height 16 starts at 22.
            if (!c.Text.isEmpty())
                c.Rect = QRect(left, Top + (Height - metrics.height()) / 2, metrics.horizontalAdvance(c.Text),
                               metrics.height());
        }
        // A caption that does not fit is still recorded, with an empty Rect and an empty Text. The
        // painter skips it, and the hint can still show its FullText.
        captions.push_back(std::move(c));
    };
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i) {
        if (!s.GetSubTrackVisible(i))
            continue;
        const int32_t y = s.GetSubTrackY(i);
        const int32_t ht = s.GetSubTrackHeight(i);
        const int32_t channels = s.GetSubTrackChannelCount(i);
        // A subtrack without channels gets one caption for its full height, marked by channel -1.
        if (channels < 1) {
            place(i, -1, s.GetSubTrackCaption(i), y, ht);
            continue;
        }
        for (int32_t j = 0; j < channels; ++j) {
            // Top and bottom are each cut from the full height, so one row ends exactly where the
            // next begins and rounding does not add up. Height 32 with 3 channels gives the
            // borders 0, 10, 21 and 32, thus rows of 10, 11 and 11 pixels.
            const int32_t top = int32_t(std::trunc(double(ht) * j / channels)) + y;
            const int32_t bottom = int32_t(std::trunc(double(ht) * (j + 1) / channels)) + y;
            place(i, j, s.GetSubTrackChannelCaption(i, j), top, bottom - top);
        }
    }
    return captions;
}

// Called through the callback that the constructor puts into the header.
void TCustomSubTracksSpurControl::PaintHeaderPanel(QPainter& Graph) {
    const TSubTrackSettings& s = *FSubTrackSettings;
    if (s.Height_SubTrack() <= 4.0f)
        return;
    try {
        QWidget* header = HeaderPanel();
        PaintSubTrackLines(Graph, FSubTrackInfoSectionXPos, header ? header->width() : width());
        Graph.setRenderHint(QPainter::TextAntialiasing, true);
        const TSpurPaintResources& res = SpurPaintResources();
        // MausPos counts only while the timeline names this track as the one under the mouse;
        // otherwise an old position would keep a caption highlighted.
        const bool mouseHere = FBaseMSControl && FBaseMSControl->MausSpurControl == this;
        const bool plainShown = SpurPaintTextColors().InHeaderPanelSubtrack != TextColorNone;
        // Kept after painting because HeaderPanelHint looks up shortened captions here. The hint
        // thus describes what was last painted.
        FLastSubTrackCaptions = SubTrackCaptionLayout(mouseHere ? MausPos.y() : -1);
        for (const TSubTrackCaption& c : FLastSubTrackCaptions) {
            // With TextColorNone the plain captions are hidden, but the one under the mouse still
            // appears.
            if (c.Rect.isEmpty() || (!c.Highlighted && !plainShown))
                continue;
            Graph.setFont(c.Font);
            Graph.setPen(
                QPen((c.Highlighted ? res.SubtrackCaptionHighlightedBrush : res.SubtrackCaptionBrush).color()));
            Graph.drawText(c.Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, c.Text);
        }
    } catch (const std::exception& e) {
        // An exception must not leave a callback that runs inside Qt's event handling, so it ends
        // in the log.
        LogCustomTrackMessage(QStringLiteral(".PaintHeaderPanel exception: ") + QString::fromUtf8(e.what()));
    }
}

// Builds the text for a point in the header, sets it as the tool tip and returns it. If no
// subtrack is found in the caption area, the text stays empty, which removes the old tool tip.
QString TCustomSubTracksSpurControl::HeaderPanelHint(int32_t X, int32_t Y, Qt::KeyboardModifiers Shift) {
    QString hint;
    const TSubTrackSettings& s = *FSubTrackSettings;
    if (X > FSubTrackInfoSectionXPos) {
        // Going from the bottom up, the first subtrack that starts above Y is the one under the
        // pointer. This relies on the tops growing with the index. Subtracks without a command
        // class are passed over.
        for (int32_t i = s.GetSubTracks_Total() - 1; i >= 0; --i) {
            TCommandClass c = s.GetSubTrackCommandClass(i);
            if (s.GetSubTrackY(i) >= Y || !c)
                continue;
            hint = c->CommandName();
            // The full channel caption is added only where the painted text differs from it, that
            // is where it was shortened or left out.
            for (const TSubTrackCaption& caption : FLastSubTrackCaptions)
                if (caption.SubTrack == i && caption.Channel >= 0 && caption.Text != caption.FullText &&
                    caption.RowTop < Y && Y < caption.RowTop + caption.RowHeight)
                    hint += QStringLiteral("\r\n") + caption.FullText.trimmed();
            TCommandListmanager* m = CommandListManager();
            TCommandList* list = m ? m->GetCommandList(c, FAddress, false) : nullptr;
            if (list)
                hint += QStringLiteral("\r\n (") + QString::number(list->GetCommandCount()) +
                        QStringLiteral(" commands into this subtrack)");
            else
                hint += QStringLiteral("\r\n (No commands into this subtrack)");
            // FOrderList is read with the subtrack's index, so it has to have the same order as
            // the settings and an entry for each subtrack.
            if (OnHeaderPanel_SubtrackArea_GetHint)
                OnHeaderPanel_SubtrackArea_GetHint(hint, FOrderList[size_t(i)], FAddress, i, X, Y, Shift);
            break;
        }
    } else if (OnHeaderPanel_LeftArea_GetHint) {
        OnHeaderPanel_LeftArea_GetHint(hint, FAddress, X, Y, Shift);
    } else {
        hint = HeaderPanelHintText;
    }
    if (QWidget* header = HeaderPanel())
        header->setToolTip(hint);
    return hint;
}

// The text depends on the position, so it is built anew with each move.
void TCustomSubTracksSpurControl::HeaderPanelMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) {
    HeaderPanelHint(X, Y, Shift);
}

// ---------------------------------------------------------------------------
// Painting

void TCustomSubTracksSpurControl::DrawBackgroundBand(QPainter& Graph, int32_t X1, int32_t X2,
                                                     TBackgroundType BackgroundType, TBackgroundType HighlightType) {
    const TSpurPaintResources& res = SpurPaintResources();
    const TSubTrackSettings& s = *FSubTrackSettings;
    const QImage* body = &res.BandImages[size_t(BackgroundType)];
    // In contrast to the base class, a highlight changes only the top edge of the first band here,
    // and bktActualTrack counts as well as bktSelected.
    const QImage* top = (HighlightType == bktSelected || HighlightType == bktActualTrack) ? &res.SelectedTopEdgeImage
                                                                                          : &res.TopEdgeImage;
    // Top of the next band. It moves on only when a band is drawn, so the subtracks of one theme
    // merge into a single band.
    int32_t b = 0;
    bool drawn = false;
    const int32_t client = height();
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i) {
        const TSubTrackData* d = s.GetSubtrackData(i);
        const int32_t bottom = s.GetSubTrackBottom(i);
        // A band closes at the end of a theme group or at a subtrack of fixed height. A subtrack
        // that ends no lower than the last band adds nothing and is skipped.
        if (!(d->SubTrackThemeGroupEnd || d->FixedHeight) || bottom <= b)
            continue;
        // A fixed-height subtrack gets a band without a bottom edge.
        if (d->FixedHeight)
            DrawBandImages(Graph, X1, X2, b, bottom, body, top, nullptr, 2, 2, client);
        else if (bottom >= client - 2)
            DrawBandImages(Graph, X1, X2, b, std::max(bottom, client), body, top, &res.BottomEdgeImage, 2, 2, client);
        else
            DrawBandImages(Graph, X1, X2, b, bottom, body, top, &res.SubTrackBottomImage, 2, 2, client);
        b = bottom;
        // From the second band on, the top is an inner edge and no longer that of the track.
        top = &res.SubTrackTopImage;
        drawn = true;
    }
    // If no subtrack closed a band, the whole track is drawn as one, so the background is not left
    // empty.
    if (!drawn)
        TCustomSpurControl::DrawBackgroundBand(Graph, X1, X2, BackgroundType, HighlightType);
}

// Called from the base class's paint code, which has already dealt with access to the lists. Only
// layers from 0 upwards are painted here.
void TCustomSubTracksSpurControl::PaintContents(QPainter& SpurGraph) {
    try {
        const QRect& clip = SpurClipRect();
        const int64_t left = PixelToPosition(clip.left(), true);
        const int64_t right = PixelToPosition(clip.right(), true);
        // Lists painted later cover earlier ones, so the order of FCommandClassList decides what
        // lies on top. The dividing lines follow last and stay visible above the commands.
        for (int32_t i = 0; i < UsedCommandListCount(); ++i)
            PaintCommandList(UsedCommandList(i, FAddress), left, right, SpurGraph, false);
        PaintSubTrackLines(SpurGraph, clip.left(), clip.right());
    } catch (const std::exception& e) {
        LogCustomTrackMessage(QStringLiteral("TCustomSubTracksSpurControl.PaintContents exception: ") +
                              QString::fromUtf8(e.what()));
    }
}

// Limits the repaint to the strip of the given command class. A null class or one that is no
// subtrack command goes to the base class with 0 and 0 as vertical range.
void TCustomSubTracksSpurControl::NeuZeichnen(int64_t X1, int64_t X2, TCommandClass aCommandClass) {
    if (!aCommandClass || !aCommandClass->InheritsFrom(TCustomSubTrackCommand::Class())) {
        TCustomSpurControl::NeuZeichnen(X1, X2, 0, 0);
        return;
    }
    // One extra pixel above and below takes in what is drawn on the border. For a hidden subtrack
    // the strip of subtrack 0 is used instead.
    if (TCustomSubTrackCommand::CommandSubtrack_Visible(aCommandClass, this))
        TCustomSpurControl::NeuZeichnen(X1, X2, TCustomSubTrackCommand::CommandSubtrack_Top(aCommandClass, this) - 1,
                                        TCustomSubTrackCommand::CommandSubtrack_BottomEnhaced(aCommandClass, this) + 1);
    else
        TCustomSpurControl::NeuZeichnen(X1, X2, FSubTrackSettings->GetSubTrackY(0),
                                        FSubTrackSettings->GetSubTrackBottom(0));
}

// ---------------------------------------------------------------------------
// Finding and creating commands

TCustomCommand* TCustomSubTracksSpurControl::FindAnyCommandAtPos(QPoint APos) {
    TCommandListmanager* m = CommandListManager();
    TCommandListAccessGuard access(m, false);
    // Null means that nothing was found or that access was refused; callers cannot tell the two
    // apart. Without a manager the loop simply finds no lists.
    if (m && !access.Granted())
        return nullptr;
    // The first hit wins, so where commands overlap the order of FCommandClassList decides.
    for (int32_t i = 0; i < UsedCommandListCount(); ++i)
        if (TCustomCommand* c = FindCommandAtPos(UsedCommandList(i, FAddress), APos, 10))
            return c;
    return nullptr;
}

// Creates one command and returns null if there is no manager or class, if the place is taken or
// if creation fails. The undo flags and the two lists are ignored here: recording undo steps and
// collecting the commands is the caller's work.
TCustomCommand* TCustomSubTracksSpurControl::CreateCommandAtPosition(
    TCommandClass ACommandClass, int32_t AAddress, int64_t Position, bool /*Undo_Merken*/, bool /*FirstStep_UndoMerken*/,
    bool /*AutoCreateAdditionalCommands*/, TInsertValuesMode InsertValuesMode, bool ChangeValues,
    std::vector<TCustomCommand*>* /*ListOfCreatedCommands*/,
    std::vector<TCustomCommand*>* /*ListOfCreatedCommandsAdditionalCommands*/) {
    TCommandListmanager* m = CommandListManager();
    if (!m || !ACommandClass)
        return nullptr;
    // For classes without channels a position can be used once only. Both ends count as taken: a
    // command from 1000 to 2000 refuses 2000 and lets 2001 through. Classes with channels are not
    // checked.
    if (TCommandList* list = m->GetCommandList(ACommandClass, AAddress, false);
        list && !list->CommandClass()->UsesChannels()) {
        const int32_t index = list->IndexOfLastCommandInPosition(Position, -1);
        if (TCustomCommand* c = list->GetCommand(index); c && c->GetMinPosition() <= Position && Position <= c->GetMaxPosition())
            return nullptr;
    }
    TCustomCommand* command = ACommandClass->Create(m);
    if (!command)
        return nullptr;
    // Address and start time are set before the search for the previous command below, so that the
    // search starts from the command's real place.
    command->SetAddress(AAddress);
    command->SetStartZeit(Position);
    command->SetSelected(true);
    if (!ChangeValues)
        return command;
    TMehrSpurControlHost& host = MehrSpurControlHost();
    // ivEditor stands for the host's current setting and is replaced by it before the choice is
    // made.
    if (InsertValuesMode == ivEditor)
        InsertValuesMode = host.InsertValuesMode();
    TCustomCommand* previous = command->CommandAtRelativePos(-1, false);
    // With ivPrevCommand and no previous command, the new one keeps the values it was created
    // with.
    if (InsertValuesMode == ivActual)
        command->LoadActualDataFromLocatorPos();
    else if (InsertValuesMode == ivPrevCommand && previous)
        command->LoadReferenceDataFromCommand(previous, false);
    if (command->CommandClass()->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())) {
        auto* fade = static_cast<TCustomSubTrackFadeValuesCommand*>(command);
        switch (host.InsertValuesInterpolationMode()) {
        case iviPrevCommand:
            // The interpolation is taken over only from another fade command. The check is also
            // what makes the cast valid.
            if (previous && previous->CommandClass()->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class()))
                fade->SetInterpolation(static_cast<TCustomSubTrackFadeValuesCommand*>(previous)->Interpolation());
            break;
        // The settings from linear to manual map to the interpolation numbers 0 to 4; iviMAXVAL
        // leaves the command's own value.
        case iviLinear: fade->SetInterpolation(0); break;
        case iviHermitePrevNext: fade->SetInterpolation(1); break;
        case iviHermitePrev: fade->SetInterpolation(2); break;
        case iviHermiteNext: fade->SetInterpolation(3); break;
        case iviHermiteManual: fade->SetInterpolation(4); break;
        case iviMAXVAL: break;
        }
    }
    return command;
}

// Creates the command for one class or, in the group and complete modes, one for each subtrack of
// the same theme. Calls can nest: only the outermost one changes the cursor, updates the lists and
// records undo, so one user action leads to one such set of steps. Null is returned if access is
// refused, the class does not fit the track or nothing could be created.
TCustomSubTrackCommand* TCustomSubTracksSpurControl::CreateSubtrackCommand(
    TCommandClass ACommandClass, int32_t AAddress, int64_t AStartZeit, bool Undo_Merken, bool FirstStep_UndoMerken,
    bool AutoCreateAdditionalCommands, TInsertValuesMode InsertValuesMode, bool ChangeValues,
    std::vector<TCustomCommand*>* ListOfCreatedCommands,
    std::vector<TCustomCommand*>* ListOfCreatedCommandsAdditionalCommands) {
    TCommandListmanager* m = CommandListManager();
    if (!m)
        return nullptr;
    TCommandListAccessGuard access(m, true);
    if (!access.Granted())
        return nullptr;
    const bool outermost = CreateSubtrackCommand_Nesting == 0;
    // Both early returns lie before this point, so they need no matching decrement.
    ++CreateSubtrackCommand_Nesting;
    if (outermost) {
        PushCursor(SubTrackCursorHourglass);
        m->MultiSelect = true;
    }
    TCustomSubTrackCommand* result = nullptr;
    std::vector<TCustomCommand*> created;
    std::vector<TCustomCommand*> additional;
    try {
        if (InsertValuesMode == ivEditor)
            InsertValuesMode = MehrSpurControlHost().InsertValuesMode();
        // The command class must belong to this track's class or to one that it derives from. The
        // check also justifies the casts to TCustomSubTrackCommand below.
        if (ACommandClass && ACommandClass->InheritsFrom(TCustomSubTrackCommand::Class()) &&
            ACommandClass->SpurControlClass() && SpurControlClass()->InheritsFrom(ACommandClass->SpurControlClass())) {
            // Creates one command with undo switched off, since undo is recorded once at the end.
            auto one = [&](TCommandClass C) {
                return CreateCommandAtPosition(C, AAddress, AStartZeit, false, false, AutoCreateAdditionalCommands,
                                               InsertValuesMode, ChangeValues, &created, &additional);
            };
            const TSBMModus sbm = FBaseMSControl ? FBaseMSControl->SpurBearbeitungsModus() : SBM_Normal;
            // A nested call creates a single command whatever the mode is; otherwise each command
            // of a group would start a group of its own.
            if (!outermost || sbm == SBM_Normal || sbm == SBM_InsertSubTrackCommands_Single) {
                TCustomCommand* c = one(ACommandClass);
                // Needed because CreateCommandAtPosition in this class does not fill the list
                // itself; AppendOnce prevents a double entry if it has been filled.
                AppendOnce(&created, c);
                result = static_cast<TCustomSubTrackCommand*>(c);
            } else if (sbm == SBM_InsertSubtrackCommands_Group || sbm == SBM_InsertSubtrackCommands_Complete) {
                const bool group = sbm == SBM_InsertSubtrackCommands_Group;
                auto theme = [group](TCommandClass C) {
                    // The theme number is a class fact answered by a command of the class.
                    std::unique_ptr<TCustomCommand> probe(C->Create(nullptr));
                    return probe ? static_cast<TCustomSubTrackCommand*>(probe.get())->BelongsToSubtrackTheme_ID(group)
                                 : -1;
                };
                // The theme of the requested class is the measure: each subtrack with the same
                // number gets a command. Hidden subtracks are not left out, and those whose place
                // is taken yield null and are skipped.
                const int32_t wanted = theme(ACommandClass);
                for (int32_t i = 0; i < FSubTrackSettings->GetSubTracks_Total(); ++i) {
                    TCommandClass c = FSubTrackSettings->GetSubTrackCommandClass(i);
                    if (!c || !c->InheritsFrom(TCustomSubTrackCommand::Class()) || theme(c) != wanted)
                        continue;
                    TCustomCommand* made = one(c);
                    AppendOnce(&created, made);
                    // In these modes the result is the first command created in subtrack order,
                    // which need not be of the requested class.
                    if (!result && made)
                        result = static_cast<TCustomSubTrackCommand*>(made);
                }
                if (created.size() < 2) {
                    if (!created.empty())
                        created.front()->SetSelected(true);
                    m->BuildGroup(false);
                } else {
                    // The additional commands form a group of their own. The selection is cleared
                    // before each group is built, so that the two sets do not mix.
                    if (!additional.empty()) {
                        m->UnSelectAll();
                        for (TCustomCommand* c : additional)
                            c->SetSelected(true);
                        m->BuildGroup(false);
                    }
                    m->UnSelectAll();
                    for (TCustomCommand* c : created)
                        c->SetSelected(true);
                    m->BuildGroup(false);
                }
            }
            // Updating once at the end spares a pass over the lists for each nested call.
            if (outermost)
                m->UpdateLists(false, true);
            // Building the groups may have left only some of the commands selected, so they are
            // selected again before they are handed to the caller.
            for (TCustomCommand* c : created) {
                c->SetSelected(true);
                AppendOnce(ListOfCreatedCommands, c);
            }
            for (TCustomCommand* c : additional) {
                c->SetSelected(true);
                AppendOnce(ListOfCreatedCommandsAdditionalCommands, c);
            }
        }
    } catch (const std::exception& e) {
        // Caught here so that the cursor and the nesting counter below are still restored. A
        // counter left too high would make later calls look nested, and they would no longer group
        // or record undo.
        LogCustomTrackMessage(QStringLiteral("CreateSubtrackCommand exception: ") + QString::fromUtf8(e.what()));
    }
    if (outermost) {
        PopCursor();
        // Either of the two flags is enough to record the step.
        if (Undo_Merken || FirstStep_UndoMerken)
            if (TCommandListProject* p = m->MehrSpurProjekt()) {
                const QString name = QStringLiteral("Quovanta-track: Create command(s)");
                p->UndoManager_Merken(name, true, true, true);
                p->UndoManager_Merken(name, false, true, false);
            }
    }
    --CreateSubtrackCommand_Nesting;
    return result;
}

// Finds the command class of the visible subtrack under the mouse and, as a side effect, sets
// TheHint to what a click would insert. A class without a name counts as nothing to insert.
TCommandClass TCustomSubTracksSpurControl::SubTrackCommandClassAtMouse() {
    const TSubTrackSettings& s = *FSubTrackSettings;
    const int32_t y = MausPos.y();
    TCommandClass result = nullptr;
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i) {
        // Skips to the first visible subtrack that does not end above the mouse. The bottom is
        // inclusive, so with subtracks from 0 to 20 and from 20 to 40 a mouse at 20 belongs to the
        // upper one.
        if (!s.GetSubTrackVisible(i) || s.GetSubTrackBottom(i) < y)
            continue;
        // The top is checked as well, so a mouse in a gap between two subtracks gets no class.
        if (s.GetSubTrackY(i) <= y && y <= s.GetSubTrackBottom(i))
            result = s.GetSubTrackCommandClass(i);
        break;
    }
    if (result && !result->CommandName().isEmpty()) {
        TheHint = QStringLiteral("Insert ") + result->CommandName() + QStringLiteral("\r\nat ") +
                  ShowModelServices().PositionToTimeStr(PixelToPosition(MausPos.x(), false));
        return result;
    }
    TheHint = QStringLiteral("Insert nothing");
    return nullptr;
}

// Asks the commands around a position range which mouse mode they offer and returns the first that
// is not msmIdle. A null list or a running drag and drop gives msmIdle.
TMehrSpurmodus TCustomSubTracksSpurControl::CommandModeInPositionRange(TCommandList* CommandList, int64_t Position1,
                                                                       int64_t Position2) {
    TCommandListmanager* m = CommandListManager();
    if (!CommandList || (m && m->DragDropProcessing()))
        return msmIdle;
    auto scan = [&](int32_t Channel, auto At) {
        const int32_t last = CommandList->IndexOfLastCommandInPosition(Position2, Channel);
        const int32_t first = CommandList->IndexOfFirstCommandBehindPosition(Position1, 0, Channel);
        // Runs backwards, so a later command wins over an earlier one. It goes one below the first
        // index, since that command may reach into the range: first 4 and last 7 ask 7, 6, 5, 4
        // and 3.
        for (int32_t i = last; i >= 0 && i >= first - 1; --i)
            if (TCustomCommand* c = At(i))
                if (TMehrSpurmodus mode = c->CalcCommandMehrSpurModus(this, ScanAllModi); mode != msmIdle)
                    return mode;
        return msmIdle;
    };
    if (!CommandList->CommandClass()->UsesChannels())
        return scan(-1, [&](int32_t i) { return CommandList->GetCommand(i); });
    for (int32_t channel = 0; channel < CommandList->CommandsByChannelChannelCount(); ++channel) {
        const TMehrSpurmodus mode =
            scan(channel, [&](int32_t i) { return CommandList->GetCommandsByChannel(channel, i); });
        if (mode != msmIdle)
            return mode;
    }
    return msmIdle;
}

// Decides what the mouse would do at its present place and, with the left button down in an
// insertion mode, creates the commands at once. The order matters: the current command comes
// first, then others near the pointer, and only then insertion, so an existing command can be
// grabbed without a new one being put on top.
TMehrSpurmodus TCustomSubTracksSpurControl::CalcNextMehrSpurModus() {
    TCommandListmanager* m = CommandListManager();
    const TSBMModus sbm = FBaseMSControl ? FBaseMSControl->SpurBearbeitungsModus() : SBM_Normal;
    const bool insertionMode = sbm == SBM_InsertSubTrackCommands_Single || sbm == SBM_InsertSubtrackCommands_Group ||
                               sbm == SBM_InsertSubtrackCommands_Complete;
    if (!m || m->DragDropProcessing() || !(sbm == SBM_Normal || insertionMode) ||
        MehrSpurControlHost().CommandEditor_IsOpen())
        return TCustomSpurControl::CalcNextMehrSpurModus();
    // The range reaches further to the left than to the right: a mouse at 200 covers the pixels
    // 150 to 205.
    const int64_t p1 = PixelToPosition(MausPos.x() - 50, false);
    const int64_t p2 = PixelToPosition(MausPos.x() + 5, false);
    TMehrSpurmodus result = CalcActualCommandMehrSpurModus();
    if (result != msmIdle)
        return result;
    {
        // The guard lives in a block of its own, so this access has ended before the insertion
        // below asks for its own.
        TCommandListAccessGuard access(m, false);
        if (access.Granted())
            for (int32_t i = 0; i < UsedCommandListCount() && result == msmIdle; ++i)
                result = CommandModeInPositionRange(UsedCommandList(i, FAddress), p1, p2);
    }
    if (result != msmIdle)
        return result;
    if (insertionMode) {
        // Called even without a pressed button, because it also sets the hint for the insertion.
        TCommandClass c = SubTrackCommandClassAtMouse();
        if ((MausKeys & MausKeys_LeftButton) && c) {
            const int64_t position = PixelToPosition(MausPos.x(), false);
            m->UnSelectAll();
            m->MultiSelect = true;
            // The drag state is set while commands are created and put back afterwards.
            // CommandModeInPositionRange, for one, reports msmIdle meanwhile.
            const bool dragDrop = m->DragDropProcessing();
            m->SetDragDropProcessing(true);
            TCustomCommand* remembered = nullptr;
            auto* timeline = dynamic_cast<TMehrSpurControl*>(FBaseMSControl);
            if (timeline) {
                TFindTrackData search;
                if (timeline->FindFirstTrack(this, SpurControlClass(), search, true, true, true, false)) {
                    // Held over the whole loop, so the tracks are handled under one access;
                    // CreateSubtrackCommand asks again inside it.
                    TCommandListAccessGuard access(m, true);
                    do {
                        auto* track = dynamic_cast<TCustomSubTracksSpurControl*>(search.ActualTrack);
                        if (!track)
                            continue;
                        std::vector<TCustomCommand*> created;
                        std::vector<TCustomCommand*> additional;
                        // Undo is switched off for the single tracks, because one step for all of
                        // them is recorded after the loop.
                        TCustomCommand* made = track->CreateSubtrackCommand(c, track->Address(), position, false, false,
                                                                            true, ivEditor, true, &created, &additional);
                        // Only the command made on this track becomes the current one, as this is
                        // where the mouse is.
                        if (track == this && !remembered)
                            remembered = made;
                        timeline->Invalidate_TracksOfClassAndAddress(SpurControlClass(), track->Address());
                        if (MehrSpurControlHost().SingleModeActive())
                            break;
                    } while (timeline->FindNextTrack(search, false));
                    // Belongs to a successful FindFirstTrack and is also reached after the break.
                    timeline->FindTrackClose(search);
                }
            } else {
                remembered = CreateSubtrackCommand(c, FAddress, position, false, false, true, ivEditor, true, nullptr,
                                                   nullptr);
            }
            // Restoring the flag ends the drop state (and forgets the current
            // command), so it is restored before the new command becomes current.
            m->SetDragDropProcessing(dragDrop);
            m->SetActualCommand(remembered);
            if (remembered) {
                remembered->SetSelected(true);
                if (TCommandListProject* p = m->MehrSpurProjekt()) {
                    const QString name = SpurControlClass()->SpurTypeDescription() +
                                         QStringLiteral(": Created (Grouped) new commands");
                    p->UndoManager_Merken(name, true, true, true);
                    p->UndoManager_Merken(name, false, true, false);
                    p->UndoManager_Merken(name + QStringLiteral(" [behind]"), true, true, false);
                }
                // Leaves only the command under the mouse selected, where the creation selected
                // all new ones.
                m->UnSelectAll();
                remembered->SetSelected(true);
            }
            TCustomCommand* actual = m->ActualCommand();
            // A new subtrack command goes straight into move mode, so the user can drag it on with
            // the button still held.
            if (actual && actual->CommandClass()->InheritsFrom(TCustomSubTrackCommand::Class())) {
                result = msmMoveCommand;
                SetDefaultCursor(crSpurMoveCommand);
            } else {
                result = msmMoveDauer;
                SetDefaultCursor(crSpurMoveDauer);
                if (remembered) {
                    m->UpdateLists(false, true);
                    // Puts the pointer at the end of the new command, so that the drag that
                    // follows changes its duration from there.
                    SetMausPosXToBasePos(remembered->StartZeit() + remembered->Dauer(), true);
                }
            }
            if (actual)
                actual->IdleAction(0);
            SetMehrSpurModus(result);
            return result;
        }
    }
    return TCustomSpurControl::CalcNextMehrSpurModus();
}

// ---------------------------------------------------------------------------
// Group buttons

std::vector<TCustomSubTracksSpurControl*> TCustomSubTracksSpurControl::OtherSelectedTracksOfClass() const {
    // Empty if this track itself is not selected: a button on an unselected track then affects
    // that track only. The class has to be the same one; derived classes do not count.
    std::vector<TCustomSubTracksSpurControl*> result;
    if (!TrackSelected() || !FBaseMSControl)
        return result;
    for (int32_t i = 0; i < FBaseMSControl->GetTrackCount(); ++i) {
        auto* t = dynamic_cast<TCustomSubTracksSpurControl*>(FBaseMSControl->GetTrack(i));
        if (t && t != this && t->TrackSelected() && t->SpurControlClass() == SpurControlClass())
            result.push_back(t);
    }
    return result;
}

// Shows or hides one group here and on the other selected tracks. A permanently visible group ends
// the call on this track, while on the others it only leaves out the track concerned. The index is
// checked here once, on the understanding that tracks of one class have the same groups.
void TCustomSubTracksSpurControl::SubtrackGroupButtonClick(int32_t GroupIndex, bool Down) {
    TSubTrackSettings& s = *FSubTrackSettings;
    if (GroupIndex < 0 || GroupIndex >= s.GetSubTrackGroupCount() || s.GetSubTrackGroupPermanentlyVisibleI(GroupIndex))
        return;
    if (s.GetSubTrackGroupVisibleI(GroupIndex) != Down)
        s.SetSubTrackGroupVisibleI(GroupIndex, Down);
    for (TCustomSubTracksSpurControl* t : OtherSelectedTracksOfClass())
        if (!t->FSubTrackSettings->GetSubTrackGroupPermanentlyVisibleI(GroupIndex))
            t->FSubTrackSettings->SetSubTrackGroupVisibleI(GroupIndex, Down);
}

void TCustomSubTracksSpurControl::SubtrackGroupButtonDblClick() {
    auto showAll = [](TCustomSubTracksSpurControl* t) {
        TSubTrackSettings& s = *t->FSubTrackSettings;
        // Groups that are already visible are not set again, which avoids needless updates.
        for (int32_t g = 0; g < s.GetSubTrackGroupCount(); ++g)
            if (!s.GetSubTrackGroupVisibleI(g))
                s.SetSubTrackGroupVisibleI(g, true);
    };
    showAll(this);
    for (TCustomSubTracksSpurControl* t : OtherSelectedTracksOfClass())
        showAll(t);
}

// Shows only the given group, on this track and on the other selected ones of its class.
void TCustomSubTracksSpurControl::SubtrackGroupButtonRightClick(int32_t GroupIndex) {
    if (GroupIndex < 0 || GroupIndex >= FSubTrackSettings->GetSubTrackGroupCount())
        return;
    const std::vector<TCustomSubTracksSpurControl*> others = OtherSelectedTracksOfClass();
    // The timeline is hidden during the change from three tracks on, this one included, so that it
    // does not redraw after each of them. One or two tracks change in full view.
    const bool hide = others.size() + 1 > 2 && FBaseMSControl;
    if (hide)
        FBaseMSControl->SetVisible(false);
    ShowOnlySubtrackGroup(this, GroupIndex);
    for (TCustomSubTracksSpurControl* t : others)
        ShowOnlySubtrackGroup(t, GroupIndex);
    if (hide)
        FBaseMSControl->SetVisible(true);
}

namespace {

// Passes a button's double clicks to the track.
class TSubtrackGroupButtonDblClickFilter : public QObject {
public:
    // The parent owns the filter, so it is deleted together with its button.
    TSubtrackGroupButtonDblClickFilter(QObject* Parent, std::function<void(QObject*)> Handler)
        : QObject(Parent), FHandler(std::move(Handler)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            FHandler(Watched);
            // Reports the event as handled; otherwise the button would take the double click as
            // another press.
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(QObject*)> FHandler;
};

// The group index of a group button, -1 for anything else.
int32_t SubtrackGroupButtonIndex(QObject* Sender) {
    // Gives null for a null sender or an object of another type.
    auto* b = qobject_cast<TZRLSpeedButton*>(Sender);
    if (!b)
        return -1;
    bool ok = false;
    // A button without the property yields an invalid variant, for which ok becomes false, so it
    // counts as no group button.
    const int32_t tag = b->property("Tag").toInt(&ok);
    return ok ? tag : -1;
}

} // namespace

// Links a button to a group. The handlers find the group through the Tag property at the time of
// the click, so the tag must be set and may be changed later.
void TCustomSubTracksSpurControl::AttachSubtrackGroupButton(TZRLSpeedButtonNoSubClassing* Button, int32_t GroupIndex) {
    if (!Button)
        return;
    Button->setProperty("Tag", GroupIndex);
    connect(Button, &QAbstractButton::clicked, this, [this, Button] { SubtrackGroupButtonClick(Button); });
    // Unlike the connection above, which ends with the track, this handler and the event filter
    // hold a plain pointer to it. The button must not call them once the track is gone.
    Button->OnRightClick = [this](QObject* Sender) { SubtrackGroupButtonRightClick(Sender); };
    Button->installEventFilter(
        new TSubtrackGroupButtonDblClickFilter(Button, [this](QObject* Sender) { SubtrackGroupButtonDblClick(Sender); }));
}

void TCustomSubTracksSpurControl::SubtrackGroupButtonClick(QObject* Sender) {
    const int32_t g = SubtrackGroupButtonIndex(Sender);
    if (g < 0 || g >= FSubTrackSettings->GetSubTrackGroupCount())
        return;
    // The button's state after the click says whether the group is to be shown. The cast is valid
    // because a group index is found only for a TZRLSpeedButton.
    SubtrackGroupButtonClick(g, static_cast<TZRLSpeedButton*>(Sender)->GetDown());
}

void TCustomSubTracksSpurControl::SubtrackGroupButtonDblClick(QObject* Sender) {
    // The index only proves that the sender is a group button; a double click on any of them shows
    // all groups.
    if (SubtrackGroupButtonIndex(Sender) >= 0)
        SubtrackGroupButtonDblClick();
}

void TCustomSubTracksSpurControl::SubtrackGroupButtonRightClick(QObject* Sender) {
    const int32_t g = SubtrackGroupButtonIndex(Sender);
    if (g >= 0)
        SubtrackGroupButtonRightClick(g);
}

// With groups 0, 1 and 2 visible and GroupIndex 1, groups 0 and 2 are hidden and 1 is left alone.
void TCustomSubTracksSpurControl::ShowOnlySubtrackGroup(TCustomSubTracksSpurControl* Track, int32_t GroupIndex) {
    if (!Track)
        return;
    TSubTrackSettings& s = *Track->FSubTrackSettings;
    bool changed = false;
    // The changes are batched, so states in between, such as no group being visible, are not laid
    // out.
    s.BeginUpdate();
    for (int32_t g = 0; g < s.GetSubTrackGroupCount(); ++g) {
        const bool want = g == GroupIndex;
        if (s.GetSubTrackGroupVisibleI(g) != want) {
            s.SetSubTrackGroupVisibleI(g, want);
            changed = true;
        }
    }
    s.EndUpdate(true);
    // Track and header are repainted only if a group really changed.
    if (changed)
        Track->InvalidateTrackAndHeader();
}

} // namespace marlith
