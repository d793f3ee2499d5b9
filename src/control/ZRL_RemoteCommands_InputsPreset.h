#pragma once

// Inputs presets: named lists that map a fixed text of a device or peer (a
// TCP/IP peer, a projector's reply, a button box) to a remote-command text.
// The remote-commands manager owns them; every front end that names the same
// preset shares the object. Stored one per file in the preset folder.

#include "control/ZRL_RemoteCommands_Manager.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

// The extension of a preset file.
inline constexpr const char* InputPresetFileExtension = ".KTR_CommandInputPreset";

// One mapping: the text that triggers it and the command text it runs.
class TZRL_RemoteCommand_Input {
public:
    const QString& OutputCommandName() const { return FOutputCommandName; }
    void SetOutputCommandName(const QString& Value) { FOutputCommandName = Value; }
    const QString& InputString() const { return FInputString; }
    void SetInputString(const QString& Value) { FInputString = Value; }
    const QString& OutputCommand() const { return FOutputCommand; }
    void SetOutputCommand(const QString& Value) { FOutputCommand = Value; }

private:
    QString FOutputCommandName;
    QString FInputString;
    QString FOutputCommand;
};

// A preset name as a plain file name of the preset folder: only the last
// part of a path, never "." or ".."; empty gives "unnamed preset".
QString PlainInputPresetName(const QString& Name);

class TZRL_RemoteCommand_InputsPreset {
public:
    TZRL_RemoteCommand_InputsPreset(TZRL_RemoteCommands_Manager* AssignedManager, const QString& aPresetName);
    ~TZRL_RemoteCommand_InputsPreset();
    TZRL_RemoteCommand_InputsPreset(const TZRL_RemoteCommand_InputsPreset&) = delete;
    TZRL_RemoteCommand_InputsPreset& operator=(const TZRL_RemoteCommand_InputsPreset&) = delete;

    TZRL_RemoteCommands_Manager* AssignedManager() const { return FAssignedManager; }
    const QString& PresetName() const { return FPresetName; }
    // Stores the name as a plain file name ("unnamed preset" when empty);
    // counts as a change.
    void SetPresetName(const QString& Value);
    int32_t LastChangeTAG() const { return FLastChangeTAG; }
    int32_t IncLastChangeTAG() { return ++FLastChangeTAG; }

    int32_t InputsCount() const { return static_cast<int32_t>(FInputs.size()); }
    // A negative value is ignored; inputs go from the end or are added with
    // AddInput.
    void SetInputsCount(int32_t Value);
    // nullptr outside 0..count-1.
    TZRL_RemoteCommand_Input* GetInputs(int32_t Index) const;
    TZRL_RemoteCommand_Input* Inputs(int32_t Index) const { return GetInputs(Index); }

    // A new input whose three texts read "unassigned (" + the new count + ")".
    TZRL_RemoteCommand_Input* AddInput();
    bool DeleteInput(int32_t Nr);
    // Clears the caller's reference when the input was deleted.
    bool DeleteInput(TZRL_RemoteCommand_Input*& Input);

    // Same count and texts as aPreset; the name stays.
    void LoadFromPreset(const TZRL_RemoteCommand_InputsPreset* aPreset);
    // The file is the preset folder + the file-name part of FileName (the
    // preset name when empty) with the preset extension.
    void LoadFromFile(const QString& FileName);
    // With a FileName the preset takes it as its name first.
    bool SaveToFile(const QString& FileName);
    // The preset file of this preset.
    QString FilePath() const;

    // Appends Data (without CR and LF) to CurrentInputString; when that equals
    // an input, ignoring case, runs its command as a remote command of
    // Origin, sets LastProcessedInputString (empty for a repeatable command),
    // empties CurrentInputString and answers true. Empty Data empties
    // CurrentInputString. With RemoveCRFL Data loses its CR and LF too.
    bool ProcessInputData(QString& LastProcessedInputString, QString& CurrentInputString, QString& Data,
                          bool RemoveCRFL, TRemoteCommandOrigin Origin);

private:
    TZRL_RemoteCommands_Manager* FAssignedManager;
    QString FPresetName;
    int32_t FLastChangeTAG = 0;
    std::vector<std::unique_ptr<TZRL_RemoteCommand_Input>> FInputs;
};

// The preset file of a name: preset folder + plain name + extension.
QString InputPresetFilePath(const QString& PresetName);

} // namespace marlith
