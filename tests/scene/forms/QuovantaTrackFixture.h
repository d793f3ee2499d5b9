/*
 * Builds the world the track tests run in and tears it down again. SetUp installs the access
 * manager and the class registrations, creates the command lists over the recording project, then
 * a timeline on a hidden-platform-independent parent widget with its two tracks, and last sets the
 * visible range so that pixel positions can be computed. Derived fixtures call the base SetUp
 * first and the base TearDown last, since they work on the tracks made here. The media manager
 * comes into being only when a test asks for fade and show times.
 */
#pragma once

// A real timeline (offscreen) holding one Quovanta global and one object
// track over a command-list manager of their own; the project records the
// undo steps the tracks ask for.

#include "TimelineFixture.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace marlith::test {

namespace qtracktest {

class TTrackProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/scene.mp"); }
    // Null until SetUp has created the timeline and stored it here.
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    // Each step as its text, once per begin and end pair.
    void UndoManager_Merken(const QString& Infos, bool IsBeforeAction, bool, bool) override {
        if (IsBeforeAction)
            UndoSteps << Infos;
    }
    void SetFileDirty(bool Value) override { Dirty = Value; }
    TMehrSpurControlView* Timeline = nullptr;
    QStringList UndoSteps;
    bool Dirty = false;
};

} // namespace qtracktest
using namespace qtracktest;

class QuovantaTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        RegisterCommandClasses();
        RegisterQuovantaSpurControlClasses();
        RegisterQuovantaCommandClasses();
        Manager = std::make_unique<TCommandListmanager>(&Project);
        SetMehrSpurControlHost(&Host);
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 900);
        // Owned by Sheet as its Qt parent, so it is never deleted directly; the pointer kept in
        // Project dies with Sheet too.
        Timeline = new TMehrSpurControl(Sheet.get());
        Timeline->SetCommandListManager(Manager.get());
        Project.Timeline = Timeline;
        Global = Timeline->AddTrack(-1, QuovantaGlobalSpurControlClass(), false, false);
        Object = Timeline->AddTrack(-1, QuovantaObjectSpurControlClass(), false, false);
        Sheet->show();
        QApplication::processEvents();
        // Positions count units of 100 ns: the limit is 100000 s and the visible range 10 s. The
        // scale is calculated after the range is set, because it follows from range and width.
        Timeline->Range().SetMaxPosition(1000000000000);
        Timeline->SetPositionBereich(0, 100000000);
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(10000);
    }
    void TearDown() override {
        // Unregistered before it is destroyed, so the global pointer never dangles.
        SetGlobalMediaManager(nullptr);
        Media.reset();
        // Takes the timeline and its tracks along while the command lists they point to still
        // exist.
        Sheet.reset();
        Manager.reset();
        SetMehrSpurControlHost(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        RegisterCommandClasses();
    }

    // Compares by identity; -1 means the track is not in the timeline.
    int32_t PanelOf(const TCustomSpurControl* Track) const {
        for (int32_t i = 0; i < Timeline->GetTrackCount(); ++i)
            if (Timeline->Tracks(i) == Track)
                return i;
        return -1;
    }

    TSyncThreadAccessManager AccessManager;
    TTrackProject Project;
    TMehrSpurControlHost Host;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    TSpurControlView* Global = nullptr;
    TSpurControlView* Object = nullptr;
    // Declared before Media, which keeps a pointer to it through its options.
    TMediaManagerFactory NoDevices;
    std::unique_ptr<TGlobalMediaManager> Media;

    // A media manager without devices whose project settings give the
    // automatic fade and show times in ms.
    void UseTimes(int64_t FadeMS, int64_t ShowMS) {
        // Later calls in one test keep the manager and change only the times.
        if (!Media) {
            TGlobalMediaManagerOptions options;
            options.StartWorkerThread = false;
            options.Factory = &NoDevices;
            Media = std::make_unique<TGlobalMediaManager>(false, options);
            SetGlobalMediaManager(Media.get());
        }
        // Changing a copy leaves the other settings as they were. With 1000 and 3000 a dropped
        // picture lasts 2 * 1000 + 3000 = 5000 ms.
        TProjectSettings settings = Media->ProjectSettingsCopy();
        settings.ACC_ImageFadeTime = FadeMS;
        settings.ACC_ImageShowTime = ShowMS;
        Media->SetProjectSettings(settings);
    }
};

} // namespace marlith::test
