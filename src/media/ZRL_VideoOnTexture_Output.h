#pragma once

// The texture side of a video player: the destination textures it draws
// into (render objects' images, loop players), the frame blender's one or
// two back buffers that hold the frames to show, and the drawing of those
// back buffers into every destination, one frame as it is or two blended by
// the stream position.
//
// Everything that touches the render device runs on the render thread (its
// context current): destinations and back buffers may be set from any
// thread, their device objects are made at the next draw and released at
// the next draw or when the output ends on a thread with a context.

#include "core/Globale_Definitionen_AccessSection.h"
#include "core/ZRL_Sync.h"
#include "media/ZRL_VideoSampleData.h"
#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TZRL_ShaderRendering_EffectTechnique;

// A pre-transformed vertex: screen position in pixels of the destination,
// colours, one texture coordinate (32 bytes).
struct TZRL_VideoVertex {
    float X = 0, Y = 0, Z = 0, RHW = 0;
    uint32_t Diffuse = 0xFFFFFFFF, Specular = 0;
    float TU = 0, TV = 0;
};
static_assert(sizeof(TZRL_VideoVertex) == 32);

struct TZRL_VideoDestinationRenderData {
    gl::TTextureHandle DestTexture[2]; // 0: the caller's texture, 1: right eye
    bool OwnsRightEye = false;
    gl::TTextureDesc DestDescr;
    gl::TRect DestRect; // the part of the destination that receives the video
    gl::TViewport Viewport;
    TZRL_VideoVertex Vertexes[4];
    gl::TBufferHandle VertexBuffer;
    bool StateBlockReady = false;
    uint8_t LastBlendColorByte = 255;
    bool DontStretchToExtents = false;
};

struct TZRL_VideoRTBackBufferData {
    gl::TTextureHandle Texture[2];
    gl::TTextureDesc Descr;
    gl::TRect DestRect;
    bool HasData = false;
    int64_t FrameTime = 0;
};

// A frame is drawn only with a weight above this.
inline constexpr float ZRL_VideoBlendDrawThreshold = 1.1920929e-07f;

// The destination rectangle of a video V in a W x H texture when set as the
// only destination, and when added to the others (Add knows no video when
// HasVideo is false).
gl::TRect ZRL_SetDestTextureRect(const gl::TRect& V, int32_t W, int32_t H, bool DontStretchToTextureExtents);
gl::TRect ZRL_AddDestTextureRect(const gl::TRect& V, bool HasVideo, int32_t W, int32_t H,
                                 bool DontStretchToTextureExtents);
// The video-source effect's conversion method for a connected video format
// (a FOURCC for YUV), the back buffers' format and the format's name.
int32_t ZRL_VideoSourceMethod(D3DFORMAT VideoFormat, D3DFORMAT BackBufferFormat, const QString& FormatDesc);
// "0.75[1.00]": the blend factor of back buffer 0 and the master factor.
QString ZRL_FadeFactorInfoStr(float Factor, float Blendfactor);

class TZRL_ShaderRendering_EffectTechnique;
// Draws the video-source effect once with each of its programs (a frame at
// its full weight, two frames blended) from two small frames of planar
// 4:2:0 in luminance textures into a texture of DestinationFormat, on the
// calling thread's context, as a clip's frames are drawn: the sizes are no
// powers of two, as a clip's are not. A driver that builds a program's code
// at its first draw does so here. False when the effect is not made yet or
// a draw failed.
bool ZRL_RehearseVideoSourceEffect(const std::shared_ptr<gl::TRenderDevice>& Device,
                                   TZRL_ShaderRendering_EffectTechnique& Effect, D3DFORMAT DestinationFormat);

// Adds a piece to a player's information text: the piece becomes the whole
// text with Reset, when it holds a line feed or when the text has grown
// beyond 1000 characters.
void ZRL_AddToVideoInfoStr(QString& Text, const QString& Infos, bool Reset);

