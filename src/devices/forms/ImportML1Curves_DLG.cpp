#include "devices/forms/ImportML1Curves_DLG.h"

#include "core/Global_StartupManager.h"
#include "devices/Import_Manager.h"
#include "editors/forms/Form_CurveEditor.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

namespace {

std::unique_ptr<TML1_CurveImport_DLG> CurveImportDialogInstance;

QGroupBox* PathGroup(QWidget* Parent, const QString& Caption, QLineEdit*& Edit, QPushButton*& Browse) {
    auto* group = new QGroupBox(Caption, Parent);
    auto* row = new QHBoxLayout(group);
    Edit = new QLineEdit(group);
    Edit->setReadOnly(true);
    Edit->setMinimumWidth(360);
    Browse = new QPushButton(QStringLiteral("browse..."), group);
    row->addWidget(Edit, 1);
    row->addWidget(Browse);
    return group;
}

// Lets the operator pick a file starting in the edit's folder; the edit then
// shows the picked file's folder.
void BrowseInto(TZRLOpenDialog* Dialog, QLineEdit* Edit, QWidget* Parent) {
    // The dialog starts in the folder of its preselected name; a name that
    // is only the folder selects no file.
    Dialog->FileName = ML1FolderPart(Edit->text());
    if (Dialog->Execute(Parent))
        Edit->setText(ML1FolderPart(Dialog->FileName));
}

} // namespace

QString ML1FolderPart(const QString& FileName) { return FileName.left(FileName.lastIndexOf(QLatin1Char('/')) + 1); }

TForm_ML1_CurveImport_DLG::TForm_ML1_CurveImport_DLG(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form_ML1_CurveImport_DLG"));
    setWindowTitle(QStringLiteral("Import Marlith1 fade and blink curves"));
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = PathGroup(this, QStringLiteral("Marlith1 Curves source-path (where are KTR.BLE and KTR.BLI files)"),
                          Edit_SourcePath, Button_BrowseSourcePath);
    GroupBox2 = PathGroup(this, QStringLiteral("Marlith2 Curves destination-path"), Edit_DestPath,
                          Button_BrowseDestinationPath);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    auto* buttons = new QHBoxLayout;
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_CANCEL = new QPushButton(QStringLiteral("CANCEL"), this);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_CANCEL);
    layout->addLayout(buttons);

    OpenDialog_SourcePath = new TZRLOpenDialog(this);
    OpenDialog_SourcePath->Title = QStringLiteral("Select source path where is KTR.BLE and KTR.BLI");
    OpenDialog_SourcePath->Filter = QStringLiteral("Marlith1 Curves (KTR.BLE; KTR.BLI)|KTR.BLE;KTR.BLI");
    OpenDialog_DestPath = new TZRLOpenDialog(this);
    OpenDialog_DestPath->Title = QStringLiteral("Select destination path for imported curves");
    OpenDialog_DestPath->Filter = QStringLiteral("Marlith2 Curves (*.CRV)|*.CRV");

    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_CANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_BrowseSourcePath, &QPushButton::clicked, this, [this] { Button_BrowseSourcePathClick(); });
    connect(Button_BrowseDestinationPath, &QPushButton::clicked, this,
            [this] { Button_BrowseDestinationPathClick(); });
}

void TForm_ML1_CurveImport_DLG::Button_BrowseSourcePathClick() {
    BrowseInto(OpenDialog_SourcePath, Edit_SourcePath, this);
}

void TForm_ML1_CurveImport_DLG::Button_BrowseDestinationPathClick() {
    BrowseInto(OpenDialog_DestPath, Edit_DestPath, this);
}

bool TML1_CurveImport_DLG::Execute() {
    TForm_ML1_CurveImport_DLG form(MainEditorWindow());
    form.Edit_SourcePath->setText(SourcePath);
    form.Edit_DestPath->setText(DestPath);
    if (OnShown)
        QMetaObject::invokeMethod(&form, [this, &form] { OnShown(form); }, Qt::QueuedConnection);
    if (form.exec() != QDialog::Accepted)
        return false;
    SourcePath = ML1FolderPart(form.Edit_SourcePath->text());
    DestPath = ML1FolderPart(form.Edit_DestPath->text());
    return true;
}

TML1_CurveImport_DLG* ML1_CurveImport_DLG() { return CurveImportDialogInstance.get(); }

void Initialize_ImportML1Curve_DLG() {
    if (!StartupManager_Enter(QStringLiteral("ImportML1Curve_DLG")))
        return;
    CurveImportDialogInstance = std::make_unique<TML1_CurveImport_DLG>();
    SetML1CurveImportHooks({[](QString& Source, QString& Dest) {
        TML1_CurveImport_DLG* d = ML1_CurveImport_DLG();
        if (!d)
            return false;
        if (d->DestPath.isEmpty() && d->LastProjectFileName)
            d->DestPath = ML1FolderPart(d->LastProjectFileName());
        if (!d->Execute())
            return false;
        Source = d->SourcePath;
        Dest = d->DestPath;
        return true;
    }});
}

void Finalize_ImportML1Curve_DLG() {
    SetML1CurveImportHooks({});
    CurveImportDialogInstance.reset();
    StartupManager_Leave(QStringLiteral("ImportML1Curve_DLG"));
}

void InstallML1CurveImport(TFormCurveEditor& Editor) {
    Editor.OnImportML1Curves = [] { TImportML1Curves().Import(); };
}

} // namespace marlith
