/*
 * Brings the data of the older ML1 product into the program in two separate imports. The curve
 * import reads each file into one fixed buffer and writes blocks of level bytes into curves,
 * collecting the names that failed for one message at the end. The slideshow import checks the
 * file, prepares settings and tracks, then walks the numbered line sections and turns each into
 * timeline commands per projector address. Lamp and shutter state is carried from line to line,
 * because several line commands toggle and so depend on what came before. Dialogs, the wave track
 * class and the clip maker come in through installed hooks, and an import skips the step whose
 * hook is empty.
 */
#include "devices/Import_Manager.h"

#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"

#include <QStringList>

namespace marlith {

namespace {

// A function-local static is built on first use, so hooks can be installed even while other static
// objects are still being initialised.
TML1CurveImportHooks& CurveImportHooks() {
    static TML1CurveImportHooks hooks;
    return hooks;
}

// Reads one source file, reporting a missing or short one; true when the
// whole buffer was read.
bool ReadReported(const QString& FileName, TML1CurveFileBuffer& Buffer) {
    const QString caption = QLatin1String(ML1CurveImportErrorCaption);
    switch (ReadML1CurveFile(FileName, Buffer)) {
    case TML1CurveFileRead::Ok:
        return true;
    case TML1CurveFileRead::NotFound:
        KTRMessageBox(FileName + QStringLiteral(" not found"), caption, MB_OK);
        return false;
    case TML1CurveFileRead::Short:
        KTRMessageBox(QStringLiteral("ReadBuffer failed"), caption, MB_OK);
        return false;
    }
    // Reached only for a value outside the three enumerators; it counts as a failed read.
    return false;
}

// Writes Count levels from Levels into the curve Name (values at indexes
// 0..Count-1; a longer existing curve keeps its remaining values). False
// when the curve holds them not all: no curve (the operator cancelled), a
// file that could not be created or opened for writing, or a write that
// did not reach the file.
bool WriteCurve(const QString& Name, const uint8_t* Levels, int Count, int32_t (*Convert)(uint8_t)) {
    TCurve* curve = GlobalCurveManager()->Get_Curve(Name);
    // A curve that is missing or read-only is refused before a single value changes.
    if (!curve || curve->IsReadOnly())
        return false;
    for (int i = 0; i < Count; ++i)
        curve->SetValueAtPosititon(i, Convert(Levels[i]));
    // The count is tested first, so the comparison below reads only positions the curve has.
    if (curve->NumValues() < Count)
        return false;
    // Reading every value back is what reveals a write that did not take, since the setter's
    // outcome is not looked at above. Convert must therefore give the same result for the same
    // byte each time.
    for (int i = 0; i < Count; ++i)
        if (curve->GetValueAtPosition(i) != Convert(Levels[i]))
            return false;
    return true;
}

// K runs from 1 to ML1CurveCount. Block 1 starts at byte 326 and block 9 at 326 + 256 * 8 = 2374,
// ending before byte 2630, so all nine lie within the 2650 bytes read. The pointer goes into
// Buffer and is valid only as long as the buffer lives and is not refilled.
const uint8_t* Block(const TML1CurveFileBuffer& Buffer, int K) {
    return Buffer.data() + ML1CurveBlocksOffset + ML1CurveBlockSize * (K - 1);
}

// Plain functions with one common signature, so that WriteCurve can take either direction as a
// function pointer.
int32_t Rising(uint8_t b) { return ML1RisingCurveValue(b); }
int32_t Falling(uint8_t b) { return ML1FallingCurveValue(b); }

} // namespace

void SetML1CurveImportHooks(TML1CurveImportHooks Hooks) { CurveImportHooks() = std::move(Hooks); }

TML1CurveFileRead ReadML1CurveFile(const QString& FileName, TML1CurveFileBuffer& Buffer) {
    // Tested ahead of the open so that a missing file gets its own answer; a file that exists but
    // cannot be opened is answered with Short.
    if (!FileExistsFollowLink(FileName))
        return TML1CurveFileRead::NotFound;
    TZRLFileStream stream(FileName, fmOpenRead, false, true);
    if (!stream.IsOpen() || stream.ReadBuffer(Buffer.data(), ML1CurveFileSize) != ML1CurveFileSize)
        return TML1CurveFileRead::Short;
    return TML1CurveFileRead::Ok;
}

void TImportML1Curves::ImportFromFolders(const QString& SourcePath, const QString& DestPath) {
    TGlobalCurveManager* manager = GlobalCurveManager();
    // New curve files start without points: the import fills them.
    manager->InitializeNewCurves = false;
    // Both files share this buffer. That works because all curves of the first file are written
    // before the second is read, and a failed read skips its whole block.
    TML1CurveFileBuffer buffer{};
    // The curves that did not take their levels, told once at the end.
    QStringList notWritten;
    auto write = [&notWritten](const QString& Name, const uint8_t* Levels, int Count, int32_t (*Convert)(uint8_t)) {
        if (!WriteCurve(Name, Levels, Count, Convert))
            notWritten << Name;
    };
    if (ReadReported(SourcePath + QStringLiteral("KTR.BLE"), buffer)) {
        for (int k = 1; k <= ML1CurveCount; ++k)
            write(DestPath + QStringLiteral("Fade%1.CRV").arg(k), Block(buffer, k), ML1CurveBlockSize, Rising);
    }
    if (ReadReported(SourcePath + QStringLiteral("KTR.BLI"), buffer)) {
        // A flash block is split in the middle: bytes 0..127 go to the rising curve and bytes
        // 128..255 to the falling one, each stored from curve position 0.
        const int half = ML1CurveBlockSize / 2;
        for (int k = 1; k <= ML1CurveCount; ++k)
            write(DestPath + QStringLiteral("FlashUp%1.CRV").arg(k), Block(buffer, k), half, Rising);
        for (int k = 1; k <= ML1CurveCount; ++k)
            write(DestPath + QStringLiteral("FlashDown%1.CRV").arg(k), Block(buffer, k) + half, half, Falling);
    }
    // Switched back on before the message box, so the setting is in force again while the operator
    // is still reading.
    manager->InitializeNewCurves = true;
    if (!notWritten.isEmpty())
        KTRMessageBox(QStringLiteral("%1 curves not written:\n").arg(notWritten.size()) +
                          notWritten.join(QLatin1Char('\n')),
                      QLatin1String(ML1CurveImportErrorCaption), MB_OK);
}

bool TImportML1Curves::Import() {
    QString source;
    QString dest;
    const TML1CurveImportHooks& hooks = CurveImportHooks();
    // An empty hook or a cancelled dialog leaves both files untouched; the answer is true all the
    // same.
    if (hooks.SelectFolders && hooks.SelectFolders(source, dest))
        ImportFromFolders(source, dest);
    return true;
}

} // namespace marlith

