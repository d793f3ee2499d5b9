#pragma once

// The fakes of the project tests: a multitrack timeline with three track
// classes that store keys of their own, services that record what the
// project asks of the main window, and the fixture that gives each test the
// lock, the command and track classes, a media manager and a project.

#include "ModelFakes.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>
#include <vector>

namespace marlith::test {

// A track of the fake timeline: its address, height and one key of its
// class ("Comment" on control tracks, "Volume" on wave tracks, "ObjectName"
// on object tracks).
class TFakeProjektTrack final : public TSpurControlView {
public:
    explicit TFakeProjektTrack(TSpurControlClass AClass);
    TSpurControlClass SpurControlClass() const override { return FClass; }
    int32_t Address() const override { return FAddress; }
    void SetAddress(int32_t Value) override { FAddress = Value; }
    void Enable_Track(bool Value) override { FEnabled = Value; }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void SpurBearbeitungsModusChanged() override { ++FModeChanges; }
    void Calculate_SubTrackSettings(bool, bool) override { ++FSubTrackCalcs; }
    QString ExtraKey() const;

    TSpurControlClass FClass;
    int32_t FAddress = 0;
    int32_t FHeight = 40;
    bool FEnabled = false;
    QString FExtra;
    int FModeChanges = 0;
    int FSubTrackCalcs = 0;
};

class TFakeMehrSpurControl final : public TMehrSpurControlView, public TMediaMehrSpurControl {
public:
    TFakeMehrSpurControl();

    // ----- the commands' view -----
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t,
                                                TCommandClass) override {}
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void NeedsUpdateBothScrollbars(bool) override { ++FScrollbarUpdates; }
    void ContainsSelectedCommandsUpdate() override {}
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                             bool CreateIfNotExist) override;
    TSpurControlView* AddTrack(int32_t Nr, TSpurControlClass SpurClass, bool ScrollIn,
                               bool EnableTrack) override;
    void SetActualSpurControl(TSpurControlView*) override {}
    bool Visible() const override { return FVisible; }
    void SetVisible(bool Value) override { FVisible = Value; }
    void RelayoutTrackPanels() override {}

    // ----- the project's view -----
    TMehrSpurProjekt* MehrSpurProjekt() const override { return FProjekt; }
    TProjektSettingsClass* ProjektSettings() const override { return FSettings.get(); }
    int32_t GetTrackCount() const override { return static_cast<int32_t>(FTracks.size()); }
    TSpurControlView* GetTrack(int32_t Index) const override;
    TSpurControlView* CreateAndAddTrack(int32_t Nr, const QString& SpurControlClassName,
                                        const QString& Section, TSectionItemDatei& ZielDatei, bool ScrollIn,
                                        bool EnableTrack) override;
    int64_t AreaStart() const override { return FAreaStart; }
    void SetAreaStart(int64_t Value) override { FAreaStart = std::max<int64_t>(Value, 0); }
    int64_t AreaStop() const override { return FAreaStop; }
    void SetAreaStop(int64_t Value) override { FAreaStop = std::max<int64_t>(Value, 0); }
    int32_t HeaderPanelWidth() const override { return FHeaderPanelWidth; }
    void SetHeaderPanelWidth(int32_t Value) override { FHeaderPanelWidth = std::clamp(Value, 180, 400); }
    int32_t Height() const override { return FHeight; }
    void SetHeight(int32_t Value) override { FHeight = Value; }
    TSBMModus SpurBearbeitungsModus() const override { return FMode; }
    void SetSpurBearbeitungsModus(TSBMModus Value) override;
    int64_t ScrollBarMax() const override { return FScrollMax; }
    void SetScrollBarMax(int64_t Value) override { FScrollMax = std::max<int64_t>(Value, 1); }
    void SetScrollBarPosition(int64_t Value) override { FScrollPosition = Value; }
    void SetScrollBarBereich(int64_t Value) override { FScrollBereich = Value; }
    void SetScrollBarLocator(int64_t Value) override { FLocator = Value; }
    void AdjustScrollBar() override;
    void Invalidate_Tracks(bool, bool, const QRect*, bool) override { ++FTrackInvalidations; }
    void ResetUndoMerkerSelectedCommand() override { ++FUndoMerkerResets; }
    void CopyFromGMM() override;

    // ----- the media manager's view -----
    int64_t Locator() const override { return FLocator; }
    void SetLocator(int64_t Position) override { FLocator = Position; }
    TMediaProjekt* Projekt() const override { return FProjekt; }

    // The class of a creatable track name; nullptr for others.
    static TSpurControlClass ClassNamed(const QString& Name);

    TMehrSpurProjekt* FProjekt = nullptr;
    std::unique_ptr<TProjektSettingsClass> FSettings;
    std::vector<std::unique_ptr<TFakeProjektTrack>> FTracks;
    bool FVisible = true;
    int64_t FAreaStart = 0;
    int64_t FAreaStop = 0;
    int32_t FHeaderPanelWidth = 200;
    int32_t FHeight = 600;
    TSBMModus FMode = SBM_Normal;
    QStringList FPasswordsSeenWhenLocking;
    int64_t FScrollMax = 1;
    int64_t FScrollPosition = 0;
    int64_t FScrollBereich = 0;
    int64_t FLocator = 0;
    int FScrollbarUpdates = 0;
    int FTrackInvalidations = 0;
    int FUndoMerkerResets = 0;
    int FCopyFromGMM = 0;
};

