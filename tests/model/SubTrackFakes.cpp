/*
 * Builds the class records of the five set-value fakes. A Class() call returns the address of a
 * function-local static, so the record is built on the first call and later calls give the same
 * pointer. Derive takes the parent's record as an argument, which means the parent is built first,
 * and the lambda then fills in the facts of the class itself.
 */
#include "SubTrackFakes.h"

namespace marlith::test {

TCommandClass TFakeSetValue3::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeSetValue3>(
        "TFakeSetValue3", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 701;
            F.CommandName = "Colour:RGB";
            F.MAXAddress = 3;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

TCommandClass TFakeSetValue1::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeSetValue1>(
        "TFakeSetValue1", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 702;
            F.CommandName = "Level";
            F.MAXAddress = 3;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

TCommandClass TFakeAngleValue::Class() {
    // The parent is the one-value fake, not the common base. The lambda sets just an id and a name
    // of its own.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeAngleValue>(
        "TFakeAngleValue", TFakeSetValue1::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 703;
            F.CommandName = "Angle";
        });
    return &Info;
}

TCommandClass TFakeFromPrevValue::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeFromPrevValue>(
        "TFakeFromPrevValue", TFakeSetValue1::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 704;
            F.CommandName = "Ramp";
            // This flag is what sets the class apart from its parent in the record; the header
            // adds no override for it.
            F.CommandType_AlwaysFadeFromPrev = true;
        });
    return &Info;
}

TCommandClass TFakeSetValue70::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeSetValue70>(
        "TFakeSetValue70", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 705;
            F.CommandName = "Many";
            F.MAXAddress = 3;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

} // namespace marlith::test