#include "core/Datei_SectionItem.h"
#include "devices/DVex_Commands.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/ProjektSettings.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/Undo_Manager.h"
#include "devices/DVex_DeviceHooks.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Factor from the file's time values to timeline positions: a StartZeit of 1500 becomes
// 15,000,000.
constexpr int64_t MSPosition = 10'000;
// Duration for flashes and shutter closings, whose end is not known when the line is read. It is
// used as it stands, without the factor above; a later opening line replaces it for a shutter.
constexpr int64_t OpenEnd = 2147483647;
// The music lines' device type that is imported: waveform audio.
constexpr int64_t MCIDevTypWaveAudio = 522;

TML1WaveClipMaker& WaveClipMaker() {
    static TML1WaveClipMaker maker;
    return maker;
}

// Creates a command and adds it to the manager's selection. The selection matters: ImportLines
// groups whatever the line left selected, so a command made another way would have to be selected
// too.
template <class T>
T* NewLineCommand(TCommandListmanager* Manager, int32_t Address, int64_t Start) {
    T* c = NewCommand<T>(Manager);
    c->SetAddress(Address);
    c->SetStartZeit(Start);
    Manager->Select(c);
    return c;
}

// Value has two meanings: with Relative it is a number of steps (1 forward, -1 back), otherwise
// the slide number to go to.
TDVEXTransportCommand* NewTransport(TCommandListmanager* Manager, int32_t Address, int64_t Start, bool Relative,
                                    int32_t Value) {
    auto* t = NewLineCommand<TDVEXTransportCommand>(Manager, Address, Start);
    t->SetIsRelativeTransport(Relative);
    if (Relative)
        t->SetSlideSteps(Value);
    else
        t->SetSlideNr(Value);
    return t;
}

TML1DiaSchauHooks& DiaSchauHooks() {
    static TML1DiaSchauHooks hooks;
    return hooks;
}

} // namespace

