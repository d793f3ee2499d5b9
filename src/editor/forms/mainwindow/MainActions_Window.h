#pragma once

// The main window's parts that join its actions to the widgets and the
// timeline: the timeline's host (context menus, grid, playback, insert
// modes), the track-header menu entries, the command menus' view and file
// editor entries, the faders of the top bar, the codec scan, the tool
// panels' mirrored menus and the tool buttons that repeat while held.

#include "editor/forms/mainwindow/MainActions_Screen.h"
#include "editor/forms/mainwindow/MainActions_View.h"
#include "timeline/MehrSpurControlHost.h"

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

namespace marlith {

class TCustomCommand;
class TFormMehrspurEditor;
class TMainCodecScan;
class TMainTransport;
class TMainVolumeSpeed;
class TMehrSpurControlView;
class TSchiebeRegler;
class TSpurControlView;

// What the timeline asks of the main window, answered by the window.
class TMainTimelineHost : public TMehrSpurControlHost {
public:
    explicit TMainTimelineHost(TFormMehrspurEditor& Main) : FMain(Main) {}
    bool GridChecked() const override;
    TScrollMode ScrollMode() const override;
    void ShowPopupMenu(const QString& Name, QWidget* Component, QPoint ScreenPos) override;
    bool IsPlaying() const override;
    void StartPlayback() override;
    void PausePlayback() override;
    void StatusHint(const QString& Text) override;
    void EditLockedRefused(const QString& What) override;
    void SayToOperator(const QString& Text) override;
    void ClearActiveControl() override;
    TInsertValuesMode InsertValuesMode() const override;
    TInsertValuesInterpolationMode InsertValuesInterpolationMode() const override;
    bool SingleModeActive() const override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password) override;
    bool CommandEditor_IsOpen() const override;
    // The editor of the command's class (the editor table), or the plain one.
    void OpenCommandEditor(TCustomCommand* Command) override;

private:
    TFormMehrspurEditor& FMain;
};

// The entries of the track-header menus: heights, fit to window and the
// track selection, each for the track whose header the menu opened on.
struct THeaderMenuHooks {
    std::function<TMehrSpurControlView*()> Timeline;
    // Empty: the core's busy counter.
    std::function<bool()> Busy;
    // The track of the header menu that holds Entry; nullptr without.
    std::function<TSpurControlView*(QAction* Entry)> TrackOfEntry;
    std::function<void(TSpurControlView* Track, TTrackSize Size)> SetTrackHeight;
    // The clicked track (or, when it is selected, every selected track)
    // fills the client height; the clicked track goes to the top.
    std::function<void(TSpurControlView* Track)> FitToWindow;
    std::function<void()> RepaintTracks;
};

class TMainHeaderMenuActions {
public:
    THeaderMenuHooks Hooks;
    bool SetSize(QAction* Entry, TTrackSize Size);
    bool Fit(QAction* Entry);
    // Inverts the clicked track's selection.
    bool SelectTrack(QAction* Entry);
    // Every track (of the clicked track's class only, with SameClass) gets
    // the inverse of the clicked track's selection.
    bool SelectAllTracks(QAction* Entry, bool SameClass);

private:
    TSpurControlView* Track(QAction* Entry) const;
};

// The file-editor entries of the command menus: a clip shows in the wave
// editor, a lamp's curves in the curve editor.
struct TFileEditorEntryHooks {
    std::function<TCustomCommand*()> CurrentCommand;
    // A lamp command's curve names; false when it is none (the D-VEX track
    // answers).
    std::function<bool(TCustomCommand*, QString& Fade, QString& FlashUp, QString& FlashDown)> LampCurves;
    std::function<void(const QString& CurveName)> ShowCurve;
    // The wave file, the marked range and the locator (samples).
    std::function<void(const QString& File, int64_t From, int64_t To)> ShowWave;
    // Positions (100 ns) to samples at the mixer's rate.
    std::function<int64_t(int64_t Position)> PositionToSample;
};

enum TLampCurve : uint8_t { lcFade, lcFlashUp, lcFlashDown };

class TMainFileEditorEntries {
public:
    TFileEditorEntryHooks Hooks;
    bool ShowWaveReference();
    bool ShowCurve(TLampCurve Curve);
};

