//@entry VSR_VS
#version 450
layout(location = 0) in vec4 inPos;
layout(location = 0) out vec4 vTex0;
void main() {
    gl_Position = vec4(inPos.x * 2.0 - 1.0, 1.0 - inPos.y * 2.0, 0.0, 1.0);
    vTex0 = vec4(inPos.xy, 0.0, 1.0);
}
//@entry VSR_PS
#version 450
// Positions are texel centres: the interpolated coordinate of an output
// pixel already lies on one, so half a texel is added only to positions
// computed from whole texel numbers.
layout(location = 0) in vec4 vTex0;
layout(binding = 0) uniform sampler2D sFrameA;
layout(binding = 1) uniform sampler2D sFrameB;
uniform float VideoSourceRenderer_fMasterBlendFactor;
uniform float VideoSourceRenderer_fBlendFactor;
uniform float VideoSourceRenderer_fOnePixelXFactor;
uniform float VideoSourceRenderer_fOnePixelYFactor;
uniform int VideoSourceRenderer_iWidthIn;
uniform int VideoSourceRenderer_iHeightIn;
uniform int VideoSourceRenderer_iMethod;
uniform bool VideoSourceRenderer_bFlipVertical;
layout(location = 0) out vec4 outColour;

vec4 Fetch(int Frame, vec2 T) {
    return Frame == 0 ? texture(sFrameA, T) : texture(sFrameB, T);
}

vec4 YuvToRgb(float Y, float U, float V, float A) {
    float c = 256.0 * Y - 16.0;
    float d = 256.0 * U - 128.0;
    float e = 256.0 * V - 128.0;
    float r = clamp((298.0 * c + 409.0 * e + 128.0) / 256.0, 0.0, 256.0) / 256.0;
    float g = clamp((298.0 * c - 100.0 * d - 208.0 * e + 128.0) / 256.0, 0.0, 256.0) / 256.0;
    float b = clamp((298.0 * c + 516.0 * d + 128.0) / 256.0, 0.0, 256.0) / 256.0;
    return vec4(r, g, b, A);
}

vec4 Convert(int Frame, vec2 t) {
    float W = float(VideoSourceRenderer_iWidthIn);
    float H = float(VideoSourceRenderer_iHeightIn);
    float px = VideoSourceRenderer_fOnePixelXFactor;
    float py = VideoSourceRenderer_fOnePixelYFactor;
    float tx = t.x;
    float ty = t.y;
    float Px = W * tx;
    float Py = H * ty;
    if (VideoSourceRenderer_bFlipVertical) {
        ty = 1.0 - ty;
        Py = H - Py;
    }
    int method = VideoSourceRenderer_iMethod;
    if (method == 0)
        return Fetch(Frame, vec2(tx, ty));
    if (method == 1 || method == 10) {
        Px = Px / 2.0;
        float y = method == 1 ? py / 2.0 + trunc(Py) / H : Py / H;
        float yx = method == 1 ? px / 2.0 + 2.0 * trunc(Px) / W : 1.5 * px + 2.0 * trunc(Px) / W;
        float ux = method == 1 ? 1.5 * px + 4.0 * trunc(Px / 2.0) / W : px / 2.0 + 4.0 * trunc(Px / 2.0) / W;
        float Y = Fetch(Frame, vec2(yx, y)).r;
        float U = Fetch(Frame, vec2(ux, y)).r;
        float V = Fetch(Frame, vec2(ux + 2.0 * px, y)).r;
        return YuvToRgb(Y, U, V, 1.0);
    }
    if (method == 2) {
        float Y = Fetch(Frame, vec2(tx, ty / 1.5)).r;
        float cx = (Px / 2.0) / W;
        float V = Fetch(Frame, vec2(cx, 2.0 / 3.0 + ty / 6.0)).r;
        float U = Fetch(Frame, vec2(cx, 5.0 / 6.0 + ty / 6.0)).r;
        return YuvToRgb(Y, U, V, 1.0);
    }
    if (method == 6 || method == 7 || method == 8) {
        vec4 s = Fetch(Frame, vec2(tx, ty));
        if (method == 6)
            return YuvToRgb(s.r, s.g, s.b, s.a);
        if (method == 7)
            return YuvToRgb(s.g, s.b, s.r, s.a);
        return YuvToRgb(s.g, s.r, s.b, s.a);
    }
    if (method == 9) {
        float Y = Fetch(Frame, vec2(tx, ty / 3.0)).r;
        float U = Fetch(Frame, vec2(tx, 2.0 / 3.0 + ty / 3.0)).g;
        float V = Fetch(Frame, vec2(tx, 1.0 / 3.0 + ty / 3.0)).b;
        return YuvToRgb(Y, U, V, 1.0);
    }
    if (method == 11) {
        float Y = Fetch(Frame, vec2(tx, ty / 2.0)).r;
        vec2 u = vec2(px / 2.0 + 2.0 * trunc(Px / 2.0) / W, 0.5 + ty / 2.0);
        float U = Fetch(Frame, u).r;
        float V = Fetch(Frame, u + vec2(px, 0.0)).r;
        return YuvToRgb(Y, U, V, 1.0);
    }
    if (method == 12 || method == 13) {
        float x0 = px / 2.0 + trunc(tx * W / 3.0) / (W / 3.0);
        float first = Fetch(Frame, vec2(x0, ty)).r;
        float second = Fetch(Frame, vec2(x0 + px, ty)).r;
        float third = Fetch(Frame, vec2(x0 + 2.0 * px, ty)).r;
        return method == 12 ? vec4(third, second, first, 1.0) : vec4(first, second, third, 1.0);
    }
    // NV12-style: the Y plane followed by interleaved U/V; methods from 4 on
    // keep the samples in the alpha channel.
    vec2 yAt = vec2(tx, ty / 1.5);
    vec2 uAt = vec2(px / 2.0 + trunc(Px / 2.0) / (W / 2.0), py / 2.0 + (H / 1.5 + trunc(Py / 3.0)) / H);
    vec4 sy = Fetch(Frame, yAt);
    vec4 su = Fetch(Frame, uAt);
    vec4 sv = Fetch(Frame, uAt + vec2(px, 0.0));
    if (method >= 4)
        return YuvToRgb(sy.a, su.a, sv.a, 1.0);
    return YuvToRgb(sy.r, su.r, sv.r, 1.0);
}

void main() {
    vec4 a = Convert(0, vTex0.xy);
    vec4 b = Convert(1, vTex0.xy);
    float f = VideoSourceRenderer_fBlendFactor;
    outColour = (a * f + b * (1.0 - f)) * VideoSourceRenderer_fMasterBlendFactor;
}
