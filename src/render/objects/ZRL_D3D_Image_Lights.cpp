// The lights of an image object: up to eight light devices named in its
// status become the object's light records, with the view-projection
// matrices shadow-casting effects need. Objects prepare on several threads
// at once, so everything is computed into the object's own records; a light
// device only receives its actual position, direction and world matrix, all
// three together under one lock, and its own status is never altered.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <cmath>
#include <numbers>

namespace marlith {

namespace {
// Up vectors per cube face, in face order.
const std::array<TD3DVector, 6> InitialLightUpVectors{{
    {0.0f, 0.0f, -1.0f},
    {0.0f, 0.0f, 1.0f},
    {0.0f, -1.0f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {-1.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f},
}};
constexpr float MaxLightRange = 1.8439088e18f;

// Out := A · B as written (row vectors: A acts first).
TD3DMatrix RowProduct(const TD3DMatrix& A, const TD3DMatrix& B) {
    // Passes the factors in reverse, so RowProduct(A, B) equals ProgramProduct(B, A); exchanging
    // the two helpers reverses the order of the transformations.
    TD3DMatrix out;
    D3DMatrixMultiply(out, B, A);
    return out;
}
// The program's own product helper, as the light placement composes.
TD3DMatrix ProgramProduct(const TD3DMatrix& A, const TD3DMatrix& B) {
    TD3DMatrix out;
    D3DMatrixMultiply(out, A, B);
    return out;
}
TD3DMatrix Identity() {
    TD3DMatrix m;
    D3DMatrixIdentity(m);
    return m;
}
} // namespace

// Works in two modes. With FindLightEffect it only looks for a light whose object has a compiled
// effect; otherwise it rebuilds the light records, matrices and counters. SkipLights treats every
// named light as absent, so a rebuild then switches all eight records off. Without a drawer, a
// valid address or a status it returns early and the records of the previous call stay as they
// are.
void TZRL_D3D_Image::UpdateLights(bool FindLightEffect, bool ApplyLights, bool SkipLights) {
    // Loaded once into a local, so the checks and all later uses see the same drawer even if
    // another thread assigns a new one.
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!drawer || drawer->Address() < 0 || !drawer->Used_Object_Status)
        return;
    if (ApplyLights)
        return; // Handing lights to the device belongs to drawing.
    const TQuovanta_CompleteObjectDeviceStatus& status = *drawer->Used_Object_Status;
    const TZRL_LightsArray& lights = status.S.SetParametersStatus.UsedLights;
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    // The status may name any count; the clamp keeps the index inside the eight records.
    const int32_t count = std::clamp(lights.LightsCount, 0, 8);

    // Finds the image of the object with the same number as the light. Drawer is set even when
    // that drawer has no image, and is null when there is no such object.
    auto effectOf = [&](int32_t Nr, TZRL_Object_Drawer*& Drawer) -> TZRL_D3D_Image* {
        TZRL_ImageObjectDeviceRef dev;
        Drawer = nullptr;
        if (!devices || !devices->ObjectDevice(Nr, dev) || !dev.Drawer)
            return nullptr;
        Drawer = dev.Drawer;
        return dev.Drawer->ScreenImage();
    };
    // A technique counts only once its base effect holds a created effect; a technique object
    // alone is not enough.
    auto compiled = [](TZRL_ShaderRendering_EffectTechnique* T) {
        return T && T->BaseEffect() && T->BaseEffect()->GetEffect();
    };

    if (FindLightEffect) {
        // An effect found earlier, or one of the object's own, takes precedence and ends the
        // search before it starts.
        if (Lights_ShaderEffect || UsedEffect)
            return;
        Lights_ShaderEffect = nullptr;
        Lights_ShaderZRL_Object_Drawer = nullptr;
        for (int32_t i = 0; i < count && !SkipLights; ++i) {
            const int32_t nr = lights.Lights[static_cast<size_t>(i)].Nr;
            // Device numbers run from 0 to 299; a number outside that range marks an unused slot
            // and is passed over.
            if (nr < 0 || nr > 299 || !devices || !devices->LightDeviceEnabled(nr))
                continue;
            TZRL_Object_Drawer* other = nullptr;
            TZRL_D3D_Image* image = effectOf(nr, other);
            Lights_ShaderEffect = image ? image->UsedEffect : nullptr;
            if (compiled(Lights_ShaderEffect)) {
                Lights_ShaderEffect = FLight[static_cast<size_t>(i)].ShadowMapEffect;
                Lights_ShaderZRL_Object_Drawer = other;
                FLights_Modified = true;
                break;
            }
        }
        return;
    }

