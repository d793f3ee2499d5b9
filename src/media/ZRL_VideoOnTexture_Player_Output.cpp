// The texture side of a video player: its destinations, the back buffers
// its frames go into, its information texts, and what the render filter asks
// of it while timing and drawing frames.

#include "media/ZRL_DSWMFStreamingSource.h"
#include "media/ZRL_VideoOnTexture_Player.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "media/ZRL_MediaStreamInfos.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace marlith {

// ---------------------------------------------------------------------------
// Destinations

HRESULT TZRL_VideoOnTexture_Player::SetDestTexture(gl::TTextureHandle Value, bool DontStretchToTextureExtents) {
    const HRESULT r = FTextureOutput->SetDestTexture(Value, DontStretchToTextureExtents);
    // Every clear drops the back buffers too; the next frame makes them anew.
    FBackBufferFormat = 0;
    return r;
}

bool TZRL_VideoOnTexture_Player::AddDestTexture(gl::TTextureHandle UsedTexture, bool DontStretchToTextureExtents) {
    return FTextureOutput->AddDestTexture(UsedTexture, DontStretchToTextureExtents);
}

bool TZRL_VideoOnTexture_Player::GetStereo3D_RightEyeTex(int32_t Index, gl::TTextureHandle& RightEyeTex) {
    return FTextureOutput->GetStereo3D_RightEyeTex(Index, RightEyeTex);
}

bool TZRL_VideoOnTexture_Player::Ready() {
    return GetEnabled() && FPlayerLoaded && FStartUpSequenceDone && !FNeedsVideoReLoad && FFilterState != State_Stopped &&
           FStatus != msClosed && FPlayerReadyAndLoadedEvent.IsSet();
}

TZRL_VideoTextureOutput* TZRL_VideoOnTexture_Player::VideoTextureOutput() {
    TZRL_VideoRenderFilter* filter = FZRL_VideoRenderer.get();
    if (!filter)
        return FTextureOutput.get();
    // The back buffers follow the connected format: made anew when it or the
    // engine changed.
    const TZRL_VideoRendererInputPinConnectionData c = filter->InputPinConnectionData();
    const bool multibuffer = filter->UseMultibufferEngine();
    if (c.FVideoTextureFormat && c.FVideoTextureWidth > 0 &&
        (c.FVideoTextureFormat != FBackBufferFormat || c.FVideoTextureWidth != FBackBufferWidth ||
         c.FVideoTextureHeight != FBackBufferHeight || multibuffer != FBackBufferMultibuffer ||
         FTextureOutput->BackBufferCount() == 0)) {
        // The staging image's rows: planar 4:2:0 kept in a luminance texture
        // takes half the height again.
        const gl::TRect rect{c.FVideoSourceRect.left(), c.FVideoSourceRect.top(), c.FVideoSourceRect.right() + 1,
                             c.FVideoSourceRect.bottom() + 1};
        if (FTextureOutput->CheckCreateMBFrameBlenderTextures(c.FVideoTextureFormat, c.FVideoTextureWidth,
                                                              c.FVideoTextureHeight, rect, multibuffer, false) == S_OK) {
            FBackBufferFormat = c.FVideoTextureFormat;
            FBackBufferWidth = c.FVideoTextureWidth;
            FBackBufferHeight = c.FVideoTextureHeight;
            FBackBufferMultibuffer = multibuffer;
        }
        FTextureOutput->FVideoSourceFormatDesc = c.FVideoSourceFormatDesc;
    }
    FTextureOutput->FMultibuffer_FrameBlendingTechnique = FMultibuffer_FrameBlendingTechnique.load();
    FTextureOutput->FVideoAvgRasterTimeFromMedia = FVideoAvgRasterTimeFromMedia;
    return FTextureOutput.get();
}

std::shared_ptr<TZRL_VideoSampleData> TZRL_VideoOnTexture_Player::TakeBackBufferPendingUpload() {
    std::lock_guard lock(FPendingUploadCS);
    return std::move(FPendingUpload);
}

bool TZRL_VideoOnTexture_Player::HasBackBufferPendingUpload() {
    std::lock_guard lock(FPendingUploadCS);
    return FPendingUpload != nullptr;
}

// ---------------------------------------------------------------------------
// Information texts

void TZRL_VideoOnTexture_Player::SetRenderInfoStr(const QString& Text) {
    // Written by the render thread, read by the manager's text under the
    // same lock.
    std::lock_guard lock(FVideoInfoStr_CS);
    FRenderInfoStr = Text;
}

QString TZRL_VideoOnTexture_Player::RenderInfoStr() const {
    std::lock_guard lock(FVideoInfoStr_CS);
    return FRenderInfoStr;
}

