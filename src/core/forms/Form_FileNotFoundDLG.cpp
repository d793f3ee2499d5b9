#include "core/forms/Form_FileNotFoundDLG.h"

#include "core/Globale_Definitionen_FileTypes.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlith {

namespace {

constexpr int FileNotFoundEditMargin = 8;

// The form as the dialog object drives it.
class TFileNotFoundFormAdapter final : public TFileNotFoundForm {
public:
    TFileNotFoundFormAdapter(TFileNotFoundDLG& Owner, const TFileNotFoundOpenDialog& Open_DLG)
        : FForm(new TForm_FileNotFoundDLG(Owner, Open_DLG)) {}
    ~TFileNotFoundFormAdapter() override { delete FForm; }
    void Setup(const QString& Name, bool CanCreateFile) override {
        FForm->Label_FileToSearch->setText(Name);
        FForm->Edit_FileName->setText(Name);
        FForm->Button_CreateIt->setEnabled(CanCreateFile);
        FForm->Button_CreateIt->setVisible(CanCreateFile);
    }
    QString EditedName() const override { return FForm->Edit_FileName->text(); }
    void SetEditedName(const QString& Name) override { FForm->Edit_FileName->setText(Name); }
    void CheckEnabledButtons() override { FForm->CheckEnabledButtons(); }
    int ShowModal() override { return FForm->ShowModal(); }

private:
    TForm_FileNotFoundDLG* FForm;
};

} // namespace

TForm_FileNotFoundDLG::TForm_FileNotFoundDLG(TFileNotFoundDLG& Owner, TFileNotFoundOpenDialog Open_DLG,
                                             QWidget* Parent)
    : TForm_StandardDLG(QStringLiteral("Form_FileNotFoundDLG"), Parent), OpenDialog(std::move(Open_DLG)),
      FOwner(Owner) {
    setWindowTitle(QStringLiteral("File not found"));
    auto* layout = new QVBoxLayout(Panel_All_Settings);
    layout->setContentsMargins(0, 0, 0, 0);
    Label_FileToSearch = new QLabel(Panel_All_Settings);
    Label_FileToSearch->setObjectName(QStringLiteral("Label_FileToSearch"));
    layout->addWidget(Label_FileToSearch);
    Panel3 = new QWidget(Panel_All_Settings);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(25);
    Edit_FileName = new QLineEdit(Panel3);
    Edit_FileName->setObjectName(QStringLiteral("Edit_FileName"));
    Edit_FileName->move(FileNotFoundEditMargin, 2);
    layout->addWidget(Panel3);

    Button_OK->setText(QStringLiteral("&OK"));
    Button_OK->setToolTip(QStringLiteral("Select this file"));
    Button_CANCEL->setText(QStringLiteral("&CANCEL"));
    Button_CANCEL->setToolTip(QStringLiteral("Continue without correcting this filename"));
    auto make = [this](const char* Name, const char* Caption, const char* Hint) {
        auto* b = new QPushButton(QString::fromUtf8(Caption), Panel_BottomButtons);
        b->setObjectName(QString::fromUtf8(Name));
        b->setToolTip(QString::fromUtf8(Hint));
        Panel_BottomButtons->layout()->addWidget(b);
        return b;
    };
    Button_SelectAnotherFile = make("Button_SelectAnotherFile", "Select &another file...",
                                    "Select another existing file with a 'Open file' dialog box");
    Button_CANCEL_All = make("Button_CANCEL_All", "... &All",
                             "CANCEL ALL following unfound filenames with current ending!");
    Button_CreateIt = make("Button_CreateIt", "Create it",
                           "Leave this dialog and create a file with the given name");
    Button_CreateIt->setEnabled(false);
    Button_Retry = make("Button_Retry", "Retry", "Retry searching (downloading) the file...");
    Button_EditSearchPath =
        make("Button_EditSearchPath", "Edit &Search-path...",
             "Edit the search-path list and retry searching (Opens the 'Global settings' dialog). ");

    // The base class closes with OK on its own: OK is taken only for an
    // existing name.
    Button_OK->disconnect(this);
    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(Edit_FileName, &QLineEdit::textChanged, this, [this] { CheckEnabledButtons(); });
    connect(Button_SelectAnotherFile, &QPushButton::clicked, this, [this] { Button_SelectAnotherFileClick(); });
    connect(Button_CANCEL_All, &QPushButton::clicked, this, [this] { Button_CANCEL_AllClick(); });
    connect(Button_CreateIt, &QPushButton::clicked, this, [this] { Button_CreateItClick(); });
    connect(Button_Retry, &QPushButton::clicked, this, [this] { SetModalResult(mrRetry); });
    connect(Button_EditSearchPath, &QPushButton::clicked, this, [this] { Button_EditSearchPathClick(); });

    setMinimumSize(500, 107);
    setMaximumHeight(114 + Panel_BottomButtons->height());
    resize(500, 107 + Panel_BottomButtons->height());
    Edit_FileName->setFocus();
}

TForm_FileNotFoundDLG::~TForm_FileNotFoundDLG() = default;

void TForm_FileNotFoundDLG::resizeEvent(QResizeEvent* Event) {
    TForm_StandardDLG::resizeEvent(Event);
    // The edit field stays as wide as its panel minus its margins.
    Edit_FileName->resize(std::max(0, Panel3->width() - 2 * FileNotFoundEditMargin), Edit_FileName->height());
}

void TForm_FileNotFoundDLG::CheckEnabledButtons() {
    const bool exists = FileExistsFollowLink(Edit_FileName->text());
    Button_OK->setEnabled(exists);
    if (exists)
        Button_OK->setFocus();
    const bool all = FOwner.CancelAllAllowed();
    Button_CANCEL_All->setEnabled(all);
    if (!all)
        FOwner.SetCanceled_All(false);
}

void TForm_FileNotFoundDLG::Button_OKClick() {
    if (FileExistsFollowLink(Edit_FileName->text()))
        SetModalResult(mrOk);
}

void TForm_FileNotFoundDLG::Button_SelectAnotherFileClick() {
    if (!OpenDialog)
        return;
    SetDisableStayOnTopUpdate(true);
    QString name = Edit_FileName->text();
    if (OpenDialog(name)) {
        FOwner.Log(QStringLiteral("Select another file: ") + name);
        Edit_FileName->setText(name);
        if (FileExistsFollowLink(name))
            SetModalResult(mrOk);
    }
    SetDisableStayOnTopUpdate(false);
}

void TForm_FileNotFoundDLG::Button_EditSearchPathClick() {
    SetDisableStayOnTopUpdate(true);
    const bool confirmed = FOwner.EditSearchPath();
    SetDisableStayOnTopUpdate(false);
    if (confirmed)
        SetModalResult(mrRetry);
}

void TForm_FileNotFoundDLG::Button_CreateItClick() {
    SetModalResult(mrOk);
    FOwner.Log(QStringLiteral("Create file: ") + Edit_FileName->text());
}

void TForm_FileNotFoundDLG::Button_CANCEL_AllClick() {
    FOwner.SetCanceled_All(true);
    FOwner.Log(QStringLiteral("CANCELED ALL!!!"));
    SetModalResult(mrCancel);
}

void InstallFileNotFoundForm() {
    SetFileNotFoundFormFactory([](TFileNotFoundDLG& Owner, const TFileNotFoundOpenDialog& Open_DLG) {
        return std::unique_ptr<TFileNotFoundForm>(new TFileNotFoundFormAdapter(Owner, Open_DLG));
    });
}

} // namespace marlith

#include "moc_Form_FileNotFoundDLG.cpp"
