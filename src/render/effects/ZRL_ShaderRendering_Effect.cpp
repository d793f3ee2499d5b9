/*
 * Compiles effect sources into device programs and drives them by techniques, passes and parameter
 * handles. InitializeEffect compiles on the main thread, or has other threads wait or return, and
 * installs a TZRL_EffectInstance. Setting a parameter only changes bytes in that instance's Store
 * and raises its version; BeginPass and CommitChanges set program, states and textures and upload
 * the uniforms if the version moved on. Drawing therefore goes Begin, BeginPass, changes with
 * CommitChanges, EndPass, End. The parameter and pass methods take no lock, so callers hold the
 * effect's Lock around them, and handles end with the instance.
 */
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MainThread.h"
#include "core/ZRL_Sync.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sys/stat.h>

namespace marlith {

// ---------------------------------------------------------------------------
// The compiled effect on the device.

namespace shader_effect {

// One addressable piece of a parameter: the whole, an array element or a struct member. Offset and
// Bytes give its place in the Store, and a parent covers the bytes of its children. Elements is 0
// for anything that is not an array.
struct TParamNode {
    std::string Name;
    gl::TEffectValueType Type = gl::TEffectValueType::Float;
    uint32_t Rows = 1, Columns = 1, Elements = 0;
    uint32_t Offset = 0, Bytes = 0;
};

// Ties a uniform location of one program to the node whose bytes feed it. Count is the length the
// program declares, which may differ from that of the parameter.
struct TUniformBinding {
    int32_t Location = -1;
    gl::TUniformType Type = gl::TUniformType::Other;
    uint32_t Count = 1;
    size_t Node = 0;
};

// The FF locations stay -1 when the program lacks the uniform. UploadedVersion starts at 0 and
// StoreVersion at 1, so the first use of a program uploads.
struct TPassProgram {
    gl::TProgramHandle Program;
    std::vector<TUniformBinding> Bindings;
    int32_t FFTransform = -1, FFUseStage0 = -1, FFHasColour = -1;
    uint64_t UploadedVersion = 0;
};

// A pixel program that holds this macro has a second form for the plain
// picture: one texture modulated by the diffuse colour, with no further
// stage, specular light, fog or alpha test. A software rasteriser runs a
// pixel program for every fragment, so the short form costs a fraction of
// the general one that walks the stages by its parameters.
constexpr const char* PlainPictureDefine = "FF_PLAIN_PICTURE";

// Source with Define set: the line goes after the "#version" line.
std::string WithDefine(const std::string& Source, const char* Define) {
    const std::string line = std::string("#define ") + Define + "\n";
    // GLSL wants "#version" ahead of other statements, so the define may not simply be put in
    // front. "#version X", line break, "void main()" gets the define between its two lines.
    const size_t version = Source.find("#version");
    if (version == std::string::npos)
        return line + Source;
    const size_t end = Source.find('\n', version);
    // A version line that ends the text without a line break gets one first, or the define would
    // become part of it.
    return end == std::string::npos ? Source + "\n" + line : Source.substr(0, end + 1) + line + Source.substr(end + 1);
}

// A texture takes 4 bytes for the ID of its handle. Samplers and strings take no room in the
// Store. Any other leaf has 4 bytes per component, booleans included, so a 4 x 4 matrix has 64.
uint32_t LeafBytes(const gl::TEffectParameterDesc& P) {
    switch (P.Type) {
    case gl::TEffectValueType::Texture:
        return 4;
    case gl::TEffectValueType::Sampler:
    case gl::TEffectValueType::String:
        return 0;
    default:
        return P.Rows * P.Columns * 4;
    }
}

// Size of one element, without the array count of P itself; counts of struct members are included.
// Members are packed without padding: a struct of a three-component vector and an array of two
// floats has 12 + 8 = 20 bytes.
uint32_t ElementBytes(const gl::TEffectParameterDesc& P) {
    if (P.Type != gl::TEffectValueType::Struct)
        return LeafBytes(P);
    uint32_t b = 0;
    for (const auto& m : P.Members)
        b += (m.Elements ? m.Elements : 1) * ElementBytes(m);
    return b;
}

} // namespace shader_effect

using namespace shader_effect;

// The compiled effect with its device objects, which it releases when destroyed. A node's index in
// Nodes is also the handle given to callers, so handles are meaningless to another instance.
// Copying an instance would release the same device objects twice.
struct TZRL_EffectInstance {
    std::shared_ptr<gl::TRenderDevice> Device;
    gl::TEffectDesc Desc;
    std::vector<TParamNode> Nodes; // index 0 unused: handle 0 is none
    std::map<std::string, size_t> ByName;
    std::vector<uint8_t> Store;
    // Raised by each accepted SetValue; programs and the plain-picture decision compare it with
    // the number they last saw.
    uint64_t StoreVersion = 1;
    // Indexed exactly as Desc.Techniques and their passes, which ApplyPass relies on.
    std::vector<std::vector<TPassProgram>> Programs; // per technique, per pass
    // The plain-picture forms, in the same places (nil programs where a pass
    // has none), and whether the parameters ask for them, as of a version.
    std::vector<std::vector<TPassProgram>> PlainPrograms;
    // Starts below StoreVersion, so the first question computes the answer.
    uint64_t PlainPictureVersion = 0;
    bool PlainPictureWanted = false;
    // Parallel to Desc.Samplers; an entry is nil where no sampler could be made.
    std::vector<gl::TSamplerHandle> Samplers;
    uint32_t Technique = 0; // handle (number + 1)
    // Is -1 outside BeginPass and EndPass, and CommitChanges then refuses to work.
    int32_t ActivePass = -1;

    ~TZRL_EffectInstance() { Release(); }

    // Nil programs are passed over, as most places in PlainPrograms may be empty. The lists are
    // cleared at the end, so a second call releases nothing twice.
    void Release() {
        if (!Device)
            return;
        for (auto* list : {&Programs, &PlainPrograms})
            for (auto& t : *list)
                for (auto& p : t)
                    if (p.Program)
                        Device->ReleaseProgram(p.Program);
        for (auto s : Samplers)
            if (s)
                Device->ReleaseSampler(s);
        Programs.clear();
        PlainPrograms.clear();
        Samplers.clear();
    }

    // Adds a node for P and then, depth first, nodes for its elements or members. A struct array
    // "lights" yields "lights", "lights[0]", "lights[0].iType" and so on. Parents thus stand
    // directly before their children, which BuildParameters relies on when it hands out initial
    // values.
    void AddNode(const gl::TEffectParameterDesc& P, const std::string& Name, uint32_t& Offset, bool AsElement) {
        TParamNode n;
        n.Name = Name;
        n.Type = P.Type;
        n.Rows = P.Rows;
        n.Columns = P.Columns;
        // An element is added with the description of its array; dropping the count here makes it
        // a single value and ends the recursion.
        n.Elements = AsElement ? 0 : P.Elements;
        n.Offset = Offset;
        const uint32_t element = ElementBytes(P);
        n.Bytes = (n.Elements ? n.Elements : 1) * element;
        // Nodes.size() is the index the node gets one line below. For a name that occurs twice,
        // emplace keeps the first node.
        ByName.emplace(Name, Nodes.size());
        Nodes.push_back(n);
        if (n.Elements) {
            // Children advance a cursor of their own, since they lie inside the bytes of the
            // parent; Offset moves once, by the parent's full size, at the end.
            uint32_t o = Offset;
            for (uint32_t i = 0; i < n.Elements; ++i)
                AddNode(P, Name + "[" + std::to_string(i) + "]", o, true);
        } else if (P.Type == gl::TEffectValueType::Struct) {
            uint32_t o = Offset;
            for (const auto& m : P.Members)
                AddNode(m, Name + "." + m.Name, o, false);
        }
        Offset += n.Bytes;
    }

