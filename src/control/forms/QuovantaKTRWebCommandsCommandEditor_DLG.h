#pragma once

// The editor of web commands: the basic page and an empty "KTR-Web
// commands" page. No command class opens it.

#include "editors/forms/CustomCommandEditor_DLG.h"

namespace marlith {

class TForm_QuovantaGlobalWebCommandsCommandEditor_DLG : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_QuovantaGlobalWebCommandsCommandEditor_DLG(QWidget* Owner = nullptr);
    QWidget* TabSheet_KTRWevCommands = nullptr;
};

namespace ktrwebcommands {

class TQuovantaGlobalWebCommandsCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
};

} // namespace ktrwebcommands

void Initialize_QuovantaKTRWebCommandsCommandEditor_DLG();
void Finalize_QuovantaKTRWebCommandsCommandEditor_DLG();

} // namespace marlith
