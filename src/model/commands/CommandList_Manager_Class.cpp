#include "model/commands/CommandList_Manager_Class.h"

#include "model/commands/CommandList_Manager_Command.h"

namespace marlith {

TCommandClassInfo::TCommandClassInfo(const char* AClassName, TCommandClass AParent,
                                     const TCommandClassFacts& AFacts, TCommandFactory AFactory,
                                     bool AReadsBaseRecordOnly)
    : fClassName(AClassName), fParent(AParent), fFacts(AFacts), fFactory(AFactory),
      fSubTrackCell(AFacts.HasSubTrackCell ? AFacts.SubTrackNr : -1), fReadsBaseRecordOnly(AReadsBaseRecordOnly) {}

TCustomCommand* TCommandClassInfo::Create(TCommandListmanager* AOwner) const {
    if (!fFactory)
        return nullptr;
    TCustomCommand* command = fFactory(TCommandCreateArgs(this, AOwner));
    if (command)
        command->AfterCreate();
    if (command && AOwner)
        command->AttachToOwner();
    return command;
}

bool TCommandClassInfo::InheritsFrom(TCommandClass AClass) const {
    if (!AClass)
        return false;
    for (TCommandClass c = this; c; c = c->fParent)
        if (c == AClass)
            return true;
    return false;
}

TSpurControlClass TCommandClassInfo::SpurControlClass() const {
    return fFacts.SpurControlClass ? fFacts.SpurControlClass : CustomSpurControlClass();
}

TCommandClass TCommandClassInfo::PaintAfterPaintCommandClass() const {
    return fFacts.PaintAfterPaintCommandClass ? fFacts.PaintAfterPaintCommandClass : TCustomCommand::Class();
}

TCommandClass TCommandClassInfo::MoveDauerAndStartZeitCommandClass() const {
    return fFacts.MoveDauerAndStartZeitCommandClass ? fFacts.MoveDauerAndStartZeitCommandClass : this;
}

int32_t CommandClassID(TCommandClass ACommandClass) {
    return ACommandClass ? ACommandClass->CommandClass_GUID() : -1;
}

} // namespace marlith
