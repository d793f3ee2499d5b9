// KTR: Compileflags= D3DXFX_LARGEADDRESSAWARE
// Conversion of decoded video frames into textures: two frames (samplers 0
// and 1) in one of the source layouts of VideoSourceRenderer_iMethod are
// converted to RGB and blended; the result is scaled by the master factor.

float4x4 matWorldViewProj : WORLDVIEWPROJ;
float4x4 matWorldView : WORLDVIEW;
float4x4 matWorld : WORLD;
float4x4 matView : VIEW;
float4x4 matProjection : PROJECTION;
float4x4 matWorldViewIT;
float4x4 matViewIT;
float4 vWorldCameraPosition = float4(0, 0, -2, 1);

// Colour-management variables, declared for drawers that set them on every
// built-in effect (the conversion does not use them).
int iNumTexStagesUsed = 1;
int iTexCoordIndex[7] = {0, 1, 2, 3, 4, 5, 6};
int iColorAndAlphaOpType[7] = {0, 0, 0, 0, 0, 0, 0};
float fBrightness_Master = 1.0;
float fBrightness_R = 1.0;
float fBrightness_G = 1.0;
float fBrightness_B = 1.0;
float fContrast_Master = 1.0;
float fContrast_R = 1.0;
float fContrast_G = 1.0;
float fContrast_B = 1.0;
float fContrastKnee_Master = 0.5;
float fContrastKnee_R = 0.0;
float fContrastKnee_G = 0.0;
float fContrastKnee_B = 0.0;
float fInvertion_Master = 0.0;
float fInvertion_R = 0.0;
float fInvertion_G = 0.0;
float fInvertion_B = 0.0;
float fGammaCorrectionFactor_Master = 1.0;
float fGammaCorrectionFactor_R = 1.0;
float fGammaCorrectionFactor_G = 1.0;
float fGammaCorrectionFactor_B = 1.0;
float fEffectFactor_GB = 0.0;
float fEffectFactor_GR = 0.0;
float fEffectFactor_RB = 0.0;

float VideoSourceRenderer_fMasterBlendFactor = 1.0;
float VideoSourceRenderer_fBlendFactor = 1.0;
float VideoSourceRenderer_fOnePixelXFactor = 0.0;
float VideoSourceRenderer_fOnePixelYFactor = 0.0;
int VideoSourceRenderer_iWidthIn = 0;
int VideoSourceRenderer_iHeightIn = 0;
int VideoSourceRenderer_iMethod = 0;
bool VideoSourceRenderer_bFlipVertical = false;

// The drawer binds frame a to unit 0 and frame b to unit 1.
sampler sFrameA = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sFrameB = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };

struct VSR_VSOut { float4 Pos : POSITION; float2 T0 : TEXCOORD0; };

// The programs are in the GLSL twin; these stand for them.
VSR_VSOut VSR_VS(float4 Pos : POSITION) {
    VSR_VSOut o;
    o.Pos = float4(Pos.x * 2 - 1, 1 - Pos.y * 2, 0, 1);
    o.T0 = Pos.xy;
    return o;
}
float4 VSR_PS(float2 T0 : TEXCOORD0) : COLOR0 { return tex2D(sFrameA, T0); }

technique KTR_VideoSourceRenderer_Effect {
    pass P0 {
        VertexShader = compile vs_3_0 VSR_VS();
        PixelShader = compile ps_3_0 VSR_PS();
    }
}
