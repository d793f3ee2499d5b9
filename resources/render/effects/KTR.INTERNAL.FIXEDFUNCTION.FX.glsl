//@entry FF_VS
#version 450
layout(location = 0) in vec4 inPos;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inTex0;
layout(location = 3) in vec4 inTex1;
layout(location = 4) in vec4 inTex2;
uniform mat4 matWorldViewProj;
uniform mat4 matWorldView;
uniform mat4 matWorld;
uniform mat4 matView;
uniform mat4 matProjection;
uniform mat4 matWorldViewIT;
uniform vec4 vWorldCameraPosition;
uniform bool bCurvilinearProjection;
uniform bool bSpecular;
uniform vec4 vMaterialColor;
uniform float fMaterialPower;
uniform vec4 vAmbientColor;
uniform vec4 vSpecularColor;
uniform vec4 vGlobalAmbient;
uniform vec4 vEmissiveColor;
uniform int iFogType;
uniform float fFogStart;
uniform float fFogEnd;
uniform float fFogDensity;
uniform bool bFogRange;
uniform int iTexGenType[3];
uniform mat4 mTexTransformation[3];
struct TLight {
    int iType;
    vec3 vPos;
    vec3 vDir;
    vec4 vAmbient;
    vec4 vDiffuse;
    vec4 vSpecular;
    float fRange;
    vec3 vAttenuation;
    vec3 vSpot;
};
uniform TLight lights[8];
uniform int iNumLights;
// The coordinates of stages 0 and 1 share one output, stage 2 shares one
// with the fog factor: every output costs the rasteriser per pixel.
layout(location = 0) out vec4 vTex01;
layout(location = 1) out vec4 vTex2Fog;
layout(location = 16) out vec4 vDiffuse;
layout(location = 17) out vec4 vSpecularOut;

vec2 StageCoordinates(int Stage, vec4 OwnSet, vec3 P, vec3 N, vec3 V) {
    vec3 r;
    switch (iTexGenType[Stage]) {
    case 1: r = N; break;
    case 2: r = P; break;
    case 3: r = 2.0 * dot(V, N) * N - V; break;
    default: r = vec3(OwnSet.xy, 1.0); break;
    }
    // Rows 0..2, columns 0..1 of the stage's transformation.
    return (mTexTransformation[Stage] * vec4(r, 0.0)).xy;
}

