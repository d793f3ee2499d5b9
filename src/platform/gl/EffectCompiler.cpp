/*
 * Turns the text of a Direct3D 9 style effect into a TEffectDesc with GLSL programs, pass states,
 * samplers and parameters. CompileEffect drives the work: includes are inlined, ParseEffect cuts
 * the effect syntax out and leaves plain HLSL, then each shader a pass uses goes through glslang
 * to SPIR-V and through SPIRV-Cross to GLSL, unless the twin text holds a section for it.
 * TParsedEffect carries the shared state, and its Desc must point at the result before parsing
 * starts. Parsing runs once from top to bottom, so textures, structs and shader variables have to
 * be declared before the statements that refer to them. Errors travel as text in Fx.Error or a log
 * and end up in Messages with E_FAIL.
 */
#include "platform/gl/EffectCompiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
// The installed glslang is built with its HLSL front end; the header shows
// the HLSL switches only with this defined.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace marlith::gl {

namespace effect_compiler {

// ---------------------------------------------------------------------------
// Tokens of the effect source. Comments and preprocessor lines are tokens of
// their own kinds so that text can be cut out by position.

enum class TTokKind : uint8_t { Ident, Number, String, Punct, Preproc };

// Text equals the source bytes from Begin up to, but not including, End. String tokens keep their
// quotes. ParseEffect relies on the two offsets to cut statements out of the source without
// rebuilding the rest from tokens.
struct TTok {
    TTokKind Kind;
    std::string Text;
    size_t Begin; // byte range in the source
    size_t End;
};

// Comments give no token at all; they survive only in source text that ParseEffect copies.
// Operators are split into single characters, so "a += 1.5f" gives the identifier a, the
// punctuation "+" and "=", and the number 1.5f. Code that looks for "=" therefore also meets the
// second half of such an operator.
std::vector<TTok> Tokenize(const std::string& S) {
    std::vector<TTok> toks;
    size_t i = 0;
    const size_t n = S.size();
    // Stays true over blanks and comments at the head of a line, so an indented "#define" is still
    // a directive, while a "#" after another token on the same line is plain punctuation.
    bool lineStart = true;
    while (i < n) {
        const char c = S[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && S[i + 1] == '/') {
            while (i < n && S[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && S[i + 1] == '*') {
            // A block comment that is never closed runs to the end of the source instead of
            // raising an error.
            const size_t e = S.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
            continue;
        }
        const size_t b = i;
        if (c == '#' && lineStart) {
            while (i < n && S[i] != '\n') {
                // A backslash right before the newline steps over both characters, so a macro
                // spread over several lines is one token.
                if (S[i] == '\\' && i + 1 < n && S[i + 1] == '\n')
                    ++i;
                ++i;
            }
            toks.push_back({TTokKind::Preproc, S.substr(b, i - b), b, i});
            continue;
        }
        lineStart = false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < n && (std::isalnum(static_cast<unsigned char>(S[i])) || S[i] == '_'))
                ++i;
            toks.push_back({TTokKind::Ident, S.substr(b, i - b), b, i});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(S[i + 1])))) {
            // A sign belongs to the number only right after e or E, which makes "1.5e-3f" a single
            // token. The first character is known to be a digit or a dot, so S[i - 1] is not read
            // before the token's own start.
            while (i < n && (std::isalnum(static_cast<unsigned char>(S[i])) || S[i] == '.' ||
                             ((S[i] == '+' || S[i] == '-') && (S[i - 1] == 'e' || S[i - 1] == 'E'))))
                ++i;
            toks.push_back({TTokKind::Number, S.substr(b, i - b), b, i});
        } else if (c == '"') {
            ++i;
            while (i < n && S[i] != '"') {
                // The character after a backslash is skipped unseen, so an escaped quote does not
                // end the string.
                if (S[i] == '\\')
                    ++i;
                ++i;
            }
            // Steps over the closing quote. A string that is never closed, or that ends in a
            // backslash, can leave i at or past n; the minimum brings it back so that the
            // substring and End stay inside the source.
            i = std::min(n, i + 1);
            toks.push_back({TTokKind::String, S.substr(b, i - b), b, i});
        } else {
            ++i;
            toks.push_back({TTokKind::Punct, std::string(1, c), b, i});
        }
    }
    return toks;
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can have for bytes above 127.
std::string Lower(std::string S) {
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return std::tolower(c); });
    return S;
}

bool IsTok(const TTok& T, const char* Text) {
    return T.Text == Text && T.Kind != TTokKind::String;
}

// Index of the token closing the bracket at Open, or Toks.size().
size_t MatchClose(const std::vector<TTok>& Toks, size_t Open) {
    // Counts this one bracket kind and ignores the others, so for "(" the braces in between are
    // passed over without a check that they pair up. Brackets inside strings or directives do not
    // count, as those tokens are not punctuation.
    const std::string open = Toks[Open].Text;
    // Whatever is not "{", "(" or "[" is taken for "<", so Open must stand on an opening bracket.
    const std::string close = open == "{" ? "}" : open == "(" ? ")" : open == "[" ? "]" : ">";
    int depth = 0;
    for (size_t i = Open; i < Toks.size(); ++i) {
        if (Toks[i].Kind != TTokKind::Punct)
            continue;
        if (Toks[i].Text == open)
            ++depth;
        else if (Toks[i].Text == close && --depth == 0)
            return i;
    }
    // No partner was found. The result is one past the last token, and callers must compare it
    // with a limit before they index with it.
    return Toks.size();
}

// Numbers of an initialiser (true 1, false 0).
std::vector<double> InitialiserNumbers(const std::vector<TTok>& Toks, size_t From, size_t To) {
    // Flattens the value to a plain list: "{1, -2.5f, true}" gives 1, -2.5, 1. Type names and
    // brackets are skipped, so "float4(1, 0, 0, 1)" gives the same four numbers as the form with
    // braces.
    std::vector<double> v;
    bool negative = false;
    for (size_t i = From; i < To; ++i) {
        const TTok& t = Toks[i];
        if (t.Kind == TTokKind::Number) {
            std::string s = t.Text;
            while (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'h' || s.back() == 'H'))
                s.pop_back();
            double d = 0;
            // std::stod throws for text it cannot read or that is out of range. The number then
            // counts as 0 but is still added, so the ones after it keep their positions.
            try {
                d = std::stod(s);
            } catch (...) {
            }
            v.push_back(negative ? -d : d);
        } else if (t.Kind == TTokKind::Ident && (t.Text == "true" || t.Text == "TRUE")) {
            v.push_back(1);
        } else if (t.Kind == TTokKind::Ident && (t.Text == "false" || t.Text == "FALSE")) {
            v.push_back(0);
        }
        // The sign holds for the very next token only. In "-2, 3" the 2 takes the minus and clears
        // the flag itself, so 3 stays positive.
        negative = t.Kind == TTokKind::Punct && t.Text == "-";
    }
    return v;
}

// ---------------------------------------------------------------------------
// State values.

struct TNamedValue {
    const char* Name;
    uint32_t Value;
};

// One table serves the states that go through StateValue, and the lookup goes by name alone, so a
// name can have just one number whatever state it is used for. Entries are in lower case and
// without the D3D prefix, because StateValue brings the written name into that form first. Filters
// and address modes have their own functions, FilterValue and AddressValue.
const TNamedValue StateValueNames[] = {
    {"true", 1}, {"false", 0}, {"zero", 1}, {"one", 2}, {"srccolor", 3}, {"invsrccolor", 4}, {"srcalpha", 5},
    {"invsrcalpha", 6}, {"destalpha", 7}, {"invdestalpha", 8}, {"destcolor", 9}, {"invdestcolor", 10},
    {"srcalphasat", 11}, {"blendfactor", 14}, {"invblendfactor", 15}, {"add", 1}, {"subtract", 2},
    {"revsubtract", 3}, {"min", 4}, {"max", 5}, {"never", 1}, {"less", 2}, {"equal", 3}, {"lessequal", 4},
    {"greater", 5}, {"notequal", 6}, {"greaterequal", 7}, {"always", 8}, {"none", 1}, {"cw", 2}, {"ccw", 3},
    {"point", 1}, {"wireframe", 2}, {"solid", 3}, {"keep", 1}, {"replace", 3}, {"incrsat", 4}, {"decrsat", 5},
    {"invert", 6}, {"incr", 7}, {"decr", 8},
};

// A state value: a number, a name of the table, or an expression in
// brackets of one of those. False when unknown.
bool StateValue(const std::vector<TTok>& Toks, size_t From, size_t To, uint32_t& Value) {
    // The first number or identifier decides and the rest is ignored, which is how brackets are
    // passed over: "(SrcAlpha)" and "D3DBLEND_SRCALPHA" both become "srcalpha" and give 5. An
    // empty range gives false, and Value is left as it was.
    for (size_t i = From; i < To; ++i) {
        const TTok& t = Toks[i];
        if (t.Kind == TTokKind::Number) {
            try {
                // Base 0 lets std::stoul read the prefix, so "0xFF" gives 255 and "15" gives 15.
                Value = static_cast<uint32_t>(std::stoul(t.Text, nullptr, 0));
                return true;
            } catch (...) {
                return false;
            }
        }
        if (t.Kind == TTokKind::Ident) {
            std::string l = Lower(t.Text);
            for (const char* prefix : {"d3dblend_", "d3dcmp_", "d3dcull_", "d3dfill_", "d3dblendop_",
                                       "d3dstencilop_", "d3dtexf_", "d3dtaddress_"})
                if (l.rfind(prefix, 0) == 0)
                    l = l.substr(std::string(prefix).size());
            for (const auto& nv : StateValueNames)
                if (l == nv.Name) {
                    Value = nv.Value;
                    return true;
                }
            // The search stops at an unknown name; later tokens of the value are not tried.
            // ApplyPassState then leaves the state out without an error.
            return false;
        }
    }
    return false;
}

