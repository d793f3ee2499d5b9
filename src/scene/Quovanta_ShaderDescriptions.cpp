// The effect's descriptions of shader variables, through the effect
// annotation readers of the renderer.

#include "scene/Quovanta_ShaderDescriptions.h"

#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"

namespace marlith {

bool QuovantaShaderVarDescriptions(const QString& ShaderFile, const QString& Technique,
                                   const QStringList& VarNames, QStringList& Descriptions) {
    // Cleared before the read, so a failed read leaves the caller an empty list, not descriptions
    // from an earlier call.
    Descriptions.clear();
    TZRL_ShaderTechniqueParameterDescriptionList list;
    if (!ReadShaderTechniqueParameterDescriptions(ShaderFile, Technique, list))
        return false;
    for (const QString& name : VarNames) {
        TZRL_ShaderTechniqueParameterDescription d;
        // Every name appends one entry, found or not, so Descriptions[i] belongs to VarNames[i]:
        // three names with the second empty give three entries, and that second one skips the
        // lookup.
        Descriptions << (!name.isEmpty() && ShaderTechniqueParameterDescriptionList_Find(name, list, d)
                             ? d.Description
                             : QString());
    }
    return true;
}

} // namespace marlith
