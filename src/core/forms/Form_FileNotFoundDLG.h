#pragma once

#include "core/FileNotFound_DLG.h"
#include "ui/forms/Standard_DLG.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace marlith {

// "File not found": the name asked about, an editable name and the choices
// of the file-not-found dialog object.
class TForm_FileNotFoundDLG : public TForm_StandardDLG {
    Q_OBJECT
public:
    TForm_FileNotFoundDLG(TFileNotFoundDLG& Owner, TFileNotFoundOpenDialog Open_DLG, QWidget* Parent = nullptr);
    ~TForm_FileNotFoundDLG() override;

    TFileNotFoundOpenDialog OpenDialog;
    QLabel* Label_FileToSearch = nullptr;
    QLineEdit* Edit_FileName = nullptr;
    QPushButton* Button_SelectAnotherFile = nullptr;
    QPushButton* Button_CANCEL_All = nullptr;
    QPushButton* Button_CreateIt = nullptr;
    QPushButton* Button_Retry = nullptr;
    QPushButton* Button_EditSearchPath = nullptr;

    void CheckEnabledButtons();
    void Button_OKClick();
    void Button_SelectAnotherFileClick();
    void Button_EditSearchPathClick();
    void Button_CreateItClick();
    void Button_CANCEL_AllClick();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TFileNotFoundDLG& FOwner;
    QWidget* Panel3 = nullptr;
};

// Makes the dialog object ask through this form.
void InstallFileNotFoundForm();

} // namespace marlith
