// The Quovanta command bases: class facts, the reference load command
// search, conversions of older project files and the values at the locator.

#include "scene/Quovanta_Commands.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/editing/CommandList_Manager_ScalerData.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/SpurPaintResources.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <QPainter>
#include <QPolygon>
#include <atomic>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// Supplies the shared behaviour of the Quovanta command bases: class facts, value names, stepping,
// file conversion, the search for the load command a command belongs to, painting and hit tests.
// Class facts are statics linked to their parents, and the InheritsFrom tests here walk those
// links. The search reads the manager's command lists under an access guard and also decides
// whether a command may move to another address. Values at the locator come from a replaceable
// hooks object, held in this atomic pointer. Painting and hit tests share the sub-track geometry,
// so a change to one usually needs the same change in the other.
std::atomic<TQuovantaCommandHooks*> InstalledHooks{nullptr};

// 10 ms: how long after the end of a load command a command still belongs
// to it.
constexpr int64_t LoadCommandEndTolerance = 100000;

// The margin absorbs rounding of a version read from text: 4.9699999 does not count as below 4.97,
// while 4.96 does.
bool QuovantaVersionBelow(double Version, double Threshold) {
    return Version < Threshold - 1e-6;
}

} // namespace

// Converts samples at 48 kHz to units of 100 ns: 48000 samples give 10000000, and 1 sample gives
// 208 because the division truncates. The 128-bit product is needed since a 64-bit one would
// overflow from about 922 billion samples on.
int64_t TQuovantaCommandHooks::SampleToPosition(int64_t Samples) {
    return int64_t(__int128(Samples) * 10000000 / 48000);
}

// Falls back to a default object while nothing is installed, so callers can use the reference
// without a null test.
TQuovantaCommandHooks& QuovantaCommandHooks() {
    static TQuovantaCommandHooks defaults;
    TQuovantaCommandHooks* h = InstalledHooks.load();
    return h ? *h : defaults;
}

// Only the pointer is stored and ownership stays with the caller. The object has to outlive its
// installation and any reference handed out before; passing null brings the defaults back.
void SetQuovantaCommandHooks(TQuovantaCommandHooks* Hooks) {
    InstalledHooks.store(Hooks);
}

TSpurControlClass QuovantaGlobalSpurControlClass() {
    // The address of this static is the identity of the track class. LoadActualDataFromLocatorPos
    // compares it directly, so there must be one object per class.
    static const TSpurControlClassFacts Info("TQuovantaGlobalSpurControl", CustomSubTracksSpurControlClass(),
                                             0, 0, "Quovanta-global");
    return &Info;
}

TSpurControlClass QuovantaObjectSpurControlClass() {
    static const TSpurControlClassFacts Info("TQuovantaObjectSpurControl", CustomSubTracksSpurControlClass(),
                                             0, QuovantaObjectAddress_MAX, "Screen");
    return &Info;
}

// Accepts classes derived from either track class as well. A null view, or a view without a class,
// is no Quovanta track.
bool IsQuovantaTrack(const TSpurControlView* SpurControl) {
    if (!SpurControl || !SpurControl->SpurControlClass())
        return false;
    const TSpurControlClass c = SpurControl->SpurControlClass();
    return c->InheritsFrom(QuovantaObjectSpurControlClass()) ||
           c->InheritsFrom(QuovantaGlobalSpurControlClass());
}

void QuovantaTrack_Log(const QString& Text) {
    LogMessage(Text, true, QStringLiteral("quovanta track"), false);
}

// ---------------------------------------------------------------------------
// Class facts

TCommandClass TQuovantaCustomFadeValuesCommand::Class() {
    // The parent's Class() is evaluated inside this initialiser, so the parent's facts are
    // complete before the derived ones are built. The lambda sets the facts that start at this
    // level; most bases below pass an empty one and set nothing of their own.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomFadeValuesCommand>(
        "TQuovantaCustomFadeValuesCommand", TCustomSubTrackFadeValuesCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = -1;
            F.CommandSpurTypInfo = "quovanta-track";
            F.SpurControlClass = QuovantaObjectSpurControlClass();
            F.MINAddress = 0;
            F.MAXAddress = QuovantaObjectAddress_MAX;
        });
    return &Info;
}

