#pragma once

// The DMX track: one sub-track with the fade-value commands of the DMX
// device at the track's address. The header shows the device's name, its
// enable button and its current value; the insert mode puts one command on
// this track, or on the tracks of every selected device when this track is
// selected, grouped.

#include "devices/DMX_Commands.h"
#include "timeline/forms/CustomSubTracksSpurControl.h"

namespace marlith {

class TDMXDevice;
class TDMXManager;

class TDMXSpurControl : public TCustomSubTracksSpurControl {
    Q_OBJECT
public:
    TDMXSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    ~TDMXSpurControl() override;

    // Binds the class to the timeline's track registry and the DMX commands
    // to the command registry; once per process.
    static void RegisterClass();

    TSpurControlClass SpurControlClass() const override { return DMXSpurControlClass(); }
    QString TrackPopupMenuName() const override { return QStringLiteral("DMXSpur"); }
    QString HeaderPopupMenuName() const override { return QStringLiteral("HeaderPanel_DMXSpur"); }
    void SetTrackSelected(bool Value) override;
    void PaintContents(QPainter& SpurGraph) override;
    TMehrSpurmodus CalcNextMehrSpurModus() override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    void Enable_Track(bool Wert) override;
    bool GetTrackEnabled() const override;
    void SpurBearbeitungsModusChanged() override;
    void PaintHeaderPanel(QPainter& Graph) override;
    void HeaderPanelMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                              int32_t Y) override;

    void ArrangeHeaderPanel();
    // 0 or 2 (a DMX command would be inserted), with the track's hint.
    int32_t CalcInsertCommandKind();
    TCustomCommand* CreateDMXCommand(TCommandClass Class, int32_t Address, int64_t Position);
    // The device of the track's address (nullptr without a DMX manager).
    TDMXDevice* Device() const;
    // The DMX manager (nullptr: the program's).
    void SetDMXManager(TDMXManager* Manager) { FDMXManager = Manager; }

protected:
    void TrackResized() override;

private:
    TDMXManager* Manager() const;

    TDMXManager* FDMXManager = nullptr;
    int FEnableGlyphShown = -1;
};

} // namespace marlith