// Names are compared without regard to case. An unknown or empty name counts as linear, which
// differs from a filter that is not given at all: that one keeps the point or none set in
// ParseSampler.
uint32_t FilterValue(const std::string& Name) {
    const std::string l = Lower(Name);
    if (l == "none")
        return D3DTEXF_NONE;
    if (l == "point")
        return D3DTEXF_POINT;
    if (l == "linear")
        return D3DTEXF_LINEAR;
    if (l == "anisotropic")
        return D3DTEXF_ANISOTROPIC;
    return D3DTEXF_LINEAR;
}

// Names are compared without regard to case, and an unknown or empty name falls back to wrap.
uint32_t AddressValue(const std::string& Name) {
    const std::string l = Lower(Name);
    if (l == "mirror")
        return D3DTADDRESS_MIRROR;
    if (l == "clamp")
        return D3DTADDRESS_CLAMP;
    if (l == "border")
        return D3DTADDRESS_BORDER;
    if (l == "mirroronce")
        return D3DTADDRESS_MIRRORONCE;
    return D3DTADDRESS_WRAP;
}

// The first identifier of a value, skipping brackets: "<tTex>", "(tTex)".
std::string ValueIdent(const std::vector<TTok>& Toks, size_t From, size_t To) {
    // The brackets are punctuation tokens and so drop out by their kind. A value without an
    // identifier gives an empty string.
    for (size_t i = From; i < To; ++i)
        if (Toks[i].Kind == TTokKind::Ident)
            return Toks[i].Text;
    return {};
}

// ---------------------------------------------------------------------------
// The effect as parsed.

struct TShaderRef {
    // Present tells that the pass assigned this stage, Null that it assigned NULL. CompileEffect
    // treats a stage that is absent and one that is NULL alike and puts the fixed-function program
    // in its place.
    bool Present = false;
    bool Null = false;
    // The profile as written, such as vs_3_0. It appears in error messages and does not steer how
    // the shader is compiled.
    std::string Profile;
    std::string Entry;
    std::vector<std::string> Args; // literal arguments as written
    // Also the key for twin sections, wrapper functions and the stage cache, so passes that spell
    // the same call share one program.
    std::string Call;              // "PS(1)" without blanks
};

// Desc collects the states while the pass is parsed. The program sources are filled in later by
// CompileEffect, on a copy of it.
struct TParsedPass {
    std::string Name;
    TShaderRef VS, PS;
    TEffectPassDesc Desc;
};

struct TParsedTechnique {
    std::string Name;
    std::vector<TParsedPass> Passes;
};

// As much of a function's head as is needed to write a wrapper that calls it with some parameters
// fixed. ParseEffect records it for functions with a body, not for prototypes.
struct TFunctionSig {
    std::string ReturnType;
    std::string Name;
    std::string ReturnSemantic;
    struct TParam {
        // The semantic stays in and a default value is left out, since the text is repeated as a
        // parameter of the wrapper function.
        std::string Text; // the declaration without the uniform keyword
        std::string Name;
        bool Uniform = false;
    };
    std::vector<TParam> Params;
};

// The working state of one parse. It is used for a single run of ParseEffect, because the lists
// and maps are appended to and not cleared there.
struct TParsedEffect {
    std::string Hlsl;
    std::vector<TParsedTechnique> Techniques;
    // Variables such as "PixelShader p = compile ...", resolved at once. A pass that names one
    // gets a copy, so the declaration has to come first.
    std::map<std::string, TShaderRef> ShaderVars;
    std::map<std::string, TFunctionSig> Functions;
    std::map<std::string, TTextureKind> Textures;
    std::vector<std::string> TextureOrder;
    std::vector<std::string> Strings;
    // Not owned, and must be set before ParseEffect runs: samplers, the texture and sampler
    // parameters and the defaults are written straight through it.
    TEffectDesc* Desc = nullptr;
    // Parsing goes on after an error and a later one overwrites the text. CompileEffect looks at
    // it once the whole source has been read.
    std::string Error;
    // Functions a twin replaces: cut out so that glslang never sees them.
    std::set<std::string> Drop;
    // Top-level parameters of basic and struct types as declared.
    std::vector<TEffectParameterDesc> Declared;
    // Members of the structs defined at top level, by struct name.
    std::map<std::string, std::vector<TEffectParameterDesc>> Structs;
};

// Accepts NULL, a compile statement, or the name of a shader variable seen earlier. "compile
// ps_3_0 PS(1, true)" gives the profile ps_3_0, the entry PS, the arguments "1" and "true", and
// the call "PS(1,true)". On an error the reference comes back incomplete and Fx.Error is set, so
// callers must not use it before that was checked.
TShaderRef ParseShaderValue(const std::vector<TTok>& Toks, size_t From, size_t To, TParsedEffect& Fx) {
    TShaderRef ref;
    ref.Present = true;
    if (From < To && Toks[From].Kind == TTokKind::Ident && Lower(Toks[From].Text) == "null") {
        ref.Null = true;
        return ref;
    }
    size_t i = From;
    while (i < To && Toks[i].Kind == TTokKind::Punct && Toks[i].Text == "(")
        ++i;
    if (i < To && Toks[i].Text == "compile") {
        // Both the profile and the entry name have to lie inside the range, as they are read
        // without a further check.
        if (i + 2 >= To) {
            Fx.Error = "incomplete compile statement";
            return ref;
        }
        ref.Profile = Toks[i + 1].Text;
        ref.Entry = Toks[i + 2].Text;
        ref.Call = ref.Entry;
        size_t j = i + 3;
        if (j < To && Toks[j].Text == "(") {
            const size_t close = MatchClose(Toks, j);
            std::string arg;
            ref.Call += "(";
            for (size_t k = j + 1; k < close && k < To; ++k) {
                if (Toks[k].Text == "," && Toks[k].Kind == TTokKind::Punct) {
                    ref.Args.push_back(arg);
                    arg.clear();
                } else {
                    arg += Toks[k].Text;
                }
                ref.Call += Toks[k].Text;
            }
            // The last argument has no comma after it and is added here. For "PS()" it is empty
            // and left out, so Args stays empty and CompileEffect writes no wrapper.
            if (!arg.empty())
                ref.Args.push_back(arg);
            ref.Call += ")";
        }
        return ref;
    }
    if (i < To && Toks[i].Text == "asm") {
        Fx.Error = "assembly shaders are not supported";
        return ref;
    }
    if (i < To && Toks[i].Kind == TTokKind::Ident) {
        // Hands out a copy of the reference stored when the variable was parsed. A variable
        // declared further down is not there yet and gives the "unknown shader" error.
        const auto it = Fx.ShaderVars.find(Toks[i].Text);
        if (it != Fx.ShaderVars.end())
            return it->second;
        Fx.Error = "unknown shader '" + Toks[i].Text + "'";
    }
    return ref;
}

// Writes one assignment of a pass into its description. Shader and texture assignments are handled
// first because their values are names; the others need a number from StateValue. Each state
// handled below sets its field and then marks its group, blend, depth and stencil, or rasterizer,
// in StatesSet, so a new state needs both steps.
void ApplyPassState(const std::string& State, int Index, const std::vector<TTok>& Toks, size_t From, size_t To,
                    TParsedPass& Pass, TParsedEffect& Fx) {
    const std::string s = Lower(State);
    if (s == "vertexshader") {
        Pass.VS = ParseShaderValue(Toks, From, To, Fx);
        return;
    }
    if (s == "pixelshader") {
        Pass.PS = ParseShaderValue(Toks, From, To, Fx);
        return;
    }
    // Without brackets Index is -1, which the maximum turns into stage 0. "Texture[1] = <tBase>;"
    // stores "tBase" under stage 1.
    if (s == "texture") {
        Pass.Desc.StageTextures[static_cast<uint32_t>(std::max(Index, 0))] = ValueIdent(Toks, From, To);
        return;
    }
    // When the value cannot be read, neither the field nor its group flag changes, so the pass
    // does not claim to set something it has no value for.
    uint32_t v = 0;
    if (!StateValue(Toks, From, To, v))
        return; // states without a device counterpart are left out
    auto& d = Pass.Desc;
    auto blend = [&] { d.StatesSet |= EffectPassSetsBlend; };
    auto depth = [&] { d.StatesSet |= EffectPassSetsDepthStencil; };
    auto raster = [&] { d.StatesSet |= EffectPassSetsRasterizer; };
    if (s == "zenable") {
        d.DepthStencil.DepthEnable = v != 0;
        depth();
    } else if (s == "zwriteenable") {
        d.DepthStencil.DepthWrite = v != 0;
        depth();
    } else if (s == "zfunc") {
        d.DepthStencil.DepthFunc = static_cast<D3DCMPFUNC>(v);
        depth();
    } else if (s == "stencilenable") {
        d.DepthStencil.StencilEnable = v != 0;
        depth();
    } else if (s == "stencilfunc") {
        d.DepthStencil.StencilFunc = static_cast<D3DCMPFUNC>(v);
        depth();
    } else if (s == "stencilref") {
        d.DepthStencil.StencilRef = v;
        depth();
    } else if (s == "stencilpass") {
        d.DepthStencil.StencilPass = static_cast<D3DSTENCILOP>(v);
        depth();
    } else if (s == "stencilfail") {
        d.DepthStencil.StencilFail = static_cast<D3DSTENCILOP>(v);
        depth();
    } else if (s == "stencilzfail") {
        d.DepthStencil.StencilDepthFail = static_cast<D3DSTENCILOP>(v);
        depth();
    } else if (s == "alphablendenable") {
        d.Blend.Enable = v != 0;
        blend();
    } else if (s == "srcblend") {
        d.Blend.Src = static_cast<D3DBLEND>(v);
        blend();
    } else if (s == "destblend") {
        d.Blend.Dest = static_cast<D3DBLEND>(v);
        blend();
    } else if (s == "blendop") {
        d.Blend.Op = static_cast<D3DBLENDOP>(v);
        blend();
    } else if (s == "separatealphablendenable") {
        d.Blend.SeparateAlpha = v != 0;
        blend();
    } else if (s == "srcblendalpha") {
        d.Blend.SrcAlpha = static_cast<D3DBLEND>(v);
        blend();
    } else if (s == "destblendalpha") {
        d.Blend.DestAlpha = static_cast<D3DBLEND>(v);
        blend();
    } else if (s == "blendopalpha") {
        d.Blend.OpAlpha = static_cast<D3DBLENDOP>(v);
        blend();
    } else if (s == "colorwriteenable") {
        d.Blend.WriteMask = v;
        blend();
    } else if (s == "cullmode") {
        d.Rasterizer.Cull = static_cast<D3DCULL>(v);
        raster();
    } else if (s == "fillmode") {
        d.Rasterizer.Fill = static_cast<D3DFILLMODE>(v);
        raster();
    } else if (s == "scissortestenable") {
        d.Rasterizer.ScissorEnable = v != 0;
        raster();
    } else if (s == "multisampleantialias") {
        d.Rasterizer.MultisampleEnable = v != 0;
        raster();
    }
}

