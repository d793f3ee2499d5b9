#pragma once

// The folder dialog of the ML1 curve import: where the files "KTR.BLE" and
// "KTR.BLI" are and where the curve files go. The folders are kept for the
// program's run; a folder is chosen by picking a file in it.

#include <QDialog>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace marlith {

class TFormCurveEditor;
class TZRLOpenDialog;

class TForm_ML1_CurveImport_DLG : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ML1_CurveImport_DLG(QWidget* Owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit_SourcePath = nullptr;
    QPushButton* Button_BrowseSourcePath = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* Edit_DestPath = nullptr;
    QPushButton* Button_BrowseDestinationPath = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;
    TZRLOpenDialog* OpenDialog_SourcePath = nullptr;
    TZRLOpenDialog* OpenDialog_DestPath = nullptr;

    void Button_BrowseSourcePathClick();
    void Button_BrowseDestinationPathClick();
};

class TML1_CurveImport_DLG {
public:
    // Folders ending in a separator; empty at start.
    QString SourcePath;
    QString DestPath;

    // The file name of the last project opened; the destination starts in
    // its folder while none is chosen. Installed by the program.
    std::function<QString()> LastProjectFileName;
    // Lets tests work the form while it shows.
    std::function<void(TForm_ML1_CurveImport_DLG& Form)> OnShown;

    // Shows the folders; on OK takes the folder parts of both edits and
    // answers true, on Cancel keeps both and answers false.
    bool Execute();
};

// The folder part of a file name, up to and including the last separator.
QString ML1FolderPart(const QString& FileName);

// The one dialog of the program (created by the start-up call, which also
// hands it to the curve import).
TML1_CurveImport_DLG* ML1_CurveImport_DLG();
void Initialize_ImportML1Curve_DLG();
void Finalize_ImportML1Curve_DLG();

// Lets the curve editor's menu item "Import Marlith1 curves" run the import.
void InstallML1CurveImport(TFormCurveEditor& Editor);

} // namespace marlith