void SetML1WaveClipMaker(TML1WaveClipMaker Maker) { WaveClipMaker() = std::move(Maker); }
void SetML1DiaSchauHooks(TML1DiaSchauHooks Hooks) { DiaSchauHooks() = std::move(Hooks); }

bool TImportML1DiaSchau::Import(TMehrSpurProjekt* MSProject, const QString& SourceFile) {
    if (!MSProject || !FileExistsFollowLink(SourceFile))
        return false;
    TSectionItemDatei file;
    file.SetDateiName(SourceFile);
    file.SetMode(pdmReading);
    // A file that cannot be read, names no projector or holds no show line
    // is refused and told; the project stays as it was. (The file is read
    // in one forward pass: the projector count is read here once.)
    const int64_t addressesInFile =
        file.Mode() == pdmReading ? file.ReadInteger(QStringLiteral("Globales"), QStringLiteral("Adressen"), 0) : 0;
    // The order of the two reads follows the file, and a projector count of 0 or below ends the
    // test without reading the first line.
    if (addressesInFile <= 0 || file.ReadInteger(QStringLiteral("Zeile_1"), QStringLiteral("Befehl"), -1) <= 0) {
        file.SetMode(pdmIdle);
        KTRMessageBox(SourceFile + QStringLiteral(" is no ML1 slideshow file: nothing imported"),
                      QLatin1String(ML1SlideshowImportErrorCaption), MB_OK);
        return false;
    }
    const QString undoText = QStringLiteral("Imported old DS project file");
    MSProject->UndoManager_Merken(undoText, true, true, false);
    // The steps below belong to that one undo step.
    TUndo_Manager* undo = MSProject->UndoManager();
    // The former state is kept so that a manager that was already disabled stays so afterwards.
    const bool undoEnabled = undo && undo->Enabled();
    if (undo)
        undo->SetEnabled(false);
    {
        const TML1DiaSchauHooks& hooks = DiaSchauHooks();
        // Limited to the devices the program has: with 6 addresses in the file and 4 devices,
        // highest is 3 and addresses 0..3 are imported.
        const int64_t addresses = std::min<int64_t>(addressesInFile, DVEXDeviceHooks().DeviceCount());
        const int32_t highest = int32_t(addresses) - 1;
        TCommandListmanager* manager = MSProject->CommandListManager();
        if (highest >= 0 && manager) {
            TMehrSpurControlView* timeline = MSProject->MehrSpurControl();
            if (TProjektSettingsClass* settings = timeline ? timeline->ProjektSettings() : nullptr) {
                // The settings as the project file holds them, shown to the
                // operator, then in force and taken over by the timeline.
                if (FileExistsFollowLink(MSProject->ProjectFileName())) {
                    TSectionItemDatei projektDatei;
                    projektDatei.SetDateiName(MSProject->ProjectFileName());
                    projektDatei.SetMode(pdmReading);
                    if (projektDatei.Mode() == pdmReading)
                        settings->LoadValues(projektDatei);
                    projektDatei.SetMode(pdmIdle);
                }
                if (hooks.TakeProjectSettings)
                    hooks.TakeProjectSettings(MSProject);
                settings->Activate(false);
                timeline->CopyFromGMM();
            }
            if (timeline) {
                timeline->SetVisible(false);
                // Wave tracks are added ahead of the projector tracks, and the loop does not run
                // at all without a wave track class.
                for (int i = 0; hooks.WaveTrackClass && i < 3; ++i)
                    timeline->AddTrack(-1, hooks.WaveTrackClass, false, true);
                for (int32_t a = 0; a <= highest; ++a)
                    timeline->AddTrack(-1, DVEXSpurControlClass(), false, true);
                timeline->SetVisible(true);
            }
            // The project length changes only when some line asked for one; the check that follows
            // runs in both cases.
            if (const std::optional<int64_t> length = ImportLines(manager, file, highest))
                MSProject->SetProjektLength(*length);
            MSProject->CheckProjectLength(false);
            if (timeline)
                timeline->SetPositionBereich(0, MSProject->ProjektLength());
        }
    }
    file.SetMode(pdmIdle);
    // Restored before the closing call below, which completes the undo step opened with the same
    // text.
    if (undo)
        undo->SetEnabled(undoEnabled);
    MSProject->UndoManager_Merken(undoText, false, true, false);
    return false;
}

