/*
 * Keeps the curves of a soft-edge blend mask, reads and writes them as an ini file, and turns them
 * into a small texture for the renderer. Each curve is a ring of points from a start to an end,
 * and the editor mode selects the curve that the methods work on. Loading, saving and filling the
 * texture switch that mode for a while to visit the channels, so they do it under the rendering
 * lock. A change to the content drops the cached texture, and the next request for it samples the
 * curves again. Disk access is kept outside the lock so that the frame loop does not wait for it.
 */
#include "multihead/ZRL_SoftedgeMask.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

namespace marlith {

namespace {
// The hook is a function-local static, built on first use, so it can be set even while other
// static objects are still being initialised.
std::function<void(const QString&)>& SoftedgeMaskFileSavedHook() {
    static std::function<void(const QString&)> Hook;
    return Hook;
}
} // namespace

// An empty function switches the notification off; Save tests for that before it calls.
void SetSoftedgeMaskFileSavedHook(std::function<void(const QString& FileName)> Hook) {
    SoftedgeMaskFileSavedHook() = std::move(Hook);
}

namespace {
// Atomic because one thread may set the hook while another is in Load.
std::atomic<TSoftedgeMaskFileReadHook> SoftedgeMaskFileReadHook{nullptr};
} // namespace

// Null switches the hook off.
void SetSoftedgeMaskFileReadHook(TSoftedgeMaskFileReadHook Hook) {
    SoftedgeMaskFileReadHook.store(Hook);
}

namespace {

// Stands in for the manager's version when a configuration has no manager, see Version().
constexpr float DefaultManagerVersion = 1.01f;

// A mask edited per channel keeps one curve per channel in its file, under
// these key suffixes (alpha's has none).
struct TChannelCurve {
    TZRL_SoftedgeMaskEditorMode Mode;
    const char* Suffix;
};
// Save and Load both walk this table, so the suffixes in the file and the curves they belong to
// can't drift apart. The common mode smemRGBA isn't listed because it uses alpha's curve alone.
constexpr TChannelCurve ChannelCurves[] = {{smemA, ""}, {smemR, "R"}, {smemG, "G"}, {smemB, "B"}};

// Curve arithmetic runs in double and is rounded to single once, when F stores the result.
struct TVec {
    double x = 0, y = 0, z = 0;
};
TVec V(const TD3DVector& v) {
    return {v.x, v.y, v.z};
}
// The casts are required: braces don't allow the implicit narrowing from double to float.
TD3DVector F(const TVec& v) {
    return {float(v.x), float(v.y), float(v.z)};
}
double Length(const TD3DVector& v) {
    const TVec d = V(v);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
// v scaled to length Scale (v must not be zero).
TD3DVector Scaled(const TD3DVector& v, double Scale) {
    const double l = Length(v);
    const TVec d = V(v);
    return F({d.x / l * Scale, d.y / l * Scale, d.z / l * Scale});
}

// The factor distance of a linear control vector: negative distances wrap
// round, (nearly) zero ones count as the whole curve.
double LinearDistance(double d) {
    // Example: from a point at 0.75 to an end whose factor is 0 the difference is -0.75, which
    // becomes 0.25.
    if (d < 0)
        d += 1;
    // Tested after the wrap, so that a difference of -1 also ends up as 1. A curve with no points
    // between two ends of equal factor gets the distance 1 this way.
    if (d >= 0 && d < 0.0001)
        d = 1;
    return d;
}

// The shortest decimal that reads back as the same single, so that files
// hold "1.01" rather than the double expansion of the single.
double SingleAsDouble(float Value) {
    // One byte is held back from to_chars for the terminating zero that strtod needs. Example:
    // 1.01f is written as 1.01, while a plain cast to double would give about 1.00999999.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer) - 1, Value);
    *r.ptr = 0;
    return std::strtod(buffer, nullptr);
}

// A name that already has the ending comes back unchanged, so Load can apply this twice to the
// same name.
QString WithMaskEnding(const QString& Name) {
    if (HasFileTypeExtension(Name, SoftedgeMaskFileType()))
        return Name;
    const QString ext = ExtractFileExtAny(Name);
    return Name.left(Name.size() - ext.size()) + SoftedgeMaskFileType().Ending;
}

// Both kinds of slash count, and the later one wins. The slash itself is dropped, so "masks/a"
// gives "masks", while a bare name and "/a" both give an empty folder.
QString FolderPart(const QString& Name) {
    const int slash = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : Name.left(slash);
}

// An empty folder counts as missing, which sends bare file names to the default mask folder in
// Save and Load.
bool FolderExists(const QString& Folder) {
    return !Folder.isEmpty() && QFileInfo(Folder).isDir();
}

// Numbers start at 0 and follow the suffix: the first red point is in "Point_R0", the first alpha
// point in "Point_0".
QString PointSection(const QString& Suffix, int N) {
    return QStringLiteral("Point_") + Suffix + QString::number(N);
}
QString InnerPointSection(int N) {
    return QStringLiteral("InnerPoint_") + QString::number(N);
}
const QString& GlobalSection() {
    static const QString s = QStringLiteral("KTR_MaskDescription_Global");
    return s;
}

// Gives an end its initial place and tangents. Between two such ends x runs evenly from -0.5 to
// 0.5 while y follows an S-curve: a quarter of the way along, x is -0.25 and y is -0.34375.
void ResetEnd(TZRL_SoftedgeMaskBezierPoint& P, TZRL_SoftedgeMaskPointType Type, float Y) {
    // This also wipes the links of the point, so the caller has to close the ring again
    // afterwards.
    P = TZRL_SoftedgeMaskBezierPoint{};
    P.PointType = Type;
    P.DestPosition = {Type == mptStart ? -0.5f : 0.5f, Y, 0};
    P.ControlVectorPrev = {1, 0, 0};
    P.ControlVectorNext = {1, 0, 0};
    P.ControlVectorsRelative = true;
    P.ControlVectorPrevLengthLinear = true;
    P.ControlVectorNextLengthLinear = true;
    P.ControlVectorPrevLength = 1;
    P.ControlVectorNextLength = 1;
}

// Reads and writes the keys of a point under one section; a reader keeps
// the point's value as the default of every key.
class TPointKeys {
public:
    // Exactly one of In and Out is set, and FOut decides the direction. Both are borrowed and must
    // outlive this object.
    TPointKeys(const TZRLIniFile* In, TZRLIniFile* Out, QString Section)
        : FIn(In), FOut(Out), FSection(std::move(Section)) {}
    // Value and Result are separate so that enum fields can be passed as a plain int. When
    // writing, Result stays untouched.
    void Int(const char* Key, int Value, int& Result) {
        if (FOut)
            FOut->WriteInteger(FSection, QLatin1String(Key), Value);
        else
            Result = FIn->ReadInteger(FSection, QLatin1String(Key), Value);
    }
    // A refused value is logged and the point keeps what it had, so one bad key doesn't stop the
    // rest of the file from loading.
    void Float(const char* Key, float& Value) {
        if (FOut)
            FOut->WriteFloat(FSection, QLatin1String(Key), SingleAsDouble(Value));
        else if (const double v = FIn->ReadFloat(FSection, QLatin1String(Key), double(Value));
                 MultiheadPointValueAccepted(v))
            Value = float(v);
        else
            RendererLog(
                QStringLiteral("TZRL_SoftedgeMaskConfiguration.Load: ") + FSection + QLatin1Char('.') +
                QLatin1String(Key) +
                QStringLiteral(" refused (not a number, or larger than %1)").arg(MultiheadPointValue_MAX));
    }
    void Vector(const char* Key, TD3DVector& Value) {
        const QString k = QLatin1String(Key);
        // The temporary byte array lives until the end of the full statement, so the pointer stays
        // valid during the call to Float.
        Float((k + QLatin1Char('X')).toLatin1().constData(), Value.x);
        Float((k + QLatin1Char('Y')).toLatin1().constData(), Value.y);
        Float((k + QLatin1Char('Z')).toLatin1().constData(), Value.z);
    }
    void Bool(const char* Key, bool& Value) {
        if (FOut)
            FOut->WriteBool(FSection, QLatin1String(Key), Value);
        else
            Value = FIn->ReadBool(FSection, QLatin1String(Key), Value);
    }

private:
    const TZRLIniFile* FIn;
    TZRLIniFile* FOut;
    QString FSection;
};

// One list of keys serves both directions, so a field added here is saved and loaded alike.
void VisitCurvePoint(TPointKeys& K, TZRL_SoftedgeMaskBezierPoint& P) {
    // The type read here is dropped on purpose: ReadCurve needs it earlier, to choose the point,
    // and has set it by then.
    int type = P.PointType;
    K.Int("Type", P.PointType, type);
    K.Float("SourceFactor", P.SourceFactor);
    K.Vector("SourcePosition", P.SourcePosition);
    K.Vector("Position", P.DestPosition);
    K.Vector("CVPrev", P.ControlVectorPrev);
    K.Vector("CVNext", P.ControlVectorNext);
    K.Bool("CVsRelative", P.ControlVectorsRelative);
    K.Bool("CVsSameLength", P.ControlVectorsSameLength);
    K.Bool("CVPrevLengthFixed", P.ControlVectorPrevLengthFixed);
    K.Bool("CVNextLengthFixed", P.ControlVectorNextLengthFixed);
    K.Bool("CVPrevLengthLinear", P.ControlVectorPrevLengthLinear);
    K.Bool("CVNextLengthLinear", P.ControlVectorNextLengthLinear);
    K.Float("CVPrevLength", P.ControlVectorPrevLength);
    K.Float("CVNextLength", P.ControlVectorNextLength);
}

void VisitAdditionalPoint(TPointKeys& K, TZRL_SoftedgeMaskBezierPoint& P) {
    int type = P.PointType;
    K.Int("Type", P.PointType, type);
    K.Vector("SourcePosition", P.SourcePosition);
    K.Vector("Position", P.DestPosition);
    // Goes through an int because Int can't bind to an enum. When writing, calc keeps its first
    // value and the assignment back changes nothing.
    int calc = P.CalcType;
    K.Int("CalcType", P.CalcType, calc);
    P.CalcType = TZRL_SoftedgeMaskAdditionalPointCalcType(calc);
    K.Float("TopAncor", P.TopAncor);
    K.Float("BottomAncor", P.BottomAncor);
    K.Float("LeftAncor", P.LeftAncor);
    K.Float("RightAncor", P.RightAncor);
}

} // namespace

// ---- Point set ------------------------------------------------------------------

TZRL_SoftedgeMaskBezierScreen::TZRL_SoftedgeMaskBezierScreen(
    TZRL_SoftedgeMaskConfiguration* AssignedSoftedgeMaskConfiguration)
    : FAssignedSoftedgeMaskConfiguration(AssignedSoftedgeMaskConfiguration) {
    ClearPoints();
}

TZRL_SoftedgeMaskBezierScreen::~TZRL_SoftedgeMaskBezierScreen() {
    ClearPoints();
}

// Brings the set back to its two ends, joined in a ring, and frees the rest. It also serves as the
// initialiser, which is why the walk accepts a null link. Pointers to the set's other points are
// invalid afterwards.
void TZRL_SoftedgeMaskBezierScreen::ClearPoints() {
    for (TZRL_SoftedgeMaskBezierPoint* p = StartPoint.NextPoint; p && p != &StartPoint;) {
        // The link is read before the point is deleted.
        TZRL_SoftedgeMaskBezierPoint* next = p->NextPoint;
        if (p != &EndPoint)
            delete p; // every ring point but the two ends is owned by the set
        p = next;
    }
    // Additional points form a plain list that ends in null, not a ring, and are all on the heap.
    while (AdditionalPoints) {
        TZRL_SoftedgeMaskBezierPoint* next = AdditionalPoints->NextPoint;
        delete AdditionalPoints;
        AdditionalPoints = next;
    }
    // Done only after the walk, because ResetEnd wipes the links that the walk follows.
    ResetEnd(StartPoint, mptStart, -0.5f);
    ResetEnd(EndPoint, mptEnd, 0.5f);
    // With two members each end is both the next and the previous point of the other.
    StartPoint.NextPoint = StartPoint.PrevPoint = &EndPoint;
    EndPoint.NextPoint = EndPoint.PrevPoint = &StartPoint;
}

// The new point belongs to the set and is freed by ClearPoints. After must be a point of this
// ring. The place in the ring is not checked against SourceFactor here;
// CalculateSoftedgeMaskPoints sorts the points later.
TZRL_SoftedgeMaskBezierPoint* TZRL_SoftedgeMaskBezierScreen::InsertPointAfter(TZRL_SoftedgeMaskBezierPoint* After) {
    auto* p = new TZRL_SoftedgeMaskBezierPoint{};
    p->PointType = mptPointInLine;
    p->PrevPoint = After;
    // The new point takes over After's old link before that link is changed.
    p->NextPoint = After->NextPoint;
    if (After->NextPoint)
        After->NextPoint->PrevPoint = p;
    After->NextPoint = p;
    return p;
}

// Appends at the tail so that the points keep the order of their sections over a save and a load.
// The set owns the point.
TZRL_SoftedgeMaskBezierPoint* TZRL_SoftedgeMaskBezierScreen::AppendAdditionalPoint() {
    auto* p = new TZRL_SoftedgeMaskBezierPoint{};
    p->PointType = mptAdditionalPoint;
    if (!AdditionalPoints) {
        AdditionalPoints = p;
        return p;
    }
    TZRL_SoftedgeMaskBezierPoint* last = AdditionalPoints;
    while (last->NextPoint)
        last = last->NextPoint;
    last->NextPoint = p;
    p->PrevPoint = last;
    return p;
}

void TZRL_SoftedgeMaskBezierScreen::SortLine(TZRL_SoftedgeMaskBezierPoint* First) {
    SortBezierLinePass(First, mptPointInLine);
}

// ---- Configuration ----------------------------------------------------------------

TZRL_SoftedgeMaskConfiguration::TZRL_SoftedgeMaskConfiguration(
    TZRL_SoftedgeMaskConfiguration_Manager* Assigned_Manager, const QString& FromFileName)
    : FAssigned_Manager(Assigned_Manager), FFileName(FromFileName) {
    // Gives a usable mask before the file is touched: if Load fails, these initial curves remain.
    ClearPoints(true);
    Load(FFileName, false);
}

TZRL_SoftedgeMaskConfiguration::~TZRL_SoftedgeMaskConfiguration() {
    ReleaseSoftedgeMaskTexture();
}

// Without a manager or a renderer there is nothing to lock against, and this succeeds. Each
// success needs one LeaveRendering, and a failure needs none. Methods that hold the lock call
// others that take it again, such as Load calling ClearPoints, so it has to allow nested entry by
// one thread.
bool TZRL_SoftedgeMaskConfiguration::EnterRendering() {
    TZRL_MultiheadRenderer* r = FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr;
    return !r || r->EnterCriticalSection_Rendering(-1);
}

void TZRL_SoftedgeMaskConfiguration::LeaveRendering() {
    if (TZRL_MultiheadRenderer* r = FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr)
        r->LeaveCriticalSection_Rendering();
}

float TZRL_SoftedgeMaskConfiguration::Version() const {
    return FAssigned_Manager ? FAssigned_Manager->Version() : DefaultManagerVersion;
}

QString TZRL_SoftedgeMaskConfiguration::Name() const {
    const QString file = ExtractFileNameAny(FFileName);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.b.c" becomes "a.b". A name that merely starts with a dot is
    // kept whole.
    return dot <= 0 ? file : file.left(dot);
}

// The common mode shares alpha's curve, so switching between these two modes shows the same
// points.
TZRL_SoftedgeMaskBezierScreen* TZRL_SoftedgeMaskConfiguration::CurveOfMode(TZRL_SoftedgeMaskEditorMode Mode) {
    switch (Mode) {
    case smemRGBA:
    case smemA:
        return &FSoftedgeMaskBezierScreen_A;
    case smemR:
        return &FSoftedgeMaskBezierScreen_R;
    case smemG:
        return &FSoftedgeMaskBezierScreen_G;
    case smemB:
        return &FSoftedgeMaskBezierScreen_B;
    }
    return FSoftedgeMaskBezierScreen; // a mode read from a file beyond blue switches no curve
}

// Mode and curve pointer change together here. The caller holds the rendering lock, because the
// frame loop reads the curve through this pointer.
void TZRL_SoftedgeMaskConfiguration::SwitchMode(TZRL_SoftedgeMaskEditorMode Mode) {
    FSoftedgeMaskEditorMode = Mode;
    FSoftedgeMaskBezierScreen = CurveOfMode(Mode);
}

void TZRL_SoftedgeMaskConfiguration::SetSoftedgeMaskEditorMode(TZRL_SoftedgeMaskEditorMode Value) {
    if (!EnterRendering())
        return;
    if (Value != FSoftedgeMaskEditorMode)
        SwitchMode(Value);
    LeaveRendering();
}

void TZRL_SoftedgeMaskConfiguration::SetSoftedgeMaskType(TZRL_MeshCalcType Value) {
    // Leaving early avoids dropping and refilling the texture when nothing changes.
    if (Value == FSoftedgeMaskType)
        return;
    // The frame loop fills the blend texture by the type.
    if (!EnterRendering())
        return;
    FSoftedgeMaskType = Value;
    ForceRecalcAll(true);
    LeaveRendering();
}

void TZRL_SoftedgeMaskConfiguration::ClearPoints(bool CleaAllChannels) {
    // The frame loop fills the blend texture from the curves (the editor's
    // reset calls this without the lock; loading holds it already).
    if (!EnterRendering())
        return;
    // These may point at points that are deleted below, so they are cleared first.
    FSelected_SoftedgeMaskPoint = nullptr;
    FEdited_SoftedgeMaskPoint = nullptr;
    FMouseOver_SoftedgeMaskPoint = nullptr;
    const TZRL_SoftedgeMaskEditorMode entry = FSoftedgeMaskEditorMode;
    if (CleaAllChannels) {
        FSoftedgeMaskBezierScreen_A.ClearPoints();
        FSoftedgeMaskBezierScreen_R.ClearPoints();
        FSoftedgeMaskBezierScreen_G.ClearPoints();
        FSoftedgeMaskBezierScreen_B.ClearPoints();
    } else {
        // Only the curve of the current mode is reset; the other channels keep their points.
        FSoftedgeMaskBezierScreen->ClearPoints();
    }
    ForceRecalcAll(true);
    // The mode is unchanged; this makes sure the curve pointer belongs to it.
    SwitchMode(entry);
    LeaveRendering();
}

// Position has its origin in the centre with y upwards, while the stored position runs from 0 to 1
// with y downwards. Example: (0.25, 0.25) is stored as (0.75, 0.25), with anchors a quarter to
// each side: top 0, bottom 0.5, left 0.5, right 1.
TZRL_SoftedgeMaskBezierPoint* TZRL_SoftedgeMaskConfiguration::AddAdditionalPoint(const TD3DVector& Position) {
    TZRL_SoftedgeMaskBezierPoint* p = FSoftedgeMaskBezierScreen->AppendAdditionalPoint();
    p->CalcType = mapctSmooth;
    p->SourcePosition = {Position.x + 0.5f, 0.5f - Position.y, 0};
    p->DestPosition = p->SourcePosition;
    const float u = p->SourcePosition.x;
    const float v = p->SourcePosition.y;
    p->TopAncor = v - 0.25f;
    p->BottomAncor = v + 0.25f;
    p->LeftAncor = u - 0.25f;
    p->RightAncor = u + 0.25f;
    return p;
}

// ---- File -------------------------------------------------------------------------

void TZRL_SoftedgeMaskConfiguration::WriteCurve(TZRLIniFile& Ini, const QString& Suffix) {
    int n = 0;
    TZRL_SoftedgeMaskBezierPoint* p = &FSoftedgeMaskBezierScreen->StartPoint;
    // The loop tests at the end because it begins at the start point, which is also where the ring
    // closes. Numbering without gaps matters, since ReadCurve stops at the first missing section.
    do {
        TPointKeys keys(nullptr, &Ini, PointSection(Suffix, n++));
        VisitCurvePoint(keys, *p);
        p = p->NextPoint;
    } while (p && p != &FSoftedgeMaskBezierScreen->StartPoint);
    int j = 0;
    for (TZRL_SoftedgeMaskBezierPoint* a = FSoftedgeMaskBezierScreen->AdditionalPoints; a; a = a->NextPoint) {
        TPointKeys keys(nullptr, &Ini, InnerPointSection(j++));
        VisitAdditionalPoint(keys, *a);
    }
}

// Fills the current curve, which must have been cleared before, because in-line points are only
// ever added here. The caller holds the rendering lock.
void TZRL_SoftedgeMaskConfiguration::ReadCurve(const TZRLIniFile& Ini, const QString& Suffix) {
    TZRL_SoftedgeMaskBezierScreen& curve = *FSoftedgeMaskBezierScreen;
    bool startSeen = false;
    bool endSeen = false;
    // An in-line section ahead of the start follows the start.
    TZRL_SoftedgeMaskBezierPoint* previous = &curve.StartPoint;
    for (int n = 0;; ++n) {
        const QString section = PointSection(Suffix, n);
        // A missing section yields -1, which ends the list.
        const int type = Ini.ReadInteger(section, QStringLiteral("Type"), -1);
        if (type < 0)
            break;
        TZRL_SoftedgeMaskBezierPoint* p;
        if (type == mptStart) {
            p = &curve.StartPoint;
            startSeen = true;
        } else if (type == mptEnd) {
            p = &curve.EndPoint;
            endSeen = true;
        } else {
            // Chaining from the previous section keeps the file's order. With sections start,
            // in-line, end the new point goes between the two ends, and the end needs no move as
            // it is already in the ring.
            p = curve.InsertPointAfter(previous);
            p->PointType = TZRL_SoftedgeMaskPointType(type);
        }
        TPointKeys keys(&Ini, nullptr, section);
        // Keys absent from the section leave the point's initial values in place.
        VisitCurvePoint(keys, *p);
        previous = p;
    }
    if (!startSeen || !endSeen)
        ClearPoints(true);
    for (int j = 0;; ++j) {
        const QString section = InnerPointSection(j);
        if (Ini.ReadInteger(section, QStringLiteral("Type"), -1) != mptAdditionalPoint)
            break;
        // The centre is just a basis: keys in the file overwrite it, and missing ones leave 0.5
        // for the position and 0.25 and 0.75 for the anchors.
        TZRL_SoftedgeMaskBezierPoint* a = AddAdditionalPoint({0, 0, 0});
        TPointKeys keys(&Ini, nullptr, section);
        VisitAdditionalPoint(keys, *a);
    }
}

// Works in a fixed order: settle the name, ask, copy the content under the lock, release it, write
// to disk, then notify. Returns true only if the file was written.
bool TZRL_SoftedgeMaskConfiguration::Save(const QString& DestFileName, bool NoOverwriteWarning) {
    if (DestFileName.isEmpty())
        return false;
    QString name = WithMaskEnding(DestFileName);
    // A bare name or an unknown folder is redirected to the default mask folder, and only the file
    // name is kept.
    if (!FolderExists(FolderPart(name))) {
        name = Path_SoftedgeMask() + QLatin1Char('/') + ExtractFileNameAny(name);
        if (!QDir().mkpath(Path_SoftedgeMask()))
            return false;
    }
    // Overwriting loses the old mask: No on time-out. Asked before the
    // rendering lock is taken, so the output never waits on the question.
    if (FileExistsFollowLink(name) && !NoOverwriteWarning &&
        KTRMessageBox(QStringLiteral("Overwrite ") + name + QStringLiteral("?"), QStringLiteral("File already exists"),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MessageBoxSafeAnswer(IDNO),
                      DefaultMessageBoxTimeOutMS) != IDYES)
        return false;
    if (!EnterRendering())
        return false;
    // The content is copied under the rendering lock; the disk write goes on
    // without it, so the output never waits for the disk.
    bool rendering = true;
    // Can be called twice: it runs early on the normal path and again after the try block, where
    // it matters if an exception skipped the first call. The flag ensures that the lock is
    // released once.
    auto leave = [&] {
        if (rendering)
            LeaveRendering();
        rendering = false;
    };
    bool result = false;
    try {
        {
            // The new content replaces the old file in one step.
            TZRLIniFile ini(name, TZRLIniFile::TReplaceContent{});
            ini.WriteFloat(GlobalSection(), QStringLiteral("Version"), SingleAsDouble(Version()));
            ini.WriteInteger(GlobalSection(), QStringLiteral("Meshtype"), int(FSoftedgeMaskType));
            ini.WriteInteger(GlobalSection(), QStringLiteral("SoftedgeMask_EditorMode"),
                             int(FSoftedgeMaskEditorMode));
            const TZRL_SoftedgeMaskEditorMode entry = FSoftedgeMaskEditorMode;
            // In the common mode one curve without suffix describes all four channels, so the
            // others aren't written.
            if (entry == smemRGBA) {
                WriteCurve(ini, QString());
            } else {
                for (const TChannelCurve& c : ChannelCurves) {
                    // WriteCurve works on the current curve, so each channel is made current in
                    // turn.
                    SwitchMode(c.Mode);
                    WriteCurve(ini, QLatin1String(c.Suffix));
                }
                SwitchMode(entry);
            }
            // An edit made while the file is written marks it dirty again.
            FIsDirty = false;
            // From here on other threads may change the mask; the ini object already holds its own
            // copy of the content.
            leave();
            if (ini.UpdateFile()) {
                result = true;
            } else {
                // The flag was cleared before the write, so a failed write has to set it again or
                // the change would count as saved.
                FIsDirty = true;
                RendererLog(QStringLiteral("TZRL_SoftedgeMaskConfiguration.Save error: the file could not be "
                                           "written: ") +
                            name);
            }
        }
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_SoftedgeMaskConfiguration.Save exception: ") +
                    QString::fromLocal8Bit(e.what()));
        result = false;
    }
    leave();
    // The hook runs after the lock is released and gets the final name, including a replaced
    // ending or folder.
    if (result)
        if (const auto& saved = SoftedgeMaskFileSavedHook())
            saved(name);
    return result;
}

// ContentOnly takes over the curves but leaves the configuration's own file name as it is. On a
// false result before the content is replaced, the present curves stay in use.
bool TZRL_SoftedgeMaskConfiguration::Load(const QString& SourceFileName, bool ContentOnly) {
    // The disk is used before the rendering lock is taken: a missing file is
    // written by Save (which copies the content under the lock itself and
    // may ask about its folder), and the file is read into memory first. The
    // frame loop waits only while the curves are replaced, never for the
    // disk.
    QString name = SourceFileName;
    // Optional so that the file can be opened inside the first try block and still be there for
    // the second phase under the lock.
    std::optional<TZRLIniFile> file;
    try {
        if (!FolderExists(FolderPart(name))) {
            if (!QDir().mkpath(Path_SoftedgeMask()))
                return false;
            name = Path_SoftedgeMask() + QLatin1Char('/') + ExtractFileNameAny(name);
        }
        name = WithMaskEnding(name);
        if (!FileExistsFollowLink(name)) {
            RendererLog(
                QStringLiteral("TZRL_SoftedgeMaskConfiguration.Load: File does not exist -> Saving initial file: ") +
                name);
            // The file gets the content held in memory, so there is nothing to read back. The
            // overwrite question is skipped because the file was just found missing.
            Save(name, true);
            return false;
        }
        // The pointer is loaded once into a local, so a change from another thread can't turn it
        // null between the test and the call.
        if (const TSoftedgeMaskFileReadHook hook = SoftedgeMaskFileReadHook.load())
            hook(name);
        file.emplace(name);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_SoftedgeMaskConfiguration.Load exception: ") +
                    QString::fromLocal8Bit(e.what()));
        return false;
    }
    if (!EnterRendering())
        return false;
    bool result = false;
    try {
        const TZRLIniFile& ini = *file;
        const double fileVersion = ini.ReadFloat(GlobalSection(), QStringLiteral("Version"), 0);
        // Files newer than the manager's version are refused. The comparison is made in single
        // precision: a file's 1.01 read as double is slightly larger than 1.01f and would
        // otherwise be refused as newer. A file without a version reads as 0 and is accepted.
        if (Version() > 0 && !(Version() < float(fileVersion))) {
            // Must come before ReadCurve, which adds points to whatever is there.
            ClearPoints(true);
            if (!ContentOnly)
                FFileName = Path_SoftedgeMask() + QLatin1Char('/') + WithMaskEnding(ExtractFileNameAny(name));
            FSoftedgeMaskType = TZRL_MeshCalcType(
                ini.ReadInteger(GlobalSection(), QStringLiteral("Meshtype"), int(FSoftedgeMaskType)));
            // Files up to 1.001, and those without a version, are read as one common curve. A file
            // of version 1.01 names its mode itself.
            const TZRL_SoftedgeMaskEditorMode mode =
                float(fileVersion) <= 1.001f
                    ? smemRGBA
                    : TZRL_SoftedgeMaskEditorMode(ini.ReadInteger(
                          GlobalSection(), QStringLiteral("SoftedgeMask_EditorMode"), int(FSoftedgeMaskEditorMode)));
            // ReadCurve fills the current curve, so the mode has to be switched first.
            SwitchMode(mode);
            if (mode == smemRGBA) {
                ReadCurve(ini, QString());
            } else {
                for (const TChannelCurve& c : ChannelCurves) {
                    SwitchMode(c.Mode);
                    ReadCurve(ini, QLatin1String(c.Suffix));
                }
            }
            // The channel loop ends on blue; this returns to the mode from the file.
            SwitchMode(mode);
            ForceRecalcAll(true);
            FIsDirty = false;
            result = true;
        }
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_SoftedgeMaskConfiguration.Load exception: ") +
                    QString::fromLocal8Bit(e.what()));
        result = false;
    }
    LeaveRendering();
    return result;
}

