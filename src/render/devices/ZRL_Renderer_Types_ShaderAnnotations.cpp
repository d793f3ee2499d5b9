/*
 * Reads the "KTR" annotations that shader effect files carry in their comments, and lists the
 * files they include. Each reader loads the whole text, decodes it and splits it into lines, then
 * searches those lines for fixed keywords; it is a text scan, not a parse of the shader language.
 * The description, preset and pass readers first look for the line of the wanted technique and
 * read on from there, while the compile flags and includes are taken from the whole file. Failure
 * is reported by a false result, also when a standard exception is thrown. The functions share no
 * changing state, so they can be called in any order.
 */
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "platform/gl/EffectCompiler.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <limits>

namespace marlith {

namespace shader_annotations {

// 1-based position of Sub in S, 0 when absent (the class library's Pos).
int Pos(const QString& Sub, const QString& S, int From = 1) {
    // indexOf counts from 0 and gives -1 when nothing is found, so adding 1 yields the 1-based
    // position and 0 for "absent" in one step. Callers turn a position p back into an index with p
    // - 1.
    return static_cast<int>(S.indexOf(Sub, From - 1)) + 1;
}

// Strips blanks only; a tab stays and becomes part of the text that follows.
QString TrimLeftBlanks(const QString& S) {
    int i = 0;
    while (i < S.size() && S[i] == QLatin1Char(' '))
        ++i;
    return S.mid(i);
}

// The second loop stops at a, so a text of nothing but blanks gives an empty string.
QString TrimBlanks(const QString& S) {
    int a = 0, b = static_cast<int>(S.size());
    while (a < b && S[a] == QLatin1Char(' '))
        ++a;
    while (b > a && S[b - 1] == QLatin1Char(' '))
        --b;
    return S.mid(a, b - a);
}

// The 32 characters Windows-1252 places at 0x80..0x9F (0 where undefined,
// which keeps the Latin-1 control character).
const char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Accepts CR, LF and CR LF as line ends, also mixed in one text. Empty lines are kept, which the
// preset reader relies on when it steps over them: "a", CR LF, CR LF, "b" gives "a", "", "b".
QStringList SplitLines(const QString& Text) {
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            // Takes the LF of a CR LF pair along with its CR; otherwise each such line end would
            // add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
        }
    }
    // Text after the last line end still counts as a line, but a file ending in a line end gets no
    // extra empty one.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// Guard of the readers that work on real files only. Internal shader names are handled apart, in
// ReadShaderTechniquePassInfos.
bool NameUsable(const QString& FileName) {
    return !FileName.isEmpty() && FileExistsFollowLink(FileName);
}

// The technique line of the description and preset readers: the first that
// holds "technique" and the technique name anywhere; -1 when none.
int FindTechniqueLineLoose(const QStringList& Lines, const QString& Technique) {
    // Case matters, and a longer name matches as well: "Blur" is found in "technique BlurWide".
    // The first such line wins.
    for (int i = 0; i < Lines.size(); ++i)
        if (Lines[i].contains(QLatin1String("technique")) && Lines[i].contains(Technique))
            return i;
    return -1;
}

// The technique line of the pass-info reader: the name after "technique"
// and ending the word (blank, "/", line end, NUL, CR, LF), or leaving exactly
// one character after it.
int FindTechniqueLineStrict(const QStringList& Lines, const QString& Technique) {
    for (int i = 0; i < Lines.size(); ++i) {
        const QString& line = Lines[i];
        const int t = Pos(QStringLiteral("technique"), line);
        if (t == 0)
            continue;
        const int n = Pos(Technique, line);
        // The name must start after the keyword. Only its first occurrence in the line is looked
        // at, so a line that also has the name before "technique" does not match.
        if (n <= t)
            continue;
        // Number of characters behind the name. For "Blur" in "technique Blur {" n is 11 and the
        // size 16, so 16 - (10 + 4) = 2.
        const int after = static_cast<int>(line.size()) - (n - 1 + static_cast<int>(Technique.size()));
        if (after <= 1)
            return i;
        // At least two characters follow here, so the index is within the line. "technique Blur {"
        // has a blank there and matches, "technique Blur2 {" has a "2" and does not.
        const QChar c = line[n - 1 + Technique.size()];
        if (c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char(' ') ||
            c == QLatin1Char('/'))
            return i;
    }
    return -1;
}

// Digits and "-" right after a keyword, as an integer; -1 when no integer,
// unchanged (false) when there are none.
bool SlotAfter(const QString& Text, int32_t& Slot) {
    // Collects the leading run of digits and minus signs: "2]" gives 2, "-1]" gives -1, and "1-2]"
    // is no integer and gives -1. A text starting with "]" leaves Slot as it was.
    int i = 0;
    while (i < Text.size() && (Text[i].isDigit() || Text[i] == QLatin1Char('-')))
        ++i;
    if (i == 0)
        return false;
    bool ok = false;
    const int v = Text.left(i).toInt(&ok);
    Slot = ok ? v : -1;
    return true;
}

// A flag name as written in the annotation, and the bits it adds.
struct TCompileFlagName {
    const char* Name;
    uint32_t Value;
};
// Names are searched as substrings, so a new name must not be contained in another one. The
// entries with value 0 are known but add no bits. LEVEL2 is the bits of LEVEL0 and LEVEL3
// together, so naming those two gives the same flags as naming LEVEL2.
const TCompileFlagName CompileFlagNames[] = {
    {"D3DXSHADER_DEBUG", 0x1},
    {"D3DXSHADER_SKIPVALIDATION", 0x2},
    {"D3DXSHADER_SKIPOPTIMIZATION", 0x4},
    {"D3DXSHADER_PARTIALPRECISION", 0x20},
    {"D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT", 0x40},
    {"D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT", 0x80},
    {"D3DXSHADER_NO_PRESHADER", 0x100},
    {"D3DXSHADER_AVOID_FLOW_CONTROL", 0x200},
    {"D3DXSHADER_PREFER_FLOW_CONTROL", 0x400},
    {"D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY", 0x1000},
    {"D3DXSHADER_IEEE_STRICTNESS", 0x2000},
    {"D3DXSHADER_OPTIMIZATION_LEVEL0", 0x4000},
    {"D3DXSHADER_OPTIMIZATION_LEVEL1", 0},
    {"D3DXSHADER_OPTIMIZATION_LEVEL2", 0xC000},
    {"D3DXSHADER_OPTIMIZATION_LEVEL3", 0x8000},
    {"D3DXSHADER_USE_LEGACY_D3DX9_31_DLL", 0x10000},
    {"D3DXFX_LARGEADDRESSAWARE", 0},
};

} // namespace shader_annotations