// What the output needs of the player and renderer around it.
class IZRL_VideoTextureOutputHost {
public:
    virtual ~IZRL_VideoTextureOutputHost() = default;
    virtual std::shared_ptr<gl::TRenderDevice> OutputDevice() = 0;
    // The video rectangle of the source's stream infos; false without.
    virtual bool OutputVideoRect(gl::TRect& Rect) {
        (void)Rect;
        return false;
    }
    virtual TZRL_ShaderRendering_EffectTechnique* OutputVideoSourceEffect() { return nullptr; }
    virtual bool OutputInfoMode() { return false; }
    virtual float OutputRefreshIntervalMS() { return 1000.0f / 60.0f; }
    // The renderer draws frame by frame: a frame shows the video frame of
    // its position whole, never a blend towards the next one.
    virtual bool OutputFrameByFrame() { return false; }
    virtual void OutputAddToVideoInfoStr(const QString& Text) { (void)Text; }
    // The destinations must be cleared before the first draw of this
    // renderer frame (for an eye).
    virtual bool OutputClearFirst(int32_t Eye) {
        (void)Eye;
        return false;
    }
    // The right-eye texture a partner player shares for a destination.
    virtual gl::TTextureHandle OutputSharedRightEyeTexture(int32_t Index) {
        (void)Index;
        return {};
    }
};

class TZRL_VideoTextureOutput {
public:
    explicit TZRL_VideoTextureOutput(IZRL_VideoTextureOutputHost* Host, TZRLClock* Clock = nullptr);
    ~TZRL_VideoTextureOutput();
    TZRL_VideoTextureOutput(const TZRL_VideoTextureOutput&) = delete;
    TZRL_VideoTextureOutput& operator=(const TZRL_VideoTextureOutput&) = delete;

    // Destinations. A nil texture removes every destination and back buffer.
    HRESULT SetDestTexture(gl::TTextureHandle Value, bool DontStretchToTextureExtents);
    bool AddDestTexture(gl::TTextureHandle UsedTexture, bool DontStretchToTextureExtents);
    bool GetStereo3D_RightEyeTex(int32_t Index, gl::TTextureHandle& RightEyeTex);
    D3DFORMAT Tex0Format();
    int32_t DestinationCount();
    gl::TRect DestinationRect(int32_t Index);
    HRESULT CreateDestinationStateBlock(int32_t Index);
    // Draws Texture into destination Index weighted by Blendfactor: 1
    // replaces, less adds (after an optional clear).
    HRESULT DrawTextureToRenderTarget(gl::TTextureHandle Texture, int32_t Index, bool ClearDest, D3DCOLOR ClearColor,
                                      float Blendfactor, int32_t Eye);

    // Back buffers: one, two with the multibuffer engine; a picture of
    // Width x Height texels of Format, the video in VideoRect.
    HRESULT CheckCreateMBFrameBlenderTextures(D3DFORMAT Format, int32_t Width, int32_t Height,
                                              const gl::TRect& VideoRect, bool Multibuffer, bool Stereo);
    bool CheckHasFreeRTBackBufferData(int64_t ActualFrameTime);
    bool CheckPrepareNextRTBackBufferData(int64_t FrameStartTime);
    // Uploads a picture into back buffer 0 (keeping the frame at
    // FrameTimeToKeep), direct mode's single back buffer included.
    HRESULT PrepareNextRTBackBufferData(const TZRL_VideoSampleData& Source, const gl::TRect& SourceRect,
                                        int64_t ActualFrameTime, int64_t FrameTimeToKeep, gl::TRect& TargetRect);
    // The weight of back buffer 0 (back buffer 1 gets the rest) at the
    // cached stream position; sets the fade text.
    float FrameBlendFactor(float Blendfactor);
    void ShiftBlendPosition(int64_t& Position, int64_t Earlier, int64_t Later);
    HRESULT RenderVideoRTBackbuffersToDestTextures(const gl::TRect& SourceRect, float Blendfactor, bool FlipVertical);
    int32_t BackBufferCount();
    // Both back buffers exist and hold a frame.
    bool BackBuffersHoldData();
    TZRL_VideoRTBackBufferData BackBuffer(int32_t Index);
    QString FadeFactorInfosStr();

