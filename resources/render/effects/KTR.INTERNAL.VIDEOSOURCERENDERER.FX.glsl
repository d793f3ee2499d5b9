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

vec4 YuvToRgb(float Y, float U, float V, float A) {
    float c = 256.0 * Y - 16.0;
    float d = 256.0 * U - 128.0;
    float e = 256.0 * V - 128.0;
    float r = clamp((298.0 * c + 409.0 * e + 128.0) / 256.0, 0.0, 256.0) / 256.0;
    float g = clamp((298.0 * c - 100.0 * d - 208.0 * e + 128.0) / 256.0, 0.0, 256.0) / 256.0;
    float b = clamp((298.0 * c + 516.0 * d + 128.0) / 256.0, 0.0, 256.0) / 256.0;
    return vec4(r, g, b, A);
}

// Every layout is read with three fetches of one frame: the branches below
// only compute where to read and what to make of it. A software rasteriser
// runs every branch of a shader for every pixel, so fetches inside the
// branches would all be paid for on each pixel.
vec4 Convert(sampler2D Frame, vec2 t) {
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
    // Where the three samples lie; by default the NV12-style layout: the Y
    // plane followed by interleaved U/V.
    vec2 a = vec2(tx, ty / 1.5);
    vec2 b = vec2(px / 2.0 + trunc(Px / 2.0) / (W / 2.0), py / 2.0 + (H / 1.5 + trunc(Py / 3.0)) / H);
    vec2 c = b + vec2(px, 0.0);
    if (method == 0 || method == 6 || method == 7 || method == 8) {
        a = vec2(tx, ty);
        b = a;
        c = a;
    } else if (method == 1 || method == 10) {
        float hx = Px / 2.0;
        float y = method == 1 ? py / 2.0 + trunc(Py) / H : Py / H;
        float yx = method == 1 ? px / 2.0 + 2.0 * trunc(hx) / W : 1.5 * px + 2.0 * trunc(hx) / W;
        float ux = method == 1 ? 1.5 * px + 4.0 * trunc(hx / 2.0) / W : px / 2.0 + 4.0 * trunc(hx / 2.0) / W;
        a = vec2(yx, y);
        b = vec2(ux, y);
        c = vec2(ux + 2.0 * px, y);
    } else if (method == 2) {
        float cx = (Px / 2.0) / W;
        a = vec2(tx, ty / 1.5);
        b = vec2(cx, 5.0 / 6.0 + ty / 6.0);
        c = vec2(cx, 2.0 / 3.0 + ty / 6.0);
    } else if (method == 9) {
        a = vec2(tx, ty / 3.0);
        b = vec2(tx, 2.0 / 3.0 + ty / 3.0);
        c = vec2(tx, 1.0 / 3.0 + ty / 3.0);
    } else if (method == 11) {
        a = vec2(tx, ty / 2.0);
        b = vec2(px / 2.0 + 2.0 * trunc(Px / 2.0) / W, 0.5 + ty / 2.0);
        c = b + vec2(px, 0.0);
    } else if (method == 12 || method == 13) {
        a = vec2(px / 2.0 + trunc(tx * W / 3.0) / (W / 3.0), ty);
        b = a + vec2(px, 0.0);
        c = a + vec2(2.0 * px, 0.0);
    }
    vec4 sa = texture(Frame, a);
    vec4 sb = texture(Frame, b);
    vec4 sc = texture(Frame, c);
    if (method == 0)
        return sa;
    if (method == 6)
        return YuvToRgb(sa.r, sa.g, sa.b, sa.a);
    if (method == 7)
        return YuvToRgb(sa.g, sa.b, sa.r, sa.a);
    if (method == 8)
        return YuvToRgb(sa.g, sa.r, sa.b, sa.a);
    if (method == 9)
        return YuvToRgb(sa.r, sb.g, sc.b, 1.0);
    if (method == 12)
        return vec4(sc.r, sb.r, sa.r, 1.0);
    if (method == 13)
        return vec4(sa.r, sb.r, sc.r, 1.0);
    // Methods from 4 on keep the NV12-style samples in the alpha channel.
    if (method >= 4 && method != 10 && method != 11)
        return YuvToRgb(sa.a, sb.a, sc.a, 1.0);
    return YuvToRgb(sa.r, sb.r, sc.r, 1.0);
}

#ifdef FF_PLAIN_PICTURE
// One frame at its full weight (the blend factor is 1): frame b would count
// for nothing, so it is not read. The effect draws with this program
// whenever the factor says so.
void main() {
    outColour = Convert(sFrameA, vTex0.xy) * VideoSourceRenderer_fMasterBlendFactor;
}
#else
void main() {
    vec4 a = Convert(sFrameA, vTex0.xy);
    vec4 b = Convert(sFrameB, vTex0.xy);
    float f = VideoSourceRenderer_fBlendFactor;
    outColour = (a * f + b * (1.0 - f)) * VideoSourceRenderer_fMasterBlendFactor;
}
#endif
