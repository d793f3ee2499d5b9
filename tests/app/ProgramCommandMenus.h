#pragma once

// What the program tests of the command editors share: a command of the
// open project by its GUID, and "Edit..." of the menu that a right click on
// a command's track opens, run on the command as a click leaves it
// (selected and current).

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

// Runs "Edit..." of the command menu Menu for C on the timeline's first
// track; false when the menu or its entry is not offered.
inline bool EditFromCommandMenu(TFormMehrspurEditor* Main, TMehrSpurControl* Timeline, TCustomCommand* C,
                                const QString& Menu) {
    TCommandListmanager* m = Timeline->MehrSpurProjekt()->CommandListManager();
    m->UnSelectAll();
    C->SetSelected(true);
    m->SetActualCommand(C);
    TCustomSpurControl* track = Timeline->Tracks(0);
    EXPECT_NE(track, nullptr);
    if (!track || !Main->PopupMenus().Popup(QStringLiteral("Command"), track, track->mapToGlobal(QPoint(20, 20))))
        return false;
    QAction* edit = Main->PopupMenus().Entry(Menu, QStringLiteral("Edit..."));
    EXPECT_NE(edit, nullptr);
    if (!edit || !TProgramHarness::RunUntil([&] { return edit->isEnabled(); }, 5000))
        return false;
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    edit->trigger();
    return true;
}

} // namespace marlith::test