    void BuildParameters() {
        // The placeholder at index 0 keeps handle 0 free to mean "no parameter".
        Nodes.assign(1, TParamNode{});
        uint32_t offset = 0;
        for (const auto& p : Desc.Parameters)
            AddNode(p, p.Name, offset, false);
        // The offset now equals the total size, and parameters without an initialiser start as
        // zeros.
        Store.assign(offset, 0);
        // Initialisers: their numbers fill the leaves in order.
        for (const auto& [name, values] : Desc.Defaults) {
            const auto it = ByName.find(name);
            if (it == ByName.end())
                continue;
            const TParamNode& n = Nodes[it->second];
            const size_t start = it->second;
            size_t v = 0;
            // Walks forward from the parameter through its descendants. For an array of two
            // three-component vectors with six numbers the array node is skipped, "[0]" takes the
            // first three and "[1]" the rest. Missing numbers leave zeros, and surplus ones are
            // ignored.
            for (size_t k = start; k < Nodes.size() && v < values.size(); ++k) {
                const TParamNode& leaf = Nodes[k];
                // The first node that begins behind the parameter's bytes belongs to the next
                // parameter.
                if (leaf.Offset >= n.Offset + n.Bytes)
                    break;
                // Arrays and structs are passed over because their children receive the numbers;
                // counting both would use up the values twice.
                if (leaf.Elements || leaf.Type == gl::TEffectValueType::Struct ||
                    leaf.Type == gl::TEffectValueType::Texture || leaf.Type == gl::TEffectValueType::Sampler)
                    continue;
                if (k != start && leaf.Offset < n.Offset)
                    continue;
                for (uint32_t c = 0; c < leaf.Rows * leaf.Columns && v < values.size(); ++c, ++v) {
                    uint8_t* dst = Store.data() + leaf.Offset + c * 4;
                    if (leaf.Type == gl::TEffectValueType::Float) {
                        const float f = static_cast<float>(values[v]);
                        std::memcpy(dst, &f, 4);
                    } else {
                        // Types other than float are kept as 32-bit integers, the form in which
                        // IntValue reads them back.
                        const int32_t i = static_cast<int32_t>(values[v]);
                        std::memcpy(dst, &i, 4);
                    }
                }
            }
        }
    }

    // Links the uniforms of one program to parameter nodes.
    void BindProgram(TPassProgram& P) {
        // The three "fx_ff_" uniforms are no parameters of the effect; their locations are
        // remembered and Upload works out their values.
        for (const auto& u : Device->ProgramUniforms(P.Program)) {
            if (u.Name == "fx_ff_transform") {
                P.FFTransform = u.Location;
                continue;
            }
            if (u.Name == "fx_ff_useStage0") {
                P.FFUseStage0 = u.Location;
                continue;
            }
            if (u.Name == "fx_ff_hasColour") {
                P.FFHasColour = u.Location;
                continue;
            }
            std::string name = u.Name;
            // Uniforms may sit in a block named "fxv" or "fxp"; "fxv.matWorld" has to be found as
            // "matWorld".
            for (const char* prefix : {"fxv.", "fxp."})
                if (name.rfind(prefix, 0) == 0)
                    name = name.substr(4);
            auto it = ByName.end();
            // The device names an array by its first element. Looking for "fShaderVar" before
            // "fShaderVar[0]" binds the whole array, so that Upload can send all its elements; the
            // full name serves where no such array node exists.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
                it = ByName.find(name.substr(0, name.size() - 3));
            if (it == ByName.end())
                it = ByName.find(name);
            // Uniforms with a texture unit get no binding, as ApplyPass sets textures by unit.
            if (it == ByName.end() || u.TextureUnit >= 0)
                continue;
            P.Bindings.push_back({u.Location, u.Type, static_cast<uint32_t>(std::max(u.ArraySize, 1)), it->second});
        }
    }

    HRESULT Upload(TPassProgram& P, const gl::TEffectPassDesc& Pass) {
        // Each program remembers the version it was last given, so switching between passes
        // without a parameter change sends nothing.
        if (P.UploadedVersion == StoreVersion)
            return D3D_OK;
        for (const auto& b : P.Bindings) {
            const TParamNode& n = Nodes[b.Node];
            const uint8_t* data = Store.data() + n.Offset;
            // Bytes of one element: an array of 30 floats has 120 bytes and per is 4.
            const uint32_t per = n.Elements ? n.Bytes / n.Elements : n.Bytes;
            // The shorter of the two lengths counts, so that a uniform array longer than the
            // parameter does not read the neighbouring parameters.
            const uint32_t count = std::min<uint32_t>(b.Count, n.Elements ? n.Elements : 1);
            if (per == 0)
                continue;
            // Only a full 4 x 4 matrix of 64 bytes is sent as such; a smaller parameter bound to a
            // Mat4 uniform falls into the next branch and is skipped.
            if (b.Type == gl::TUniformType::Mat4 && per == 64) {
                Device->SetUniformMatrix4(P.Program, b.Location, count, reinterpret_cast<const float*>(data), false);
            } else if (b.Type == gl::TUniformType::Mat4 || b.Type == gl::TUniformType::Mat3 ||
                       b.Type == gl::TUniformType::Other) {
                continue; // shapes without a device counterpart
            } else if (b.Type == gl::TUniformType::Bool) {
                // Booleans go out as 32-bit integers, per / 4 components for each element.
                std::vector<int32_t> v(count * (per / 4));
                std::memcpy(v.data(), data, v.size() * 4);
                Device->SetUniform(P.Program, b.Location, b.Type, count, v.data());
            } else {
                Device->SetUniform(P.Program, b.Location, b.Type, count, data);
            }
        }
        if (P.FFTransform >= 0) {
            // The identity stays in place when the effect has no "matWorldViewProj" of 64 bytes,
            // so positions then pass through unchanged.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            if (const auto it = ByName.find("matWorldViewProj"); it != ByName.end() && Nodes[it->second].Bytes == 64)
                std::memcpy(m, Store.data() + Nodes[it->second].Offset, 64);
            Device->SetUniformMatrix4(P.Program, P.FFTransform, 1, m, false);
        }
        if (P.FFHasColour >= 0) {
            const int32_t has = Pass.HasVertexShader ? 1 : 0;
            Device->SetUniform(P.Program, P.FFHasColour, gl::TUniformType::Int, 1, &has);
        }
        if (P.FFUseStage0 >= 0) {
            int32_t use = 0;
            // Tells the program whether the pass names a texture for stage 0 and one is bound.
            // Binding another texture raises StoreVersion, so this value is worked out again as
            // well.
            if (const auto it = Pass.StageTextures.find(0); it != Pass.StageTextures.end())
                use = TextureOf(it->second) ? 1 : 0;
            Device->SetUniform(P.Program, P.FFUseStage0, gl::TUniformType::Int, 1, &use);
        }
        P.UploadedVersion = StoreVersion;
        return D3D_OK;
    }

    // Gives a nil handle for an unknown name or a parameter of another type, so callers can use
    // the result as a test for a bound texture.
    gl::TTextureHandle TextureOf(const std::string& Name) const {
        const auto it = ByName.find(Name);
        if (it == ByName.end() || Nodes[it->second].Type != gl::TEffectValueType::Texture)
            return {};
        gl::TTextureHandle t;
        std::memcpy(&t.Id, Store.data() + Nodes[it->second].Offset, 4);
        return t;
    }

