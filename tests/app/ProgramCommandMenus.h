#pragma once

// What the program tests of the command editors share: a command of the
// open project by its GUID, and an entry ("Edit...", say) of the menu that a
// right click on a command's track opens, run on the command as a click
// leaves it (selected and current).

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/ProgramHarness.h"
#include "timeline/forms/CustomSpurControl.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace marlith::test {

template <class T> T* ProgramCommandByGUID(TMehrSpurControl* Timeline, int32_t GUID) {
    TCommandListmanager* m =
        Timeline && Timeline->MehrSpurProjekt() ? Timeline->MehrSpurProjekt()->CommandListManager() : nullptr;
    TCustomCommand* c = m ? m->CommandByGUID(GUID) : nullptr;
    return c && c->CommandClass()->InheritsFrom(T::Class()) ? static_cast<T*>(c) : nullptr;
}

// Runs the entry Caption of the command menu Menu for C, opened on the
// timeline's first track; false when the menu or its entry is not offered.
inline bool RunFromCommandMenu(TFormMehrspurEditor* Main, TMehrSpurControl* Timeline, TCustomCommand* C,
                               const QString& Menu, const QString& Caption) {
    TCommandListmanager* m = Timeline->MehrSpurProjekt()->CommandListManager();
    m->UnSelectAll();
    C->SetSelected(true);
    m->SetActualCommand(C);
    TCustomSpurControl* track = Timeline->Tracks(0);
    EXPECT_NE(track, nullptr);
    if (!track || !Main->PopupMenus().Popup(QStringLiteral("Command"), track, track->mapToGlobal(QPoint(20, 20))))
        return false;
    QAction* entry = Main->PopupMenus().Entry(Menu, Caption);
    EXPECT_NE(entry, nullptr) << Caption.toStdString();
    if (!entry || !TProgramHarness::RunUntil([&] { return entry->isEnabled(); }, 5000))
        return false;
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    entry->trigger();
    return true;
}

// Runs "Edit..." of the command menu Menu for C on the timeline's first
// track; false when the menu or its entry is not offered.
inline bool EditFromCommandMenu(TFormMehrspurEditor* Main, TMehrSpurControl* Timeline, TCustomCommand* C,
                                const QString& Menu) {
    return RunFromCommandMenu(Main, Timeline, C, Menu, QStringLiteral("Edit..."));
}

} // namespace marlith::test
