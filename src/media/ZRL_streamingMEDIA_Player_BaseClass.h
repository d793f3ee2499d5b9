#pragma once

// The common base of every thread that plays one media description through
// its own pipeline: the video-on-texture player and the audio stream reader.
// The rest of the streaming media layer talks to a player through this
// interface without knowing its kind. The operations a player kind does not
// fill answer safely (E_NOTIMPL, false, nothing) instead of failing.

#include "core/Globale_Typen.h"
#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstPlatform.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace marlith {

// A state change that has not completed yet (the players' and readers' pipelines
// answer it while they preroll).
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HRESULT(0x00040237);

class TZRL_StreamingMediaDataObject_Base;

// The pipeline's clock (a GstClock*), held by the program.
using TZRL_ReferenceClock = std::shared_ptr<void>;

class TZRL_streamingMEDIA_Player_BaseClass {
public:
    explicit TZRL_streamingMEDIA_Player_BaseClass(const QString& PlayerName);
    // A derived class stops its thread (Terminate, WaitFor) in its own
    // destructor, while its members still exist.
    virtual ~TZRL_streamingMEDIA_Player_BaseClass();
    TZRL_streamingMEDIA_Player_BaseClass(const TZRL_streamingMEDIA_Player_BaseClass&) = delete;
    TZRL_streamingMEDIA_Player_BaseClass& operator=(const TZRL_streamingMEDIA_Player_BaseClass&) = delete;

    // ----- the thread -----
    // Starts Execute on its own thread (once).
    void Start();
    // Asks Execute to end; it polls Terminated.
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Joins the thread; true when it ended (or never ran).
    bool WaitFor();
    bool Started() const { return FThread.joinable(); }

    QString PlayerName() const {
        std::lock_guard lock(FPlayerNameCS);
        return FPlayerName;
    }
    TZRL_ReferenceClock ReferenceClock() const { return std::atomic_load(&FReferenceClock); }
    void SetReferenceClock(TZRL_ReferenceClock Value) { std::atomic_store(&FReferenceClock, std::move(Value)); }
    TZRL_StreamingMediaDataObject_Base* AssignedStreamingMediaDataObject() const { return FAssigned_StreamingMediaDataObject.load(); }
    TZRL_StreamingMediaDataObject_Base* Own_StreamingMediaDataObject() const { return FOwn_StreamingMediaDataObject.load(); }

    // ----- what the pipeline build and the teardown read -----
    virtual bool GetEnabled() { return false; }
    virtual bool GetVideoBottomUp() { return false; }
    virtual gst::TPipeline* GetGraph() { return nullptr; }
    // The player's own video sink ("KTR ZRL_VideoRenderer") and its pad.
    virtual gst::TElementPtr GetVideoRenderfilter() { return nullptr; }
    virtual gst::TPadPtr GetVideoRenderfilterPin() { return nullptr; }
    // The player's own audio sink ("KTR AudioRenderer") and its pad.
    virtual gst::TElementPtr GetAudioRenderfilter() { return nullptr; }
    virtual gst::TPadPtr GetAudioRenderfilterPin() { return nullptr; }
    // The source the build added, kept by the player.
    virtual gst::TElementPtr GetSource() { return nullptr; }
    virtual void SetSource(const gst::TElementPtr& /*Value*/) {}

    // ----- what descriptions, configurations and managers call -----
    // Assigns a description from outside; a different one is picked up.
    virtual void SetAssignedStreamingMediaDataObject(TZRL_StreamingMediaDataObject_Base* /*aObject*/) {}
    // Removes the pipeline's clock (true) or gives it the default one.
    virtual HRESULT Check_ReferenceClock(bool /*RemoveClock*/) { return E_NOTIMPL; }
    // Takes the data over again (nullptr: first drops the assigned one).
    virtual void ForcePlayerDataUpdate(TZRL_StreamingMediaDataObject_Base* /*SourceStreamingMediaObject*/) {}
    // Signals the thread that its description changed; returns at once.
    virtual void TriggerUpdateStreamingMediaDataObject() {}
    // Waits at most TimeOut ms until the player has the latest data.
    virtual bool WaitForMediaDataUpdtodateEvent(uint32_t /*TimeOut*/) { return false; }
    // Holds the assigned description steady for another thread.
    virtual void Assigned_StreamingMediaDataObject_Lock() {}
    virtual void Assigned_StreamingMediaDataObject_UnLock() {}
    virtual void ForceResync(bool /*ResetMerkers*/) {}
    // Adapts the video back buffers to a destination size and format.
    virtual bool AdjustVideoBackBufferData(const TRect& /*DestRect*/, int32_t /*Format*/) { return false; }

protected:
    void SetPlayerName(const QString& Value) {
        std::lock_guard lock(FPlayerNameCS);
        FPlayerName = Value;
    }
    // The thread body.
    virtual void Execute() = 0;
    void SetOwn_StreamingMediaDataObject(TZRL_StreamingMediaDataObject_Base* Value) { FOwn_StreamingMediaDataObject.store(Value); }
    void SetAssigned_StreamingMediaDataObject(TZRL_StreamingMediaDataObject_Base* Value) {
        FAssigned_StreamingMediaDataObject.store(Value);
    }

private:
    std::atomic<TZRL_StreamingMediaDataObject_Base*> FOwn_StreamingMediaDataObject{nullptr};
    std::atomic<TZRL_StreamingMediaDataObject_Base*> FAssigned_StreamingMediaDataObject{nullptr};
    TZRL_ReferenceClock FReferenceClock;
    mutable std::mutex FPlayerNameCS;
    QString FPlayerName;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

} // namespace marlith