// Records what the project asked of the main window and the other
// subsystems.
class TProjektFakeServices final : public TShowModelServices {
public:
    int64_t SampleToPosition(int64_t Sample, int32_t SampleRate) const override {
        return Sample * 10000000 / (SampleRate > 0 ? SampleRate : 48000);
    }
    bool MainWindowVisible() const override { return FMainWindowVisible; }
    bool UnattendedShutdown() const override { return FUnattended; }
    bool NETClientEnabled() const override { return FNetClient; }
    bool Rename_Sheet(const QString& OldName, const QString& NewName) override {
        FRenamedSheets.append(OldName + QStringLiteral(" -> ") + NewName);
        return FRenameSheetWorks;
    }
    void Sheet_Close(const QString& FileName) override { FClosedSheets.append(FileName); }
    void ProjektChanged_Action(TMehrSpurProjekt*) override { ++FChangedActions; }
    void WaveMixer_SetMutedForAddress(int32_t Address, bool Muted) override {
        FUnmuted.append(Muted ? -1 - Address : Address);
    }

    bool FMainWindowVisible = true;
    bool FUnattended = false;
    bool FNetClient = false;
    bool FRenameSheetWorks = true;
    QStringList FRenamedSheets;
    QStringList FClosedSheets;
    QList<int32_t> FUnmuted;
    int FChangedActions = 0;
};

// One section of a section text file as written: its name and its lines.
using TFileSection = QPair<QString, QStringList>;
// The sections of a file in file order (UTF-16 or 8-bit files).
QList<TFileSection> ReadFileSections(const QString& FileName);
// The keys of one section of the list ("" when the section is missing).
QString SectionValue(const QList<TFileSection>& Sections, const QString& Section, const QString& Key);

// Answers the new-project question (installed by the fixture).
struct TFakeNewMPAnswer {
    bool Confirm = true;
    TNewMPSettings Settings;
    int Asked = 0;
    // The program locks the asking thread held at the last question.
    int LocksHeldWhenAsked = -1;
};
TFakeNewMPAnswer& FakeNewMPAnswer();

// The project fixture: one access manager for the command-list and playback
// locks, the fake command and track classes, a media manager without worker
// thread, the fake services, and the program active.
class TProjektTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A project named FileName, bound to Timeline.
    std::unique_ptr<TMehrSpurProjekt> NewProjekt(const QString& FileName, TFakeMehrSpurControl& Control);
    // A folder of the test home for this test.
    QString Folder(const QString& Name);
    // The fixture file copied into Folder.
    QString CopyFixture(const QString& FixtureName, const QString& TargetFolder);

    TProjektFakeServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    TFakeMehrSpurControl Timeline;
    bool FWasInactive = true;
};

} // namespace marlith::test