// Skips an annotation block "< ... >" at I; returns the index after it.
size_t SkipAnnotation(const std::vector<TTok>& Toks, size_t I) {
    if (I < Toks.size() && Toks[I].Kind == TTokKind::Punct && Toks[I].Text == "<") {
        const size_t close = MatchClose(Toks, I);
        return close < Toks.size() ? close + 1 : Toks.size();
    }
    return I;
}

// Reads "name = value;" assignments between From and To into Apply.
template <typename TApply>
void ReadAssignments(const std::vector<TTok>& Toks, size_t From, size_t To, TApply Apply) {
    // Calls Apply with the name, the index in brackets (-1 without one) and the half-open token
    // range of the value, without its semicolon. For "Texture[1] = <t>; CullMode = None;" that is
    // first "Texture" with 1 and then "CullMode" with -1. Apply runs at once, so lambdas may
    // capture locals by reference.
    size_t i = From;
    while (i < To) {
        if (Toks[i].Kind != TTokKind::Ident) {
            ++i;
            continue;
        }
        const std::string name = Toks[i].Text;
        int index = -1;
        size_t j = i + 1;
        if (j < To && Toks[j].Text == "[") {
            if (j + 1 < To && Toks[j + 1].Kind == TTokKind::Number)
                index = std::atoi(Toks[j + 1].Text.c_str());
            j = MatchClose(Toks, j) + 1;
        }
        // A name without "=" is no assignment. The scan goes on at the token after it, which lets
        // unknown syntax pass without an error.
        if (j >= To || Toks[j].Text != "=") {
            i = j;
            continue;
        }
        size_t e = j + 1;
        int depth = 0;
        // A semicolon inside braces or parentheses belongs to the value; the assignment ends at
        // one on the outer level. If the last semicolon is missing, the value reaches to To and
        // the outer loop ends.
        while (e < To && !(depth == 0 && Toks[e].Text == ";" && Toks[e].Kind == TTokKind::Punct)) {
            if (Toks[e].Kind == TTokKind::Punct && (Toks[e].Text == "{" || Toks[e].Text == "("))
                ++depth;
            if (Toks[e].Kind == TTokKind::Punct && (Toks[e].Text == "}" || Toks[e].Text == ")"))
                --depth;
            ++e;
        }
        Apply(name, index, j + 1, e);
        i = e + 1;
    }
}

// From stands on the technique keyword. The name may be missing and stays empty then. Without an
// opening brace nothing is recorded; a pass without one ends the loop, but the passes read before
// it are kept.
void ParseTechnique(const std::vector<TTok>& Toks, size_t From, size_t To, TParsedEffect& Fx) {
    TParsedTechnique tech;
    size_t i = From + 1;
    if (i < To && Toks[i].Kind == TTokKind::Ident)
        tech.Name = Toks[i++].Text;
    i = SkipAnnotation(Toks, i);
    if (i >= To || Toks[i].Text != "{")
        return;
    // From here the loop is bound by this technique's own closing brace, so passes of a later
    // technique cannot slip in.
    const size_t close = MatchClose(Toks, i);
    ++i;
    while (i < close) {
        if (!IsTok(Toks[i], "pass")) {
            ++i;
            continue;
        }
        TParsedPass pass;
        ++i;
        if (i < close && Toks[i].Kind == TTokKind::Ident)
            pass.Name = Toks[i++].Text;
        i = SkipAnnotation(Toks, i);
        if (i >= close || Toks[i].Text != "{")
            break;
        const size_t passClose = MatchClose(Toks, i);
        // The pass is filled while the lambda runs inside this call, and it is moved into the
        // technique only afterwards.
        ReadAssignments(Toks, i + 1, passClose, [&](const std::string& Name, int Index, size_t A, size_t B) {
            ApplyPassState(Name, Index, Toks, A, B, pass, Fx);
        });
        pass.Desc.Name = pass.Name;
        tech.Passes.push_back(std::move(pass));
        i = passClose + 1;
    }
    Fx.Techniques.push_back(std::move(tech));
}

// Expects the type in lower case. "texturecube" and "samplercube" give the cube kind and "volume"
// types spelled with "3d" the 3D kind; everything else, such as a plain "texture" or "sampler",
// counts as 2D.
TTextureKind TextureKindOf(const std::string& TypeLower) {
    if (TypeLower.find("cube") != std::string::npos)
        return TTextureKind::TextureCube;
    if (TypeLower.find("3d") != std::string::npos)
        return TTextureKind::Texture3D;
    return TTextureKind::Texture2D;
}

// Reads "sampler s = sampler_state { Texture = <t>; MinFilter = Linear; }" into a sampler
// description and a parameter, and hands back "sampler2D s;" as the text that takes its place in
// the HLSL. TypeTok is the index of the type name, after the modifiers. Without a name behind the
// type nothing is recorded and Replacement stays empty.
void ParseSampler(const std::vector<TTok>& Toks, size_t To, size_t TypeTok, TParsedEffect& Fx,
                  std::string& Replacement) {
    const std::string type = Lower(Toks[TypeTok].Text);
    if (TypeTok + 1 >= To || Toks[TypeTok + 1].Kind != TTokKind::Ident)
        return;
    TEffectSamplerDesc s;
    s.Name = Toks[TypeTok + 1].Text;
    s.Kind = TextureKindOf(type);
    // What holds for a filter the state block does not mention: point sampling without mip levels.
    s.State.MinFilter = s.State.MagFilter = D3DTEXF_POINT;
    s.State.MipFilter = D3DTEXF_NONE;
    // A plain "sampler" does not tell its dimension, so the kind may be taken from the texture it
    // names. An explicit type such as samplerCUBE wins over the texture.
    bool kindGiven = type != "sampler";
    size_t st = TypeTok + 2;
    // A sampler without a state block runs through to To and keeps the defaults.
    while (st < To && Toks[st].Text != "{")
        ++st;
    if (st < To) {
        const size_t close = MatchClose(Toks, st);
        ReadAssignments(Toks, st + 1, close, [&](const std::string& Name, int, size_t A, size_t B) {
            const std::string n = Lower(Name);
            const std::string v = ValueIdent(Toks, A, B);
            uint32_t num = 0;
            if (n == "texture") {
                s.Texture = v;
                // Finds only textures declared further up; for others the kind derived from the
                // sampler's type stays.
                const auto it = Fx.Textures.find(v);
                if (it != Fx.Textures.end() && !kindGiven)
                    s.Kind = it->second;
            } else if (n == "minfilter") {
                s.State.MinFilter = static_cast<D3DTEXTUREFILTERTYPE>(FilterValue(v));
            } else if (n == "magfilter") {
                s.State.MagFilter = static_cast<D3DTEXTUREFILTERTYPE>(FilterValue(v));
            } else if (n == "mipfilter") {
                s.State.MipFilter = static_cast<D3DTEXTUREFILTERTYPE>(FilterValue(v));
            } else if (n == "addressu") {
                s.State.AddressU = static_cast<D3DTEXTUREADDRESS>(AddressValue(v));
            } else if (n == "addressv") {
                s.State.AddressV = static_cast<D3DTEXTUREADDRESS>(AddressValue(v));
            } else if (n == "addressw") {
                s.State.AddressW = static_cast<D3DTEXTUREADDRESS>(AddressValue(v));
            } else if (n == "maxanisotropy" && StateValue(Toks, A, B, num)) {
                s.State.MaxAnisotropy = num;
            } else if (n == "maxmiplevel" && StateValue(Toks, A, B, num)) {
                s.State.MaxMipLevel = num;
            } else if (n == "bordercolor" && StateValue(Toks, A, B, num)) {
                s.State.BorderColor = num;
            }
        });
    }
    // The unit is the position in the list, so the third sampler gets unit 2. It has to be taken
    // before the sampler is added below. SpirvToGlsl looks the sampler up by name and writes this
    // number into the GLSL as its binding.
    s.Unit = static_cast<uint32_t>(Fx.Desc->Samplers.size());
    const char* glslType = s.Kind == TTextureKind::TextureCube ? "samplerCUBE"
                           : s.Kind == TTextureKind::Texture3D ? "sampler3D"
                                                               : "sampler2D";
    // The text goes back into the source that glslang reads as HLSL, so the type names are those
    // of HLSL.
    Replacement = std::string(glslType) + " " + s.Name + ";";
    // The sampler is listed as a parameter as well, so that it appears among the effect's
    // parameters next to the values and textures.
    TEffectParameterDesc p;
    p.Name = s.Name;
    p.Type = TEffectValueType::Sampler;
    p.TextureKind = s.Kind;
    Fx.Desc->Parameters.push_back(p);
    Fx.Desc->Samplers.push_back(std::move(s));
}