#ifdef FF_PLAIN_PICTURE
// The plain picture's vertex program, a small part of the general one below:
// the effect draws with it only where that part is all the general program
// would compute (no lights, stage 0 on its own coordinates, no curvilinear
// projection; the pixel program asks for no specular light and no fog). A
// software rasteriser compiles a vertex program for the first draw that uses
// it, on the thread that draws the frame: the general one held that frame
// up for several hundred milliseconds.
void main() {
    gl_Position = vec4(inPos.xyz, 1.0) * matWorldViewProj;
    vTex01 = vec4((mTexTransformation[0] * vec4(inTex0.xy, 1.0, 0.0)).xy, 0.0, 0.0);
    vTex2Fog = vec4(0.0, 0.0, 1.0, 0.0);
    vDiffuse = vec4(clamp(vEmissiveColor.rgb + vAmbientColor.rgb * vGlobalAmbient.rgb, 0.0, 1.0), vAmbientColor.a);
    vSpecularOut = vec4(0.0);
}
#else
void main() {
    vec4 pos = vec4(inPos.xyz, 1.0);
    vec3 normal = length(inNormal) > 0.0 ? normalize(inNormal) : inNormal;
    // The renderer hands the transforms over transposed (its matrices work
    // on row vectors), so each applies as v * M.
    if (bCurvilinearProjection) {
        vec4 pw = pos * matWorld;
        vec4 pv = pw * matView;
        float d = length(pw - vWorldCameraPosition);
        pv.z = (pv.z + d) * 0.475;
        gl_Position = pv * matProjection;
    } else {
        gl_Position = pos * matWorldViewProj;
    }
    vec3 P = (pos * matWorldView).xyz;
    vec3 N = normal * mat3(matWorldViewIT);
    N = length(N) > 0.0 ? normalize(N) : N;
    vec3 V = length(P) > 0.0 ? -normalize(P) : vec3(0.0, 0.0, 1.0);
    vTex01 = vec4(StageCoordinates(0, inTex0, P, N, V), StageCoordinates(1, inTex1, P, N, V));
    vTex2Fog = vec4(StageCoordinates(2, inTex2, P, N, V), 1.0, 0.0);

    // The material's glow and its ambient colour in the device's ambient
    // light, plus the lights in view space (their positions and directions
    // are given in view space); a light's ambient part is reflected by the
    // material's ambient colour, its diffuse part by the material colour.
    vec3 diffuse = vEmissiveColor.rgb + vAmbientColor.rgb * vGlobalAmbient.rgb;
    vec3 specular = vec3(0.0);
    for (int i = 0; i < min(iNumLights, 8); ++i) {
        TLight l = lights[i];
        if (l.iType < 1 || l.iType > 3)
            continue;
        vec3 L;
        float att = 1.0;
        if (l.iType == 3) {
            L = -normalize(l.vDir);
        } else {
            vec3 toLight = l.vPos - P;
            float dist = length(toLight);
            if (l.fRange > 0.0 && dist > l.fRange)
                continue;
            L = dist > 0.0 ? toLight / dist : vec3(0.0, 0.0, 1.0);
            float q = l.vAttenuation.x + l.vAttenuation.y * dist + l.vAttenuation.z * dist * dist;
            att = q > 0.0 ? 1.0 / q : 1.0;
            if (l.iType == 2) {
                float rho = dot(-L, normalize(l.vDir));
                float inner = l.vSpot.x, outer = l.vSpot.y;
                if (rho <= outer)
                    att = 0.0;
                else if (rho < inner && inner > outer)
                    att *= pow((rho - outer) / (inner - outer), l.vSpot.z);
            }
        }
        float nl = max(dot(N, L), 0.0);
        diffuse += att * (l.vAmbient.rgb * vAmbientColor.rgb + l.vDiffuse.rgb * nl * vMaterialColor.rgb);
        if (bSpecular && nl > 0.0) {
            vec3 h = normalize(L + V);
            specular += att * l.vSpecular.rgb * vSpecularColor.rgb * pow(max(dot(N, h), 0.0), fMaterialPower);
        }
    }
    vDiffuse = vec4(clamp(diffuse, 0.0, 1.0), vAmbientColor.a);
    vSpecularOut = vec4(clamp(specular, 0.0, 1.0), 0.0);

    // Fog factor: 1 no fog, 0 full fog colour; by depth or, with range fog,
    // by distance.
    float dist = bFogRange ? length(P) : abs(P.z);
    float f = 1.0;
    if (iFogType == 1)
        f = exp(-fFogDensity * dist);
    else if (iFogType == 2)
        f = exp(-(fFogDensity * dist) * (fFogDensity * dist));
    else if (iFogType == 3)
        f = fFogEnd != fFogStart ? (fFogEnd - dist) / (fFogEnd - fFogStart) : 1.0;
    vTex2Fog.z = clamp(f, 0.0, 1.0);
}
#endif
//@entry FF_PS
#version 450
// Three texture stages combined as the fixed pipeline does: each stage
// applies its colour and alpha operation to two arguments (diffuse, the
// current result, its texture or the texture factor, each optionally
// complemented and/or alpha-replicated) and saturates; a disabled colour
// operation ends the chain. A stage without texture reads white.
layout(location = 0) in vec4 vTex01;
layout(location = 1) in vec4 vTex2Fog;
layout(location = 16) in vec4 vDiffuse;
layout(location = 17) in vec4 vSpecularOut;
layout(binding = 0) uniform sampler2D sTex0;
layout(binding = 1) uniform sampler2D sTex1;
layout(binding = 2) uniform sampler2D sTex2;
uniform bool bSpecular;
uniform int iFogType;
uniform vec4 vFogColor;
uniform int iColorOpType[3];
uniform int iColorOpArg1[3];
uniform int iColorOpArg2[3];
uniform int iAlphaOpType[3];
uniform int iAlphaOpArg1[3];
uniform int iAlphaOpArg2[3];
uniform int iColorOpMod1[3];
uniform int iColorOpMod2[3];
uniform int iAlphaOpMod1[3];
uniform int iAlphaOpMod2[3];
uniform bool bTexSet[3];
uniform bool bAlphaTestEnable;
uniform int iAlphaFunc;
uniform float fAlphaRef;
uniform vec4 vTextureFactor;
uniform float fBumpEnvMat00, fBumpEnvMat10, fBumpEnvMat01, fBumpEnvMat11;
uniform float fBumpEnvLScale, fBumpEnvLOffset;
layout(location = 0) out vec4 outColour;

