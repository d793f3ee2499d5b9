#pragma once

// The base of every track whose row is split into sub-tracks, one per
// command class of the track type: captions in the header, background bands
// per group, painting of all its command lists, insertion of new commands at
// the mouse (one, a group, or a complete set, across the selected tracks) and
// the visibility of each sub-track in the project file.

#include "model/commands/SubTrack_Commands.h"
#include "model/commands/SubTrack_Settings.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/CustomSpurControl.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

namespace marlith {

class TCustomSubTrackCommand;
class TMehrSpurControl;

// One caption of the header's sub-track column as it is laid out.
struct TSubTrackCaption {
    int32_t SubTrack = -1;
    int32_t Channel = -1; // -1: the sub-track's own caption
    int32_t RowTop = 0;   // the row the caption belongs to
    int32_t RowHeight = 0;
    QString FullText;
    QString Text;         // as drawn: elided where the column is too narrow
    QRect Rect;           // empty: the row is too low, the caption is left out
    QFont Font;
    bool Highlighted = false;
};

class TCustomSubTracksSpurControl : public TCustomSpurControl, public TSubTrackHost {
    Q_OBJECT
public:
    // Order: the command class of sub-track i at index i; CommandClasses:
    // the classes whose lists the track shows.
    TCustomSubTracksSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel,
                                std::vector<TCommandClass> Order, std::vector<TCommandClass> CommandClasses);
    ~TCustomSubTracksSpurControl() override;

    TSpurControlClass SpurControlClass() const override { return CustomSubTracksSpurControlClass(); }
    TSubTrackSettings* SubTrackSettings() const override { return FSubTrackSettings.get(); }
    int32_t UsedCommandListCount() const override { return int32_t(FCommandClassList.size()); }
    TCommandList* UsedCommandList(int32_t Index, int32_t Address) const override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void Calculate_SubTrackSettings(bool UpdateAnyway, bool FitSubtracksToTrackHeight) override;
    TCustomCommand* FindAnyCommandAtPos(QPoint APos) override;

    // ----- the layout host -----
    std::vector<TCommandClass> SubTrackOrderList() const override { return FOrderList; }
    const std::vector<TCommandClass>& CommandClassList() const { return FCommandClassList; }
    int32_t SubTrackHostHeight() const override { return height(); }
    void SetSpurHeight(int32_t Value) override { TCustomSpurControl::SetSpurHeight(Value); }
    void InvalidateSubTracks() override { Invalidate(); }
    void NeedsRebuildTrackBackground() override { TCustomSpurControl::NeedsRebuildTrackBackground = true; }

    bool GetSubTrackVisible(int32_t Index) const;
    void SetSubTrackVisible(int32_t Index, bool Wert);
    virtual void SubtrackArrangement_Standard(bool FitHeight) { SubtrackArrangement_All(FitHeight); }
    void SubtrackArrangement_All(bool FitHeight);
    int32_t SubTrackPredefinedTrackHeight(int32_t Wert) const;
    int32_t PredefinedTrackHeight(int Wert) const override { return SubTrackPredefinedTrackHeight(Wert); }