// The shape of a scalar, vector or matrix type name ("float3x4", "bool",
// "int2"); false for other types.
bool BasicTypeShape(const std::string& Type, TEffectParameterDesc& P) {
    // Takes the type name apart after its base: "float" is 1 by 1, "float3" one row of three
    // columns, "float3x4" three rows of four. Sizes outside 1 to 4 and forms like
    // "vector<float,4>" are not recognised.
    static const std::pair<const char*, TEffectValueType> bases[] = {
        {"float", TEffectValueType::Float}, {"half", TEffectValueType::Float}, {"double", TEffectValueType::Float},
        {"int", TEffectValueType::Int},     {"uint", TEffectValueType::Int},   {"bool", TEffectValueType::Bool}};
    for (const auto& [base, type] : bases) {
        const std::string b = base;
        if (Type.rfind(b, 0) != 0)
            continue;
        const std::string rest = Type.substr(b.size());
        // Type is set before the rest of the name is checked, so a name that merely begins like a
        // basic type changes it as well. P counts only when the result is true; callers overwrite
        // it for structs.
        P.Type = type;
        if (rest.empty()) {
            P.Rows = P.Columns = 1;
            return true;
        }
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            P.Rows = 1;
            P.Columns = static_cast<uint32_t>(rest[0] - '0');
            return true;
        }
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' &&
            rest[2] <= '4') {
            P.Rows = static_cast<uint32_t>(rest[0] - '0');
            P.Columns = static_cast<uint32_t>(rest[2] - '0');
            return true;
        }
    }
    return false;
}

// Words that may stand before a type and are skipped to find it. "static" is not among them
// because ParseEffect leaves statements that start with it as they are.
const std::set<std::string> DeclModifiers = {"uniform", "extern",      "shared",       "volatile",
                                             "const",   "row_major",   "column_major", "nointerpolation",
                                             "precise", "groupshared", "in"};

// Notes the members of a top-level "struct Name { type member[n]; ... };"
// so that parameters of that type are known without a compiled stage.
void RecordStruct(const std::vector<TTok>& Toks, size_t From, size_t To, TParsedEffect& Fx) {
    // From stands on the struct keyword. "struct L { float3 dir; float4 col[2]; }" records dir
    // with 1 row and 3 columns and col with 1 row, 4 columns and 2 elements. The record is stored
    // only at the end, so one member of an unknown type drops the whole struct and no incomplete
    // layout is reported.
    size_t i = From + 1;
    if (i >= To || Toks[i].Kind != TTokKind::Ident || i + 1 >= To || Toks[i + 1].Text != "{")
        return;
    const std::string name = Toks[i].Text;
    std::vector<TEffectParameterDesc> members;
    i += 2;
    while (i < To && Toks[i].Text != "}") {
        while (i < To && Toks[i].Kind == TTokKind::Ident && DeclModifiers.count(Toks[i].Text))
            ++i;
        if (i + 1 >= To)
            return;
        TEffectParameterDesc m;
        bool known = BasicTypeShape(Toks[i].Text, m);
        // A member may itself be a struct, provided that one was recorded further up. Its members
        // are copied into this one.
        if (const auto st = Fx.Structs.find(Toks[i].Text); !known && st != Fx.Structs.end()) {
            m.Type = TEffectValueType::Struct;
            m.Members = st->second;
            known = true;
        }
        if (!known || Toks[i + 1].Kind != TTokKind::Ident)
            return; // a member this reader does not know: no record
        m.Name = Toks[i + 1].Text;
        i += 2;
        if (i < To && Toks[i].Text == "[" && i + 1 < To)
            m.Elements = static_cast<uint32_t>(std::atoi(Toks[i + 1].Text.c_str()));
        // Passes over what is left of the member, such as a semantic, to get to the next one.
        while (i < To && Toks[i].Text != ";" && Toks[i].Text != "}")
            ++i;
        if (i < To && Toks[i].Text == ";")
            ++i;
        members.push_back(std::move(m));
    }
    Fx.Structs[name] = std::move(members);
}

// Rewrites a top-level declaration without annotations, semantics and
// initialisers (which become defaults). Empty when the statement is kept.
std::string RewriteDeclaration(const std::vector<TTok>& Toks, size_t From, size_t To, TParsedEffect& Fx) {
    // The range ends before the semicolon. "float4 Col : DIFFUSE = {1, 0, 0, 1}" comes back as
    // "float4 Col;", the four numbers go into Defaults under "Col", and the shape is added to
    // Declared. Types that are not recognised are still rewritten but not added to Declared.
    size_t i = From;
    std::string prefix;
    bool isConst = false;
    while (i < To && Toks[i].Kind == TTokKind::Ident && DeclModifiers.count(Toks[i].Text)) {
        if (Toks[i].Text == "const")
            isConst = true;
        // The matrix layout changes how the shader reads its data and has to stay. The other
        // modifiers are dropped from the rewritten text.
        if (Toks[i].Text == "row_major" || Toks[i].Text == "column_major")
            prefix += Toks[i].Text + " ";
        ++i;
    }
    // A constant needs its initialiser in the HLSL and is no parameter. The empty result makes
    // ParseEffect leave the statement untouched.
    if (isConst)
        return {};
    if (i >= To)
        return {};
    std::string type = Toks[i].Text;
    ++i;
    // Puts the type with its arguments together as one word, so that "<" is not taken for an
    // annotation in the loop below.
    if (i < To && Toks[i].Text == "<" && (type == "vector" || type == "matrix")) {
        const size_t close = MatchClose(Toks, i);
        for (size_t k = i; k <= close && k < To; ++k)
            type += Toks[k].Text;
        i = close + 1;
    }
    std::string out = prefix + type + " ";
    TEffectParameterDesc shape;
    bool basic = BasicTypeShape(type, shape);
    if (const auto st = Fx.Structs.find(type); !basic && st != Fx.Structs.end()) {
        shape.Type = TEffectValueType::Struct;
        shape.Members = st->second;
        basic = true;
    }
    // Handles several names in one statement: "float a = 1, b" becomes "float a, b;" with a
    // default for a alone. All names share the shape worked out above.
    bool first = true;
    while (i < To) {
        if (Toks[i].Kind != TTokKind::Ident)
            break;
        const std::string name = Toks[i].Text;
        std::string decl = name;
        ++i;
        while (i < To && Toks[i].Text == "[") {
            const size_t close = MatchClose(Toks, i);
            for (size_t k = i; k <= close && k < To; ++k)
                decl += Toks[k].Text;
            i = close + 1;
        }
        // Semantics, registers and annotations.
        while (i < To && (Toks[i].Text == ":" || Toks[i].Text == "<")) {
            if (Toks[i].Text == "<") {
                i = SkipAnnotation(Toks, i);
                continue;
            }
            // For ": register(c0)" this steps over the colon, then the word, then the bracket. The
            // loop repeats, so a semantic, a register and an annotation may follow one another.
            ++i;
            if (i < To && Toks[i].Kind == TTokKind::Ident)
                ++i;
            if (i < To && Toks[i].Text == "(")
                i = MatchClose(Toks, i) + 1;
        }
        if (i < To && Toks[i].Text == "=") {
            size_t e = i + 1;
            int depth = 0;
            // A comma inside braces or parentheses separates numbers of the same value; one on the
            // outer level starts the next name.
            while (e < To && !(depth == 0 && Toks[e].Text == "," && Toks[e].Kind == TTokKind::Punct)) {
                if (Toks[e].Kind == TTokKind::Punct && (Toks[e].Text == "{" || Toks[e].Text == "("))
                    ++depth;
                if (Toks[e].Kind == TTokKind::Punct && (Toks[e].Text == "}" || Toks[e].Text == ")"))
                    --depth;
                ++e;
            }
            Fx.Desc->Defaults[name] = InitialiserNumbers(Toks, i + 1, e);
            i = e;
        }
        if (basic) {
            TEffectParameterDesc p = shape;
            p.Name = name;
            const size_t open = decl.find('[');
            if (open != std::string::npos)
                p.Elements = static_cast<uint32_t>(std::atoi(decl.c_str() + open + 1));
            Fx.Declared.push_back(p);
        }
        out += (first ? "" : ", ") + decl;
        first = false;
        if (i < To && Toks[i].Text == ",")
            ++i;
        else
            break;
    }
    // The caller replaces the statement including its semicolon, so one is put back here.
    return out + ";";
}

// Open is the index of the bracket that starts the parameter list. From "float4 PS(uniform int n,
// float2 uv : TEXCOORD0) : COLOR0" it takes the return type float4, the name PS, n as a uniform
// parameter, uv with its semantic, and COLOR0 as the return semantic. False when there is no type
// and name before the bracket.
bool ParseFunctionSig(const std::vector<TTok>& Toks, size_t From, size_t Open, TFunctionSig& Sig) {
    // Return type and name stand before the "(".
    if (Open < From + 2 || Toks[Open - 1].Kind != TTokKind::Ident)
        return false;
    Sig.Name = Toks[Open - 1].Text;
    for (size_t k = From; k + 1 < Open; ++k)
        Sig.ReturnType += (Sig.ReturnType.empty() ? "" : " ") + Toks[k].Text;
    const size_t close = MatchClose(Toks, Open);
    size_t k = Open + 1;
    while (k < close) {
        size_t e = k;
        int depth = 0;
        // Brackets and angle brackets are counted so that a comma inside them does not split a
        // parameter.
        while (e < close && !(depth == 0 && Toks[e].Text == ",")) {
            if (Toks[e].Text == "(" || Toks[e].Text == "[" || Toks[e].Text == "<")
                ++depth;
            if (Toks[e].Text == ")" || Toks[e].Text == "]" || Toks[e].Text == ">")
                --depth;
            ++e;
        }
        TFunctionSig::TParam p;
        // e stands for "no name yet". The last identifier before a colon or equals sign wins, so
        // in "float2 uv : TEXCOORD0" float2 is replaced by uv and the semantic is not reached.
        size_t nameTok = e;
        for (size_t q = k; q < e; ++q) {
            if (Toks[q].Text == "uniform") {
                p.Uniform = true;
                continue;
            }
            if (Toks[q].Text == ":" || Toks[q].Text == "=")
                break;
            if (Toks[q].Kind == TTokKind::Ident)
                nameTok = q;
        }
        for (size_t q = k; q < e; ++q) {
            if (Toks[q].Text == "=")
                break;
            if (Toks[q].Text != "uniform")
                p.Text += Toks[q].Text + " ";
        }
        if (nameTok < e)
            p.Name = Toks[nameTok].Text;
        if (!p.Name.empty())
            Sig.Params.push_back(p);
        k = e + 1;
    }
    if (close + 2 < Toks.size() && Toks[close + 1].Text == ":" && Toks[close + 2].Kind == TTokKind::Ident)
        Sig.ReturnSemantic = Toks[close + 2].Text;
    return true;
}

