/*
 * Builds a main window that runs without real tracks, sound devices or a media worker thread. The
 * fixture publishes its own managers, services and timeline factory through global setters, then
 * creates and shows the window; opening a project makes the window call the factory, and the
 * resulting timeline is handed back to the test. The fake timeline and mixer store what they are
 * given in public fields, so a test can set up a state or read it directly. The globals hold plain
 * pointers to objects the fixture owns, so set-up must finish before the window is made and
 * tear-down must take the window away first.
 */
#pragma once

// Stand-ins the main-window tests share: a timeline that accepts a project
// without tracks, and a sound output that does what it is told at once.

#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace marlith::editortest {

// The parts of a timeline view the main-window tests never look at: each
// does nothing. Test timelines derive from it and add what they check.
class TNullTimelineView : public TMehrSpurControlView {
public:
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t,
                                                TCommandClass) override {}
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    // Null even when a test has filled FTracks: tracks can be reached by index through GetTrack,
    // but not by class and address.
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass, int32_t, bool) override { return nullptr; }
    TSpurControlView* AddTrack(int32_t, TSpurControlClass, bool, bool) override { return nullptr; }
    void SetActualSpurControl(TSpurControlView*) override {}
    void RelayoutTrackPanels() override {}
};

// A timeline that keeps no tracks but accepts the project, as the real
// multitrack control does.
class TFakeTimeline final : public QWidget, public TNullTimelineView, public TMediaMehrSpurControl {
public:
    // The parent widget owns the timeline, as is usual in Qt, so it goes away with its sheet and a
    // test must not delete it.
    explicit TFakeTimeline(QWidget* Parent) : QWidget(Parent) {}
    // QWidget::isVisible is true only while the parents are shown too, so this depends on the
    // window having been shown and not just on SetVisible.
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool V) override { setVisible(V); }
    // The project is borrowed and not owned. The same pointer also answers Projekt(), so the two
    // views of the project cannot differ.
    TMehrSpurProjekt* MehrSpurProjekt() const override { return FProjekt; }
    void SetMehrSpurProjekt(TMehrSpurProjekt* V) override { FProjekt = V; }
    int64_t Locator() const override { return FLocator; }
    void SetLocator(int64_t P) override { FLocator = P; }
    TMediaProjekt* Projekt() const override { return FProjekt; }
    TProjektSettingsClass* ProjektSettings() const override { return nullptr; }
    TSBMModus SpurBearbeitungsModus() const override { return FMode; }
    void SetSpurBearbeitungsModus(TSBMModus V) override { FMode = V; }
    TSpurControlView* ActualSpurControl() const override { return FActualTrack; }
    int64_t Position() const override { return FViewPosition; }
    int64_t Bereich() const override { return FBereich; }
    void SetPosition(int64_t V) override { FViewPosition = V; }
    // Takes both values as they are, with no clamping and no repaint, so a test reads back exactly
    // what the window asked for.
    void SetPositionBereich(int64_t P, int64_t B) override {
        FBereich = B;
        FViewPosition = P;
    }
    int32_t GetTrackCount() const override { return int32_t(FTracks.size()); }
    // at() throws for an index outside the list. A negative index becomes a very large size_t and
    // throws as well.
    TSpurControlView* GetTrack(int32_t Index) const override { return FTracks.at(size_t(Index)); }
    TSpurControlView* FActualTrack = nullptr;
    // Pointers to tracks that belong to the test. A test whose tracks are local variables has to
    // empty this list before they go out of scope, because the timeline lives on until tear-down.
    std::vector<TSpurControlView*> FTracks;
    // The visible window; no width (and so no zoom) unless a test sets one.
    int64_t FViewPosition = 0;
    int64_t FBereich = 0;
    TMehrSpurProjekt* FProjekt = nullptr;
    int64_t FLocator = 0;
    TSBMModus FMode = SBM_Normal;
};

