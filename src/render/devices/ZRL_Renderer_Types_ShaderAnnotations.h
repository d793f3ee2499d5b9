#pragma once

// Readers of the program's own annotations in effect sources: operator
// descriptions of shader variables, named value presets, per-technique and
// per-pass render options, compiler flags and the effect's include files.
// They only read text; compiling belongs to the effect classes.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace marlith {

// Names of built-in effects begin with this; their sources are Qt resources
// under ShaderResourcePrefix.
inline constexpr const char* ShaderInternalPrefix = "KTR.INTERNAL.";
inline constexpr const char* ShaderResourcePrefix = ":/effects/";

// The technique-level pass defaults (objects without a shader take them).
TZRL_ShaderTechniquePassInfos DefaultShaderTechniquePassInfos();

// Text of an effect file: a byte-order mark selects UTF-8 or UTF-16 (either
// byte order), otherwise the bytes are Windows-1252.
QString DecodeShaderText(const QByteArray& Bytes);
// Lines of a file (CR, LF and CR LF end a line); false when unreadable.
bool LoadShaderLines(const QString& FileName, QStringList& Lines);
// The same for a built-in name, from the program's resources.
bool LoadInternalShaderLines(const QString& Name, QStringList& Lines);
bool IsInternalShaderName(const QString& Name);

bool ReadShaderTechniqueParameterDescriptions(const QString& FileName, const QString& TechniqueName,
                                              TZRL_ShaderTechniqueParameterDescriptionList& List);
bool ShaderTechniqueParameterDescriptionList_Find(const QString& VarName,
                                                  const TZRL_ShaderTechniqueParameterDescriptionList& List,
                                                  TZRL_ShaderTechniqueParameterDescription& Description);
bool ReadShaderTechniqueParameterPresets(const QString& FileName, const QString& TechniqueName,
                                         TZRL_ShaderTechniqueParameterPresetList& List);
// FileName may be a built-in name.
bool ReadShaderTechniquePassInfos(const QString& FileName, const QString& TechniqueName,
                                  TZRL_ShaderTechniquePassInfos& PassInfos);
bool ReadShaderCompileFlags(const QString& FileName, uint32_t& Flags);
// Include files resolve inside the effect's folder: names that are absolute
// or climb out with ".." are refused (and logged), since the show network
// copies every file listed here.
bool GetShaderIncludeFiles(const QString& FileName, QStringList& Files);
// The path of one include name beside Effect, empty when refused.
QString ResolveShaderIncludeName(const QString& EffectFileName, const QString& IncludeName);

} // namespace marlith