    // Prepare mode.
    LightsHighestIndexUsed = 0;
    LightsOn = 0;
    TZRL_ImageObjectDeviceRef ownDevice;
    // World matrix and scaling come from the directory's status of this object where there is one,
    // otherwise from the status the drawer uses.
    const bool haveOwn = devices && devices->ObjectDevice(drawer->Address(), ownDevice) && ownDevice.Status;
    const TQuovanta_CompleteObjectDeviceStatus& own = haveOwn ? *ownDevice.Status : status;
    for (int32_t i = 0; i < count; ++i) {
        TZRL_D3D_Light& L = FLight[static_cast<size_t>(i)];
        // Set before the checks, so a slot left by the continue below stays off.
        L.LightDataD3D.Type = ZRL_LIGHT_OFF;
        const int32_t nr = lights.Lights[static_cast<size_t>(i)].Nr;
        TQuovanta_CompleteLightDeviceStatus* device = (nr >= 0 && nr <= 299 && !SkipLights && devices)
                                                          ? devices->LightDevice(nr)
                                                          : nullptr;
        if (!device)
            continue;
        const TQuovanta_LightDeviceStatus& S = device->S;
        ++LightsOn;
        // This is a slot number, not a count: with lights in slots 0 and 3 it is 3 while LightsOn
        // is 2. A value of 0 can mean slot 0 or no light at all, which only LightsOn tells apart.
        LightsHighestIndexUsed = i;

        TZRL_Object_Drawer* lightDrawer = nullptr;
        TZRL_D3D_Image* lightImage = effectOf(nr, lightDrawer);
        TZRL_ShaderRendering_EffectTechnique* lightEffect = lightImage ? lightImage->UsedEffect : nullptr;
        if (!Lights_ShaderEffect && !UsedEffect) {
            Lights_ShaderEffect = lightEffect;
            if (compiled(lightEffect)) {
                Lights_ShaderEffect = L.ShadowMapEffect;
                Lights_ShaderZRL_Object_Drawer = lightDrawer;
                FLights_Modified = true;
            }
        }
        L.ShadowMapEffect = lightEffect;
        if (lightImage) {
            L.ShadowMapTexture = lightImage->FShaderLightShadowMap_Texture;
            L.ShadowMapCubeTexture = {};
            L.ShadowMapSurface = lightImage->FShaderLightShadowMap_Surface;
            L.ShadowMapDepthSurface = lightImage->FShaderLightShadowMap_DepthSurface;
            // Points at the flags inside the light's own image, so all objects lit by it share one
            // cleared and one postprocessed state. The pointers are valid only as long as that
            // image lives.
            L.ShadowMap_TextureCleared = &lightImage->FShaderLightShadowMap_TextureCleared;
            L.ShadowMap_TexturePostprocessed = &lightImage->FShaderLightShadowMap_TexturePostprocessed;
        } else {
            L.ShadowMapTexture = {};
            L.ShadowMapCubeTexture = {};
            L.ShadowMapSurface = {};
            L.ShadowMapDepthSurface = {};
            L.ShadowMap_TextureCleared = nullptr;
            L.ShadowMap_TexturePostprocessed = nullptr;
        }

        TZRL_D3DLight& d = L.LightDataD3D;
        // Every type other than spot and directional is handled as a point light.
        d.Type = S.LightType == ltSpot ? ZRL_LIGHT_SPOT : S.LightType == ltDirectional ? ZRL_LIGHT_DIRECTIONAL : ZRL_LIGHT_POINT;
        d.Diffuse = S.DiffuseColor;
        d.Specular = S.SpecularColor;
        d.Ambient = S.AmbientColor;
        TZRL_ImageObjectDeviceRef lightObject;
        const bool haveLightObject = devices->ObjectDevice(nr, lightObject) && lightObject.Status;
        // The range grows with the scaling of the light's own object, not with that of the lit
        // object; without such an object the factor is 1.
        const float scaling = haveLightObject ? lightObject.Status->Actual_UserWorldScaling : 1.0f;
        d.Range = std::min(S.Range * scaling, MaxLightRange);
        // Catches NaN, which std::min lets through because every comparison with it is false; the
        // negated test then selects the maximum.
        if (!(d.Range <= MaxLightRange))
            d.Range = MaxLightRange;
        d.Falloff = S.Falloff;
        // A light without attenuation is not accepted by the device: the
        // object's copy gets the smallest one, the device keeps its own.
        d.Attenuation0 = S.Attenuation0;
        d.Attenuation1 = S.Attenuation1;
        d.Attenuation2 = S.Attenuation2;
        if (S.Attenuation0 <= 0.0f && S.Attenuation1 <= 0.0f && S.Attenuation2 <= 0.0f)
            d.Attenuation0 = 0.00001f;
        const double pi = std::numbers::pi;
        // Degrees become radians, limited to pi: 200 degrees would be 3.49 and is cut to 3.14.
        d.Phi = static_cast<float>(std::min(static_cast<double>(S.Phi) * pi / 180.0, pi));
        // The inner cone may not be wider than the outer one: Theta 90 with Phi 60 becomes 60
        // degrees, about 1.047. Phi has to be set first.
        d.Theta = static_cast<float>(std::min(static_cast<double>(S.Theta) * pi / 180.0, static_cast<double>(d.Phi)));

        L.LightCastsShadows = S.CastsShadows;
        L.ObjectCastsShadows = lights.Lights[static_cast<size_t>(i)].CastsShadows;
        L.ObjectReceivesShadows = lights.Lights[static_cast<size_t>(i)].ReceivesShadows;
        L.ShaderLightVariable = S.ShaderlightVar;

        // Stays the identity for a light that is not connected to an object, and is published to
        // the device in that form.
        TD3DMatrix lightWorld = Identity();
        L.LightWorldViewProjectionMatrix[0] = own.Actual_WorldMatrix;
        // Reloaded on each call, because the code below transforms and normalises the vectors in
        // place.
        L.LightWorldUpVector = InitialLightUpVectors;

        TD3DVector direction{0.0f, 0.0f, 1.0f};
        const TD3DVector& a = S.Direction;
        // Direction holds rotation angles in degrees, not a vector. All zero means no rotation and
        // keeps the default, which looks along +z.
        if (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f) {
            TD3DMatrix rx, ry, rz;
            D3DMatrixRotationX(rx, static_cast<float>(-a.x * pi / 180.0));
            D3DMatrixRotationY(ry, static_cast<float>(-a.y * pi / 180.0));
            D3DMatrixRotationZ(rz, static_cast<float>(a.z * pi / 180.0));
            // With the helper's argument order the rotation about x acts first, then y, then z.
            const TD3DMatrix M = ProgramProduct(rz, ProgramProduct(ry, rx));
            TD3DVector t;
            D3DVec3TransformCoordAffine(t, TD3DVector{0.0f, 0.0f, 1.0f}, M);
            D3DVec3Normalize(direction, t);
        }

        TD3DVector position = S.Position;
        TZRL_ImageObjectDeviceRef connected;
        if (S.ConnectedToObject_Nr < 0 || S.ConnectedToObject_Nr > 299 ||
            !devices->ObjectDevice(S.ConnectedToObject_Nr, connected) || !connected.Status) {
            // A free light moves with the lit object's user scaling; its direction is not
            // affected.
            D3DVec3Scale(position, position, own.Actual_UserWorldScaling);
        } else {
            const TD3DMatrix& W = connected.Status->Actual_WorldMatrix;
            TD3DVector target, tt, tp;
            // Transforms two points and takes their difference, so the translation in W cancels
            // out of the direction. If W doubles and shifts x by 5, position (1, 0, 0) becomes (7,
            // 0, 0), the target (1, 0, 1) becomes (7, 0, 2), and the direction is (0, 0, 2): it
            // takes on the scale of W and need not have length 1.
            D3DVec3Add(target, position, direction);
            D3DVec3TransformCoordAffine(tt, target, W);
            D3DVec3TransformCoordAffine(tp, position, W);
            D3DVec3Subtract(direction, tt, tp);
            position = tp;
            lightWorld = ProgramProduct(lightWorld, W);
            L.LightWorldViewProjectionMatrix[0] = ProgramProduct(L.LightWorldViewProjectionMatrix[0], W);
            for (TD3DVector& up : L.LightWorldUpVector) {
                TD3DVector t;
                D3DVec3TransformCoordAffine(t, up, W);
                up = t;
            }
        }
        for (TD3DVector& up : L.LightWorldUpVector) {
            TD3DVector n;
            D3DVec3Normalize(n, up);
            up = n;
        }
        d.Position = position;
        d.Direction = direction;
        {
            // The device's actuals change together, once, complete.
            std::lock_guard lock(LightDeviceActualsLock());
            // Written even though several objects may share the light; the lock keeps a reader
            // that takes it from seeing a position of one object with the direction of another.
            device->Actual_LightPosition = position;
            device->Actual_LightDirection = direction;
            device->Actual_LightWorlMatrix = lightWorld;
        }

        TD3DMatrix look, proj;
        TD3DVector at;
        if (d.Type == ZRL_LIGHT_POINT) {
            // Six square views of 90 degrees each cover all directions around the light. The near
            // plane lies at a tenth of the range, so a range of 50 gives depths from 5 to 50.
            D3DMatrixPerspectiveFovLH(proj, d.Range * 0.1, d.Range, pi / 2.0, 1.0);
            // Has to precede the face loop: face 0 overwrites slot 0, and the other faces need the
            // plain world matrix as their start.
            for (int f = 1; f < 6; ++f)
                L.LightWorldViewProjectionMatrix[static_cast<size_t>(f)] = L.LightWorldViewProjectionMatrix[0];
            for (int f = 0; f < 6; ++f) {
                D3DVec3Add(at, position, CubeMapFaceDirections[static_cast<size_t>(f)]);
                D3DMatrixLookAt(look, position, at, L.LightWorldUpVector[static_cast<size_t>(f)], 0.0f);
                TD3DMatrix& m = L.LightWorldViewProjectionMatrix[static_cast<size_t>(f)];
                // World first, then the view of the face, then the projection.
                m = RowProduct(RowProduct(m, look), proj);
            }
        } else {
            // Spot and directional lights have a single view, so only slot 0 is written; slots 1
            // to 5 keep what they held and must not be read for these types.
            D3DVec3Add(at, position, direction);
            D3DMatrixLookAt(look, position, at, L.LightWorldUpVector[0], 0.0f);
            TD3DMatrix& m = L.LightWorldViewProjectionMatrix[0];
            m = RowProduct(m, look);
            if (d.Type == ZRL_LIGHT_SPOT) {
                // The outer cone angle is the field of view, so the map just encloses the cone. A
                // directional light skips this step and its matrix ends at the view.
                D3DMatrixPerspectiveFovLH(proj, d.Range * 0.1, d.Range, d.Phi, 1.0);
                m = RowProduct(m, proj);
            }
        }
    }
    // Switches off slots left over from a longer list: with three lights now, slots 3 to 7 are
    // turned off and let go of their shadow textures and of the pointers into other images.
    for (int32_t i = count; i < 8; ++i) {
        TZRL_D3D_Light& L = FLight[static_cast<size_t>(i)];
        L.LightDataD3D.Type = ZRL_LIGHT_OFF;
        L.ShadowMapTexture = {};
        L.ShadowMapCubeTexture = {};
        L.ShadowMap_TextureCleared = nullptr;
        L.ShadowMap_TexturePostprocessed = nullptr;
    }
    if (LightsOn > 0 && FAssigned_Renderer) {
        // Atomic because other objects add to the same renderer counter while they prepare.
        ZRL_AtomicAdd(FAssigned_Renderer->TotalLitTriangles, FTriangleListCount);
        std::atomic_ref<int32_t> total(FAssigned_Renderer->TotalLights);
        int32_t seen = total.load();
        // Keeps the largest light count of any object, not the sum. A failed exchange reloads
        // seen: if the total is 2, this object has 5 and another thread stores 7 meanwhile, seen
        // becomes 7 and the loop ends without lowering it.
        while (seen < LightsOn && !total.compare_exchange_weak(seen, LightsOn)) {
        }
    }
}

} // namespace marlith