// Splits the source into top-level statements, cutting the effect syntax
// out and collecting techniques, parameters and samplers.
void ParseEffect(const std::string& Src, TParsedEffect& Fx) {
    const auto toks = Tokenize(Src);
    std::string out;
    // Offset in Src up to which the text has been handled. Kept statements need no action: they
    // are copied together with the next replacement or by the final append. Replacements must
    // therefore come in source order and must not overlap.
    size_t copied = 0;
    // Swaps the tokens From to To, both included, for other text.
    auto replace = [&](size_t From, size_t To, const std::string& With) {
        out.append(Src, copied, toks[From].Begin - copied);
        // Keep the line count so that messages point at the right lines.
        const std::string cut = Src.substr(toks[From].Begin, toks[To].End - toks[From].Begin);
        out += With;
        // A technique that spans twelve lines holds eleven newlines, and those eleven are put back
        // in its place.
        out.append(static_cast<size_t>(std::count(cut.begin(), cut.end(), '\n')), '\n');
        copied = toks[To].End;
    };
    size_t i = 0;
    while (i < toks.size()) {
        // Directives stay in the text for glslang. Here macros are not expanded and both branches
        // of an "#if" are read as ordinary statements.
        if (toks[i].Kind == TTokKind::Preproc) {
            ++i;
            continue;
        }
        // Find the statement's end.
        size_t e = i;
        int depth = 0;
        // These three tell the kinds of statement apart. A function has a parenthesis and a block,
        // a technique a block alone, a prototype a parenthesis alone, and a value with an
        // initialiser an equals sign. Brackets after the equals sign do not count, so "float4 a =
        // float4(1, 0, 0, 1);" is not taken for a function.
        bool sawEquals = false, sawParen = false, isBlock = false;
        for (; e < toks.size(); ++e) {
            const TTok& t = toks[e];
            if (t.Kind != TTokKind::Punct)
                continue;
            // Annotations "<...>" after a name may hold ";".
            if (depth == 0 && t.Text == "<" && !sawEquals && !sawParen && e > i &&
                toks[e - 1].Kind == TTokKind::Ident && toks[e - 1].Text != "vector" &&
                toks[e - 1].Text != "matrix") {
                // Jumps onto the closing ">", and the loop's own step moves past it. The
                // semicolons inside the annotation are never looked at this way.
                e = MatchClose(toks, e);
                if (e >= toks.size())
                    break;
                continue;
            }
            if (depth == 0 && t.Text == "=")
                sawEquals = true;
            if (depth == 0 && t.Text == "(" && !sawEquals)
                sawParen = true;
            if (t.Text == "{" || t.Text == "(" || t.Text == "[") {
                // Structs and constant buffers have braces too but are not blocks here: their
                // statement goes on to the semicolon that follows the brace.
                if (t.Text == "{" && depth == 0 && !sawEquals && toks[i].Text != "struct" &&
                    toks[i].Text != "cbuffer")
                    isBlock = true;
                ++depth;
            } else if (t.Text == "}" || t.Text == ")" || t.Text == "]") {
                --depth;
                // Functions and techniques end with their brace, as no semicolon follows them.
                if (depth == 0 && isBlock && t.Text == "}")
                    break;
            } else if (t.Text == ";" && depth == 0) {
                break;
            }
        }
        // Unfinished source: the last token closes the statement. The token list cannot be empty
        // inside this loop, so the subtraction does not wrap.
        if (e >= toks.size())
            e = toks.size() - 1;
        const std::string first = toks[i].Text;
        const std::string firstLower = Lower(first);
        // Goes by the start of the word and without regard to case, so any keyword that begins
        // with "technique" is handled alike.
        if (firstLower.rfind("technique", 0) == 0) {
            ParseTechnique(toks, i, e + 1, Fx);
            replace(i, e, "");
        } else if (first == "struct" || first == "typedef" || first == "cbuffer" || first == "static" ||
                   (isBlock && sawParen)) {
            if (first == "struct" && !sawParen)
                RecordStruct(toks, i, e, Fx);
            if (isBlock && sawParen) {
                size_t open = i;
                while (open < e && toks[open].Text != "(")
                    ++open;
                TFunctionSig sig;
                // The function itself stays in the HLSL unless Drop names it. Its signature is
                // noted in both cases. For functions of the same name the last one read is kept.
                if (ParseFunctionSig(toks, i, open, sig)) {
                    if (Fx.Drop.count(sig.Name))
                        replace(i, e, "");
                    Fx.Functions[sig.Name] = sig;
                }
            }
        } else if (sawParen && !sawEquals) {
            // A prototype: kept.
        } else {
            // Modifiers may precede the type, so the branches below judge the first word after
            // them.
            size_t t = i;
            while (t < e && toks[t].Kind == TTokKind::Ident && DeclModifiers.count(toks[t].Text))
                ++t;
            const std::string type = Lower(toks[t].Text);
            // The texture is recorded and its declaration removed, because the shaders reach it
            // through a sampler. Noting its kind here is what lets a later plain "sampler" find
            // out its dimension.
            if (type.rfind("texture", 0) == 0 && t + 1 <= e && toks[t + 1].Kind == TTokKind::Ident) {
                TEffectParameterDesc p;
                p.Name = toks[t + 1].Text;
                p.Type = TEffectValueType::Texture;
                p.TextureKind = TextureKindOf(type);
                Fx.Textures[p.Name] = p.TextureKind;
                Fx.Desc->Parameters.push_back(p);
                replace(i, e, "");
            } else if (type == "string") {
                replace(i, e, "");
            } else if ((type == "vertexshader" || type == "pixelshader") && t + 1 <= e) {
                // Finds the equals sign and parses what follows it, so that passes can refer to
                // the shader by the variable's name, which is the token after the type.
                size_t eq = t;
                while (eq < e && toks[eq].Text != "=")
                    ++eq;
                Fx.ShaderVars[toks[t + 1].Text] = ParseShaderValue(toks, eq + 1, e, Fx);
                replace(i, e, "");
            } else if (type.rfind("sampler", 0) == 0 && type != "samplerstate" &&
                       type != "samplercomparisonstate") {
                std::string with;
                ParseSampler(toks, e, t, Fx, with);
                replace(i, e, with);
            } else {
                // An empty answer means that the statement stays as written. This is the case for
                // constants and for a lone semicolon, whose range is empty.
                const std::string with = RewriteDeclaration(toks, i, e, Fx);
                if (!with.empty())
                    replace(i, e, with);
            }
        }
        i = e + 1;
    }
    // Copies everything after the last replacement, including trailing comments and directives.
    // Without any replacement this is the whole source.
    out.append(Src, copied, std::string::npos);
    Fx.Hlsl = out;
}

// ---------------------------------------------------------------------------
// Includes: inlined, inside the effect's folder only.

bool InlineIncludes(const QString& EffectFile, const QString& Text, QString& Out, QString& Error, int Depth) {
    // Limits the recursion, which would otherwise not end for a file that includes itself. The
    // effect has depth 0, so 16 levels of includes pass and the next one fails.
    if (Depth > 16) {
        Error = QStringLiteral("includes nested too deeply");
        return false;
    }
    // Works on the raw lines before any directive is evaluated, so an include in a branch that is
    // switched off is opened as well and has to exist.
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]*)\""),
                                                QRegularExpression::MultilineOption);
    qsizetype last = 0;
    // Out is shared by all levels of the recursion. At each match the text since the previous one
    // is added first and the included file after it, which keeps the order of the source.
    auto it = includeLine.globalMatch(Text);
    while (it.hasNext()) {
        const auto m = it.next();
        Out += Text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        // EffectFile is handed down unchanged, so includes within an included file are also looked
        // up from the effect's folder. Without a file name there is no folder, and any include
        // ends in the error below.
        const QString path =
            EffectFile.isEmpty() ? QString() : ResolveEffectIncludeName(EffectFile, m.captured(1));
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("cannot open include file \"%1\"").arg(m.captured(1));
            return false;
        }
        // The included text goes through the same function, which appends it to Out with its own
        // includes resolved. On failure the innermost call has set Error, and Out holds only part
        // of the text.
        if (!InlineIncludes(EffectFile, QString::fromUtf8(f.readAll()), Out, Error, Depth + 1))
            return false;
    }
    Out += Text.mid(last);
    return true;
}

// ---------------------------------------------------------------------------
// glslang and SPIRV-Cross.

