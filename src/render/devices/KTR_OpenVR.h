#pragma once

// TKTR_OpenVR_Manager: the renderer's one wrapper of the VR helper library.
// It loads the library (only from the configured full path), starts and
// ends the VR connection, keeps the headset's wanted eye size and the four
// eye matrices, submits the eye textures and hands on the runtime's events.
// Every operation holds the manager's access lock (re-entrant).

#include "render/devices/ZRL_D3D_Renderer.h"

#include <QString>
#include <array>
#include <cstdint>
#include <mutex>

namespace marlith {

// The full path of the VR helper library (empty: not configured, so VR
// cannot start). A bare name or relative path is refused when loading.
void SetKTR_OpenVR_LibraryPath(const QString& FullPath);
QString KTR_OpenVR_LibraryPath();

// Loads and unloads the library shared by all managers; Status is "OK" or
// the reason of the failure.
bool KTR_OpenVR_Dll_Load(QString& Status);
void KTR_OpenVR_Dll_Unload();
bool KTR_OpenVR_Dll_Loaded();

// The event names the idle action logs; empty for other types. Quit marks
// the types that end the VR connection.
QString KTR_OpenVR_EventName(uint32_t EventType, bool& Quit);

using TKTR_VRMatrix = std::array<float, 16>;

class TKTR_OpenVR_Manager final : public TZRL_RendererComponent {
public:
    explicit TKTR_OpenVR_Manager(TZRLClock* Clock = nullptr);
    ~TKTR_OpenVR_Manager() override;

    bool Active();
    // The value behind the library's error pointer; 1 without one.
    uint32_t KTR_OpenVR_InitError();
    bool OpenVRQuited();
    void SetOpenVRQuited(bool Value);
    bool Init_VR();
    bool Release_VR(bool SetQuited);
    bool ProcessMessages();
    bool ProcessMessage(uint32_t& EventType);
    bool UpdateWantedSize(uint32_t CompareToWidth, uint32_t CompareToHeight);
    bool UpdateEyeProjectionMatrixes(float NearPlane, float FarPlane);
    bool UpdateEyeViewMatrixes(bool Reset_UpdateEyeViewMatrixes_CalledForThisFrame,
                               const float* fPredictedSecondsToPhotonsFromNow);
    bool ResetEyeViewMatrixes();
    uint32_t SubmitEyes(uint32_t pLeftEyeTexture, uint32_t pRightEyeTexture);
    uint32_t SubmitEye(uint32_t pEyeTexture, bool IsLeftEye);
    QString LastHintStr();

    uint32_t KTR_OpenVR_WantedWidth = 0, KTR_OpenVR_WantedHeight = 0;
    int32_t KTR_OpenVR_D3D9FullscreenDeviceIndex = 0;
    int32_t KTR_OpenVR_Windowed_Top = 0, KTR_OpenVR_Windowed_Left = 0;
    uint32_t KTR_OpenVR_Windowed_Width = 0, KTR_OpenVR_Windowed_Height = 0;
    TKTR_VRMatrix KTR_OpenVR_ProjectionMatrix_LeftEye{}, KTR_OpenVR_ProjectionMatrix_RightEye{};
    TKTR_VRMatrix KTR_OpenVR_ViewMatrix_LeftEye{}, KTR_OpenVR_ViewMatrix_RightEye{};
    float FSeconds_FromUpdateEyeMatrixes_ToSubmit = 0;

private:
    void Hint(const QString& Text);
    int64_t NowUS();
    std::recursive_mutex FAccessCS;
    TZRLClock* FClock;
    uint32_t* FKTR_OpenVR_InitError = nullptr;
    bool FOpenVRQuited = false;
    QString FLastHintStr;
    bool FUpdateEyeViewMatrixes_CalledForThisFrame = false;
    int64_t FMikroSeconds_UpdateEyeMatrixes_Reset = 0, FMikroSeconds_UpdateEyeMatrixes = 0,
            FMikroSeconds_Submit = 0;
};

} // namespace marlith
