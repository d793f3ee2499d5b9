// Macro files: selected commands saved to a section text file of their own
// ("Filetype" = "Macro") and inserted into any project at a position and
// track. Group IDs are stored relative to the smallest one of the macro and
// placed above every group of the project on loading, so inserted commands
// form groups of their own.

#include "core/Datei_SectionItem.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HeldProgramLocks.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Conversion.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <vector>

namespace marlith {

namespace {

const QString MacroGlobals = QStringLiteral("Macro_Globals");
// Macros older than this get the new default parameters of set-parameter
// commands.
constexpr double MacroLastOldDefaultsVersion = 4.98;
// The smallest command section a count may stand for.
constexpr int64_t MacroMinSectionBytes = 20;

QString MacroHeader() {
    return QLatin1String(ProjektDateiHeaderSection);
}

QString MacroSection(int64_t Index) {
    return QStringLiteral("CmdNr_%1").arg(Index);
}

// Raises every group ID of the command by Delta.
void MacroShiftGroups(TCustomCommand* Command, int32_t Delta) {
    for (int32_t g = 0; g < Command->GroupIDCount(); ++g)
        Command->SetGroupID(g, Command->GetGroupID(g) + Delta);
}

// The version text of a header as a number; 0 when it is none.
double MacroVersion(TSectionItemDatei& File) {
    double version = 0.0;
    if (!TSectionItemDatei::TextToFloat(
            File.ReadString(MacroHeader(), QStringLiteral("Version"), QStringLiteral("0")), version))
        version = 0.0;
    return version;
}

} // namespace

// ---------------------------------------------------------------------------
// Save

bool TMehrSpurProjekt::SaveMacro(const QString& AFileName) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (media && media->GetIsBusyLoadingOrSaving())
        return false;
    const int64_t t0 = ProgramClockMS();
    CommandListManager_Log(QStringLiteral("--SaveMacro [init]-- (") + AFileName + QLatin1Char(')'));
    if (media)
        media->SetIsProjectSaving(true);
    TCursorScope cursor(crHourGlass);
    bool result = false;
    TCommandListmanager* m = FCommandListManager.get();
    // Exclusive, although only reading: the group IDs are lowered while a
    // command writes its keys, and nobody may see them so (one hold also
    // means the group list is rebuilt only after they are back).
    if (m->Enter_CS_CommandListManager(true)) {
        const int32_t n = m->SelectedCommandsCount();
        if (n > 0) {
            int32_t minGroup = 0;
            int32_t maxGroup = 0;
            m->GetMinMaxGroupIDs(minGroup, maxGroup, true);
            TSectionItemDatei file;
            file.SetDateiName(AFileName);
            if (file.PrepareWriting()) {
                file.ShowProgressBar_Mode = n > 100;
                file.WriteString(MacroHeader(), QStringLiteral("Version"), QStringLiteral("5.30"));
                file.WriteString(MacroHeader(), QStringLiteral("Filetype"), QStringLiteral("Macro"));
                if (media)
                    media->CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write(file, MacroGlobals,
                                                                                         m);
                TProgressDialogHook& progress = ProgressDialog();
                progress.SetMaxProgress(n);
                progress.SetProgress(0);
                file.WriteInteger(MacroGlobals, QStringLiteral("CommandCount"), n);
                progress.SetMaxProgress(n - 1);
                // A command whose writing throws (no memory) gets its own
                // group IDs back, and the macro file is not written.
                bool written = true;
                for (int32_t i = 0; i < n && written; ++i) {
                    progress.SetProgress(i);
                    TCustomCommand* c = m->SelectedCommands(i);
                    if (!c)
                        continue;
                    const QString section = MacroSection(i);
                    MacroShiftGroups(c, -minGroup);
                    try {
                        file.WriteInteger(section, QStringLiteral("Type"), c->CommandClass_GUID());
                        c->WriteData(file, section);
                    } catch (const std::exception& e) {
                        CommandListManager_Log(QStringLiteral("--SaveMacro-- (") + AFileName +
                                               QStringLiteral(") FAILED while writing: ") +
                                               QString::fromLocal8Bit(e.what()));
                        written = false;
                    } catch (...) {
                        CommandListManager_Log(QStringLiteral("--SaveMacro-- (") + AFileName +
                                               QStringLiteral(") FAILED while writing: unknown exception"));
                        written = false;
                    }
                    MacroShiftGroups(c, minGroup);
                }
                if (written) {
                    SaveThumbnail(AFileName);
                    const bool complete = !file.WriteFailed();
                    file.SetMode(pdmIdle);
                    result = complete && file.LastSaveSucceeded();
                } else {
                    file.AbandonWriting();
                }
            } else {
                CommandListManager_Log(QStringLiteral("--SaveMacro-- (") + AFileName +
                                       QStringLiteral(") the file cannot be written"));
                // Told as a save that fails later is told: once the command
                // lists are given back.
                KTRMessageBoxWithoutLocks(QStringLiteral("Saving failed for: ") + QStringLiteral("\r\n") +
                                              AFileName,
                                          QStringLiteral("Program error"), MB_OK);
            }
        }
        m->Leave_CS_CommandListManager(true);
    }
    CommandListManager_Log(QStringLiteral("--SaveMacro [done]-- (") + AFileName + QStringLiteral(") (in ") +
                           ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
    if (media)
        media->SetIsProjectSaving(false);
    return result;
}

// ---------------------------------------------------------------------------
// Load

bool TMehrSpurProjekt::LoadMacro(const QString& AFileName, int64_t DestPosition, int32_t DestAddress,
                                 TSpurControlView* BaseTrack, bool AutoAdjustDrawOrderOfSelectedCommands,
                                 bool CheckConnectionsOfSelectedCommands, bool OnlyOntoBaseTrack) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (MehrSpurProjekt_OpenRunning() || (media && (media->GetIsProjectLoading() || media->IsMacroLoading())))
        return false;
    const int64_t t0 = ProgramClockMS();
    CommandListManager_Log(QStringLiteral("--LoadMacro [init]-- (") + AFileName + QStringLiteral(")..."));
    TCursorScope cursor(crHourGlass);
    std::unique_lock projektDatei(CS_ProjektDateiAccess, ProjektDateiAccessWait);
    if (!projektDatei.owns_lock()) {
        CommandListManager_Log(QStringLiteral("--LoadMacro-- (") + AFileName +
                               QStringLiteral(") refused: the project file is in use"));
        return false;
    }
    if (media)
        media->SetIsMacroLoading(true);
    bool result = false;
    TMacroLoadError error;
    TCommandListmanager* m = FCommandListManager.get();
    if (FileExistsFollowLink(AFileName)) {
        // The manager bounds the wait; a refusal inserts nothing.
        if (m->Enter_CS_CommandListManager(true)) {
            result = LoadMacro_Locked(AFileName, DestPosition, DestAddress, BaseTrack,
                                      AutoAdjustDrawOrderOfSelectedCommands,
                                      CheckConnectionsOfSelectedCommands, OnlyOntoBaseTrack, error);
            m->Leave_CS_CommandListManager(true);
            CheckProjectLength(false);
        } else {
            CommandListManager_Log(QStringLiteral("--LoadMacro-- (") + AFileName +
                                   QStringLiteral(") refused: the commands are in use"));
        }
    }
    CommandListManager_Log(QStringLiteral("LoadMacro [done] (") + AFileName + QStringLiteral(")...OK (in ") +
                           ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
    projektDatei.unlock();
    if (media)
        media->SetIsMacroLoading(false);
    // Why the macro was refused is shown once the locks are given back; a
    // caller that still holds one (a drag over a track, a paste from the
    // mouse) has given it back when the posted box opens.
    if (!error.Text.isEmpty()) {
        if (ProgramLocksHeldByThisThread() == 0) {
            KTRMessageBox(error.Text, error.Caption, MB_OK, DefaultMessageBoxTimeOutMS);
        } else {
            // A drag tries the macro again at every move over the track: the
            // same refusal is posted once until it has been shown.
            static QStringList posted;
            if (!posted.contains(error.Text)) {
                posted.append(error.Text);
                QTimer::singleShot(0, QCoreApplication::instance(), [error] {
                    KTRMessageBox(error.Text, error.Caption, MB_OK, DefaultMessageBoxTimeOutMS);
                    posted.removeAll(error.Text);
                });
            }
        }
    }
    return result;
}

bool TMehrSpurProjekt::LoadMacro_Locked(const QString& AFileName, int64_t DestPosition, int32_t DestAddress,
                                        TSpurControlView* BaseTrack,
                                        bool AutoAdjustDrawOrderOfSelectedCommands,
                                        bool CheckConnectionsOfSelectedCommands, bool OnlyOntoBaseTrack,
                                        TMacroLoadError& Error) {
    TGlobalMediaManager* media = GlobalMediaManager();
    TShowModelServices& services = ShowModelServices();
    TCommandListmanager* m = FCommandListManager.get();

    // Everything is checked on a first reading; the project changes only
    // when every entry can be inserted.
    TSectionItemDatei check;
    check.SetDateiName(AFileName);
    if (!check.PrepareReading())
        return false;
    const double version = MacroVersion(check);
    check.Version_Merker = version;
    if (media) {
        media->CollectedAddressesInfosForAllTrackTypes_Read(check, MacroGlobals);
        QString info;
        if (!media->CollectedAddressesInfosForAllTrackTypes_AreCompatible(&info)) {
            Error = {info, QStringLiteral("Macro not loadable...")};
            return false;
        }
    }
    if (!ProjektLayoutConvertible(version)) {
        Error = {QStringLiteral("The macro ") + AFileName + QStringLiteral(" of version ") +
                     TSectionItemDatei::FloatToText(version) +
                     QStringLiteral(" needs a conversion this program cannot do yet."),
                 QStringLiteral("Macro load error")};
        return false;
    }
    int64_t n = check.ReadInteger(MacroGlobals, QStringLiteral("CommandCount"), 0);
    CommandListManager_Log(QStringLiteral("LoadMacro [1. begin reading of ") + QString::number(n) +
                           QStringLiteral(" commands]..."));
    n = std::min<int64_t>(n, QFileInfo(AFileName).size() / MacroMinSectionBytes);
    std::vector<int64_t> entries;
    bool loadable = true;
    for (int64_t i = 0; i < n; ++i) {
        const QString section = MacroSection(i);
        const int64_t id = check.ReadInteger(section, QStringLiteral("Type"), -1);
        if (id < 0)
            continue;
        TCommandClass cls = id <= INT32_MAX ? CommandClassFromID(static_cast<int32_t>(id), nullptr) : nullptr;
        const int64_t address =
            check.ReadInteger(section, QStringLiteral("Address"), cls ? int64_t(cls->MAXAddress()) + 1 : 1);
        if (!cls || address < cls->MINAddress() || address > cls->MAXAddress()) {
            CommandListManager_Log(
                QStringLiteral("LoadMacro: entry ") + section +
                QStringLiteral(" (type %1, address %2) cannot be loaded").arg(id).arg(address));
            loadable = false;
            continue;
        }
        entries.push_back(i);
    }
    check.ResetMode();
    auto loadError = [&]() {
        Error = {QStringLiteral("The macro contains commands with too large addresses or unknown "
                                "commandtypes, which could not be loaded."),
                 QStringLiteral("Macro load error")};
        return false;
    };
    if (!loadable)
        return loadError();
    if (entries.empty())
        return false;

    // Second reading: the commands are made.
    TSectionItemDatei file;
    file.SetDateiName(AFileName);
    if (!file.PrepareReading())
        return false;
    file.Version_Merker = version;
    file.ShowProgressBar_Mode = entries.size() > 100;
    int32_t minGroup = 0;
    int32_t maxGroup = 0;
    m->GetMinMaxGroupIDs(minGroup, maxGroup, false);
    m->UnSelectAll();
    const bool multiSelect = m->MultiSelect;
    m->MultiSelect = true;
    m->MoveSelectedCommands_KeepConnections_Prepare();
    TCommandListUpdateSuspension suspension(m, true);
    TBusyScope busy;
    TProgressDialogHook& progress = ProgressDialog();
    progress.SetMaxProgress(static_cast<int64_t>(entries.size()));
    std::vector<TCustomCommand*> made;
    bool complete = true;
    for (size_t k = 0; k < entries.size() && complete; ++k) {
        const QString section = MacroSection(entries[k]);
        const int64_t id = file.ReadInteger(section, QStringLiteral("Type"), -1);
        TCommandClass cls = CommandClassFromID(static_cast<int32_t>(id), nullptr);
        FIsLoadingCommands.store(true);
        TCustomCommand* c = cls ? cls->Create(m) : nullptr;
        bool loaded = false;
        if (c) {
            try {
                loaded = c->LoadData(file, section);
            } catch (const std::exception& e) {
                CommandListManager_Log(QStringLiteral("LoadMacro(") + section +
                                       QStringLiteral(") exception: ") + QString::fromUtf8(e.what()));
            }
            made.push_back(c);
        }
        FIsLoadingCommands.store(false);
        // Group IDs that would not fit above the project's are refused too.
        for (int32_t g = 0; loaded && g < c->GroupIDCount(); ++g)
            loaded = int64_t(c->GetGroupID(g)) + maxGroup + 1 <= INT32_MAX;
        if (!loaded) {
            complete = false;
            break;
        }
        MacroShiftGroups(c, static_cast<int32_t>(int64_t(maxGroup) + 1));
        progress.SetProgress(static_cast<int64_t>(k));
    }
    file.ResetMode();
    // Selected once all are made: a group is complete before selecting
    // one of its members looks for the others.
    if (complete)
        for (TCustomCommand* c : made)
            m->Select(c);
    m->MultiSelect = multiSelect;
    if (!complete) {
        // A half-read entry takes the others back out.
        for (TCustomCommand* c : made)
            c->DeleteCommand();
        m->UnSelectAll();
        return loadError();
    }
    m->RecalcSelectedLists();

    int64_t minStart = 0;
    int32_t minAddress = 0;
    const TSpurControlClass baseClass = BaseTrack ? BaseTrack->SpurControlClass() : nullptr;
    if (!m->GetMinStartZeitAndAddressForTrackType(minStart, minAddress, baseClass, true) ||
        !m->ActualCommand()) {
        // Commands that cannot be placed are not left where they happened to
        // be stored.
        for (TCustomCommand* c : made)
            c->DeleteCommand();
        m->UnSelectAll();
        return false;
    }
    // The actual command is one of BaseTrack's kind whenever the macro holds
    // one: else no command can go onto the track it is pasted on.
    if (OnlyOntoBaseTrack && BaseTrack && m->ActualCommand()->SpurControlClass() != baseClass) {
        for (TCustomCommand* c : made)
            c->DeleteCommand();
        m->UnSelectAll();
        CommandListManager_Log(QStringLiteral("--LoadMacro-- (") + AFileName +
                               QStringLiteral(") refused: no command for the track it is pasted on"));
        Error = {QStringLiteral("None of the commands in the clipboard can be placed on this track.\r\n"
                                "Paste them on a track of their own kind."),
                 QStringLiteral("Paste refused")};
        return false;
    }
    CommandListManager_Log(QStringLiteral("LoadMacro [2. reading commands done]..."));
    TMehrSpurControlView* control = FMehrSpurControl;
    if (BaseTrack && control)
        control->SetActualSpurControl(BaseTrack);
    int64_t timeDiff = DestPosition - minStart;
    m->Selected_MoveStartZeit(timeDiff);
    CommandListManager_Log(QStringLiteral("LoadMacro [3. adjust startpositions done]..."));
    TCustomCommand* actual = m->ActualCommand();
    if (BaseTrack && actual && actual->SpurControlClass() == baseClass) {
        int32_t addressDiff = DestAddress - minAddress;
        m->Selected_MoveAddress(addressDiff, BaseTrack, CheckConnectionsOfSelectedCommands);
        CommandListManager_Log(QStringLiteral("LoadMacro [4. adjust addresses done]..."));
    }
    m->AutoCreateAndEnableTracks(true, false);
    CommandListManager_Log(QStringLiteral("LoadMacro [5. adjust startpositions done]..."));
    if (AutoAdjustDrawOrderOfSelectedCommands) {
        if (media && media->QuovantaManager())
            media->QuovantaManager()->AutoAdjustDrawOrderOfSelectedCommands();
        services.LoadEffects(false);
        CommandListManager_Log(QStringLiteral("LoadMacro [6. adjusting quovanta commands done]..."));
    }
    if (version < MacroLastOldDefaultsVersion - 1e-9) {
        m->UpdateLists(false, true);
        OldLayout_SetNewDefaultParameters(version, true, true);
    }
    return true;
}

} // namespace marlith