vec4 StageTexture(int Stage, vec2 Offset) {
    if (!bTexSet[Stage])
        return vec4(1.0);
    if (Stage == 1)
        return texture(sTex1, vTex01.zw + Offset);
    if (Stage == 2)
        return texture(sTex2, vTex2Fog.xy + Offset);
    return texture(sTex0, vTex01.xy + Offset);
}

vec4 Argument(int Arg, vec4 Current, vec4 Tex) {
    vec4 v;
    switch (Arg & 15) {
    case 1: v = Current; break;
    case 2: v = Tex; break;
    case 3: v = vTextureFactor; break;
    default: v = vDiffuse; break;
    }
    if ((Arg & 16) != 0)
        v = vec4(1.0) - v;
    if ((Arg & 32) != 0)
        v = vec4(v.a);
    return v;
}

// One operation on four channels; Colour says whether the colour or the
// alpha operation is evaluated (the colour-only operations select
// argument 1 for alpha).
vec4 Operate(int Op, vec4 A1, vec4 A2, vec4 Current, vec4 Tex, bool Colour) {
    switch (Op) {
    case 1: return A1;
    case 2: return A2;
    case 3: return A1 * A2;
    case 4: return A1 * A2 * 2.0;
    case 5: return A1 * A2 * 4.0;
    case 6: return A1 + A2;
    case 7: return A1 + A2 - vec4(0.5);
    case 8: return (A1 + A2 - vec4(0.5)) * 2.0;
    case 9: return A1 - A2;
    case 10: return A1 + A2 - A1 * A2;
    case 11: return mix(A2, A1, vDiffuse.a);
    case 12: return mix(A2, A1, Tex.a);
    case 13: return mix(A2, A1, vTextureFactor.a);
    case 14: return A1 + A2 * (1.0 - Tex.a);
    case 15: return mix(A2, A1, Current.a);
    case 16: return A1;
    case 17: return Colour ? vec4(A1.rgb + A1.a * A2.rgb, A1.a) : A1;
    case 18: return Colour ? vec4(A1.rgb * A2.rgb + A1.a, A1.a) : A1;
    case 19: return Colour ? vec4((1.0 - A1.a) * A2.rgb + A1.rgb, A1.a) : A1;
    case 20: return Colour ? vec4((vec3(1.0) - A1.rgb) * A2.rgb + A1.a, A1.a) : A1;
    case 23: return vec4(clamp(dot((A1.rgb - 0.5) * 2.0, (A2.rgb - 0.5) * 2.0), 0.0, 1.0));
    default: return Current; // 21, 22: the stage perturbs the next one
    }
}

// An argument with its modifiers given apart (1 complement, 2 alpha
// replicate) folded into the argument's own bits.
int ArgumentCode(int Arg, int Mod) {
    return Arg | ((Mod & 3) << 4);
}

bool AlphaPasses(float Alpha) {
    float a = floor(clamp(Alpha, 0.0, 1.0) * 255.0 + 0.5);
    switch (iAlphaFunc) {
    case 1: return false;
    case 2: return a < fAlphaRef;
    case 3: return a == fAlphaRef;
    case 4: return a <= fAlphaRef;
    case 5: return a > fAlphaRef;
    case 6: return a != fAlphaRef;
    case 7: return a >= fAlphaRef;
    default: return true;
    }
}