// Addresses wrap around within 256, so every number finds a bit: "1,3," sets bits 0 and 2, 257
// sets bit 0 and 0 sets bit 255. A part that is not a number is skipped, and a repeated address
// has no further effect.
TML1AddressSet ML1AddressSet(QString Text) {
    TML1AddressSet set;
    while (!Text.isEmpty()) {
        const int comma = Text.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        bool ok = false;
        const int n = Text.left(comma).trimmed().toInt(&ok);
        if (ok)
            set.set(size_t(((n - 1) % 256 + 256) % 256));
        Text.remove(0, comma + 1);
    }
    return set;
}

std::optional<int64_t> TImportML1DiaSchau::ImportLines(TCommandListmanager* Manager, TSectionItemDatei& File,
                                                       int32_t HighestAddress) {
    std::optional<int64_t> length;
    // State of an earlier run must not leak into this one: the show starts with lamps off and
    // shutters open, and no pointer to a command of a previous import survives.
    FLampOn.reset();
    FShutterClosed.reset();
    FClosingShutter.fill(nullptr);
    FRemembered.clear();
    for (int n = 1;; ++n) {
        const QString section = QStringLiteral("Zeile_%1").arg(n);
        // A section without the entry yields -1, so the numbering has to be unbroken: if Zeile_5
        // is absent, Zeile_6 is not reached.
        if (File.ReadInteger(section, QStringLiteral("Befehl"), -1) <= 0)
            break;
        Manager->UnSelectAll();
        Manager->MultiSelect = true;
        // Stays null when the line creates no command, for instance when its address set is empty;
        // such a line adds nothing to the remembered ones.
        TCustomCommand* last = nullptr;
        LineCommands(Manager, File, section, HighestAddress, last, length);
        Manager->BuildGroup(false);
        Manager->UnSelectAll();
        const int64_t marke = File.ReadInteger(section, QStringLiteral("Marke"), 0);
        // Marks join lines into larger groups, each line being represented by its last command. 1
        // and 2 add to the running group; 3 and 4 close it and begin the next. With marks 3, 1, 1,
        // 3 the first three lines are grouped when the fourth is read, and the fourth starts a new
        // group.
        if (marke == 1 || marke == 2) {
            if (last)
                FRemembered.push_back(last);
        } else if (marke == 3 || marke == 4) {
            // One remembered command alone makes no group.
            if (FRemembered.size() > 1) {
                for (TCustomCommand* c : FRemembered)
                    Manager->Select(c);
                Manager->BuildGroup(false);
            }
            Manager->UnSelectAll();
            FRemembered.clear();
            if (last)
                FRemembered.push_back(last);
        }
    }
    return length;
}