void InitGlslangOnce() {
    // glslang needs its process-wide setup before the first shader object is made. call_once also
    // makes a second thread wait until that is finished.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Parses, links and translates one entry point. On failure Log holds the message of the step that
// failed and Spirv is not written.
bool HlslToSpirv(const std::string& Hlsl, const std::string& Entry, EShLanguage Stage, uint32_t CompilerFlags,
                 std::vector<uint32_t>& Spirv, std::string& Log) {
    InitGlslangOnce();
    // Declared before the program, which keeps a pointer to it, so it is destroyed after the
    // program.
    glslang::TShader shader(Stage);
    // glslang holds on to the addresses of these two pointers until it parses, so they must be
    // variables that live as long as the shader is used.
    const char* text = Hlsl.c_str();
    const char* name = "effect";
    shader.setStringsWithLengthsAndNames(&text, nullptr, &name, 1);
    shader.setEntryPoint(Entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, Stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang store the HLSL semantics as decorations in the SPIR-V. SpirvToGlsl assigns its
    // locations by them; without them a vertex input would have an empty semantic and be refused.
    shader.setEnvTargetHlslFunctionality1();
    // The HLSL gives no bindings or locations, but SPIR-V for Vulkan needs them. The numbers
    // glslang picks here are provisional: SpirvToGlsl replaces them by the sampler units and the
    // locations of the semantics.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                   EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        Log = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        Log = program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    // Two ways to switch the optimizer off: the explicit flag, or level 0. The level is a field of
    // its own and has to be masked before it is compared.
    options.disableOptimizer = (CompilerFlags & EffectCompileSkipOptimization) != 0 ||
                               (CompilerFlags & EffectCompileOptimizationLevels) == EffectCompileOptimizationLevel0;
    options.generateDebugInfo = (CompilerFlags & EffectCompileDebug) != 0;
    glslang::GlslangToSpv(*program.getIntermediate(Stage), Spirv, &options);
    return true;
}

// Number behind a semantic's base name: "TEXCOORD3" with the base "TEXCOORD" gives 3, "TEXCOORD"
// alone 0. Everything after the base must be digits, so "POSITIONT" is not taken for a "POSITION".
// Both strings must be in upper case. No match gives -1.
int SemanticIndex(const std::string& Upper, const std::string& Base) {
    if (Upper.rfind(Base, 0) != 0)
        return -1;
    const std::string rest = Upper.substr(Base.size());
    if (rest.empty())
        return 0;
    if (!std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    return std::atoi(rest.c_str());
}

std::string Upper(std::string S) {
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return std::toupper(c); });
    return S;
}

// Goes from the semantic over the Direct3D usage and index to the location VertexAttributeLocation
// assigns. "POSITION" and "SV_POSITION" share a usage. A semantic outside the table gives -1, and
// SpirvToGlsl then refuses the shader.
int VertexInputLocation(const std::string& Semantic) {
    const std::string u = Upper(Semantic);
    struct TMap {
        const char* Base;
        D3DDECLUSAGE Usage;
    };
    static const TMap map[] = {{"POSITIONT", D3DDECLUSAGE_POSITIONT}, {"POSITION", D3DDECLUSAGE_POSITION},
                               {"SV_POSITION", D3DDECLUSAGE_POSITION}, {"NORMAL", D3DDECLUSAGE_NORMAL},
                               {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},   {"COLOR", D3DDECLUSAGE_COLOR},
                               {"TANGENT", D3DDECLUSAGE_TANGENT},     {"BINORMAL", D3DDECLUSAGE_BINORMAL},
                               {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
                               {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES}};
    for (const auto& m : map) {
        const int idx = SemanticIndex(u, m.Base);
        if (idx >= 0)
            return VertexAttributeLocation(m.Usage, static_cast<uint8_t>(idx));
    }
    return -1;
}

struct TStageResult {
    std::string Glsl;
    std::vector<TEffectParameterDesc> Globals;
};

// Describes one member of a uniform block and calls itself for the members of structs. A
// "float3x4" arrives as a SPIR-V matrix of 3 columns with 4 components each and is reported as 3
// rows and 4 columns again, the same shape BasicTypeShape finds in the source.
TEffectParameterDesc ReflectMember(spvc_compiler Comp, spvc_type_id TypeId, const std::string& Name) {
    TEffectParameterDesc p;
    p.Name = Name;
    spvc_type type = spvc_compiler_get_type_handle(Comp, TypeId);
    if (spvc_type_get_num_array_dimensions(type) > 0)
        p.Elements = spvc_type_get_array_dimension(type, 0);
    switch (spvc_type_get_basetype(type)) {
    case SPVC_BASETYPE_STRUCT: {
        p.Type = TEffectValueType::Struct;
        // Member names belong to the plain struct type. For an array of structs TypeId is the
        // array type, so the base type has to be asked.
        const spvc_type_id base = spvc_type_get_base_type_id(type);
        for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m)
            p.Members.push_back(ReflectMember(Comp, spvc_type_get_member_type(type, m),
                                              spvc_compiler_get_member_name(Comp, base, m)));
        return p;
    }
    // A SPIR-V boolean cannot be stored in a uniform block, so glslang keeps bool parameters there
    // as unsigned integers. That is why the two cases are joined.
    case SPVC_BASETYPE_BOOLEAN:
    case SPVC_BASETYPE_UINT32:
        p.Type = TEffectValueType::Bool;
        break;
    case SPVC_BASETYPE_INT32:
        p.Type = TEffectValueType::Int;
        break;
    default:
        p.Type = TEffectValueType::Float;
        break;
    }
    // glslang turns the rows of an effect matrix into the columns of its
    // SPIR-V matrix.
    const unsigned columns = spvc_type_get_columns(type);
    if (columns > 1) {
        p.Rows = columns;
        p.Columns = spvc_type_get_vector_size(type);
    } else {
        p.Columns = spvc_type_get_vector_size(type);
    }
    return p;
}

// Cross-compiles one stage, binding varyings by semantic and samplers to
// their units, and rewrites what shader model 3 needs by hand.
bool SpirvToGlsl(const std::vector<uint32_t>& Spirv, bool Vertex, const TEffectDesc& Desc, TStageResult& Result,
                 std::string& Log) {
    // Owns everything SPIRV-Cross hands out below: the compiler, the resource lists, the error
    // text and the generated source.
    spvc_context ctx = nullptr;
    if (spvc_context_create(&ctx) != SPVC_SUCCESS)
        return false;
    // Frees the context on every way out of the function, the early returns included. Texts that
    // are needed longer must be copied into strings before that.
    struct TCtxFree {
        spvc_context C;
        ~TCtxFree() { spvc_context_destroy(C); }
    } ctxFree{ctx};
    spvc_parsed_ir ir = nullptr;
    spvc_compiler comp = nullptr;
    if (spvc_context_parse_spirv(ctx, Spirv.data(), Spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) !=
            SPVC_SUCCESS) {
        Log = spvc_context_get_last_error_string(ctx);
        return false;
    }
    spvc_compiler_options opts = nullptr;
    spvc_compiler_create_compiler_options(comp, &opts);
    // Asks for desktop GLSL 4.50 for OpenGL. The uniform block is written as an ordinary uniform
    // of a struct type, so its members are set one by one as uniforms and need no buffer.
    spvc_compiler_options_set_uint(opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS,
                                   SPVC_TRUE);
    spvc_compiler_install_compiler_options(comp, opts);

    spvc_resources res = nullptr;
    spvc_compiler_create_shader_resources(comp, &res);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    // The uniform is called fxv in vertex and fxp in pixel shaders, with struct types of different
    // names. OpenGL matches uniforms of a program by name across its stages, and the two stages
    // may hold different members.
    const char* prefix = Vertex ? "fxv" : "fxp";

    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t k = 0; k < count; ++k) {
        spvc_compiler_set_name(comp, list[k].id, prefix);
        spvc_compiler_set_name(comp, list[k].base_type_id, Vertex ? "FxGlobalsV" : "FxGlobalsP");
        spvc_type type = spvc_compiler_get_type_handle(comp, list[k].base_type_id);
        for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m)
            Result.Globals.push_back(ReflectMember(comp, spvc_type_get_member_type(type, m),
                                                   spvc_compiler_get_member_name(comp, list[k].base_type_id, m)));
    }

    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t k = 0; k < count; ++k) {
        const std::string name = spvc_compiler_get_name(comp, list[k].id);
        // Matches the sampler by name with the list ParseSampler filled. A name not found there
        // keeps unit 0.
        uint32_t unit = 0;
        for (const auto& s : Desc.Samplers)
            if (s.Name == name)
                unit = s.Unit;
        // Descriptor sets exist in Vulkan only; OpenGL needs just the binding, which becomes the
        // texture unit.
        spvc_compiler_unset_decoration(comp, list[k].id, SpvDecorationDescriptorSet);
        spvc_compiler_set_decoration(comp, list[k].id, SpvDecorationBinding, unit);
    }

    // Varyings: every user varying travels as a vec4 at the location of its
    // semantic, so stages whose declarations differ in size still match.
    struct TVarying {
        std::string Name;
        int Location;
    };
    std::vector<TVarying> outs, ins;
    std::string positionOut, vposIn, vfaceIn;
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t k = 0; k < count; ++k) {
        const char* sem = spvc_compiler_get_decoration_string(comp, list[k].id, SpvDecorationUserSemantic);
        const std::string semantic = Upper(sem ? sem : "");
        // A name of its own for each input, so that declOf can find exactly this declaration in
        // the generated text. Renaming and decorating must come before spvc_compiler_compile.
        const std::string name = "fx_in_" + std::to_string(k);
        spvc_compiler_set_name(comp, list[k].id, name.c_str());
        if (Vertex) {
            // Vertex inputs keep their declared size and are only moved to the attribute location
            // of their semantic; widening applies to what passes between the stages.
            const int loc = VertexInputLocation(semantic);
            if (loc < 0) {
                Log = "vertex input semantic " + semantic + " has no vertex element";
                return false;
            }
            spvc_compiler_set_decoration(comp, list[k].id, SpvDecorationLocation, static_cast<unsigned>(loc));
        } else if (semantic == "VPOS") {
            // VPOS and VFACE are not written by a vertex shader. They are remembered here and
            // filled from gl_FragCoord and gl_FrontFacing further down, so they take up no
            // location.
            vposIn = name;
        } else if (semantic == "VFACE") {
            vfaceIn = name;
        } else {
            const int loc = EffectVaryingLocation(semantic);
            if (loc < 0) {
                Log = "pixel input semantic " + semantic + " is not supported";
                return false;
            }
            ins.push_back({name, loc});
        }
    }
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t k = 0; k < count; ++k) {
        const char* sem = spvc_compiler_get_decoration_string(comp, list[k].id, SpvDecorationUserSemantic);
        const std::string semantic = Upper(sem ? sem : "");
        const std::string name = "fx_out_" + std::to_string(k);
        spvc_compiler_set_name(comp, list[k].id, name.c_str());
        if (!Vertex) {
            // Number of the render target. "COLOR1" gives 1 and -1, "SV_TARGET1" gives -1 and 1,
            // so the maximum picks the spelling that matched.
            const int idx = std::max(SemanticIndex(semantic, "COLOR"), SemanticIndex(semantic, "SV_TARGET"));
            spvc_compiler_set_decoration(comp, list[k].id, SpvDecorationLocation,
                                         static_cast<unsigned>(std::max(idx, 0)));
        } else if (semantic == "POSITION" || semantic == "POSITION0") {
            // Only index 0 is the position for the rasterizer. "POSITION1" goes on as an ordinary
            // varying, for which EffectVaryingLocation keeps room.
            positionOut = name;
        } else {
            const int loc = EffectVaryingLocation(semantic);
            if (loc < 0) {
                Log = "vertex output semantic " + semantic + " is not supported";
                return false;
            }
            outs.push_back({name, loc});
        }
    }

    const char* glsl = nullptr;
    if (spvc_compiler_compile(comp, &glsl) != SPVC_SUCCESS) {
        Log = spvc_context_get_last_error_string(ctx);
        return false;
    }
    // The generated text belongs to the context, so it is copied before it is edited.
    std::string text = glsl;
    // Three pieces put in at the end: declarations go before main, the prologue to its start and
    // the epilogue to its end.
    std::string prologue, epilogue, decls;
    // Turns "layout(location = 0) in vec2 fx_in_0;" into the plain global "vec2 fx_in_0;" and
    // reports its type, vec2. The shader body keeps using the name while the real varying gets a
    // declaration of its own. False when no declaration of this form is found; the variable is
    // then left as it is. Each call searches again because the previous one changed the text.
    auto declOf = [&](const std::string& Name, std::string& Type) {
        const QRegularExpression re(QStringLiteral("layout\\(location = \\d+\\) (in|out) (\\w+) %1;")
                                        .arg(QString::fromStdString(Name)));
        const auto m = re.match(QString::fromStdString(text));
        if (!m.hasMatch())
            return false;
        Type = m.captured(2).toStdString();
        text.replace(static_cast<size_t>(m.capturedStart()), static_cast<size_t>(m.capturedLength()),
                     Type + " " + Name + ";");
        return true;
    };
    // Fills the missing components with 0 and the last with 1: a vec2 uv travels as vec4(uv, 0.0,
    // 1.0).
    auto widen = [](const std::string& Type, const std::string& Expr) {
        if (Type == "vec4")
            return Expr;
        if (Type == "vec3")
            return "vec4(" + Expr + ", 1.0)";
        if (Type == "vec2")
            return "vec4(" + Expr + ", 0.0, 1.0)";
        return "vec4(" + Expr + ", 0.0, 0.0, 1.0)";
    };
    // The counterpart of widen: the reading stage takes the leading components it declared. If one
    // stage writes a vec2 and the other reads a vec4, the latter gets x, y, 0 and 1.
    auto narrow = [](const std::string& Type, const std::string& Expr) {
        if (Type == "vec4")
            return Expr;
        if (Type == "vec3")
            return Expr + ".xyz";
        if (Type == "vec2")
            return Expr + ".xy";
        return Expr + ".x";
    };
    std::string type;
    if (!positionOut.empty() && declOf(positionOut, type))
        epilogue += "    gl_Position = " + widen(type, positionOut) + ";\n";
    for (const auto& o : outs)
        if (declOf(o.Name, type)) {
            // The name is made from the location, so both stages arrive at the same one for the
            // same semantic. The fixed-function programs use these names as well, which lets them
            // be combined with compiled shaders.
            decls += "layout(location = " + std::to_string(o.Location) + ") out vec4 fx_v" +
                     std::to_string(o.Location) + ";\n";
            epilogue += "    fx_v" + std::to_string(o.Location) + " = " + widen(type, o.Name) + ";\n";
        }
    for (const auto& v : ins)
        if (declOf(v.Name, type)) {
            decls += "layout(location = " + std::to_string(v.Location) + ") in vec4 fx_v" +
                     std::to_string(v.Location) + ";\n";
            // Copies the varying into the former input before the shader's own code runs.
            prologue += "    " + v.Name + " = " + narrow(type, "fx_v" + std::to_string(v.Location)) + ";\n";
        }
    // gl_FragCoord points at the pixel's centre, VPOS counts whole pixels. The first pixel has 0.5
    // and becomes 0.
    if (!vposIn.empty() && declOf(vposIn, type))
        prologue += "    " + vposIn + " = " + narrow(type, "vec4(gl_FragCoord.xy - vec2(0.5), 0.0, 1.0)") + ";\n";
    // VFACE is a signed number in HLSL and not a boolean, hence 1 or -1.
    if (!vfaceIn.empty() && declOf(vfaceIn, type))
        prologue += "    " + vfaceIn + " = " + narrow(type, "vec4(gl_FrontFacing ? 1.0 : -1.0)") + ";\n";
    const size_t mainPos = text.find("void main()");
    const size_t open = mainPos == std::string::npos ? std::string::npos : text.find('{', mainPos);
    // The last brace of the text is taken for the end of main, so main has to be the last function
    // in it.
    const size_t close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        Log = "generated program has no main";
        return false;
    }
    // Inserted from back to front. Each insertion moves only what lies behind it, so the positions
    // open and mainPos found above stay right.
    text.insert(close, epilogue);
    text.insert(open + 1, "\n" + prologue);
    text.insert(mainPos, decls + "\n");
    Result.Glsl = text;
    return true;
}

