/*
 * Drives the running renderer one frame at a time and copies each finished picture out of it. The
 * export run switches frame-by-frame mode on, sets a position and calls Release, then waits for
 * the frame, captures it, and sets the next position before releasing again. Each call fetches the
 * renderer anew, so without one the setters skip it and the wait and the capture return false.
 */
#include "export/AudioVideoExportFrames.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <algorithm>

namespace marlith {

TRendererExportFrameSource::TRendererExportFrameSource(bool ContentOnly, bool PreferBackbuffer)
    : FContentOnly(ContentOnly), FPreferBackbuffer(PreferBackbuffer) {}

bool TRendererExportFrameSource::Available() {
    return bool(RendererInstance());
}

void TRendererExportFrameSource::SetFrameByFrame(bool On) {
    if (const TZRL_RendererRef r = RendererInstance()) {
        // -1 means no export position; SetPlayPosition clamps to 0, so a requested position never
        // equals it.
        if (!On)
            r->FrameByFramePlayPosition.store(-1);
        r->SetWaitFor_UpdatedAndWaiting_Event(On);
    }
}

void TRendererExportFrameSource::SetPresenting(bool On) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->SetPresenting(On);
}

// The renderer's frames follow this position, not the media manager's: a
// jump of the media manager would move the wave mixer, whose offline mix the
// export reads block by block from where it left off.
void TRendererExportFrameSource::SetPlayPosition(int64_t Position) {
    if (const TZRL_RendererRef r = RendererInstance())
        r->FrameByFramePlayPosition.store(std::max<int64_t>(Position, 0));
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        if (TMediaQuovantaManager* q = gmm->QuovantaManager())
            q->SetPlayPosition(Position);
}

bool TRendererExportFrameSource::WaitForFrame(int TimeoutMS, int64_t& FrameNr, int64_t& Position, bool& Complete) {
    const TZRL_RendererRef r = RendererInstance();
    // On false the outputs keep the caller's values.
    if (!r || !r->WaitForRendererUpdated(TimeoutMS, false))
        return false;
    FrameNr = r->RenderFrameNr.load();
    // VideoStep takes a frame only if this equals the requested position exactly, which passes
    // over frames rendered for an earlier one.
    Position = r->FActualPlayPosition;
    Complete = r->FrameWillBeComplete;
    return true;
}

bool TRendererExportFrameSource::Capture(const QSize& Size, uint32_t Format, TAVExportFrame& Frame) {
    const TZRL_RendererRef r = RendererInstance();
    if (!r)
        return false;
    TZRL_D3D_Renderer::TZRL_CaptureImage image;
    // An empty image counts as failure even when the call succeeds; Frame is then untouched and
    // VideoStep tries again until its deadline.
    if (!r->GetCurrentRenderTargetData(image, Size, D3DFORMAT(Format), FContentOnly, FPreferBackbuffer, false) ||
        image.IsNil())
        return false;
    Frame.Data = std::move(image.Data);
    Frame.Pitch = int32_t(image.Pitch);
    Frame.Height = int32_t(image.Height);
    return true;
}

void TRendererExportFrameSource::Release() {
    if (const TZRL_RendererRef r = RendererInstance()) {
        // Reset comes first: afterwards it could wipe out the signal of a frame finished in
        // between.
        r->WaitForRendererUpdated_Reset();
        r->RendererUpdated();
    }
}

} // namespace marlith