// Texture times diffuse (in either order, the diffuse colour also as the
// current result of stage 0) without modifiers.
bool ModulatesTextureAndDiffuse(int Op, int Arg1, int Mod1, int Arg2, int Mod2) {
    return Op == 3 && Mod1 == 0 && Mod2 == 0 &&
           ((Arg1 == 2 && (Arg2 == 0 || Arg2 == 1)) || (Arg2 == 2 && (Arg1 == 0 || Arg1 == 1)));
}

#ifdef FF_PLAIN_PICTURE
// The usual picture: one texture modulated by the diffuse colour, no second
// stage, specular, fog or alpha test. The effect draws with this program
// whenever its parameters say so; it computes what the chain below computes
// for these states, with one texture read per fragment and nothing else.
void main() {
    outColour = clamp(vDiffuse * texture(sTex0, vTex01.xy), 0.0, 1.0);
}
#else
void main() {
    // The usual picture (see above) when the plain program is not in use.
    if (iColorOpType[1] == 0 && !bSpecular && iFogType == 0 && !bAlphaTestEnable &&
        ModulatesTextureAndDiffuse(iColorOpType[0], iColorOpArg1[0], iColorOpMod1[0], iColorOpArg2[0],
                                   iColorOpMod2[0]) &&
        ModulatesTextureAndDiffuse(iAlphaOpType[0], iAlphaOpArg1[0], iAlphaOpMod1[0], iAlphaOpArg2[0],
                                   iAlphaOpMod2[0])) {
        outColour = clamp(vDiffuse * StageTexture(0, vec2(0.0)), 0.0, 1.0);
        return;
    }
    vec4 current = vDiffuse;
    vec2 offset = vec2(0.0);
    float luminance = 1.0;
    for (int s = 0; s < 3; ++s) {
        int colourOp = iColorOpType[s];
        if (colourOp == 0)
            break;
        vec4 tex = StageTexture(s, offset) * vec4(vec3(luminance), 1.0);
        offset = vec2(0.0);
        luminance = 1.0;
        if (colourOp == 21 || colourOp == 22) {
            // Bump mapping: this stage's texture (du, dv, l) moves the next
            // stage's coordinates through the bump matrix.
            offset = vec2(fBumpEnvMat00 * tex.r + fBumpEnvMat10 * tex.g,
                          fBumpEnvMat01 * tex.r + fBumpEnvMat11 * tex.g);
            if (colourOp == 22)
                luminance = clamp(tex.b * fBumpEnvLScale + fBumpEnvLOffset, 0.0, 1.0);
            continue;
        }
        vec4 c = Operate(colourOp, Argument(ArgumentCode(iColorOpArg1[s], iColorOpMod1[s]), current, tex),
                         Argument(ArgumentCode(iColorOpArg2[s], iColorOpMod2[s]), current, tex), current, tex, true);
        float a = current.a;
        if (iAlphaOpType[s] != 0)
            a = Operate(iAlphaOpType[s], Argument(ArgumentCode(iAlphaOpArg1[s], iAlphaOpMod1[s]), current, tex),
                        Argument(ArgumentCode(iAlphaOpArg2[s], iAlphaOpMod2[s]), current, tex), current, tex, false).a;
        if (colourOp == 23)
            a = c.a;
        current = clamp(vec4(c.rgb, a), 0.0, 1.0);
    }
    vec3 rgb = current.rgb;
    if (bSpecular)
        rgb = clamp(rgb + vSpecularOut.rgb, 0.0, 1.0);
    if (iFogType != 0)
        rgb = mix(vFogColor.rgb, rgb, vTex2Fog.z);
    if (bAlphaTestEnable && !AlphaPasses(current.a))
        discard;
    outColour = vec4(rgb, current.a);
}
#endif
