#pragma once

#include <QString>
#include <mutex>
#include <vector>

namespace marlith {

class TDataFile;
class TDataFileList;

// Creates a data file of one kind with its owner list (the class reference of
// a data-file kind: each manager sets the factory of its own kind).
using TDataFileClass = TDataFile* (*)(TDataFileList* AOwner);

// A document shared by several parts of the program (a curve, an image, a
// wave file, the project). Every user registers itself as a reference; the
// data file stays open while references remain.
//
// Locking: reference changes and the decision to free a data file are made
// under its owner list's lock first, then the data file's own lock, so that a
// manager that finds a data file and adds a reference under the list's lock
// can never meet a data file that another thread is just freeing. Lock order
// everywhere: list before data file.
class TDataFile {
public:
    // Registers the data file in the owner's list (before its name is set).
    // A data file without an owner is allowed and simply belongs to no list.
    explicit TDataFile(TDataFileList* AOwner);
    // Leaves the owner list; references are not consulted.
    virtual ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    // Assigns the name only when it differs (case-sensitive).
    virtual void SetDataFileName(const QString& Value);
    virtual QString GetDataFileName() const;
    QString DataFileName() const { return GetDataFileName(); }

    // Appends the reference (also when it is already present); its index.
    int AddReference(const void* AReference);
    // Removes the first occurrence; its former index, or -1 when absent.
    int RemoveReference(const void* AReference);
    // The reference at Index; raises std::out_of_range outside 0..count-1.
    const void* GetReference(int Index) const;
    const void* Reference(int Index) const { return GetReference(Index); }
    int ReferenceCount() const;
    // True when no object references the data file any more.
    bool CanClose() const;
    // Lets a user go; when no reference is left the data file leaves its list
    // and frees itself (also when AReference was no reference). The caller
    // must not use the object afterwards unless it still holds a reference.
    virtual void Release(const void* AReference);

    TDataFileList* ParentFileList() const { return Owner; }

protected:
    QString FDataFileName;

private:
    friend class TDataFileList;

    std::vector<const void*> References;
    TDataFileList* Owner = nullptr;
    mutable std::recursive_mutex Access_CS;
};

// The list (manager) of the open data files of one kind. It owns them:
// destroying the list frees every data file still in it, whatever references
// it has.
class TDataFileList {
public:
    TDataFileList();
    virtual ~TDataFileList();
    TDataFileList(const TDataFileList&) = delete;
    TDataFileList& operator=(const TDataFileList&) = delete;

    // The index of DataFile, appending it when it is not yet in the list.
    virtual int AddDataFile(TDataFile* DataFile);
    // Removes it; its former index or -1.
    virtual int RemoveDataFile(TDataFile* DataFile);
    // Whether a file name belongs to this list's kind; false in the base.
    virtual bool IsSupportedFile(const QString& FileName) const;

    int GetDataFileCount() const;
    // The entry at Index or nullptr outside the list. The pointer is handed
    // out after the lock is released: keeping the data file alive is the
    // caller's business (through a reference taken under LockAccess()).
    TDataFile* GetDataFile(int Index) const;
    // The data file whose name equals aFileName with only A-Z folded to one
    // case; nullptr when there is none.
    TDataFile* FindDataFile(const QString& aFileName) const;

    // The kind of data file the list holds (nullptr: plain TDataFile).
    TDataFileClass GetDataFileClass() const { return DataFileClass; }
    // Creates a data file of the list's kind with the list as owner.
    TDataFile* CreateDataFile();

    // Holds the list's lock: a manager that looks up a data file and adds a
    // reference to it does both under this lock.
    std::unique_lock<std::recursive_mutex> LockAccess() const {
        return std::unique_lock<std::recursive_mutex>(Access_CS);
    }

    // Compares file names folding only the letters A-Z.
    static bool SameFileNameAZ(const QString& A, const QString& B);

protected:
    // Frees every data file still in the list (called by the destructor;
    // derived lists call it in their own destructor so that their data files
    // still see the complete list while they are freed).
    void FreeAllDataFiles();

    TDataFileClass DataFileClass = nullptr;

private:
    friend class TDataFile;

    mutable std::recursive_mutex Access_CS;
    std::vector<TDataFile*> FDataFiles;
};

} // namespace marlith
