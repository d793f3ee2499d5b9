#pragma once

// Command classes. Every command class has one descriptor: its name, its
// parent class, the facts that describe the class (class ID, track class,
// address range, channels, ...) and a factory (the virtual constructor). A
// command points to the descriptor of its class; the class registry keeps
// descriptors by class ID.
//
// A concrete command class looks like this:
//
//   class TFooCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
//   public:
//       using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
//       static TCommandClass Class();
//   };
//
//   TCommandClass TFooCommand::Class() {
//       static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFooCommand>(
//           "TFooCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
//           [](TCommandClassFacts& F) { F.CommandClass_GUID = 77; F.CommandName = "Foo"; });
//       return &Info;
//   }
//
// Commands are created through their class: `TFooCommand::Class()->Create(Manager)`
// or `NewCommand<TFooCommand>(Manager)`; the constructor only sets fields and
// the creation then links the command into its manager.

#include "model/commands/ShowModel_Interfaces.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <type_traits>

namespace marlith {

class TCustomCommand;
class TCommandListmanager;
class TCommandClassInfo;
class TZRLFileStream;
using TCommandClass = const TCommandClassInfo*;

// Whether the binary record of class T holds only the base fields: neither T
// nor a class between it and TCustomCommand reads fields of its own (an
// override that cannot be named from here counts as one).
template <class T, class = void> struct TCommandReadsBaseRecordOnly : std::false_type {};
template <class T>
struct TCommandReadsBaseRecordOnly<
    T, std::enable_if_t<std::is_same_v<decltype(&T::BinaryReadData), bool (TCustomCommand::*)(TZRLFileStream&)>>>
    : std::true_type {};

// Classes of other units that the facts name; nullptr stands for the base
// class of each (`TCustom_Device`, `TCommandScalerData`).
struct TDeviceControlClassInfo;
struct TCommandScalerDataClassInfo;

// The facts of a command class. The defaults are the answers of the base
// class `TCustomCommand`; a derived class starts from its parent's facts.
struct TCommandClassFacts {
    // The numeric class ID under which commands are stored and registered;
    // -1 for classes that are never stored.
    int32_t CommandClass_GUID = -1;
    const char* CommandName = "CustomCommand";
    const char* CommandSpurTypInfo = "Custom-track";
    // The class of track that shows the commands (nullptr: `TCustomSpurControl`).
    TSpurControlClass SpurControlClass = nullptr;
    // Every command of the class stretches up to the next one.
    bool CommandType_AlwaysStretchToNext = false;
    bool CommandType_AlwaysFadeFromPrev = false;
    const TDeviceControlClassInfo* DeviceControlClass = nullptr;
    // Commands have a channel; each list keeps one sub-list per channel.
    bool UsesChannels = false;
    int32_t Channel_MAX = 100;
    // The sub-track number the class starts with; classes shown in a
    // sub-track own a cell that start-up numbers (SetSubTrackNr).
    int32_t SubTrackNr = -1;
    bool HasSubTrackCell = false;
    int32_t MINAddress = 0;
    int32_t MAXAddress = 0;
    // For classes whose highest address is known only at run time (the
    // number of devices); it overrides MAXAddress when set.
    int32_t (*MAXAddressProc)() = nullptr;
    // The duration is always 0 and never stretched.
    bool Dauer_IsFixed = false;
    // The class whose commands draw the in-progress marker (nullptr:
    // `TCustomCommand`).
    TCommandClass PaintAfterPaintCommandClass = nullptr;
    // Selected commands of a class derived from this one move along when one
    // is dragged (nullptr: the class itself).
    TCommandClass MoveDauerAndStartZeitCommandClass = nullptr;
    int32_t ZeichenEbenen = 0;
    int32_t ZeichenEbenenMin = 0;
    // The class whose parameters this one can take over.
    TCommandClass CompatibleParamsCommandClass = nullptr;
    // A command may reach into the next one: limits use the next command's
    // end instead of its start.
    bool CanCrossfade = false;
    const TCommandScalerDataClassInfo* CommandScalerDataClass = nullptr;
    bool CommandScalesPartial = true;
    // The class whose command list holds the commands (nullptr: the class
    // itself); a class sharing its parent's list names the parent.
    TCommandClass ListCommandClass = nullptr;
};

// The arguments every command constructor passes up to `TCustomCommand`.
// Only a class descriptor makes them, so commands come into being only
// through their class.
class TCommandCreateArgs {
public:
    TCommandClass Class() const { return fClass; }
    TCommandListmanager* Owner() const { return fOwner; }

private:
    friend class TCommandClassInfo;
    TCommandCreateArgs(TCommandClass AClass, TCommandListmanager* AOwner) : fClass(AClass), fOwner(AOwner) {}
    TCommandClass fClass;
    TCommandListmanager* fOwner;
};

using TCommandFactory = TCustomCommand* (*)(const TCommandCreateArgs& Args);

template <class T> TCustomCommand* CommandFactoryOf(const TCommandCreateArgs& Args) {
    return new T(Args);
}

class TCommandClassInfo {
public:
    TCommandClassInfo(const char* AClassName, TCommandClass AParent, const TCommandClassFacts& AFacts,
                      TCommandFactory AFactory, bool AReadsBaseRecordOnly = false);
    TCommandClassInfo(const TCommandClassInfo&) = delete;
    TCommandClassInfo& operator=(const TCommandClassInfo&) = delete;

