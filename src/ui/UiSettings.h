#pragma once

#include "core/Global_Settings.h"
#include "ui/WindowPlacement.h"

#include <QString>
#include <memory>

namespace marlith {

// Where the window framework keeps its settings (window bounds, shadow and
// style values, window options): sections and keys of the global settings
// file, names compared without letter case. Any thread may call it.
class TUiSettingsStore {
public:
    virtual ~TUiSettingsStore();
    virtual bool ReadBool(const QString& Section, const QString& Key, bool Default) = 0;
    virtual void WriteBool(const QString& Section, const QString& Key, bool Value) = 0;
    virtual int ReadInteger(const QString& Section, const QString& Key, int Default) = 0;
    virtual void WriteInteger(const QString& Section, const QString& Key, int Value) = 0;
    virtual QString ReadString(const QString& Section, const QString& Key, const QString& Default) = 0;
    virtual void WriteString(const QString& Section, const QString& Key, const QString& Value) = 0;

    // Four integer keys Prefix + "_Left", "_Top", "_Right", "_Bottom"; on
    // reading each side defaults to the side passed in.
    virtual void ReadRect(const QString& Section, const QString& Prefix, TRect& Rect);
    virtual void WriteRect(const QString& Section, const QString& Prefix, const TRect& Rect);
};

// Keeps the values in memory for the run.
class TMemoryUiSettingsStore : public TUiSettingsStore {
public:
    TMemoryUiSettingsStore();
    ~TMemoryUiSettingsStore() override;
    bool ReadBool(const QString& Section, const QString& Key, bool Default) override;
    void WriteBool(const QString& Section, const QString& Key, bool Value) override;
    int ReadInteger(const QString& Section, const QString& Key, int Default) override;
    void WriteInteger(const QString& Section, const QString& Key, int Value) override;
    QString ReadString(const QString& Section, const QString& Key, const QString& Default) override;
    void WriteString(const QString& Section, const QString& Key, const QString& Value) override;

private:
    struct TData;
    std::unique_ptr<TData> FData;
};

// The store in use; a memory store until the program installs the global
// settings file (SetUiSettingsStore, done at start-up before other threads
// use it). Passing nullptr returns to a fresh memory store.
TUiSettingsStore& UiSettings();
void SetUiSettingsStore(std::unique_ptr<TUiSettingsStore> Store);

// Switches the store to the program's global settings file (window bounds
// in its section GlobalSettingsSection, "Global Settings").
void UseGlobalSettingsForUi();

} // namespace marlith