TCommandClass TQuovantaCustomFadeColorValueCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomFadeColorValueCommand>(
        "TQuovantaCustomFadeColorValueCommand", TQuovantaCustomFadeValuesCommand::Class(),
        [](TCommandClassFacts&) {});
    return &Info;
}

TCommandClass TQuovantaCustomFadePositionCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomFadePositionCommand>(
        "TQuovantaCustomFadePositionCommand", TQuovantaCustomFadeValuesCommand::Class(),
        [](TCommandClassFacts&) {});
    return &Info;
}

TCommandClass TQuovantaCustomFadeScaleCommand::Class() {
    // Scale hangs below position in the class facts, so an InheritsFrom test against the position
    // base is also true for scale commands. Code that has to tell them apart must test for scale
    // first.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomFadeScaleCommand>(
        "TQuovantaCustomFadeScaleCommand", TQuovantaCustomFadePositionCommand::Class(),
        [](TCommandClassFacts&) {});
    return &Info;
}

TCommandClass TQuovantaCustomFadeRotationCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomFadeRotationCommand>(
        "TQuovantaCustomFadeRotationCommand", TQuovantaCustomFadeValuesCommand::Class(),
        [](TCommandClassFacts&) {});
    return &Info;
}

TCommandClass TQuovantaCustomSetParametersCommand::Class() {
    // Besides the root base, this is the one class here whose lambda sets a fact.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomSetParametersCommand>(
        "TQuovantaCustomSetParametersCommand", TQuovantaCustomFadeValuesCommand::Class(),
        [](TCommandClassFacts& F) { F.Dauer_IsFixed = true; });
    return &Info;
}

TCommandClass TQuovantaCustomLoadObjectCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomLoadObjectCommand>(
        "TQuovantaCustomLoadObjectCommand", TQuovantaCustomFadeValuesCommand::Class(),
        [](TCommandClassFacts&) {});
    return &Info;
}

// ---------------------------------------------------------------------------
// Value tables of the bases

QString TQuovantaCustomFadeColorValueCommand::Value_Names(int32_t Index) const {
    // Indexes beyond the four colour channels go to the base class, which decides on their names.
    switch (Index) {
    case 0:
        return QStringLiteral("Red");
    case 1:
        return QStringLiteral("Green");
    case 2:
        return QStringLiteral("Blue");
    case 3:
        return QStringLiteral("Alpha");
    default:
        return TQuovantaCustomFadeValuesCommand::Value_Names(Index);
    }
}

namespace {
// An empty result means that the index is not an axis. The position and rotation bases use that as
// the signal to ask their own base class.
QString XYZName(int32_t Index) {
    switch (Index) {
    case 0:
        return QStringLiteral("X");
    case 1:
        return QStringLiteral("Y");
    case 2:
        return QStringLiteral("Z");
    default:
        return QString();
    }
}
} // namespace

QString TQuovantaCustomFadePositionCommand::Value_Names(int32_t Index) const {
    const QString n = XYZName(Index);
    return n.isEmpty() ? TQuovantaCustomFadeValuesCommand::Value_Names(Index) : n;
}

QString TQuovantaCustomFadeRotationCommand::Value_Names(int32_t Index) const {
    const QString n = XYZName(Index);
    return n.isEmpty() ? TQuovantaCustomFadeValuesCommand::Value_Names(Index) : n;
}

