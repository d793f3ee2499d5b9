#pragma once

// The texts of the renderer's information layer: the device line (InfoStr),
// the loading and state lines (InfoStrLoading), the statistics
// (FInfos_StringHelper) and the head's heading. Each is built from a record
// of plain values, so the texts are checked without a device.

#include <QString>
#include <cstdint>

namespace marlith {

// Value with at least MinDigits digits (zeros in front) and a "." between
// every three digits: 5 with 3 -> "005", 1234567 with 7 -> "1.234.567".
QString ZRL_InfoCountText(int64_t Value, int MinDigits);
// Frame rate with three integer and two decimal digits ("059.94").
QString ZRL_InfoRateText(double Value);
// A number with "." as decimal point and Decimals decimals.
QString ZRL_InfoFixedText(double Value, int Decimals);
// Play position in ms as "H:MM:SS.mmm" (the fallback when the show gives
// no text of its own).
QString ZRL_PlayPositionText(int64_t PositionMS);

struct TZRL_InfoStatistics {
    int32_t Objects = 0, Triangles = 0, Textures = 0, Vertexbuffers = 0, Stateblocks = 0, CamerasOrViews = 0,
            Lights = 0, LitTriangles = 0, Masks = 0, Modifiers = 0, Normals = 0, Sorted = 0;
    QString DrawOrderList, RendertargetsSet, RendertargetsUnfilled, RendertargetsUncleared, RendertargetsBlurred;
    QString TexMemInfo, IdleFrequency, TimeForNextFrame, PrepareFrameTime;
    double AverageFPS = 0, MinFPS = 0, MaxFPS = 0;
    int32_t DrawingSceneUS = 0, DrawingSceneTotalUS = 0; // shown in ms
    bool RasterSync = false;
    int32_t RasterOffset = 0, ScanLine = 0;
    bool InVBlank = false;
};
QString ZRL_InfoStatisticsText(const TZRL_InfoStatistics& S);

struct TZRL_InfoDevice {
    QString RenderAPIName, AdapterName;
    bool AdapterAutomatic = true;
    bool Fullscreen = false;
    QString FullscreenModeText;           // fullscreen only
    int32_t BackbufferWidth = 0, BackbufferHeight = 0; // windowed
    QString DisplayModeText;
    int32_t RefreshRate = 0;
    int32_t UsedWidth = 0, UsedHeight = 0; // shown when it differs from the back buffer
    QString BackbufferTextureFormat;      // empty: no back-buffer texture
    QString MultisampleName;              // empty: no multisampling
    uint32_t MultisampleQuality = 0;
    bool VSyncOff = false;
    bool FullscreenMultihead = false;
    bool Curvilinear = false;
    QString NvAPIText;
    int32_t Brightness = 255;
    bool Multihead = false;
    float SoftedgeOffset = 0;
    int32_t CenterBrightness = 0;
    QString AspectText;                   // what follows "Aspect ratio: ("
};
QString ZRL_InfoDeviceText(const TZRL_InfoDevice& D);

struct TZRL_InfoLoading {
    QString LoadingTexture;
    int32_t ObjectsToLoad = 0, ToRelease = 0, ToCreate = 0, ToPrepare = 0;
    float BlendOutAlpha = 0;
    int32_t BlendOutDuration = 0;
    bool FreezeInProgress = false;
    int32_t FreezeMode = 0; // TZRL_RendererFreezeScreenMode
    int32_t FreezeFadeMS = 0, FreezeStandMS = 0;
    float FreezeFactor = 0;
    QString FreeCameras;
    int32_t UserCameraAddress = -1; // -1: no user-controlled free camera
};
QString ZRL_InfoLoadingText(const TZRL_InfoLoading& L);

} // namespace marlith