    // A descriptor of class T: the parent's facts changed by Adjust.
    template <class T, class F>
    static TCommandClassInfo Derive(const char* AClassName, TCommandClass AParent, F Adjust) {
        TCommandClassFacts facts = AParent->Facts();
        Adjust(facts);
        return TCommandClassInfo(AClassName, AParent, facts, &CommandFactoryOf<T>,
                                 TCommandReadsBaseRecordOnly<T>::value);
    }

    // The virtual constructor: creates a command of this class and, with an
    // owner, links it into the owner (the chain of all
    // commands, the manager's flags and the current undo list).
    TCustomCommand* Create(TCommandListmanager* AOwner) const;

    QString ClassName() const { return QString::fromLatin1(fClassName); }
    const char* ClassNameChars() const { return fClassName; }
    TCommandClass ClassParent() const { return fParent; }
    bool InheritsFrom(TCommandClass AClass) const;
    const TCommandClassFacts& Facts() const { return fFacts; }

    // The facts under the names the commands use.
    int32_t CommandClass_GUID() const { return fFacts.CommandClass_GUID; }
    QString CommandName() const { return QString::fromUtf8(fFacts.CommandName); }
    QString CommandSpurTypInfo() const { return QString::fromUtf8(fFacts.CommandSpurTypInfo); }
    TSpurControlClass SpurControlClass() const;
    bool CommandType_AlwaysStretchToNext() const { return fFacts.CommandType_AlwaysStretchToNext; }
    bool CommandType_AlwaysFadeFromPrev() const { return fFacts.CommandType_AlwaysFadeFromPrev; }
    const TDeviceControlClassInfo* DeviceControlClass() const { return fFacts.DeviceControlClass; }
    bool UsesChannels() const { return fFacts.UsesChannels; }
    int32_t Channel_MAX() const { return fFacts.Channel_MAX; }
    int32_t SubTrackNr() const { return fSubTrackCell.load(std::memory_order_relaxed); }
    bool HasSubTrackCell() const { return fFacts.HasSubTrackCell; }
    // Stores the class's sub-track number; a class without a cell keeps -1.
    void SetSubTrackNr(int32_t Value) const {
        if (fFacts.HasSubTrackCell)
            fSubTrackCell.store(Value, std::memory_order_relaxed);
    }
    int32_t MINAddress() const { return fFacts.MINAddress; }
    int32_t MAXAddress() const { return fFacts.MAXAddressProc ? fFacts.MAXAddressProc() : fFacts.MAXAddress; }
    bool Dauer_IsFixed() const { return fFacts.Dauer_IsFixed; }
    TCommandClass CommandClass() const { return this; }
    // The class of the command list the commands are filed in.
    TCommandClass ListCommandClass() const { return fFacts.ListCommandClass ? fFacts.ListCommandClass : this; }
    TCommandClass PaintAfterPaintCommandClass() const;
    TCommandClass MoveDauerAndStartZeitCommandClass() const;
    int32_t ZeichenEbenen() const { return fFacts.ZeichenEbenen; }
    int32_t ZeichenEbenenMin() const { return fFacts.ZeichenEbenenMin; }
    TCommandClass CompatibleParamsCommandClass() const { return fFacts.CompatibleParamsCommandClass; }
    bool CanCrossfade() const { return fFacts.CanCrossfade; }
    const TCommandScalerDataClassInfo* CommandScalerDataClass() const {
        return fFacts.CommandScalerDataClass;
    }
    bool CommandScalesPartial() const { return fFacts.CommandScalesPartial; }
    // The class's binary record holds only the base fields (known for
    // classes made by Derive; false for others).
    bool ReadsBaseRecordOnly() const { return fReadsBaseRecordOnly; }

private:
    const char* fClassName;
    TCommandClass fParent;
    TCommandClassFacts fFacts;
    TCommandFactory fFactory;
    mutable std::atomic<int32_t> fSubTrackCell;
    bool fReadsBaseRecordOnly;
};

// Creates a command of class T with AOwner.
template <class T> T* NewCommand(TCommandListmanager* AOwner) {
    return static_cast<T*>(T::Class()->Create(AOwner));
}

// The numeric class ID of a class (-1 for nullptr).
int32_t CommandClassID(TCommandClass ACommandClass);

} // namespace marlith