// Moves a value by a number of steps, snaps it to the default where that applies and clamps it to
// the allowed range. An index outside the value table leaves ResultValue untouched.
void TQuovantaCustomFadeRotationCommand::Add_Value(float& ResultValue, int32_t Steps, int32_t Index) {
    if (Index < 0 || Index >= Num_Values())
        return;
    double step = AddValue();
    // Fine mode scales the step itself, so the snapping window around the default, which is built
    // from the same step, shrinks with it.
    if (ShowModelServices().SwapYFineModeChecked())
        if (TGlobalMediaManager* media = GlobalMediaManager())
            step *= media->GetYFine_Multiplikator();
    float value = float(double(ResultValue) + Steps * step);
    const float def = DefaultValue(Index);
    TCommandListmanager* m = ParentCommandListManager();
    // With exactly one command selected, a result less than one step away from the default lands
    // on it. With default 0 and step 1, going one step down from 1.4 gives 0.4 and ends at 0. The
    // bounds are exclusive, so a full step from the default leaves it again. With several commands
    // selected no snapping takes place, and their distances from each other survive unless the
    // limits cut them.
    if (m && m->SelectedCommandsCount() == 1 && double(def) - step < double(value) &&
        double(value) < double(def) + step)
        value = def;
    // Clamping follows the snap, so the limits have the last word even over the default.
    if (value > MaxValue(Index))
        value = MaxValue(Index);
    else if (value < MinValue(Index))
        value = MinValue(Index);
    ResultValue = value;
}

// ---------------------------------------------------------------------------
// Older project files

bool TQuovantaCustomFadeValuesCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // The base class reads the stored values first, because the conversions below rewrite them in
    // place. If reading fails, nothing is converted.
    if (!TCustomSubTrackFadeValuesCommand::LoadData(ZielDatei, Section))
        return false;
    const double version = ZielDatei.Version_Merker;
    const TCommandClass c = CommandClass();
    if (QuovantaVersionBelow(version, 4.97) &&
        c->InheritsFrom(TQuovantaSceneCameraFadePositionCommand::Class()))
        // The camera used to stand 2 units in front of the default camera.
        SetValue(2, GetValue(2) + QuovantaDefaultCameraZ + 2.0f);
    // The two version tests are independent, and a file below 4.01 passes both. Within this block
    // the chain of else branches applies at most one conversion to a command, so no value is
    // negated twice.
    if (QuovantaVersionBelow(version, 4.01)) {
        // Rotations turned the other way, and the modifier scale was the
        // reciprocal.
        const auto negate = [this](int32_t Index) { SetValue(Index, -GetValue(Index)); };
        // Which axes turn depends on the class: two for a light, one for mask coordinates and
        // modifiers, all three for an object.
        if (c->InheritsFrom(TQuovantaLightFadeRotationCommand::Class())) {
            negate(0);
            negate(1);
        } else if (c->InheritsFrom(TQuovantaMaskCoordsFadeRotationCommand::Class())) {
            negate(0);
        } else if (c->InheritsFrom(TQuovantaModifierFadeRotationCommand::Class())) {
            negate(0);
        } else if (c->InheritsFrom(TQuovantaObjectFadeRotationCommand::Class())) {
            negate(0);
            negate(1);
            negate(2);
        } else if (c->InheritsFrom(TQuovantaModifierFadeScaleCommand::Class())) {
            for (int32_t i = 0; i < 2; ++i) {
                const float v = GetValue(i);
                // Inverts the first two values: 4 becomes 0.25 and 0.5 becomes 2. A stored 0 has
                // no reciprocal, so a very large scale stands in for it and the value stays
                // finite.
                SetValue(i, v == 0.0f ? 1000000.0f : 1.0f / v);
            }
        } else if (c->InheritsFrom(TQuovantaModifierFadePositionCommand::Class())) {
            negate(0);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Values at the locator

void TQuovantaCustomFadeValuesCommand::LoadActualDataFromLocatorPos() {
    // The base class runs first, and its result stands whenever one of the exits below is taken.
    TCustomSubTrackFadeValuesCommand::LoadActualDataFromLocatorPos();
    const int32_t n = Num_Values();
    // The buffer below has room for FadeValuesMAX entries, so a larger count must not reach the
    // hook.
    if (n <= 0 || n > FadeValuesMAX)
        return;
    // The buffer starts uninitialised. It is read only after the hook reports success, so an
    // implementation that returns true must have written all n entries.
    float values[FadeValuesMAX];
    // Commands of the global track are asked for at address 0, whatever their own address says.
    const int32_t address = SpurControlClass() == QuovantaGlobalSpurControlClass() ? 0 : Address();
    if (!QuovantaCommandHooks().CurrentDeviceValues(CommandClass(), address, values, n))
        return;
    for (int32_t i = 0; i < n; ++i)
        SetValue(i, values[i]);
}

// ---------------------------------------------------------------------------
// The reference load command

bool TQuovantaCustomFadeValuesCommand::FindReferenceLoadObjectCommand(
    TQuovantaObjectLoadObjectCommand*& BaseCommand, int32_t SearchAddress, bool AllowSearch,
    bool CheckForHasData, int32_t AddressDiff, int32_t ConnectionDiff, bool* FoundDirect) {
    // Cleared before any exit, so a false result always comes with a null pointer.
    BaseCommand = nullptr;
    try {
        // This has to be noted before SearchAddress is overwritten. A negative address means the
        // command's own one and permits a hit there, whereas naming the own address explicitly
        // does not. For a command at address 5, -1 tries address 5, while 5 itself makes that try
        // come back empty.
        const bool ownAddressAllowed = SearchAddress < 0;
        if (SearchAddress < 0 || SearchAddress > MAXAddress())
            SearchAddress = Address();
        TCommandListmanager* m = ParentCommandListManager();
        if (!m)
            return false;
        // The lists are brought up to date first: that takes exclusive
        // access of its own.
        m->UpdateLists(false, false);
        // The guard lives until the try block is left, so every lookup below runs under it. It
        // must not be created before UpdateLists, which needs its own access. A refused access
        // looks to the caller like nothing found.
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return false;
        const TCommandClass loadClass = TQuovantaObjectLoadObjectCommand::Class();
        // The outward search is bounded by the address range of the load class, not by that of
        // this command's class.
        const int32_t maxAddress = loadClass->MAXAddress();
        const bool isLoadCommand = CommandClass()->InheritsFrom(loadClass);
        const int64_t start = StartZeit();
        const int64_t end = MaxPosition();

        // Looks at one address and returns the load command there that covers this command in
        // time, or null. It settles on a single candidate per address; if that one fails a test,
        // no other load command at the address is considered.
        const auto tryAt = [&](int32_t At) -> TQuovantaObjectLoadObjectCommand* {
            if (At == Address() && !ownAddressAllowed)
                return nullptr;
            TCommandList* list = m->GetCommandList(loadClass, At, false);
            if (!list || list->GetCommandCount() == 0)
                return nullptr;
            int32_t index = list->IndexOfFirstCommandBehindPosition(start, -1, -1);
            auto* candidate = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(index));
            if (!candidate)
                return nullptr;
            // The lookup can land on a load command that starts after this one. The load command
            // before it is then the one that may still be running, so the index goes back by one,
            // and the neighbour tests below work from the corrected index.
            if (candidate->StartZeit() > start) {
                --index;
                candidate = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(index));
                if (!candidate)
                    return nullptr;
            }
            // The candidate must start no later than this command ends, and may have ended up to
            // 10 ms before this command starts. With a load command ending at 50000000, a start at
            // 50100000 still belongs to it and 50100001 does not.
            if (candidate->StartZeit() > end || candidate->MaxPosition() + LoadCommandEndTolerance < start)
                return nullptr;
            if (!isLoadCommand && candidate != this) {
                // A command reaching into a neighbouring load command
                // belongs to none.
                if (TCustomCommand* prev = list->GetCommand(index - 1); prev && start < prev->MaxPosition())
                    return nullptr;
                // Touching is allowed: if the next load command starts at 80000000, a command
                // ending exactly there keeps its candidate, and one ending at 80000001 loses it.
                // Load commands skip both neighbour tests.
                if (TCustomCommand* next = list->GetCommand(index + 1); next && end > next->StartZeit())
                    return nullptr;
            }
            if (CheckForHasData && !candidate->HasVisibleDataToDraw())
                return nullptr;
            return candidate;
        };
        // Reports whether the load command found is itself selected, or in progress without
        // permission to change its address. The exits before the first try do not write the flag,
        // so a caller has to initialise it.
        const auto direct = [&](TQuovantaObjectLoadObjectCommand* Found) {
            if (!FoundDirect)
                return;
            TCommandsInProgressObject* p = Found ? Found->CommandInProgressObject() : nullptr;
            *FoundDirect = Found && (Found->Selected() || (p && !p->MoveAddressAllowed));
        };

        const int32_t origin = SearchAddress;
        // The outward order: origin - 1, origin + 1, origin - 2, ...;
        // addresses outside the range are passed over without using a try.
        int32_t step = 1;
        bool below = true;
        const auto nextOutward = [&](int32_t& At) {
            // The two sides alternate, and the step grows after the upper one. From origin 3 with
            // a highest address of 5 the order is 2, 4, 1, 5, 0; address 6 and everything further
            // out is passed over until the step limit ends the search.
            while (step <= maxAddress + 1) {
                const int32_t candidate = below ? origin - step : origin + step;
                if (!below)
                    ++step;
                below = !below;
                if (candidate >= 0 && candidate <= maxAddress) {
                    At = candidate;
                    return true;
                }
            }
            return false;
        };
        int32_t tries = 0;
        int32_t at = origin;
        while (true) {
            TQuovantaObjectLoadObjectCommand* found = tryAt(at);
            ++tries;
            // The first try always sets the flag, to false when nothing was found. A later hit
            // changes it only at one of two related addresses: for a command at 7 with
            // ConnectionDiff 2 and AddressDiff 3 these are 9 and 6. A hit elsewhere leaves the
            // answer of the first try.
            if (tries == 1)
                direct(found);
            else if (found && (found->Address() == Address() + ConnectionDiff ||
                               found->Address() == Address() + ConnectionDiff - AddressDiff))
                direct(found);
            if (found) {
                BaseCommand = found;
                return true;
            }
            if (!AllowSearch || tries >= maxAddress)
                return false;
            // A given AddressDiff replaces the outward search. From origin 4 with a difference of
            // 3, only 4 and then 7 are tried, and a moved address outside the range ends the
            // search at once.
            if (AddressDiff != 0) {
                // One further try at the moved address, and no more.
                if (tries > 1)
                    return false;
                at = origin + AddressDiff;
                if (at < 0 || at > maxAddress)
                    return false;
                continue;
            }
            if (!nextOutward(at))
                return false;
        }
    } catch (const std::exception& e) {
        // A standard exception is logged and turned into nothing found, so it does not travel into
        // callers such as the move check.
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomFadeValuesCommand(Address[") +
                          QString::number(Address()) + QStringLiteral("]). exception: ") +
                          QString::fromUtf8(e.what()));
        BaseCommand = nullptr;
        return false;
    }
}

// Finds a command of the wanted class that overlaps BaseCommand in time at the same address.
// Unlike the search above, it reads the lists as they stand and does not update them first.
bool TQuovantaCustomFadeValuesCommand::FindCommandBelowLoadObjectCommand(TCustomCommand* BaseCommand,
                                                                         TCommandClass SearchCommandClass,
                                                                         TCustomCommand*& FoundCommand) {
    FoundCommand = nullptr;
    if (!BaseCommand || !SearchCommandClass)
        return false;
    try {
        TCommandListmanager* m = ParentCommandListManager();
        if (!m)
            return false;
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return false;
        TCommandList* list = m->GetCommandList(SearchCommandClass, BaseCommand->Address(), false);
        if (!list)
            return false;
        // Only the one command that the lookup yields for the start of BaseCommand is examined;
        // the test below confirms that it really overlaps.
        TCustomCommand* c =
            list->GetCommand(list->IndexOfLastCommandInPosition(BaseCommand->StartZeit(), -1));
        // Both comparisons are strict, so commands that merely touch do not overlap. For a base
        // from 10 s to 20 s, a command from 5 s to 10 s is turned down.
        if (c && c->CommandClass()->InheritsFrom(SearchCommandClass) &&
            c->StartZeit() < BaseCommand->MaxPosition() && c->MaxPosition() > BaseCommand->StartZeit())
            FoundCommand = c;
        return FoundCommand != nullptr;
    } catch (const std::exception& e) {
        QuovantaTrack_Log(
            QStringLiteral("TQuovantaCustomFadeValuesCommand(Address[") + QString::number(Address()) +
            QStringLiteral("]).FindCommandBelowLoadObjectCommand exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TQuovantaCustomFadeValuesCommand::CheckMoveAddressDeltaY(int32_t& DeltaY,
                                                              bool TrueCommandsInProgress_FalseSelected) {
    // The base class may already change DeltaY, so the target address is worked out from its
    // result.
    TCustomSubTrackFadeValuesCommand::CheckMoveAddressDeltaY(DeltaY, TrueCommandsInProgress_FalseSelected);
    try {
        TQuovantaObjectLoadObjectCommand* load = nullptr;
        // Only the target address is tried. With DeltaY at 0 the target is the command's own
        // address, which the search refuses when it is named explicitly, so a command that stays
        // put is left alone here.
        if (!FindReferenceLoadObjectCommand(load, Address() + DeltaY, false, false, 0, 0, nullptr))
            return;
        // A load command there covers this command: the move stays unless
        // that load command moves along.
        const bool movesToo =
            TrueCommandsInProgress_FalseSelected
                ? load->CommandInProgressObject() && load->CommandInProgressObject()->MoveAddressAllowed
                : load->Selected();
        if (!movesToo)
            DeltaY = 0;
    } catch (const std::exception& e) {
        QuovantaTrack_Log(
            QStringLiteral("TQuovantaCustomFadeValuesCommand(Address[") + QString::number(Address()) +
            QStringLiteral("]).CheckMoveAddressDeltaY exception: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Drawing and hit tests

namespace {

// The lowest byte is red: 0x0000FF gives pure red, and 0xFF8000 gives red 0, green 128, blue 255.
QColor PaintColor(uint32_t BGR) {
    return QColor(int(BGR & 0xFF), int((BGR >> 8) & 0xFF), int((BGR >> 16) & 0xFF));
}

bool OnTrackOfClass(const TSpurControlView* SpurControl, TSpurControlClass Class) {
    return SpurControl && SpurControl->SpurControlClass() && Class &&
           SpurControl->SpurControlClass()->InheritsFrom(Class);
}

} // namespace

// Works out the marker's pixel range for painting. XNext is -1 when no command follows, and Paint
// relies on that sign to choose the end of the filled area.
void TQuovantaCustomSetParametersCommand::MarkerExtent(TSpurControlView* SpurControl, int32_t Top,
                                                       int32_t Bottom, int32_t& X, int32_t& XEnd,
                                                       int32_t& XNext) const {
    X = SpurControl->PositionToPixel(StartZeit(), true);
    // CommandAtRelativePos is not callable on a const object, hence the cast; the neighbour is
    // only read here.
    TCustomCommand* next =
        const_cast<TQuovantaCustomSetParametersCommand*>(this)->CommandAtRelativePos(1, false);
    XNext = next ? SpurControl->PositionToPixel(next->StartZeit(), true) : -1;
    // The marker is as wide as it is high, but never reaches past the next command. With X at 100
    // and a height of 20 it ends at 120, or at 110 if the next command starts there.
    XEnd = std::min(next ? XNext : 2 * SpurControl->ClientWidth(), X + (Bottom - Top));
}

void TQuovantaCustomSetParametersCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene,
                                                QPainter* SpurGraph) {
    if (CommandDeleted() || !SpurGraph || !IsQuovantaTrack(SpurControl))
        return;
    try {
        // When the sub-track is not shown, the inherited painting takes over, for every Ebene
        // value. The marker below is drawn for Ebene 0 only.
        if (!CommandSubtrack_Visible(CommandClass(), SpurControl)) {
            TQuovantaCustomFadeValuesCommand::Paint(SpurControl, Ebene, SpurGraph);
            return;
        }
        const int32_t top = CommandSubtrack_Top(CommandClass(), SpurControl);
        const int32_t y1 = top + 1;
        const int32_t y2 = CommandSubtrack_Bottom(CommandClass(), SpurControl);
        int32_t x = 0, xEnd = 0, xNext = 0;
        MarkerExtent(SpurControl, y1, y2, x, xEnd, xNext);
        if (x > SpurControl->ClientWidth() || Ebene != 0)
            return;
        // The fill runs from the marker to the next command, or to the right edge if there is
        // none, and marks the stretch where values differ from the defaults. With y1 at 11 and y2
        // at 31 it is 18 pixels high, covering rows 12 to 29. The size tests keep empty rectangles
        // away from drawImage.
        if (!AllValuesAreDefault()) {
            const int32_t right = xNext >= 0 ? xNext : SpurControl->ClientWidth();
            const QImage& fill = SpurPaintResources().ValueAreaImage;
            if (right > x && y2 - y1 - 2 > 0 && !fill.isNull())
                SpurGraph->drawImage(QRect(x, y1 + 1, right - x, y2 - y1 - 2), fill);
        }
        const TCommandPaintColors& colors = CommandPaintColors();
        const QColor color = PaintColor(Selected() ? colors.Selected_Normal : colors.UnSelected);
        SpurGraph->setPen(color);
        SpurGraph->setBrush(color);
        SpurGraph->drawLine(x, y1, x, y2);
        // Below 4 pixels of room only the vertical line is drawn, as the small triangle alone
        // reaches 3 pixels to the right. Method 0 draws that small one, 1 and 2 a triangle over
        // the full marker, and other methods add nothing to the line.
        if (xEnd - x >= 4) {
            const int32_t method = PaintMethod();
            if (method == 0)
                SpurGraph->drawPolygon(QPolygon({QPoint(x, y1), QPoint(x, y1 + 6), QPoint(x + 3, y1)}));
            else if (method == 1 || method == 2)
                SpurGraph->drawPolygon(QPolygon({QPoint(x, y2), QPoint(x, y1), QPoint(xEnd, y1)}));
        }
        PaintAfterPaint(SpurControl, QRect(QPoint(x, y1), QPoint(xEnd, y2)), SpurGraph);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomSetParametersCommand.Paint(Address[") +
                          QString::number(Address()) + QStringLiteral("]) exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

bool TQuovantaCustomSetParametersCommand::IsPosInCommand(TSpurControlView* SpurControl, QPoint APos,
                                                         TRect* ExtendsRect, bool CheckWithTolerance) {
    if (!OnTrackOfClass(SpurControl, SpurControlClass()))
        return false;
    if (!CommandSubtrack_Visible(CommandClass(), SpurControl))
        return TQuovantaCustomFadeValuesCommand::IsPosInCommand(SpurControl, APos, nullptr,
                                                                CheckWithTolerance);
    const int32_t top = CommandSubtrack_Top(CommandClass(), SpurControl);
    const int32_t bottom = CommandSubtrack_Bottom(CommandClass(), SpurControl);
    // Both borders are exclusive, so a point exactly on the edge between two sub-tracks belongs to
    // neither.
    if (!(top < APos.y() && APos.y() < bottom))
        return false;
    const int32_t x = SpurControl->PositionToPixel(StartZeit(), true);
    // Follows the marker's shape: as wide as the sub-track is high, cut off at the next command.
    int32_t w = bottom - top;
    if (TCustomCommand* next = CommandAtRelativePos(1, false))
        w = std::min(w, SpurControl->PositionToPixel(next->StartZeit(), true) - x);
    // Two extra pixels on the left make the thin line easier to catch, whatever CheckWithTolerance
    // says. With x at 100 and a height of 20, the hits are 98 to 120; a next command at 108
    // reduces that to 98 to 108.
    if (APos.x() < x - 2 || APos.x() > x + w)
        return false;
    // The reported rectangle starts at x and leaves out the two extra pixels.
    if (ExtendsRect)
        *ExtendsRect = TRect{x, top, x + w, bottom};
    return true;
}

void TQuovantaCustomLoadObjectCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene,
                                             QPainter* SpurGraph) {
    if (CommandDeleted() || !SpurGraph || !IsQuovantaTrack(SpurControl))
        return;
    try {
        // Anything other than Ebene 0 goes to the inherited painting too, whereas the
        // set-parameters marker draws nothing for those values.
        if (!CommandSubtrack_Visible(CommandClass(), SpurControl) || Ebene != 0) {
            TCustomSubTrackFadeValuesCommand::Paint(SpurControl, Ebene, SpurGraph);
            return;
        }
        const int32_t startPixel = SpurControl->PositionToPixel(StartZeit(), true);
        // A very short command, or a strongly compressed time scale, can put both ends on one
        // pixel; the outline then still gets a width of 1.
        const int32_t endPixel =
            std::max(SpurControl->PositionToPixel(GetMaxPosition(), true), startPixel + 1);
        const int32_t y1 = CommandSubtrack_Top(CommandClass(), SpurControl) + 1;
        const int32_t y2 = CommandSubtrack_Bottom(CommandClass(), SpurControl);
        SpurGraph->setPen(PaintColor(OutlineColor()));
        // The outline is a polyline open at the bottom: left side, top, right side. Without a
        // brush, whatever was painted beneath it stays visible.
        SpurGraph->setBrush(Qt::NoBrush);
        SpurGraph->drawPolyline(QPolygon({QPoint(startPixel, y2 - 1), QPoint(startPixel, y1),
                                          QPoint(endPixel, y1), QPoint(endPixel, y2 - 1)}));
        PaintAfterPaint(SpurControl,
                        QRect(QPoint(startPixel, y1),
                              QPoint(SpurControl->PositionToPixel(StartZeit() + Dauer(), true), y2)),
                        SpurGraph);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomLoadObjectCommand.Paint(Address[") +
                          QString::number(Address()) + QStringLiteral("]) exception: ") +
                          QString::fromUtf8(e.what()));
    }
}

// The tolerance flag is ignored here, and the inherited test is always called with false.
bool TQuovantaCustomLoadObjectCommand::IsPosInCommand(TSpurControlView* SpurControl, QPoint APos,
                                                      TRect* ExtendsRect, bool /*CheckWithTolerance*/) {
    if (!OnTrackOfClass(SpurControl, SpurControlClass()))
        return false;
    if (!CommandSubtrack_Visible(CommandClass(), SpurControl))
        return TCustomSubTrackFadeValuesCommand::IsPosInCommand(SpurControl, APos, ExtendsRect, false);
    const int32_t top = CommandSubtrack_Top(CommandClass(), SpurControl);
    const int32_t bottom = CommandSubtrack_Bottom(CommandClass(), SpurControl);
    int32_t minPos = 0, maxPos = 0;
    // The horizontal test is left to IsXInCommand. Its two outputs are required by the call but
    // not used, since the rectangle below is calculated from the start and Dauer().
    if (!(top < APos.y() && APos.y() < bottom) || !IsXInCommand(SpurControl, APos.x(), minPos, maxPos))
        return false;
    if (ExtendsRect)
        *ExtendsRect = TRect{SpurControl->PositionToPixel(StartZeit(), true), top,
                             SpurControl->PositionToPixel(StartZeit() + Dauer(), true), bottom};
    return true;
}

} // namespace marlith