// ---- Calculation ------------------------------------------------------------------

TD3DVector TZRL_SoftedgeMaskConfiguration::BezierLinePositionAt(float Factor,
                                                                const TZRL_SoftedgeMaskBezierPoint* BezierLine) const {
    const TZRL_SoftedgeMaskBezierPoint* p = BezierLine;
    // Finds the segment that holds Factor. A next factor of 0 stops the walk as well: it belongs
    // to an end without a factor of its own or to the start, where the ring closes.
    while (p->NextPoint && p->NextPoint->SourceFactor > 0 && Factor > p->NextPoint->SourceFactor)
        p = p->NextPoint;
    const TZRL_SoftedgeMaskBezierPoint* n = p->NextPoint;
    if (!n)
        return p->DestPosition;
    double t = double(Factor) - p->SourceFactor;
    // If the next factor isn't larger, the segment is taken to reach up to 1. Example: from 0.25
    // to an end at 0 the span is 0.75, so Factor 0.625 gives t = 0.375 / 0.75 = 0.5.
    const double span = n->SourceFactor > p->SourceFactor ? double(n->SourceFactor) - p->SourceFactor
                                                          : 1.0 - p->SourceFactor;
    // The span is 0 when the last point before such an end sits at 1. Using t = 1 then returns the
    // next point's position.
    if (span == 0 || !std::isfinite(t / span)) {
        RendererLog(QStringLiteral("TZRL_SoftedgeMaskConfiguration.BezierLinePositionAt() error: Division by zero"));
        t = 1;
    } else {
        t /= span;
    }
    TVec p0 = V(p->DestPosition);
    const TVec t0 = V(p->ControlVectorNext);
    TVec p1 = V(n->DestPosition);
    const TVec t1 = V(n->ControlVectorPrev);
    if (FSoftedgeMaskType == mctConstantWeighted && BezierLine->PointType == mptStart) {
        // An in-line point's distance from the straight line between the ends
        // is doubled.
        const TVec a = V(BezierLine->DestPosition);
        const TVec e = V(FSoftedgeMaskBezierScreen->EndPoint.DestPosition);
        // Example: with ends at y -0.5 and 0.5 the straight line is at 0 for factor 0.5, so a
        // point at y 0.2 counts as 0.4. Only the local copies change; the stored points stay as
        // edited.
        const auto weighted = [&](const TZRL_SoftedgeMaskBezierPoint* q) {
            const TVec d = V(q->DestPosition);
            const double f = q->SourceFactor;
            return TVec{2 * d.x - (a.x + f * (e.x - a.x)), 2 * d.y - (a.y + f * (e.y - a.y)),
                        2 * d.z - (a.z + f * (e.z - a.z))};
        };
        if (p->PointType == mptPointInLine)
            p0 = weighted(p);
        if (n->PointType == mptPointInLine)
            p1 = weighted(n);
    }
    // Cubic Hermite weights, for the two positions and the two tangents. At t = 0 the result is p0
    // and at t = 1 it is p1, so neighbouring segments meet. At t = 0.5 the positions count 0.5
    // each and the tangents 0.125 and -0.125.
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h01 = -2 * t3 + 3 * t2;
    const double h11 = t3 - t2;
    return F({h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x, h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y,
              h00 * p0.z + h10 * t0.z + h01 * p1.z + h11 * t1.z});
}

