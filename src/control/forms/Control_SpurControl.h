#pragma once

// The control track: its first sub-track holds the control markers, its
// second the web control-state markers, each with its channels as rows. The
// header carries the control manager's enable button, nine buttons that
// choose the texts the markers draw and the comment of the marker at the
// locator.

#include "control/Control_Commands.h"
#include "timeline/forms/CustomSubTracksSpurControl.h"

#include <QString>
#include <array>

class QLabel;

namespace marlith {

class TControlManager;
class TZRLSpeedButtonNoSubClassing;

class TControlSpurControl : public TCustomSubTracksSpurControl, public TControlTrackPaintView {
    Q_OBJECT
public:
    static constexpr int ButtonCount = 9;

    TControlSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    ~TControlSpurControl() override;

    // Binds the class to the timeline's track registry and the marker
    // classes to the command registry; once per process.
    static void RegisterClass();

    TSpurControlClass SpurControlClass() const override { return ControlSpurControlClass(); }
    // The control track's own context menus, not the scene track's.
    QString TrackPopupMenuName() const override { return QStringLiteral("ControlSpur"); }
    QString HeaderPopupMenuName() const override { return QStringLiteral("HeaderPanel_ControlSpur"); }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void Enable_Track(bool Wert) override;
    bool GetTrackEnabled() const override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    int32_t CalcSubTrackInfoSectionXPos() override;

    void ArrangeHeaderPanel();
    void InvalidateTrack() { Invalidate(); }

    // ----- marker painting -----
    bool ControlTextButtonDown(int32_t Index) const override;
    int32_t ControlTrackClientWidth() const override { return width(); }

    TZRLSpeedButtonNoSubClassing* EnableButton() const { return FEnableButton; }
    TZRLSpeedButtonNoSubClassing* SubtrackButton(int32_t Index) const;
    QLabel* CommentField() const { return FCommentField; }
    // The control manager (nullptr: the media manager's).
    void SetControlManager(TControlManager* Manager) { FControlManager = Manager; }

protected:
    void TrackResized() override;

private:
    TControlManager* Manager() const;
    void UpdateChannelCaptions(int32_t SubTrack, TCommandClass Class, int64_t Position);

    TControlManager* FControlManager = nullptr;
    TZRLSpeedButtonNoSubClassing* FEnableButton = nullptr;
    QLabel* FCommentField = nullptr;
    std::array<TZRLSpeedButtonNoSubClassing*, ButtonCount> FSubtrackButton{};
    int FEnableGlyphShown = -1;
};

// The width of the nine text buttons for a header of width HeaderWidth with
// the enable button at EnableLeft..EnableLeft+EnableWidth.
int32_t ControlTrackButtonWidth(int32_t HeaderWidth, int32_t EnableLeft, int32_t EnableWidth);

} // namespace marlith
