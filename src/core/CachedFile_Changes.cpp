#include "core/CachedFile_Changes.h"

#include "core/Globale_Definitionen_System.h"

#include <QHash>
#include <climits>
#include <cstring>
#include <mutex>

namespace marlith {

std::atomic<int32_t> FileCheckCounter{0};

namespace {

// Size and write time of each file asked about.
class TFileInfoChangeTable final : public TCachedFileChangeSource {
public:
    void Remember(const QString& FileName) override {
        TFileInfoData info;
        const bool ok = GetFileInfoData(FileName, info);
        std::lock_guard guard(FLock);
        if (ok)
            FEntries.insert(FileName, TEntry{Key(info), INT64_MIN});
        else
            FEntries.remove(FileName);
    }
    bool FileChanged(const QString& FileName, int64_t SinceMS, int64_t NowMS) override {
        TFileInfoData info;
        const bool ok = GetFileInfoData(FileName, info);
        std::lock_guard guard(FLock);
        auto it = FEntries.find(FileName);
        if (!ok) {
            if (it != FEntries.end())
                FEntries.erase(it);
            return false;
        }
        const QByteArray now = Key(info);
        if (it == FEntries.end()) {
            FEntries.insert(FileName, TEntry{now, INT64_MIN});
            return false;
        }
        if (it.value().Key != now) {
            it.value() = TEntry{now, NowMS};
            return true;
        }
        // Changed earlier in the same scan (another command of the file).
        return it.value().UpdatedMS > SinceMS;
    }

private:
    static QByteArray Key(const TFileInfoData& Info) {
        QByteArray key(sizeof(uint32_t) * 2 + sizeof(TFileTime), '\0');
        std::memcpy(key.data(), &Info.nFileSizeHigh, sizeof(uint32_t));
        std::memcpy(key.data() + 4, &Info.nFileSizeLow, sizeof(uint32_t));
        std::memcpy(key.data() + 8, &Info.ftLastWriteTime, sizeof(TFileTime));
        return key;
    }
    struct TEntry {
        QByteArray Key;
        int64_t UpdatedMS;
    };
    std::mutex FLock;
    QHash<QString, TEntry> FEntries;
};

TFileInfoChangeTable DefaultChangeTable;
std::atomic<TCachedFileChangeSource*> InstalledChangeSource{nullptr};

} // namespace

TCachedFileChangeSource& CachedFileChangeSource() {
    TCachedFileChangeSource* s = InstalledChangeSource.load();
    return s ? *s : DefaultChangeTable;
}

void SetCachedFileChangeSource(TCachedFileChangeSource* Source) {
    InstalledChangeSource.store(Source);
}

} // namespace marlith
