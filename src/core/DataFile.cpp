#include "core/DataFile.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace marlith {

// ---------------------------------------------------------------- TDataFile

TDataFile::TDataFile(TDataFileList* AOwner) : Owner(AOwner) {
    if (Owner)
        Owner->AddDataFile(this);
}

TDataFile::~TDataFile() {
    TDataFileList* owner = nullptr;
    {
        std::lock_guard file(Access_CS);
        owner = Owner;
    }
    if (owner) {
        // List before data file, the order every reference change uses.
        auto list = owner->LockAccess();
        std::lock_guard file(Access_CS);
        owner->RemoveDataFile(this);
        Owner = nullptr;
    }
}

void TDataFile::SetDataFileName(const QString& Value) {
    std::lock_guard file(Access_CS);
    if (FDataFileName != Value)
        FDataFileName = Value;
}

QString TDataFile::GetDataFileName() const {
    std::lock_guard file(Access_CS);
    return FDataFileName;
}

namespace {
// The owner's lock when there is an owner; nothing otherwise.
std::unique_lock<std::recursive_mutex> DataFileLockOwner(TDataFileList* Owner) {
    return Owner ? Owner->LockAccess() : std::unique_lock<std::recursive_mutex>();
}
} // namespace

int TDataFile::AddReference(const void* AReference) {
    auto list = DataFileLockOwner(Owner);
    std::lock_guard file(Access_CS);
    References.push_back(AReference);
    return static_cast<int>(References.size()) - 1;
}

int TDataFile::RemoveReference(const void* AReference) {
    auto list = DataFileLockOwner(Owner);
    std::lock_guard file(Access_CS);
    auto it = std::find(References.begin(), References.end(), AReference);
    if (it == References.end())
        return -1;
    const int index = static_cast<int>(it - References.begin());
    References.erase(it);
    return index;
}

const void* TDataFile::GetReference(int Index) const {
    std::lock_guard file(Access_CS);
    if (Index < 0 || Index >= static_cast<int>(References.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return References[static_cast<size_t>(Index)];
}

int TDataFile::ReferenceCount() const {
    std::lock_guard file(Access_CS);
    return static_cast<int>(References.size());
}

bool TDataFile::CanClose() const {
    std::lock_guard file(Access_CS);
    return References.empty();
}

void TDataFile::Release(const void* AReference) {
    bool free_it = false;
    {
        // The last reference and the removal from the list go together, so
        // that no other thread can find the data file between the two and
        // two releases can never both free it.
        auto list = DataFileLockOwner(Owner);
        std::lock_guard file(Access_CS);
        auto it = std::find(References.begin(), References.end(), AReference);
        if (it != References.end())
            References.erase(it);
        if (References.empty()) {
            if (Owner)
                Owner->RemoveDataFile(this);
            Owner = nullptr;
            free_it = true;
        }
    }
    if (free_it)
        delete this;
}

// ------------------------------------------------------------ TDataFileList

TDataFileList::TDataFileList() = default;

TDataFileList::~TDataFileList() {
    FreeAllDataFiles();
}

void TDataFileList::FreeAllDataFiles() {
    auto list = LockAccess();
    while (!FDataFiles.empty()) {
        TDataFile* first = FDataFiles.front();
        if (!first) {
            FDataFiles.erase(FDataFiles.begin());
            continue;
        }
        // Its destructor takes it out of the list (the lock is re-entrant).
        delete first;
        if (!FDataFiles.empty() && FDataFiles.front() == first)
            FDataFiles.erase(FDataFiles.begin());
    }
}

int TDataFileList::AddDataFile(TDataFile* DataFile) {
    auto list = LockAccess();
    auto it = std::find(FDataFiles.begin(), FDataFiles.end(), DataFile);
    if (it != FDataFiles.end())
        return static_cast<int>(it - FDataFiles.begin());
    FDataFiles.push_back(DataFile);
    return static_cast<int>(FDataFiles.size()) - 1;
}

int TDataFileList::RemoveDataFile(TDataFile* DataFile) {
    auto list = LockAccess();
    auto it = std::find(FDataFiles.begin(), FDataFiles.end(), DataFile);
    if (it == FDataFiles.end())
        return -1;
    const int index = static_cast<int>(it - FDataFiles.begin());
    FDataFiles.erase(it);
    return index;
}

bool TDataFileList::IsSupportedFile(const QString&) const {
    return false;
}

int TDataFileList::GetDataFileCount() const {
    auto list = LockAccess();
    return static_cast<int>(FDataFiles.size());
}

TDataFile* TDataFileList::GetDataFile(int Index) const {
    auto list = LockAccess();
    if (Index < 0 || Index >= static_cast<int>(FDataFiles.size()))
        return nullptr;
    return FDataFiles[static_cast<size_t>(Index)];
}

bool TDataFileList::SameFileNameAZ(const QString& A, const QString& B) {
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode();
        char16_t b = B[i].unicode();
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - (u'a' - u'A'));
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - (u'a' - u'A'));
        if (a != b)
            return false;
    }
    return true;
}

TDataFile* TDataFileList::FindDataFile(const QString& aFileName) const {
    auto list = LockAccess();
    for (TDataFile* file : FDataFiles)
        if (file && SameFileNameAZ(file->DataFileName(), aFileName))
            return file;
    return nullptr;
}

TDataFile* TDataFileList::CreateDataFile() {
    if (DataFileClass)
        return DataFileClass(this);
    return new TDataFile(this);
}

} // namespace marlith
