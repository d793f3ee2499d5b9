#pragma once

#include "ui/forms/Standard_DLG.h"

class QPlainTextEdit;
class QPushButton;

namespace marlith {

class TSearchPathManager;

// "Search-path": the folders searched for missing files, one a line, edited
// modally; OK hands the list to the search-path manager (which saves it and
// forgets its index and answers).
class TForm_SearchPathDLG : public TForm_StandardDLG {
    Q_OBJECT
public:
    explicit TForm_SearchPathDLG(TSearchPathManager& Manager, QWidget* Parent = nullptr);
    ~TForm_SearchPathDLG() override;

    QPlainTextEdit* Memo_SearchPath = nullptr;
    QPushButton* Button_AddPath = nullptr;

    // Adds the folder of FileName as a line of its own.
    void AddSearchPathOfFile(const QString& FileName);
    // True when the operator confirmed; the manager then has the new list.
    bool Execute();

private:
    TSearchPathManager& FManager;
};

} // namespace marlith