using namespace shader_annotations;

// One pass that renders 3D into an A8R8G8B8 target. The pass reader also starts from this record,
// so the format here holds for a technique that names none.
TZRL_ShaderTechniquePassInfos DefaultShaderTechniquePassInfos() {
    TZRL_ShaderTechniquePassInfos infos;
    infos.NumPasses = 1;
    infos.Format = D3DFMT_A8R8G8B8;
    TZRL_ShaderPassInfos pass;
    pass.Render3D = true;
    infos.ShaderPassInfo.push_back(pass);
    return infos;
}

// Picks the encoding from the byte order mark: UTF-8, UTF-16 in either byte order, or without a
// mark one character per byte by Windows-1252. The mark itself is not part of the result.
QString DecodeShaderText(const QByteArray& Bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(Bytes.constData());
    const qsizetype n = Bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(Bytes.constData() + 3, n - 3);
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        QString s;
        s.reserve((n - 2) / 2);
        // Joins two bytes to one code unit: 41 00 in little-endian and 00 41 in big-endian order
        // both give "A". An odd last byte is dropped, since i + 1 must be inside the data.
        for (qsizetype i = 2; i + 1 < n; i += 2)
            s += QChar(little ? static_cast<char16_t>(b[i] | (b[i + 1] << 8))
                              : static_cast<char16_t>((b[i] << 8) | b[i + 1]));
        return s;
    }
    QString s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t c = b[i];
        // Only 0x80 to 0x9F go through the table; the other bytes equal their character code. The
        // range test must come first, as it keeps the index within the 32 entries.
        s += QChar((c >= 0x80 && c < 0xA0 && Cp1252High[c - 0x80]) ? Cp1252High[c - 0x80] : char16_t(c));
    }
    return s;
}

