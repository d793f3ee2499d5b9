// The main window's own settings: read when the window is created, written
// when it closes.
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"

#include "core/Global_Settings.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QFileInfo>

namespace marlith {

namespace {
// Moves the window's state between member fields and the global settings store, under one section
// for the window, one for program-wide values and one for the project history. ReadMainSettings
// fills Settings, FPlaymode, FScrollMode and ProjectHistoryList, giving a default with each read
// for a key that is not stored. WriteMainSettings stores them again from FormWillBeClosed, after
// the base class has closed. A key has to be spelled the same in both methods, or the value falls
// back to its default at the next start.
const QString MainSection = QStringLiteral("FormMehrspurEditor");
const QString GlobalSection = QStringLiteral("Global Settings");
const QString HistorySection = QStringLiteral("Project-history");

// The position in this table is the index into Settings.PresenterKeys. Reordering the names would
// hand stored keys to the wrong slot, and both loops over the table count to 5, so a new entry
// needs those bounds changed too.
const char* const PresenterKeyNames[] = {"PresenterMode_ON_VK_LEFT", "PresenterMode_ON_VK_RIGHT",
                                         "PresenterMode_ON_VK_DOT", "PresenterMode_ON_VK_PGUP",
                                         "PresenterMode_ON_VK_PGDN"};

// A remembered file that is gone is not offered again.
QString ExistingOrEmpty(const QString& Name) {
    // The test is made at the moment of reading: a file on a drive that is not connected counts as
    // gone, and unless a new name is set, the empty one is written at the next close.
    return !Name.isEmpty() && QFileInfo::exists(Name) ? Name : QString();
}
} // namespace

// Puts the name on top and keeps it there once. With the list a, B, adding b gives b, a: the older
// spelling goes and the new one stays. An empty name leaves the list as it is.
void TFormMehrspurEditor::AddToProjectHistory(const QString& FileName) {
    if (FileName.isEmpty())
        return;
    // Runs from the end, because removeAt shifts the later entries down; going forward would skip
    // the one after each removal.
    for (int i = ProjectHistoryList.size() - 1; i >= 0; --i)
        if (ProjectHistoryList[i].compare(FileName, Qt::CaseInsensitive) == 0)
            ProjectHistoryList.removeAt(i);
    // Comes after the removal loop, which would otherwise match the new entry and take it out
    // again.
    ProjectHistoryList.prepend(FileName);
    // The oldest names are at the end, so they are the ones dropped when the list is too long.
    while (ProjectHistoryList.size() > TProjectHistory::MaxEntries)
        ProjectHistoryList.removeLast();
}

void TFormMehrspurEditor::FormWillBeClosed() {
    // The tabs close first (the projects ask), then the settings are written.
    TForm_Editor::FormWillBeClosed();
    // Written after the base class is done, so a history entry or setting changed while the tabs
    // close is still stored.
    WriteMainSettings();
}

// Has to run before InstallShowActions, which takes the play mode, scroll mode and grid mode from
// these fields to set up the actions.
void TFormMehrspurEditor::ReadMainSettings() {
    Settings.Project_FileName = ExistingOrEmpty(GlobalSettings_ReadString(MainSection, QStringLiteral("Project_FileName"), QString()));
    Settings.Macro_FileName = ExistingOrEmpty(GlobalSettings_ReadString(MainSection, QStringLiteral("Macro_FileName"), QString()));
    FScrollMode = GlobalSettings_ReadInteger(MainSection, QStringLiteral("ScrollMode"), 1);
    const int playMode = GlobalSettings_ReadInteger(MainSection, QStringLiteral("PlayMode"), 0);
    // The stored number could be anything, so it is checked before the cast; a value below
    // pmNormal or above pmExcludeBereich becomes pmNormal.
    FPlaymode = playMode >= pmNormal && playMode <= pmExcludeBereich ? static_cast<TPlayMode>(playMode) : pmNormal;
    // New-values mode starts at 0; single, X-fine and Y-fine start off.
    Settings.InsertValuesMode = 0;
    Settings.SingleMode = false;
    Settings.XFineMode = false;
    Settings.YFineMode = false;
    Settings.InformationsMode_Headerpanel =
        GlobalSettings_ReadInteger(MainSection, QStringLiteral("Action_InformationsMode_Headerpanel_Main"), 0);
    Settings.InformationsMode_Track =
        GlobalSettings_ReadInteger(MainSection, QStringLiteral("Action_InformationsMode_Track_Main"), 1);
    Settings.SnapMode = GlobalSettings_ReadBool(MainSection, QStringLiteral("Action_Modes_SwapSnapMode_Checked"), true);
    // With nothing stored, this default of true makes the grid start switched off.
    const bool gridOff = GlobalSettings_ReadBool(MainSection, QStringLiteral("Action_Modes_Grid_Off_Checked"), true);
    const bool gridShow =
        GlobalSettings_ReadBool(MainSection, QStringLiteral("Action_Modes_Grid_ShowOnly_Checked"), false);
    const bool gridOn = GlobalSettings_ReadBool(MainSection, QStringLiteral("Action_Modes_Grid_ON_Checked"), false);
    // The sub-modes are one choice: the first checked one wins.
    Settings.GridMode = gridOff ? 0 : (gridShow ? 1 : (gridOn ? 2 : 0));
    Settings.AbsoluteConnection =
        GlobalSettings_ReadBool(MainSection, QStringLiteral("Action_Modes_AbsoluteConnection_Down"), true);
    Settings.PresenterMode = GlobalSettings_ReadBool(MainSection, QStringLiteral("PresenterMode"), false);
    Settings.PresenterModeAlwaysToggleESCF5 =
        GlobalSettings_ReadBool(MainSection, QStringLiteral("PresenterModeAlwaysToggleESCF5"), false);
    // An unset key reads as an empty string.
    for (int i = 0; i < 5; ++i)
        Settings.PresenterKeys[i] =
            GlobalSettings_ReadString(MainSection, QString::fromLatin1(PresenterKeyNames[i]), QString());
    Settings.Help_FileName = GlobalSettings_ReadString(GlobalSection, QStringLiteral("Help_FileName"), QString());
    // The manager's present volume serves as the default, so a missing key leaves the volume
    // unchanged. Without a manager the stored value is not applied.
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        gmm->SetVolume(GlobalSettings_ReadInteger(GlobalSection, QStringLiteral("PlaybackVolume"), gmm->GetVolume()));

    ProjectHistoryList.clear();
    // A missing Count reads as 0 and leaves the history empty.
    const int count = GlobalSettings_ReadInteger(HistorySection, QStringLiteral("Count"), 0);
    // Gathered first and added afterwards, since AddToProjectHistory puts each name on top. Stored
    // as A, B, C, the names are added as C, B, A and end up as A, B, C again. Names past
    // MaxEntries fall off at the old end.
    QStringList read;
    for (int i = 0; i < count; ++i)
        read << GlobalSettings_ReadString(HistorySection, QStringLiteral("Entry_") + QString::number(i), QString());
    // Added oldest first so the newest ends on top; empty entries go.
    for (int i = read.size() - 1; i >= 0; --i)
        AddToProjectHistory(read[i]);
    ProjectHistoryList.removeAll(QString());
}

void TFormMehrspurEditor::WriteMainSettings() {
    WriteToolPanelSettings();
    GlobalSettings_WriteString(MainSection, QStringLiteral("Project_FileName"), Settings.Project_FileName);
    GlobalSettings_WriteString(MainSection, QStringLiteral("Macro_FileName"), Settings.Macro_FileName);
    GlobalSettings_WriteInteger(MainSection, QStringLiteral("ScrollMode"), FScrollMode);
    GlobalSettings_WriteInteger(MainSection, QStringLiteral("PlayMode"), FPlaymode);
    GlobalSettings_WriteInteger(MainSection, QStringLiteral("InsertValuesMode"), Settings.InsertValuesMode);
    // Without a media manager the volume stored earlier is left as it is.
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        GlobalSettings_WriteInteger(GlobalSection, QStringLiteral("PlaybackVolume"), gmm->GetVolume());
    // Count limits what is read back: after the list shrinks from 5 to 3 names, Entry_3 and
    // Entry_4 may remain in the store but are not read.
    GlobalSettings_WriteInteger(HistorySection, QStringLiteral("Count"), static_cast<int>(ProjectHistoryList.size()));
    for (int i = 0; i < ProjectHistoryList.size(); ++i)
        GlobalSettings_WriteString(HistorySection, QStringLiteral("Entry_") + QString::number(i), ProjectHistoryList[i]);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_SingleMode_Checked"), Settings.SingleMode);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_SwapSnapMode_Checked"), Settings.SnapMode);
    // The one grid number is spread over three switches, of which at most one is true. GridMode 2
    // is stored as false, false, true and reads back as 2.
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_Grid_Off_Checked"), Settings.GridMode == 0);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_Grid_ShowOnly_Checked"), Settings.GridMode == 1);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_Grid_ON_Checked"), Settings.GridMode == 2);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_SwapXFineMode_Checked"), Settings.XFineMode);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_SwapYFineMode_Checked"), Settings.YFineMode);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("Action_Modes_AbsoluteConnection_Down"),
                             Settings.AbsoluteConnection);
    GlobalSettings_WriteInteger(MainSection, QStringLiteral("Action_InformationsMode_Track_Main"),
                                Settings.InformationsMode_Track);
    GlobalSettings_WriteInteger(MainSection, QStringLiteral("Action_InformationsMode_Headerpanel_Main"),
                                Settings.InformationsMode_Headerpanel);
    GlobalSettings_WriteString(GlobalSection, QStringLiteral("Help_FileName"), Settings.Help_FileName);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("PresenterMode"), Settings.PresenterMode);
    GlobalSettings_WriteBool(MainSection, QStringLiteral("PresenterModeAlwaysToggleESCF5"),
                             Settings.PresenterModeAlwaysToggleESCF5);
    // Uses the same table and order as the read, so each slot returns to its own key.
    for (int i = 0; i < 5; ++i)
        GlobalSettings_WriteString(MainSection, QString::fromLatin1(PresenterKeyNames[i]), Settings.PresenterKeys[i]);
}

} // namespace marlith
