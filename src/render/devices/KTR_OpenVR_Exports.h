#pragma once

// The C interface of the VR helper library: the exports the renderer looks
// up by name after loading the library from its configured full path.
// Booleans are one byte (non-zero: true); matrices are 16 floats in the
// renderer's row-major layout; eye textures are GL texture names of the
// renderer's share group.

#include <cstdint>

extern "C" {
typedef uint8_t (*TKTR_OpenVR_Init)(uint32_t** InitError, uint32_t* WantedWidth, uint32_t* WantedHeight);
typedef void (*TKTR_OpenVR_Unload)();
typedef uint32_t (*TKTR_OpenVR_CompositorSubmitEyes)(uint32_t LeftEyeTexture, uint32_t RightEyeTexture);
typedef uint32_t (*TKTR_OpenVR_CompositorSubmitEye)(uint32_t EyeTexture);
typedef uint8_t (*TKTR_OpenVR_ProcessMessages)();
typedef uint8_t (*TKTR_OpenVR_ProcessMessage)(uint32_t* EventType);
typedef uint8_t (*TKTR_OpenVR_UpdateWantedSize)(uint32_t* Width, uint32_t* Height);
typedef uint8_t (*TKTR_OpenVR_GetEyeProjectionMatrixes)(float* Left, float* Right, float NearPlane, float FarPlane);
typedef uint8_t (*TKTR_OpenVR_GetEyeViewMatrixes)(float* Left, float* Right, float PredictedSecondsToPhotons);
typedef uint8_t (*TKTR_OpenVR_ResetEyeMatrixes)();
}