TD3DVector TZRL_SoftedgeMaskConfiguration::CalcSoftedgeMaskVertexFor(float FactorX) const {
    return BezierLinePositionAt(FactorX, &FSoftedgeMaskBezierScreen->StartPoint);
}

// Brings the tangents of the current curve in line with each point's options and places the mouse
// handles. The steps build on one another: direction, linear length, fixed length, equal length,
// then handles. Returns false if the lock isn't granted.
bool TZRL_SoftedgeMaskConfiguration::CalculateSoftedgeMaskPoints() {
    if (!EnterRendering())
        return false;
    TZRL_SoftedgeMaskBezierScreen& curve = *FSoftedgeMaskBezierScreen;
    // Sorted first, because the linear lengths below depend on the neighbours' factors.
    curve.SortPoints();
    const bool selected = FSelected_SoftedgeMaskPoint != nullptr;
    const TZRL_SoftedgeMaskPointSelectionType edited = FEdited_SoftedgeMaskPointType;
    TZRL_SoftedgeMaskBezierPoint* q = &curve.StartPoint;
    do {
        TZRL_SoftedgeMaskBezierPoint& Q = *q;
        // The side being edited leads and the other takes its direction, which keeps the curve
        // smooth at the point. The minimum of 0.0001 keeps the follower from becoming zero and
        // losing its direction.
        if (selected && Q.ControlVectorsRelative) {
            if (edited == mptCVPrev && Length(Q.ControlVectorPrev) > 0)
                Q.ControlVectorNext = Scaled(Q.ControlVectorPrev, std::max(Q.ControlVectorNextLength, 0.0001f));
            else if ((edited == mptPosition || edited == mptCVNext) && Length(Q.ControlVectorNext) > 0)
                Q.ControlVectorPrev = Scaled(Q.ControlVectorNext, std::max(Q.ControlVectorPrevLength, 0.0001f));
        }
        // A linear tangent is as long as the factor distance to its neighbour: 0.5 between points
        // at 0.25 and 0.75. The start is left out because its previous point is the end, across
        // the ring's seam.
        if (Q.ControlVectorPrevLengthLinear && Q.PointType != mptStart) {
            // A zero vector has no direction and can't be scaled, so it borrows the one of the
            // other side.
            if (Length(Q.ControlVectorPrev) == 0 && Length(Q.ControlVectorNext) > 0)
                Q.ControlVectorPrev = Scaled(Q.ControlVectorNext, 1);
            if (Length(Q.ControlVectorPrev) > 0 && Q.PrevPoint) {
                const double d = LinearDistance(double(Q.SourceFactor) - Q.PrevPoint->SourceFactor);
                Q.ControlVectorPrev = Scaled(Q.ControlVectorPrev, d);
                Q.ControlVectorPrevLength = float(Length(Q.ControlVectorPrev));
            }
        }
        if (Q.ControlVectorNextLengthLinear && Q.PointType != mptEnd) {
            if (Length(Q.ControlVectorNext) == 0 && Length(Q.ControlVectorPrev) > 0)
                Q.ControlVectorNext = Scaled(Q.ControlVectorPrev, 1);
            if (Length(Q.ControlVectorNext) > 0 && Q.NextPoint) {
                const double d = LinearDistance(double(Q.NextPoint->SourceFactor) - Q.SourceFactor);
                Q.ControlVectorNext = Scaled(Q.ControlVectorNext, d);
                Q.ControlVectorNextLength = float(Length(Q.ControlVectorNext));
            }
        }
        // A fixed length is forced onto the vector; otherwise the stored length follows the
        // vector. A linear side has stored its new length just above, so fixing it as well changes
        // nothing.
        if (Q.ControlVectorPrevLengthFixed) {
            if (Length(Q.ControlVectorPrev) > 0)
                Q.ControlVectorPrev = Scaled(Q.ControlVectorPrev, Q.ControlVectorPrevLength);
        } else {
            Q.ControlVectorPrevLength = float(Length(Q.ControlVectorPrev));
        }
        if (Q.ControlVectorNextLengthFixed) {
            if (Length(Q.ControlVectorNext) > 0)
                Q.ControlVectorNext = Scaled(Q.ControlVectorNext, Q.ControlVectorNextLength);
        } else {
            Q.ControlVectorNextLength = float(Length(Q.ControlVectorNext));
        }
        // Comes after the lengths are settled, since it copies one to the other side. A follower
        // with linear length is left alone, as its length is set by the factor distance.
        if (selected && Q.ControlVectorsSameLength) {
            if (edited == mptCVPrev && Length(Q.ControlVectorPrev) > 0 && !Q.ControlVectorNextLengthLinear) {
                if (Length(Q.ControlVectorNext) > 0)
                    Q.ControlVectorNext = Scaled(Q.ControlVectorNext, Q.ControlVectorPrevLength);
                Q.ControlVectorNextLength = Q.ControlVectorPrevLength;
            } else if ((edited == mptPosition || edited == mptCVNext) && Length(Q.ControlVectorNext) > 0 &&
                       !Q.ControlVectorPrevLengthLinear) {
                if (Length(Q.ControlVectorPrev) > 0)
                    Q.ControlVectorPrev = Scaled(Q.ControlVectorPrev, Q.ControlVectorNextLength);
                Q.ControlVectorPrevLength = Q.ControlVectorNextLength;
            }
        }
        const TVec d = V(Q.DestPosition);
        const TVec cp = V(Q.ControlVectorPrev);
        const TVec cn = V(Q.ControlVectorNext);
        // Handles sit a quarter of the tangent away from the point. Both tangents point along the
        // curve, so the previous handle is subtracted and the two lie on opposite sides.
        Q.MouseControlVectorPrev = F({d.x - 0.25 * cp.x, d.y - 0.25 * cp.y, d.z - 0.25 * cp.z});
        Q.MouseControlVectorNext = F({d.x + 0.25 * cn.x, d.y + 0.25 * cn.y, d.z + 0.25 * cn.z});
        q = q->NextPoint;
    } while (q && q != &curve.StartPoint);
    LeaveRendering();
    return true;
}

