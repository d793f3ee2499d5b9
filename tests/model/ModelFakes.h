#pragma once

// Fake command classes, a fake timeline and a fake project for the show
// model's tests, and the fixture that gives every test a fresh manager.

#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace marlith::test {

// Track classes of the fakes.
TSpurControlClass FakeControlTrackClass();
TSpurControlClass FakeWaveTrackClass();
TSpurControlClass FakeObjectTrackClass();

// Kind 1: a command without channels and with a text and a number of its
// own; stands in for the control command (class ID 9), addresses 0..3.
class TFakeControlCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    QString FText;
    int32_t FNumber = 0;
    // Its writing throws, as one that runs out of memory does.
    bool FThrowOnWrite = false;
};

// Kind 2: a command with channels 0..7, a grid of 1000 and a volume and a
// curve mode of its own; stands in for the wave volume command (class ID 3),
// addresses 0..7.
enum TFakeCurve : uint8_t { fcLinear, fcLog, fcStep };
class TFakeVolumeCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    int64_t RasterWert() const override { return 1000; }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    double FVolume = 1.0;
    TFakeCurve FCurve = fcLinear;
};

// Stands in for the load-object command (class ID 13); no fields of its own.
class TFakeLoadObjectCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};

// Unregistered classes for the position tests: addresses 0..15.
class TPlainCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};
class TFixedDurationCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};
// Counts how often its start is read (the position searches read it).
class TCountingCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    int64_t GetMinPosition() const override {
        StartReads.fetch_add(1, std::memory_order_relaxed);
        return StartZeit();
    }
    static std::atomic<int64_t> StartReads;
};

class TFakeTrack : public TSpurControlView {
public:
    TFakeTrack(TSpurControlClass AClass, int32_t AAddress) : fClass(AClass), fAddress(AAddress) {}
    TSpurControlClass SpurControlClass() const override { return fClass; }
    int32_t Address() const override { return fAddress; }
    void Enable_Track(bool Value) override { Enabled = Value; }
    bool Enabled = false;

private:
    TSpurControlClass fClass;
    int32_t fAddress;
};

// Records what the show model asks of the timeline.
class TFakeTimeline : public TMehrSpurControlView {
public:
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t,
                                                TCommandClass) override {
        ++AreaRepaints;
    }
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override { ++TrackRepaints; }
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {
        ++DeferredRepaints;
    }
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                             bool CreateIfNotExist) override;
    TSpurControlView* AddTrack(int32_t Nr, TSpurControlClass SpurClass, bool ScrollIn,
                               bool EnableTrack) override;
    void SetActualSpurControl(TSpurControlView* Track) override { ActualTrack = Track; }
    bool Visible() const override { return fVisible; }
    void SetVisible(bool Value) override { fVisible = Value; }
    void RelayoutTrackPanels() override { ++Relayouts; }

    std::vector<std::unique_ptr<TFakeTrack>> Tracks;
    TSpurControlView* ActualTrack = nullptr;
    std::atomic<int> AreaRepaints{0};
    std::atomic<int> TrackRepaints{0};
    std::atomic<int> DeferredRepaints{0};
    int Relayouts = 0;

private:
    bool fVisible = true;
};

class TFakeProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/test.mp"); }
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    // Records every undo step as "before|after[ deleted]: " + text.
    void UndoManager_Merken(const QString& Infos, bool IsBeforeAction, bool /*SetDirty*/,
                            bool SaveAsDeleted) override {
        UndoSteps.append((IsBeforeAction ? QStringLiteral("before") : QStringLiteral("after")) +
                         (SaveAsDeleted ? QStringLiteral(" deleted") : QString()) + QStringLiteral(": ") +
                         Infos);
    }
    void CheckProjectLength(bool /*UpdateAnyway*/) override { ++LengthChecks; }
    bool IsLoadingCommands() const override { return LoadingCommands; }
    TMehrSpurControlView* Timeline = nullptr;
    QStringList UndoSteps;
    int LengthChecks = 0;
    bool LoadingCommands = false;
};

class TFakeServices : public TShowModelServices {
public:
    bool IsProjectLoading() const override { return ProjectLoading; }
    int64_t SampleToPosition(int64_t Sample, int32_t SampleRate) const override {
        // A mixer at 48000 Hz.
        return Sample * 10000000 / (SampleRate > 0 ? SampleRate : 48000);
    }
    void SetGroupActionDisplay(const QString& Caption, const QString& Hint, int ImageIndex) override {
        GroupCaption = Caption;
        GroupHint = Hint;
        GroupImage = ImageIndex;
    }
    TModifierKeys ModifierKeys() const override { return Keys; }
    bool SingleModeActive() const override { return SingleMode; }
    bool SingleModeChecked() const override { return SingleMode; }
    void SetSingleModeChecked(bool Value) override {
        SingleMode = Value;
        ++SingleModeChanges;
    }
    bool SnapModeChecked() const override { return SnapMode; }
    bool XFineModeChecked() const override { return XFineMode; }
    bool IsMacroLoading() const override { return MacroLoading; }
    TMehrSpurControlView* MediaManagerMehrSpurControl() const override { return MediaTimeline; }
    bool ProjectLoading = false;
    // The injected key state and main-window modes.
    TModifierKeys Keys;
    bool SingleMode = false;
    int SingleModeChanges = 0;
    bool SnapMode = false;
    bool XFineMode = false;
    bool MacroLoading = false;
    TMehrSpurControlView* MediaTimeline = nullptr;
    QString GroupCaption;
    QString GroupHint;
    int GroupImage = -1;
};

// The access manager the model tests run on (one per test process).
TSyncThreadAccessManager& TestAccessManager();

// Registers the fakes with a fresh registry.
void RegisterFakeCommandClasses();

class TModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A command of class T at address Address, with start and duration.
    template <class T> T* Add(int64_t Start, int64_t Dauer, int32_t Address = 0) {
        T* c = NewCommand<T>(Manager.get());
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    TCommandList* ListOf(TCommandClass Class, int32_t Address = 0) {
        return Manager->GetCommandList(Class, Address, false);
    }

    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
};

// Log lines written since the mark (the in-memory log of the process).
class TLogMark {
public:
    TLogMark();
    QString Since() const;

private:
    int fLines = 0;
};

} // namespace marlith::test