// Sections of a twin: "//@entry <name>" lines start them.
std::map<std::string, std::string> TwinSections(const QString& Twin) {
    // Maps the name on each marker line to the text below it, up to the next marker. Lines before
    // the first marker are ignored, an empty twin gives an empty map, and of two sections with the
    // same name the later one stays.
    std::map<std::string, std::string> sections;
    std::string current;
    std::string body;
    bool in = false;
    for (const QString& line : Twin.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("//@entry "))) {
            if (in)
                sections[current] = body;
            // Blanks are removed so that "//@entry PS(1, true)" gives the key "PS(1,true)", the
            // form TShaderRef::Call has.
            current = t.mid(9).remove(QLatin1Char(' ')).toStdString();
            body.clear();
            in = true;
            continue;
        }
        if (in)
            body += line.toStdString() + "\n";
    }
    // No marker follows the last section, so it is stored here.
    if (in)
        sections[current] = body;
    return sections;
}

// Stands in for a missing vertex shader. fx_v0 and fx_v16 are the locations EffectVaryingLocation
// gives TEXCOORD0 and COLOR0, so a compiled pixel shader can read its first texture coordinate and
// colour from it.
const char* FixedFunctionVertex = R"(#version 450
layout(location = 0) in vec4 fx_ff_position;
layout(location = 2) in vec2 fx_ff_tex0;
layout(location = 10) in vec4 fx_ff_colour;
uniform mat4 fx_ff_transform;
layout(location = 0) out vec4 fx_v0;
layout(location = 16) out vec4 fx_v16;
void main() {
    gl_Position = fx_ff_transform * vec4(fx_ff_position.xyz, 1.0);
    fx_v0 = vec4(fx_ff_tex0, 0.0, 1.0);
    fx_v16 = fx_ff_colour;
}
)";

// Stands in for a missing pixel shader. Without vertex colours it starts from white, and without a
// texture in stage 0 the colour goes out as it is; with both, the two are multiplied.
const char* FixedFunctionPixel = R"(#version 450
layout(location = 0) in vec4 fx_v0;
layout(location = 16) in vec4 fx_v16;
layout(binding = 0) uniform sampler2D fx_ff_stage0;
uniform int fx_ff_useStage0;
uniform int fx_ff_hasColour;
layout(location = 0) out vec4 fx_ff_result;
void main() {
    vec4 c = fx_ff_hasColour != 0 ? fx_v16 : vec4(1.0);
    fx_ff_result = fx_ff_useStage0 != 0 ? c * texture(fx_ff_stage0, fx_v0.xy) : c;
}
)";

// Adds what Into does not have yet, by name and in order. An entry that is already there is not
// changed, so the list merged first decides the shape.
void MergeGlobals(std::vector<TEffectParameterDesc>& Into, const std::vector<TEffectParameterDesc>& From) {
    for (const auto& p : From) {
        const bool known = std::any_of(Into.begin(), Into.end(), [&](const auto& q) { return q.Name == p.Name; });
        if (!known)
            Into.push_back(p);
    }
}

} // namespace effect_compiler

using namespace effect_compiler;

// Both stages get their locations from here, which is what makes a vertex output meet the pixel
// input of the same semantic. "TEXCOORD3" gives 3, "COLOR1" 17 and "POSITION1" 24, while
// "TEXCOORD16" is past its range and gives -1.
int EffectVaryingLocation(const std::string& Semantic) {
    const std::string u = Upper(Semantic);
    struct TMap {
        const char* Base;
        int First;
        int Count;
    };
    // First location and number of places for each semantic. The ranges must not overlap, or two
    // varyings of one shader would share a location. The fixed-function programs have locations 0
    // and 16 written into them and must follow a change here.
    static const TMap map[] = {{"TEXCOORD", 0, 16}, {"COLOR", 16, 2},    {"NORMAL", 18, 1}, {"TANGENT", 19, 1},
                               {"BINORMAL", 20, 1}, {"FOG", 21, 1},      {"PSIZE", 22, 1},  {"POSITION", 23, 4},
                               {"DEPTH", 27, 1},    {"BLENDWEIGHT", 28, 1}};
    for (const auto& m : map) {
        const int idx = SemanticIndex(u, m.Base);
        if (idx >= 0 && idx < m.Count)
            return m.First + idx;
    }
    return -1;
}