void TImportML1DiaSchau::LineCommands(TCommandListmanager* Manager, TSectionItemDatei& File, const QString& Section,
                                      int32_t HighestAddress, TCustomCommand*& Last, std::optional<int64_t>& Length) {
    const int64_t befehl = File.ReadInteger(Section, QStringLiteral("Befehl"), -1);
    const int64_t start = File.ReadInteger(Section, QStringLiteral("StartZeit"), 0) * MSPosition;
    const int64_t dauer = File.ReadInteger(Section, QStringLiteral("Dauer"), 0) * MSPosition;
    const int64_t ziel = File.ReadInteger(Section, QStringLiteral("ZielHelligkeit"), 0);
    // Scales a level of 0..255 to 0..100, rounded: 255 gives 100 and 128 gives 50.
    const int32_t brightness = int32_t(std::lround(double(ziel) * 0.392156863));
    const int64_t kurve = File.ReadInteger(Section, QStringLiteral("BlKurve"), 0);
    const TML1AddressSet addresses = ML1AddressSet(File.ReadString(Section, QStringLiteral("Adressen"), QString()));

    // Shared by lamp and flash commands. The lamp state is taken from the command's own end
    // brightness, so the next toggling line for this address sees what was really set.
    auto lampDone = [this](TDVEXLampCommand* l, int32_t a) {
        l->CheckPrevDauer();
        FLampOn[size_t(a)] = l->EndHelligkeit() > 0;
    };
    // The second bound keeps the index within the bitsets and the array, which hold 256 entries.
    for (int32_t a = 0; a <= HighestAddress && a < 256; ++a) {
        const bool inSet = addresses[size_t(a)];
        switch (befehl) {
        case 1:
        case 2:
            if (inSet)
                Last = NewTransport(Manager, a, start, true, befehl == 1 ? 1 : -1);
            break;
        case 3:
        case 4:
        case 5:
            if (inSet) {
                auto* l = NewLineCommand<TDVEXLampCommand>(Manager, a, start);
                l->SetDauer(dauer);
                // Must be read before lampDone, which overwrites it with the new state.
                const bool on = FLampOn[size_t(a)];
                // 3 fades to the given brightness whatever the lamp does; 4 and 5 toggle. With
                // brightness 80, a lit lamp goes to 0 and a dark one to 80.
                l->SetEndHelligkeit(befehl != 3 && on ? 0 : brightness);
                if (kurve > 0)
                    l->SetCurveName(QStringLiteral("Fade%1").arg(kurve));
                lampDone(l, a);
                Last = l;
                // Only a lamp that was lit also moves on one slide, and only once its fade has
                // ended. Last keeps pointing to the lamp command.
                if (befehl == 5 && on)
                    NewTransport(Manager, a, start + dauer, true, 1);
            }
            break;
        case 6:
            // Goes to every address, whatever the line's address set says. The scaled value
            // decides whether it happens, while the unscaled ziel is the slide number.
            if (brightness >= 1)
                Last = NewTransport(Manager, a, start, false, int32_t(ziel));
            break;
        case 9:
            if (inSet) {
                auto* f = NewLineCommand<TDVEXFlashCommand>(Manager, a, start);
                f->SetDauer(OpenEnd);
                f->SetPeriod(dauer);
                f->SetEndHelligkeit(brightness);
                if (kurve > 0) {
                    f->SetFlashUpCurveName(QStringLiteral("FlashUp%1").arg(kurve));
                    f->SetFlashDownCurveName(QStringLiteral("FlashDown%1").arg(kurve));
                }
                lampDone(f, a);
                Last = f;
            }
            break;
        case 10:
            if (inSet)
                Last = NewTransport(Manager, a, start, false, int32_t(ziel));
            break;
        case 15:
        case 16:
        case 30:
        case 31: {
            if (!inSet)
                break;
            const bool closed = FShutterClosed[size_t(a)];
            // 16 closes and 15 opens regardless of the state; 30 and 31 toggle. A closing by 31
            // also steps one slide forward, an opening by 31 does not.
            if (befehl == 16 || (befehl >= 30 && !closed)) {
                auto* s = NewLineCommand<TDVEXShutterCommand>(Manager, a, start);
                s->SetDauer(OpenEnd);
                s->CheckPrevDauer();
                FShutterClosed[size_t(a)] = true;
                FClosingShutter[size_t(a)] = s;
                Last = s;
                if (befehl == 31)
                    NewTransport(Manager, a, start, true, 1);
            } else {
                // The opening ends the close the show made before; a shutter
                // command the project held already is never changed.
                TCustomCommand* closing = FClosingShutter[size_t(a)];
                // A closing at 20,000,000 opened at 50,000,000 gets the duration 30,000,000. Lines
                // need not be in time order, so the test prevents a negative duration.
                if (closing && closing->StartZeit() <= start)
                    closing->SetDauer(start - closing->StartZeit());
                FClosingShutter[size_t(a)] = nullptr;
                FShutterClosed[size_t(a)] = false;
            }
            break;
        }
        default:
            break;
        }
    }
    // Music and length lines stand outside the address loop, as they act once per line. A later
    // length line overrides an earlier one.
    if (befehl == 7)
        Length = start;
    if (befehl == 8 && WaveClipMaker() &&
        File.ReadInteger(Section, QStringLiteral("MCIDevTyp"), 0) == MCIDevTypWaveAudio) {
        const QString wave = File.ReadString(Section, QStringLiteral("MusikDatei"), QString());
        const int64_t from = File.ReadInteger(Section, QStringLiteral("vonZeit"), 0) * MSPosition;
        const int64_t to = File.ReadInteger(Section, QStringLiteral("bisZeit"), 2147483647) * MSPosition;
        // The clip starts when the line's duration is over: StartZeit 2000 and Dauer 500 put it at
        // 25,000,000.
        if (TCustomCommand* clip = WaveClipMaker()(Manager, brightness, start + dauer, wave, from, to))
            Last = clip;
    }
}

} // namespace marlith
