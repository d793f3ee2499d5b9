#include "network/links/forms/ZRL_InputsPreset_SaveFailure.h"

#include "core/Global_Log.h"
#include "core/MessageBox.h"

namespace marlith {

void TellInputsPresetNotSaved(const QString& Source, const QString& PresetName, const QString& FilePath,
                              bool Tell) {
    const QString text = QStringLiteral("The inputs preset [") + PresetName +
                         QStringLiteral("] could not be saved to:\r\n") + FilePath +
                         QStringLiteral("\r\n\r\nIts changes are kept here until it is saved.");
    GlobalLog(Source + QStringLiteral(": ") + text);
    if (Tell)
        KTRMessageBox(text, QStringLiteral("Saving the inputs preset failed"), MB_OK | MB_ICONERROR,
                      DefaultMessageBoxTimeOutMS);
}

} // namespace marlith