    // A missing parameter reads as 0, which lets PlainPicture treat a feature the effect does not
    // declare as switched off. A float loses its fraction: 2.9 gives 2.
    int32_t IntValue(const char* Name) const {
        const auto it = ByName.find(Name);
        if (it == ByName.end() || Nodes[it->second].Bytes < 4)
            return 0;
        const TParamNode& n = Nodes[it->second];
        int32_t v = 0;
        if (n.Type == gl::TEffectValueType::Float) {
            float f = 0;
            std::memcpy(&f, Store.data() + n.Offset, 4);
            return static_cast<int32_t>(f);
        }
        std::memcpy(&v, Store.data() + n.Offset, 4);
        return v;
    }

    // Texture times diffuse colour (the diffuse colour also as the current
    // result of stage 0), in either order, without argument modifiers.
    bool ModulatesTextureAndDiffuse(const char* Op, const char* Arg1, const char* Mod1, const char* Arg2,
                                    const char* Mod2) const {
        // The pair 2 and 0 passes, as does 1 and 2; 2 and 2 fails because one side has to be the
        // diffuse colour.
        const int32_t a1 = IntValue(Arg1), a2 = IntValue(Arg2);
        const auto diffuse = [](int32_t A) { return A == 0 || A == 1; };
        return IntValue(Op) == 3 && IntValue(Mod1) == 0 && IntValue(Mod2) == 0 &&
               ((a1 == 2 && diffuse(a2)) || (a2 == 2 && diffuse(a1)));
    }

    // Returns 0 for missing parameters and, unlike IntValue, for those that are not floats.
    float FloatValue(const char* Name) const {
        const auto it = ByName.find(Name);
        if (it == ByName.end() || Nodes[it->second].Bytes < 4 || Nodes[it->second].Type != gl::TEffectValueType::Float)
            return 0.0f;
        float f = 0;
        std::memcpy(&f, Store.data() + Nodes[it->second].Offset, 4);
        return f;
    }

    // Whether the parameters describe the plain picture (the stage texture
    // bound, so the texture read is real); for the video-source conversion,
    // one frame at its full weight, the other counting for nothing.
    bool PlainPicture() {
        // The tests below look up many names, so their answer is kept until a parameter changes.
        if (PlainPictureVersion != StoreVersion) {
            PlainPictureVersion = StoreVersion;
            // An effect that declares this parameter is judged by it alone. The factor must be
            // exactly 1; 0.99 still needs the general program.
            if (ByName.count("VideoSourceRenderer_fBlendFactor")) {
                PlainPictureWanted = FloatValue("VideoSourceRenderer_fBlendFactor") == 1.0f;
                return PlainPictureWanted;
            }
            // The plain vertex program neither lights, generates stage 0's
            // coordinates nor projects curvilinearly.
            PlainPictureWanted =
                IntValue("bTexSet[0]") != 0 && IntValue("iColorOpType[1]") == 0 && IntValue("bSpecular") == 0 &&
                IntValue("iFogType") == 0 && IntValue("bAlphaTestEnable") == 0 && IntValue("iNumLights") == 0 &&
                IntValue("iTexGenType[0]") == 0 && IntValue("bCurvilinearProjection") == 0 &&
                ModulatesTextureAndDiffuse("iColorOpType[0]", "iColorOpArg1[0]", "iColorOpMod1[0]",
                                           "iColorOpArg2[0]", "iColorOpMod2[0]") &&
                ModulatesTextureAndDiffuse("iAlphaOpType[0]", "iAlphaOpArg1[0]", "iAlphaOpMod1[0]",
                                           "iAlphaOpArg2[0]", "iAlphaOpMod2[0]");
        }
        return PlainPictureWanted;
    }