// Nothing is computed here: without a cached texture, the next call of SoftedgeMaskTexture samples
// the curves again.
void TZRL_SoftedgeMaskConfiguration::ForceRecalcAll(bool) {
    if (!EnterRendering())
        return;
    ReleaseSoftedgeMaskTexture();
    LeaveRendering();
}

void TZRL_SoftedgeMaskConfiguration::ReleaseSoftedgeMaskTexture(uint32_t FreeDelayMS) {
    // A texture of a device that is gone went with it; its handle may name
    // another texture on the renderer's new device.
    if (!FSoftedgeMaskTexture.IsNil() && FSoftedgeMaskTextureRenderer &&
        FSoftedgeMaskTextureDevice.Is(FSoftedgeMaskTextureRenderer->RenderDevice().get()))
        FSoftedgeMaskTextureRenderer->ReleaseTexture(FSoftedgeMaskTexture, FreeDelayMS);
    // Handle, renderer and device describe one texture and are cleared together, whether or not
    // there was something to release.
    FSoftedgeMaskTexture = {};
    FSoftedgeMaskTextureRenderer = nullptr;
    FSoftedgeMaskTextureDevice.Reset();
}

// Samples the current curve down the rows and repeats each value across the row. Texels must
// already hold TextureWidth * TextureHeight entries.
void TZRL_SoftedgeMaskConfiguration::FillChannel(std::vector<uint32_t>& Texels, int Shift, bool AllBytes) {
    for (int r = 0; r < TextureHeight; ++r) {
        // Dividing by the height less one makes the first row factor 0 and the last row exactly 1.
        const TD3DVector v = CalcSoftedgeMaskVertexFor(float(r) / float(TextureHeight - 1));
        // Maps y from -0.5..0.5 to 0..255 and clamps curves that overshoot, so the cast to an
        // unsigned byte value stays in range. Example: y = 0 gives 127.5, which rounds to 128 in
        // the default rounding mode.
        const double value = std::nearbyint(std::clamp((double(v.y) + 0.5) * 255.0, 0.0, 255.0));
        const uint32_t b = uint32_t(value);
        const uint32_t word = AllBytes ? (b << 24) | (b << 16) | (b << 8) | b : b << Shift;
        for (int c = 0; c < TextureWidth; ++c) {
            uint32_t& t = Texels[size_t(r * TextureWidth + c)];
            // Clears only this channel's byte before setting it, so the channels filled earlier
            // survive. With Shift 16 a value of 0x80 adds 0x00800000.
            t = AllBytes ? word : (t & ~(0xFFu << Shift)) | word;
        }
    }
}