// A sound output that does what it is told at once.
class TTabsMixer final : public TMediaWaveMixer {
public:
    bool Enabled() const override { return true; }
    // The requested and the actual status are one field, so a change is complete as soon as
    // SetStatus returns and there is no state in between to wait for.
    TMediaStatus RequestedStatus() const override { return FStatus; }
    TMediaStatus ActualStatus() const override { return FStatus; }
    void SetStatus(TMediaStatus Value) override { FStatus = Value; }
    // The position moves only through SetPlayPosition. It does not advance while the status says
    // playing, which keeps results independent of time.
    int64_t GetPlayPosition() override { return FPosition; }
    void SetPlayPosition(int64_t Position) override { FPosition = Position; }
    int64_t UpdatePlayposition() override { return FPosition; }
    // Fixed at 1.0, while SetPlaybackRate ignores its value. A test that checks rates has to watch
    // the call itself, for example through a hook, and not read it back here.
    double PlaybackRate() const override { return 1.0; }
    void SetPlaybackRate(double) override {}
    int32_t Volume() const override { return FVolume; }
    void SetVolume(int32_t V) override { FVolume = V; }
    int32_t SampleRate() const override { return 48000; }
    void ForceStreamsUpdate() override {}
    void ReleaseSoundDevices() override {}
    QString GetInformations() override { return QStringLiteral("Errors: 0"); }
    TMediaStatus FStatus = msStopped;
    int64_t FPosition = 0;
    int32_t FVolume = 100;
};

class TTabsMediaFactory final : public TMediaManagerFactory {
public:
    // Each call returns a new mixer owned by the caller. The sound manager argument is not used,
    // so no real device is touched.
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager*) override {
        return std::make_unique<TTabsMixer>();
    }
};

// A plain function, as SetMehrSpurControlFactory takes its address. The raw pointer is not leaked,
// since TabSheet becomes the parent and deletes the timeline.
inline TMehrSpurControlView* FakeTimelineFactory(QWidget* TabSheet) {
    return new TFakeTimeline(TabSheet);
}

// The real main window, shown, over a media manager without its worker, the
// project list and the fake timeline; OpenProject opens an empty show in it.
class TMainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWindowFramework();
        // These flags are global to the process and may still hold what an earlier test left, so
        // they are set explicitly to those of a program that has started and is active.
        ApplicationInactive.store(false);
        ApplicationTerminating.store(false);
        StartupFinished.store(true);
        // One access manager serves both the command lists and playback.
        SetCommandListAccessManagerForTesting(&Access);
        SetPlaybackAccessManagerForTesting(&Access);
        RegisterCommandClasses();
        RegisterMoreClasses();
        TGlobalMediaManagerOptions options;
        // Without the worker, media work is not done on a second thread while a test looks at the
        // state.
        options.StartWorkerThread = false;
        options.Factory = &MediaFactory;
        Media = std::make_unique<TGlobalMediaManager>(true, options);
        SetGlobalMediaManager(Media.get());
        List = std::make_unique<TGlobalMehrspurProjektDateiManager>();
        SetGlobalMehrspurProjektDateiManager(List.get());
        SetShowModelServices(&Services);
        // Has to be set before a project is opened, or the sheet would not get a TFakeTimeline and
        // OpenProject would return null.
        SetMehrSpurControlFactory(&FakeTimelineFactory);
        Main = std::make_unique<TFormMehrspurEditor>();
        Main->show();
    }
    void TearDown() override {
        // The window goes first, while the managers and services it uses still exist. After that
        // each global pointer is cleared before its object is destroyed, so no global points to a
        // dead object at any time.
        Main.reset();
        SetMehrSpurControlFactory(nullptr);
        SetShowModelServices(nullptr);
        SetGlobalMehrspurProjektDateiManager(nullptr);
        List.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        StartupFinished.store(false);
    }
    // Command classes a test adds before the window is made.
    virtual void RegisterMoreClasses() {}
    // Returns null if the sheet does not open, if no timeline is assigned, or if the timeline is
    // not the fake one. Callers have to check the result before using it.
    TFakeTimeline* OpenProject() {
        const QString name = Temp.path() + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        if (!Main->Sheet_Open(name, true))
            return nullptr;
        TMehrSpurControlView* c = nullptr;
        return Main->AssignedMehrSpurControl(c) ? dynamic_cast<TFakeTimeline*>(c) : nullptr;
    }

    // Members are destroyed in reverse order, so the objects handed out by address here outlive
    // the media manager, the list and the window even if TearDown did not reset them.
    TSyncThreadAccessManager Access;
    TTabsMediaFactory MediaFactory;
    QTemporaryDir Temp;
    TMainWindowShowModelServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    std::unique_ptr<TFormMehrspurEditor> Main;
};

} // namespace marlith::editortest
