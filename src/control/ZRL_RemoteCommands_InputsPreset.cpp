#include "control/ZRL_RemoteCommands_InputsPreset.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace marlith {

namespace rcinputs {

const QString UnnamedPresetName = QStringLiteral("unnamed preset");
const QString GlobalsSection = QStringLiteral("Globals");
const QString InputsCountKey = QStringLiteral("InputsCount");

QString InputSection(int Index) {
    return QStringLiteral("Input_") + QString::number(Index);
}

// "name.ext" -> "name" + the preset extension.
QString WithPresetExtension(const QString& PlainName) {
    const QFileInfo info(PlainName);
    QString base = PlainName;
    if (!info.suffix().isEmpty())
        base = PlainName.left(PlainName.size() - info.suffix().size() - 1);
    return base + QLatin1String(InputPresetFileExtension);
}

} // namespace rcinputs

QString PlainInputPresetName(const QString& Name) {
    QString n = Name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
    n.remove(QChar(0));
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return rcinputs::UnnamedPresetName;
    return n;
}

QString InputPresetFilePath(const QString& PresetName) {
    return QDir(Path_InputPresets())
        .filePath(rcinputs::WithPresetExtension(PlainInputPresetName(PresetName)));
}

// ---- TZRL_RemoteCommand_InputsPreset -----------------------------------------------------

TZRL_RemoteCommand_InputsPreset::TZRL_RemoteCommand_InputsPreset(TZRL_RemoteCommands_Manager* AssignedManager,
                                                                 const QString& aPresetName)
    : FAssignedManager(AssignedManager) {
    SetPresetName(aPresetName);
}

TZRL_RemoteCommand_InputsPreset::~TZRL_RemoteCommand_InputsPreset() = default;

void TZRL_RemoteCommand_InputsPreset::SetPresetName(const QString& Value) {
    FPresetName = PlainInputPresetName(Value);
    ++FLastChangeTAG;
}

void TZRL_RemoteCommand_InputsPreset::SetInputsCount(int32_t Value) {
    if (Value < 0)
        return;
    while (InputsCount() > Value)
        DeleteInput(InputsCount() - 1);
    while (InputsCount() < Value)
        AddInput();
}

TZRL_RemoteCommand_Input* TZRL_RemoteCommand_InputsPreset::GetInputs(int32_t Index) const {
    if (Index < 0 || Index >= InputsCount())
        return nullptr;
    return FInputs[static_cast<size_t>(Index)].get();
}

TZRL_RemoteCommand_Input* TZRL_RemoteCommand_InputsPreset::AddInput() {
    auto input = std::make_unique<TZRL_RemoteCommand_Input>();
    const QString text =
        QStringLiteral("unassigned (") + QString::number(InputsCount() + 1) + QLatin1Char(')');
    input->SetOutputCommandName(text);
    input->SetInputString(text);
    input->SetOutputCommand(text);
    FInputs.push_back(std::move(input));
    ++FLastChangeTAG;
    return FInputs.back().get();
}

bool TZRL_RemoteCommand_InputsPreset::DeleteInput(int32_t Nr) {
    if (Nr < 0 || Nr >= InputsCount())
        return false;
    FInputs.erase(FInputs.begin() + Nr);
    ++FLastChangeTAG;
    return true;
}

bool TZRL_RemoteCommand_InputsPreset::DeleteInput(TZRL_RemoteCommand_Input*& Input) {
    if (!Input)
        return false;
    for (int32_t i = 0; i < InputsCount(); ++i)
        if (FInputs[static_cast<size_t>(i)].get() == Input) {
            DeleteInput(i);
            Input = nullptr;
            return true;
        }
    return false;
}

void TZRL_RemoteCommand_InputsPreset::LoadFromPreset(const TZRL_RemoteCommand_InputsPreset* aPreset) {
    if (!aPreset || aPreset == this)
        return;
    SetInputsCount(aPreset->InputsCount());
    for (int32_t i = 0; i < InputsCount(); ++i) {
        const TZRL_RemoteCommand_Input* src = aPreset->GetInputs(i);
        TZRL_RemoteCommand_Input* dst = GetInputs(i);
        dst->SetOutputCommandName(src->OutputCommandName());
        dst->SetInputString(src->InputString());
        dst->SetOutputCommand(src->OutputCommand());
    }
}

QString TZRL_RemoteCommand_InputsPreset::FilePath() const {
    return InputPresetFilePath(FPresetName);
}

void TZRL_RemoteCommand_InputsPreset::LoadFromFile(const QString& FileName) {
    const QString file = InputPresetFilePath(FileName.isEmpty() ? FPresetName : FileName);
    if (!QFileInfo::exists(file))
        return;
    TSectionItemDatei f;
    f.SetDateiName(file);
    if (!f.PrepareReading()) {
        // The preset stays as it was; the operator learns why its inputs
        // are missing.
        LogMessage(QStringLiteral("The inputs preset '") + (FileName.isEmpty() ? FPresetName : FileName)
                       + QStringLiteral("' could not be read from ") + file,
                   true, QStringLiteral("Remote commands"), false);
    } else {
        SetInputsCount(static_cast<int32_t>(std::clamp<int64_t>(
            f.ReadInteger(rcinputs::GlobalsSection, rcinputs::InputsCountKey, InputsCount()), 0, 100000)));
        for (int32_t i = 0; i < InputsCount(); ++i) {
            TZRL_RemoteCommand_Input* input = GetInputs(i);
            const QString section = rcinputs::InputSection(i);
            input->SetOutputCommandName(
                f.ReadString(section, QStringLiteral("OutputCommandName"), input->OutputCommandName()));
            input->SetInputString(f.ReadString(section, QStringLiteral("InputString"), input->InputString()));
            input->SetOutputCommand(
                f.ReadString(section, QStringLiteral("OutputCommand"), input->OutputCommand()));
        }
    }
    f.ResetMode();
}

