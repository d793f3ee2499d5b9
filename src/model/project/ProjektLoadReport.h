#pragma once

// What the open of a project file could not bring into the project: the
// sections of commands and tracks that were missing or unreadable (a cut or
// damaged file), the kinds this program knows but does not load (D-VEX and
// DMX tracks and commands), and kinds it does not know at all. The open
// fills it; the main window tells the operator, and the save asks before a
// file it came from damaged is written over.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

namespace marlith {

struct TProjektLoadReport {
    // The file has no project header: the operator was asked whether to
    // read it anyway; Read tells the answer.
    bool NotAProject = false;
    bool Read = true;
    // The file ends in the middle of a line: it was cut while written or
    // copied.
    bool EndsMidLine = false;
    // The command count section is missing from a file that should have it.
    bool CommandListMissing = false;
    // A count larger than the file can hold (it was cut down to what fits).
    bool CountsRefused = false;

    int64_t CommandSlots = 0;
    int64_t CommandsLoaded = 0;
    // Command sections that could not be read, or that a cut took from the
    // file (a section missing elsewhere is a gap the save left for a deleted
    // command).
    int64_t CommandsLost = 0;
    int64_t TrackSlots = 0;
    int64_t TracksLoaded = 0;
    int64_t TracksLost = 0;
    // The names of the sections lost, in file order (the first ones).
    QStringList LostSections;
    int64_t LostSectionsTotal = 0;
    // Values that stand in the file but could not be read: the project has
    // their defaults instead ("Section: Item", the first ones).
    int64_t ValuesDamaged = 0;
    QStringList DamagedValues;

    // Kinds this program knows but does not load ("D-VEX", "DMX") with their
    // counts; commands of kinds it does not know (by their stored type) and
    // tracks it cannot show (a class it does not know, an address out of
    // the class's range).
    std::map<QString, int64_t> CommandsNotLoaded;
    std::map<QString, int64_t> TracksNotLoaded;
    int64_t CommandsOfUnknownKinds = 0;
    int64_t TracksOfUnknownKinds = 0;

    // Media files the project names that were not there and were found
    // under another name ("named -> found"): the project now uses them,
    // and it is marked modified.
    QStringList FilesFoundElsewhere;

    // The file's length ended before its last command: the open lengthened
    // the project from LengthAsStored to LengthenedTo (play positions) to
    // cover it, and the project is marked modified. 0 when it did not.
    int64_t LengthAsStored = 0;
    int64_t LengthenedTo = 0;

    static constexpr int MaxSectionsNamed = 8;

    void Clear() { *this = TProjektLoadReport(); }
    void SectionLost(const QString& Section);

    // Whether something the file should hold was lost: the file is damaged
    // (or was not a project), and saving over it needs the operator's word.
    bool Damaged() const;
    // Whether the file holds kinds that were not loaded.
    bool HasNotLoadedKinds() const;

    // The lines that say what was lost ("3 of 10 commands (sections
    // Command_7, ...)"), empty when nothing was.
    QString LostText() const;
    // What was not loaded: "2 D-VEX tracks and 5 D-VEX commands" and the
    // like; empty when nothing.
    QString NotLoadedText() const;
    // What the open found elsewhere: "2 media files were not where ...";
    // empty when nothing.
    QString FoundElsewhereText() const;
};

// The kind name of a D-VEX or DMX track class name ("TDVEXSpurControl" ->
// "D-VEX"); empty for every other name.
QString NotLoadedTrackKind(const QString& TrackClassName);

} // namespace marlith
