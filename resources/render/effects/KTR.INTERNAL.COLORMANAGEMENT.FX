// KTR: Compileflags= D3DXFX_LARGEADDRESSAWARE
// Colour management of heads and warp meshes: one pass combining up to seven
// texture stages; stage 0 is corrected (inversion, contrast with knee,
// brightness, gamma, colour-cast correction), further stages are soft-edge
// areas, information texts or plain modulation.

float4x4 matWorldViewProj : WORLDVIEWPROJ;
float4x4 matWorldView : WORLDVIEW;
float4x4 matWorld : WORLD;
float4x4 matView : VIEW;
float4x4 matProjection : PROJECTION;
float4x4 matWorldViewIT;
float4x4 matViewIT;
float4 vWorldCameraPosition = float4(0, 0, -2, 1);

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

// The drawer binds the textures to the units of the samplers (stage n on
// unit n).
sampler sStage0 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sStage1 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sStage2 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sStage3 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sStage4 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sStage5 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler sStage6 = sampler_state { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };

struct CM_VSOut { float4 Pos : POSITION; float4 Col : COLOR0; float2 T0 : TEXCOORD0; };

// The programs are in the GLSL twin; these stand for them.
CM_VSOut CM_VS(float4 Pos : POSITION, float2 T0 : TEXCOORD0) {
    CM_VSOut o;
    o.Pos = mul(Pos, matWorldViewProj);
    o.Col = float4(1, 1, 1, 1);
    o.T0 = T0;
    return o;
}
float4 CM_PS(float2 T0 : TEXCOORD0) : COLOR0 { return tex2D(sStage0, T0); }

technique KTR_Colormanagement {
    pass P0 {
        VertexShader = compile vs_3_0 CM_VS();
        PixelShader = compile ps_3_0 CM_PS();
    }
}
