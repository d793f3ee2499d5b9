// KTR: Compileflags= D3DXFX_LARGEADDRESSAWARE
// Default object drawing: the fixed-function pipeline in programs. The
// vertex program transforms (optionally with the curvilinear projection),
// generates and transforms the coordinates of three texture stages and
// lights the vertex; the pixel program combines the three stages by their
// colour and alpha operations and adds fog.

float4x4 matWorldViewProj : WORLDVIEWPROJ;
float4x4 matWorldView : WORLDVIEW;
float4x4 matWorld : WORLD;
float4x4 matView : VIEW;
float4x4 matProjection : PROJECTION;
float4x4 matWorldViewIT;
float4x4 matViewIT;
float4 vWorldCameraPosition = float4(0, 0, -2, 1);

matrix matWorldIT;
matrix matProjectionIT;

bool bSpecular = false;
bool bCurvilinearProjection = false;
float4 vMaterialColor = float4(0.75294118, 0.50196078, 0.37647059, 1.0);
float fMaterialPower = 0.0;
float4 vAmbientColor = float4(0.50196078, 0.50196078, 0.50196078, 1.0);
float4 vSpecularColor = float4(0.50196078, 0.50196078, 0.50196078, 1.0);
// The device's ambient light (the scene's), which the material's ambient
// colour reflects, and the material's own glow.
float4 vGlobalAmbient = float4(1, 1, 1, 1);
float4 vEmissiveColor = float4(0, 0, 0, 0);
int iFogType = 0;
float4 vFogColor = float4(0, 0, 0, 0);
float fFogStart = 1.0;
float fFogEnd = 10.0;
float fFogDensity = 1.0;
bool bFogRange = false;

// Per texture stage: coordinate generation (0 own set, 1 camera-space
// normal, 2 camera-space position, 3 reflection vector) and transformation,
// colour and alpha operation with their arguments (argument in the low four
// bits, 16 complement, 32 alpha replicate; the modifiers may also come
// apart: 1 complement, 2 alpha replicate), whether a texture is bound.
int iTexGenType[3] = {0, 0, 0};
float4x4 mTexTransformation[3] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
int iColorOpType[3] = {0, 0, 0};
int iColorOpArg1[3] = {0, 0, 0};
int iColorOpArg2[3] = {0, 0, 0};
int iAlphaOpType[3] = {0, 0, 0};
int iAlphaOpArg1[3] = {0, 0, 0};
int iAlphaOpArg2[3] = {0, 0, 0};
int iColorOpMod1[3] = {0, 0, 0};
int iColorOpMod2[3] = {0, 0, 0};
int iAlphaOpMod1[3] = {0, 0, 0};
int iAlphaOpMod2[3] = {0, 0, 0};
bool bTexSet[3] = {false, false, false};
float4 vTextureFactor = float4(1, 1, 1, 1);
float fBumpEnvMat00 = 0.0;
float fBumpEnvMat10 = 0.0;
float fBumpEnvMat01 = 0.0;
float fBumpEnvMat11 = 0.0;
float fBumpEnvLScale = 1.0;
float fBumpEnvLOffset = 1.0;

// Alpha test: a pixel whose alpha (0..255) fails the comparison with the
// reference (D3DCMP numbering: 1 never .. 8 always) is discarded.
bool bAlphaTestEnable = false;
int iAlphaFunc = 8;
float fAlphaRef = 0.0;

// Light types: 0 none, 1 point, 2 spot, 3 directional. vAttenuation holds the
// constant, linear and quadratic factors, vSpot cos(theta/2), cos(phi/2) and
// the falloff.
struct TLight {
    int iType;
    float3 vPos;
    float3 vDir;
    float4 vAmbient;
    float4 vDiffuse;
    float4 vSpecular;
    float fRange;
    float3 vAttenuation;
    float3 vSpot;
};
TLight lights[8];
int iNumLights = 0;

// The drawer binds stage n's texture to unit n.
sampler sTex0 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Wrap; AddressV = Wrap; };
sampler sTex1 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Wrap; AddressV = Wrap; };
sampler sTex2 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Wrap; AddressV = Wrap; };

struct FF_VSOut { float4 Pos : POSITION; float4 Diffuse : COLOR0; float4 Specular : COLOR1; float2 T0 : TEXCOORD0; };

// The programs are in the GLSL twin; these stand for them.
FF_VSOut FF_VS(float4 Pos : POSITION, float3 Normal : NORMAL, float2 T0 : TEXCOORD0) {
    FF_VSOut o;
    o.Pos = mul(matWorldViewProj, Pos);
    o.Diffuse = vAmbientColor;
    o.Specular = float4(0, 0, 0, 0);
    o.T0 = T0;
    return o;
}
float4 FF_PS(float4 Diffuse : COLOR0, float2 T0 : TEXCOORD0) : COLOR0 { return Diffuse * tex2D(sTex0, T0); }

technique Shader2_VertexLightsFF {
    pass P0 {
        VertexShader = compile vs_3_0 FF_VS();
        PixelShader = compile ps_3_0 FF_PS();
    }
}
