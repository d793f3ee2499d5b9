#include "SceneFakes.h"

#include "core/Datei_SectionItem.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/CommandList_Manager_Registry.h"

namespace marlith::test {

namespace {

template <class T> TCommandClassInfo SceneClass(const char* Name, int32_t ID, const char* CommandName) {
    return TCommandClassInfo::Derive<T>(Name, TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
                                        [&](TCommandClassFacts& F) {
                                            F.CommandClass_GUID = ID;
                                            F.CommandName = CommandName;
                                            F.CommandSpurTypInfo = "Quovanta-track";
                                            F.SpurControlClass = FakeObjectTrackClass();
                                            F.MAXAddress = 299;
                                        });
}

} // namespace

TCommandClass TSceneLoadObjectCommand::Class() {
    static const TCommandClassInfo Info = SceneClass<TSceneLoadObjectCommand>(
        "TQuovantaObjectLoadObjectCommand", ConversionLoadObjectClassID, "Object: Load-object");
    return &Info;
}

void TSceneLoadObjectCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteString(Section, QStringLiteral("Image0"), FImage);
    ZielDatei.WriteInteger(Section, QStringLiteral("ObjectIndex"), FObjectIndex);
    ZielDatei.WriteInteger(Section, QStringLiteral("PreloadTime"), FPreloadTime);
}

bool TSceneLoadObjectCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section))
        return false;
    FImage = ZielDatei.ReadString(Section, QStringLiteral("Image0"), QString());
    FObjectIndex = static_cast<int32_t>(ZielDatei.ReadInteger(Section, QStringLiteral("ObjectIndex"), 0));
    FPreloadTime = ZielDatei.ReadInteger(Section, QStringLiteral("PreloadTime"), 0);
    return true;
}

TCommandClass TSceneSetParametersCommand::Class() {
    static const TCommandClassInfo Info = SceneClass<TSceneSetParametersCommand>(
        "TQuovantaObjectSetParametersCommand", ConversionSetParametersClassID, "Object: Set-parameters");
    return &Info;
}

void TSceneSetParametersCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteInteger(Section, QStringLiteral("Params"), FParams);
}

bool TSceneSetParametersCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section))
        return false;
    FParams = static_cast<int32_t>(ZielDatei.ReadInteger(Section, QStringLiteral("Params"), 0));
    return true;
}

TCommandClass TSceneModifierLoadObjectCommand::Class() {
    static const TCommandClassInfo Info = SceneClass<TSceneModifierLoadObjectCommand>(
        "TQuovantaModifierLoadObjectCommand", ConversionModifierLoadObjectClassID,
        "Modifier: Load-modifier-image");
    return &Info;
}

void TSceneModifierLoadObjectCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteString(Section, QStringLiteral("ModifierImage"), FImage);
}

bool TSceneModifierLoadObjectCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section))
        return false;
    FImage = ZielDatei.ReadString(Section, QStringLiteral("ModifierImage"), QString());
    return true;
}

TCommandClass TSceneFadeColorRGBCommand::Class() {
    static const TCommandClassInfo Info = SceneClass<TSceneFadeColorRGBCommand>(
        "TQuovantaObjectFadeColorRGBCommand", ConversionFadeColorRGBClassID, "Object: Color");
    return &Info;
}

TCommandClass TSceneFadeColorACommand::Class() {
    static const TCommandClassInfo Info = SceneClass<TSceneFadeColorACommand>(
        "TQuovantaObjectFadeColorACommand", ConversionFadeColorAClassID, "Object: Alpha");
    return &Info;
}

QString TSceneConversion::GetImageFile(TCustomCommand* LoadObject, int32_t Index) const {
    auto* c = dynamic_cast<TSceneLoadObjectCommand*>(LoadObject);
    return c && Index == 0 ? c->FImage : QString();
}

int32_t TSceneConversion::IndexObjectToDraw(TCustomCommand* LoadObject) const {
    auto* c = dynamic_cast<TSceneLoadObjectCommand*>(LoadObject);
    return c ? c->FObjectIndex : 0;
}

void TSceneConversion::SetPreloadTime(TCustomCommand* LoadObject, int64_t Value) {
    if (auto* c = dynamic_cast<TSceneLoadObjectCommand*>(LoadObject))
        c->FPreloadTime = std::max<int64_t>(Value, 0);
}

QString TSceneConversion::ModifierImageFile(TCustomCommand* ModifierLoadObject) const {
    auto* c = dynamic_cast<TSceneModifierLoadObjectCommand*>(ModifierLoadObject);
    return c ? c->FImage : QString();
}

bool TSceneConversion::HasDefaultParameters(TCustomCommand* SetParameters) const {
    auto* c = dynamic_cast<TSceneSetParametersCommand*>(SetParameters);
    return !c || c->FParams == 0;
}

void TSceneConversion::SetDefaultParameters(TCustomCommand* SetParameters) {
    if (auto* c = dynamic_cast<TSceneSetParametersCommand*>(SetParameters))
        c->FParams = 0;
}

TCustomCommand* TSceneConversion::FindReferenceLoadObjectCommand(TCustomCommand* SetParameters) {
    TCommandListmanager* m = SetParameters->ParentCommandListManager();
    TCommandList* list =
        m ? m->GetCommandList(TSceneLoadObjectCommand::Class(), SetParameters->Address(), false) : nullptr;
    TCustomCommand* found = nullptr;
    for (int32_t i = 0; list && i < list->GetCommandCount(); ++i) {
        TCustomCommand* c = list->GetCommand(i);
        if (c->StartZeit() <= SetParameters->StartZeit() &&
            c->StartZeit() + c->Dauer() + int64_t(10) * 10000 >= SetParameters->StartZeit())
            found = c;
    }
    return found;
}

void RegisterSceneFakeCommandClasses() {
    RegisterCommandClasses();
    RegisterCommandClass(TFakeControlCommand::Class());
    RegisterCommandClass(TFakeVolumeCommand::Class());
    RegisterCommandClass(TSceneLoadObjectCommand::Class());
    RegisterCommandClass(TSceneSetParametersCommand::Class());
    RegisterCommandClass(TSceneModifierLoadObjectCommand::Class());
    RegisterCommandClass(TSceneFadeColorRGBCommand::Class());
    RegisterCommandClass(TSceneFadeColorACommand::Class());
}

} // namespace marlith::test