// The faders of the top bar and their labels: the speed, the playback
// volume and the master volume. A change by the mouse reaches the
// transport; every change of the shown state is copied onto them.
class TMainTopBarFaders : public QObject {
    Q_OBJECT
public:
    TMainTopBarFaders(QWidget* Parent, TMainTransport& Transport, TMainVolumeSpeed& VolumeSpeed);
    QWidget* Panel() const { return FPanel; }
    TSchiebeRegler* Speed() const { return FSpeed; }
    TSchiebeRegler* PlaybackVolume() const { return FPlaybackVolume; }
    TSchiebeRegler* ApplicationVolume() const { return FApplicationVolume; }
    QLabel* SpeedLabel() const { return FSpeedLabel; }
    QLabel* PlaybackVolumeLabel() const { return FPlaybackVolumeLabel; }
    QLabel* MasterVolLabel() const { return FMasterVolLabel; }
    // Copies the volume and speed state onto the widgets.
    void Show();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TMainTransport& FTransport;
    TMainVolumeSpeed& FVolumeSpeed;
    QWidget* FPanel = nullptr;
    TSchiebeRegler* FSpeed = nullptr;
    TSchiebeRegler* FPlaybackVolume = nullptr;
    TSchiebeRegler* FApplicationVolume = nullptr;
    QLabel* FSpeedLabel = nullptr;
    QLabel* FPlaybackVolumeLabel = nullptr;
    QLabel* FMasterVolLabel = nullptr;
};

// A tool-panel drop-down that mirrors actions of the main menu: the
// registry actions named (a name ending in "_" stands for every action that
// begins with it; "-" is a separator; "MI_..." stands for the entries of
// that submenu of the main menu), refilled at every opening.
struct TMirroredMenuDef {
    const char* ButtonAction;
    const char* Name;
    std::vector<const char*> Prefixes;
};
const std::vector<TMirroredMenuDef>& MirroredMenus();

// Holding the button repeats its action (or its menu's first checked
// entry when it has none) through Set; releasing it clears it.
void InstallRepeatWhileHeld(QToolButton* Button,
                            std::function<void(std::function<void(QObject*)> Handler)> Set);

// The status bar's information box: dropped down it widens leftwards to the
// window's left client edge, keeping its right edge; closed up it lies over
// its panel again and the chosen line is remembered program-wide.
class TInformationsComboBox : public QComboBox {
    Q_OBJECT
public:
    TInformationsComboBox(QWidget* Panel, QWidget* Window);
    void showPopup() override;
    void hidePopup() override;
    // Over the panel: top -2, left 0, the panel's width + 2, its own height;
    // the panel is kept tall enough for the box, so that the status bar
    // shows it whole.
    void PlaceOverPanel();
    // The line last chosen (program-wide).
    static int ChosenIndex();
    // The device-information line: "Wavemixer: " and the mixer's status
    // line, in a line of its own added the first time; the line the
    // operator chose stays chosen. Not while the main window or the box is
    // hidden, nor while the list is dropped down and the mouse is not over
    // the box.
    void UpdateInfoSections(const QString& MixerInformations);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // A new style or font gives the box another height.
    void changeEvent(QEvent* Event) override;

private:
    QWidget* FPanel;
    QWidget* FWindow;
    bool FDropped = false;
    int FMixerLine = -1;
};

// Selects every command of the commands in progress, with single mode on
// meanwhile so that no group member is pulled in; true when it ran.
bool SelectAllCommandsInProgress(TFormMehrspurEditor& Main);

// Every part above, owned by the main window.
class TMainWindowParts : public QObject {
    Q_OBJECT
public:
    explicit TMainWindowParts(TFormMehrspurEditor& Main);
    ~TMainWindowParts() override;
    static TMainWindowParts* Of(const TFormMehrspurEditor& Main);

    TMainTimelineHost& Host() { return *FHost; }
    TMainHeaderMenuActions HeaderMenus;
    TMainFileEditorEntries FileEditors;
    TMainTopBarFaders* Faders() const { return FFaders; }
    TMainCodecScan& CodecScan() { return *FCodecScan; }
    QMenu* MirroredMenu(const QString& Name) const;
    // The screen and camera actions; the output side sets Screen.Target.
    TMainScreen Screen;
    // The track of the scene-track header menu last opened (empty: the
    // menu's own search up to the header panel).
    std::function<TSpurControlView*()> SceneHeaderTrack;
    // The screen panel's fields.
    QLineEdit* ActualCameraField() const { return FActualCamera; }
    QLineEdit* BlackScreenFadeField() const { return FBlackScreenFade; }
    QLineEdit* FreezeScreenFadeField() const { return FFreezeScreenFade; }
    TInformationsComboBox* InformationsBox() const { return FInformations; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BindPopupEntries();
    void InstallFaders();
    void InstallCodecScan();
    void InstallToolPanelMenus();
    void InstallScreen();
    void InstallStatusBarAndSmallHandlers();
    TFormMehrspurEditor& FMain;
    TInformationsComboBox* FInformations = nullptr;
    QLineEdit* FActualCamera = nullptr;
    QLineEdit* FBlackScreenFade = nullptr;
    QLineEdit* FFreezeScreenFade = nullptr;
    std::unique_ptr<TMainTimelineHost> FHost;
    TMainTopBarFaders* FFaders = nullptr;
    std::unique_ptr<TMainCodecScan> FCodecScan;
    std::vector<QPointer<QMenu>> FMirrored;
};

// Creates the parts for the window (once).
TMainWindowParts& InstallMainWindowParts(TFormMehrspurEditor& Main);

} // namespace marlith
