#pragma once

// The effect compile backend: reads an HLSL effect source (techniques,
// passes with state assignments and compile statements, parameters with
// initialisers and annotations, texture and sampler_state declarations),
// cuts the effect syntax out and turns each pass's entry points into
// GLSL 4.50 programs through glslang (HLSL, DX9-style samplers), SPIR-V and
// SPIRV-Cross.
//
// A GLSL twin of the source (the file name followed by ".glsl") replaces the
// entry points it holds. It is split into sections, each starting with a
// line "//@entry <name>" where name is the call of a compile statement
// without blanks ("PS" or "PS(1)"), and holds a complete GLSL 4.50 stage.
// Twin stages follow the conventions of generated ones:
//   - vertex inputs at VertexAttributeLocation of their meaning;
//   - varyings are vec4 at EffectVaryingLocation of their semantic;
//   - pixel outputs COLORn at location n;
//   - parameters are plain uniforms named as in the effect ("matWorld",
//     "lights[1].vPos"); a matrix uniform holds the effect's rows, so
//     "M * v" in a twin is "mul(v, M)" in the effect;
//   - samplers are "uniform sampler2D <sampler name>" at the binding of
//     EffectSamplerUnit.
// Generated programs keep the parameters in one uniform struct per stage,
// "fxv" (vertex) and "fxp" (pixel): uniform "fxp.lights[1].vPos" is the
// parameter "lights[1].vPos".

#include "platform/gl/RenderDevice.h"

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace marlith::gl {

enum class TEffectValueType : uint8_t { Bool, Int, Float, Struct, Texture, Sampler, String };

struct TEffectParameterDesc {
    std::string Name;
    TEffectValueType Type = TEffectValueType::Float;
    uint32_t Rows = 1;    // matrices: rows; vectors and scalars: 1
    uint32_t Columns = 1; // vector size, matrix columns
    uint32_t Elements = 0; // array length, 0 when no array
    std::vector<TEffectParameterDesc> Members; // structs
    TTextureKind TextureKind = TTextureKind::Texture2D; // textures and samplers
};

struct TEffectSamplerDesc {
    std::string Name;
    std::string Texture; // the texture parameter it reads, empty when none
    TSamplerDesc State;
    TTextureKind Kind = TTextureKind::Texture2D;
    uint32_t Unit = 0;
};

// Which state records a pass assigns.
enum : uint32_t { EffectPassSetsBlend = 1, EffectPassSetsDepthStencil = 2, EffectPassSetsRasterizer = 4 };

struct TEffectPassDesc {
    std::string Name;
    bool HasVertexShader = false;
    bool HasPixelShader = false;
    // Without a pixel shader (or any shader) the pass draws through the
    // built-in fixed-function emulation; Program is then that emulation.
    bool FixedFunction = false;
    TProgramSource Program;
    uint32_t StatesSet = 0;
    TBlendState Blend;
    TDepthStencilState DepthStencil;
    TRasterizerState Rasterizer;
    // Texture[n] = <texture>: the texture parameter bound to unit n.
    std::map<uint32_t, std::string> StageTextures;
};

struct TEffectTechniqueDesc {
    std::string Name;
    std::vector<TEffectPassDesc> Passes;
};

struct TEffectDesc {
    std::vector<TEffectParameterDesc> Parameters;
    // Initialisers of top-level parameters: their numbers in file order
    // (true 1, false 0).
    std::map<std::string, std::vector<double>> Defaults;
    std::vector<TEffectSamplerDesc> Samplers;
    std::vector<TEffectTechniqueDesc> Techniques;
};

// The effect compile flags (the values of the effect files' flag names)
// that change how a stage is compiled here: a debug compile keeps debug
// information, skipping optimisation or the lowest optimisation level
// leaves the stages unoptimised. The other flags are accepted and change
// nothing.
inline constexpr uint32_t EffectCompileDebug = 0x1;
inline constexpr uint32_t EffectCompileSkipOptimization = 0x4;
inline constexpr uint32_t EffectCompileOptimizationLevels = 0xC000;
inline constexpr uint32_t EffectCompileOptimizationLevel0 = 0x4000;

struct TEffectSource {
    QString FileName; // includes resolve inside its folder; empty: none allowed
    QString Text;
    QString TwinText; // the GLSL twin, empty when there is none
    uint32_t CompilerFlags = 0;
};

// Compiles a whole effect. Messages gets the compiler's errors (on failure)
// or warnings. E_FAIL for a source that does not compile.
HRESULT CompileEffect(const TEffectSource& Source, TEffectDesc& Effect, QString& Messages);

// The path of an include name beside an effect file; empty when the name is
// absolute or climbs out of the effect's folder with "..".
QString ResolveEffectIncludeName(const QString& EffectFileName, const QString& IncludeName);

// Location of a varying semantic ("TEXCOORD3", "COLOR0"), -1 when unknown.
int EffectVaryingLocation(const std::string& Semantic);

} // namespace marlith::gl
