#pragma once

// The list of open projects and the commands clipboard.
//
// Every open project (one per tab of the main window) is a data file of this
// list. Get_MehrSpurProjektDatei finds the project of a file name and, when
// asked, opens it through the main window (searching a missing file and
// asking the operator first) or creates it. The clipboard is one macro file
// on disk, shared by all projects: copy writes the selected commands into
// it, paste inserts them into any project.
//
// The list exists from the command-list unit's start to its end;
// GlobalMehrspurProjektDateiManager() returns it (nullptr outside that time).
// Main thread only, except the project-ID counter.

#include "core/DataFile.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace marlith {

class TMehrSpurProjekt;
class TSpurControlView;
class TMasterReferenceCommandsManager;

class TGlobalMehrspurProjektDateiManager : public TDataFileList {
public:
    TGlobalMehrspurProjektDateiManager();
    // Deletes the clipboard file and lets the projects go without freeing
    // them (their tabs own them).
    ~TGlobalMehrspurProjektDateiManager() override;

    // Project and macro endings only.
    bool IsSupportedFile(const QString& AFileName) const override;

    // The open project of DateiName, or (SearchTheFile) the one found after
    // searching, or (CreateTheFile or an existing file) one opened now in a
    // new tab; nullptr when none. Only the outermost call works, and not
    // while the program closes. *WasOpenedWithThisCall tells whether this
    // call opened it.
    TMehrSpurProjekt* Get_MehrSpurProjektDatei(const QString& DateiName, bool SearchTheFile,
                                               bool CreateTheFile, bool SearchKTRNETMode,
                                               bool* WasOpenedWithThisCall = nullptr);
    // Whether a project whose bare file name equals that of DateiName
    // (case-insensitive) is open; DateiName then becomes its full name.
    bool IsProjectNameOpened(QString& DateiName) const;
    bool NoProjectOpen() const { return GetDataFileCount() == 0; }
    TMehrSpurProjekt* Projekt(int Index) const;

    // The ID the next project takes (the first project of a run gets 1).
    int32_t TakeNextProjectID() { return FNextProjectID.fetch_add(1) + 1; }
    int32_t PeekNextProjectID() const { return FNextProjectID.load() + 1; }

    TMasterReferenceCommandsManager* MasterReferenceCommandsManager() const { return nullptr; }

    // ----- the commands clipboard -----
    // The clipboard macro file.
    static QString CommandsClipboardFileName();
    void ClearClipboard();
    bool CanClear() const;
    bool CanCopy(TMehrSpurProjekt* MehrSpurProjekt) const;
    bool CanPaste(TMehrSpurProjekt* MehrSpurProjekt) const;
    // True only when the clipboard file was written.
    bool CopySelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt);
    // Deletes the selection (with undo) only after the copy was written.
    bool CutSelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt);
    // Inserts the clipboard at the destination as the selection, recorded as
    // the undo pair "Paste clipboard". A clipboard none of whose commands
    // Dest_Track's kind of track can hold is refused, and the operator told.
    bool PasteCommandsFromClipboard(TMehrSpurProjekt* MehrSpurProjekt, int64_t Dest_Position,
                                    int32_t Dest_Address, TSpurControlView* Dest_Track);

private:
    TMehrSpurProjekt* FindOpenProjekt(const QString& FileName) const;

    std::atomic<int32_t> Get_MehrSpurProjektDatei_Rekursion{0};
    std::atomic<int32_t> FNextProjectID{0};
};

// The one list of open projects; nullptr before the command-list unit
// started and after it ended.
TGlobalMehrspurProjektDateiManager* GlobalMehrspurProjektDateiManager();
// Installs the list (tests; the unit start does it for the program).
void SetGlobalMehrspurProjektDateiManager(TGlobalMehrspurProjektDateiManager* Manager);
// Creates and frees the program's list (the command-list unit's start and end).
void Initialize_MehrspurProjektDateiManager();
void Finalize_MehrspurProjektDateiManager();

} // namespace marlith
