#include "core/forms/Form_SearchPathDLG.h"

#include "core/SearchPath_Manager.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlith {

TForm_SearchPathDLG::TForm_SearchPathDLG(TSearchPathManager& Manager, QWidget* Parent)
    : TForm_StandardDLG(QStringLiteral("Form_SearchPathDLG"), Parent), FManager(Manager) {
    setWindowTitle(QStringLiteral("Search-path"));
    auto* layout = new QVBoxLayout(Panel_All_Settings);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("List of directorys in which to search for files:"), Panel_All_Settings));
    Memo_SearchPath = new QPlainTextEdit(Panel_All_Settings);
    Memo_SearchPath->setObjectName(QStringLiteral("Memo_SearchPath"));
    layout->addWidget(Memo_SearchPath, 1);
    Button_AddPath = new QPushButton(QStringLiteral("Add directory..."), Panel_All_Settings);
    Button_AddPath->setObjectName(QStringLiteral("Button_AddPath"));
    layout->addWidget(Button_AddPath, 0, Qt::AlignLeft);
    connect(Button_AddPath, &QPushButton::clicked, this, [this] {
        SetDisableStayOnTopUpdate(true);
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Select any directory to add to search-path"), QString(), QStringLiteral("Any file (*)"));
        SetDisableStayOnTopUpdate(false);
        if (!file.isEmpty())
            AddSearchPathOfFile(file);
    });
    Button_OK->setText(QStringLiteral("&OK"));
    Button_OK->setToolTip(QStringLiteral("Use this search-path list and retry searching"));
    Button_CANCEL->setText(QStringLiteral("&CANCEL"));
    resize(500, 300);
}

TForm_SearchPathDLG::~TForm_SearchPathDLG() = default;

void TForm_SearchPathDLG::AddSearchPathOfFile(const QString& FileName) {
    Memo_SearchPath->appendPlainText(SearchPathLineOfFile(FileName));
}

bool TForm_SearchPathDLG::Execute() {
    Memo_SearchPath->setPlainText(FManager.SearchPath());
    if (ShowModal() != mrOk)
        return false;
    // The edited folders are searched again whether or not they could be
    // saved.
    if (!FManager.SetSearchPath(Memo_SearchPath->toPlainText()))
        TellSearchPathNotSaved();
    return true;
}

} // namespace marlith
