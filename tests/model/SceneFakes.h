#pragma once

// Stand-ins for the scene's command classes that older layouts convert
// (load-object, set-parameters, modifier load-object, colour and alpha
// fades), with the few keys the conversions look at, and the conversion
// object the scene installs for them.

#include "ModelFakes.h"
#include "model/commands/CommandList_Manager_Conversion.h"

namespace marlith::test {

// Load-object command: image of slot 0 ("Image0"), object index
// ("ObjectIndex") and preload time ("PreloadTime").
class TSceneLoadObjectCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    QString FImage;
    int32_t FObjectIndex = 0;
    int64_t FPreloadTime = 0;
};

// Set-parameters command: its parameter record is one number ("Params");
// the default record is 0.
class TSceneSetParametersCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    int32_t FParams = 0;
};

// Modifier load-object command: its image ("ModifierImage").
class TSceneModifierLoadObjectCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    QString FImage;
};

class TSceneFadeColorRGBCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};

class TSceneFadeColorACommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
};

class TSceneConversion final : public TQuovantaCommandConversion {
public:
    QString GetImageFile(TCustomCommand* LoadObject, int32_t Index) const override;
    int32_t IndexObjectToDraw(TCustomCommand* LoadObject) const override;
    void SetPreloadTime(TCustomCommand* LoadObject, int64_t Value) override;
    QString ModifierImageFile(TCustomCommand* ModifierLoadObject) const override;
    bool HasDefaultParameters(TCustomCommand* SetParameters) const override;
    void SetDefaultParameters(TCustomCommand* SetParameters) override;
    // The load-object command of the same address that starts at or before
    // the command and ends at most 10 ms before it.
    TCustomCommand* FindReferenceLoadObjectCommand(TCustomCommand* SetParameters) override;
};

// Binds the control and volume fakes and the scene stand-ins (in place of
// the fakes' own load-object class).
void RegisterSceneFakeCommandClasses();

} // namespace marlith::test
