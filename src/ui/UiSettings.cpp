#include "ui/UiSettings.h"

#include "core/Global_Settings.h"

#include <QHash>
#include <atomic>
#include <mutex>

namespace marlith {

namespace {

QString UiSettingsKeyOf(const QString& Section, const QString& Key) {
    return Section.toLower() + QLatin1Char('\n') + Key.toLower();
}

std::mutex UiSettingsStoreLock;
std::shared_ptr<TUiSettingsStore> UiSettingsStoreInstance;

} // namespace

TUiSettingsStore::~TUiSettingsStore() = default;

void TUiSettingsStore::ReadRect(const QString& Section, const QString& Prefix, TRect& Rect) {
    Rect.Left = ReadInteger(Section, Prefix + QStringLiteral("_Left"), Rect.Left);
    Rect.Top = ReadInteger(Section, Prefix + QStringLiteral("_Top"), Rect.Top);
    Rect.Right = ReadInteger(Section, Prefix + QStringLiteral("_Right"), Rect.Right);
    Rect.Bottom = ReadInteger(Section, Prefix + QStringLiteral("_Bottom"), Rect.Bottom);
}

void TUiSettingsStore::WriteRect(const QString& Section, const QString& Prefix, const TRect& Rect) {
    WriteInteger(Section, Prefix + QStringLiteral("_Left"), Rect.Left);
    WriteInteger(Section, Prefix + QStringLiteral("_Top"), Rect.Top);
    WriteInteger(Section, Prefix + QStringLiteral("_Right"), Rect.Right);
    WriteInteger(Section, Prefix + QStringLiteral("_Bottom"), Rect.Bottom);
}

struct TMemoryUiSettingsStore::TData {
    std::mutex Lock;
    QHash<QString, QString> Values;
};

TMemoryUiSettingsStore::TMemoryUiSettingsStore() : FData(std::make_unique<TData>()) {}
TMemoryUiSettingsStore::~TMemoryUiSettingsStore() = default;

QString TMemoryUiSettingsStore::ReadString(const QString& Section, const QString& Key,
                                           const QString& Default) {
    std::lock_guard guard(FData->Lock);
    auto it = FData->Values.constFind(UiSettingsKeyOf(Section, Key));
    return it == FData->Values.constEnd() ? Default : it.value();
}

void TMemoryUiSettingsStore::WriteString(const QString& Section, const QString& Key, const QString& Value) {
    std::lock_guard guard(FData->Lock);
    FData->Values.insert(UiSettingsKeyOf(Section, Key), Value);
}

bool TMemoryUiSettingsStore::ReadBool(const QString& Section, const QString& Key, bool Default) {
    bool ok = false;
    const int v = ReadString(Section, Key, QString()).trimmed().toInt(&ok);
    return ok ? v != 0 : Default;
}

void TMemoryUiSettingsStore::WriteBool(const QString& Section, const QString& Key, bool Value) {
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TMemoryUiSettingsStore::ReadInteger(const QString& Section, const QString& Key, int Default) {
    bool ok = false;
    const int v = ReadString(Section, Key, QString()).trimmed().toInt(&ok);
    return ok ? v : Default;
}

void TMemoryUiSettingsStore::WriteInteger(const QString& Section, const QString& Key, int Value) {
    WriteString(Section, Key, QString::number(Value));
}

TUiSettingsStore& UiSettings() {
    std::lock_guard guard(UiSettingsStoreLock);
    if (!UiSettingsStoreInstance)
        UiSettingsStoreInstance = std::make_shared<TMemoryUiSettingsStore>();
    return *UiSettingsStoreInstance;
}

void SetUiSettingsStore(std::unique_ptr<TUiSettingsStore> Store) {
    std::lock_guard guard(UiSettingsStoreLock);
    UiSettingsStoreInstance = Store ? std::shared_ptr<TUiSettingsStore>(std::move(Store))
                                    : std::make_shared<TMemoryUiSettingsStore>();
}

namespace {

// The window framework's settings in the global settings file.
class TGlobalSettingsUiStore : public TUiSettingsStore {
public:
    bool ReadBool(const QString& Section, const QString& Key, bool Default) override {
        return GlobalSettings_ReadBool(Section, Key, Default);
    }
    void WriteBool(const QString& Section, const QString& Key, bool Value) override {
        GlobalSettings_WriteBool(Section, Key, Value);
    }
    int ReadInteger(const QString& Section, const QString& Key, int Default) override {
        return GlobalSettings_ReadInteger(Section, Key, Default);
    }
    void WriteInteger(const QString& Section, const QString& Key, int Value) override {
        GlobalSettings_WriteInteger(Section, Key, Value);
    }
    QString ReadString(const QString& Section, const QString& Key, const QString& Default) override {
        return GlobalSettings_ReadString(Section, Key, Default);
    }
    void WriteString(const QString& Section, const QString& Key, const QString& Value) override {
        GlobalSettings_WriteString(Section, Key, Value);
    }
    void ReadRect(const QString& Section, const QString& Prefix, TRect& Rect) override {
        QRect r = QRectFromBoundsRect(Rect);
        GlobalSettings_ReadRect(Section, Prefix, r);
        Rect = BoundsRectFromQRect(r);
    }
    void WriteRect(const QString& Section, const QString& Prefix, const TRect& Rect) override {
        GlobalSettings_WriteRect(Section, Prefix, QRectFromBoundsRect(Rect));
    }
};

} // namespace

void UseGlobalSettingsForUi() {
    SetUiSettingsStore(std::make_unique<TGlobalSettingsUiStore>());
}

} // namespace marlith