    // Technique1 is a handle, one more than the index. Technique and pass must exist; BeginPass
    // checks them, and CommitChanges repeats what BeginPass recorded.
    HRESULT ApplyPass(uint32_t Technique1, uint32_t Pass) {
        const auto& tech = Desc.Techniques[Technique1 - 1];
        const auto& pass = tech.Passes[Pass];
        TPassProgram* plain = Technique1 - 1 < PlainPrograms.size() && Pass < PlainPrograms[Technique1 - 1].size()
                                  ? &PlainPrograms[Technique1 - 1][Pass]
                                  : nullptr;
        // The choice is made on each call, so a parameter change followed by CommitChanges can
        // switch between the short and the general program in the middle of a pass.
        TPassProgram& prog =
            plain && plain->Program && PlainPicture() ? *plain : Programs[Technique1 - 1][Pass];
        // On failure the states, textures and uniforms are left alone.
        HRESULT hr = Device->SetProgram(prog.Program);
        if (FAILED(hr))
            return hr;
        // States that the pass does not mention stay as the drawer set them.
        if (pass.StatesSet & gl::EffectPassSetsBlend)
            Device->SetBlendState(pass.Blend);
        if (pass.StatesSet & gl::EffectPassSetsDepthStencil)
            Device->SetDepthStencilState(pass.DepthStencil);
        if (pass.StatesSet & gl::EffectPassSetsRasterizer)
            Device->SetRasterizerState(pass.Rasterizer);
        // A fixed-function pass without a vertex shader skips the effect's samplers and takes only
        // its stage textures.
        if (pass.FixedFunction == false || pass.HasVertexShader)
            for (size_t s = 0; s < Desc.Samplers.size(); ++s) {
                const auto& sd = Desc.Samplers[s];
                // A sampler without a texture parameter reads what the
                // drawer bound to its unit.
                if (!sd.Texture.empty())
                    Device->SetTexture(sd.Unit, TextureOf(sd.Texture));
                // Uses the same index as the description, which is why the compile step adds an
                // entry even for a failed sampler.
                Device->SetSampler(sd.Unit, Samplers[s]);
            }
        // Runs after the samplers, so a stage texture replaces a sampler's texture on the same
        // unit.
        for (const auto& [unit, texture] : pass.StageTextures)
            Device->SetTexture(unit, TextureOf(texture));
        // Uniforms are sent last, when the program is already set, and go to the form chosen
        // above.
        return Upload(prog, pass);
    }
};

// ---------------------------------------------------------------------------
// Standard parameters.

namespace shader_effect {

// Builds the names whose handles each effect keeps ready. They are looked up by exact spelling in
// the form AddNode produces, such as "lights[1].vPos" or "lights[0].mViewMatrix_Cube[5]".
// Correcting a spelling here would leave that handle at 0 for effects that use the present one.
std::vector<std::string> StandardParameterNames() {
    std::vector<std::string> n;
    auto idx = [](const char* Fmt, int I) {
        char buf[96];
        std::snprintf(buf, sizeof buf, Fmt, I);
        return std::string(buf);
    };
    for (int i = 0; i < 16; ++i)
        n.push_back(idx("bTexSet[%d]", i));
    n.insert(n.end(), {"tDepthMap", "bCurvilinearProjection", "vWorldCameraPosition", "vWorldCameraViewDirection",
                       "f2WorldCameraPlanes", "vWorldCameraPosition_Additional",
                       "vWorldCameraViewDirection_Additional", "f2WorldCameraPlanes_Additional", "vTex0UsagePixels",
                       "vTex0UsageFactor", "vTex0UsagePerPixelFactor", "vTex0ScalingFactor", "vAmbientColor",
                       "vSpecularColor", "vMaterialColor", "fMaterialPower", "bSpecular", "iFogType", "vFogColor",
                       "fFogStart", "fFogEnd", "fFogDensity", "bFogRange"});
    for (int i = 0; i < 2; ++i)
        for (const char* f : {"fMaskRotation[%d]", "fMaskPosition[%d]", "fMaskScaling[%d]"})
            n.push_back(idx(f, i));
    const char* matrices[] = {"matWorld",      "matWorldIT",      "matView",          "matViewIT",
                              "matWorldView",  "matWorldViewIT",  "matProjection",    "matProjectionIT",
                              "matWorldViewProj", "matWorldViewProjIT"};
    for (const char* m : matrices)
        n.push_back(m);
    // The same matrices a second time, as in "matWorld_Additional".
    for (const char* m : matrices)
        n.push_back(std::string(m) + "_Additional");
    n.push_back("iNumLights");
    for (int l = 0; l < 3; ++l) {
        for (const char* m : {"iType", "bCastsShadows", "bObjectReveicesShadows", "vPos", "vDir", "vAmbient",
                              "vDiffuse", "vSpecular", "fRange", "vAttenuation", "vSpot", "mViewMatrix"})
            n.push_back(idx("lights[%d].", l) + m);
        for (int c = 0; c < 6; ++c)
            n.push_back(idx("lights[%d].", l) + idx("mViewMatrix_Cube[%d]", c));
        for (const char* m : {"fShaderLightVar", "ShadowMap_TexLevel", "ShadowMap_2D", "ShadowMap_Cube"})
            n.push_back(idx("lights[%d].", l) + m);
    }
    for (int s = 0; s < 3; ++s)
        for (const char* f : {"iColorOpArg1[%d]", "iColorOpArg2[%d]", "iColorOpMod1[%d]", "iColorOpMod2[%d]",
                              "iColorOpType[%d]", "iAlphaOpType[%d]", "iAlphaOpArg1[%d]", "iAlphaOpArg2[%d]",
                              "iAlphaOpMod1[%d]", "iAlphaOpMod2[%d]", "iTexGenType[%d]", "fObjectAspectRatio[%d]",
                              "mTexTransformation[%d]"})
            n.push_back(idx(f, s));
    n.insert(n.end(), {"fShaderRendertarget_AspectRatio", "fShaderRendertarget_Height", "fShaderRendertarget_Width",
                       "fViewport_AspectRatio", "fViewport_Height", "fViewport_Width", "fViewport_Y", "fViewport_X",
                       "LiveClockPositionS_Cos", "LiveClockPositionS_Sin", "LiveClockPositionS_ZeroToOne",
                       "LiveClockPositionS", "fBumpEnvMat00", "fBumpEnvMat10", "fBumpEnvMat01", "fBumpEnvMat11",
                       "fBumpEnvLScale", "fBumpEnvLOffset"});
    for (int i = 0; i < 3; ++i)
        n.push_back(idx("fShaderMask_AspectRatio[%d]", i));
    for (int i = 0; i < 5; ++i)
        n.push_back(idx("colorShaderVar[%d]", i));
    n.push_back("fShaderLightVar");
    for (int i = 0; i < 30; ++i)
        n.push_back(idx("fShaderVar[%d]", i));
    n.push_back("iNumTexStagesUsed");
    for (int i = 0; i < 7; ++i) {
        n.push_back(idx("iTexCoordIndex[%d]", i));
        n.push_back(idx("iColorAndAlphaOpType[%d]", i));
    }
    n.insert(n.end(),
             {"fBrightness_Master", "fBrightness_R", "fBrightness_G", "fBrightness_B", "fContrast_Master",
              "fContrast_R", "fContrast_G", "fContrast_B", "fContrastKnee_Master", "fContrastKnee_R",
              "fContrastKnee_G", "fContrastKnee_B", "fInvertion_Master", "fInvertion_R", "fInvertion_G",
              "fInvertion_B", "fGammaCorrectionFactor_Master", "fGammaCorrectionFactor_R",
              "fGammaCorrectionFactor_G", "fGammaCorrectionFactor_B", "fEffectFactor_GB", "fEffectFactor_GR",
              "fEffectFactor_RB", "VideoSourceRenderer_fMasterBlendFactor", "VideoSourceRenderer_fBlendFactor",
              "VideoSourceRenderer_fOnePixelXFactor", "VideoSourceRenderer_fOnePixelYFactor",
              "VideoSourceRenderer_iMethod", "VideoSourceRenderer_bFlipVertical", "VideoSourceRenderer_iHeightIn",
              "VideoSourceRenderer_iWidthIn"});
    return n;
}

QString NowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace shader_effect

// ---------------------------------------------------------------------------

TZRL_EffectFileInfos EffectFileInfos(const QString& FileName) {
    // When stat fails, the defaults are returned with Exists not set. Since stat follows links,
    // the values describe the target file.
    TZRL_EffectFileInfos i;
    struct stat st {};
    if (::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return i;
    i.Exists = true;
    i.Size = st.st_size;
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250.
    i.ModifiedMS = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // Inode and device change when another file takes over the name, even if size and time happen
    // to agree.
    i.Inode = st.st_ino;
    i.Device = st.st_dev;
    return i;
}

// Compiles nothing; the effect starts unloaded and waits for InitializeEffect. The unnamed third
// parameter is not used.
TZRL_ShaderRendering_Effect::TZRL_ShaderRendering_Effect(TZRL_ShaderRendering_Effect_Manager* Assigned_Manager,
                                                         const QString& FileName, const QString&,
                                                         uint32_t CompilerFlags)
    : FAssigned_Manager(Assigned_Manager), FShaderReadyEvent(std::make_unique<TZRLEvent>(true, false)),
      FEffectFileName(FileName), FCompilerFlags(CompilerFlags), FRequestedCompilerFlags(CompilerFlags) {
    FEffectFileName_FileInfos = EffectFileInfos(FileName);
    if (FAssigned_Manager)
        FEffectStateChangedTAG = FAssigned_Manager->NextEffectStateChangedTAG();
    FEffectActionMessage = FEffectErrorMessage = QStringLiteral("Unloaded");
    // The names are entered once with null handles, and StandardParameterHandles fills these in
    // after each successful compile.
    for (const auto& name : StandardParameterNames()) {
        FSPIndex.emplace(name, FSP.size());
        FSP.push_back({QByteArray::fromStdString(name), nullptr});
    }
    // With no effect present this only logs and marks the effect as needing a compile.
    UnloadEffect();
}

TZRL_ShaderRendering_Effect::~TZRL_ShaderRendering_Effect() {
    UnloadEffect();
}

QString TZRL_ShaderRendering_Effect::DisplayName() const {
    return QFileInfo(FEffectFileName).fileName();
}

const TZRL_ShaderParameter* TZRL_ShaderRendering_Effect::StandardParameter(const char* Name) const {
    const auto it = FSPIndex.find(Name);
    return it == FSPIndex.end() ? nullptr : &FSP[it->second];
}

// A handle is a node index stored in a pointer-sized field and must not be followed as a pointer.
// Names the effect lacks get 0, and SetValue with 0 returns E_NOINTERFACE without writing.
void TZRL_ShaderRendering_Effect::StandardParameterHandles(bool Fetch) {
    for (auto& p : FSP) {
        TZRL_EffectHandle h = 0;
        if (Fetch && FEffect) {
            const auto it = FEffect->ByName.find(p.Name.toStdString());
            h = it == FEffect->ByName.end() ? 0 : static_cast<TZRL_EffectHandle>(it->second);
        }
        p.Handle = reinterpret_cast<const void*>(static_cast<uintptr_t>(h));
    }
}

// Only marks the effect; the next InitializeEffect compiles. Without BruteForce a loaded effect
// that is not already marked stays as it is.
void TZRL_ShaderRendering_Effect::ForceEffect_Reinit(bool BruteForce) {
    std::lock_guard lock(FLock);
    FEffect_NeedsReInit = BruteForce || FEffect_NeedsReInit || !FEffect;
}

uint32_t TZRL_ShaderRendering_Effect::RequestedCompilerFlags() {
    std::lock_guard lock(FLock);
    return FRequestedCompilerFlags;
}

void TZRL_ShaderRendering_Effect::SetCompilerFlags(uint32_t Flags) {
    std::lock_guard lock(FLock);
    if (Flags == FRequestedCompilerFlags)
        return;
    // Kept apart from FCompilerFlags, which go on describing the last compile until the next one
    // begins.
    FRequestedCompilerFlags = Flags;
    FEffect_NeedsReInit = true;
}

uint32_t TZRL_ShaderRendering_Effect::CompilerFlags() {
    std::lock_guard lock(FLock);
    return FCompilerFlags;
}

bool TZRL_ShaderRendering_Effect::Effect_NeedsReInit() {
    std::lock_guard lock(FLock);
    return FEffect_NeedsReInit || !FEffect;
}

void TZRL_ShaderRendering_Effect::IncEffectStateChangedTAG() {
    // Takes a fresh number from the manager, so that whoever remembered the old one notices the
    // change. Without a manager the number stays.
    if (FAssigned_Manager)
        FEffectStateChangedTAG.exchange(FAssigned_Manager->NextEffectStateChangedTAG());
}

HRESULT TZRL_ShaderRendering_Effect::EffectResult() {
    std::lock_guard lock(FLock);
    return FEffectResult;
}

QString TZRL_ShaderRendering_Effect::EffectErrorMessage() {
    std::lock_guard lock(FLock);
    return FEffectErrorMessage;
}

QString TZRL_ShaderRendering_Effect::EffectActionMessage() {
    std::lock_guard lock(FLock);
    return FEffectActionMessage;
}

void TZRL_ShaderRendering_Effect::SetEffectActionMessage(const QString& Value) {
    std::lock_guard lock(FLock);
    FEffectActionMessage = QStringLiteral("[") + QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss")) +
                           QStringLiteral("]: ") + Value;
}

void TZRL_ShaderRendering_Effect::SetEffectErrorMessage(const QString& Value) {
    // CompileOnMainThread calls this with the lock held, so FLock has to be re-entrant.
    std::lock_guard lock(FLock);
    QString s = Value;
    // The file name is taken out of the message wherever it occurs, which shortens compiler
    // messages that repeat it.
    if (!FEffectFileName.isEmpty())
        s.remove(FEffectFileName);
    // A CR LF pair goes in front of every line break inside the text.
    for (qsizetype i = s.size() - 2; i >= 1; --i) {
        // Going backwards keeps the positions still to be visited valid while text is inserted.
        // The first and last characters are not examined.
        const QChar c = s[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            s.insert(i, QStringLiteral("\r\n"));
    }
    FEffectErrorMessage = s;
}

bool TZRL_ShaderRendering_Effect::GetEffect() {
    std::lock_guard lock(FLock);
    return FEffect != nullptr;
}

// The key is in lower case, so "Main" and "main" share one wrapper, which keeps the spelling it
// was created with. A wrapper may be requested before the effect is compiled; TakeOverTechniques
// later takes it off the list if the effect has no such technique.
TZRL_ShaderRendering_EffectTechnique* TZRL_ShaderRendering_Effect::GetShaderRenderingTechnique(
    const QString& TechniqueToUse, bool CanCreateNewOne) {
    std::lock_guard lock(FLock);
    const QString key = TechniqueToUse.toLower();
    if (const auto it = FEffectTechniqueList.find(key); it != FEffectTechniqueList.end())
        return it.value().get();
    if (!CanCreateNewOne || TechniqueToUse.isEmpty())
        return nullptr;
    auto t = std::make_shared<TZRL_ShaderRendering_EffectTechnique>(this, TechniqueToUse);
    FEffectTechniqueList.insert(key, t);
    return t.get();
}

// Unlike the wrapper list this compares case exactly. The handle is the index plus 1, so 0 is free
// for "not found".
uint32_t TZRL_ShaderRendering_Effect::GetTechnique(const QString& TechniqueName) {
    std::lock_guard lock(FLock);
    if (!FEffect || TechniqueName.isEmpty())
        return 0;
    const std::string name = TechniqueName.toStdString();
    for (size_t i = 0; i < FEffect->Desc.Techniques.size(); ++i)
        if (FEffect->Desc.Techniques[i].Name == name)
            return static_cast<uint32_t>(i + 1);
    return 0;
}

int TZRL_ShaderRendering_Effect::TechniqueCount() {
    std::lock_guard lock(FLock);
    return static_cast<int>(FEffectTechniqueList.size());
}

// A position in the wrapper list, which can shift when wrappers are added or dropped;
// GetTechniqueName counts the same way.
int TZRL_ShaderRendering_Effect::GetTechniqueIndex(const QString& Name) {
    std::lock_guard lock(FLock);
    const auto it = FEffectTechniqueList.find(Name.toLower());
    return it == FEffectTechniqueList.end() ? -1 : static_cast<int>(std::distance(FEffectTechniqueList.begin(), it));
}

QString TZRL_ShaderRendering_Effect::GetTechniqueName(int Index) {
    std::lock_guard lock(FLock);
    if (Index < 0 || Index >= FEffectTechniqueList.size())
        return QString();
    return std::next(FEffectTechniqueList.begin(), Index).value()->TechniqueToUse();
}

// Index counts the techniques in the compiled effect's own order; index 0 gives handle 1.
uint32_t TZRL_ShaderRendering_Effect::GetTechniqueHandle(int Index) {
    std::lock_guard lock(FLock);
    if (!FEffect || Index < 0 || static_cast<size_t>(Index) >= FEffect->Desc.Techniques.size())
        return 0;
    return static_cast<uint32_t>(Index + 1);
}

// Only records the choice. The device hears of it at the next BeginPass.
HRESULT TZRL_ShaderRendering_Effect::SetTechnique(uint32_t Technique) {
    std::lock_guard lock(FLock);
    if (!FEffect)
        return E_NOINTERFACE;
    if (Technique == 0 || Technique > FEffect->Desc.Techniques.size())
        return D3DERR_INVALIDCALL;
    FEffect->Technique = Technique;
    return D3D_OK;
}

uint32_t TZRL_ShaderRendering_Effect::CurrentTechnique() {
    std::lock_guard lock(FLock);
    return FEffect ? FEffect->Technique : 0;
}

// Array elements and struct members have handles too, so "lights[0].vPos" can be set alone. Fetch
// handles again after each compile.
TZRL_EffectHandle TZRL_ShaderRendering_Effect::GetParameterByName(const QString& Name) {
    if (!FEffect)
        return 0;
    const auto it = FEffect->ByName.find(Name.toStdString());
    return it == FEffect->ByName.end() ? 0 : static_cast<TZRL_EffectHandle>(it->second);
}

// Reaches the device with the next BeginPass or CommitChanges, not at once.
HRESULT TZRL_ShaderRendering_Effect::SetValue(TZRL_EffectHandle hParameter, const void* pData, uint32_t Bytes) {
    if (!FEffect || hParameter == 0 || hParameter >= FEffect->Nodes.size())
        return E_NOINTERFACE;
    if (!pData)
        return D3DERR_INVALIDCALL;
    const TParamNode& n = FEffect->Nodes[hParameter];
    // The shorter length counts: 16 bytes for a three-component vector write 12, and fewer bytes
    // than the parameter has leave its tail unchanged.
    std::memcpy(FEffect->Store.data() + n.Offset, pData, std::min(Bytes, n.Bytes));
    // Raised even if the bytes were the same, so repeated equal values still cause an upload.
    ++FEffect->StoreVersion;
    return D3D_OK;
}

// Reads the Store and not the device, so a value just set is seen before any upload. The buffer
// must hold the smaller of Bytes and the parameter's size.
HRESULT TZRL_ShaderRendering_Effect::GetValue(TZRL_EffectHandle hParameter, void* pData, uint32_t Bytes) {
    if (!FEffect || hParameter == 0 || hParameter >= FEffect->Nodes.size())
        return E_NOINTERFACE;
    const TParamNode& n = FEffect->Nodes[hParameter];
    std::memcpy(pData, FEffect->Store.data() + n.Offset, std::min(Bytes, n.Bytes));
    return D3D_OK;
}

bool TZRL_ShaderRendering_Effect::GetParameterType(TZRL_EffectHandle hParameter, gl::TEffectValueType& Type) {
    if (!FEffect || hParameter == 0 || hParameter >= FEffect->Nodes.size())
        return false;
    Type = FEffect->Nodes[hParameter].Type;
    return true;
}

HRESULT TZRL_ShaderRendering_Effect::SetBool(TZRL_EffectHandle hParameter, bool b) {
    // Widened to 4 bytes, because the Store keeps booleans as 32-bit integers.
    const int32_t v = b ? 1 : 0;
    return SetValue(hParameter, &v, 4);
}

HRESULT TZRL_ShaderRendering_Effect::SetMatrix(TZRL_EffectHandle hParameter, const float* pMatrix) {
    if (!FEffect || hParameter == 0 || hParameter >= FEffect->Nodes.size())
        return E_NOINTERFACE;
    const TParamNode& n = FEffect->Nodes[hParameter];
    // Plain floats and single-row vectors are refused here; they go through SetValue.
    if (n.Type != gl::TEffectValueType::Float || n.Rows < 2 || !pMatrix)
        return D3DERR_INVALIDCALL;
    // The rows and columns the parameter has, out of the 4 x 4 given.
    float m[16];
    // For a parameter of 4 rows and 3 columns the rows move together: pMatrix[4], the start of the
    // second row, lands in m[3], and 48 bytes are stored. Given the handle of a matrix array, only
    // its first element is written.
    for (uint32_t r = 0; r < n.Rows; ++r)
        for (uint32_t c = 0; c < n.Columns; ++c)
            m[r * n.Columns + c] = pMatrix[r * 4 + c];
    return SetValue(hParameter, m, n.Rows * n.Columns * 4);
}

HRESULT TZRL_ShaderRendering_Effect::SetMatrixTranspose(TZRL_EffectHandle hParameter, const float* pMatrix) {
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    // Transposed as a full 4 x 4 before SetMatrix cuts it to size; the other order would pick the
    // wrong elements for a matrix that is not square.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[r * 4 + c] = pMatrix[c * 4 + r];
    return SetMatrix(hParameter, t);
}

HRESULT TZRL_ShaderRendering_Effect::SetTexture(TZRL_EffectHandle hParameter, gl::TTextureHandle pTexture) {
    if (!FEffect || hParameter == 0 || hParameter >= FEffect->Nodes.size())
        return E_NOINTERFACE;
    if (FEffect->Nodes[hParameter].Type != gl::TEffectValueType::Texture)
        return D3DERR_INVALIDCALL;
    // Stores the ID only; ApplyPass reads it back through TextureOf and binds it.
    return SetValue(hParameter, &pTexture.Id, 4);
}

// Touches no device state. Without a chosen technique the first one is taken, and Passes may be
// null.
HRESULT TZRL_ShaderRendering_Effect::Begin(uint32_t* Passes) {
    if (!FEffect)
        return E_NOINTERFACE;
    if (FEffect->Technique == 0)
        FEffect->Technique = 1;
    if (Passes)
        *Passes = static_cast<uint32_t>(FEffect->Desc.Techniques[FEffect->Technique - 1].Passes.size());
    return D3D_OK;
}

HRESULT TZRL_ShaderRendering_Effect::BeginPass(uint32_t Pass) {
    if (!FEffect || FEffect->Technique == 0)
        return E_NOINTERFACE;
    if (Pass >= FEffect->Desc.Techniques[FEffect->Technique - 1].Passes.size())
        return D3DERR_INVALIDCALL;
    // Recorded before the pass is applied, so that CommitChanges knows which pass to repeat.
    FEffect->ActivePass = static_cast<int32_t>(Pass);
    return FEffect->ApplyPass(FEffect->Technique, Pass);
}

HRESULT TZRL_ShaderRendering_Effect::CommitChanges() {
    if (!FEffect || FEffect->ActivePass < 0)
        return E_NOINTERFACE;
    // Applies the whole pass again, since a changed parameter may be a texture or may change which
    // program fits; the uniforms go out only if the version moved on.
    return FEffect->ApplyPass(FEffect->Technique, static_cast<uint32_t>(FEffect->ActivePass));
}

HRESULT TZRL_ShaderRendering_Effect::EndPass() {
    if (!FEffect)
        return E_NOINTERFACE;
    // The device keeps the program and states of the pass; only CommitChanges is closed off.
    FEffect->ActivePass = -1;
    return D3D_OK;
}

HRESULT TZRL_ShaderRendering_Effect::End() {
    return FEffect ? D3D_OK : E_NOINTERFACE;
}

void TZRL_ShaderRendering_Effect::UnloadEffect() {
    std::lock_guard lock(FLock);
    RendererLogMessage(QStringLiteral("Effect Unload[") + FEffectFileName + QStringLiteral("]..."));
    if (FEffect) {
        // Handles are cleared before the instance goes, because they are indexes into it. Wrappers
        // remain in the list and look their technique up again after the next compile.
        FEffect_NeedsReInit = true;
        StandardParameterHandles(false);
        for (auto& t : FEffectTechniqueList)
            t->ResetHandles();
        FEffectResult = IsMainThread() ? D3D_OK : E_NOINTERFACE;
        FEffect.reset();
        FEffectActionMessage = QStringLiteral("unloaded");
    }
    FEffect_NeedsReInit = true;
}

// Returns D3D_OK at once if a current effect is loaded. Otherwise the main thread compiles, the
// frame thread gets E_ACCESSDENIED without waiting, and other threads wait up to FCompileWaitMS
// for the main thread.
HRESULT TZRL_ShaderRendering_Effect::InitializeEffect() {
    std::unique_lock lock(FLock);
    // Its destructor sets the event on every way out of the compile, failure included, so waiting
    // threads wake up instead of sitting out their time.
    struct TReady {
        TZRLEvent& E;
        ~TReady() { E.SetEvent(); }
    };
    if (!FEffect_NeedsReInit && FEffect) {
        FEffectResult = D3D_OK;
        RendererLogMessage(QStringLiteral("Shader[") + DisplayName() +
                           QStringLiteral("]: Already compiled -> Exit without further action..."));
        return FEffectResult;
    }
    // Stands as the result until a compile has been decided, and is what the main thread returns
    // when there is no device yet.
    FEffectResult = E_ACCESSDENIED;
    if (!IsMainThread()) {
        // Filed for the main thread, which compiles it at its next load.
        if (FAssigned_Manager)
            FAssigned_Manager->FNeedsUpdateShaders = true;
        TZRL_EffectManagerHost* host = FAssigned_Manager ? FAssigned_Manager->Host() : nullptr;
        if (host && host->IsEffectFrameThread()) {
            RendererLogMessage(QStringLiteral("Shader[") + FEffectFileName +
                               QStringLiteral("]: Needs to get compiled -> Returning E_ACCESSDENIED to the frame "
                                              "thread (compile filed for the main thread)..."));
            return FEffectResult;
        }
        RendererLogMessage(QStringLiteral("Shader[") + FEffectFileName +
                           QStringLiteral("]: Needs to get compiled -> Waiting..."));
        // Reset while the lock is still held: the main thread needs that lock to compile, so its
        // signal can only come afterwards and is not wiped out here.
        FShaderReadyEvent->ResetEvent();
        QElapsedTimer waited;
        waited.start();
        // The wait must happen without the lock, or the main thread could not get in to compile.
        lock.unlock();
        FShaderReadyEvent->WaitFor(FCompileWaitMS);
        lock.lock();
        const QString elapsed = QString::number(waited.elapsed());
        // The state decides, not the event, since the event is also set after a failed compile and
        // the wait may simply have run out.
        if (FEffect_NeedsReInit || !FEffect) {
            FEffectResult = E_ACCESSDENIED;
            RendererLogMessage(QStringLiteral("Shader[") + FEffectFileName +
                               QStringLiteral("]: Still needs to get compiled (waited ") + elapsed +
                               QStringLiteral("ms) -> Returning E_ACCESSDENIED..."));
        } else {
            FEffectResult = D3D_OK;
            RendererLogMessage(QStringLiteral("Shader[") + FEffectFileName + QStringLiteral("]: Now compiled (waited ") +
                               elapsed + QStringLiteral("ms) -> Everything OK..."));
        }
        return FEffectResult;
    }
    FShaderReadyEvent->ResetEvent();
    // Declared after the lock and so destroyed first: the event is set while the lock is still
    // held, and a woken thread then waits for the lock and finds the finished state.
    TReady ready{*FShaderReadyEvent};
    return CompileOnMainThread();
}

// Expects FLock to be held and to run on the main thread, as InitializeEffect arranges. Without a
// device it returns the result set by the caller and leaves a loaded effect in place.
HRESULT TZRL_ShaderRendering_Effect::CompileOnMainThread() {
    TZRL_EffectManagerHost* host = FAssigned_Manager ? FAssigned_Manager->Host() : nullptr;
    const auto device = host ? host->EffectDevice() : nullptr;
    if (!device)
        return FEffectResult;
    // The old instance goes first, so after a failed compile there is no effect at all.
    FEffect.reset();
    FEffectActionMessage = QStringLiteral("loading...");
    FEffectErrorMessage = QStringLiteral("unloaded");
    QElapsedTimer timer;
    timer.start();

    const bool internal = IsInternalShaderName(FEffectFileName);
    // Built-in effects are read from the program's resources under a prefix, others from their
    // path.
    const QString sourceName = internal ? QLatin1String(ShaderResourcePrefix) + FEffectFileName : FEffectFileName;
    QString messages;
    std::unique_ptr<TZRL_EffectInstance> fx;
    if (!internal && !FileExistsFollowLink(FEffectFileName)) {
        FEffectResult = E_HANDLE;
        RendererLogMessage(QStringLiteral("Shader initialization FAILED [") + FEffectFileName +
                           QStringLiteral("]: File NOT found"));
    } else {
        // Cleared ahead of the attempt and set again in the failure branch, so a later call tries
        // once more.
        FEffect_NeedsReInit = false;
        FEffectResult = internal ? D3D_OK : E_NOINTERFACE;
        RendererLogMessage(QStringLiteral("Compiling shader[") + FEffectFileName + QStringLiteral("]..."));
        // Flags asked for come first, then the ones the file names.
        uint32_t flags = 0;
        if (FRequestedCompilerFlags != 0)
            FCompilerFlags = FRequestedCompilerFlags;
        else
            FCompilerFlags = ReadShaderCompileFlags(sourceName, flags) ? flags : 0;
        try {
            gl::TEffectSource source;
            source.FileName = internal ? QString() : FEffectFileName;
            source.CompilerFlags = FCompilerFlags;
            QFile f(sourceName);
            if (!f.open(QIODevice::ReadOnly)) {
                FEffectResult = E_HANDLE;
                messages = QStringLiteral("cannot read the effect");
            } else {
                source.Text = DecodeShaderText(f.readAll());
                // A second source beside the first is optional: for "picture.fx" it is
                // "picture.fx.glsl". Without it TwinText stays as it was created.
                QFile twin(sourceName + QStringLiteral(".glsl"));
                if (twin.open(QIODevice::ReadOnly))
                    source.TwinText = DecodeShaderText(twin.readAll());
                fx = std::make_unique<TZRL_EffectInstance>();
                fx->Device = device;
                // FAssigned_Manager cannot be null here, since the device was obtained through it.
                FEffectResult = FAssigned_Manager->CompileProc()(source, fx->Desc, messages);
            }
            if (SUCCEEDED(FEffectResult)) {
                // Has to come before BindProgram, which looks the uniforms up among the nodes
                // built here.
                fx->BuildParameters();
                for (size_t t = 0; t < fx->Desc.Techniques.size() && SUCCEEDED(FEffectResult); ++t) {
                    // Both lists get their entry for the technique together, which keeps their
                    // indexes in step with Desc.Techniques.
                    fx->Programs.emplace_back();
                    fx->PlainPrograms.emplace_back();
                    for (const auto& pass : fx->Desc.Techniques[t].Passes) {
                        TPassProgram prog;
                        QString log;
                        FEffectResult = device->CreateProgram(pass.Program, prog.Program, log);
                        if (FAILED(FEffectResult)) {
                            messages = log;
                            break;
                        }
                        fx->BindProgram(prog);
                        fx->Programs.back().push_back(prog);
                        TPassProgram plain;
                        // Only a fragment shader that mentions the macro gets a second program.
                        // Both shaders receive the define, so that they agree on the form, and if
                        // the short form does not compile the whole effect counts as failed.
                        if (pass.Program.FragmentShader.find(PlainPictureDefine) != std::string::npos) {
                            gl::TProgramSource source = pass.Program;
                            source.VertexShader = WithDefine(source.VertexShader, PlainPictureDefine);
                            source.FragmentShader = WithDefine(source.FragmentShader, PlainPictureDefine);
                            FEffectResult = device->CreateProgram(source, plain.Program, log);
                            if (FAILED(FEffectResult)) {
                                messages = log;
                                break;
                            }
                            fx->BindProgram(plain);
                        }
                        // Pushed even when it holds no program, so that the pass index means the
                        // same in both lists.
                        fx->PlainPrograms.back().push_back(plain);
                    }
                }
                for (const auto& s : fx->Desc.Samplers) {
                    gl::TSamplerHandle h;
                    if (SUCCEEDED(FEffectResult))
                        device->CreateSampler(s.State, h);
                    // After an earlier failure the handles are nil, and Release passes over these.
                    fx->Samplers.push_back(h);
                }
            }
        } catch (const std::exception& e) {
            // An error code already set is kept, as it says more than E_FAIL.
            if (SUCCEEDED(FEffectResult))
                FEffectResult = E_FAIL;
            RendererLogMessage(QStringLiteral("Compiling shader[") + FEffectFileName + QStringLiteral("] EXCEPTION: ") +
                               QString::fromUtf8(e.what()));
        }
    }
    if (FAILED(FEffectResult)) {
        // Destroying the unfinished instance releases the programs and samplers it had collected
        // so far.
        fx.reset();
        FEffect_NeedsReInit = true;
        FEffectActionMessage = NowText() + QStringLiteral(": Shader compilation FAILED [") + DXErrorToStr(FEffectResult) +
                               QStringLiteral("]");
        if (!messages.isEmpty())
            SetEffectErrorMessage(messages);
        RendererLogMessage(QStringLiteral("  -> Errors: ") + FEffectErrorMessage);
    } else {
        FEffectActionMessage = QStringLiteral("Shader compiled OK -> validating...");
        if (!messages.isEmpty()) {
            SetEffectErrorMessage(NowText() + QStringLiteral(": ") + messages);
            RendererLogMessage(QStringLiteral("  -> Warnings/Hints: ") + messages);
        } else {
            FEffectErrorMessage = NowText() + QStringLiteral(": Shader compiled OK");
        }
        // Installed before the next steps, because TakeOverTechniques and StandardParameterHandles
        // both read FEffect.
        FEffect = std::move(fx);
        FEffect->Technique = FEffect->Desc.Techniques.empty() ? 0 : 1;
        TakeOverTechniques();
        StandardParameterHandles(true);
        FEffectActionMessage = QStringLiteral("Shader loaded and ready");
    }
    RendererLogMessage(QStringLiteral("Compiling shader[") + FEffectFileName + QStringLiteral("]: ") +
                       DXErrorToStr(FEffectResult) + QStringLiteral(" (in ") + QString::number(timer.elapsed()) +
                       QStringLiteral("ms)"));
    // Raised after failure as well as success, so that holders of old handles notice in both
    // cases.
    IncEffectStateChangedTAG();
    return FEffectResult;
}

void TZRL_ShaderRendering_Effect::TakeOverTechniques() {
    // Wrappers of techniques the new effect lacks leave the list but stay
    // alive for drawers that hold them.
    for (auto it = FEffectTechniqueList.begin(); it != FEffectTechniqueList.end();) {
        // Matched by exact spelling, although the list's key is in lower case.
        const std::string name = it.value()->TechniqueToUse().toStdString();
        const bool present = std::any_of(FEffect->Desc.Techniques.begin(), FEffect->Desc.Techniques.end(),
                                         [&](const auto& t) { return t.Name == name; });
        if (present) {
            ++it;
        } else {
            // The handle is cleared so that a drawer still holding the wrapper does not select
            // whatever technique now has that number.
            it.value()->ResetHandles();
            FDroppedTechniques.push_back(it.value());
            it = FEffectTechniqueList.erase(it);
        }
    }
    // The pass reader takes built-in names itself.
    const QString& sourceName = FEffectFileName;
    for (const auto& t : FEffect->Desc.Techniques) {
        const QString name = QString::fromStdString(t.Name);
        // Returns the existing wrapper where there is one, so pointers held by drawers stay in use
        // across compiles.
        auto* w = GetShaderRenderingTechnique(name, true);
        if (!w)
            continue;
        // The technique may have another number now; 0 makes the wrapper's GetEffect look it up
        // again.
        w->FTechniqueToUse_Handle = 0;
        if (!ReadShaderTechniquePassInfos(sourceName, name, w->FTechniqueToUsePassInfos)) {
            // Without annotations the passes of the technique count.
            w->FTechniqueToUsePassInfos = DefaultShaderTechniquePassInfos();
            w->FTechniqueToUsePassInfos.NumPasses = static_cast<int32_t>(t.Passes.size());
            w->FTechniqueToUsePassInfos.ShaderPassInfo.assign(t.Passes.size(), TZRL_ShaderPassInfos{});
            for (size_t p = 0; p < t.Passes.size(); ++p)
                w->FTechniqueToUsePassInfos.ShaderPassInfo[p].Render3D = t.Passes[p].HasVertexShader;
        }
        ReadShaderTechniqueParameterDescriptions(FEffectFileName, name, w->FTechniqueToUseSTPDL);
    }
}

// ---------------------------------------------------------------------------
// Technique wrapper.

TZRL_ShaderRendering_EffectTechnique::TZRL_ShaderRendering_EffectTechnique(TZRL_ShaderRendering_Effect* Assigned_Effect,
                                                                           const QString& TechniqueToUse)
    : FTechniqueToUse(TechniqueToUse), FAssigned_Effect(Assigned_Effect),
      FTechniqueToUsePassInfos(DefaultShaderTechniquePassInfos()) {}

TZRL_ShaderRendering_EffectTechnique::~TZRL_ShaderRendering_EffectTechnique() {
    ResetHandles();
}

// True means that an effect is loaded, not that it has this technique; if the name is unknown, the
// effect's current technique stays selected. The handle is kept after the first lookup, and
// SetTechnique is called only when another technique is active.
bool TZRL_ShaderRendering_EffectTechnique::GetEffect(bool ActivateTechnique) {
    if (!FAssigned_Effect->GetEffect())
        return false;
    if (ActivateTechnique) {
        if (FTechniqueToUse_Handle == 0)
            FTechniqueToUse_Handle = FAssigned_Effect->GetTechnique(FTechniqueToUse);
        if (FTechniqueToUse_Handle != 0 && FTechniqueToUse_Handle != FAssigned_Effect->CurrentTechnique())
            CheckDXResult(FAssigned_Effect->SetTechnique(FTechniqueToUse_Handle), false, false,
                          QStringLiteral("TZRL_ShaderRendering_Effect.GetEffect().Effect.SetTechnique()"));
    }
    return true;
}

// Hold this from GetEffect to the end of drawing, so that no other thread replaces the instance in
// between; each call needs its Unlock.
void TZRL_ShaderRendering_EffectTechnique::Lock() {
    FAssigned_Effect->Lock();
}

void TZRL_ShaderRendering_EffectTechnique::Unlock() {
    FAssigned_Effect->Unlock();
}

void TZRL_ShaderRendering_EffectTechnique::ResetHandles() {
    FTechniqueToUse_Handle = 0;
}

// Parameters belong to the effect and not to the technique, so a value set through one wrapper is
// seen by all wrappers of that effect. This holds for the setters below too.
HRESULT TZRL_ShaderRendering_EffectTechnique::SetBool(TZRL_EffectHandle hParameter, bool b) {
    return FAssigned_Effect->SetBool(hParameter, b);
}

HRESULT TZRL_ShaderRendering_EffectTechnique::SetValue(TZRL_EffectHandle hParameter, const void* pData,
                                                       uint32_t Bytes) {
    return FAssigned_Effect->SetValue(hParameter, pData, Bytes);
}

HRESULT TZRL_ShaderRendering_EffectTechnique::SetMatrix(TZRL_EffectHandle hParameter, const float* pMatrix) {
    return FAssigned_Effect->SetMatrix(hParameter, pMatrix);
}

HRESULT TZRL_ShaderRendering_EffectTechnique::SetMatrixTranspose(TZRL_EffectHandle hParameter, const float* pMatrix) {
    return FAssigned_Effect->SetMatrixTranspose(hParameter, pMatrix);
}

HRESULT TZRL_ShaderRendering_EffectTechnique::SetTexture(TZRL_EffectHandle hParameter, gl::TTextureHandle pTexture) {
    return FAssigned_Effect->SetTexture(hParameter, pTexture);
}

QString TZRL_ShaderRendering_EffectTechnique::TechniqueToUseParameterDescritonFor(const QString& ShaderVarName) const {
    // Filled by the search when it succeeds; otherwise an empty text is returned.
    TZRL_ShaderTechniqueParameterDescription d;
    return ShaderTechniqueParameterDescriptionList_Find(ShaderVarName, FTechniqueToUseSTPDL, d) ? d.Description
                                                                                               : QString();
}

} // namespace marlith
