#pragma once

// The timeline track of one D-VEX device: it shows the device's commands
// and, in its header, the device's bus address, an enable button, its type
// and, by device class, a brightness fader with a maximum-output field, a
// slide-number field, a focus control, four relay buttons or the last byte
// received. It creates D-VEX commands with the mouse in the nine D-VEX
// insert modes and takes curves dragged from the curve editor onto lamp and
// flash commands.

#include "devices/DVex_Commands.h"
#include "timeline/forms/CustomSpurControl.h"

#include <QString>
#include <array>

class QFrame;
class QLabel;

namespace marlith {

class TBrightnessRegler;
class TMouseUpDownEdit;
class TZRLSpeedButtonNoSubClassing;

class TDVEXSpurControl : public TCustomSpurControl, public TDVEXTrackPaintView {
    Q_OBJECT
public:
    // The lists the track shows, in the order of UsedCommandList.
    static constexpr int32_t CommandListCount = 7;
    // ActualDVEXDeviceClass before the header was built.
    static constexpr int NoDeviceClass = 255;

    TDVEXSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    ~TDVEXSpurControl() override;

    // Binds the track class to the registry of track classes and the command
    // classes to the command registry; once per process.
    static void RegisterClass();

    TSpurControlClass SpurControlClass() const override { return DVEXSpurControlClass(); }
    QString TrackPopupMenuName() const override { return QStringLiteral("ProjektorSpur"); }
    QString HeaderPopupMenuName() const override { return QStringLiteral("HeaderPanel_DVEXDeviceSpur"); }
    void SetAddress(int32_t Value) override;
    void SetTrackSelected(bool Value) override;
    bool TrackSelected() const override;
    // The device's selection; the track follows it.
    bool GetTrackSelected();
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() const override;
    // The name dialog; the device takes the confirmed name.
    void InputNewTrackName();
    void DisplaySettings() override;
    void DisplayStatus() override;
    void PaintContents(QPainter& SpurGraph) override;
    TMehrSpurmodus CalcNextMehrSpurModus() override;
    bool ActualCommandMehrSpurModusVerarbeitung() override;
    void SpurBearbeitungsModusChanged() override;
    int32_t UsedCommandListCount() const override { return CommandListCount; }
    TCommandList* UsedCommandList(int32_t Index, int32_t Address) const override;
    static TCommandClass UsedCommandClass(int32_t Index);

    // ----- what the commands' drawing asks -----
    QRect DVEXSpurClipRect() const override { return SpurClipRect(); }
    double DVEXSamplesPerPixel() const override { return SamplesPerPixel(); }
    const QImage* DVEXPicture(TDVEXPicture Picture) const override;

    // A header action applies to device DevNr: the track's own device, or
    // both it and DevNr are selected.
    bool DoActionForDevice(int32_t DevNr) const;

    // ----- the header -----
    void ArrangeHeaderPanel();
    void UpdateHeaderControls();
    void DVEXAddressFieldClick();
    void BrightnessReglerValueChanged(bool ChangedByMouse);
    void MaxBrightnessFieldUpDown(bool Up);
    void MaxBrightnessFieldExit();
    void SlideNrFieldUpDown(bool Up);
    void SlideNrFieldExit();
    void RelaisFieldClick();
    // The focus control: pressed with the left button, moving the mouse left
    // of the press point runs the focus forward, right of it backward; the
    // release stops it.
    void ControlFocusButtonMouseDown(QPoint GlobalPos);
    void ControlFocusButtonMouseMove(QPoint GlobalPos);
    void ControlFocusButtonMouseUp();

    int ActualDVEXDeviceClass() const { return FActualDVEXDeviceClass; }
    TZRLSpeedButtonNoSubClassing* EnabledButton = nullptr;
    TZRLSpeedButtonNoSubClassing* DVEXAddressField = nullptr;
    QLabel* DevTypeField = nullptr;
    TMouseUpDownEdit* SlideNrField = nullptr;
    TMouseUpDownEdit* MaxBrightnessField = nullptr;
    TBrightnessRegler* BrightnessRegler = nullptr;
    QFrame* ControlFocusButton = nullptr;
    QLabel* InfoByteField = nullptr;
    std::array<TZRLSpeedButtonNoSubClassing*, 4> RelaisField{};
    // The icon suffix shown (after "IC_TRACK_DVEXDEVICE_").
    QString TrackIconName;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void TrackResized() override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

public:
    // A curve from the curve editor dropped at Pos: lamp commands take it as
    // their fade curve, flash commands the parts chosen in the selector.
    // Whether a lamp command lies within 10 pixels of Pos.
    bool CurveDropTarget(QPoint Pos);
    void CurveDropped(QPoint Pos, const QString& CurveName);

private:
    // Change of the device's state is refused while the show plays.
    bool HeaderLocked() const;
    void Send(int32_t DevNr, TDVEXDirectParameter Parameter, int32_t Value);
    void OpenShutter(int32_t DevNr);
    TCustomCommand* CreateInsertCommand(TCommandClass Class, int32_t DevNr, int64_t Position, bool Own);

    void SetFocusDirection(TDVEXFocusDirection Direction);
    int FActualDVEXDeviceClass = NoDeviceClass;
    bool FFocusActive = false;
    QPoint FFocusPressPos;
    TDVEXFocusDirection FFocusDirection = fdStop;
    int FEnabledGlyph = -1;
};

} // namespace marlith
