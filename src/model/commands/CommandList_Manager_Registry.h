#pragma once

// The command-class registry: turns a stored class ID back into a command
// class. It is a fixed, ordered table of the classes a project can hold and a
// second table of classes older projects may contain but that are never
// loaded. The table fixes order, IDs and names; each class's own unit binds
// its descriptor to its entry when it starts (RegisterCommandClass), so an
// entry yields a class once the unit that builds those commands exists.

#include "model/commands/CommandList_Manager_Class.h"

#include <QString>
#include <cstdint>

namespace marlith {

// One entry of the fixed tables.
struct TCommandClassTableEntry {
    const char* ClassName;
    int32_t CommandClass_GUID;
    const char* CommandName;
    const char* SpurControlClassName;
    const char* CommandSpurTypInfo;
};

// Both tables, in order.
int32_t RegisteredCommandClassTableCount();
const TCommandClassTableEntry& RegisteredCommandClassTableEntry(int32_t Index);
int32_t UnknownCommandClassTableCount();
const TCommandClassTableEntry& UnknownCommandClassTableEntry(int32_t Index);

// Empties both lists back to their tables (no class bound). Done once by the
// command-list unit's start-up.
void RegisterCommandClasses();
// Binds a class to its table entry (found by its class ID in either table).
// Refused and logged when the ID is in neither table, the class name differs
// from the entry's, or another class holds the entry.
bool RegisterCommandClass(TCommandClass ACommandClass);

// The first registered class with that ID, else DefaultClass. Classes of the
// unknown-commands table are never returned.
TCommandClass CommandClassFromID(int32_t ID, TCommandClass DefaultClass);
// The class a binary command record names, or null with a log line: the
// base class reads as itself, any other must be registered (records carry no
// length, so the fields of an unknown class could not be skipped).
TCommandClass BinaryRecordCommandClass(int32_t ClassID, int32_t GUID);
// Whether ID belongs to a class of either table (bound or not).
bool IsKnownCommandClassID(int32_t ID);

// Both lists in order, for the reader of old projects: the class bound to
// entry Index, nullptr while its unit has not bound it.
int32_t RegisteredCommandClassCount();
TCommandClass RegisteredCommandClass(int32_t Index);
int32_t UnknownCommandClassCount();
TCommandClass UnknownCommandClass(int32_t Index);

// "Screen" for the Quovanta object track, "Wave" for the wave track, "?" else.
QString GetTrackTypeName(TSpurControlClass ATrackControlClass);

// The command-list manager's log line (source "KTR Commandlist manager").
void CommandListManager_Log(const QString& AText, bool ToLogFile = true, bool RefreshNow = false);

} // namespace marlith
