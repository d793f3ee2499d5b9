// The command class lists of the Quovanta tracks and their registration.

#include "scene/Quovanta_CommandClassLists.h"

#include "core/Global_StartupManager.h"
#include "model/commands/CommandList_Manager_Conversion.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/SubTrack_Commands.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"

namespace marlith {

namespace {

// Builds and owns the class lists of the global and the object track, and binds their classes to
// the command class registry. One shared set of four vectors sits behind the accessors, which hand
// out references to it, so a change made at registration or shutdown shows through references
// already held. Registration fills the vectors once, then on every call registers the listed
// classes again and installs an adapter through which the reader of older layouts reaches the
// scene commands. Initialisation runs registration when the startup manager lets it in.
// Finalisation empties the vectors and withdraws the adapter.
struct TQuovantaClassLists {
    std::vector<TCommandClass> GlobalOrder, GlobalClasses, ObjectOrder, ObjectClasses;
};

TQuovantaClassLists& Lists() {
    // A function-local static is built on first use, so the lists exist even when another unit's
    // static initialiser asks for them early.
    static TQuovantaClassLists lists;
    return lists;
}

// What the reader of older project layouts asks of the load-object and
// set-parameters commands once they are bound.
class TSceneCommandConversion final : public TQuovantaCommandConversion {
public:
    // Index must be 0 to 2. The range test comes before the cast to size_t, because a negative
    // index would otherwise turn into a huge array position. A command of another class gives the
    // same null string as a bad index.
    QString GetImageFile(TCustomCommand* LoadObject, int32_t Index) const override {
        auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(LoadObject);
        if (!c || Index < 0 || Index > 2)
            return QString();
        return c->Settings().ImageData[size_t(Index)].ImageInfos.RGBFileName;
    }
    // A command of another class yields 0, which a caller cannot tell apart from a real index of
    // 0.
    int32_t IndexObjectToDraw(TCustomCommand* LoadObject) const override {
        auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(LoadObject);
        return c ? c->Settings().IndexObjectToDraw : 0;
    }
    void SetPreloadTime(TCustomCommand* LoadObject, int64_t Value) override {
        if (auto* c = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(LoadObject))
            c->SetPreloadTime(Value);
    }
    QString ModifierImageFile(TCustomCommand* ModifierLoadObject) const override {
        auto* c = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(ModifierLoadObject);
        return c ? c->ModifierImageFile() : QString();
    }
    // False has two meanings here: some value differs from its default, or the command is not a
    // set-parameters command at all.
    bool HasDefaultParameters(TCustomCommand* SetParameters) const override {
        auto* c = dynamic_cast<TQuovantaObjectSetParametersCommand*>(SetParameters);
        return c && c->AllValuesAreDefault();
    }
    void SetDefaultParameters(TCustomCommand* SetParameters) override {
        if (auto* c = dynamic_cast<TQuovantaObjectSetParametersCommand*>(SetParameters))
            c->SetParametersStatus = TZRL_SetParametersStatus();
    }
    // The cast goes to the common fade-value base, so every command derived from it is accepted,
    // not only set-parameters commands. The arguments -1 and false limit the search to a single
    // try at the command's own address. The result is therefore the load command that covers it
    // there, or null.
    TCustomCommand* FindReferenceLoadObjectCommand(TCustomCommand* SetParameters) override {
        auto* c = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(SetParameters);
        TQuovantaObjectLoadObjectCommand* found = nullptr;
        if (c)
            c->FindReferenceLoadObjectCommand(found, -1, false, false, 0, 0, nullptr);
        return found;
    }
};

// The conversion hook keeps a plain pointer to this object, so it has static storage and stays
// valid until finalisation takes it out again.
TSceneCommandConversion SceneConversion;

} // namespace

const std::vector<TCommandClass>& QuovantaGlobalSubTrackOrderList() {
    return Lists().GlobalOrder;
}
const std::vector<TCommandClass>& QuovantaGlobalCommandClassList() {
    return Lists().GlobalClasses;
}
const std::vector<TCommandClass>& QuovantaObjectSubTrackOrderList() {
    return Lists().ObjectOrder;
}
const std::vector<TCommandClass>& QuovantaObjectCommandClassList() {
    return Lists().ObjectClasses;
}

// Walks the class list rather than the order list, so the empty header entry never reaches
// GetCommandList. A list that exists but holds no commands does not count, and the first filled
// one ends the scan.
bool QuovantaObjectTrackContainsCommands(TCommandListmanager& Manager, int32_t Address) {
    for (TCommandClass c : QuovantaObjectCommandClassList())
        if (TCommandList* list = Manager.GetCommandList(c, Address, false); list && list->CommandCount() > 0)
            return true;
    return false;
}

void RegisterQuovantaCommandClasses() {
    // The initialiser of a local static runs once, and concurrent callers wait for it. The lists
    // are thus built a single time, while the registration loops below run on every call.
    static const bool built = [] {
        TQuovantaClassLists& l = Lists();
        // The rows of classes this program does not build yet stay empty:
        // their commands are left out of a project as before.
        l.GlobalOrder = {
            TQuovantaGlobalFadeBackgroundColorCommand::Class(),
            TQuovantaGlobalFadeBackgroundAlphaCommand::Class(),
            TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class(),
            // The capture-input command keeps its list in the capture-input
            // commands manager.
            TQuovantaGlobalSetCaptureCommandsCommand::Class(),
        };
        // The position in this vector is the sub-track order. The null header takes index 0, so
        // the load-object command sits at index 1, and inserting a row shifts the index of every
        // entry after it.
        l.ObjectOrder = {
            nullptr, // the header row
            TQuovantaObjectLoadObjectCommand::Class(),
            TQuovantaAudioVolumeCommand::Class(),
            TQuovantaObjectFadeColorRGBCommand::Class(),
            TQuovantaObjectFadeColorACommand::Class(),
            TQuovantaObjectSetParametersCommand::Class(),
            TQuovantaObjectFadeParametersCommand::Class(),
            TQuovantaObjectFadePositionCommand::Class(),
            TQuovantaObjectFadeScaleCommand::Class(),
            TQuovantaObjectFadeRotationCommand::Class(),
            TQuovantaMaskCoordsFadePositionCommand::Class(),
            TQuovantaMaskCoordsFadeScaleCommand::Class(),
            TQuovantaMaskCoordsFadeRotationCommand::Class(),
            TQuovantaLightFadeColorCommand::Class(),
            TQuovantaLightSetParametersCommand::Class(),
            TQuovantaLightFadeParametersCommand::Class(),
            TQuovantaLightFadePositionCommand::Class(),
            TQuovantaLightFadeRotationCommand::Class(),
            TQuovantaFogFadeColorCommand::Class(),
            TQuovantaFogSetParametersCommand::Class(),
            TQuovantaFogFadeParametersCommand::Class(),
            TQuovantaSceneFadeParametersCommand::Class(),
            TQuovantaSceneCameraFadePositionCommand::Class(),
            TQuovantaSceneCameraFadeRotationCommand::Class(),
            TQuovantastreamingMEDIAVideoOffsetCommand::Class(),
            TQuovantaObjectRenderTargetClearColorRGBCommand::Class(),
            TQuovantaObjectRenderTargetClearColorACommand::Class(),
            TQuovantaObjectRenderTargetMotionBlurFactorCommand::Class(),
            TQuovantaShaderFadeAllValuesCommand::Class(),
            TQuovantaShaderFadeValueCommand::Class(),
            TQuovantaModifierLoadObjectCommand::Class(),
            TQuovantaModifierFadeEffectFactorCommand::Class(),
            TQuovantaModifierFadeEffectOffsetCommand::Class(),
            TQuovantaModifierFadePositionCommand::Class(),
            TQuovantaModifierFadeScaleCommand::Class(),
            TQuovantaModifierFadeRotationCommand::Class(),
            TQuovantaInteractivitySettingsCommand::Class(),
        };
        l.GlobalClasses.clear();
        l.ObjectClasses.clear();
        // The order list goes in by value or reference and the class list by pointer, as the place
        // for the classes without the empty rows. The loops after the build depend on that second
        // list being filled.
        RegisterSubTrackCommandClasses(l.GlobalOrder, &l.GlobalClasses);
        RegisterSubTrackCommandClasses(l.ObjectOrder, &l.ObjectClasses);
        // The value carries no information; it only gives the static something to be initialised
        // with.
        return true;
    }();
    (void)built;
    // Binding again is harmless; the class registry may have been emptied
    // since (a new start of the command-list unit).
    for (TCommandClass c : Lists().GlobalClasses)
        RegisterCommandClass(c);
    for (TCommandClass c : Lists().ObjectClasses)
        RegisterCommandClass(c);
    // Older layouts with these classes can be converted now.
    SetQuovantaCommandConversion(&SceneConversion);
}

// The startup manager's answer decides whether the classes are registered; when it declines, the
// lists keep their present state.
void Initialize_Quovanta_SpurControl() {
    if (StartupManager_Enter(QStringLiteral("Quovanta_SpurControl")))
        RegisterQuovantaCommandClasses();
}

void Finalize_Quovanta_SpurControl() {
    // Only the first instance undoes the registration, but the leave call below runs in either
    // case, so that it pairs with the enter call of the start-up.
    if (IsFirstInstance()) {
        TQuovantaClassLists& l = Lists();
        l.GlobalOrder.clear();
        l.GlobalClasses.clear();
        l.ObjectOrder.clear();
        l.ObjectClasses.clear();
        // The hook is cleared only while it still points to this unit's adapter, so a conversion
        // installed by someone else in the meantime stays in place.
        if (QuovantaCommandConversion() == &SceneConversion)
            SetQuovantaCommandConversion(nullptr);
    }
    StartupManager_Leave(QStringLiteral("Quovanta_SpurControl"));
}

} // namespace marlith