std::vector<uint32_t> TZRL_SoftedgeMaskConfiguration::SoftedgeMaskTexels() {
    // If the lock isn't granted, the caller gets this zero-filled buffer at full size.
    std::vector<uint32_t> texels(size_t(TextureWidth * TextureHeight), 0);
    if (!EnterRendering())
        return texels;
    const TZRL_SoftedgeMaskEditorMode entry = FSoftedgeMaskEditorMode;
    if (entry == smemRGBA) {
        FillChannel(texels, 0, true);
    } else {
        // The shifts follow the A8R8G8B8 layout of the texture: alpha in the top byte, then red,
        // green and blue.
        SwitchMode(smemA);
        FillChannel(texels, 24, false);
        SwitchMode(smemR);
        FillChannel(texels, 16, false);
        SwitchMode(smemG);
        FillChannel(texels, 8, false);
        SwitchMode(smemB);
        FillChannel(texels, 0, false);
        SwitchMode(entry);
    }
    LeaveRendering();
    return texels;
}

// Returns the cached texture as long as it belongs to the renderer's present device and builds it
// otherwise. The result is a nil handle if there is no device, no lock or the upload fails.
gl::TTextureHandle TZRL_SoftedgeMaskConfiguration::SoftedgeMaskTexture(TZRL_D3D_Renderer& Renderer) {
    const auto device = Renderer.RenderDevice();
    if (!FSoftedgeMaskTexture.IsNil() && FSoftedgeMaskTextureDevice.Is(device.get()))
        return FSoftedgeMaskTexture;
    if (!device || !EnterRendering())
        return {};
    // A texture of a device that is gone went with it.
    if (!FSoftedgeMaskTexture.IsNil() && !FSoftedgeMaskTextureDevice.Is(device.get())) {
        // Only forgotten, not released: the old handle could stand for something else on the new
        // device.
        FSoftedgeMaskTexture = {};
        FSoftedgeMaskTextureRenderer = nullptr;
        FSoftedgeMaskTextureDevice.Reset();
    }
    if (FSoftedgeMaskTexture.IsNil()) {
        const std::vector<uint32_t> texels = SoftedgeMaskTexels();
        D3DSURFACE_DESC desc{};
        desc.Format = D3DFMT_A8R8G8B8;
        desc.Type = D3DRTYPE_TEXTURE;
        desc.Usage = 0;
        desc.Pool = D3DPOOL_DEFAULT;
        desc.Width = TextureWidth;
        desc.Height = TextureHeight;
        gl::TTextureHandle texture;
        Renderer.CreateNewTexture(texture, desc, 1, false);
        // The texture is cached only once its content has been uploaded, so a half-built one is
        // never handed out.
        if (!texture.IsNil() &&
            SUCCEEDED(device->UpdateSurface(gl::TSurfaceRef{texture, 0, 0},
                                            gl::TRect{0, 0, TextureWidth, TextureHeight}, texels.data(),
                                            TextureWidth * 4))) {
            FSoftedgeMaskTexture = texture;
            FSoftedgeMaskTextureRenderer = &Renderer;
            FSoftedgeMaskTextureDevice = gl::TDeviceRef(device);
        } else if (!texture.IsNil()) {
            // A texture that could not be filled is given back at once; the members stay empty and
            // the next call tries again.
            Renderer.ReleaseTexture(texture, 0);
        }
    }
    LeaveRendering();
    return FSoftedgeMaskTexture;
}

} // namespace marlith
