#pragma once

// The records of scaling and dragging. While the operator scales a selection,
// the manager keeps the scale area and the factor (TScalerData) and every
// command being scaled remembers where it was when scaling began
// (TCommandScalerData, one chain per manager). While the operator drags,
// every command affected is in the manager's in-progress set with what
// happens to it (TCommandsInProgressObject).

#include "model/commands/CommandList_Manager_Command.h"

#include <cstdint>
#include <vector>

namespace marlith {

class TCommandListmanager;

// Which commands a scaling step maps: all of them; only those touching the
// initial area, the others moving with the side of the area they lie beyond;
// only those touching the area, the others staying.
enum TScalerMode : uint8_t { smScaleAll, smMoveOutside, smIgnoreOutside };

// The phase of a scaling step: check limits against unselected neighbours,
// check them against neighbours not in progress, or scale.
enum TScalerAction : uint8_t { saCheckSelected, saCheckCommandsInProgress, saScale };

// The scale area and factor of one manager.
class TScalerData {
public:
    explicit TScalerData(TCommandListmanager* aOwner) : Owner(aOwner) {}

    TCommandListmanager* Owner;
    int64_t Scaler_AreaStart_Init = 0;
    int64_t Scaler_AreaEnd_Init = 1;
    int64_t Scaler_LengthArea_Init = 1;
    int64_t Scaler_AreaStart = 0;
    int64_t Scaler_AreaEnd = 1;
    int64_t Scaler_LengthArea = 1;
    // The side being dragged is the start (else the end).
    bool Scaler_MoveAreaStart = false;
    // Current length / initial length.
    double Scaler_Factor = 1.0;
    // Without a usable factor no command is scaled.
    bool Scaler_FactorOK = false;
};

// Where one command was when scaling began. Creating one links it in at the
// head of the owner's manager's chain; freeing it unlinks it and clears the
// owner's reference when that still names it. Command classes may extend it
// (their CommandScalerDataClass creates the extension).
class TCommandScalerData {
public:
    explicit TCommandScalerData(TCustomCommand* aOwner);
    virtual ~TCommandScalerData();
    TCommandScalerData(const TCommandScalerData&) = delete;
    TCommandScalerData& operator=(const TCommandScalerData&) = delete;

    TCustomCommand* Owner;
    // The next object of the manager's chain.
    TCommandScalerData* Next = nullptr;
    // The command's effective start and end when scaling began.
    int64_t Init_StartPos = 0;
    int64_t Init_EndPos = 0;
    // Its neighbours and their limits then.
    TCommandCheckPositionData CheckPositionData;

private:
    friend class TCommandListmanager;
    TCommandListmanager* fManager = nullptr;
};

// The class of scaler data a command class creates (nullptr in the facts
// stands for TCommandScalerData itself).
struct TCommandScalerDataClassInfo {
    TCommandScalerData* (*Create)(TCustomCommand* aOwner);
};

// One command of the in-progress set. The manager creates, fills and frees
// these objects.
class TCommandsInProgressObject {
public:
    explicit TCommandsInProgressObject(TCustomCommand* aCommand) : Command(aCommand) {}

    TCustomCommand* Command;
    // The command whose move drives this one (nullptr when added by the
    // manager).
    TCustomCommand* ReferenceCommand = nullptr;
    TCommandsInProgressAction Action = cipaNull;
    // The actions the command was added with for search areas, oldest first
    // (stored for the track controls; the manager does not read them).
    std::vector<TCommandsInProgressAction> SearchArea;
    bool MoveAddressAllowed = false;
    TCommandCheckPositionData CheckPositionData;
};

} // namespace marlith