    // Drawing state the player keeps current.
    std::atomic<TZRL_FrameBlendingTechnique> FMultibuffer_FrameBlendingTechnique{fbtShiftedLinearBlend};
    std::atomic<int64_t> FCachedActualStreamPosition{0};
    std::atomic<int64_t> FVideoAvgRasterTimeFromMedia{400000};
    std::atomic<int64_t> FMultibuffer_FrameBlendShiftingTime{0};
    std::atomic<bool> FMultibuffer_NewFrameInBuffer{false};
    std::atomic<int64_t> FVideoRTBackBufferData_StartPosition_LastAdded{0};
    // The connected format (for the effect's method) and the decoders'
    // use of two full frames per sample.
    std::atomic<D3DFORMAT> FVideoFormat{0};
    QString FVideoSourceFormatDesc;
    std::atomic<bool> FUsingTwoEyes{false};
    // The texture-combining program failed to build: the fixed path draws
    // nothing and the effect path is used alone.
    TZRLMultiReadSingleWriteAccessSection FSurfaceAccessLock;
    // Reads of the surfaces skipped because the section was not had in time.
    int64_t SkippedSurfaceReads() const { return FSkippedSurfaceReads.load(); }

private:
    std::atomic<int64_t> FSkippedSurfaceReads{0};
    struct TDeviceObjects;
    bool EnsureDeviceObjects(gl::TRenderDevice& Device);
    void ReleaseDestinations();
    void ReleaseBackBuffers();
    void FlushReleases(gl::TRenderDevice& Device);
    HRESULT CreateDestinationVertexBuffer(gl::TRenderDevice& Device, TZRL_VideoDestinationRenderData& D);
    bool CreateBackBufferTextures(gl::TRenderDevice& Device);
    HRESULT UploadPicture(gl::TRenderDevice& Device, const TZRL_VideoSampleData& Source, gl::TTextureHandle Target,
                          const gl::TRect& SourceRect);
    HRESULT DrawWithEffect(gl::TRenderDevice& Device, TZRL_ShaderRendering_EffectTechnique& Effect, float Factor,
                           float Blendfactor, bool FlipVertical);

    IZRL_VideoTextureOutputHost* FHost;
    TZRLClock* FClock;
    std::vector<TZRL_VideoDestinationRenderData> FVideoDestinationRenderData;
    std::vector<TZRL_VideoRTBackBufferData> FVideoRTBackBufferData;
    bool FBackBuffersPending = false; // textures to be made at the next draw
    bool FStereo = false;
    // Device objects waiting for the render thread to release them.
    std::mutex FReleaseCS;
    std::vector<gl::TTextureHandle> FTexturesToRelease;
    std::vector<gl::TBufferHandle> FBuffersToRelease;
    std::unique_ptr<TDeviceObjects> FObjects;
    std::vector<uint8_t> FStaging;

    // Frame shifting.
    int32_t FMultibufferNumberOfRenderFramesWithinVideoFrame = 0;
    int64_t FCachedActualStreamPosition_Last_ForFrameShifting = 0;
    int64_t FCachedActualStreamPositionTickCount_ForFrameShifting = 0;
    int64_t FCachedActualStreamPositionTickCount_ForFrameShifting_Last = 0;
    double FCachedActualStreamSpeed_ForFrameShifting = 0, FCachedActualStreamSpeed_ForFrameShifting_Last = 0;
    std::mutex FInfoCS;
    QString FVideoRTFadeFactorInfosStr;
};

} // namespace marlith
