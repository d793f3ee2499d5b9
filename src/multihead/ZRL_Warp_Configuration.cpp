/*
 * Fills a warp from its INI file and writes it back, and holds the setters that tell the render
 * side when its mesh or view state is out of date. Load and Save share the Visit templates: a
 * reader or a writer is passed in as visitor, so key names and fields stay paired in one place.
 * Both keep disk work outside the rendering lock and hold it while the points are replaced or
 * copied. Load reads the file first and locks second, whereas Save locks, copies into the INI
 * object, unlocks and then writes. Changes reach the renderer through two counters that
 * ForceRecalcAll raises.
 */
#include "multihead/ZRL_Warp_Configuration.h"

#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

namespace marlith {

namespace {
// A function-local static is built at first use, so a hook set during the static initialisation of
// another source file already finds it constructed.
std::function<void(const QString&)>& WarpFileSavedHook() {
    static std::function<void(const QString&)> Hook;
    return Hook;
}
} // namespace

void SetWarpFileSavedHook(std::function<void(const QString& FileName)> Hook) {
    WarpFileSavedHook() = std::move(Hook);
}

namespace {
// A plain function pointer rather than a std::function, so that it can be swapped atomically while
// another thread is loading a warp.
std::atomic<TWarpFileReadHook> WarpFileReadHook{nullptr};
} // namespace

void SetWarpFileReadHook(TWarpFileReadHook Hook) {
    WarpFileReadHook.store(Hook);
}

namespace {

// Load and Save must name the same section. The static keeps the returned reference valid for as
// long as the program runs.
const QString& GlobalSection() {
    static const QString Section = QStringLiteral("KTR_WARP_Global");
    return Section;
}

// Sections are numbered without gaps from 0: ("Point_", 3) gives "Point_3".
QString Section(const char* Prefix, int N) { return QLatin1String(Prefix) + QString::number(N); }

// The name with its extension (from the last "." of the file-name part)
// replaced by Ending.
QString WithEnding(const QString& Name, const QString& Ending) {
    // The dot is searched in the file-name part alone, so a dot in a folder name does no harm.
    // With the ending ".KTR_Warp", "a.b/left.old" becomes "a.b/left.KTR_Warp", and "left" without
    // a dot just gets the ending appended. Ending must bring its own dot, because the old one is
    // cut off with the extension.
    const QFileInfo info(Name);
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? file.left(dot) : file;
    const QString folder = Name.left(Name.size() - file.size());
    return folder + stem + Ending;
}

// Reads every key with the present value as default; writes the same keys.
class TWarpFileReader {
public:
    // Keeps a reference to Ini, which must outlive the reader; the section name is held by value.
    TWarpFileReader(const TZRLIniFile& Ini, QString Sec) : FIni(Ini), FSection(std::move(Sec)) {}
    // A missing key yields the default, which is the present value, so it leaves the field as it
    // was. A refused number does the same and is logged, and loading goes on with the next key.
    void Float(const char* Key, float& Value) {
        const double v = FIni.ReadFloat(FSection, QLatin1String(Key), double(Value));
        if (MultiheadPointValueAccepted(v))
            Value = float(v);
        else
            RendererLog(
                QStringLiteral("TZRL_WarpConfiguration.Load: ") + FSection + QLatin1Char('.') +
                QLatin1String(Key) +
                QStringLiteral(" refused (not a number, or larger than %1)").arg(MultiheadPointValue_MAX));
    }
    void Bool(const char* Key, bool& Value) { Value = FIni.ReadBool(FSection, QLatin1String(Key), Value); }
    // Max is the highest valid enumerator and is itself allowed. A number outside 0..Max keeps the
    // present value, so no undefined enumerator gets into the warp.
    template <class E> void Enum(const char* Key, E& Value, int Max) {
        const int v = FIni.ReadInteger(FSection, QLatin1String(Key), int(Value));
        if (v >= 0 && v <= Max)
            Value = E(v);
    }

private:
    const TZRLIniFile& FIni;
    QString FSection;
};

// Mirrors the reader's method signatures, including the non-const references and the unused Max,
// so that the Visit templates compile with either one.
class TWarpFileWriter {
public:
    TWarpFileWriter(TZRLIniFile& Ini, QString Sec) : FIni(Ini), FSection(std::move(Sec)) {}
    void Float(const char* Key, float& Value) { FIni.WriteFloat(FSection, QLatin1String(Key), double(Value)); }
    void Bool(const char* Key, bool& Value) { FIni.WriteBool(FSection, QLatin1String(Key), Value); }
    template <class E> void Enum(const char* Key, E& Value, int) {
        FIni.WriteInteger(FSection, QLatin1String(Key), int(Value));
    }

private:
    TZRLIniFile& FIni;
    QString FSection;
};

// The keys of a border point after "Type", in file order.
template <class V> void VisitBorderPoint(TZRL_WarpBezierPoint& P, V& Visitor) {
    // Keys are looked up by name, so their order matters for the written file but not for loading.
    // A renamed key would be absent from existing files, and the field would then silently keep
    // its default.
    Visitor.Float("SourceFactor", P.SourceFactor);
    Visitor.Float("SourcePositionX", P.SourcePosition.x);
    Visitor.Float("SourcePositionY", P.SourcePosition.y);
    Visitor.Float("SourcePositionZ", P.SourcePosition.z);
    Visitor.Float("PositionX", P.DestPosition.x);
    Visitor.Float("PositionY", P.DestPosition.y);
    Visitor.Float("PositionZ", P.DestPosition.z);
    Visitor.Float("CVPrevX", P.ControlVectorPrev.x);
    Visitor.Float("CVPrevY", P.ControlVectorPrev.y);
    Visitor.Float("CVPrevZ", P.ControlVectorPrev.z);
    Visitor.Float("CVNextX", P.ControlVectorNext.x);
    Visitor.Float("CVNextY", P.ControlVectorNext.y);
    Visitor.Float("CVNextZ", P.ControlVectorNext.z);
    Visitor.Bool("CVsRelative", P.ControlVectorsRelative);
    Visitor.Bool("CVsSameLength", P.ControlVectorsSameLength);
    Visitor.Bool("CVPrevLengthFixed", P.ControlVectorPrevLengthFixed);
    Visitor.Bool("CVNextLengthFixed", P.ControlVectorNextLengthFixed);
    Visitor.Bool("CVPrevLengthLinear", P.ControlVectorPrevLengthLinear);
    Visitor.Bool("CVNextLengthLinear", P.ControlVectorNextLengthLinear);
    Visitor.Float("CVPrevLength", P.ControlVectorPrevLength);
    Visitor.Float("CVNextLength", P.ControlVectorNextLength);
}

template <class V> void VisitTexPoint(TZRL_WarpBezierTexPoint& T, V& Visitor) {
    // Texture points carry no "Type" key. Load therefore takes their number from the ring in
    // memory and not from the file.
    Visitor.Float("SourcePositionX", T.SourcePosition.x);
    Visitor.Float("SourcePositionY", T.SourcePosition.y);
    Visitor.Float("PositionX", T.DestPosition.x);
    Visitor.Float("PositionY", T.DestPosition.y);
    Visitor.Float("CVPrevX", T.ControlVectorPrev.x);
    Visitor.Float("CVPrevY", T.ControlVectorPrev.y);
    Visitor.Float("CVNextX", T.ControlVectorNext.x);
    Visitor.Float("CVNextY", T.ControlVectorNext.y);
    Visitor.Bool("CVPrevLengthFixed", T.ControlVectorPrevLengthFixed);
    Visitor.Bool("CVNextLengthFixed", T.ControlVectorNextLengthFixed);
    Visitor.Bool("CVPrevLengthLinear", T.ControlVectorPrevLengthLinear);
    Visitor.Bool("CVNextLengthLinear", T.ControlVectorNextLengthLinear);
    Visitor.Float("CVPrevLength", T.ControlVectorPrevLength);
    Visitor.Float("CVNextLength", T.ControlVectorNextLength);
}

// The keys of an additional point after "Type" (anchors: top, bottom, left,
// right).
template <class V> void VisitInnerPoint(TZRL_WarpBezierPoint& P, V& Visitor) {
    Visitor.Float("SourcePositionX", P.SourcePosition.x);
    Visitor.Float("SourcePositionY", P.SourcePosition.y);
    Visitor.Float("SourcePositionZ", P.SourcePosition.z);
    Visitor.Float("PositionX", P.DestPosition.x);
    Visitor.Float("PositionY", P.DestPosition.y);
    Visitor.Float("PositionZ", P.DestPosition.z);
    // Pass the last enumerator of the type here: the reader refuses anything above it, so a
    // fall-off added after wapctSmooth would be dropped at loading until this bound is raised.
    Visitor.Enum("CalcType", P.CalcType, int(wapctSmooth));
    Visitor.Float("TopAncor", P.TopAncor);
    Visitor.Float("BottomAncor", P.BottomAncor);
    Visitor.Float("LeftAncor", P.LeftAncor);
    Visitor.Float("RightAncor", P.RightAncor);
}

// The view keys of the global section, after the grid and mesh keys.
template <class V> void VisitGlobalView(float* View, V& Visitor) {
    // View must have seven elements in exactly this order. Load and Save each build such an array,
    // and an entry moved here has to move in both of them.
    Visitor.Float("Warp_Zoom", View[0]);
    Visitor.Float("Warp_Stretch", View[1]);
    Visitor.Float("Warp_PanX", View[2]);
    Visitor.Float("Warp_PanY", View[3]);
    Visitor.Float("Warp_KeyStoneX", View[4]);
    Visitor.Float("Warp_KeyStoneY", View[5]);
    Visitor.Float("Warp_KeyStoneZ", View[6]);
}

} // namespace

// The order counts: the type sets the ending that FileNameFor needs, and the screen must exist
// before ClearPoints uses it. FFileName is set here because Load with ContentOnly does not touch
// it. The result of Load is not looked at, so a missing or refused file leaves a usable warp with
// the default points.
TZRL_WarpConfiguration::TZRL_WarpConfiguration(TZRL_WarpConfiguration_Manager* Assigned_Manager,
                                               const QString& FromFileName, TZRL_WarpType WarpType)
    : FAssigned_Manager(Assigned_Manager) {
    SetWarpType(WarpType);
    FWarpBezierScreen = std::make_unique<TZRL_WarpBezierScreen>(this);
    FFileName = FileNameFor(FromFileName);
    ClearPoints();
    Load(FromFileName, true);
}

TZRL_WarpConfiguration::~TZRL_WarpConfiguration() = default;

void TZRL_WarpConfiguration::SetWarpType(TZRL_WarpType Value) {
    // Type and ending change together, as Save and FileNameFor rely on the ending. FFileName is
    // not rebuilt here.
    FWarpType = Value;
    FEnding = Value == wtSoftedgeMaskWarp ? SoftedgeWarpFileType() : WarpFileType();
}

QString TZRL_WarpConfiguration::FileNameFor(const QString& Name) const {
    // Drops the folder of Name: "other/left.old" of an ordinary warp becomes "left.KTR_Warp" in
    // the warp folder.
    return Path_Warp() + QLatin1Char('/') + QFileInfo(WithEnding(Name, FEnding.Ending)).fileName();
}

QString TZRL_WarpConfiguration::GetName() const {
    const QString file = QFileInfo(FFileName).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // "left.old.KTR_Warp" gives "left.old". With the test at > 0, a name such as ".abc" stays
    // whole instead of becoming empty.
    return dot > 0 ? file.left(dot) : file;
}

float TZRL_WarpConfiguration::ManagerVersion() const {
    // Save stamps this version into the file and Load demands the same one, so both must get it
    // from here.
    return FAssigned_Manager ? FAssigned_Manager->Version() : 1.02f;
}

bool TZRL_WarpConfiguration::LockRendering() {
    TZRL_MultiheadRenderer* r = FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr;
    // Without a manager or a renderer there is nothing to lock and the call succeeds. After true
    // the caller must call UnlockRendering once; after false it must not.
    return !r || r->EnterCriticalSection_Rendering(-1);
}

void TZRL_WarpConfiguration::UnlockRendering() {
    // The renderer is looked up again rather than remembered, so it must be the same one as at
    // LockRendering. A lock taken on one renderer would otherwise be given back to another.
    if (TZRL_MultiheadRenderer* r = FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr)
        r->LeaveCriticalSection_Rendering();
}

void TZRL_WarpConfiguration::ClearPoints() {
    // The frame loop builds the mesh from the points (the editor's reset
    // calls this without the lock; loading holds it already).
    if (!LockRendering())
        return;
    // The editor's pointers go first, so that none of them still refers to a point that the reset
    // takes away.
    FSelected_WarpPoint = nullptr;
    FEdited_WarpPoint = nullptr;
    FMouseOver_WarpPoint = nullptr;
    FWarpBezierScreen->ClearPoints();
    ForceRecalcAll(true);
    UnlockRendering();
}

void TZRL_WarpConfiguration::ForceRecalcAll(bool RecalcMesh) {
    // Raises one of the two counters, never both. The render side looks for a difference from the
    // tag it last built, so several changes in a row cost it a single rebuild. The counters are
    // atomic and need no rendering lock.
    if (RecalcMesh)
        ++FMeshRebuildTag;
    else
        ++FStateUpdateTag;
}

void TZRL_WarpConfiguration::SetGridResolutionX(int32_t Value) {
    // Clamped before the comparison: 0 becomes 1 and 5000 becomes 1024, so asking for 5000 when
    // the grid already has 1024 triggers no rebuild.
    Value = std::clamp(Value, 1, WarpGridResolution_MAX);
    if (Value != FGridResolutionX) {
        FGridResolutionX = Value;
        ForceRecalcAll(true);
    }
}

void TZRL_WarpConfiguration::SetGridResolutionY(int32_t Value) {
    Value = std::clamp(Value, 1, WarpGridResolution_MAX);
    if (Value != FGridResolutionY) {
        FGridResolutionY = Value;
        ForceRecalcAll(true);
    }
}

void TZRL_WarpConfiguration::SetWarpCalcType(TZRL_MeshCalcType Value) {
    if (Value != FWarpCalcType) {
        FWarpCalcType = Value;
        ForceRecalcAll(true);
    }
}

void TZRL_WarpConfiguration::SetView(float& Field, float Value) {
    // Shared by the warp's view and the editor's view. A view value moves no point, so the state
    // tag is enough and the mesh is kept.
    if (Value != Field) {
        Field = Value;
        ForceRecalcAll(false);
    }
}

void TZRL_WarpConfiguration::SetOutputViewportOffset(int32_t OffsetPixels, int32_t Width, int32_t Height) {
    // Stores the three values and raises neither tag.
    FOutputOffsetPixels = OffsetPixels;
    FOutputWidth = Width;
    FOutputHeight = Height;
}

bool TZRL_WarpConfiguration::Load(const QString& SourceFileName, bool ContentOnly) {
    // The disk is used before the rendering lock is taken: a missing file is
    // written by Save (which copies the content under the lock itself), and
    // the file is read into memory first. The frame loop waits only while
    // the points are replaced, never for the disk.
    if (!FileExistsFollowLink(SourceFileName)) {
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.Load error: File does not exist -> Saving initial file: ") +
                    SourceFileName);
        Save(SourceFileName, true);
        return false;
    }
    // Declared outside the try block so that the opened file lives on below, while a failure to
    // open it is caught before any lock is held.
    std::optional<TZRLIniFile> file;
    try {
        // The pointer is read once into a local, so a hook removed by another thread between test
        // and call cannot lead to a null call. An exception from the hook ends the load like a
        // read error.
        if (const TWarpFileReadHook hook = WarpFileReadHook.load())
            hook(SourceFileName);
        file.emplace(SourceFileName);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.Load exception: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    if (!LockRendering())
        return false;
    // Gives the lock back on each return below and after an exception. It is declared after the
    // file, so it is destroyed first and the file's memory is freed outside the lock.
    struct TUnlock {
        TZRL_WarpConfiguration* C;
        ~TUnlock() { C->UnlockRendering(); }
    } unlock{this};
    try {
        const TZRLIniFile& ini = *file;
        const QString& global = GlobalSection();
        // A missing version reads as 0. The value is narrowed to float before comparing, because
        // 1.02 as a double differs from 1.02f, while its nearest float equals it.
        const float version = float(ini.ReadFloat(global, QStringLiteral("Version"), 0));
        if (version != ManagerVersion()) {
            RendererLog(QStringLiteral("TZRL_WarpConfiguration.Load error: File version mismatch"));
            return false;
        }
        // A grid larger than the editors make is refused before anything
        // changes: the render thread would build a mesh of its size.
        const int gridX = ini.ReadInteger(global, QStringLiteral("GridResolutionX"), FGridResolutionX);
        const int gridY = ini.ReadInteger(global, QStringLiteral("GridResolutionY"), FGridResolutionY);
        if (gridX > WarpGridResolution_MAX || gridY > WarpGridResolution_MAX) {
            RendererLog(QStringLiteral("TZRL_WarpConfiguration.Load error: mesh resolution %1 x %2 above the largest "
                                       "(%3 x %3): ")
                            .arg(gridX)
                            .arg(gridY)
                            .arg(WarpGridResolution_MAX) +
                        SourceFileName);
            return false;
        }
        // The version and size checks come before this, so a file they refuse leaves the warp as
        // it was. ClearPoints takes the rendering lock a second time on this thread, which
        // requires a lock that can be entered again by its holder.
        ClearPoints();
        if (!ContentOnly)
            FFileName = FileNameFor(SourceFileName);

        // Stored as written; a resolution below 1 could build no mesh.
        FGridResolutionX = std::max(gridX, 1);
        FGridResolutionY = std::max(gridY, 1);
        const int calc = ini.ReadInteger(global, QStringLiteral("Meshtype"), int(FWarpCalcType));
        if (calc >= 0 && calc <= int(mctProgressiveWeighted))
            FWarpCalcType = TZRL_MeshCalcType(calc);
        SetUseDepthBuffer(ini.ReadBool(global, QStringLiteral("UseDepthBuffer"), FUseDepthBuffer));
        // Starts from the present values, so a key missing in the file keeps its setting. The
        // fields are assigned directly instead of through SetView, and the ForceRecalcAll at the
        // end covers them all at once.
        float view[7] = {FWarpView_Zoom,      FWarpView_Stretch,   FWarpView_PanX,     FWarpView_PanY,
                         FWarpView_KeyStoneX, FWarpView_KeyStoneY, FWarpView_KeyStoneZ};
        TWarpFileReader globals(ini, global);
        VisitGlobalView(view, globals);
        FWarpView_Zoom = view[0];
        FWarpView_Stretch = view[1];
        FWarpView_PanX = view[2];
        FWarpView_PanY = view[3];
        FWarpView_KeyStoneX = view[4];
        FWarpView_KeyStoneY = view[5];
        FWarpView_KeyStoneZ = view[6];

        // Border ring: corners by type, line points after the point handled last.
        TZRL_WarpBezierScreen& s = *FWarpBezierScreen;
        TZRL_WarpBezierPoint* last = nullptr;
        bool found[4] = {false, false, false, false};
        // The first number without a "Type" ends the ring: with Point_0 to Point_5 and Point_7 in
        // the file, Point_7 is never read.
        for (int n = 0;; ++n) {
            const QString sec = Section("Point_", n);
            const int type = ini.ReadInteger(sec, QStringLiteral("Type"), -1);
            if (type < 0)
                break;
            TZRL_WarpBezierPoint* p = nullptr;
            // Corners are fixed members of the screen and are filled in place, whereas line points
            // are inserted new. For the types top left, line, line, top right, the first line
            // point goes after the corner and the second after the first, so the ring repeats the
            // file order.
            switch (type) {
            case wptTopLeft: p = &s.TopLine; break;
            case wptTopRight: p = &s.RightLine; break;
            case wptBottomRight: p = &s.BottomLine; break;
            case wptBottomLeft: p = &s.LeftLine; break;
            case wptPointInLine:
                if (!last)
                    throw std::runtime_error("border-line point before any corner in " + sec.toStdString());
                p = s.InsertLinePointAfter(last, wptPointInLine);
                break;
            default:
                continue; // never written: no border point of that kind
            }
            // The four corner types must have the values 0 to 3, as they index found.
            if (type < 4)
                found[type] = true;
            TWarpFileReader reader(ini, sec);
            VisitBorderPoint(*p, reader);
            last = p;
        }
        // A ring lacking a corner is discarded for the default one, while the grid and view
        // settings read above stay.
        if (!(found[0] && found[1] && found[2] && found[3]))
            s.ClearPoints();

        TZRL_WarpBezierTexPoint* t = &s.TexTopLeft;
        int n = 0;
        // The ring has no null end, so the walk stops when it is back at its start. A missing
        // section still uses up its number and leaves that point as it is.
        do {
            TWarpFileReader reader(ini, Section("TexPoint_", n++));
            VisitTexPoint(*t, reader);
            t = t->NextPoint;
        } while (t != &s.TexTopLeft);

        for (n = 0;; ++n) {
            const QString sec = Section("InnerPoint_", n);
            // Ends at the first section that is missing or has another type. Points are appended
            // one by one, so they keep their order from the file, and keys not found keep the
            // values of a new point at the centre.
            if (ini.ReadInteger(sec, QStringLiteral("Type"), -1) != int(wptAdditionalPoint))
                break;
            TZRL_WarpBezierPoint* p = AddAdditionalPointAtCentre();
            TWarpFileReader reader(ini, sec);
            VisitInnerPoint(*p, reader);
        }
        // The assignments above bypassed the setters, so the rebuild is requested here, still
        // under the lock.
        ForceRecalcAll(true);
        FIsDirty = false;
        return true;
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.Load exception: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// Writes a copy of the warp and leaves FFileName alone, so saving under another name does not
// rename it.
bool TZRL_WarpConfiguration::Save(const QString& DestFileName, bool NoOverwriteWarning) {
    if (DestFileName.isEmpty())
        return false;
    const QString name =
        HasFileTypeExtension(DestFileName, FEnding) ? DestFileName : WithEnding(DestFileName, FEnding.Ending);
    const QString folder = QFileInfo(name).absolutePath();
    // mkpath also creates missing parent folders, so the message appears only when the folder
    // can't be created.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        KTRMessageBox(QStringLiteral("Saving [") + name + QStringLiteral("] failed"),
                      QStringLiteral("Directory not exists"), MB_OK, DefaultMessageBoxTimeOutMS);
        return false;
    }
    // Overwriting loses the old warp: No on time-out. Asked before the
    // rendering lock is taken, so the output never waits on the question.
    if (FileExistsFollowLink(name) && !NoOverwriteWarning &&
        KTRMessageBox(QStringLiteral("Overwrite ") + name + QStringLiteral("?"), QStringLiteral("File already exists"),
                      MB_YESNO | MB_DEFBUTTON2 | MessageBoxSafeAnswer(IDNO), DefaultMessageBoxTimeOutMS) != IDYES)
        return false;
    if (!LockRendering())
        return false;
    // The content is copied under the rendering lock; the disk write goes on
    // without it, so the output never waits for the disk.
    struct TUnlock {
        TZRL_WarpConfiguration* C;
        // Allows the early release before the disk write: Release clears it, and the destructor
        // then does not unlock a second time.
        bool Held = true;
        void Release() {
            if (Held)
                C->UnlockRendering();
            Held = false;
        }
        ~TUnlock() { Release(); }
    } unlock{this};

    try {
        // The new content replaces the old file in one step.
        TZRLIniFile ini(name, TZRLIniFile::TReplaceContent{});
        const QString& global = GlobalSection();
        ini.WriteFloat(global, QStringLiteral("Version"), double(ManagerVersion()));
        // Load does not read this key back; the type of a warp comes from its constructor or
        // SetWarpType.
        ini.WriteInteger(global, QStringLiteral("Warptype"), int(FWarpType));
        ini.WriteInteger(global, QStringLiteral("GridResolutionX"), FGridResolutionX);
        ini.WriteInteger(global, QStringLiteral("GridResolutionY"), FGridResolutionY);
        ini.WriteInteger(global, QStringLiteral("Meshtype"), int(FWarpCalcType));
        ini.WriteBool(global, QStringLiteral("UseDepthBuffer"), FUseDepthBuffer);
        // Copied into an array since the Visit templates take references that can be written to;
        // the writer only reads them.
        float view[7] = {FWarpView_Zoom,      FWarpView_Stretch,   FWarpView_PanX,     FWarpView_PanY,
                         FWarpView_KeyStoneX, FWarpView_KeyStoneY, FWarpView_KeyStoneZ};
        TWarpFileWriter globals(ini, global);
        VisitGlobalView(view, globals);

        TZRL_WarpBezierScreen& s = *FWarpBezierScreen;
        int n = 0;
        // Starting at a corner matters: a line point written before any corner would make Load
        // throw. The walk ends back at TopLine, or at a null link if the ring is open.
        TZRL_WarpBezierPoint* p = &s.TopLine;
        do {
            const QString sec = Section("Point_", n++);
            ini.WriteInteger(sec, QStringLiteral("Type"), int(p->PointType));
            TWarpFileWriter writer(ini, sec);
            VisitBorderPoint(*p, writer);
            p = p->NextPoint;
        } while (p && p != &s.TopLine);

        n = 0;
        TZRL_WarpBezierTexPoint* t = &s.TexTopLeft;
        do {
            TWarpFileWriter writer(ini, Section("TexPoint_", n++));
            VisitTexPoint(*t, writer);
            t = t->NextPoint;
        } while (t != &s.TexTopLeft);

        n = 0;
        // Unlike the two rings above, this list ends with null and may be empty, in which case no
        // InnerPoint section is written.
        for (TZRL_WarpBezierPoint* a = s.AdditionalPoints; a; a = a->NextPoint) {
            const QString sec = Section("InnerPoint_", n++);
            ini.WriteInteger(sec, QStringLiteral("Type"), int(wptAdditionalPoint));
            TWarpFileWriter writer(ini, sec);
            VisitInnerPoint(*a, writer);
        }
        // An edit made while the file is written marks it dirty again.
        FIsDirty = false;
        // Past this point the points may change again, so the code below must use nothing but ini
        // and name. The dirty flag has to be cleared before the release; cleared after the write,
        // it would hide an edit made meanwhile.
        unlock.Release();
        if (!ini.UpdateFile()) {
            RendererLog(QStringLiteral("TZRL_WarpConfiguration.Save error: the file could not be written: ") + name);
            // The flag was cleared in advance, so a failed write has to set it again or the
            // unsaved content would count as saved.
            FIsDirty = true;
            return false;
        }
        // Called after the write succeeded and without the rendering lock from above, so a slow
        // hook doesn't hold up the output through it. It gets the final name with the type's
        // ending, not DestFileName.
        if (const auto& saved = WarpFileSavedHook())
            saved(name);
        return true;
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.Save exception: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace marlith