// Lines is replaced only once the file is open; when opening fails it keeps its old content.
bool LoadShaderLines(const QString& FileName, QStringList& Lines) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    Lines = SplitLines(DecodeShaderText(f.readAll()));
    return true;
}

bool IsInternalShaderName(const QString& Name) {
    return StartsWithKeyword(QLatin1String(ShaderInternalPrefix), Name, false);
}

// The name is appended whole, with its internal prefix, so the resource path contains that prefix
// too.
bool LoadInternalShaderLines(const QString& Name, QStringList& Lines) {
    return LoadShaderLines(QLatin1String(ShaderResourcePrefix) + Name, Lines);
}

// Collects lines of the form "// KTR: name description" that follow the technique line. The list
// is emptied first, so a call refused at the start leaves no old entries behind. The result is
// true only when at least one description was found.
bool ReadShaderTechniqueParameterDescriptions(const QString& FileName, const QString& TechniqueName,
                                              TZRL_ShaderTechniqueParameterDescriptionList& List) {
    List.Items.clear();
    if (TechniqueName.isEmpty() || !NameUsable(FileName))
        return false;
    try {
        QStringList lines;
        if (!LoadShaderLines(FileName, lines))
            return false;
        const int start = FindTechniqueLineLoose(lines, TechniqueName);
        if (start < 0)
            return false;
        const QString key = QStringLiteral("// KTR:");
        // The next line holding "technique" ends the search, even if the word stands in a comment.
        for (int i = start + 1; i < lines.size() && !lines[i].contains(QLatin1String("technique")); ++i) {
            const int p = Pos(key, lines[i]);
            if (p == 0)
                continue;
            QString text = lines[i].mid(p - 1 + key.size());
            if (text != QLatin1String(" "))
                text = TrimLeftBlanks(text);
            // Splits at the first blank. "Gain Strength of glow" has it at position 5, so the name
            // is the 4 characters before it and the description starts at index 5, just behind it.
            // A name without a description is passed over.
            const int blank = Pos(QStringLiteral(" "), text);
            if (blank == 0)
                continue;
            QString name = text.left(blank - 1);
            const QString description = text.mid(blank);
            if (description.isEmpty())
                continue;
            name.remove(QLatin1Char(' '));
            if (name.isEmpty())
                continue;
            List.Items.push_back({name, description});
        }
    } catch (const std::exception&) {
        return false;
    }
    return !List.Items.empty();
}

// Copies the first match; when there is none, Description is left untouched.
bool ShaderTechniqueParameterDescriptionList_Find(const QString& VarName,
                                                  const TZRL_ShaderTechniqueParameterDescriptionList& List,
                                                  TZRL_ShaderTechniqueParameterDescription& Description) {
    for (const auto& item : List.Items)
        if (TextEquals(item.Name, VarName)) {
            Description = item;
            return true;
        }
    return false;
}

namespace shader_annotations {

// One value line of a preset; false when ignored.
bool ParsePresetValueLine(const QString& Line, int KeyPos, TZRL_ShaderTechniqueParameterPresetItem& Item) {
    static const QString key = QStringLiteral("KTR-Valuepreset:");
    const QString text = TrimLeftBlanks(Line.mid(KeyPos - 1 + key.size()));
    const int blank = Pos(QStringLiteral(" "), text);
    if (blank <= 1)
        return false;
    QString rest = text.mid(blank);
    if (rest.size() < 2)
        return false;
    QString name = text.left(blank - 1);
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    Item = {};
    Item.ParameterName = name;
    // Takes up to four numbers, separated by one blank each. "0.5 1" gives 0.5 with "1" left over,
    // then 1 as the last token, and the remaining components keep what the reset of Item gave
    // them. Anything after a fourth number is ignored.
    for (int k = 0; k < 4 && !rest.isEmpty(); ++k) {
        QString token;
        const int next = Pos(QStringLiteral(" "), rest);
        if (rest.startsWith(QLatin1Char(' ')) || next == 0) {
            token = rest;
            rest.clear();
        } else {
            token = rest.left(next - 1);
            rest = rest.mid(next);
        }
        // "nan", "inf" and a number no float holds read as no number: the
        // value ends as a float of the shader.
        bool ok = false;
        // An unreadable token becomes 0 and still uses up its component, so the numbers after it
        // keep their places.
        const double v = token.trimmed().toDouble(&ok);
        Item.ParameterValue[k] = ok && std::fabs(v) <= std::numeric_limits<float>::max() ? v : 0.0;
    }
    return true;
}

} // namespace shader_annotations

