#pragma once

// The operator descriptions an effect file gives its shader variables, for
// the names of the shader commands' values. Kept apart from the command
// headers: the effect readers bring the renderer's own type declarations.

#include <QString>
#include <QStringList>

namespace marlith {

// For each of VarNames the description the technique of the effect gives
// it (looked up without regard to case), empty where it has none. False
// when the effect or its technique cannot be read.
bool QuovantaShaderVarDescriptions(const QString& ShaderFile, const QString& Technique,
                                   const QStringList& VarNames, QStringList& Descriptions);

} // namespace marlith
