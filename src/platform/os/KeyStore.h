#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace marlith::os {

// The content of a key store: keys (named like registry keys, for example
// "Software\KTR Team Holvar\Marlith2_FilesToOpen") holding named string
// values. Key and value names match ignoring case, as the registry does;
// keys and values keep the order in which they were added.
class TKeyStoreData {
public:
    struct TValue {
        QString Name;
        QString Data;
    };
    struct TKey {
        QString Name;
        QList<TValue> Values;
    };

    bool KeyExists(const QString& Key) const;
    // Creates an empty key when missing.
    void CreateKey(const QString& Key);
    // Removes the key and every key below it; false when there was none.
    bool DeleteKeyTree(const QString& Key);

    // The value names of Key in the order they were written.
    QStringList ValueNames(const QString& Key) const;
    bool ValueExists(const QString& Key, const QString& Name) const;
    bool ReadValue(const QString& Key, const QString& Name, QString& Data) const;
    // Writes a value, creating the key; an existing value keeps its place.
    void WriteValue(const QString& Key, const QString& Name, const QString& Data);
    bool DeleteValue(const QString& Key, const QString& Name);

    const QList<TKey>& Keys() const { return FKeys; }
    void Clear() { FKeys.clear(); }

    // The stored text form: "[key]" lines followed by "name=value" lines
    // (UTF-8). Line breaks and "%" are written as %0A, %0D and %25 (in names
    // also "=" as %3D and a leading "[" as %5B), so no value can start a line
    // of its own; backslashes stand as they are.
    QByteArray ToText() const;
    // Reads the text form; lines that fit neither form are skipped. Returns
    // false when something was skipped.
    bool FromText(const QByteArray& Text);

private:
    TKey* FindKey(const QString& Key);
    const TKey* FindKey(const QString& Key) const;

    QList<TKey> FKeys;
};

// A per-user key store kept in one INI-style file and shared by every process
// of the user: each access reads the file, works on its content and writes it
// back (through a temporary file) while holding a lock file beside it. Within
// one process the lock is re-entrant for the thread that holds it and
// serialises the other threads.
class TKeyStore {
public:
    // LockFileName empty: FileName + ".lock".
    explicit TKeyStore(const QString& FileName, const QString& LockFileName = QString());
    ~TKeyStore();
    TKeyStore(const TKeyStore&) = delete;
    TKeyStore& operator=(const TKeyStore&) = delete;

    QString FileName() const;
    QString LockFileName() const;

    // Holds the store's lock for as long as it lives (at most TimeOutMS to get
    // it). Nested holds on one thread are counted.
    class THold {
    public:
        THold(TKeyStore& Store, int TimeOutMS);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
        bool Held() const { return FHeld; }

    private:
        TKeyStore& FStore;
        bool FHeld = false;
    };

    // Reads the store under its lock and hands the content to Proc. False when
    // the lock was not obtained or the file could not be read.
    bool Read(const std::function<void(const TKeyStoreData&)>& Proc, int TimeOutMS = 100'000);
    // Reads the store under its lock, lets Proc change it and writes it back
    // when Proc answers true. False when the lock was not obtained, the file
    // could not be read or written, or Proc answered false.
    bool Update(const std::function<bool(TKeyStoreData&)>& Proc, int TimeOutMS = 100'000);

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

} // namespace marlith::os