// Reads blocks made of a "// KTR-ValuepresetName:" line and the value lines after it. A preset
// without usable values is still listed, but the result is true only when at least one value line
// was accepted, so List can hold entries although false is returned.
bool ReadShaderTechniqueParameterPresets(const QString& FileName, const QString& TechniqueName,
                                         TZRL_ShaderTechniqueParameterPresetList& List) {
    List.Items.clear();
    if (TechniqueName.isEmpty() || !NameUsable(FileName))
        return false;
    bool any = false;
    try {
        QStringList lines;
        if (!LoadShaderLines(FileName, lines))
            return false;
        const int start = FindTechniqueLineLoose(lines, TechniqueName);
        if (start < 0)
            return false;
        const QString nameKey = QStringLiteral("// KTR-ValuepresetName:");
        // The colon belongs to the key: it keeps a "KTR-ValuepresetName:" line from being taken
        // for a value line.
        const QString valueKey = QStringLiteral("KTR-Valuepreset:");
        int i = start + 1;
        while (i < lines.size() && !lines[i].contains(QLatin1String("technique"))) {
            const int p = Pos(nameKey, lines[i]);
            const QString name = p ? TrimLeftBlanks(lines[i].mid(p - 1 + nameKey.size())) : QString();
            // Lines without a preset name are passed over here, including value lines that follow
            // an empty name.
            if (name.isEmpty()) {
                ++i;
                continue;
            }
            TZRL_ShaderTechniqueParameterPreset preset;
            preset.PresetName = name;
            ++i;
            // The inner loop moves the same index i, so the outer loop resumes behind the values.
            // Empty lines do not end a preset; the first other line without the value key does.
            while (i < lines.size()) {
                if (lines[i].isEmpty()) {
                    ++i;
                    continue;
                }
                const int q = Pos(valueKey, lines[i]);
                if (q == 0)
                    break;
                TZRL_ShaderTechniqueParameterPresetItem item;
                // A value line that cannot be used is left out without ending the preset.
                if (ParsePresetValueLine(lines[i], q, item)) {
                    preset.Items.push_back(item);
                    any = true;
                }
                ++i;
            }
            List.Items.push_back(preset);
            // The line that ended the values starts the next preset, or is
            // passed over without being examined again.
            if (i < lines.size() && Pos(nameKey, lines[i]) == 0)
                ++i;
        }
    } catch (const std::exception&) {
        return false;
    }
    return any;
}

