#pragma once

// The command menu from which editors pick a remote command to insert into a
// text: one submenu per command group, each item numbered, with its keyword
// and its description as hint.

#include <functional>

class QMenu;

namespace marlith {

class TZRL_RemoteCommand_CustomCommand;
class TZRL_RemoteCommands_Manager;

// "- CANCEL / EXIT -" first, then every command of the manager in list order:
// (number) ". " caption " (" keyword ")" in the submenu of its group (the
// caption up to and including its first ":"), or at the top without a group.
// OnChosen receives the clicked command.
void FillRemoteCommandsSelectorMenu(QMenu& Menu, TZRL_RemoteCommands_Manager& Manager,
                                    const std::function<void(TZRL_RemoteCommand_CustomCommand*)>& OnChosen);

// Shows the menu at the mouse and waits until it closes; the chosen command or
// nullptr when it was cancelled.
TZRL_RemoteCommand_CustomCommand* ShowRemoteCommandsSelector(TZRL_RemoteCommands_Manager& Manager);

// Installs the menu as the interpreter's command selector (and removes it).
void Initialize_ZRL_RemoteCommands_Selector();
void Finalize_ZRL_RemoteCommands_Selector();

} // namespace marlith
