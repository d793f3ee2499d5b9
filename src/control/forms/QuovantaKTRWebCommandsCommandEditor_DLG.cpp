#include "control/forms/QuovantaKTRWebCommandsCommandEditor_DLG.h"

#include "core/Global_StartupManager.h"

#include <QTabWidget>
#include <memory>

namespace marlith {

namespace {
std::unique_ptr<ktrwebcommands::TQuovantaGlobalWebCommandsCommandEditor> WebCommandsEditorInstance;
} // namespace

TForm_QuovantaGlobalWebCommandsCommandEditor_DLG::TForm_QuovantaGlobalWebCommandsCommandEditor_DLG(QWidget* Owner)
    : TForm_CustomCommandEditor(Owner) {
    setWindowTitle(QStringLiteral("Edit KTR-Web commands command"));
    AddPage(QStringLiteral("KTR-Web commands"), TabSheet_KTRWevCommands);
    TabSheet_KTRWevCommands->setObjectName(QStringLiteral("TabSheet_KTRWevCommands"));
}

namespace ktrwebcommands {

TForm_CustomCommandEditor* TQuovantaGlobalWebCommandsCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaGlobalWebCommandsCommandEditor_DLG(Owner);
}

} // namespace ktrwebcommands

void Initialize_QuovantaKTRWebCommandsCommandEditor_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaKTRWebCommandsCommandEditor_DLG")))
        return;
    WebCommandsEditorInstance = std::make_unique<ktrwebcommands::TQuovantaGlobalWebCommandsCommandEditor>();
}

void Finalize_QuovantaKTRWebCommandsCommandEditor_DLG() {
    WebCommandsEditorInstance.reset();
    StartupManager_Leave(QStringLiteral("QuovantaKTRWebCommandsCommandEditor_DLG"));
}

} // namespace marlith
