#include "core/FileNotFound_DLG.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MainThread.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <mutex>

namespace marlith {

namespace file_not_found_detail {

std::mutex FactoryLock;
TFileNotFoundFormFactory FormFactory;
std::unique_ptr<TFileNotFoundDLG> DialogInstance;

bool FolderOfExists(const QString& FileName) {
    const QString folder = QFileInfo(FileName).path();
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

bool Ask(const std::function<bool()>& F) {
    return F && F();
}

} // namespace file_not_found_detail

using namespace file_not_found_detail;

void SetFileNotFoundFormFactory(TFileNotFoundFormFactory Factory) {
    std::lock_guard guard(FactoryLock);
    FormFactory = std::move(Factory);
}

TFileNotFoundDLG::TFileNotFoundDLG() : FPostContext(std::make_unique<QObject>()) {}
TFileNotFoundDLG::~TFileNotFoundDLG() = default;

void TFileNotFoundDLG::Log(const QString& Text) const {
    CallLogHook(Text, true, QStringLiteral("File not found dialog: "), false);
}

bool TFileNotFoundDLG::Loading() const {
    return Ask(FHooks.IsProjectLoading) || Ask(FHooks.IsMacroLoading);
}

bool TFileNotFoundDLG::CancelAllAllowed() const {
    return Loading() || FAskingDeferred.load() || Ask(FHooks.IsLoadingCommands);
}

bool TFileNotFoundDLG::Canceled_All() const {
    std::lock_guard guard(FLock);
    return FCanceled_All_FileTypesList.contains(FCurrentFileExt.toLower());
}

void TFileNotFoundDLG::SetCanceled_All(bool Value) {
    std::lock_guard guard(FLock);
    if (!Value) {
        FCanceled_All_FileTypesList.clear();
        return;
    }
    if (!Canceled_All())
        FCanceled_All_FileTypesList.append(FCurrentFileExt.toLower());
}

void TFileNotFoundDLG::ClearCanceledFilesList() {
    std::lock_guard guard(FLock);
    FCanceledFilesList.clear();
}

bool TFileNotFoundDLG::EditSearchPath() {
    if (!Ask(FHooks.EditSearchPath))
        return false;
    Log(QStringLiteral("Edited search path -> retry..."));
    return true;
}

bool TFileNotFoundDLG::Execute(QString& FileName, const TFileNotFoundOpenDialog& Open_DLG, bool CanCreateFile,
                               bool SearchTheFile, bool ShowSearchDialog, bool /*AllowCanceled_All*/,
                               bool AllowNETSearch) {
    if (FShowing || FileName.isEmpty())
        return false;
    if (!IsDrivePath(FileName) || FileExistsFollowLink(FileName))
        return true;
    {
        std::lock_guard guard(FLock);
        if (Loading() || FAskingDeferred.load()) {
            if (FCanceledFilesList.contains(FileName.toLower()))
                return false;
        } else {
            FCanceledFilesList.clear();
        }
    }
    TSearchPathManager* spm = FSearchPathManager ? FSearchPathManager : SearchPathManager();
    auto search = [&](QString& Name) {
        return spm && spm->SearchFile(Name, true, false, false, AllowNETSearch);
    };
    if (SearchTheFile && search(FileName))
        return true;
    {
        std::lock_guard guard(FLock);
        FCurrentFileExt = ExtractFileExtAny(FileName);
    }

    bool result = false;
    bool deferred = false;
    if (ShowSearchDialog && !Canceled_All() && !Ask(FHooks.IsMacroLoading) && !Ask(FHooks.NETClientEnabled)) {
        // A loader thread must not open a window: it gets the answer of the
        // rows without a question.
        TFileNotFoundFormFactory factory;
        {
            std::lock_guard guard(FactoryLock);
            factory = FormFactory;
        }
        std::unique_ptr<TFileNotFoundForm> form;
        const QString unattended = UnattendedQuestionsCause();
        if (!IsMainThread())
            Log(QStringLiteral("Not asked outside the main thread: ") + FileName);
        else if (!unattended.isEmpty())
            Log(QStringLiteral("Not asked (") + unattended + QStringLiteral("): ") + FileName);
        else if ((deferred = factory && ProgramLocksHeldByThisThread() > 0))
            // The output, the mixer and the network wait for those locks:
            // the question comes once they are free.
            Defer(FileName, CanCreateFile, SearchTheFile, AllowNETSearch);
        else if (factory)
            form = factory(*this, Open_DLG);
        if (form) {
            FShowing.store(true);
            form->Setup(FileName, CanCreateFile);
            PushCursor(crDefault);
            int modal = FileNotFound_mrCancel;
            {
                TBusyScope busy;
                for (;;) {
                    Log(QStringLiteral("Execute for: ") + form->EditedName());
                    form->CheckEnabledButtons();
                    modal = form->ShowModal();
                    if (modal == FileNotFound_mrRetry) {
                        if (spm)
                            spm->SetNext_AllowedUpdateTime(0);
                        QString edited = form->EditedName();
                        if (search(edited))
                            form->SetEditedName(edited);
                        if (FileExistsFollowLink(form->EditedName()))
                            modal = FileNotFound_mrOK;
                    }
                    if (modal == FileNotFound_mrOK)
                        break;
                    if (modal != FileNotFound_mrRetry) {
                        modal = FileNotFound_mrCancel;
                        break;
                    }
                }
            }
            PopCursor();
            const QString edited = form->EditedName();
            if (modal == FileNotFound_mrOK) {
                if (SearchTheFile && spm)
                    spm->ReplaceInSessionlist(FileName, edited);
                FileName = edited;
                Log(QStringLiteral("OK: ") + edited);
                result = true;
            } else {
                std::lock_guard guard(FLock);
                if (!FCanceledFilesList.contains(FileName.toLower()))
                    FCanceledFilesList.append(FileName.toLower());
                Log(QStringLiteral("CANCELED: ") + edited);
            }
            form.reset();
            FShowing.store(false);
        }
    }
    // A file put off is created only once the operator says so.
    if (!result && CanCreateFile && !deferred)
        result = FolderOfExists(FileName);
    return result;
}

void TFileNotFoundDLG::Defer(const QString& FileName, bool CanCreateFile, bool SearchTheFile, bool AllowNETSearch) {
    bool post = false;
    {
        std::lock_guard guard(FLock);
        const bool known = std::any_of(FDeferred.begin(), FDeferred.end(), [&](const TDeferredFile& D) {
            return D.Name.compare(FileName, Qt::CaseInsensitive) == 0;
        });
        if (known)
            return;
        FDeferred.push_back({FileName, CanCreateFile, SearchTheFile, AllowNETSearch});
        post = !std::exchange(FAskDeferredPosted, true);
    }
    Log(QStringLiteral("Asked once the program's locks are given back: ") + FileName);
    if (post)
        PostAskDeferred(0);
}

void TFileNotFoundDLG::PostAskDeferred(int DelayMS) {
    QTimer::singleShot(DelayMS, FPostContext.get(), [this] { AskDeferred(); });
}

int TFileNotFoundDLG::DeferredCount() const {
    std::lock_guard guard(FLock);
    return int(FDeferred.size());
}

void TFileNotFoundDLG::AskDeferred() {
    // A nested event loop of the code that holds the lock runs this too:
    // the files wait for a turn without it.
    if (!IsMainThread() || ProgramLocksHeldByThisThread() > 0 || FShowing.load() || FAskingDeferred.load()) {
        PostAskDeferred(50);
        return;
    }
    std::vector<TDeferredFile> files;
    {
        std::lock_guard guard(FLock);
        files.swap(FDeferred);
        FAskDeferredPosted = false;
        FCanceledFilesList.clear();
        FCanceled_All_FileTypesList.clear();
    }
    FAskingDeferred.store(true);
    QStringList leftMissing;
    for (const TDeferredFile& file : files) {
        QString name = file.Name;
        if (Execute(name, {}, file.CanCreateFile, file.SearchTheFile, true, true, file.AllowNETSearch) &&
            FileExistsFollowLink(name)) {
            if (FHooks.FileFoundLater)
                FHooks.FileFoundLater(file.Name, name);
        } else if (!file.CanCreateFile || !FolderOfExists(file.Name)) {
            leftMissing << file.Name;
            Log(QStringLiteral("Still missing: ") + file.Name);
        }
    }
    FAskingDeferred.store(false);
    {
        std::lock_guard guard(FLock);
        FCanceledFilesList.clear();
        FCanceled_All_FileTypesList.clear();
    }
    if (!leftMissing.isEmpty() && FHooks.FilesLeftMissing)
        FHooks.FilesLeftMissing(leftMissing);
}

TFileNotFoundDLG* FileNotFoundDialog() {
    return DialogInstance.get();
}

namespace file_not_found_detail {
// The section text file forgets the endings cancelled for all files whenever
// it changes or ends its reading or writing mode.
void ClearCancelledForAllOnSectionMode() {
    if (TFileNotFoundDLG* dlg = DialogInstance.get())
        dlg->SetCanceled_All(false);
}
} // namespace file_not_found_detail

void Initialize_FileNotFound_DLG() {
    if (StartupManager_Enter(QStringLiteral("FileNotFoundDLG")) && !DialogInstance) {
        DialogInstance = std::make_unique<TFileNotFoundDLG>();
        SetSectionFileModeChangeHook(&ClearCancelledForAllOnSectionMode);
    }
}

void Finalize_FileNotFound_DLG() {
    if (IsFirstInstance()) {
        SetSectionFileModeChangeHook(nullptr);
        DialogInstance.reset();
    }
    StartupManager_Leave(QStringLiteral("FileNotFoundDLG"));
}

} // namespace marlith