// Walks from the technique line to the next active "technique", gathering technique-wide settings
// and one record per pass. It builds them in a local record and assigns PassInfos only at the end,
// so a caller's defaults survive a false result. This is the reader here that also accepts
// internal shader names.
bool ReadShaderTechniquePassInfos(const QString& FileName, const QString& TechniqueName,
                                  TZRL_ShaderTechniquePassInfos& PassInfos) {
    if (FileName.isEmpty() || TechniqueName.isEmpty())
        return false;
    const bool internal = IsInternalShaderName(FileName);
    if (!internal && !FileExistsFollowLink(FileName))
        return false;
    try {
        QStringList lines;
        if (!(internal ? LoadInternalShaderLines(FileName, lines) : LoadShaderLines(FileName, lines)))
            return false;
        const int start = FindTechniqueLineStrict(lines, TechniqueName);
        if (start < 0)
            return false;
        // Keeps the default format but drops the default pass, as the passes are counted from the
        // text.
        TZRL_ShaderTechniquePassInfos work = DefaultShaderTechniquePassInfos();
        work.NumPasses = 0;
        work.ShaderPassInfo.clear();
        bool inBlock = false;
        for (int i = start + 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            const int s = Pos(QStringLiteral("/*"), line);
            const int e = Pos(QStringLiteral("*/"), line);
            const int c = Pos(QStringLiteral("//"), line);
            if (s > 0 && e < s)
                inBlock = true;
            else if (e > 0 && s < e)
                inBlock = false;
            // Tells whether a keyword at position P is code: it must be found, and stand before
            // any "//" and before a block comment left open on this line. In "pass P0 // pass 2"
            // the comment starts at 9 and the keyword at 1, so it counts; in "// pass P0" it does
            // not.
            const auto active = [&](int P) { return P > 0 && !(c > 0 && P >= c) && !(inBlock && P >= s); };
            if (inBlock && s == 0)
                continue;
            if (active(Pos(QStringLiteral("technique"), line)))
                break;

            // Technique-level keywords: the first found decides the line.
            const auto valueOf = [&](const QString& Key, QString& Value) {
                const int p = Pos(Key, line);
                if (p == 0)
                    return false;
                Value = TrimBlanks(line.mid(p - 1 + Key.size()));
                return true;
            };
            QString value;
            if (valueOf(QStringLiteral("// KTR-ShaderRendertargetformat:"), value)) {
                if (!value.isEmpty())
                    work.Format = D3DFormatFromStr(value);
                continue;
            }
            bool levelLine = false;
            for (int l = 0; l < 4 && !levelLine; ++l)
                if (valueOf(QStringLiteral("// KTR-VertexShaderTextureLevel[%1]:").arg(l), value)) {
                    levelLine = true;
                    if (!value.isEmpty()) {
                        bool ok = false;
                        const int v = value.toInt(&ok);
                        work.VertexShaderTextureLevel[l] = ok ? v : -1;
                    }
                }
            if (levelLine)
                continue;
            if (valueOf(QStringLiteral("// KTR-ShaderNeedsDepthTexture:"), value)) {
                if (!value.isEmpty()) {
                    // Each flag is set or cleared by whether its word occurs: "Actual Mask1" sets
                    // the first and RT[1] and clears the other two. A later line therefore
                    // replaces an earlier one.
                    work.ShaderNeedsDepthTexture_Actual = value.contains(QLatin1String("Actual"));
                    work.ShaderNeedsDepthTexture_RT[0] = value.contains(QLatin1String("Image"));
                    work.ShaderNeedsDepthTexture_RT[1] = value.contains(QLatin1String("Mask1"));
                    work.ShaderNeedsDepthTexture_RT[2] = value.contains(QLatin1String("Mask2"));
                }
                continue;
            }
            if (line.contains(QLatin1String("// KTR-ShaderMultisampling_OFF"))) {
                work.MultisamplingOFF = true;
                continue;
            }

            // The blank belongs to the keyword. The counter and the list grow together, so
            // NumPasses stays equal to the number of records.
            if (active(Pos(QStringLiteral("pass "), line))) {
                ++work.NumPasses;
                work.ShaderPassInfo.push_back(TZRL_ShaderPassInfos{});
            }
            // Pass settings need a pass to belong to; ahead of the first one they are ignored. The
            // settings on the "pass" line itself already go to the new record.
            if (work.ShaderPassInfo.empty())
                continue;
            TZRL_ShaderPassInfos& pass = work.ShaderPassInfo.back();
            const int vs = Pos(QStringLiteral("VertexShader ="), line);
            if (active(vs))
                pass.Render3D = true;
            QString rest = line;
            if (rest.contains(QLatin1String("// KTR-Pass_Shadowmap")))
                pass.IsShadowMapPass = true;
            // This keyword begins with the previous one, so such a line sets both flags.
            if (rest.contains(QLatin1String("// KTR-Pass_ShadowmapPostprocessing")))
                pass.IsShadowMapPostprocessingPass = true;
            const QString rtKey = QStringLiteral("// KTR-Rendertargetformat:");
            if (const int p = Pos(rtKey, rest)) {
                // From here on rest is only the text behind the format keyword, so the keywords
                // tested below are found on such a line only when they stand to its right.
                rest = TrimBlanks(rest.mid(p - 1 + rtKey.size()));
                if (!rest.isEmpty())
                    pass.Format = D3DFormatFromStr(rest);
            }
            if (rest.contains(QLatin1String("// KTR-RendertargetMultisampling_OFF")))
                pass.MultisamplingOFF = true;
            if (rest.contains(QLatin1String("// KTR-Depthbuffer_OFF")))
                pass.DepthbufferOFF = true;
            const QString keepKey = QStringLiteral("// KTR-KeepResultAtSlot[");
            if (const int p = Pos(keepKey, rest)) {
                rest = rest.mid(p - 1 + keepKey.size());
                // "2]" stores slot 2. rest was cut again, so a depth buffer keyword on the same
                // line must follow this one.
                SlotAfter(rest, pass.KeepRendertargetTexAtSlot);
            }
            const QString depthKey = QStringLiteral("// KTR-KeepDepthbufferTexAtSlot[");
            if (const int p = Pos(depthKey, rest))
                SlotAfter(rest.mid(p - 1 + depthKey.size()), pass.KeepDepthbufferTexAtSlot);
        }
        // A technique without any pass counts as not read.
        if (work.NumPasses <= 0)
            return false;
        PassInfos = work;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Joins the flags of all annotation lines in the file, whatever technique they stand near. Naming
// D3DXSHADER_DEBUG and D3DXSHADER_NO_PRESHADER gives 0x1 | 0x100 = 0x101. A readable file without
// such a line yields true and 0; on false, Flags is unchanged.
bool ReadShaderCompileFlags(const QString& FileName, uint32_t& Flags) {
    if (!NameUsable(FileName))
        return false;
    try {
        QStringList lines;
        if (!LoadShaderLines(FileName, lines))
            return false;
        const QString key = QStringLiteral("KTR: Compileflags=");
        uint32_t flags = 0;
        for (const QString& line : lines) {
            const int p = Pos(key, line);
            if (p == 0)
                continue;
            const QString after = line.mid(p - 1 + key.size());
            for (const auto& f : CompileFlagNames)
                if (after.contains(QLatin1String(f.Name)))
                    flags |= f.Value;
        }
        Flags = flags;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty path means the include was refused. It is logged with the requested name and handed on
// empty, so callers must test for it.
QString ResolveShaderIncludeName(const QString& EffectFileName, const QString& IncludeName) {
    const QString path = gl::ResolveEffectIncludeName(EffectFileName, IncludeName);
    if (path.isEmpty())
        RendererLogMessage(QStringLiteral("Shader include refused (outside the effect's folder): ") + IncludeName);
    return path;
}

// Appends to Files without clearing it or removing duplicates, and does not look into the included
// files. True means at least one path was added.
bool GetShaderIncludeFiles(const QString& FileName, QStringList& Files) {
    if (!NameUsable(FileName))
        return false;
    bool added = false;
    try {
        QStringList lines;
        if (!LoadShaderLines(FileName, lines))
            return false;
        for (const QString& line : lines) {
            const QString lower = line.toLower();
            if (!lower.startsWith(QLatin1String("#include ")))
                continue;
            // "#include " is 9 characters long, so the search for the opening quote starts at
            // position 10. Names in angle brackets have no quotes and are passed over.
            const int q1 = Pos(QStringLiteral("\""), lower, 10);
            if (q1 == 0)
                continue;
            const int q2 = Pos(QStringLiteral("\""), lower, q1 + 1);
            if (q2 == 0)
                continue;
            // q1 as an index points just behind the opening quote. With quotes at 10 and 21 this
            // takes 10 characters from index 10, as for "common.fxh". The name comes from the
            // lower-cased line.
            const QString resolved = ResolveShaderIncludeName(FileName, lower.mid(q1, q2 - q1 - 1));
            if (resolved.isEmpty())
                continue;
            Files << resolved;
            added = true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return added;
}

} // namespace marlith
