// Reading projects and macros of older layouts: renamed track classes, the
// per-class command sections of layouts before 4.14, and the passes that
// bring older scene commands up to date (load-object commands before 4.09,
// default parameters of set-parameter commands before 5.1) and older D-VEX
// addresses (1.3 and older). Everything changes only the loaded project in
// memory; the next save writes the current layout.

#include "core/Datei_SectionItem.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Conversion.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QFileInfo>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <vector>

namespace marlith {

namespace {

std::atomic<TQuovantaCommandConversion*> OldLayoutConversion{nullptr};

constexpr int OldLayoutVkEscape = 0x1B;
constexpr const char* OldLayoutControlName = "TControlCommand";
constexpr const char* OldLayoutSpeakerName = "TSpeakerSupportCommand";
constexpr double OldLayoutEps = 1e-9;
// The smallest command section a count may stand for.
constexpr int64_t OldLayoutMinSectionBytes = 20;
// Set-parameter commands this close to the end of their load-object command
// take the new defaults (whole milliseconds).
constexpr int64_t OldLayoutDefaultsNearMS = 10;

bool OldLayoutEscapePressed() {
    return (GetAsyncKeyStateIfActive(OldLayoutVkEscape) & 0x8001) != 0;
}

QString OldLayoutVersionText(double Version) {
    return TSectionItemDatei::FloatToText(Version);
}

// The commands of a list, so that passes may delete and move while walking.
std::vector<TCustomCommand*> OldLayoutCommandsOf(TCommandList* List) {
    std::vector<TCustomCommand*> result;
    if (List)
        for (int32_t i = 0; i < List->GetCommandCount(); ++i)
            if (TCustomCommand* c = List->GetCommand(i))
                result.push_back(c);
    return result;
}

// The address range of a class of the per-class layout: its own when it is
// bound; otherwise that of its track class when the timeline bound it, else
// only address 0.
void OldLayoutAddressRange(TCommandClass Class, const char* SpurControlClassName, int32_t& Min,
                           int32_t& Max) {
    if (Class) {
        Min = Class->MINAddress();
        Max = Class->MAXAddress();
        return;
    }
    Min = 0;
    Max = 0;
    for (size_t i = 0; i < RegisteredSpurControlClassNames.size(); ++i)
        if (qstrcmp(RegisteredSpurControlClassNames[i], SpurControlClassName) == 0)
            if (TSpurControlClass track = GetCustomSpurControlClass(static_cast<int>(i)))
                Max = track->MaxAddress();
}

QString OldLayoutListSection(const QString& Name, int32_t Address) {
    return Name + QStringLiteral("List_for_Address_") + QString::number(Address);
}

} // namespace

TQuovantaCommandConversion* QuovantaCommandConversion() {
    return OldLayoutConversion.load();
}

void SetQuovantaCommandConversion(TQuovantaCommandConversion* Conversion) {
    OldLayoutConversion.store(Conversion);
}

bool ProjektLayoutConvertible(double Version) {
    if (QuovantaCommandConversion())
        return true;
    if (Version < 5.1 - OldLayoutEps && CommandClassFromID(ConversionSetParametersClassID, nullptr))
        return false;
    if (Version < 4.09 - OldLayoutEps && (CommandClassFromID(ConversionLoadObjectClassID, nullptr) ||
                                          CommandClassFromID(ConversionModifierLoadObjectClassID, nullptr)))
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Track classes

QString TMehrSpurProjekt::OldLayoutTrackClassName(const QString& Name, double Version) {
    struct TRename {
        double UpToVersion;
        const char* Old;
        const char* New;
    };
    // Applied one after the other: a file of 1.0 passes all three.
    static constexpr TRename Renames[] = {
        {1.4, "TProjektor", "TDVEX"},
        {3.0, "TQuovantaSpurControl", "TQuovantaObjectSpurControl"},
        {4.14, "TSpeakerSupportSpurControl", "TControlSpurControl"},
    };
    QString result = Name;
    for (const TRename& r : Renames) {
        const QString old = QLatin1String(r.Old);
        if (Version <= r.UpToVersion + OldLayoutEps && result.startsWith(old))
            result = QLatin1String(r.New) + result.mid(old.size());
    }
    return result;
}

// ---------------------------------------------------------------------------
// Per-class command layout

bool TMehrSpurProjekt::OldLayout_ReadCommands(TSectionItemDatei& File) {
    TCommandListmanager* m = FCommandListManager.get();
    const int64_t maxCount = QFileInfo(File.DateiName()).size() / OldLayoutMinSectionBytes;
    OldLayoutEscapePressed();
    for (int32_t k = 0; k < RegisteredCommandClassTableCount(); ++k) {
        const TCommandClassTableEntry& entry = RegisteredCommandClassTableEntry(k);
        TCommandClass cls = RegisteredCommandClass(k);
        QString name = QLatin1String(entry.ClassName);
        const bool controlClass = name.compare(QLatin1String(OldLayoutControlName), Qt::CaseInsensitive) == 0;
        int32_t minAddress = 0;
        int32_t maxAddress = 0;
        OldLayoutAddressRange(cls, entry.SpurControlClassName, minAddress, maxAddress);
        for (int32_t a = minAddress; a <= maxAddress; ++a) {
            int64_t count =
                File.ReadInteger(OldLayoutListSection(name, a), QStringLiteral("CommandCount"), -1);
            if (count < 0 && controlClass) {
                // Control commands were stored under an older class name
                // too. The name found last is tried first; the other one
                // still follows, so that a list stored under either name at
                // any address is read.
                const QString other =
                    name.compare(QLatin1String(OldLayoutControlName), Qt::CaseInsensitive) == 0
                        ? QLatin1String(OldLayoutSpeakerName)
                        : QLatin1String(OldLayoutControlName);
                count = File.ReadInteger(OldLayoutListSection(other, a), QStringLiteral("CommandCount"), -1);
                if (count >= 0)
                    name = other;
            }
            if (count <= 0)
                continue;
            if (!cls) {
                // Commands of a class this program does not build: the next
                // save asks before it drops them.
                FContainsUnknownCommands = true;
                continue;
            }
            count = std::min(count, maxCount);
            for (int64_t i = 0; i < count; ++i) {
                const QString section =
                    name + QString::number(a) + QStringLiteral("_Nr_") + QString::number(i);
                const int64_t id = File.ReadInteger(section, QStringLiteral("Type"), -1);
                TCommandClass c = id < 0 ? cls
                                         : (id <= std::numeric_limits<int32_t>::max()
                                                ? CommandClassFromID(static_cast<int32_t>(id), cls)
                                                : cls);
                TCustomCommand* command = c->Create(m);
                bool loaded = false;
                try {
                    // Like the current layout, no command outside its
                    // class's addresses.
                    loaded = command && command->LoadData(File, section) &&
                             command->Address() >= c->MINAddress() && command->Address() <= c->MAXAddress();
                } catch (const std::exception& e) {
                    CommandListManager_Log(QStringLiteral("OpenProject: ") + section +
                                           QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
                }
                if (!loaded) {
                    if (command)
                        command->DeleteCommand();
                    FContainsUnknownCommands = true;
                }
                if (ApplicationInactive.load())
                    return false;
                // Escape stops the reading; whether the open is to go on
                // is asked once its locks are given back (see OpenProjekt).
                if (OldLayoutEscapePressed()) {
                    FLoadQuestion = {TOpenLoadQuestionKind::Escape, -1, QString()};
                    return false;
                }
            }
        }
    }
    // Device commands of these layouts are never loaded: the project only
    // learns that it holds some.
    for (int32_t k = 0; k < UnknownCommandClassTableCount() && !FContainsUnknownCommands; ++k) {
        const TCommandClassTableEntry& entry = UnknownCommandClassTableEntry(k);
        TCommandClass cls = UnknownCommandClass(k);
        const int32_t minAddress = cls ? cls->MINAddress() : 0;
        const int32_t maxAddress = cls ? cls->MAXAddress() : 0;
        for (int32_t a = minAddress; a <= maxAddress; ++a)
            if (File.ReadInteger(OldLayoutListSection(QLatin1String(entry.ClassName), a),
                                 QStringLiteral("CommandCount"), -1) > 0) {
                FContainsUnknownCommands = true;
                break;
            }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Load-object commands (layouts before 4.09)

void TMehrSpurProjekt::OldLayout_RebuildLoadObjectCommands() {
    TQuovantaCommandConversion* conv = QuovantaCommandConversion();
    TCommandListmanager* m = FCommandListManager.get();
    TCommandClass loadObject = CommandClassFromID(ConversionLoadObjectClassID, nullptr);
    TCommandClass modifier = CommandClassFromID(ConversionModifierLoadObjectClassID, nullptr);
    if (!conv)
        return;
    m->UpdateLists(false, true);
    // What the rebuild changed: the project is then not the file as saved.
    int32_t moved = 0;
    int32_t resized = 0;
    int32_t deleted = 0;
    auto setDauer = [&resized](TCustomCommand* C, int64_t Dauer) {
        if (C->Dauer() != Dauer)
            ++resized;
        C->SetDauer(Dauer);
    };
    const TCommandClass fades[] = {CommandClassFromID(ConversionFadeColorRGBClassID, nullptr),
                                   CommandClassFromID(ConversionFadeColorAClassID, nullptr)};
    if (loadObject) {
        for (int32_t a = 0; a <= loadObject->MAXAddress(); ++a) {
            TCommandList* list = m->GetCommandList(loadObject, a, false);
            const std::vector<TCustomCommand*> commands = OldLayoutCommandsOf(list);
            for (size_t k = 0; k < commands.size(); ++k) {
                TCustomCommand* c = commands[k];
                if (c->CommandDeleted() ||
                    (conv->GetImageFile(c, 0).isEmpty() && conv->IndexObjectToDraw(c) == 0))
                    continue;
                const int64_t p = c->StartZeit();
                int64_t e = std::numeric_limits<int64_t>::max();
                for (TCommandClass fade : fades) {
                    TCommandList* fl = fade ? m->GetCommandList(fade, a, false) : nullptr;
                    if (!fl)
                        continue;
                    int32_t j = fl->IndexOfFirstCommandBehindPosition(p, 0, -1);
                    const int32_t n = fl->GetCommandCount();
                    if (j < 0 || j >= n)
                        continue;
                    if (fl->GetCommand(j)->StartZeit() < p && j < n - 1)
                        ++j;
                    const int64_t s = fl->GetCommand(j)->StartZeit();
                    if (s > p && s < e)
                        e = s;
                }
                if (e != std::numeric_limits<int64_t>::max()) {
                    ++moved;
                    c->SetStartZeit(e);
                    conv->SetPreloadTime(c, e - p);
                }
                TCustomCommand* next = k + 1 < commands.size() ? commands[k + 1] : nullptr;
                if (next && !next->CommandDeleted())
                    setDauer(c, next->StartZeit() - c->StartZeit());
                else if (!next)
                    setDauer(c, m->MaxPositionInProjekt(false) - c->StartZeit());
            }
        }
        for (int32_t a = 0; a <= loadObject->MAXAddress(); ++a) {
            const std::vector<TCustomCommand*> commands =
                OldLayoutCommandsOf(m->GetCommandList(loadObject, a, false));
            for (auto it = commands.rbegin(); it != commands.rend(); ++it)
                if (!(*it)->CommandDeleted() && conv->GetImageFile(*it, 0).isEmpty() &&
                    conv->IndexObjectToDraw(*it) == 0) {
                    (*it)->DeleteCommand();
                    ++deleted;
                }
        }
    }
    if (modifier) {
        for (int32_t a = 0; a <= modifier->MAXAddress(); ++a) {
            const std::vector<TCustomCommand*> commands =
                OldLayoutCommandsOf(m->GetCommandList(modifier, a, false));
            for (size_t k = commands.size(); k-- > 0;) {
                TCustomCommand* c = commands[k];
                if (c->CommandDeleted())
                    continue;
                if (conv->ModifierImageFile(c).isEmpty()) {
                    if (k > 0 && !commands[k - 1]->CommandDeleted())
                        setDauer(commands[k - 1], c->StartZeit() - commands[k - 1]->StartZeit());
                    c->DeleteCommand();
                    ++deleted;
                } else if (k + 1 == commands.size() && c->Dauer() == 0) {
                    setDauer(c, m->MaxPositionInProjekt(false) - c->StartZeit());
                }
            }
        }
    }
    if (moved + resized + deleted == 0)
        return;
    CommandListManager_Log(QStringLiteral("[V4.09]Converter: Rebuilding the load-object commands of an older "
                                          "project: ") +
                           QString::number(moved) + QStringLiteral(" moved to their fade, ") +
                           QString::number(resized) + QStringLiteral(" durations changed, ") +
                           QString::number(deleted) + QStringLiteral(" commands without a picture deleted"));
    // The project differs from its file: it opens modified, so that the
    // rebuilt commands are saved or the operator is asked before closing.
    if (TGlobalMediaManager* media = GlobalMediaManager())
        media->SetIsModifiedWhileLoading(true);
}

// ---------------------------------------------------------------------------
// Default parameters of set-parameter commands (layouts before 5.1)

void TMehrSpurProjekt::OldLayout_SetNewDefaultParameters(double Version, bool OnlySelected, bool Macro) {
    TQuovantaCommandConversion* conv = QuovantaCommandConversion();
    TCommandClass setParameters = CommandClassFromID(ConversionSetParametersClassID, nullptr);
    if (!conv || !setParameters)
        return;
    TCommandListmanager* m = FCommandListManager.get();
    TCommandClass loadObject = CommandClassFromID(ConversionLoadObjectClassID, nullptr);
    m->UpdateLists(false, true);
    const QString first =
        Macro ? QStringLiteral("Loading older macro (") + OldLayoutVersionText(Version) + QStringLiteral(")")
              : QStringLiteral("[V5.10]Converter: Adjusting older project (") +
                    OldLayoutVersionText(Version) + QStringLiteral(")");
    CommandListManager_Log(first + QStringLiteral("..."));
    CommandListManager_Log(QStringLiteral(" -> Setting new default-values for [") +
                           setParameters->CommandName() + QStringLiteral("] commands at end of [") +
                           (loadObject ? loadObject->CommandName() : QStringLiteral("Object: Load-object")) +
                           QStringLiteral("] commands..."));
    int32_t changed = 0;
    for (int32_t a = 0; a <= setParameters->MAXAddress(); ++a) {
        const std::vector<TCustomCommand*> commands =
            OldLayoutCommandsOf(m->GetCommandList(setParameters, a, false));
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
            TCustomCommand* c = *it;
            if (c->CommandDeleted() || (OnlySelected && !c->Selected()) || conv->HasDefaultParameters(c))
                continue;
            TCustomCommand* lo = conv->FindReferenceLoadObjectCommand(c);
            if (!lo || lo->CommandDeleted())
                continue;
            const int64_t endMS = (lo->StartZeit() + lo->Dauer()) / ProjektPositionsPerMS;
            const int64_t startMS = c->StartZeit() / ProjektPositionsPerMS;
            if (std::llabs(startMS - endMS) >= OldLayoutDefaultsNearMS)
                continue;
            conv->SetDefaultParameters(c);
            ++changed;
            CommandListManager_Log(
                QStringLiteral("   Setting new default-values for SetParameters-command[Address:") +
                QString::number(a) + QStringLiteral(" Position:") +
                ShowModelServices().PositionToTimeStr(c->StartZeit()) + QLatin1Char(']'));
        }
    }
    if (changed > 0 && !Macro)
        if (TGlobalMediaManager* media = GlobalMediaManager())
            media->SetIsModifiedWhileLoading(true);
    CommandListManager_Log(QStringLiteral("   Changed ") + QString::number(changed) +
                           QStringLiteral(" commands..."));
    CommandListManager_Log(first + QStringLiteral(" FINISHED"));
}

// ---------------------------------------------------------------------------
// D-VEX addresses (layouts 1.3 and older)

void TMehrSpurProjekt::OldLayout_ConvertDVEXAddresses() {
    TGlobalMediaManager* media = GlobalMediaManager();
    TMediaDVexManager* dvex = media ? media->DVexManager() : nullptr;
    if (dvex) {
        for (int32_t dev = 0; dev < dvex->DeviceCount(); ++dev) {
            const int32_t v = dvex->GetvDVEXAddressForDevNr(dev);
            const int32_t older = (v / 16) * 32 + v % 16;
            // Addresses from 16 up have no older form the devices accept:
            // they are kept as they are.
            if (older > 31) {
                CommandListManager_Log(
                    QStringLiteral("OpenProject: D-VEX device %1 keeps its address %2").arg(dev).arg(v));
                continue;
            }
            dvex->SetvDVEXAddressForDevNr(dev, older);
        }
    }
    if (FMehrSpurControl)
        FMehrSpurControl->CopyFromGMM();
}

} // namespace marlith
