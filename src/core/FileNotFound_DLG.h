#pragma once

// Resolves the name of a file that does not exist: the search paths look for
// it first; when that fails the operator may choose another file, edit the
// search paths and retry, retry, create the file or cancel. During a load
// the names cancelled, and the endings cancelled "for all", are not asked
// about again.

#include <QString>
#include <QStringList>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace marlith {

class TFileNotFoundDLG;
class TSearchPathManager;

// The modal results the form closes with.
inline constexpr int FileNotFound_mrOK = 1;
inline constexpr int FileNotFound_mrCancel = 2;
inline constexpr int FileNotFound_mrRetry = 4;

// The open-file dialog a caller hands in: shows it in the folder of FileName
// with that name preset; true with FileName set when the user chose a file.
using TFileNotFoundOpenDialog = std::function<bool(QString& FileName)>;

// The dialog form as the dialog object drives it (the widgets live in
// core/forms; tests script it).
class TFileNotFoundForm {
public:
    virtual ~TFileNotFoundForm() = default;
    // Shows Name in the label and the edit field; "Create it" only with
    // CanCreateFile.
    virtual void Setup(const QString& Name, bool CanCreateFile) = 0;
    virtual QString EditedName() const = 0;
    virtual void SetEditedName(const QString& Name) = 0;
    virtual void CheckEnabledButtons() = 0;
    // Shows the form modally; one of the FileNotFound_mr results.
    virtual int ShowModal() = 0;
};
using TFileNotFoundFormFactory =
    std::function<std::unique_ptr<TFileNotFoundForm>(TFileNotFoundDLG& Owner, const TFileNotFoundOpenDialog& Open_DLG)>;

// What the dialog needs of the media manager, the show network and the main
// window; each unset member answers no.
struct TFileNotFoundHooks {
    std::function<bool()> IsProjectLoading;
    std::function<bool()> IsMacroLoading;
    // The project is loading its commands.
    std::function<bool()> IsLoadingCommands;
    std::function<bool()> NETClientEnabled;
    // The global settings dialog on its search-path page; true when confirmed.
    std::function<bool()> EditSearchPath;
    // A file asked about only after the program's locks were given back
    // (see AskDeferred) exists now under NewName: what uses OldName takes it.
    std::function<void(const QString& OldName, const QString& NewName)> FileFoundLater;
    // The files asked about in one such turn that are still missing (the
    // operator cancelled them, or their ending "for all"): the commands keep
    // the names, and the operator is told them.
    std::function<void(const QStringList& Names)> FilesLeftMissing;
};

class TFileNotFoundDLG {
public:
    TFileNotFoundDLG();
    ~TFileNotFoundDLG();
    TFileNotFoundDLG(const TFileNotFoundDLG&) = delete;
    TFileNotFoundDLG& operator=(const TFileNotFoundDLG&) = delete;

    // True: FileName names an existing file now, or (with CanCreateFile) the
    // caller may create it. Only the main thread asks the operator, and only
    // while it holds none of the program's locks: a question that comes
    // under one (a project, macro or undo step being read) answers false
    // for now and is asked once the locks are given back (AskDeferred).
    bool Execute(QString& FileName, const TFileNotFoundOpenDialog& Open_DLG, bool CanCreateFile, bool SearchTheFile,
                 bool ShowSearchDialog, bool AllowCanceled_All, bool AllowNETSearch);
    void ClearCanceledFilesList();
    // Asks about the files put off while a program lock was held, each once;
    // a file that exists afterwards goes to FileFoundLater, the others to
    // FilesLeftMissing (once for the turn). Posted to the
    // event loop by the first file put off; with a lock still held it waits
    // for a later turn.
    void AskDeferred();
    int DeferredCount() const;

    // The current ending is cancelled for all files; false empties the list.
    bool Canceled_All() const;
    void SetCanceled_All(bool Value);
    QString CurrentFileExt() const { return FCurrentFileExt; }
    // "... All" may be used: a project or macro loads, or the project loads
    // its commands.
    bool CancelAllAllowed() const;
    // The form is showing.
    bool Showing() const { return FShowing.load(); }

    // What the form's buttons do besides closing.
    bool EditSearchPath();
    void Log(const QString& Text) const;

    void SetHooks(const TFileNotFoundHooks& Hooks) { FHooks = Hooks; }
    // The search-path manager to ask (nullptr: the program's).
    void SetSearchPathManager(TSearchPathManager* Manager) { FSearchPathManager = Manager; }
    const TFileNotFoundHooks& Hooks() const { return FHooks; }

private:
    bool Loading() const;
    struct TDeferredFile {
        QString Name;
        bool CanCreateFile = false;
        bool SearchTheFile = false;
        bool AllowNETSearch = false;
    };
    void Defer(const QString& FileName, bool CanCreateFile, bool SearchTheFile, bool AllowNETSearch);
    void PostAskDeferred(int DelayMS);

    // The lists are cleared from loader threads too (the section file's
    // mode changes).
    mutable std::recursive_mutex FLock;
    std::atomic<bool> FShowing{false};
    QString FCurrentFileExt;
    QStringList FCanceledFilesList;        // lower case
    QStringList FCanceled_All_FileTypesList; // lower case
    TFileNotFoundHooks FHooks;
    TSearchPathManager* FSearchPathManager = nullptr;
    std::vector<TDeferredFile> FDeferred;
    bool FAskDeferredPosted = false;
    // While the put-off files are asked about, "... All" may be used and
    // the names cancelled are not asked again, as during a load.
    std::atomic<bool> FAskingDeferred{false};
    // The posted asking ends with the dialog object.
    std::unique_ptr<QObject> FPostContext;
};

// Installed by the form library; without one no question is asked.
void SetFileNotFoundFormFactory(TFileNotFoundFormFactory Factory);

// The one dialog object (nullptr outside the first instance's run).
TFileNotFoundDLG* FileNotFoundDialog();
void Initialize_FileNotFound_DLG();
void Finalize_FileNotFound_DLG();

} // namespace marlith