// For the effect "/fx/a.fx" the name "inc\common.fxh" gives "/fx/inc/common.fxh". An empty name,
// an absolute path, a drive letter or a ".." part gives an empty string, which InlineIncludes
// reports as an error. Whether the file exists is not checked here.
QString ResolveEffectIncludeName(const QString& EffectFileName, const QString& IncludeName) {
    QString name = IncludeName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name[1] == QLatin1Char(':'));
    if (name.isEmpty() || absolute || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    QString folder = QFileInfo(EffectFileName).path();
    // The path of a file in the root folder already ends with a slash, that of other folders does
    // not.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

// Effect and Messages are cleared first. The source is parsed, wrappers are added for calls with
// arguments, each stage is translated, and the parameter list is put together last because it
// needs what the compiled stages reported. On E_FAIL Messages tells why, and Effect may be filled
// in part.
HRESULT CompileEffect(const TEffectSource& Source, TEffectDesc& Effect, QString& Messages) {
    Effect = {};
    Messages.clear();
    QString text;
    QString error;
    if (!InlineIncludes(Source.FileName, Source.Text, text, error, 0)) {
        Messages = error;
        return E_FAIL;
    }
    const auto twin = TwinSections(Source.TwinText);
    TParsedEffect fx;
    fx.Desc = &Effect;
    ParseEffect(text.toStdString(), fx);
    // What a twin covers is known only after the techniques have been read, and those usually
    // stand at the end of an effect. So the first parse finds the calls and a second one leaves
    // the covered functions out. Without a twin one parse is enough.
    if (!twin.empty() && fx.Error.empty()) {
        // Entry functions whose every call the twin holds are cut out.
        std::map<std::string, bool> covered;
        for (const auto& t : fx.Techniques)
            for (const auto& p : t.Passes)
                for (const TShaderRef* r : {&p.VS, &p.PS})
                    if (r->Present && !r->Null) {
                        // A section may be written for one call, "PS(1)", or for the whole
                        // function, "PS". If the twin holds "PS(1)" but a pass also uses "PS(2)",
                        // the flag for PS turns false and stays so, and the function is kept for
                        // the second call.
                        const bool has = twin.count(r->Call) || twin.count(r->Entry);
                        const auto it = covered.find(r->Entry);
                        covered[r->Entry] = (it == covered.end() ? true : it->second) && has;
                    }
        TParsedEffect again;
        // The first parse has already added samplers, parameters and defaults to Effect. Without
        // the reset they would appear twice and the sampler units would go on counting.
        Effect = {};
        again.Desc = &Effect;
        for (const auto& [name, all] : covered)
            if (all)
                again.Drop.insert(name);
        ParseEffect(text.toStdString(), again);
        fx = std::move(again);
        fx.Desc = &Effect;
    }
    if (!fx.Error.empty()) {
        Messages = QString::fromStdString(fx.Error);
        return E_FAIL;
    }
    if (fx.Techniques.empty()) {
        Messages = QStringLiteral("the effect has no technique");
        return E_FAIL;
    }

    // Wrappers for entry points called with literal arguments.
    std::string hlsl = fx.Hlsl;
    // Filled by entryFor and read by stageSource, which compiles the wrapper instead of the
    // function for these calls.
    std::map<std::string, std::string> wrapperOf; // call -> entry name
    // An entry point cannot be given arguments, so a call with literals gets a function of its own
    // that passes them on. For "float4 PS(uniform int n, float2 uv : TEXCOORD0) : COLOR0" the call
    // PS(1) gives fx_entry_0, which takes uv with its semantic, returns PS(1, uv) and carries
    // COLOR0.
    auto entryFor = [&](TShaderRef& Ref) -> bool {
        // Nothing to do for a call without arguments or for one whose GLSL comes from the twin,
        // whose function may have been cut out.
        if (Ref.Args.empty() || twin.count(Ref.Call) || twin.count(Ref.Entry))
            return true;
        // A call used by several passes needs one wrapper.
        if (wrapperOf.count(Ref.Call))
            return true;
        const auto it = fx.Functions.find(Ref.Entry);
        if (it == fx.Functions.end()) {
            Messages = QStringLiteral("entry point %1 not found").arg(QString::fromStdString(Ref.Entry));
            return false;
        }
        const TFunctionSig& sig = it->second;
        std::vector<const TFunctionSig::TParam*> bound, rest;
        // If any parameter is marked uniform, those are the ones the literals stand for. Otherwise
        // the literals fix the leading parameters: with two arguments for f(a, b, c), c is left
        // for the wrapper's own list.
        const bool anyUniform = std::any_of(sig.Params.begin(), sig.Params.end(), [](auto& p) { return p.Uniform; });
        for (const auto& p : sig.Params)
            ((anyUniform ? p.Uniform : bound.size() < Ref.Args.size()) ? bound : rest).push_back(&p);
        // The count of wrappers so far makes the name unique, as each new call adds one entry.
        const std::string name = "fx_entry_" + std::to_string(wrapperOf.size());
        std::string w = "\n" + sig.ReturnType + " " + name + "(";
        std::string call = Ref.Entry + "(";
        for (size_t k = 0; k < Ref.Args.size(); ++k)
            call += (k ? ", " : "") + Ref.Args[k];
        for (size_t k = 0; k < rest.size(); ++k) {
            w += (k ? ", " : "") + rest[k]->Text;
            call += (Ref.Args.empty() && k == 0 ? "" : ", ") + rest[k]->Name;
        }
        w += ")";
        if (!sig.ReturnSemantic.empty())
            w += " : " + sig.ReturnSemantic;
        w += " { " + std::string(sig.ReturnType == "void" ? "" : "return ") + call + "); }\n";
        // Added behind the whole source, where the called function is already defined and the line
        // numbers of the effect's own text do not move.
        hlsl += w;
        wrapperOf[Ref.Call] = name;
        return true;
    };
    // Runs over all passes before the first stage is compiled, so that each compile sees the same
    // finished source.
    for (auto& t : fx.Techniques)
        for (auto& p : t.Passes)
            for (TShaderRef* r : {&p.VS, &p.PS})
                if (r->Present && !r->Null && !entryFor(*r))
                    return E_FAIL;

    // The stage is part of the key because a function of the same name and arguments could be used
    // for both.
    std::map<std::string, std::string> stageCache; // (stage + call) -> glsl
    std::vector<TEffectParameterDesc> globals;
    auto stageSource = [&](const TShaderRef& Ref, bool Vertex, std::string& Glsl) -> bool {
        const std::string key = (Vertex ? "v:" : "p:") + Ref.Call;
        if (const auto it = stageCache.find(key); it != stageCache.end()) {
            Glsl = it->second;
            return true;
        }
        // A section for the exact call comes before one for the function as a whole.
        auto tw = twin.find(Ref.Call);
        if (tw == twin.end())
            tw = twin.find(Ref.Entry);
        // Twin text is used as it is and does not pass through glslang. It reports no globals, so
        // parameters used by it alone come from the declarations merged at the end.
        if (tw != twin.end()) {
            Glsl = tw->second;
        } else {
            const auto w = wrapperOf.find(Ref.Call);
            const std::string entry = w != wrapperOf.end() ? w->second : Ref.Entry;
            std::vector<uint32_t> spirv;
            std::string log;
            TStageResult result;
            if (!HlslToSpirv(hlsl, entry, Vertex ? EShLangVertex : EShLangFragment, Source.CompilerFlags, spirv, log) ||
                !SpirvToGlsl(spirv, Vertex, Effect, result, log)) {
                // Gives for example "PS(1) (ps_3_0): " followed by the log of the step that
                // failed.
                Messages += QStringLiteral("%1 (%2): %3")
                                .arg(QString::fromStdString(Ref.Call), QString::fromStdString(Ref.Profile),
                                     QString::fromStdString(log).trimmed());
                return false;
            }
            // Vertex and pixel stages often use the same parameter; it is listed once, with the
            // shape the first compiled stage reported.
            MergeGlobals(globals, result.Globals);
            Glsl = result.Glsl;
        }
        stageCache[key] = Glsl;
        return true;
    };

    for (auto& t : fx.Techniques) {
        TEffectTechniqueDesc td;
        td.Name = t.Name;
        for (auto& p : t.Passes) {
            TEffectPassDesc pd = p.Desc;
            pd.HasVertexShader = p.VS.Present && !p.VS.Null;
            pd.HasPixelShader = p.PS.Present && !p.PS.Null;
            // Depends on the pixel shader alone: a pass with just a vertex shader counts as fixed
            // function too, while one with just a pixel shader does not.
            pd.FixedFunction = !pd.HasPixelShader;
            if (pd.HasVertexShader && !stageSource(p.VS, true, pd.Program.VertexShader))
                return E_FAIL;
            if (pd.HasPixelShader && !stageSource(p.PS, false, pd.Program.FragmentShader))
                return E_FAIL;
            if (!pd.HasVertexShader)
                pd.Program.VertexShader = FixedFunctionVertex;
            if (!pd.HasPixelShader)
                pd.Program.FragmentShader = FixedFunctionPixel;
            pd.Program.Name = QString::fromStdString(t.Name + "." + p.Name);
            td.Passes.push_back(std::move(pd));
        }
        Effect.Techniques.push_back(std::move(td));
    }
    // Parameters in declaration order of the globals, then textures and
    // samplers as declared.
    std::vector<TEffectParameterDesc> objects = std::move(Effect.Parameters);
    // Parameters no compiled stage kept (or only twins use) come from their
    // declarations.
    MergeGlobals(globals, fx.Declared);
    // The shapes reported by the compiled stages were merged first and win over the declared ones,
    // which only fill the gaps. Textures and samplers follow in the loop below.
    Effect.Parameters = globals;
    for (auto& o : objects)
        Effect.Parameters.push_back(std::move(o));
    return S_OK;
}

} // namespace marlith::gl
