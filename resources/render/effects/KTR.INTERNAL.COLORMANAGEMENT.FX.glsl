//@entry CM_VS
#version 450
layout(location = 0) in vec4 inPos;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inTex0;
layout(location = 3) in vec4 inTex1;
layout(location = 4) in vec4 inTex2;
layout(location = 5) in vec4 inTex3;
layout(location = 6) in vec4 inTex4;
layout(location = 7) in vec4 inTex5;
layout(location = 8) in vec4 inTex6;
uniform mat4 matWorldViewProj;
uniform mat4 matWorldViewIT;
layout(location = 0) out vec4 vTex0;
layout(location = 1) out vec4 vTex1;
layout(location = 2) out vec4 vTex2;
layout(location = 3) out vec4 vTex3;
layout(location = 4) out vec4 vTex4;
layout(location = 5) out vec4 vTex5;
layout(location = 6) out vec4 vTex6;
layout(location = 16) out vec4 vColour;
layout(location = 18) out vec4 vNormal;
void main() {
    gl_Position = matWorldViewProj * vec4(inPos.xyz, 1.0);
    vNormal = vec4(mat3(matWorldViewIT) * inNormal, 0.0);
    vTex0 = inTex0;
    vTex1 = inTex1;
    vTex2 = inTex2;
    vTex3 = inTex3;
    vTex4 = inTex4;
    vTex5 = inTex5;
    vTex6 = inTex6;
    vColour = vec4(1.0);
}
//@entry CM_PS
#version 450
layout(location = 0) in vec4 vTex0;
layout(location = 1) in vec4 vTex1;
layout(location = 2) in vec4 vTex2;
layout(location = 3) in vec4 vTex3;
layout(location = 4) in vec4 vTex4;
layout(location = 5) in vec4 vTex5;
layout(location = 6) in vec4 vTex6;
layout(location = 16) in vec4 vColour;
layout(binding = 0) uniform sampler2D sStage0;
layout(binding = 1) uniform sampler2D sStage1;
layout(binding = 2) uniform sampler2D sStage2;
layout(binding = 3) uniform sampler2D sStage3;
layout(binding = 4) uniform sampler2D sStage4;
layout(binding = 5) uniform sampler2D sStage5;
layout(binding = 6) uniform sampler2D sStage6;
uniform int iNumTexStagesUsed;
uniform int iTexCoordIndex[7];
uniform int iColorAndAlphaOpType[7];
uniform float fBrightness_Master, fBrightness_R, fBrightness_G, fBrightness_B;
uniform float fContrast_Master, fContrast_R, fContrast_G, fContrast_B;
uniform float fContrastKnee_Master, fContrastKnee_R, fContrastKnee_G, fContrastKnee_B;
uniform float fInvertion_Master, fInvertion_R, fInvertion_G, fInvertion_B;
uniform float fGammaCorrectionFactor_Master, fGammaCorrectionFactor_R, fGammaCorrectionFactor_G,
    fGammaCorrectionFactor_B;
uniform float fEffectFactor_GB, fEffectFactor_GR, fEffectFactor_RB;
layout(location = 0) out vec4 outColour;

vec2 CoordSet(int Index) {
    switch (Index) {
    case 1: return vTex1.xy;
    case 2: return vTex2.xy;
    case 3: return vTex3.xy;
    case 4: return vTex4.xy;
    case 5: return vTex5.xy;
    case 6: return vTex6.xy;
    default: return vTex0.xy;
    }
}

vec4 Stage(int Index) {
    vec2 t = CoordSet(iTexCoordIndex[Index]);
    switch (Index) {
    case 1: return texture(sStage1, t);
    case 2: return texture(sStage2, t);
    case 3: return texture(sStage3, t);
    case 4: return texture(sStage4, t);
    case 5: return texture(sStage5, t);
    case 6: return texture(sStage6, t);
    default: return texture(sStage0, t);
    }
}

// Darkens a colour cast: F grows as the smallest channel approaches the
// mean of the other two.
float CastFactor(float Smallest, float OtherSum) {
    float m = OtherSum / 4.0;
    return (m - abs(m - Smallest)) * 2.0;
}

void main() {
    vec4 c = Stage(0);
    vec3 x = c.rgb;
    float a = c.a;
    vec3 k = vec3(fInvertion_Master) + vec3(fInvertion_R, fInvertion_G, fInvertion_B);
    x = x * (vec3(1.0) - k) + (vec3(1.0) - x) * k;
    vec3 knee = vec3(fContrastKnee_Master) + vec3(fContrastKnee_R, fContrastKnee_G, fContrastKnee_B);
    vec3 contrast = fContrast_Master * vec3(fContrast_R, fContrast_G, fContrast_B);
    vec3 brightness = fBrightness_Master * vec3(fBrightness_R, fBrightness_G, fBrightness_B);
    vec3 gamma = fGammaCorrectionFactor_Master *
                 vec3(fGammaCorrectionFactor_R, fGammaCorrectionFactor_G, fGammaCorrectionFactor_B);
    x = clamp((x - knee) * contrast + knee + (brightness - vec3(1.0)), 0.0, 1.0);
    x = clamp(pow(x, vec3(1.0) / gamma), 0.0, 1.0);
    if (fEffectFactor_GB != 0.0 && x.r < x.g && x.r < x.b)
        x *= 1.0 - CastFactor(x.r, x.g + x.b) * fEffectFactor_GB;
    if (fEffectFactor_GR != 0.0 && x.b < x.g && x.b < x.r)
        x *= 1.0 - CastFactor(x.b, x.g + x.r) * fEffectFactor_GR;
    if (fEffectFactor_RB != 0.0 && x.g < x.r && x.g < x.b)
        x *= 1.0 - CastFactor(x.g, x.r + x.b) * fEffectFactor_RB;
    x = clamp(x, 0.0, 1.0);
    for (int i = 1; i < min(iNumTexStagesUsed, 7); ++i) {
        vec4 s = Stage(i);
        int op = iColorAndAlphaOpType[i];
        if (op == 1) {
            a = s.a;
            x *= vec3(1.0) - s.rgb;
        } else if (op == 2) {
            a = 1.0 - vColour.a;
            x += s.rgb - vec3(0.5);
        } else {
            x *= s.rgb;
            a *= s.a;
        }
    }
    outColour = vec4(x, a);
}