    // ----- header -----
    // The enable button at the top of the header (Swap_EnableAssignedDevice).
    TZRLSpeedButtonNoSubClassing* EnabledButton = nullptr;
    // The caption column shows the hint of the sub-track under the mouse.
    void HeaderPanelMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y) override;
    QString TrackPopupMenuName() const override { return QStringLiteral("QuovantaSpur"); }
    QString HeaderPopupMenuName() const override { return QStringLiteral("HeaderPanel_QuovantaSpur"); }
    // Places the sub-track caption column; a track that lays out its own
    // header sets the column itself.
    virtual int32_t CalcSubTrackInfoSectionXPos();
    int32_t SubTrackInfoSectionXPos() const { return FSubTrackInfoSectionXPos; }
    virtual void PaintHeaderPanel(QPainter& Graph);
    // The captions of the visible sub-tracks (and their channel rows) in
    // the header column; HotY: the mouse row, whose caption is highlighted.
    std::vector<TSubTrackCaption> SubTrackCaptionLayout(int32_t HotY = -1) const;
    // As the last header paint laid them out.
    const std::vector<TSubTrackCaption>& LastSubTrackCaptions() const { return FLastSubTrackCaptions; }
    void PaintSubTrackLines(QPainter& Graph, int32_t X1, int32_t X2);
    // The header hint for a point of the header.
    QString HeaderPanelHint(int32_t X, int32_t Y, Qt::KeyboardModifiers Shift = Qt::NoModifier);
    std::function<void(QString& aHint, TCommandClass aCommandClass, int32_t aAddress, int32_t SubtrackNr, int32_t X,
                       int32_t Y, Qt::KeyboardModifiers Shift)>
        OnHeaderPanel_SubtrackArea_GetHint;
    std::function<void(QString& aHint, int32_t aAddress, int32_t X, int32_t Y, Qt::KeyboardModifiers Shift)>
        OnHeaderPanel_LeftArea_GetHint;
    QString HeaderPanelHintText;

    // ----- painting -----
    void DrawBackgroundBand(QPainter& Graph, int32_t X1, int32_t X2, TBackgroundType BackgroundType,
                            TBackgroundType HighlightType) override;
    void PaintContents(QPainter& SpurGraph) override;
    void NeuZeichnen(int64_t X1, int64_t X2, TCommandClass aCommandClass) override;

    // ----- creating commands -----
    virtual TCustomCommand* CreateCommandAtPosition(TCommandClass ACommandClass, int32_t AAddress, int64_t Position,
                                                    bool Undo_Merken, bool FirstStep_UndoMerken,
                                                    bool AutoCreateAdditionalCommands, TInsertValuesMode InsertValuesMode,
                                                    bool ChangeValues, std::vector<TCustomCommand*>* ListOfCreatedCommands,
                                                    std::vector<TCustomCommand*>* ListOfCreatedCommandsAdditionalCommands);
    TCustomSubTrackCommand* CreateSubtrackCommand(TCommandClass ACommandClass, int32_t AAddress, int64_t AStartZeit,
                                                  bool Undo_Merken, bool FirstStep_UndoMerken,
                                                  bool AutoCreateAdditionalCommands, TInsertValuesMode InsertValuesMode,
                                                  bool ChangeValues, std::vector<TCustomCommand*>* ListOfCreatedCommands,
                                                  std::vector<TCustomCommand*>* ListOfCreatedCommandsAdditionalCommands);
    // The class of the sub-track under the mouse (nullptr: none) and the
    // insertion hint.
    TCommandClass SubTrackCommandClassAtMouse();
    virtual TMehrSpurmodus CommandModeInPositionRange(TCommandList* CommandList, int64_t Position1, int64_t Position2);
    TMehrSpurmodus CalcNextMehrSpurModus() override;

    // ----- group buttons (Tag = group index) -----
    // Makes Button the show/hide button of a sub-track group: its "Tag" is
    // the group index; its click, double click and right click reach the
    // handlers below (a click counts only when released over the button).
    void AttachSubtrackGroupButton(TZRLSpeedButtonNoSubClassing* Button, int32_t GroupIndex);
    // The handlers for a button as sender: nothing for anything but a group
    // button with a valid group index.
    void SubtrackGroupButtonClick(QObject* Sender);
    void SubtrackGroupButtonDblClick(QObject* Sender);
    void SubtrackGroupButtonRightClick(QObject* Sender);
    void SubtrackGroupButtonClick(int32_t GroupIndex, bool Down);
    void SubtrackGroupButtonDblClick();
    void SubtrackGroupButtonRightClick(int32_t GroupIndex);
    static void ShowOnlySubtrackGroup(TCustomSubTracksSpurControl* Track, int32_t GroupIndex);

protected:
    void TrackResized() override;
    void SetSubTrackInfoSectionXPos(int32_t Value) { FSubTrackInfoSectionXPos = Value; }

private:
    // The selected tracks of exactly this class, this one excluded.
    std::vector<TCustomSubTracksSpurControl*> OtherSelectedTracksOfClass() const;

    std::vector<TCommandClass> FOrderList;
    std::vector<TCommandClass> FCommandClassList;
    std::unique_ptr<TSubTrackSettings> FSubTrackSettings;
    int32_t FSubTrackInfoSectionXPos = 0;
    int32_t Merker_SubtrackSettings_Height_Total = -1;
    std::vector<TSubTrackCaption> FLastSubTrackCaptions;
};

} // namespace marlith