bool TZRL_RemoteCommand_InputsPreset::SaveToFile(const QString& FileName) {
    if (!FileName.isEmpty())
        SetPresetName(FileName);
    QDir().mkpath(Path_InputPresets());
    TSectionItemDatei f;
    f.SetDateiName(FilePath());
    bool ok = false;
    if (f.PrepareWriting()) {
        f.WriteInteger(rcinputs::GlobalsSection, rcinputs::InputsCountKey, InputsCount());
        for (int32_t i = 0; i < InputsCount(); ++i) {
            const TZRL_RemoteCommand_Input* input = GetInputs(i);
            const QString section = rcinputs::InputSection(i);
            f.WriteString(section, QStringLiteral("OutputCommandName"), input->OutputCommandName());
            f.WriteString(section, QStringLiteral("InputString"), input->InputString());
            f.WriteString(section, QStringLiteral("OutputCommand"), input->OutputCommand());
        }
        f.ResetMode();
        ok = f.LastSaveSucceeded();
    }
    f.ResetMode();
    return ok;
}

bool TZRL_RemoteCommand_InputsPreset::ProcessInputData(QString& LastProcessedInputString,
                                                       QString& CurrentInputString, QString& Data,
                                                       bool RemoveCRFL, TRemoteCommandOrigin Origin) {
    TZRL_RemoteCommands_Manager* manager = FAssignedManager ? FAssignedManager : RemoteCommands_Manager();
    if (!manager)
        return false;
    if (Data.isEmpty()) {
        CurrentInputString.clear();
        return false;
    }
    const QString stripped = StripLineBreaks(Data, true);
    if (RemoveCRFL)
        Data = stripped;
    CurrentInputString += stripped;
    for (int32_t i = 0; i < InputsCount(); ++i) {
        TZRL_RemoteCommand_Input* input = GetInputs(i);
        const QString in = StripLineBreaks(input->InputString(), true);
        if (in.isEmpty() || !TextEquals(in, CurrentInputString))
            continue;
        // The command may change this preset: take the text first.
        const QString command = input->OutputCommand();
        bool repeatable = false;
        manager->ExecuteCommand(command, Origin, &repeatable, false, true);
        LastProcessedInputString = repeatable ? QString() : CurrentInputString;
        CurrentInputString.clear();
        return true;
    }
    return false;
}

// ---- The manager's presets ---------------------------------------------------------------

TZRL_RemoteCommand_InputsPreset* TZRL_RemoteCommands_Manager::AddInputPreset() {
    FInputPresets.push_back(std::make_unique<TZRL_RemoteCommand_InputsPreset>(this, QString()));
    return FInputPresets.back().get();
}

TZRL_RemoteCommand_InputsPreset* TZRL_RemoteCommands_Manager::GetInputPreset(int Index) const {
    if (Index < 0 || Index >= InputPresetsCount())
        return nullptr;
    return FInputPresets[static_cast<size_t>(Index)].get();
}

TZRL_RemoteCommand_InputsPreset* TZRL_RemoteCommands_Manager::FindOrAddInputPreset(
    const QString& PresetName, bool CanCreate,
    const TZRL_RemoteCommand_InputsPreset* OnNewPresetLoadFromThisPreset) {
    const QString name = PlainInputPresetName(PresetName);
    auto loaded = [this](const QString& Name) -> TZRL_RemoteCommand_InputsPreset* {
        for (const auto& p : FInputPresets)
            if (TextEquals(p->PresetName(), Name))
                return p.get();
        return nullptr;
    };
    if (TZRL_RemoteCommand_InputsPreset* p = loaded(name))
        return p;

    TZRL_RemoteCommand_InputsPreset* result = nullptr;
    const QStringList files = QDir(Path_InputPresets())
                                  .entryList({QStringLiteral("*") + QLatin1String(InputPresetFileExtension)},
                                             QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString fileName = file.left(file.size() - int(qstrlen(InputPresetFileExtension)));
        if (fileName.isEmpty() || loaded(fileName))
            continue;
        TZRL_RemoteCommand_InputsPreset* p = AddInputPreset();
        p->SetPresetName(fileName);
        p->LoadFromFile(fileName);
        if (!result && TextEquals(p->PresetName(), name))
            result = p;
    }
    if (result || !CanCreate)
        return result;

    // The copy is taken before the new preset joins the list.
    TZRL_RemoteCommand_InputsPreset* p = AddInputPreset();
    p->SetPresetName(name);
    if (OnNewPresetLoadFromThisPreset)
        p->LoadFromPreset(OnNewPresetLoadFromThisPreset);
    else
        p->LoadFromFile(name);
    return p;
}

bool TZRL_RemoteCommands_Manager::DeleteInputPreset(const QString& PresetName) {
    const QString name = PlainInputPresetName(PresetName);
    for (auto it = FInputPresets.begin(); it != FInputPresets.end(); ++it)
        if (TextEquals((*it)->PresetName(), name)) {
            const QString file = (*it)->FilePath();
            FInputPresets.erase(it);
            if (QFileInfo::exists(file))
                QFile::remove(file);
            return true;
        }
    return false;
}

} // namespace marlith
