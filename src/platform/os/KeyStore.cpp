#include "platform/os/KeyStore.h"

#include "platform/os/SaveFileCommit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <chrono>
#include <mutex>
#include <thread>

namespace marlith::os {

namespace {

// A store file larger than this is not a key store of ours.
constexpr qint64 KeyStoreMaxFileSize = 16 * 1024 * 1024;

// Line breaks, "%" and (in names) "=" and a leading "[" are written as %XX;
// everything else, backslashes included, stands as it is, so a store written
// by hand with Windows paths reads as expected.
QString KeyStoreEscape(const QString& Text, bool IsName) {
    QString out;
    out.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("%0A");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("%0D");
        else if (IsName && c == QLatin1Char('='))
            out += QStringLiteral("%3D");
        else if (IsName && i == 0 && c == QLatin1Char('['))
            out += QStringLiteral("%5B");
        else
            out += c;
    }
    return out;
}

QString KeyStoreUnescape(QStringView Text) {
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('%') && i + 2 < Text.size()) {
            const QStringView code = Text.mid(i + 1, 2);
            const QChar decoded = code == QLatin1String("25")   ? QChar(QLatin1Char('%'))
                                  : code == QLatin1String("0A") ? QChar(QLatin1Char('\n'))
                                  : code == QLatin1String("0D") ? QChar(QLatin1Char('\r'))
                                  : code == QLatin1String("3D") ? QChar(QLatin1Char('='))
                                  : code == QLatin1String("5B") ? QChar(QLatin1Char('['))
                                                                : QChar();
            if (!decoded.isNull()) {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Position of the first "=" (names keep theirs as %3D), or -1.
qsizetype KeyStoreFindAssign(QStringView Line) {
    return Line.indexOf(QLatin1Char('='));
}

bool KeyStoreNameEquals(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Key names are compared without surrounding backslashes: "\Software\X" and
// "Software\X" are the same key.
QString KeyStoreNormalKey(const QString& Key) {
    qsizetype from = 0, to = Key.size();
    while (from < to && Key.at(from) == QLatin1Char('\\'))
        ++from;
    while (to > from && Key.at(to - 1) == QLatin1Char('\\'))
        --to;
    return Key.mid(from, to - from);
}

} // namespace

TKeyStoreData::TKey* TKeyStoreData::FindKey(const QString& Key) {
    const QString k = KeyStoreNormalKey(Key);
    for (TKey& key : FKeys)
        if (KeyStoreNameEquals(key.Name, k))
            return &key;
    return nullptr;
}

const TKeyStoreData::TKey* TKeyStoreData::FindKey(const QString& Key) const {
    return const_cast<TKeyStoreData*>(this)->FindKey(Key);
}

bool TKeyStoreData::KeyExists(const QString& Key) const {
    return FindKey(Key) != nullptr;
}

void TKeyStoreData::CreateKey(const QString& Key) {
    if (!FindKey(Key))
        FKeys.append(TKey{KeyStoreNormalKey(Key), {}});
}

bool TKeyStoreData::DeleteKeyTree(const QString& Key) {
    const QString k = KeyStoreNormalKey(Key);
    const QString prefix = k + QLatin1Char('\\');
    const qsizetype before = FKeys.size();
    FKeys.removeIf([&](const TKey& key) {
        return KeyStoreNameEquals(key.Name, k) || key.Name.startsWith(prefix, Qt::CaseInsensitive);
    });
    return FKeys.size() != before;
}

QStringList TKeyStoreData::ValueNames(const QString& Key) const {
    QStringList names;
    if (const TKey* key = FindKey(Key))
        for (const TValue& v : key->Values)
            names.append(v.Name);
    return names;
}

bool TKeyStoreData::ValueExists(const QString& Key, const QString& Name) const {
    QString dummy;
    return ReadValue(Key, Name, dummy);
}

bool TKeyStoreData::ReadValue(const QString& Key, const QString& Name, QString& Data) const {
    if (const TKey* key = FindKey(Key))
        for (const TValue& v : key->Values)
            if (KeyStoreNameEquals(v.Name, Name)) {
                Data = v.Data;
                return true;
            }
    return false;
}

void TKeyStoreData::WriteValue(const QString& Key, const QString& Name, const QString& Data) {
    CreateKey(Key);
    TKey* key = FindKey(Key);
    for (TValue& v : key->Values)
        if (KeyStoreNameEquals(v.Name, Name)) {
            v.Data = Data;
            return;
        }
    key->Values.append(TValue{Name, Data});
}

bool TKeyStoreData::DeleteValue(const QString& Key, const QString& Name) {
    TKey* key = FindKey(Key);
    if (!key)
        return false;
    return key->Values.removeIf([&](const TValue& v) { return KeyStoreNameEquals(v.Name, Name); }) > 0;
}

QByteArray TKeyStoreData::ToText() const {
    QString text;
    for (const TKey& key : FKeys) {
        text += QLatin1Char('[') + KeyStoreEscape(key.Name, false) + QStringLiteral("]\n");
        for (const TValue& v : key.Values)
            text += KeyStoreEscape(v.Name, true) + QLatin1Char('=') + KeyStoreEscape(v.Data, false) +
                    QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool TKeyStoreData::FromText(const QByteArray& Text) {
    FKeys.clear();
    bool clean = true;
    TKey* current = nullptr;
    const QString text = QString::fromUtf8(Text);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = KeyStoreUnescape(line.mid(1, line.size() - 2));
            CreateKey(name);
            current = FindKey(name);
            continue;
        }
        const qsizetype eq = KeyStoreFindAssign(line);
        if (!current || eq <= 0) {
            clean = false;
            continue;
        }
        const QString name = KeyStoreUnescape(line.left(eq));
        const QString data = KeyStoreUnescape(line.mid(eq + 1));
        bool replaced = false;
        for (TValue& v : current->Values)
            if (KeyStoreNameEquals(v.Name, name)) {
                v.Data = data;
                replaced = true;
            }
        if (!replaced)
            current->Values.append(TValue{name, data});
    }
    return clean;
}

struct TKeyStore::TPrivate {
    QString FileName;
    QString LockName;
    QLockFile Lock;
    std::recursive_timed_mutex ThreadLock;
    int Depth = 0; // guarded by ThreadLock

    TPrivate(const QString& Name, const QString& LockName)
        : FileName(Name), LockName(LockName), Lock(LockName) {
        // Holds are short: only a lock of a process that no longer runs is
        // stale, never one that is merely old.
        Lock.setStaleLockTime(0);
    }

    bool ReadFile(TKeyStoreData& Data) const {
        Data.Clear();
        QFile f(FileName);
        if (!f.exists())
            return true;
        if (f.size() > KeyStoreMaxFileSize || !f.open(QIODevice::ReadOnly))
            return false;
        Data.FromText(f.readAll());
        return true;
    }

    bool WriteFile(const TKeyStoreData& Data) const {
        QDir().mkpath(QFileInfo(FileName).absolutePath());
        QSaveFile f(FileName);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(Data.ToText());
        if (!CommitSaveFile(f))
            return false;
        QFile::setPermissions(FileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
};

TKeyStore::TKeyStore(const QString& FileName, const QString& LockFileName)
    : d(std::make_unique<TPrivate>(FileName, LockFileName.isEmpty() ? FileName + QStringLiteral(".lock")
                                                                    : LockFileName)) {}

TKeyStore::~TKeyStore() = default;

QString TKeyStore::FileName() const {
    return d->FileName;
}

QString TKeyStore::LockFileName() const {
    return d->LockName;
}

TKeyStore::THold::THold(TKeyStore& Store, int TimeOutMS) : FStore(Store) {
    TPrivate& p = *Store.d;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
    if (!p.ThreadLock.try_lock_until(deadline))
        return;
    if (p.Depth == 0) {
        QDir().mkpath(QFileInfo(p.LockName).absolutePath());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!p.Lock.tryLock(std::max<int>(0, static_cast<int>(left.count())))) {
            p.ThreadLock.unlock();
            return;
        }
    }
    ++p.Depth;
    FHeld = true;
}

TKeyStore::THold::~THold() {
    if (!FHeld)
        return;
    TPrivate& p = *FStore.d;
    if (--p.Depth == 0)
        p.Lock.unlock();
    p.ThreadLock.unlock();
}

bool TKeyStore::Read(const std::function<void(const TKeyStoreData&)>& Proc, int TimeOutMS) {
    THold hold(*this, TimeOutMS);
    if (!hold.Held())
        return false;
    TKeyStoreData data;
    if (!d->ReadFile(data))
        return false;
    Proc(data);
    return true;
}

bool TKeyStore::Update(const std::function<bool(TKeyStoreData&)>& Proc, int TimeOutMS) {
    THold hold(*this, TimeOutMS);
    if (!hold.Held())
        return false;
    TKeyStoreData data;
    if (!d->ReadFile(data))
        return false;
    if (!Proc(data))
        return false;
    return d->WriteFile(data);
}

} // namespace marlith::os