QString TZRL_VideoOnTexture_Player::GetVideoInfoStr() {
    QString text;
    {
        std::lock_guard lock(FVideoInfoStr_CS);
        text = FRenderInfoStr + QStringLiteral("\r\n ") + FVideoInfoStr;
    }
    if (FFilterState == State_Stopped)
        return text;
    if (FPlayerLoaded) {
        if (FZRL_VideoRenderer)
            text += FZRL_VideoRenderer->NextFrameDistanceInfoStr();
        const int64_t position = FScene ? FScene->GetPlayPosition() / ZRL_RefTimePerMS : 0;
        const int64_t start = FCurrentStartPos / ZRL_RefTimePerMS;
        if (!FUseMultibufferEngine && position < start)
            text += QStringLiteral(" (Start in ") + IntToStrGrouped(int(std::min<int64_t>(start - position, INT_MAX))) +
                    QStringLiteral("ms)");
    }
    // A source read over the network tells how much of its file has come.
    int64_t total = 0, current = 0;
    if (GetEnabled() && gst::SourceQueryDownloadProgress(GetSource(), total, current))
        text += QStringLiteral("\r\n  Download status: ") + QString::number(current / 1024) + QStringLiteral("Kb of ") +
                QString::number(total / 1024) + QStringLiteral("Kb total");
    // The program's stream source tells how far it has buffered.
    if (const auto url = TZRL_WMFStreamingSourceFilter::Of(GetSource()))
        text += url->ActualInfos();
    return text;
}

QString TZRL_VideoOnTexture_Player::FrameBlendingTechniqueName() const {
    static const char* const names[] = {"Linear",     "Shifted linear", "Full frame once (linear)", "Sine",
                                        "Shifted sine", "Full frame once (sine)", "No blend"};
    const auto t = size_t(FMultibuffer_FrameBlendingTechnique.load());
    return t < std::size(names) ? QString::fromLatin1(names[t]) : QString();
}

// ---------------------------------------------------------------------------
// What the filter asks while timing frames

double TZRL_VideoOnTexture_Player::CachedActualStreamSpeed() const {
    std::lock_guard lock(FCalcActualPositionCS);
    return FCachedStream.Speed;
}

bool TZRL_VideoOnTexture_Player::IsCurrentlySyncedPlayer() const {
    return FVideoObjectsManager && FVideoObjectsManager->FCurrentlySyncedPlayerID.load() == FID;
}

void TZRL_VideoOnTexture_Player::SetCurrentlySyncedPlayer() {
    if (FVideoObjectsManager)
        FVideoObjectsManager->FCurrentlySyncedPlayerID = FID;
}

void TZRL_VideoOnTexture_Player::DescriptionRange(int64_t& StartPos, int64_t& EndPos) const {
    StartPos = FOwn ? FOwn->StartPos() : 0;
    EndPos = FOwn ? FOwn->EndPos() : 0;
}

void TZRL_VideoOnTexture_Player::ForceCheckWaitForRenderTime() {
    if (TZRL_VideoRenderFilter* f = FZRL_VideoRenderer.get()) {
        f->ResetIsInSync(true);
        f->ForceCheckWaitForRenderTime();
    }
}

// ---------------------------------------------------------------------------
// The texture output's host

std::shared_ptr<gl::TRenderDevice> TZRL_VideoOnTexture_Player::OutputDevice() {
    return FRenderer ? FRenderer->RenderDevice() : nullptr;
}

bool TZRL_VideoOnTexture_Player::OutputVideoRect(gl::TRect& Rect) {
    TZRL_MediaStreamInfos* video = SelectedVideoStream();
    if (!video)
        return false;
    const TRect r = video->VideoRect();
    Rect = {r.Left, r.Top, r.Right, r.Bottom};
    return true;
}

TZRL_ShaderRendering_EffectTechnique* TZRL_VideoOnTexture_Player::OutputVideoSourceEffect() {
    return FRenderer ? FRenderer->VideoSourceRendererEffect() : nullptr;
}

float TZRL_VideoOnTexture_Player::OutputRefreshIntervalMS() {
    return FRenderer ? FRenderer->CurrentRefreshIntervalMS() : 1000.0f / 60.0f;
}

bool TZRL_VideoOnTexture_Player::OutputClearFirst(int32_t Eye) {
    (void)Eye;
    // The two players of a loop player draw into the same textures: only
    // the first of them to draw in a frame pass clears them (the frame pass
    // keeps the loop player's flag set until one of them has drawn), so the
    // second adds its share of a crossfade to the first's.
    if (FParent_AV_LoopAndPlaylist_Player.load()) {
        const std::atomic<bool>* flag = FRenderFramesNeedsClearingPTR.load();
        return flag && flag->load();
    }
    return FRenderer && FRenderer->RenderFramesNeedsClearing();
}

} // namespace marlith
