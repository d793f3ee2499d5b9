// The load-object command: its content and defaults, copying from another
// load command, the load-ahead and auto-select positions, and its two stored
// forms (the keys of the project file and the fields of the binary stream).

#include "scene/Quovanta_LoadObjectCommand.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/FileNotFound_DLG.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "core/SearchPath_Manager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "platform/gst/GstVideoFrameGrab.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/objects/CachedFileInfos_Manager.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_ImageCache.h"

#include <algorithm>
#include <limits>

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace marlith {

namespace {

// Versions are compared as floating-point numbers, so a stored 4.53 may come back a tiny bit above
// or below. Within this distance two versions count as equal.
constexpr double LoadObjectVersionTolerance = 1e-6;
bool VersionAtMost(double Version, double Threshold) {
    // Equal versions pass: a file of 4.53 is "at most 4.53" even if it reads as 4.5300001.
    return Version <= Threshold + LoadObjectVersionTolerance;
}
bool VersionLess(double Version, double Threshold) {
    // The strict form: a file of 4.2 is not "less than 4.2", even if it reads as 4.1999999.
    return Version < Threshold - LoadObjectVersionTolerance;
}

// Raw bytes of a record; false when the stream ends first (the rest 0).
bool ReadRawBytes(TZRLFileStream& F, void* Buffer, int32_t Count) {
    // A negative result counts as nothing read, so the whole buffer is then cleared. After this
    // call the buffer is fully defined in every case.
    const int32_t got = F.ReadBuffer(Buffer, Count);
    if (got < Count)
        std::memset(static_cast<uint8_t*>(Buffer) + std::max(got, 0), 0, size_t(Count - std::max(got, 0)));
    return got == Count;
}

QString Key(const char* Name) {
    // The key names are the project file's format. A changed literal makes stored values
    // unreadable.
    return QString::fromLatin1(Name);
}
QString Key(const char* Name, int32_t Index) {
    // Appends the number directly: "ThreeDeeModelFile_Blend_" with 2 gives
    // "ThreeDeeModelFile_Blend_2".
    return QString::fromLatin1(Name) + QString::number(Index);
}
QString SlotKey(const char* Name, int32_t Slot) {
    // Puts an underscore between name and number: "Rendertarget" with 0 gives "Rendertarget_0".
    // The two index forms are not interchangeable for stored keys.
    return QString::fromLatin1(Name) + QLatin1Char('_') + QString::number(Slot);
}

// The 16 raw bytes of a render-target record.
void WriteRendertargetData(TZRLFileStream& F, const TZRL_RendertargettextureData& D) {
    // Byte 0 holds the size type, bytes 1 to 3 stay 0, and the two sizes and the format follow at
    // 4, 8 and 12. The fixed byte order keeps the record the same on every machine.
    uint8_t raw[16] = {};
    raw[0] = D.SizeType;
    qToLittleEndian<int32_t>(D.SizeX, raw + 4);
    qToLittleEndian<int32_t>(D.SizeY, raw + 8);
    qToLittleEndian<uint32_t>(D.Format, raw + 12);
    F.WriteBuffer(raw, sizeof(raw));
}

TZRL_RendertargettextureData ReadRendertargetData(TZRLFileStream& F, bool& Complete) {
    uint8_t raw[16] = {};
    // The read stands on the left of the test, so it happens even when an earlier record was
    // already short. Complete can only go from true to false, which lets the caller collect
    // several reads in one flag.
    Complete = ReadRawBytes(F, raw, sizeof(raw)) && Complete;
    TZRL_RendertargettextureData D;
    D.SizeType = TZRL_RendertargettextureSizeType(raw[0]);
    D.SizeX = qFromLittleEndian<int32_t>(raw + 4);
    D.SizeY = qFromLittleEndian<int32_t>(raw + 8);
    D.Format = qFromLittleEndian<uint32_t>(raw + 12);
    return D;
}

constexpr int32_t RenderStatusBytes = 52;
// 13 values of 4 bytes. A field added to the structure stops the build here until the stored form
// is thought over.
static_assert(sizeof(TZRL_ShaderMaskLevel_SetParametersStatus) == RenderStatusBytes);

// The 13 stage states of a shader mask in their stored order.
using TMaskLevel = TZRL_ShaderMaskLevel_SetParametersStatus;
// The order of this table is the byte order of the stored block, and both conversions below walk
// it. Moving an entry would swap values in existing files.
constexpr uint32_t TMaskLevel::*RenderStatusFields[] = {
    &TMaskLevel::TexCoordOp,   &TMaskLevel::TexFilterMIN, &TMaskLevel::TexFilterMAG, &TMaskLevel::TexFilterMIP,
    &TMaskLevel::MaxAnisotropy, &TMaskLevel::TexAddressU, &TMaskLevel::TexAddressV,  &TMaskLevel::TexColorOp,
    &TMaskLevel::TexAlphaOp,   &TMaskLevel::TexColorArg1, &TMaskLevel::TexColorArg2, &TMaskLevel::TexAlphaArg1,
    &TMaskLevel::TexAlphaArg2,
};
// Checks that the table names as many fields as the block has room for.
static_assert(std::size(RenderStatusFields) * 4 == RenderStatusBytes);

void RenderStatusToBytes(const TZRL_ShaderMaskLevel_SetParametersStatus& S, uint8_t* Raw) {
    // Field i goes to bytes 4*i to 4*i+3, so the last of the 13 fields ends at byte 51. Raw must
    // have room for all 52 bytes.
    for (size_t i = 0; i < std::size(RenderStatusFields); ++i)
        qToLittleEndian<uint32_t>(S.*RenderStatusFields[i], Raw + 4 * i);
}

void RenderStatusFromBytes(const uint8_t* Raw, TZRL_ShaderMaskLevel_SetParametersStatus& S) {
    // The exact reverse of RenderStatusToBytes; the values are taken as stored, without a range
    // check.
    for (size_t i = 0; i < std::size(RenderStatusFields); ++i)
        S.*RenderStatusFields[i] = qFromLittleEndian<uint32_t>(Raw + 4 * i);
}

// The alpha method of a stored 32-bit value; a value that names no method
// reads as the first one, so that no unknown method reaches the image source.
TAlphaCalcMethod AlphaCalcMethodFromStored(int64_t Value) {
    // The range is tested on the 64-bit value before it is narrowed, so a large number cannot turn
    // into a valid method by losing its upper bits. -1 and AlphaCalcMethodCount both give
    // acmImage.
    return Value >= 0 && Value < AlphaCalcMethodCount ? TAlphaCalcMethod(Value) : acmImage;
}

// Whether the record read so far is short or damaged.
bool ReadHasFailed(TZRLFileStream& F) {
    return F.ReadFailed();
}

// The most blend files a stored record may claim: more cannot be meant.
constexpr int32_t MaxStoredBlendFiles = 100000;

} // namespace

// ---------------------------------------------------------------------------

namespace {

// A world aspect ratio outside 0.001 .. 1000 cannot be meant: the project's
// stands in, else the renderer's, else 1.
float UsableWorldAspectRatio(float Value) {
    // Both comparisons are false for a value that is not a number, so that too goes on to the
    // fallbacks. Callers pass 0.0f on purpose to get the default.
    if (Value >= 0.001f && Value <= 1000.0f)
        return Value;
    TQuovantaCommandHooks& hooks = QuovantaCommandHooks();
    // A hook that returns 0 has no ratio to offer, and the next source is asked. The hooks' values
    // are not tested against the range above.
    if (const float project = hooks.ProjectAspectRatio(); project != 0.0f)
        return project;
    if (const float world = hooks.WorldAspectRatio(); world != 0.0f)
        return world;
    return 1.0f;
}

} // namespace

TZRL_BitmapProperties NewSlotBitmapProperties() {
    // Size 0 and the unknown format only mark an empty slot. Reload works on a copy in which it
    // sets the wanted size, and the format where it asks the cache for a picture.
    TZRL_BitmapProperties p;
    p.MaxWidth = 0;
    p.MaxHeight = 0;
    p.ImageAlphaCalcMethod = acmOne;
    p.Format = D3DFMT_UNKNOWN;
    return p;
}

TQuovantaLoadObjectSettings::TQuovantaLoadObjectSettings() {
    // A new record takes its defaults from the command hooks, so these have to be in place before
    // the first load command is made. Only slot 0 gets a size index and a compression choice from
    // them.
    TQuovantaCommandHooks& hooks = QuovantaCommandHooks();
    ImageData[0].ImageBordered = true;
    ImageData[0].ImageTextureSize_Index = hooks.DEF_ImageTextureSize_Index();
    ImageData[0].UseTextureCompression = hooks.NewImageCOMPRESSED();
    MaxImageWidth = hooks.NewImageMAX_Width();
    MaxImageHeight = hooks.NewImageMAX_Height();
    ImageTouchFromOutside = hooks.NewImageTouchFromOutside();
    // 0 lies outside the usable range, so this takes the project's ratio, the renderer's, or 1.
    ImageWorldAspectRatio = UsableWorldAspectRatio(0.0f);
}

QString LoadOnHeadsToString(const std::vector<int32_t>& Heads) {
    // The heads 1 and 3 give "1,3", and an empty list gives an empty string, which
    // LoadOnHeadsFromString reads back as an empty list.
    QStringList parts;
    for (int32_t h : Heads)
        parts << QString::number(h);
    return parts.join(QLatin1Char(','));
}

std::vector<int32_t> LoadOnHeadsFromString(const QString& Text) {
    // Any character that is not a digit separates two numbers, so a minus sign is a separator too.
    // "1, 3;3,99999999999" gives 1 and 3: the repeated 3 is dropped, and so is the number too
    // large for 32 bits.
    std::vector<int32_t> heads;
    int64_t number = 0;
    bool inNumber = false, tooLong = false;
    const auto finish = [&] {
        // Called at each separator. Without a digit since the last one nothing is added, so "1,,2"
        // gives two heads. The order of first appearance is kept.
        if (inNumber && !tooLong && std::find(heads.begin(), heads.end(), int32_t(number)) == heads.end())
            heads.push_back(int32_t(number));
        number = 0;
        inNumber = tooLong = false;
    };
    for (QChar c : Text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            inNumber = true;
            if (!tooLong) {
                number = number * 10 + (c.unicode() - '0');
                // After the first excess no further digits are added, so the 64-bit number itself
                // cannot overflow however long the row of digits is.
                tooLong = number > INT32_MAX;
            }
        } else {
            finish();
        }
    }
    // The last number has no separator after it.
    finish();
    return heads;
}

// ---------------------------------------------------------------------------

TCommandClass TQuovantaObjectLoadObjectCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaObjectLoadObjectCommand>(
        "TQuovantaObjectLoadObjectCommand", TQuovantaCustomLoadObjectCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 13;
            F.CommandName = "Object: Load-object";
            F.HasSubTrackCell = true;
            F.SubTrackNr = -1;
            F.ZeichenEbenen = 0;
            F.ZeichenEbenenMin = 0;
            F.Dauer_IsFixed = false;
            // Static because the class facts keep only its address, which must outlive this
            // function. The class facts themselves are made once and shared by all commands of
            // this class.
            static const TCommandScalerDataClassInfo ScalerData{
                [](TCustomCommand* Owner) -> TCommandScalerData* {
                    return new TQuovantaObjectLoadObjectCommandScalerData(Owner);
                }};
            F.CommandScalerDataClass = &ScalerData;
            F.CommandScalesPartial = true;
        });
    return &Info;
}

TQuovantaObjectLoadObjectCommand::TQuovantaObjectLoadObjectCommand(const TCommandCreateArgs& Args)
    : TQuovantaCustomLoadObjectCommand(Args),
      FStreamingMediaDataObject(std::make_unique<TZRL_StreamingMediaDataObject>()) {
    // The media description carries the command's GUID from the start; CommandGUIDChanged repeats
    // this call when the GUID changes.
    FStreamingMediaDataObject->SetOwningCommand(this, CommandGUID());
    // Goes through the setter with an unusable value, which puts the default ratio in its place.
    SetImageWorldAspectRatio(0.0f);
}

TQuovantaObjectLoadObjectCommand::~TQuovantaObjectLoadObjectCommand() {
    // Also a command outside any list gives its images back.
    ReleaseImages();
    // Takes this command off the waveform reader's users while the pointer passed for it is still
    // valid.
    ReleaseAudioGraphicData();
    // Comes after the images were given back. The media description still exists here and for the
    // call below; as a member it is destroyed after this body has ended.
    QuovantaCommandHooks().LoadObjectCommandReleased(this, Address());
    // The mixer's reader for the clip's sound follows this description.
    StreamingMediaDataReleased(FStreamingMediaDataObject.get());
}

bool TQuovantaObjectLoadObjectCommand::StreamVideo() const {
    // A deleted command reports no video although its description keeps the setting. Code that
    // wants the stored choice has to ask the description itself, as LoadData does.
    return !CommandDeleted() && FStreamingMediaDataObject->StreamVideo();
}

bool TQuovantaObjectLoadObjectCommand::StreamAudio() const {
    return !CommandDeleted() && FStreamingMediaDataObject->StreamAudio();
}

void TQuovantaObjectLoadObjectCommand::SetStreamVideo(bool Value) {
    // The comparison uses the description's own flag and not StreamVideo(), which would be false
    // for a deleted command.
    if (FStreamingMediaDataObject->StreamVideo() != Value)
        FStreamingMediaDataObject->SetStreamVideo(Value);
    TQuovantaObjectLoadObject_ImageData& slots = FSettings.ImageData;
    if (Value) {
        // Streaming needs a slot that shows the video, so the image takes it when no slot does.
        // SetVideoPlayback calls back into this method; that inner call finds slot 0 already
        // playing and goes no further.
        if (!slots[0].VideoPlayback && !slots[1].VideoPlayback && !slots[2].VideoPlayback)
            SetVideoPlayback(0, true);
    } else {
        // The image keeps its flag; the masks stop playing video.
        slots[1].VideoPlayback = false;
        slots[2].VideoPlayback = false;
    }
    // The load-ahead positions are worked out again after each call, also when the flag was
    // already as wanted.
    NeedsRecalcCalulatedPositions();
}

void TQuovantaObjectLoadObjectCommand::SetStreamAudio(bool Value) {
    // Sound needs no slot, so there is no coupling to the image data here.
    if (FStreamingMediaDataObject->StreamAudio() != Value)
        FStreamingMediaDataObject->SetStreamAudio(Value);
    NeedsRecalcCalulatedPositions();
}

void TQuovantaObjectLoadObjectCommand::SetPreloadTime(int64_t Value) {
    // Negative times count as 0. SetPossiblePreloadTime needs this, because it uses FPreloadTime
    // as the upper end of a clamp that starts at 0.
    Value = std::max<int64_t>(Value, 0);
    if (Value == FPreloadTime)
        return;
    // The possible time starts out equal to the wanted one; RecalcCalulatedPositions then cuts it
    // down to the gap before this command.
    FPreloadTime = FPossiblePreloadTime = Value;
    NeedsRecalcCalulatedPositions();
    TryUpdate_Command();
}

void TQuovantaObjectLoadObjectCommand::SetPossiblePreloadTime(int64_t Value) {
    // The possible time can exceed neither the wanted time nor the start position, because loading
    // cannot begin before position 0. With a wanted time of 500 and a start at 300, a call with
    // 800 gives first 500 and then 300.
    Value = std::clamp<int64_t>(Value, 0, FPreloadTime);
    Value = std::min(Value, StartZeit());
    if (Value == FPossiblePreloadTime)
        return;
    FPossiblePreloadTime = Value;
    // Only the display is refreshed. This method is called from within the recalculation and so
    // does not request another one.
    Refresh();
}

void TQuovantaObjectLoadObjectCommand::SetASCTime_MoveStartZeit(int64_t Value) {
    Value = std::max<int64_t>(Value, 0);
    if (Value == FASCTime_MoveStartZeit)
        return;
    // Sets the wanted and the possible value together; CheckCommandsInProgressTimes shortens the
    // possible one when both times do not fit the duration.
    FASCTime_MoveStartZeit = FPossibleASCTime_MoveStartZeit = Value;
    NeedsRecalcCalulatedPositions();
    TryUpdate_Command();
}

void TQuovantaObjectLoadObjectCommand::SetASCTime_MoveDauer(int64_t Value) {
    Value = std::max<int64_t>(Value, 0);
    if (Value == FASCTime_MoveDauer)
        return;
    // The counterpart for the end of the command, with the same split into wanted and possible
    // time.
    FASCTime_MoveDauer = FPossibleASCTime_MoveDauer = Value;
    NeedsRecalcCalulatedPositions();
    TryUpdate_Command();
}

void TQuovantaObjectLoadObjectCommand::SetCommentColor(uint32_t Value) {
    if (Value == FSettings.CommentColor)
        return;
    FSettings.CommentColor = Value;
    TryUpdate_Command();
}

void TQuovantaObjectLoadObjectCommand::SetIndexObjectToDraw(int32_t Value) {
    // A deleted command keeps its index and leaves the device alone.
    if (CommandDeleted() || Value == FSettings.IndexObjectToDraw)
        return;
    FSettings.IndexObjectToDraw = Value;
    // Another object is to be shown, so the device is told to load the object anew.
    QuovantaCommandHooks().ForceUpdateToDevice(Address(), true);
}

QString TQuovantaObjectLoadObjectCommand::ReferenceIDString(const QString& ProjectIDString) const {
    // Commands with the same master reference name in one project get the same key and so can
    // share an object: project "P" with the name "Logo" gives "PmrLogo". Without a name the GUID
    // makes the key the command's own, such as "Plo12".
    if (!FSettings.MasterReferenceName.isEmpty())
        return ProjectIDString + QStringLiteral("mr") + FSettings.MasterReferenceName;
    return ProjectIDString + QStringLiteral("lo") + QString::number(CommandGUID());
}

QString TQuovantaObjectLoadObjectCommand::ReferenceIDString() const {
    // A command outside a list, or in a list without such a project, gets a key with an empty
    // project part.
    QString project;
    if (TCommandListmanager* clm = ParentCommandListManager())
        if (auto* p = dynamic_cast<TMehrSpurProjekt*>(clm->MehrSpurProjekt()))
            project = p->ProjectIDString();
    return ReferenceIDString(project);
}

bool TQuovantaObjectLoadObjectCommand::DownloadableFilesUsedInLocalMultiheadPreset() const {
    TQuovantaCommandHooks& hooks = QuovantaCommandHooks();
    // Unless downloads are limited to the local heads, each file counts as needed. With the limit
    // the command's head list decides.
    return !hooks.DownloadOnlyFilesUsedInLocalHeads() || hooks.IsAVisibleHeadInList(FSettings.LoadOnHeadsList);
}

bool TQuovantaObjectLoadObjectCommand::HasVisibleDataToDraw() const {
    // The draw flag overrules everything below it.
    if (!FSettings.DrawObject)
        return false;
    // Models and texts count as visible by their layout type alone, without a look at their file
    // or text.
    if (FSettings.LayoutType == qvlt3DModel || FSettings.LayoutType == qvltText)
        return true;
    // One slot with video or a picture is enough. An alpha file alone does not count.
    for (const TQuovantaObjectLoadObject_ImageSlot& slot : FSettings.ImageData)
        if (slot.VideoPlayback || !slot.ImageInfos.RGBFileName.isEmpty())
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Positions

bool TQuovantaObjectLoadObjectCommand::CheckCommandsInProgressTimes() {
    // Fits the two auto-select times into the duration. If their sum is longer than the command,
    // both shrink in proportion: wanted times of 300 and 100 in a duration of 200 have the ratios
    // 0.75 and 0.25 and become 150 and 50.
    const int64_t s = FASCTime_MoveStartZeit;
    const int64_t m = FASCTime_MoveDauer;
    const int64_t t = s + m;
    const int64_t d = Dauer();
    int64_t possibleS = s;
    int64_t possibleM = m;
    // The first test keeps the division from a zero sum. Times that fit are used as wanted, so a
    // command made longer again gets its full times back.
    if (t > 0 && t > d) {
        // The ratios are singles, as the editor shows them.
        const float rs = float(double(s) / double(t));
        const float rm = float(double(m) / double(t));
        // Truncated, so a fraction of a unit is dropped and not rounded up.
        possibleS = int64_t(std::trunc(double(d) * double(rs)));
        possibleM = int64_t(std::trunc(double(d) * double(rm)));
    }
    // Compared before the fields are overwritten. The result speaks of the two times only and not
    // of the positions, which also move with the command.
    const bool changed =
        possibleS != FPossibleASCTime_MoveStartZeit || possibleM != FPossibleASCTime_MoveDauer;
    FPossibleASCTime_MoveStartZeit = possibleS;
    FPossibleASCTime_MoveDauer = possibleM;
    // The first position is counted from the start, the second back from the end: a start at 1000,
    // a duration of 200 and times of 150 and 50 put both at 1150.
    FASC_Position_MoveStartZeit = StartZeit() + possibleS;
    FASC_Position_MoveDauer = StartZeit() + Dauer() - possibleM;
    return changed;
}

bool TQuovantaObjectLoadObjectCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    // The following command is handled first, because this command's end limits how early that one
    // may begin to load.
    const int64_t end = StartZeit() + Dauer();
    // If this command ends at 900 and the next starts at 1000 with a wanted load-ahead of 300, the
    // next one gets 100. If the two overlap the difference is negative, and the setter makes it 0.
    // The second half of the test catches a next command that was shortened before and may now
    // have more room.
    if (auto* next = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(CommandAtRelativePos(1, true)))
        if (next->StartZeit() - next->FPreloadTime < end || next->FPreloadTime > next->FPossiblePreloadTime)
            next->SetPossiblePreloadTime(next->StartZeit() - end);
    bool result = TQuovantaCustomLoadObjectCommand::RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
    TCustomCommand* prev = CommandAtRelativePos(-1, true);
    // The load-ahead must begin after the previous command's last position. With a start at 1000,
    // a wanted time of 300 and a previous end at 800 it is cut to 199, so loading starts at 801.
    if (prev && prev->MaxPosition() >= StartZeit() - FPreloadTime) {
        SetPossiblePreloadTime(StartZeit() - prev->MaxPosition() - 1);
        result = true;
    } else {
        // Nothing is in the way, so the full wanted time applies again, limited only by the start
        // position.
        SetPossiblePreloadTime(FPreloadTime);
    }
    // From here on the command's range begins with its load-ahead. This has to come before
    // UpdateStreamingMediaPositions, which passes the value on to the medium.
    FMinPosition = StartZeit() - FPossiblePreloadTime;
    CheckCommandsInProgressTimes();
    UpdateStreamingMediaPositions();
    return result;
}

void TQuovantaObjectLoadObjectCommand::UpdateStreamingMediaPositions() {
    TZRL_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    // When the description is locked elsewhere this call gives up and does not wait; the positions
    // then stay as they were until the next recalculation.
    if (!media || !media->LockExclusive())
        return;
    bool changed = false;
    const int64_t end = StartZeit() + Dauer();
    // Load, start, end and unload position. The medium is kept loaded after the end for as long as
    // it was loaded ahead.
    if (media->LoadPos() != FMinPosition || media->StartPos() != StartZeit() || media->EndPos() != end ||
        media->UnLoadPos() != end + FPossiblePreloadTime) {
        changed = true;
    }
    // Released before the setters below are called, since they lock for themselves.
    media->UnLockExclusive();
    if (!changed)
        return;
    // The setters take the description's lock themselves.
    media->SetLoadPos(FMinPosition);
    media->SetStartPos(StartZeit());
    media->SetEndPos(end);
    media->SetUnLoadPos(end + FPossiblePreloadTime);
    // The device hears of it only when a position really moved. The false asks for an update
    // without a forced reload of the object.
    QuovantaCommandHooks().ForceUpdateToDevice(Address(), false);
}

void TQuovantaObjectLoadObjectCommand::SetDauer(int64_t Value) {
    // Compares the duration before and after the base call, and not with Value, so a duration that
    // stayed the same starts no recalculation.
    const int64_t before = Dauer();
    TQuovantaCustomLoadObjectCommand::SetDauer(Value);
    if (Dauer() != before)
        NeedsRecalcCalulatedPositions();
}

int64_t TQuovantaObjectLoadObjectCommand::GetSnapPosition(int64_t Reference, int64_t Current, int64_t MinPos,
                                                          int64_t MaxPos, int64_t& BestDistance) {
    // Each check gets the best position so far and the distance that belongs to it, so a later
    // candidate takes over only through CheckSnapPosition. The base class's candidates come first.
    int64_t result =
        TQuovantaCustomLoadObjectCommand::GetSnapPosition(Reference, Current, MinPos, MaxPos, BestDistance);
    // The point ahead of the start is offered only when the load-ahead reaches that far.
    if (FPossiblePreloadTime >= SnapBeforeStart)
        result =
            CheckSnapPosition(Reference, StartZeit() - SnapBeforeStart, result, MinPos, MaxPos, BestDistance);
    // An auto-select position equal to the command's own edge adds no new point and is left out;
    // the same holds for the end below.
    if (FASC_Position_MoveStartZeit != StartZeit())
        result =
            CheckSnapPosition(Reference, FASC_Position_MoveStartZeit, result, MinPos, MaxPos, BestDistance);
    if (FASC_Position_MoveDauer != MaxPosition())
        result = CheckSnapPosition(Reference, FASC_Position_MoveDauer, result, MinPos, MaxPos, BestDistance);
    // The place where the medium's start offset has passed, counted from the command's start.
    const int64_t offset = FStreamingMediaDataObject->StartOffsetTime();
    if (offset > 0)
        result = CheckSnapPosition(Reference, StartZeit() + offset, result, MinPos, MaxPos, BestDistance);
    return result;
}

// ---------------------------------------------------------------------------
// Copying

void TQuovantaObjectLoadObjectCommand::SetModelAndTextValues(const TQuovantaLoadObjectSettings& o) {
    // Shared by LoadReferenceDataFromCommand and BinaryReadData, so a new model or text value
    // added here reaches both. The blend files are not part of it: BinaryReadData sets them
    // itself. The keyed LoadData has its own list of these setters.
    SetThreeDeeModelFile(o.ThreeDeeModelFile);
    SetThreeDeeModelAutoScale(o.ThreeDeeModelAutoScale);
    SetThreeDeeModelLoadOwnTextures(o.ThreeDeeModelLoadOwnTextures);
    // One pass for each of the three texture slots.
    for (int32_t i = 0; i < 3; ++i) {
        SetThreeDeeModelTexCalcOp(i, o.ThreeDeeModelTexCalcOp[size_t(i)]);
        SetThreeDeeModelAutoCorrectTexCoords(i, o.ThreeDeeModelAutoCorrectTexCoords[size_t(i)]);
    }
    SetMesh_PostProcessing_Enable_Tangents_Binormals(o.Mesh_PostProcessing_Enable_Tangents_Binormals);
    SetMesh_PostProcessing_Optimize(o.Mesh_PostProcessing_Optimize);
    SetMesh_PostProcessing_Compute(o.Mesh_PostProcessing_Compute);
    SetMesh_PostProcessing_PartialEdgeThreshold(o.Mesh_PostProcessing_PartialEdgeThreshold);
    SetMesh_PostProcessing_SingularPointThreshold(o.Mesh_PostProcessing_SingularPointThreshold);
    SetMesh_PostProcessing_NormalEdgeThreshold(o.Mesh_PostProcessing_NormalEdgeThreshold);
    SetMesh_PostProcessing_LengthFactor(o.Mesh_PostProcessing_LengthFactor);
    SetMesh_PostProcessing_AdjacencyEpsilon(o.Mesh_PostProcessing_AdjacencyEpsilon);
    SetSurfaceFontStyle(o.SurfaceFontStyle);
    SetSurfaceFontHeight(o.SurfaceFontHeight);
    SetSurfaceFontPitch(o.SurfaceFontPitch);
    SetSurfaceFontName(o.SurfaceFontName);
    SetSurfaceFontType(o.SurfaceFontType);
    SetSurfaceFontScalingType(o.SurfaceFontScalingType);
    SetSurfaceFontTextAlignment_X(o.SurfaceFontTextAlignment_X);
    SetSurfaceFontTextAlignment_Y(o.SurfaceFontTextAlignment_Y);
    SetSurfaceFont3DDepth(o.SurfaceFont3DDepth);
    SetSurfaceFontDeviation(o.SurfaceFontDeviation);
    SetSurfaceFontCharactersOnly(o.SurfaceFontCharactersOnly);
    SetSurfaceFont_Text(o.SurfaceFont_Text);
    SetSurfaceFont_TextSourceFileNameURL(o.SurfaceFont_TextSourceFileNameURL);
    SetSurfaceFont_ParserEnabled(o.SurfaceFont_ParserEnabled);
    SetSurfaceFont_XMLParserEnabled(o.SurfaceFont_XMLParserEnabled);
    SetSurfaceFont_XMLTagList(o.SurfaceFont_XMLTagList);
    SetSurfaceFont_MaxLineWidth(o.SurfaceFont_MaxLineWidth);
    SetSurfaceFont_LineSpacing(o.SurfaceFont_LineSpacing);
    SetSurfaceFont_CharacterSpacing(o.SurfaceFont_CharacterSpacing);
    SetSurfaceFont_BlankSpacing(o.SurfaceFont_BlankSpacing);
}

void TQuovantaObjectLoadObjectCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand,
                                                                    bool Also_Dauer) {
    // The base copies its share for any kind of command, also when the test below ends this
    // method.
    TQuovantaCustomLoadObjectCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    auto* other = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(ACommand);
    // Copying a command onto itself would pass its own fields to its setters as the source and the
    // target.
    if (!other || other == this)
        return;
    // The description comes first, before the slot setters further down, because SetVideoPlayback
    // can switch its video stream.
    FStreamingMediaDataObject->CopyDataFrom(other->FStreamingMediaDataObject.get(), true, true, false);
    // Takes the wanted load-ahead and not the possible one: the other command's neighbours do not
    // matter here, and this command works out its own limit.
    SetPreloadTime(other->FPreloadTime);
    SetCommentColor(other->FSettings.CommentColor);
    SetASCTime_MoveStartZeit(other->FASCTime_MoveStartZeit);
    SetASCTime_MoveDauer(other->FASCTime_MoveDauer);
    // Everything but the master reference, permanent and draw flags, the
    // shader's render target, shadow map and masks, the blend files, the
    // heads, the stereo flags, the world aspect ratio and the touch flag.
    const TQuovantaLoadObjectSettings& o = other->FSettings;
    // The copy goes through the setters, so that their clamping and their used-file notices apply
    // here as well.
    SetShaderRendering(o.ShaderRendering);
    SetShaderFile(o.ShaderFile);
    SetShaderTechniqueToUse(o.ShaderTechniqueToUse);
    SetCurvilinearProjection(o.CurvilinearProjection);
    SetImageForm(o.ImageForm);
    SetNumSubQuadratsPerTextureX(o.NumSubQuadratsPerTextureX);
    SetNumSubQuadratsPerTextureY(o.NumSubQuadratsPerTextureY);
    // Only slot 0's border and mirror flags are used.
    SetImageBordered(o.ImageData[0].ImageBordered);
    SetImageMirrorBordersRGB(o.ImageData[0].ImageInfos.MirrorBordersRGB);
    SetImageMirrorBordersAlpha(o.ImageData[0].ImageInfos.MirrorBordersAlpha);
    SetMaxImageWidth(o.MaxImageWidth);
    SetMaxImageHeight(o.MaxImageHeight);
    for (int32_t k = 0; k < 3; ++k) {
        const TQuovantaObjectLoadObject_ImageSlot& f = o.ImageData[size_t(k)];
        SetImageAspectRatioType(k, f.ImageAspectRatioType);
        SetImageAspectRatio(k, f.ImageAspectRatio);
        SetImageAlphaCalcMethod(k, f.ImageInfos.ImageAlphaCalcMethod);
        SetModulateAlphaImageWithRGB(k, f.ImageInfos.ModulateAlphaImageWithRGB);
        SetImageAlphaZeroIfNeighborPixelZero(k, f.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        SetImageTextureSize_Index(k, f.ImageTextureSize_Index);
        SetImageTextureSizeX(k, f.ImageTextureSizeX);
        SetImageTextureSizeY(k, f.ImageTextureSizeY);
        SetImageMipmapCount(k, f.ImageMipmapCount);
        // The file name must be set before VideoPlayback: switching video on clears the slot's
        // picture name, and a name set afterwards would stay beside the video.
        SetImageFile(k, f.ImageInfos.RGBFileName);
        SetImageAlphaFile(k, f.ImageInfos.AlphaFileName);
        SetRenderTarget(k, f.RenderTarget);
        SetVideoPlayback(k, f.VideoPlayback);
        SetRenderTarget_TextureFormat(k, f.RenderTarget_TextureFormat);
        SetRenderTarget_MotionBlurTextureFormat(k, f.RenderTarget_MotionBlurTextureFormat);
        SetRenderTarget_DepthBufferFormat(k, f.RenderTarget_DepthBufferFormat);
        SetRenderTarget_BackbufferSize(k, f.RenderTarget_BackbufferSize);
        SetRenderTarget_DefaultSize(k, f.RenderTarget_DefaultSize);
    }
    // Index 1 and 2 only; the setter ignores 0.
    SetMaskRenderTargetHasImageTexSize(1, o.MaskRenderTargetHasImageTexSize[1]);
    SetMaskRenderTargetHasImageTexSize(2, o.MaskRenderTargetHasImageTexSize[2]);
    SetMultiheadVisibility(o.MultiheadVisibility);
    SetZImageFile(o.ZImageFile);
    SetLayoutType(o.LayoutType);
    SetModelAndTextValues(o);
    SetShaderSetParametersStatus(o.ShaderSetParametersStatus);
    SetIndexObjectToDraw(o.IndexObjectToDraw);
    // One forced reload at the end, after all values are in place.
    QuovantaCommandHooks().ForceUpdateToDevice(Address(), true);
}

bool TQuovantaObjectLoadObjectCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    bool result = TQuovantaCustomLoadObjectCommand::UsedFileNamesToStringList(AStringList);
    // Skips empty names and notes that something was added. The result therefore stays false when
    // neither the base nor this class uses a file.
    const auto add = [&](const QString& Name) {
        if (!Name.isEmpty()) {
            AStringList.append(Name);
            result = true;
        }
    };
    try {
        // Media, pictures and masks are listed only where the local heads need them. The model,
        // text and shader files below are listed in any case.
        if (DownloadableFilesUsedInLocalMultiheadPreset()) {
            // Other source types have no file name to list.
            if (FStreamingMediaDataObject->SourceType() == smstFileNameURL)
                add(FStreamingMediaDataObject->SourceName());
            for (const TQuovantaObjectLoadObject_ImageSlot& slot : FSettings.ImageData) {
                add(slot.ImageInfos.RGBFileName);
                add(slot.ImageInfos.AlphaFileName);
            }
            for (const TQuovantaObjectLoadObject_ShaderMask_ImageData& mask : FSettings.ShaderMasks) {
                add(mask.ImageInfos.RGBFileName);
                add(mask.ImageInfos.AlphaFileName);
            }
            add(FSettings.ZImageFile);
        }
        add(FSettings.ThreeDeeModelFile);
        add(FSettings.SurfaceFont_TextSourceFileNameURL);
        if (!FSettings.ShaderFile.isEmpty()) {
            add(FSettings.ShaderFile);
            // The files the effect includes travel with it.
            QStringList includes;
            GetShaderIncludeFiles(FSettings.ShaderFile, includes);
            for (const QString& include : includes)
                add(include);
        }
    } catch (const std::exception& e) {
        // The names gathered before the exception stay in the list and still count in the result.
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                          QStringLiteral("]).UsedFileNamesToStringList exception: ") + QString::fromUtf8(e.what()));
    }
    return result;
}

void TQuovantaObjectLoadObjectCommand::DeleteCommand() {
    // Runs for the first deletion inside a list only. It stands before the base call, while the
    // command still counts as alive.
    if (ParentCommandListManager() && !CommandDeleted()) {
        ReleaseImages();
        QuovantaCommandHooks().LoadObjectCommandReleased(this, Address());
        // Calls the hook directly; this is an update without a forced reload.
        QuovantaCommandHooks().ForceUpdateToDevice(Address(), false);
    }
    TQuovantaCustomLoadObjectCommand::DeleteCommand();
}

bool TQuovantaObjectLoadObjectCommand::IsFileUsed(const QString& FileName) const {
    if (FileName.isEmpty())
        return false;
    const auto same = [&](const QString& Name) { return !Name.isEmpty() && TextEquals(Name, FileName); };
    if (same(FSettings.ZImageFile) || same(FSettings.ThreeDeeModelFile) ||
        same(FSettings.SurfaceFont_TextSourceFileNameURL) || same(CurveName()))
        return true;
    for (const TQuovantaObjectLoadObject_ImageSlot& slot : FSettings.ImageData)
        if (same(slot.ImageInfos.RGBFileName) || same(slot.ImageInfos.AlphaFileName))
            return true;
    return false;
}

void TQuovantaObjectLoadObjectCommand::UsedFilesWereUpdated() {
    TQuovantaCustomLoadObjectCommand::UsedFilesWereUpdated();
    // Reads the pictures again. The device's object is reloaded only if one of them really
    // changed, since the second argument does not ask for it.
    Reload(false, false);
}

// ---------------------------------------------------------------------------
// Images

TImageDatei* TQuovantaObjectLoadObjectCommand::Image(int32_t Slot) const {
    // A borrowed pointer; nullptr stands for an index out of range and for a slot without a
    // picture. It is valid only until the next Reload or release, so readers hold the command-list
    // access meanwhile.
    return Slot >= 0 && Slot < 3 ? FImages[size_t(Slot)] : nullptr;
}

TImageDatei* TQuovantaObjectLoadObjectCommand::ShaderMaskImage(int32_t Index) const {
    // Tested against the loaded images and not against the number of masks: masks added by
    // SetShaderMaskCount have no image until Reload has run.
    return Index >= 0 && Index < int32_t(FShaderMaskImages.size()) ? FShaderMaskImages[size_t(Index)] : nullptr;
}

void TQuovantaObjectLoadObjectCommand::ReleaseImages() {
    // Taken by reference, so that the release works on the held pointer itself. The command passes
    // itself as the user that lets go.
    for (TImageDatei*& image : FImages)
        ReleaseImageDatei(image, this);
    for (TImageDatei*& image : FShaderMaskImages)
        ReleaseImageDatei(image, this);
    // The list of mask images becomes empty while the mask settings stay; Reload fills it again.
    FShaderMaskImages.clear();
    ReleaseImageDatei(FZImage, this);
}

namespace {

// The size of a texture-size index: 1 for "Source", 2^i otherwise.
uint32_t TextureSizeOfIndex(int32_t Index) {
    // Index 9 gives 512, and index 0 or less gives 1. Above 15 the result stays 32768, which also
    // keeps the shift within the width of the type.
    return Index <= 0 ? 1u : (1u << std::min(Index, 15));
}

// A mask is stretched to its own texture size when it has one, else to the
// square of its size index.
void FitMaskSize(TZRL_BitmapProperties& Infos, int32_t SizeX, int32_t SizeY, int32_t SizeIndex) {
    // Both sides must be set: 640 by 360 is taken as it is, but 0 by 360 with size index 9 becomes
    // 512 by 512.
    if (SizeX >= 1 && SizeY >= 1) {
        Infos.MaxWidth = uint32_t(SizeX);
        Infos.MaxHeight = uint32_t(SizeY);
    } else {
        Infos.MaxWidth = Infos.MaxHeight = TextureSizeOfIndex(SizeIndex);
    }
    // The picture is stretched to exactly this size, unlike one that is only limited by it.
    Infos.StretchToExtends = true;
}

} // namespace

void TQuovantaObjectLoadObjectCommand::Reload(bool Rebuild, bool ReloadObject) {
    // Set when a bitmap reports new data; together with ReloadObject it decides at the end whether
    // the device must load its object again.
    bool changed = false;
    try {
        // May be nullptr. In that case no pictures are fetched and the slots end up empty.
        TGlobalImageDateiManager* cache = GlobalImageDateiManager();
        if (!CommandDeleted() && FSettings.IndexObjectToDraw != 0) {
            // A second view of another object shows that object's images.
            {
                // Exclusive access, held for the release only; the waveform update below runs
                // without it.
                TCommandListAccessGuard access(ParentCommandListManager(), true);
                ReleaseImages();
            }
            AudioGraphicData_Update();
        } else if (!CommandDeleted()) {
            // What the images are wanted as. The cache looks for missing
            // files and may ask the operator: that happens here, before the
            // command-list lock is taken, so no other thread waits for the
            // answer.
            TQuovantaCommandHooks& hooks = QuovantaCommandHooks();
            // Decided once for all files of this pass and handed to the file search and to each
            // request to the cache.
            const bool net = DownloadableFilesUsedInLocalMultiheadPreset();
            // The medium: a moved file is looked for (a cancelled one keeps
            // its name), then the description takes the file's streams.
            TZRL_StreamingMediaDataObject& media = *FStreamingMediaDataObject;
            if ((StreamVideo() || StreamAudio()) && media.SourceType() == smstFileNameURL &&
                !media.SourceName().isEmpty()) {
                // A copy, because the dialog changes the name it is given. The description is
                // touched only when the operator's answer differs.
                QString name = media.SourceName();
                if (TFileNotFoundDLG* dialog = FileNotFoundDialog();
                    dialog && dialog->Execute(name, {}, false, true, true, true, net) &&
                    !TextEquals(name, media.SourceName()))
                    media.SetSourceName(name);
                // Runs also when the name stayed the same, since the file behind it may have
                // changed.
                media.CheckForUpdate();
                AudioGraphicData_Update();
            }
            // Working copies. The cache may correct the file names in them, and the command's
            // settings take these over later, under the lock.
            std::array<TZRL_BitmapProperties, 3> slotInfos;
            std::array<TImageDatei*, 3> slotImages{};
            for (int32_t k = 0; k < 3; ++k) {
                const TQuovantaObjectLoadObject_ImageSlot& slot = FSettings.ImageData[size_t(k)];
                TZRL_BitmapProperties& infos = slotInfos[size_t(k)];
                infos = slot.ImageInfos;
                // The masks have a size of their own; the image is limited by the command's
                // largest width and height.
                if (k > 0) {
                    FitMaskSize(infos, slot.ImageTextureSizeX, slot.ImageTextureSizeY, slot.ImageTextureSize_Index);
                } else {
                    // At least 1, so that a zero or negative setting does not turn into a huge
                    // unsigned number.
                    infos.MaxWidth = uint32_t(std::max(FSettings.MaxImageWidth, 1));
                    infos.MaxHeight = uint32_t(std::max(FSettings.MaxImageHeight, 1));
                    // An ordinary picture is only limited in size, while a render target fills its
                    // size exactly.
                    infos.StretchToExtends = slot.RenderTarget;
                    // An unbordered picture gets a border of one pixel on
                    // each side.
                    if (!slot.ImageBordered && FSettings.LayoutType == qvltImage) {
                        // A limit of 1024 becomes 1026, so the picture itself keeps its 1024
                        // pixels between the two border pixels.
                        infos.MaxWidth += 2;
                        infos.MaxHeight += 2;
                    }
                }
                // Such a slot gets its content from elsewhere. Its entry stays nullptr, so the
                // exchange below gives the old picture back.
                if (slot.VideoPlayback || slot.RenderTarget || !cache)
                    continue;
                // The format follows from the alpha method and the compression choice. It is part
                // of what the cache is asked for, so it must be set before the request.
                infos.Format = D3DFORMAT(
                    hooks.ImageTextureFormat(uint8_t(infos.ImageAlphaCalcMethod), slot.UseTextureCompression));
                slotImages[size_t(k)] = cache->Get_ImageDatei(infos, true, net, this);
            }
            std::vector<TZRL_BitmapProperties> maskInfos(FSettings.ShaderMasks.size());
            // One entry for each mask as counted now; the exchange below checks the count again.
            std::vector<TImageDatei*> maskImages(FSettings.ShaderMasks.size(), nullptr);
            for (size_t i = 0; i < FSettings.ShaderMasks.size(); ++i) {
                const TQuovantaObjectLoadObject_ShaderMask_ImageData& mask = FSettings.ShaderMasks[i];
                TZRL_BitmapProperties& infos = maskInfos[i];
                infos = mask.ImageInfos;
                FitMaskSize(infos, mask.ImageTextureSizeX, mask.ImageTextureSizeY, mask.ImageTextureSize_Index);
                // Unlike the three slots, a mask that is a render target or plays video still gets
                // an image, in a fixed uncompressed format.
                infos.Format = (mask.RenderTarget || mask.VideoPlayback)
                                   ? D3DFMT_A8R8G8B8
                                   : D3DFORMAT(hooks.ImageTextureFormat(uint8_t(infos.ImageAlphaCalcMethod),
                                                                        mask.UseTextureCompression));
                if (cache)
                    maskImages[i] = cache->Get_ImageDatei(infos, true, net, this);
            }
            TZRL_BitmapProperties zInfos;
            zInfos.RGBFileName = FSettings.ZImageFile;
            // The Z-image is neither stretched nor, up to this limit, reduced in size.
            zInfos.MaxWidth = zInfos.MaxHeight = 65535;
            zInfos.StretchToExtends = false;
            zInfos.ImageAlphaCalcMethod = acmImage;
            zInfos.Format = D3DFMT_A8R8G8B8;
            TImageDatei* zImage = cache ? cache->Get_ImageDatei(zInfos, true, net, this) : nullptr;

            // The swap, under the lock: the frame reads the command's
            // images and settings under shared access. The pictures are
            // read (and their cache files written) after the lock is let
            // go, so the frame does not wait for the disk: each bitmap
            // swaps its data under its own lock and is not reloaded while
            // in use.
            std::vector<TZRL_Bitmap*> toReload;
            // An optional, so that the lock can be given back before the end of this block. An
            // exception in between releases it as well.
            std::optional<TCommandListAccessGuard> access;
            access.emplace(ParentCommandListManager(), true);
            const auto take = [&](TImageDatei*& Held, TImageDatei* New, const QString& RGB,
                                  const QString& Alpha) {
                // The replacement was fetched before this point, so the old image is let go only
                // when the new one is at hand.
                ReleaseImageDatei(Held, this);
                Held = New;
                // A null image is allowed and leaves the slot empty.
                if (TZRL_Bitmap* bitmap = New ? New->Image() : nullptr) {
                    bitmap->PropertiesPTR()->RGBFileName = RGB;
                    bitmap->PropertiesPTR()->AlphaFileName = Alpha;
                    // Marks the bitmap only; the work itself happens in the Reload calls after the
                    // lock.
                    if (Rebuild)
                        bitmap->SetNeedsToReBuild(true);
                    toReload.push_back(bitmap);
                }
            };
            for (size_t k = 0; k < 3; ++k) {
                TQuovantaObjectLoadObject_ImageSlot& slot = FSettings.ImageData[k];
                // Takes over the names as the search found them, so the command stores the place
                // where the file really is.
                slot.ImageInfos.RGBFileName = slotInfos[k].RGBFileName;
                slot.ImageInfos.AlphaFileName = slotInfos[k].AlphaFileName;
                slot.ImageInfos.Format = slotInfos[k].Format;
                take(FImages[k], slotImages[k], slotInfos[k].RGBFileName, slotInfos[k].AlphaFileName);
            }
            // The mask images are released as a whole, because the old list may have another
            // length than the new one.
            for (TImageDatei*& image : FShaderMaskImages)
                ReleaseImageDatei(image, this);
            FShaderMaskImages.assign(maskImages.size(), nullptr);
            for (size_t i = 0; i < maskImages.size(); ++i) {
                // The number of masks can have shrunk between the requests and the lock. Images
                // without a mask are given back at once, since nothing would hold them any more.
                if (i < FSettings.ShaderMasks.size()) {
                    FSettings.ShaderMasks[i].ImageInfos.RGBFileName = maskInfos[i].RGBFileName;
                    FSettings.ShaderMasks[i].ImageInfos.AlphaFileName = maskInfos[i].AlphaFileName;
                    take(FShaderMaskImages[i], maskImages[i], maskInfos[i].RGBFileName, maskInfos[i].AlphaFileName);
                } else {
                    ReleaseImageDatei(maskImages[i], this);
                }
            }
            take(FZImage, zImage, zInfos.RGBFileName, QString());
            // The found name is kept only when there is an image; otherwise the command keeps the
            // name it had.
            if (FZImage)
                FSettings.ZImageFile = zInfos.RGBFileName;
            // Must stand before the loop below, which reads files.
            access.reset();
            // Every bitmap is reloaded; the loop does not stop at the first one that changed.
            for (TZRL_Bitmap* bitmap : toReload)
                if (bitmap->Reload())
                    changed = true;
        }
    } catch (const std::exception& e) {
        // An exception ends the loading but not this method, so the device is still told below.
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                          QStringLiteral("]).Reload exception: ") + QString::fromUtf8(e.what()));
    }
    // For a deleted command this does nothing.
    ForceUpdateToDevice(ReloadObject || changed, -1);
}

void TQuovantaObjectLoadObjectCommand::ForceUpdateToDevice(bool ForceReloadObject_InRenderer, int32_t AddressToUse) {
    // A deleted command changes no device: its release told the device.
    if (CommandDeleted())
        return;
    // A negative address, such as the -1 that Reload passes, means the command's own address.
    const int32_t address = AddressToUse < 0 ? Address() : AddressToUse;
    // A command outside the object addresses has no device to tell.
    if (address < 0 || address > QuovantaObjectAddress_MAX)
        return;
    QuovantaCommandHooks().ForceUpdateToDevice(address, ForceReloadObject_InRenderer);
}

void TQuovantaObjectLoadObjectCommand::CommandGUIDChanged() {
    TQuovantaCustomLoadObjectCommand::CommandGUIDChanged();
    // The players find the command of a description by its GUID.
    FStreamingMediaDataObject->SetOwningCommand(this, CommandGUID());
}

bool TQuovantaObjectLoadObjectCommand::StreamingMediaData_Force_CheckForUpdate() {
    // Passes on the description's own answer. The command's images and positions are not touched
    // here.
    return FStreamingMediaDataObject->CheckForUpdate();
}

// ---------------------------------------------------------------------------
// Keyed form

void TQuovantaObjectLoadObjectCommand::WriteShaderMasksKeyed(TSectionItemDatei& F, const QString& S) const {
    // The count is written first; the reader makes that many masks and then looks for their keys.
    F.WriteInteger(S, Key("ShaderMaskCount"), int64_t(FSettings.ShaderMasks.size()));
    for (size_t i = 0; i < FSettings.ShaderMasks.size(); ++i) {
        const TQuovantaObjectLoadObject_ShaderMask_ImageData& m = FSettings.ShaderMasks[i];
        // The prefix keeps the masks apart within one section: the first mask's picture stands
        // under "SM[0]_RGBFileName".
        const QString p = QStringLiteral("SM[") + QString::number(i) + QStringLiteral("]_");
        F.WriteString(S, p + Key("RGBFileName"), m.ImageInfos.RGBFileName);
        F.WriteString(S, p + Key("AlphaFileName"), m.ImageInfos.AlphaFileName);
        F.WriteInteger(S, p + Key("MaxWidth"), m.ImageInfos.MaxWidth);
        F.WriteInteger(S, p + Key("MaxHeight"), m.ImageInfos.MaxHeight);
        F.WriteBoolean(S, p + Key("MirrorBordersRGB"), m.ImageInfos.MirrorBordersRGB);
        F.WriteBoolean(S, p + Key("MirrorBordersAlpha"), m.ImageInfos.MirrorBordersAlpha);
        F.WriteBoolean(S, p + Key("ModulateAlphaImageWithRGB"), m.ImageInfos.ModulateAlphaImageWithRGB);
        F.WriteBoolean(S, p + Key("ImageAlphaZeroIfNeighborPixelZero"),
                       m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        F.WriteInteger(S, p + Key("ImageAlphaCalcMethod"), m.ImageInfos.ImageAlphaCalcMethod);
        F.WriteInteger(S, p + Key("Format"), m.ImageInfos.Format);
        F.WriteInteger(S, p + Key("ImageTextureSizeX"), m.ImageTextureSizeX);
        F.WriteInteger(S, p + Key("ImageTextureSizeY"), m.ImageTextureSizeY);
        F.WriteInteger(S, p + Key("ImageTextureSize_Index"), m.ImageTextureSize_Index);
        F.WriteInteger(S, p + Key("ImageMipmapCount"), m.ImageMipmapCount);
        F.WriteInteger(S, p + Key("ImageAspectRatioType"), m.ImageAspectRatioType);
        F.WriteFloat(S, p + Key("ImageAspectRatio"), m.ImageAspectRatio);
        F.WriteBoolean(S, p + Key("UseTextureCompression"), m.UseTextureCompression);
        F.WriteBoolean(S, p + Key("RenderTarget"), m.RenderTarget);
        F.WriteBoolean(S, p + Key("VideoPlayback"), m.VideoPlayback);
        F.WriteBoolean(S, p + Key("Cubemap"), m.Cubemap);
        // The stage states are stored as one block in the order of RenderStatusFields.
        uint8_t raw[RenderStatusBytes];
        RenderStatusToBytes(m.BaseRenderStatus, raw);
        F.WriteBuffer(S, p + Key("BaseRenderStatus"), raw, RenderStatusBytes);
    }
}

void TQuovantaObjectLoadObjectCommand::ReadShaderMasksKeyed(TSectionItemDatei& F, const QString& S) {
    // Clamped before it is narrowed, so a damaged count cannot ask for a huge list. Without the
    // key the count is 0, and masks the command had before are removed.
    const int64_t count =
        std::clamp<int64_t>(F.ReadInteger(S, Key("ShaderMaskCount"), 0), 0, QuovantaShaderMask_MAX);
    SetShaderMaskCount(int32_t(count));
    for (size_t i = 0; i < FSettings.ShaderMasks.size(); ++i) {
        TQuovantaObjectLoadObject_ShaderMask_ImageData& m = FSettings.ShaderMasks[i];
        const QString p = QStringLiteral("SM[") + QString::number(i) + QStringLiteral("]_");
        // The mask fields are written directly, because the masks have no setters of their own;
        // rules such as the one for the alpha method must therefore be applied here.
        m.ImageInfos.RGBFileName = F.ReadString(S, p + Key("RGBFileName"), QString());
        m.ImageInfos.AlphaFileName = F.ReadString(S, p + Key("AlphaFileName"), QString());
        m.ImageInfos.MaxWidth = uint32_t(F.ReadInteger(S, p + Key("MaxWidth"), 0));
        m.ImageInfos.MaxHeight = uint32_t(F.ReadInteger(S, p + Key("MaxHeight"), 0));
        m.ImageInfos.MirrorBordersRGB = F.ReadBoolean(S, p + Key("MirrorBordersRGB"), false);
        m.ImageInfos.MirrorBordersAlpha = F.ReadBoolean(S, p + Key("MirrorBordersAlpha"), false);
        m.ImageInfos.ModulateAlphaImageWithRGB =
            F.ReadBoolean(S, p + Key("ModulateAlphaImageWithRGB"), false);
        m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero =
            F.ReadBoolean(S, p + Key("ImageAlphaZeroIfNeighborPixelZero"), false);
        // Unknown numbers become acmImage before they are cast.
        m.ImageInfos.ImageAlphaCalcMethod = AlphaCalcMethodFromStored(F.ReadInteger(S, p + Key("ImageAlphaCalcMethod"), 0));
        m.ImageInfos.Format = D3DFORMAT(F.ReadInteger(S, p + Key("Format"), 0));
        // A missing key gives these sizes, not the zeros that a mask made by SetShaderMaskCount
        // starts with.
        m.ImageTextureSizeX = int32_t(F.ReadInteger(S, p + Key("ImageTextureSizeX"), 1920));
        m.ImageTextureSizeY = int32_t(F.ReadInteger(S, p + Key("ImageTextureSizeY"), 1080));
        m.ImageTextureSize_Index = int32_t(F.ReadInteger(S, p + Key("ImageTextureSize_Index"), 9));
        m.ImageMipmapCount = int32_t(F.ReadInteger(S, p + Key("ImageMipmapCount"), 0));
        m.ImageAspectRatioType = uint8_t(F.ReadInteger(S, p + Key("ImageAspectRatioType"), 0));
        m.ImageAspectRatio = float(F.ReadFloat(S, p + Key("ImageAspectRatio"), 0.0));
        m.UseTextureCompression = F.ReadBoolean(S, p + Key("UseTextureCompression"), false);
        m.RenderTarget = F.ReadBoolean(S, p + Key("RenderTarget"), false);
        m.VideoPlayback = F.ReadBoolean(S, p + Key("VideoPlayback"), false);
        m.Cubemap = F.ReadBoolean(S, p + Key("Cubemap"), false);
        uint8_t raw[RenderStatusBytes];
        // Without the stored block the states remain as they are in the mask record.
        if (F.ReadBuffer(S, p + Key("BaseRenderStatus"), raw, RenderStatusBytes))
            RenderStatusFromBytes(raw, m.BaseRenderStatus);
        // Not stored, because it holds for every mask; each reader sets it again.
        m.ImageInfos.StretchToExtends = true;
    }
}

void TQuovantaObjectLoadObjectCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TQuovantaCustomLoadObjectCommand::WriteData(F, S);
    const TQuovantaLoadObjectSettings& d = FSettings;
    // This changes the command and not just what is written: the names are cleared in the
    // settings. d refers to the same record, so the lines below already store the empty names.
    if (d.IndexObjectToDraw != 0) {
        // A second view of another object owns no files.
        SetZImageFile(QString());
        for (int32_t k = 0; k < 3; ++k) {
            SetImageFile(k, QString());
            SetImageAlphaFile(k, QString());
        }
    }
    F.WriteString(S, Key("MasterReferenceName"), d.MasterReferenceName);
    F.WriteBoolean(S, Key("Permanent"), d.Permanent);
    F.WriteBoolean(S, Key("DrawObject"), d.DrawObject);
    // These go through the command's methods, so a deleted command is stored as not streaming.
    F.WriteBoolean(S, Key("StreamVideo"), StreamVideo());
    F.WriteBoolean(S, Key("StreamAudio"), StreamAudio());
    // The keyed form keeps only the possible load-ahead, already cut to the gap before the
    // command. A wanted time of 300 cut to 199 is 300 again only in the binary form, which stores
    // both.
    F.WriteInteger(S, Key("PreloadTime"), FPossiblePreloadTime);
    // The medium's keys exist only while the command streams. LoadData reads them under the same
    // condition, after it has set the two stream flags.
    if (StreamVideo() || StreamAudio())
        FStreamingMediaDataObject->WriteData(F, S);
    F.WriteInteger(S, Key("CommentColor"), d.CommentColor);
    // As with the load-ahead, the possible times are stored and become the wanted times on
    // loading.
    F.WriteInteger(S, Key("ASCTime_MoveStartZeit"), FPossibleASCTime_MoveStartZeit);
    F.WriteInteger(S, Key("ASCTime_MoveDauer"), FPossibleASCTime_MoveDauer);
    F.WriteBoolean(S, Key("ShaderRendering"), d.ShaderRendering);
    F.WriteString(S, Key("ShaderFile"), d.ShaderFile);
    F.WriteString(S, Key("ShaderTechniqueToUse"), d.ShaderTechniqueToUse);
    F.WriteInteger(S, Key("ShaderRenderTarget_Format"), d.ShaderRendertargetData.Format);
    F.WriteInteger(S, Key("ShaderRenderTarget_SizeType"), d.ShaderRendertargetData.SizeType);
    F.WriteInteger(S, Key("ShaderRenderTarget_SizeX"), d.ShaderRendertargetData.SizeX);
    F.WriteInteger(S, Key("ShaderRenderTarget_SizeY"), d.ShaderRendertargetData.SizeY);
    F.WriteBoolean(S, Key("ShaderLightShadowMap_Load2DMap"), d.ShaderLightShadowMap_Load2DMap);
    F.WriteBoolean(S, Key("ShaderLightShadowMap_LoadCubeMap"), d.ShaderLightShadowMap_LoadCubeMap);
    F.WriteInteger(S, Key("ShaderLightShadowMap_Format"), d.ShaderLightShadowMap_Data.Format);
    F.WriteInteger(S, Key("ShaderLightShadowMap_SizeType"), d.ShaderLightShadowMap_Data.SizeType);
    // The shadow map's sizes stand under Width and Height, while the render target above uses
    // SizeX and SizeY. The reader expects exactly these names.
    F.WriteInteger(S, Key("ShaderLightShadowMap_Width"), d.ShaderLightShadowMap_Data.SizeX);
    F.WriteInteger(S, Key("ShaderLightShadowMap_Height"), d.ShaderLightShadowMap_Data.SizeY);
    WriteShaderMasksKeyed(F, S);
    F.WriteInteger(S, Key("CurvilinearProjection"), d.CurvilinearProjection);
    F.WriteInteger(S, Key("ImageForm"), d.ImageForm);
    F.WriteInteger(S, Key("NumSubQuadratsPerTextureX"), d.NumSubQuadratsPerTextureX);
    F.WriteInteger(S, Key("NumSubQuadratsPerTextureY"), d.NumSubQuadratsPerTextureY);
    // Slot 0 is written under names of its own; the masks follow in the loop further down.
    const TQuovantaObjectLoadObject_ImageSlot& image = d.ImageData[0];
    F.WriteBoolean(S, Key("ImageBordered"), image.ImageBordered);
    F.WriteBoolean(S, Key("MirrorBordersRGB"), image.ImageInfos.MirrorBordersRGB);
    F.WriteBoolean(S, Key("MirrorBordersAlpha"), image.ImageInfos.MirrorBordersAlpha);
    F.WriteInteger(S, Key("MaxImageWidth"), d.MaxImageWidth);
    F.WriteInteger(S, Key("MaxImageHeight"), d.MaxImageHeight);
    F.WriteString(S, Key("ImageFile"), image.ImageInfos.RGBFileName);
    F.WriteInteger(S, Key("ImageTextureSize_Index"), image.ImageTextureSize_Index);
    F.WriteInteger(S, Key("ImageMipmapCount"), image.ImageMipmapCount);
    F.WriteString(S, Key("ImageAlphaFile"), image.ImageInfos.AlphaFileName);
    F.WriteBoolean(S, Key("ModulateAlphaImageWithRGB"), image.ImageInfos.ModulateAlphaImageWithRGB);
    F.WriteBoolean(S, Key("ImageAlphaZeroIfNeighborPixelZero"),
                   image.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    F.WriteInteger(S, Key("ImageAlphaCalcMethod"), image.ImageInfos.ImageAlphaCalcMethod);
    F.WriteInteger(S, Key("ImageAspectRatioType"), image.ImageAspectRatioType);
    F.WriteFloat(S, Key("ImageAspectRatio"), image.ImageAspectRatio);
    F.WriteFloat(S, Key("ImageWorldAspectRatio"), d.ImageWorldAspectRatio);
    F.WriteBoolean(S, Key("ImageTouchFromOutside"), d.ImageTouchFromOutside);
    // Uses the form without an underscore, so the keys end in 1 and 2 directly.
    F.WriteBoolean(S, Key("MaskRenderTargetHasImageTexSize", 1), d.MaskRenderTargetHasImageTexSize[1]);
    F.WriteBoolean(S, Key("MaskRenderTargetHasImageTexSize", 2), d.MaskRenderTargetHasImageTexSize[2]);
    for (int32_t slot = 1; slot <= 2; ++slot) {
        const TQuovantaObjectLoadObject_ImageSlot& m = d.ImageData[size_t(slot)];
        // The first mask has the plain name and the second a number: "MaskSize" and "MaskSize_2".
        // LoadData builds its keys by the same rule.
        const auto k = [slot](const char* Name) { return slot == 1 ? Key(Name) : SlotKey(Name, slot); };
        F.WriteString(S, k("MaskImageFile"), m.ImageInfos.RGBFileName);
        F.WriteString(S, k("MaskAlphaFile"), m.ImageInfos.AlphaFileName);
        F.WriteBoolean(S, k("MaskAlphaModulateWithRGB"), m.ImageInfos.ModulateAlphaImageWithRGB);
        F.WriteBoolean(S, k("MaskAlphaZeroIfNeighborPixelZero"),
                       m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        F.WriteInteger(S, k("MaskSize"), m.ImageTextureSize_Index);
        F.WriteInteger(S, k("MaskMipmapCount"), m.ImageMipmapCount);
        F.WriteInteger(S, k("MaskAspectRatioType"), m.ImageAspectRatioType);
        F.WriteFloat(S, k("MaskAspectRatio"), m.ImageAspectRatio);
        F.WriteInteger(S, k("MaskAlphaCalcMethod"), m.ImageInfos.ImageAlphaCalcMethod);
    }
    // These values are numbered for all three slots, from "Rendertarget_0" on.
    for (int32_t slot = 0; slot <= 2; ++slot) {
        const TQuovantaObjectLoadObject_ImageSlot& m = d.ImageData[size_t(slot)];
        F.WriteBoolean(S, SlotKey("Rendertarget", slot), m.RenderTarget);
        F.WriteBoolean(S, SlotKey("VideoPlayback", slot), m.VideoPlayback);
        F.WriteBoolean(S, SlotKey("UseTextureCompression", slot), m.UseTextureCompression);
        F.WriteInteger(S, SlotKey("ImageTextureSizeX", slot), m.ImageTextureSizeX);
        F.WriteInteger(S, SlotKey("ImageTextureSizeY", slot), m.ImageTextureSizeY);
        F.WriteInteger(S, SlotKey("RenderTarget_TextureFormat", slot), m.RenderTarget_TextureFormat);
        F.WriteInteger(S, SlotKey("RenderTarget_MotionBlurTextureFormat", slot),
                       m.RenderTarget_MotionBlurTextureFormat);
        F.WriteInteger(S, SlotKey("RenderTarget_DepthBufferFormat", slot), m.RenderTarget_DepthBufferFormat);
        F.WriteBoolean(S, SlotKey("RenderTarget_DefaultSize", slot), m.RenderTarget_DefaultSize);
        F.WriteBoolean(S, SlotKey("RenderTarget_BackbufferSize", slot), m.RenderTarget_BackbufferSize);
    }
    F.WriteString(S, Key("ZImageFile"), d.ZImageFile);
    F.WriteInteger(S, Key("LayoutType"), d.LayoutType);
    F.WriteString(S, Key("ThreeDeeModelFile"), d.ThreeDeeModelFile);
    // The number comes before the names, so the reader knows how many keys to ask for.
    F.WriteInteger(S, Key("ThreeDeeModelFile_Blend_Count"), d.ThreeDeeModelFile_Blend.size());
    for (int32_t i = 0; i < d.ThreeDeeModelFile_Blend.size(); ++i)
        F.WriteString(S, Key("ThreeDeeModelFile_Blend_", i), d.ThreeDeeModelFile_Blend[i]);
    F.WriteBoolean(S, Key("ThreeDeeModelAutoScale"), d.ThreeDeeModelAutoScale);
    F.WriteBoolean(S, Key("ThreeDeeModelLoadOwnTextures"), d.ThreeDeeModelLoadOwnTextures);
    for (int32_t i = 0; i < 3; ++i) {
        F.WriteInteger(S, SlotKey("ThreeDeeModelTexCalcOp", i), d.ThreeDeeModelTexCalcOp[size_t(i)]);
        F.WriteBoolean(S, SlotKey("ThreeDeeModelAutoCorrectTexCoords", i),
                       d.ThreeDeeModelAutoCorrectTexCoords[size_t(i)]);
    }
    F.WriteBoolean(S, Key("Mesh_PostProcessing_Enable_Tangents_Binormals"),
                   d.Mesh_PostProcessing_Enable_Tangents_Binormals);
    F.WriteInteger(S, Key("Mesh_PostProcessing_Optimize"), d.Mesh_PostProcessing_Optimize);
    F.WriteInteger(S, Key("Mesh_PostProcessing_Compute"), d.Mesh_PostProcessing_Compute);
    F.WriteFloat(S, Key("Mesh_PostProcessing_NormalEdgeThreshold"),
                 d.Mesh_PostProcessing_NormalEdgeThreshold);
    F.WriteFloat(S, Key("Mesh_PostProcessing_SingularPointThreshold"),
                 d.Mesh_PostProcessing_SingularPointThreshold);
    F.WriteFloat(S, Key("Mesh_PostProcessing_PartialEdgeThreshold"),
                 d.Mesh_PostProcessing_PartialEdgeThreshold);
    F.WriteFloat(S, Key("Mesh_PostProcessing_LengthFactor"), d.Mesh_PostProcessing_LengthFactor);
    F.WriteFloat(S, Key("Mesh_PostProcessing_AdjacencyEpsilon"), d.Mesh_PostProcessing_AdjacencyEpsilon);
    F.WriteInteger(S, Key("SurfaceFontStyle"), d.SurfaceFontStyle);
    F.WriteInteger(S, Key("SurfaceFontHeight"), d.SurfaceFontHeight);
    F.WriteInteger(S, Key("SurfaceFontPitch"), d.SurfaceFontPitch);
    F.WriteString(S, Key("SurfaceFontName"), d.SurfaceFontName);
    F.WriteInteger(S, Key("SurfaceFontType"), d.SurfaceFontType);
    F.WriteInteger(S, Key("SurfaceFontScalingType"), d.SurfaceFontScalingType);
    F.WriteInteger(S, Key("SurfaceFontTextAlignment_X"), d.SurfaceFontTextAlignment_X);
    F.WriteInteger(S, Key("SurfaceFontTextAlignment_Y"), d.SurfaceFontTextAlignment_Y);
    F.WriteFloat(S, Key("SurfaceFont3DDepth"), d.SurfaceFont3DDepth);
    F.WriteFloat(S, Key("SurfaceFontDeviation"), d.SurfaceFontDeviation);
    F.WriteBoolean(S, Key("SurfaceFontCharactersOnly"), d.SurfaceFontCharactersOnly);
    // Line breaks are escaped to keep the text one value; LoadData reverses it. The tag list below
    // is treated the same way.
    F.WriteString(S, Key("SurfaceFont_Text"), EscapeCRLF(d.SurfaceFont_Text));
    F.WriteString(S, Key("SurfaceFont_TextSourceFileNameURL"), d.SurfaceFont_TextSourceFileNameURL);
    F.WriteBoolean(S, Key("SurfaceFont_ParserEnabled"), d.SurfaceFont_ParserEnabled);
    F.WriteBoolean(S, Key("SurfaceFont_XMLParserEnabled"), d.SurfaceFont_XMLParserEnabled);
    F.WriteString(S, Key("SurfaceFont_XMLTagList"), EscapeCRLF(d.SurfaceFont_XMLTagList));
    F.WriteFloat(S, Key("SurfaceFont_MaxLineWidth"), d.SurfaceFont_MaxLineWidth);
    F.WriteFloat(S, Key("SurfaceFont_LineSpacing"), d.SurfaceFont_LineSpacing);
    F.WriteFloat(S, Key("SurfaceFont_CharacterSpacing"), d.SurfaceFont_CharacterSpacing);
    F.WriteFloat(S, Key("SurfaceFont_BlankSpacing"), d.SurfaceFont_BlankSpacing);
    F.WriteInteger(S, Key("MultiheadVisibility"), d.MultiheadVisibility);
    // Stored as text with commas, as LoadOnHeadsFromString reads it.
    F.WriteString(S, Key("LoadOnHeadsString"), LoadOnHeadsToString(d.LoadOnHeadsList));
    // The key name differs from the field: IndexConnectedObject holds IndexObjectToDraw.
    F.WriteInteger(S, Key("IndexConnectedObject"), d.IndexObjectToDraw);
    // Three keys for each shader track, with the track number added directly to the name.
    for (int32_t i = 0; i < QuovantaShaderSetParameters; ++i) {
        const TZRL_ShaderSetParameter& p = d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(i)];
        F.WriteInteger(S, Key("ShaderSetParameter_DestVarID", i), p.DestVarID);
        F.WriteInteger(S, Key("ShaderSetParameter_DestVarCalcType", i), p.DestVarCalcType);
        F.WriteInteger(S, Key("ShaderSetParameter_DestDimensions", i), p.DestDimensions);
    }
    F.WriteBoolean(S, Key("Stereo3DSwappedEyes_", 0), d.Stereo3DSwappedEyes[0]);
    F.WriteBoolean(S, Key("Stereo3DSwappedEyes_", 1), d.Stereo3DSwappedEyes[1]);
    // The third flag is a constant; LoadData reads only the first two.
    F.WriteBoolean(S, Key("Stereo3DSwappedEyes_", 2), false);
}

namespace {

// The stored eye choice of older files.
int32_t MultiheadVisibilityOfVersion(double Version, int64_t Stored, int32_t Current) {
    // The same stored number means different things by version: 6 is mvDirectBothEyes up to 4.5
    // but mvBothEyes up to 4.94. The older range has to be tested first, since its files would
    // pass the second test as well.
    if (VersionAtMost(Version, 4.5)) {
        if (Stored >= 0 && Stored <= 2)
            return int32_t(Stored);
        if (Stored >= 3 && Stored <= 5)
            return mvBothEyes;
        if (Stored >= 6 && Stored <= 8)
            return mvDirectBothEyes;
        // A number outside the known ranges keeps the present choice.
        return Current;
    }
    if (VersionAtMost(Version, 4.94)) {
        if (Stored >= 0 && Stored <= 2)
            return int32_t(Stored);
        if (Stored >= 3 && Stored <= 6)
            return mvBothEyes;
        if (Stored == 7)
            return mvDirectBothEyes;
        // Only files between the two limits know these numbers; up to 4.5 the number 8 still meant
        // both eyes.
        if (Stored == 8 || Stored == 9)
            return mvDirectLeftEye;
        if (Stored >= 10 && Stored <= 13)
            return mvDirectBothEyes;
        return Current;
    }
    // Newer files store the value itself, and the caller narrows it to a byte.
    return int32_t(Stored);
}

} // namespace

void TQuovantaObjectLoadObjectCommand::KeepStoredVideoStream(int32_t StoredVideoSourceIndex) {
    // A slot switched off before the next one is switched on briefly leaves
    // no slot with video, which turns video streaming off and on again:
    // the stored stream choice stays.
    TZRL_StreamingMediaDataObject& media = *FStreamingMediaDataObject;
    // -1 says that no stream was stored. Otherwise, if video still streams and the slot setters
    // left another stream selected, the stored one is chosen again. With a stored index of 2 and a
    // present one of 0 the index goes back to 2.
    if (StoredVideoSourceIndex >= 0 && media.StreamVideo() && media.VideoSourceIndex() != StoredVideoSourceIndex)
        media.SetVideoSourceIndex(StoredVideoSourceIndex);
}

bool TQuovantaObjectLoadObjectCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    // A refused base part leaves all the values below untouched.
    if (!TQuovantaCustomLoadObjectCommand::LoadData(F, S))
        return false;
    // Every value goes through its setter, in the stored order, so that
    // their rules and couplings apply as they would to the operator's edit.
    const TQuovantaLoadObjectSettings& d = FSettings;
    TZRL_StreamingMediaDataObject& media = *FStreamingMediaDataObject;
    const double version = F.Version_Merker;
    SetMasterReferenceName(F.ReadString(S, Key("MasterReferenceName"), d.MasterReferenceName));
    SetPermanent(F.ReadBoolean(S, Key("Permanent"), d.Permanent));
    SetDrawObject(F.ReadBoolean(S, Key("DrawObject"), d.DrawObject));
    // Asks the description and not StreamVideo(), so the default is the stored choice even while
    // the command counts as deleted.
    SetStreamVideo(F.ReadBoolean(S, Key("StreamVideo"), media.StreamVideo()));
    SetStreamAudio(F.ReadBoolean(S, Key("StreamAudio"), media.StreamAudio()));
    SetCommentColor(uint32_t(F.ReadInteger(S, Key("CommentColor"), d.CommentColor)));

    // Load-ahead and auto-select times; files up to 4.53 counted samples.
    if (VersionAtMost(version, 4.53)) {
        TQuovantaCommandHooks& hooks = QuovantaCommandHooks();
        // Files before 4.2 used longer names for the two auto-select times.
        const bool oldest = VersionLess(version, 4.2);
        // The stored number counts samples and is turned into a position before it reaches the
        // setter.
        const auto samples = [&](const char* Name, int64_t Current) {
            return hooks.SampleToPosition(F.ReadInteger(S, Key(Name), Current));
        };
        SetPreloadTime(samples("PreloadTime", FPossiblePreloadTime));
        SetASCTime_MoveStartZeit(
            samples(oldest ? "CommandsInProgressTime_MoveStartZeit" : "ASCTime_MoveStartZeit",
                    FPossibleASCTime_MoveStartZeit));
        SetASCTime_MoveDauer(samples(oldest ? "CommandsInProgressTime_MoveDauer" : "ASCTime_MoveDauer",
                                     FPossibleASCTime_MoveDauer));
    } else {
        // From here on the file holds positions, which need no conversion. The value becomes the
        // wanted time, and the recalculation derives the possible one.
        SetPreloadTime(F.ReadInteger(S, Key("PreloadTime"), FPossiblePreloadTime));
        SetASCTime_MoveStartZeit(
            F.ReadInteger(S, Key("ASCTime_MoveStartZeit"), FPossibleASCTime_MoveStartZeit));
        SetASCTime_MoveDauer(F.ReadInteger(S, Key("ASCTime_MoveDauer"), FPossibleASCTime_MoveDauer));
    }
    // Read before the medium, because DownloadableFilesUsedInLocalMultiheadPreset looks at the
    // head list in the call below.
    SetLoadOnHeadsString(F.ReadString(S, Key("LoadOnHeadsString"), QString()));
    // Stays -1 when the file has no streaming medium, which tells KeepStoredVideoStream to do
    // nothing.
    int32_t storedVideoSourceIndex = -1;
    if (media.StreamVideo() || media.StreamAudio()) {
        media.LoadData(F, S, DownloadableFilesUsedInLocalMultiheadPreset());
        // The medium gets its positions at once; the recalculation requested near the end sets
        // them again if they have moved.
        media.SetLoadPos(GetMinPosition());
        media.SetStartPos(StartZeit());
        media.SetEndPos(StartZeit() + Dauer());
        media.SetUnLoadPos(StartZeit() + Dauer() + FPossiblePreloadTime);
        // Remembered before the slot setters run, since these can switch the video stream off and
        // on.
        storedVideoSourceIndex = media.VideoSourceIndex();
    }

    SetShaderRendering(F.ReadBoolean(S, Key("ShaderRendering"), d.ShaderRendering));
    SetShaderFile(F.ReadString(S, Key("ShaderFile"), d.ShaderFile));
    SetShaderTechniqueToUse(F.ReadString(S, Key("ShaderTechniqueToUse"), d.ShaderTechniqueToUse));
    // The setter takes the record as a whole, so a copy of the present one is filled key by key.
    // Missing keys keep their old field; the shadow map below works the same way.
    TZRL_RendertargettextureData rt = d.ShaderRendertargetData;
    rt.Format = int32_t(F.ReadInteger(S, Key("ShaderRenderTarget_Format"), rt.Format));
    rt.SizeType = TZRL_RendertargettextureSizeType(F.ReadInteger(S, Key("ShaderRenderTarget_SizeType"), rt.SizeType));
    rt.SizeX = int32_t(F.ReadInteger(S, Key("ShaderRenderTarget_SizeX"), rt.SizeX));
    rt.SizeY = int32_t(F.ReadInteger(S, Key("ShaderRenderTarget_SizeY"), rt.SizeY));
    SetShaderRendertargetData(rt);
    SetShaderLightShadowMap_Load2DMap(
        F.ReadBoolean(S, Key("ShaderLightShadowMap_Load2DMap"), d.ShaderLightShadowMap_Load2DMap));
    SetShaderLightShadowMap_LoadCubeMap(
        F.ReadBoolean(S, Key("ShaderLightShadowMap_LoadCubeMap"), d.ShaderLightShadowMap_LoadCubeMap));
    TZRL_RendertargettextureData sm = d.ShaderLightShadowMap_Data;
    sm.Format = int32_t(F.ReadInteger(S, Key("ShaderLightShadowMap_Format"), sm.Format));
    sm.SizeType = TZRL_RendertargettextureSizeType(F.ReadInteger(S, Key("ShaderLightShadowMap_SizeType"), sm.SizeType));
    sm.SizeX = int32_t(F.ReadInteger(S, Key("ShaderLightShadowMap_Width"), sm.SizeX));
    sm.SizeY = int32_t(F.ReadInteger(S, Key("ShaderLightShadowMap_Height"), sm.SizeY));
    SetShaderLightShadowMap_Data(sm);
    ReadShaderMasksKeyed(F, S);

    SetCurvilinearProjection(uint8_t(F.ReadInteger(S, Key("CurvilinearProjection"), d.CurvilinearProjection)));
    SetImageForm(int32_t(F.ReadInteger(S, Key("ImageForm"), d.ImageForm)));
    SetNumSubQuadratsPerTextureX(
        int32_t(F.ReadInteger(S, Key("NumSubQuadratsPerTextureX"), d.NumSubQuadratsPerTextureX)));
    SetNumSubQuadratsPerTextureY(
        int32_t(F.ReadInteger(S, Key("NumSubQuadratsPerTextureY"), d.NumSubQuadratsPerTextureY)));
    const TQuovantaObjectLoadObject_ImageSlot& image = d.ImageData[0];
    // The default is true and not the present value, so a file without this key gives a bordered
    // image.
    SetImageBordered(F.ReadBoolean(S, Key("ImageBordered"), true));
    SetImageMirrorBordersRGB(F.ReadBoolean(S, Key("MirrorBordersRGB"), image.ImageInfos.MirrorBordersRGB));
    SetImageMirrorBordersAlpha(F.ReadBoolean(S, Key("MirrorBordersAlpha"), image.ImageInfos.MirrorBordersAlpha));
    SetMaxImageWidth(int32_t(F.ReadInteger(S, Key("MaxImageWidth"), d.MaxImageWidth)));
    SetMaxImageHeight(int32_t(F.ReadInteger(S, Key("MaxImageHeight"), d.MaxImageHeight)));
    SetImageAspectRatioType(0, int32_t(F.ReadInteger(S, Key("ImageAspectRatioType"), image.ImageAspectRatioType)));
    SetImageAspectRatio(0, float(F.ReadFloat(S, Key("ImageAspectRatio"), image.ImageAspectRatio)));
    SetImageAlphaCalcMethod(
        0, int32_t(F.ReadInteger(S, Key("ImageAlphaCalcMethod"), image.ImageInfos.ImageAlphaCalcMethod)));
    SetModulateAlphaImageWithRGB(
        0, F.ReadBoolean(S, Key("ModulateAlphaImageWithRGB"), image.ImageInfos.ModulateAlphaImageWithRGB));
    SetImageAlphaZeroIfNeighborPixelZero(0, F.ReadBoolean(S, Key("ImageAlphaZeroIfNeighborPixelZero"),
                                                          image.ImageInfos.ImageAlphaZeroIfNeighborPixelZero));
    SetImageTextureSize_Index(0, int32_t(F.ReadInteger(S, Key("ImageTextureSize_Index"), image.ImageTextureSize_Index)));
    SetImageMipmapCount(0, int32_t(F.ReadInteger(S, Key("ImageMipmapCount"), image.ImageMipmapCount)));
    // A missing name clears the picture and does not keep the old one. The names are read before
    // the video flags, because switching video on clears the picture name.
    SetImageFile(0, F.ReadString(S, Key("ImageFile"), QString()));
    SetImageAlphaFile(0, F.ReadString(S, Key("ImageAlphaFile"), QString()));
    // A value outside the usable range is replaced in the setter.
    SetImageWorldAspectRatio(
        float(F.ReadFloat(S, Key("ImageWorldAspectRatio"), QuovantaCommandHooks().WorldAspectRatio())));
    SetImageTouchFromOutside(F.ReadBoolean(S, Key("ImageTouchFromOutside"), d.ImageTouchFromOutside));
    for (int32_t mask = 1; mask <= 2; ++mask)
        SetMaskRenderTargetHasImageTexSize(
            mask, F.ReadBoolean(S, Key("MaskRenderTargetHasImageTexSize", mask),
                                d.MaskRenderTargetHasImageTexSize[size_t(mask)]));

    for (int32_t slot = 1; slot <= 2; ++slot) {
        const TQuovantaObjectLoadObject_ImageSlot& m = d.ImageData[size_t(slot)];
        // The same key rule as in WriteData: plain names for slot 1, names ending in _2 for slot
        // 2.
        const auto k = [slot](const char* Name) { return slot == 1 ? Key(Name) : SlotKey(Name, slot); };
        SetImageAspectRatioType(slot, int32_t(F.ReadInteger(S, k("MaskAspectRatioType"), m.ImageAspectRatioType)));
        SetImageAspectRatio(slot, float(F.ReadFloat(S, k("MaskAspectRatio"), m.ImageAspectRatio)));
        int64_t size = F.ReadInteger(S, k("MaskSize"), m.ImageTextureSize_Index);
        if (slot == 1 && VersionLess(version, 2.06)) {
            // The size in pixels: its power of two is the index.
            int32_t index = 0;
            // 256 is halved eight times and gives index 8. A size between two powers is rounded
            // down: 300 also ends at 8. Sizes of 1 or less give 0.
            while (size > 1) {
                size /= 2;
                ++index;
            }
            size = index;
        }
        // Limited to 32 bits before the cast, so a huge number cannot wrap round to a valid one;
        // the setter then limits it to 0 to 15.
        SetImageTextureSize_Index(slot, int32_t(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX)));
        SetImageMipmapCount(slot, int32_t(F.ReadInteger(S, k("MaskMipmapCount"), m.ImageMipmapCount)));
        SetImageAlphaCalcMethod(
            slot, int32_t(F.ReadInteger(S, k("MaskAlphaCalcMethod"), m.ImageInfos.ImageAlphaCalcMethod)));
        SetModulateAlphaImageWithRGB(
            slot, F.ReadBoolean(S, k("MaskAlphaModulateWithRGB"), m.ImageInfos.ModulateAlphaImageWithRGB));
        SetImageAlphaZeroIfNeighborPixelZero(slot, F.ReadBoolean(S, k("MaskAlphaZeroIfNeighborPixelZero"),
                                                                 m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero));
        SetImageFile(slot, F.ReadString(S, k("MaskImageFile"), QString()));
        SetImageAlphaFile(slot, F.ReadString(S, k("MaskAlphaFile"), QString()));
    }
    for (int32_t slot = 0; slot <= 2; ++slot) {
        const TQuovantaObjectLoadObject_ImageSlot& m = d.ImageData[size_t(slot)];
        // The flags of all three slots default to false and not to the present value, so an older
        // file without these keys switches them off.
        SetRenderTarget(slot, F.ReadBoolean(S, SlotKey("Rendertarget", slot), false));
        SetVideoPlayback(slot, F.ReadBoolean(S, SlotKey("VideoPlayback", slot), false));
        SetImageUseCompression(slot, F.ReadBoolean(S, SlotKey("UseTextureCompression", slot), false));
        SetImageTextureSizeX(slot, int32_t(F.ReadInteger(S, SlotKey("ImageTextureSizeX", slot), m.ImageTextureSizeX)));
        SetImageTextureSizeY(slot, int32_t(F.ReadInteger(S, SlotKey("ImageTextureSizeY", slot), m.ImageTextureSizeY)));
        SetRenderTarget_TextureFormat(slot, int32_t(F.ReadInteger(S, SlotKey("RenderTarget_TextureFormat", slot), 0)));
        SetRenderTarget_MotionBlurTextureFormat(
            slot, int32_t(F.ReadInteger(S, SlotKey("RenderTarget_MotionBlurTextureFormat", slot), 0)));
        SetRenderTarget_DepthBufferFormat(
            slot, int32_t(F.ReadInteger(S, SlotKey("RenderTarget_DepthBufferFormat", slot), 0)));
        SetRenderTarget_DefaultSize(slot, F.ReadBoolean(S, SlotKey("RenderTarget_DefaultSize", slot), false));
        SetRenderTarget_BackbufferSize(slot, F.ReadBoolean(S, SlotKey("RenderTarget_BackbufferSize", slot), false));
    }
    // Comes after the last SetVideoPlayback, since each of those calls may change the stream
    // choice.
    KeepStoredVideoStream(storedVideoSourceIndex);
    // Repairs of older files.
    if (VersionAtMost(version, 5.2) && image.ImageTextureSizeX < 0 && d.MaxImageWidth > 1 &&
        d.MaxImageHeight > 1) {
        SetImageTextureSize_Index(0, 0);
        SetImageTextureSizeX(0, 0);
        SetImageTextureSizeY(0, 0);
    }
    // A render target without its own size takes the largest image size, for example 1024 by 768.
    // This follows the repair above on purpose of order: a negative width set to 0 there is then
    // filled in here for files up to 5.0.
    if (VersionAtMost(version, 5.0) && image.RenderTarget && image.ImageTextureSizeX == 0 &&
        image.ImageTextureSizeY == 0 && d.MaxImageWidth > 1 && d.MaxImageHeight > 1) {
        SetImageTextureSizeX(0, d.MaxImageWidth);
        SetImageTextureSizeY(0, d.MaxImageHeight);
    }
    // Needs the file's version, because the stored numbers changed their meaning.
    SetMultiheadVisibility(uint8_t(MultiheadVisibilityOfVersion(
        version, F.ReadInteger(S, Key("MultiheadVisibility"), d.MultiheadVisibility), d.MultiheadVisibility)));

    SetZImageFile(F.ReadString(S, Key("ZImageFile"), QString()));
    SetLayoutType(uint8_t(F.ReadInteger(S, Key("LayoutType"), 0)));
    // Limits the number of keys that the loop below asks for; the setters apply their own, smaller
    // limits.
    const int64_t blends = std::clamp<int64_t>(F.ReadInteger(S, Key("ThreeDeeModelFile_Blend_Count"), 0), 0,
                                               MaxStoredBlendFiles);
    SetThreeDeeModelFile_Blend_Count(int32_t(blends));
    for (int32_t i = 0; i < blends; ++i)
        SetThreeDeeModelFile_Blend(i, F.ReadString(S, Key("ThreeDeeModelFile_Blend_", i), QString()));
    SetThreeDeeModelFile(F.ReadString(S, Key("ThreeDeeModelFile"), QString()));
    SetThreeDeeModelAutoScale(F.ReadBoolean(S, Key("ThreeDeeModelAutoScale"), d.ThreeDeeModelAutoScale));
    SetThreeDeeModelLoadOwnTextures(
        F.ReadBoolean(S, Key("ThreeDeeModelLoadOwnTextures"), d.ThreeDeeModelLoadOwnTextures));
    for (int32_t i = 0; i < 3; ++i) {
        SetThreeDeeModelTexCalcOp(
            i, int32_t(F.ReadInteger(S, SlotKey("ThreeDeeModelTexCalcOp", i), d.ThreeDeeModelTexCalcOp[size_t(i)])));
        SetThreeDeeModelAutoCorrectTexCoords(i, F.ReadBoolean(S, SlotKey("ThreeDeeModelAutoCorrectTexCoords", i),
                                                              d.ThreeDeeModelAutoCorrectTexCoords[size_t(i)]));
    }
    SetMesh_PostProcessing_Enable_Tangents_Binormals(F.ReadBoolean(
        S, Key("Mesh_PostProcessing_Enable_Tangents_Binormals"), d.Mesh_PostProcessing_Enable_Tangents_Binormals));
    SetMesh_PostProcessing_Optimize(
        uint32_t(F.ReadInteger(S, Key("Mesh_PostProcessing_Optimize"), d.Mesh_PostProcessing_Optimize)));
    SetMesh_PostProcessing_Compute(
        uint32_t(F.ReadInteger(S, Key("Mesh_PostProcessing_Compute"), d.Mesh_PostProcessing_Compute)));
    // Reads a number stored with more digits and narrows it to a single; a missing key gives the
    // present value back.
    const auto readFloat = [&](const char* Name, float Current) { return float(F.ReadFloat(S, Key(Name), Current)); };
    SetMesh_PostProcessing_PartialEdgeThreshold(
        readFloat("Mesh_PostProcessing_PartialEdgeThreshold", d.Mesh_PostProcessing_PartialEdgeThreshold));
    SetMesh_PostProcessing_SingularPointThreshold(
        readFloat("Mesh_PostProcessing_SingularPointThreshold", d.Mesh_PostProcessing_SingularPointThreshold));
    SetMesh_PostProcessing_NormalEdgeThreshold(
        readFloat("Mesh_PostProcessing_NormalEdgeThreshold", d.Mesh_PostProcessing_NormalEdgeThreshold));
    SetMesh_PostProcessing_LengthFactor(readFloat("Mesh_PostProcessing_LengthFactor", d.Mesh_PostProcessing_LengthFactor));
    SetMesh_PostProcessing_AdjacencyEpsilon(
        readFloat("Mesh_PostProcessing_AdjacencyEpsilon", d.Mesh_PostProcessing_AdjacencyEpsilon));

    SetSurfaceFontStyle(int32_t(F.ReadInteger(S, Key("SurfaceFontStyle"), 0)));
    SetSurfaceFontHeight(int32_t(F.ReadInteger(S, Key("SurfaceFontHeight"), d.SurfaceFontHeight)));
    SetSurfaceFontPitch(int32_t(F.ReadInteger(S, Key("SurfaceFontPitch"), d.SurfaceFontPitch)));
    SetSurfaceFontName(F.ReadString(S, Key("SurfaceFontName"), d.SurfaceFontName));
    SetSurfaceFontType(int32_t(F.ReadInteger(S, Key("SurfaceFontType"), d.SurfaceFontType)));
    SetSurfaceFontScalingType(int32_t(F.ReadInteger(S, Key("SurfaceFontScalingType"), d.SurfaceFontScalingType)));
    SetSurfaceFontTextAlignment_X(
        int32_t(F.ReadInteger(S, Key("SurfaceFontTextAlignment_X"), d.SurfaceFontTextAlignment_X)));
    SetSurfaceFontTextAlignment_Y(
        int32_t(F.ReadInteger(S, Key("SurfaceFontTextAlignment_Y"), d.SurfaceFontTextAlignment_Y)));
    SetSurfaceFont3DDepth(readFloat("SurfaceFont3DDepth", d.SurfaceFont3DDepth));
    SetSurfaceFontDeviation(readFloat("SurfaceFontDeviation", d.SurfaceFontDeviation));
    SetSurfaceFontCharactersOnly(F.ReadBoolean(S, Key("SurfaceFontCharactersOnly"), d.SurfaceFontCharactersOnly));
    // A missing text gives an empty one, while the tag list below falls back to its present
    // content. That default is escaped first, because the result is unescaped in any case.
    SetSurfaceFont_Text(UnescapeCRLF(F.ReadString(S, Key("SurfaceFont_Text"), QString())));
    SetSurfaceFont_TextSourceFileNameURL(
        F.ReadString(S, Key("SurfaceFont_TextSourceFileNameURL"), d.SurfaceFont_TextSourceFileNameURL));
    SetSurfaceFont_ParserEnabled(F.ReadBoolean(S, Key("SurfaceFont_ParserEnabled"), d.SurfaceFont_ParserEnabled));
    SetSurfaceFont_XMLParserEnabled(
        F.ReadBoolean(S, Key("SurfaceFont_XMLParserEnabled"), d.SurfaceFont_XMLParserEnabled));
    SetSurfaceFont_XMLTagList(
        UnescapeCRLF(F.ReadString(S, Key("SurfaceFont_XMLTagList"), EscapeCRLF(d.SurfaceFont_XMLTagList))));
    // The renderer's defaults stand for missing layout keys.
    SetSurfaceFont_MaxLineWidth(float(F.ReadFloat(S, Key("SurfaceFont_MaxLineWidth"), 0.0)));
    SetSurfaceFont_LineSpacing(float(F.ReadFloat(S, Key("SurfaceFont_LineSpacing"), 1.0)));
    SetSurfaceFont_CharacterSpacing(float(F.ReadFloat(S, Key("SurfaceFont_CharacterSpacing"), 1.0)));
    SetSurfaceFont_BlankSpacing(float(F.ReadFloat(S, Key("SurfaceFont_BlankSpacing"), 1.0)));

    // Set after the files. A value other than 0 makes the Reload at the end drop the pictures and
    // not load them.
    SetIndexObjectToDraw(int32_t(F.ReadInteger(S, Key("IndexConnectedObject"), 0)));
    TZRL_ShaderSetParametersStatus parameters = d.ShaderSetParametersStatus;
    for (int32_t i = 0; i < QuovantaShaderSetParameters; ++i) {
        TZRL_ShaderSetParameter& p = parameters.ShaderTrackAssignedToShaderVar[size_t(i)];
        // Without stored values each track is assigned to the variable with its own number and one
        // dimension.
        p.DestVarID = uint8_t(F.ReadInteger(S, Key("ShaderSetParameter_DestVarID", i), i));
        p.DestVarCalcType = uint8_t(F.ReadInteger(S, Key("ShaderSetParameter_DestVarCalcType", i), 0));
        p.DestDimensions = uint8_t(F.ReadInteger(S, Key("ShaderSetParameter_DestDimensions", i), 1));
    }
    SetShaderSetParametersStatus(parameters);
    for (int32_t eye = 0; eye <= 1; ++eye)
        SetStereo3DSwappedEyes(eye, F.ReadBoolean(S, Key("Stereo3DSwappedEyes_", eye),
                                                  d.Stereo3DSwappedEyes[size_t(eye)]));
    // Runs when all names are in place and before Reload looks for the files.
    ResolveUsedFileNamesForNETClient();
    NeedsRecalcCalulatedPositions();
    // The oldest files keep the eye choice under another key. It replaces what was set above, and
    // its default is that very value, so a missing key changes nothing.
    if (VersionAtMost(version, 4.4))
        SetMultiheadVisibility(uint8_t(F.ReadInteger(S, Key("StereoVisibility"), d.MultiheadVisibility)));
    // The last step, because it loads the pictures by the names, sizes and formats set above. The
    // true makes the device load its object again even when no bitmap changed.
    Reload(false, true);
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

void TQuovantaObjectLoadObjectCommand::BinaryWriteData(TZRLFileStream& F) {
    // The record has no names, only positions. Each value must be written in exactly the order and
    // width in which BinaryReadData takes it; an insertion on one side alone shifts everything
    // after it.
    TQuovantaCustomLoadObjectCommand::BinaryWriteData(F);
    const TQuovantaLoadObjectSettings& d = FSettings;
    F.WriteString(d.MasterReferenceName);
    F.WriteBoolean(d.Permanent);
    F.WriteBoolean(d.DrawObject);
    F.WriteBoolean(StreamVideo());
    F.WriteBoolean(StreamAudio());
    // Both load-ahead times are stored, so the reader needs no neighbours to know the possible
    // one.
    F.WriteInt64(FPreloadTime);
    F.WriteInt64(FPossiblePreloadTime);
    // Written in every case, unlike the keyed form, where it depends on the stream flags.
    FStreamingMediaDataObject->BinaryWriteData(F);
    F.WriteInteger(int32_t(d.CommentColor));
    F.WriteInt64(FPossibleASCTime_MoveStartZeit);
    F.WriteInt64(FPossibleASCTime_MoveDauer);
    F.WriteBoolean(d.ShaderRendering);
    F.WriteString(d.ShaderFile);
    F.WriteString(d.ShaderTechniqueToUse);
    // 16 bytes, also for the shadow map below.
    WriteRendertargetData(F, d.ShaderRendertargetData);
    F.WriteBoolean(d.ShaderLightShadowMap_Load2DMap);
    F.WriteBoolean(d.ShaderLightShadowMap_LoadCubeMap);
    WriteRendertargetData(F, d.ShaderLightShadowMap_Data);
    // The reader tests this count before it makes the masks.
    F.WriteInteger(int32_t(d.ShaderMasks.size()));
    for (const TQuovantaObjectLoadObject_ShaderMask_ImageData& m : d.ShaderMasks) {
        F.WriteString(m.ImageInfos.RGBFileName);
        F.WriteString(m.ImageInfos.AlphaFileName);
        F.WriteInteger(int32_t(m.ImageInfos.MaxWidth));
        F.WriteInteger(int32_t(m.ImageInfos.MaxHeight));
        F.WriteBoolean(m.ImageInfos.MirrorBordersRGB);
        F.WriteBoolean(m.ImageInfos.MirrorBordersAlpha);
        F.WriteBoolean(m.ImageInfos.ModulateAlphaImageWithRGB);
        F.WriteBoolean(m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        F.WriteInteger(m.ImageInfos.ImageAlphaCalcMethod);
        F.WriteInteger(m.ImageInfos.Format);
        F.WriteInteger(m.ImageTextureSizeX);
        F.WriteInteger(m.ImageTextureSizeY);
        F.WriteInteger(m.ImageTextureSize_Index);
        F.WriteInteger(m.ImageMipmapCount);
        F.WriteInteger(m.ImageAspectRatioType);
        F.WriteFloat(m.ImageAspectRatio);
        F.WriteBoolean(m.UseTextureCompression);
        // For a mask the video flag comes before the render-target flag; the three slots below
        // have them the other way round.
        F.WriteBoolean(m.VideoPlayback);
        F.WriteBoolean(m.RenderTarget);
        F.WriteBoolean(m.Cubemap);
        uint8_t raw[RenderStatusBytes];
        RenderStatusToBytes(m.BaseRenderStatus, raw);
        F.WriteBuffer(raw, RenderStatusBytes);
    }
    F.WriteByte(d.CurvilinearProjection);
    F.WriteInteger(d.ImageForm);
    F.WriteInteger(d.NumSubQuadratsPerTextureX);
    F.WriteInteger(d.NumSubQuadratsPerTextureY);
    F.WriteBoolean(d.ImageData[0].ImageBordered);
    F.WriteBoolean(d.ImageData[0].ImageInfos.MirrorBordersRGB);
    F.WriteBoolean(d.ImageData[0].ImageInfos.MirrorBordersAlpha);
    F.WriteInteger(d.MaxImageWidth);
    F.WriteInteger(d.MaxImageHeight);
    F.WriteFloat(d.ImageWorldAspectRatio);
    // All three slots have the same layout here, without the separate treatment of slot 0 and the
    // masks in the keyed form.
    for (const TQuovantaObjectLoadObject_ImageSlot& m : d.ImageData) {
        F.WriteInteger(m.ImageAspectRatioType);
        F.WriteFloat(m.ImageAspectRatio);
        F.WriteInteger(m.ImageInfos.ImageAlphaCalcMethod);
        F.WriteBoolean(m.ImageInfos.ModulateAlphaImageWithRGB);
        F.WriteBoolean(m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        F.WriteInteger(m.ImageTextureSize_Index);
        F.WriteInteger(m.ImageTextureSizeX);
        F.WriteInteger(m.ImageTextureSizeY);
        F.WriteInteger(m.ImageMipmapCount);
        F.WriteString(m.ImageInfos.RGBFileName);
        F.WriteString(m.ImageInfos.AlphaFileName);
        F.WriteBoolean(m.RenderTarget);
        F.WriteBoolean(m.VideoPlayback);
        F.WriteBoolean(m.UseTextureCompression);
        F.WriteInteger(m.RenderTarget_TextureFormat);
        F.WriteInteger(m.RenderTarget_MotionBlurTextureFormat);
        F.WriteInteger(m.RenderTarget_DepthBufferFormat);
        F.WriteBoolean(m.RenderTarget_DefaultSize);
        F.WriteBoolean(m.RenderTarget_BackbufferSize);
    }
    F.WriteBoolean(d.ImageTouchFromOutside);
    F.WriteBoolean(d.MaskRenderTargetHasImageTexSize[1]);
    F.WriteBoolean(d.MaskRenderTargetHasImageTexSize[2]);
    F.WriteInteger(d.MultiheadVisibility);
    // The same text form as in the project file.
    F.WriteString(LoadOnHeadsToString(d.LoadOnHeadsList));
    F.WriteString(d.ZImageFile);
    F.WriteInteger(d.LayoutType);
    // The blend names follow their count and stand before the model file.
    F.WriteInteger(int32_t(d.ThreeDeeModelFile_Blend.size()));
    for (const QString& blend : d.ThreeDeeModelFile_Blend)
        F.WriteString(blend);
    F.WriteString(d.ThreeDeeModelFile);
    F.WriteBoolean(d.ThreeDeeModelAutoScale);
    F.WriteBoolean(d.ThreeDeeModelLoadOwnTextures);
    for (size_t i = 0; i < 3; ++i) {
        F.WriteInteger(d.ThreeDeeModelTexCalcOp[i]);
        F.WriteBoolean(d.ThreeDeeModelAutoCorrectTexCoords[i]);
    }
    F.WriteBoolean(d.Mesh_PostProcessing_Enable_Tangents_Binormals);
    F.WriteInteger(int32_t(d.Mesh_PostProcessing_Optimize));
    F.WriteInteger(int32_t(d.Mesh_PostProcessing_Compute));
    F.WriteFloat(d.Mesh_PostProcessing_PartialEdgeThreshold);
    F.WriteFloat(d.Mesh_PostProcessing_SingularPointThreshold);
    F.WriteFloat(d.Mesh_PostProcessing_NormalEdgeThreshold);
    F.WriteFloat(d.Mesh_PostProcessing_LengthFactor);
    F.WriteFloat(d.Mesh_PostProcessing_AdjacencyEpsilon);
    F.WriteInteger(d.SurfaceFontStyle);
    F.WriteInteger(d.SurfaceFontHeight);
    F.WriteInteger(d.SurfaceFontPitch);
    F.WriteString(d.SurfaceFontName);
    F.WriteInteger(d.SurfaceFontType);
    F.WriteInteger(d.SurfaceFontScalingType);
    F.WriteInteger(d.SurfaceFontTextAlignment_X);
    F.WriteInteger(d.SurfaceFontTextAlignment_Y);
    F.WriteFloat(d.SurfaceFont3DDepth);
    F.WriteFloat(d.SurfaceFontDeviation);
    F.WriteBoolean(d.SurfaceFontCharactersOnly);
    // A string field of the stream holds the text as it is; escaping line breaks is a matter of
    // the keyed form.
    F.WriteString(d.SurfaceFont_Text);
    F.WriteString(d.SurfaceFont_TextSourceFileNameURL);
    F.WriteBoolean(d.SurfaceFont_ParserEnabled);
    F.WriteBoolean(d.SurfaceFont_XMLParserEnabled);
    F.WriteString(d.SurfaceFont_XMLTagList);
    F.WriteFloat(d.SurfaceFont_MaxLineWidth);
    F.WriteFloat(d.SurfaceFont_LineSpacing);
    F.WriteFloat(d.SurfaceFont_CharacterSpacing);
    F.WriteFloat(d.SurfaceFont_BlankSpacing);
    F.WriteInteger(d.IndexObjectToDraw);
    F.WriteBoolean(d.Stereo3DSwappedEyes[0]);
    F.WriteBoolean(d.Stereo3DSwappedEyes[1]);
    // A fixed place in the record that the reader skips.
    F.WriteBoolean(false);
    // Room for 21 tracks of three bytes. Track i takes the bytes 3*i to 3*i+2, so track 2 uses 6
    // to 8.
    uint8_t raw[63];
    for (size_t i = 0; i < d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar.size(); ++i) {
        raw[3 * i] = d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarID;
        raw[3 * i + 1] = d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarCalcType;
        raw[3 * i + 2] = d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestDimensions;
    }
    F.WriteBuffer(raw, sizeof(raw));
}

bool TQuovantaObjectLoadObjectCommand::BinaryReadData(TZRLFileStream& F) {
    // The base part can bring another address. The device of the old one must then be told at the
    // end.
    const int32_t addressBefore = Address();
    if (!TQuovantaCustomLoadObjectCommand::BinaryReadData(F))
        return false;
    // The record is read whole first: a refused record leaves the command
    // as it was. Then every value goes through its setter in the stored
    // order (those the stored form keeps as they are, directly).
    TQuovantaLoadObjectSettings d = FSettings;
    // Values whose setters clamp them, as stored.
    std::array<int32_t, 3> alphaMethods{}, sizeIndexes{};
    // These are kept as raw numbers until their setters limit them.
    int32_t imageForm = 0, subX = 0, subY = 0;
    float worldAspect = 0.0f;
    QString heads;
    // Gathers the results of the raw block reads, which are tested together at the end.
    bool complete = true;
    TZRL_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    // The description takes many changes below. The guard object ends the update on every way out,
    // including the early returns.
    media->BeginUpdate();
    struct TEndUpdate {
        TZRL_StreamingMediaDataObject* Media;
        ~TEndUpdate() { Media->EndUpdate(false); }
    } endUpdate{media};

    d.MasterReferenceName = F.ReadString();
    d.Permanent = F.ReadBoolean();
    d.DrawObject = F.ReadBoolean();
    const bool streamVideo = F.ReadBoolean();
    const bool streamAudio = F.ReadBoolean();
    const int64_t preload = F.ReadInt64();
    const int64_t possiblePreload = F.ReadInt64();
    // Tested before the medium reads its own part, so that it does not start on a stream that has
    // already failed.
    if (ReadHasFailed(F) || !media->BinaryReadData(F, true))
        return false;
    // Taken at once; the slot setters further down may select another stream.
    const int32_t storedVideoSourceIndex = media->VideoSourceIndex();
    d.CommentColor = uint32_t(F.ReadInteger());
    const int64_t ascStart = F.ReadInt64();
    const int64_t ascDauer = F.ReadInt64();
    d.ShaderRendering = F.ReadBoolean();
    d.ShaderFile = F.ReadString();
    d.ShaderTechniqueToUse = F.ReadString();
    d.ShaderRendertargetData = ReadRendertargetData(F, complete);
    d.ShaderLightShadowMap_Load2DMap = F.ReadBoolean();
    d.ShaderLightShadowMap_LoadCubeMap = F.ReadBoolean();
    d.ShaderLightShadowMap_Data = ReadRendertargetData(F, complete);
    const int32_t masks = F.ReadInteger();
    // A damaged count is refused before any memory is taken for it.
    if (ReadHasFailed(F) || masks < 0 || masks > QuovantaShaderMask_MAX)
        return false;
    d.ShaderMasks.assign(size_t(masks), TQuovantaObjectLoadObject_ShaderMask_ImageData());
    for (TQuovantaObjectLoadObject_ShaderMask_ImageData& m : d.ShaderMasks) {
        m.ImageInfos.RGBFileName = F.ReadString();
        m.ImageInfos.AlphaFileName = F.ReadString();
        m.ImageInfos.MaxWidth = uint32_t(F.ReadInteger());
        m.ImageInfos.MaxHeight = uint32_t(F.ReadInteger());
        m.ImageInfos.MirrorBordersRGB = F.ReadBoolean();
        m.ImageInfos.MirrorBordersAlpha = F.ReadBoolean();
        m.ImageInfos.ModulateAlphaImageWithRGB = F.ReadBoolean();
        m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = F.ReadBoolean();
        // Applied here because the mask records are copied into the command without setters.
        m.ImageInfos.ImageAlphaCalcMethod = AlphaCalcMethodFromStored(F.ReadInteger());
        m.ImageInfos.Format = D3DFORMAT(F.ReadInteger());
        m.ImageTextureSizeX = F.ReadInteger();
        m.ImageTextureSizeY = F.ReadInteger();
        m.ImageTextureSize_Index = F.ReadInteger();
        m.ImageMipmapCount = F.ReadInteger();
        m.ImageAspectRatioType = uint8_t(F.ReadInteger());
        m.ImageAspectRatio = float(F.ReadFloat());
        m.UseTextureCompression = F.ReadBoolean();
        m.VideoPlayback = F.ReadBoolean();
        m.RenderTarget = F.ReadBoolean();
        m.Cubemap = F.ReadBoolean();
        uint8_t raw[RenderStatusBytes] = {};
        // The read comes first in the expression, so an earlier short block does not keep this one
        // from being read and the position stays right.
        complete = ReadRawBytes(F, raw, RenderStatusBytes) && complete;
        RenderStatusFromBytes(raw, m.BaseRenderStatus);
        // Not part of the record; set for each mask as in the keyed form.
        m.ImageInfos.StretchToExtends = true;
    }
    d.CurvilinearProjection = F.ReadByte();
    // Goes through a local variable to SetImageForm, which limits it to its range.
    imageForm = F.ReadInteger();
    subX = F.ReadInteger();
    subY = F.ReadInteger();
    d.ImageData[0].ImageBordered = F.ReadBoolean();
    d.ImageData[0].ImageInfos.MirrorBordersRGB = F.ReadBoolean();
    d.ImageData[0].ImageInfos.MirrorBordersAlpha = F.ReadBoolean();
    d.MaxImageWidth = F.ReadInteger();
    d.MaxImageHeight = F.ReadInteger();
    worldAspect = float(F.ReadFloat());
    for (size_t k = 0; k < 3; ++k) {
        TQuovantaObjectLoadObject_ImageSlot& m = d.ImageData[k];
        m.ImageAspectRatioType = uint8_t(F.ReadInteger());
        m.ImageAspectRatio = float(F.ReadFloat());
        // Kept as the stored number and not cast to the method type here: the setter limits it to
        // the known methods first.
        alphaMethods[k] = F.ReadInteger();
        m.ImageInfos.ModulateAlphaImageWithRGB = F.ReadBoolean();
        m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = F.ReadBoolean();
        sizeIndexes[k] = F.ReadInteger();
        m.ImageTextureSizeX = F.ReadInteger();
        m.ImageTextureSizeY = F.ReadInteger();
        m.ImageMipmapCount = F.ReadInteger();
        m.ImageInfos.RGBFileName = F.ReadString();
        m.ImageInfos.AlphaFileName = F.ReadString();
        m.RenderTarget = F.ReadBoolean();
        m.VideoPlayback = F.ReadBoolean();
        m.UseTextureCompression = F.ReadBoolean();
        m.RenderTarget_TextureFormat = F.ReadInteger();
        m.RenderTarget_MotionBlurTextureFormat = F.ReadInteger();
        m.RenderTarget_DepthBufferFormat = F.ReadInteger();
        m.RenderTarget_DefaultSize = F.ReadBoolean();
        m.RenderTarget_BackbufferSize = F.ReadBoolean();
    }
    d.ImageTouchFromOutside = F.ReadBoolean();
    d.MaskRenderTargetHasImageTexSize[1] = F.ReadBoolean();
    d.MaskRenderTargetHasImageTexSize[2] = F.ReadBoolean();
    d.MultiheadVisibility = uint8_t(F.ReadInteger());
    heads = F.ReadString();
    d.ZImageFile = F.ReadString();
    d.LayoutType = uint8_t(F.ReadInteger());
    const int32_t blends = F.ReadInteger();
    // The limit keeps a damaged count from starting an endless row of reads.
    if (ReadHasFailed(F) || blends < 0 || blends > MaxStoredBlendFiles)
        return false;
    d.ThreeDeeModelFile_Blend.clear();
    // Also ends when the stream fails, so a short record does not add empty names up to its
    // claimed count. The test after the last field then refuses the record.
    for (int32_t i = 0; i < blends && !ReadHasFailed(F); ++i)
        d.ThreeDeeModelFile_Blend << F.ReadString();
    d.ThreeDeeModelFile = F.ReadString();
    d.ThreeDeeModelAutoScale = F.ReadBoolean();
    d.ThreeDeeModelLoadOwnTextures = F.ReadBoolean();
    for (size_t i = 0; i < 3; ++i) {
        d.ThreeDeeModelTexCalcOp[i] = uint8_t(F.ReadInteger());
        d.ThreeDeeModelAutoCorrectTexCoords[i] = F.ReadBoolean();
    }
    d.Mesh_PostProcessing_Enable_Tangents_Binormals = F.ReadBoolean();
    d.Mesh_PostProcessing_Optimize = uint32_t(F.ReadInteger());
    d.Mesh_PostProcessing_Compute = uint32_t(F.ReadInteger());
    d.Mesh_PostProcessing_PartialEdgeThreshold = float(F.ReadFloat());
    d.Mesh_PostProcessing_SingularPointThreshold = float(F.ReadFloat());
    d.Mesh_PostProcessing_NormalEdgeThreshold = float(F.ReadFloat());
    d.Mesh_PostProcessing_LengthFactor = float(F.ReadFloat());
    d.Mesh_PostProcessing_AdjacencyEpsilon = float(F.ReadFloat());
    d.SurfaceFontStyle = F.ReadInteger();
    d.SurfaceFontHeight = F.ReadInteger();
    d.SurfaceFontPitch = F.ReadInteger();
    d.SurfaceFontName = F.ReadString();
    d.SurfaceFontType = F.ReadInteger();
    d.SurfaceFontScalingType = F.ReadInteger();
    d.SurfaceFontTextAlignment_X = F.ReadInteger();
    d.SurfaceFontTextAlignment_Y = F.ReadInteger();
    d.SurfaceFont3DDepth = float(F.ReadFloat());
    d.SurfaceFontDeviation = float(F.ReadFloat());
    d.SurfaceFontCharactersOnly = F.ReadBoolean();
    d.SurfaceFont_Text = F.ReadString();
    d.SurfaceFont_TextSourceFileNameURL = F.ReadString();
    d.SurfaceFont_ParserEnabled = F.ReadBoolean();
    d.SurfaceFont_XMLParserEnabled = F.ReadBoolean();
    d.SurfaceFont_XMLTagList = F.ReadString();
    d.SurfaceFont_MaxLineWidth = float(F.ReadFloat());
    d.SurfaceFont_LineSpacing = float(F.ReadFloat());
    d.SurfaceFont_CharacterSpacing = float(F.ReadFloat());
    d.SurfaceFont_BlankSpacing = float(F.ReadFloat());
    const int32_t indexObjectToDraw = F.ReadInteger();
    d.Stereo3DSwappedEyes[0] = F.ReadBoolean();
    d.Stereo3DSwappedEyes[1] = F.ReadBoolean();
    // Takes the third eye flag off the stream; its value is not used.
    F.ReadBoolean();
    uint8_t raw[63] = {};
    complete = ReadRawBytes(F, raw, sizeof(raw)) && complete;
    // The last point at which the record can be refused. The lines below only apply values that
    // were read completely.
    if (ReadHasFailed(F) || !complete)
        return false;
    // The reverse of the packing in BinaryWriteData, three bytes for each track.
    for (size_t i = 0; i < d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar.size(); ++i)
        d.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};

    SetMasterReferenceName(d.MasterReferenceName);
    SetPermanent(d.Permanent);
    SetDrawObject(d.DrawObject);
    // The stream flags come before the slots. Switching video on with no slot playing gives it to
    // slot 0, and the slot loop below then sets each flag as stored.
    SetStreamVideo(streamVideo);
    SetStreamAudio(streamAudio);
    // Written directly, because SetPreloadTime would make the possible time equal to the wanted
    // one and so lose the stored difference.
    FPreloadTime = std::max<int64_t>(preload, 0);
    // The wanted time is already at least 0 here, so the clamp has a valid range.
    FPossiblePreloadTime = std::clamp<int64_t>(possiblePreload, 0, FPreloadTime);
    SetCommentColor(d.CommentColor);
    SetASCTime_MoveStartZeit(ascStart);
    SetASCTime_MoveDauer(ascDauer);
    SetShaderRendering(d.ShaderRendering);
    SetShaderFile(d.ShaderFile);
    SetShaderTechniqueToUse(d.ShaderTechniqueToUse);
    SetShaderRendertargetData(d.ShaderRendertargetData);
    SetShaderLightShadowMap_Load2DMap(d.ShaderLightShadowMap_Load2DMap);
    SetShaderLightShadowMap_LoadCubeMap(d.ShaderLightShadowMap_LoadCubeMap);
    SetShaderLightShadowMap_Data(d.ShaderLightShadowMap_Data);
    // Gives back the images of masks that go, before the new records are copied in.
    SetShaderMaskCount(masks);
    for (int32_t i = 0; i < ShaderMaskCount(); ++i)
        *ShaderMasks(i) = d.ShaderMasks[size_t(i)];
    SetCurvilinearProjection(d.CurvilinearProjection);
    SetImageForm(imageForm);
    SetNumSubQuadratsPerTextureX(subX);
    SetNumSubQuadratsPerTextureY(subY);
    SetImageBordered(d.ImageData[0].ImageBordered);
    SetImageMirrorBordersRGB(d.ImageData[0].ImageInfos.MirrorBordersRGB);
    SetImageMirrorBordersAlpha(d.ImageData[0].ImageInfos.MirrorBordersAlpha);
    SetMaxImageWidth(d.MaxImageWidth);
    SetMaxImageHeight(d.MaxImageHeight);
    SetImageWorldAspectRatio(worldAspect);
    // File names before video flags, as in the other ways of filling the command: a slot that
    // plays video ends up without a picture name.
    for (int32_t k = 0; k < 3; ++k) {
        const TQuovantaObjectLoadObject_ImageSlot& m = d.ImageData[size_t(k)];
        SetImageAspectRatioType(k, m.ImageAspectRatioType);
        SetImageAspectRatio(k, m.ImageAspectRatio);
        SetImageAlphaCalcMethod(k, alphaMethods[size_t(k)]);
        SetModulateAlphaImageWithRGB(k, m.ImageInfos.ModulateAlphaImageWithRGB);
        SetImageAlphaZeroIfNeighborPixelZero(k, m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        SetImageTextureSize_Index(k, sizeIndexes[size_t(k)]);
        SetImageTextureSizeX(k, m.ImageTextureSizeX);
        SetImageTextureSizeY(k, m.ImageTextureSizeY);
        SetImageMipmapCount(k, m.ImageMipmapCount);
        SetImageFile(k, m.ImageInfos.RGBFileName);
        SetImageAlphaFile(k, m.ImageInfos.AlphaFileName);
        SetRenderTarget(k, m.RenderTarget);
        SetVideoPlayback(k, m.VideoPlayback);
        SetImageUseCompression(k, m.UseTextureCompression);
        SetRenderTarget_TextureFormat(k, m.RenderTarget_TextureFormat);
        SetRenderTarget_MotionBlurTextureFormat(k, m.RenderTarget_MotionBlurTextureFormat);
        SetRenderTarget_DepthBufferFormat(k, m.RenderTarget_DepthBufferFormat);
        SetRenderTarget_DefaultSize(k, m.RenderTarget_DefaultSize);
        SetRenderTarget_BackbufferSize(k, m.RenderTarget_BackbufferSize);
    }
    // All slot flags are set by now, so the stream choice can no longer be changed by them.
    KeepStoredVideoStream(storedVideoSourceIndex);
    SetImageTouchFromOutside(d.ImageTouchFromOutside);
    SetMaskRenderTargetHasImageTexSize(1, d.MaskRenderTargetHasImageTexSize[1]);
    SetMaskRenderTargetHasImageTexSize(2, d.MaskRenderTargetHasImageTexSize[2]);
    SetMultiheadVisibility(d.MultiheadVisibility);
    SetLoadOnHeadsString(heads);
    SetZImageFile(d.ZImageFile);
    SetLayoutType(d.LayoutType);
    // Cuts or fills the list to the stored number before the names are set one by one.
    SetThreeDeeModelFile_Blend_Count(blends);
    for (int32_t i = 0; i < blends; ++i)
        SetThreeDeeModelFile_Blend(i, d.ThreeDeeModelFile_Blend[i]);
    // Takes the model and text values from the record that was read; the blend files were set just
    // above.
    SetModelAndTextValues(d);
    SetIndexObjectToDraw(indexObjectToDraw);
    SetStereo3DSwappedEyes(0, d.Stereo3DSwappedEyes[0]);
    SetStereo3DSwappedEyes(1, d.Stereo3DSwappedEyes[1]);
    // Runs after the names are set. On a network client they are replaced by the places where the
    // files were found.
    ResolveUsedFileNamesForNETClient();
    SetShaderSetParametersStatus(d.ShaderSetParametersStatus);
    // Unlike LoadData this does not call Reload, so the slots keep the pictures they held until
    // Reload runs.
    NeedsRecalcCalulatedPositions();
    // The command has moved, so the object at its former address must be loaded anew without it.
    if (Address() != addressBefore)
        QuovantaCommandHooks().ForceUpdateToDevice(addressBefore, true);
    return true;
}


// ---------------------------------------------------------------------------
// Property setters

namespace {

bool AcceptableImageName(const QString& Current, const QString& Value) {
    // An unchanged name needs no work. A new one must be empty, which clears the field, or belong
    // to an image file; any other name is refused and the old one stays.
    return !TextEquals(Current, Value) && (Value.isEmpty() || IsImageFile(Value));
}

} // namespace

void TQuovantaObjectLoadObjectCommand::UsedFilesChanged() {
    // The project's list of used files is built from the commands and must be made again after a
    // name has changed. A command outside a list has none to renew.
    if (TCommandListmanager* m = ParentCommandListManager())
        m->ForceRecalcCommandsWithUsedFilesList();
}

void TQuovantaObjectLoadObjectCommand::SetImageFileName(QString& Field, const QString& Value) {
    // A refused or equal name returns before the notice, so setting the same file again costs no
    // recalculation.
    if (!AcceptableImageName(Field, Value))
        return;
    Field = Value;
    UsedFilesChanged();
}

void TQuovantaObjectLoadObjectCommand::SetImageFile(int32_t Index, const QString& Value) {
    // An index outside the three slots is ignored. Only the name is set; the picture itself comes
    // with the next Reload.
    if (Index >= 0 && Index <= 2)
        SetImageFileName(FSettings.ImageData[size_t(Index)].ImageInfos.RGBFileName, Value);
}

void TQuovantaObjectLoadObjectCommand::SetImageAlphaFile(int32_t Index, const QString& Value) {
    if (Index >= 0 && Index <= 2)
        SetImageFileName(FSettings.ImageData[size_t(Index)].ImageInfos.AlphaFileName, Value);
}

void TQuovantaObjectLoadObjectCommand::SetZImageFile(const QString& Value) {
    SetImageFileName(FSettings.ZImageFile, Value);
}

void TQuovantaObjectLoadObjectCommand::SetShaderMaskCount(int32_t Value) {
    // A request beyond the limits is brought to the nearest valid count.
    const size_t n = size_t(std::clamp(Value, 0, QuovantaShaderMask_MAX));
    const size_t count = FSettings.ShaderMasks.size();
    if (n < count) {
        // The masks that go give their images back, the last one first.
        for (size_t i = count; i-- > n;)
            if (i < FShaderMaskImages.size())
                ReleaseImageDatei(FShaderMaskImages[i], this);
        // The image list may already be shorter than the settings, so it is only ever cut here and
        // never lengthened.
        if (FShaderMaskImages.size() > n)
            FShaderMaskImages.resize(n);
        FSettings.ShaderMasks.resize(n);
    } else if (n > count) {
        // New masks start with zero sizes, the unknown format and no files. Masks that exist keep
        // their values, since the resize adds copies of this record at the end only.
        TQuovantaObjectLoadObject_ShaderMask_ImageData blank;
        blank.ImageInfos = TZRL_BitmapProperties{};
        blank.ImageInfos.MaxWidth = blank.ImageInfos.MaxHeight = 0;
        blank.ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(0);
        blank.ImageInfos.Format = D3DFMT_UNKNOWN;
        blank.ImageTextureSizeX = blank.ImageTextureSizeY = 0;
        blank.ImageTextureSize_Index = 0;
        blank.ImageMipmapCount = 0;
        blank.ImageAspectRatioType = 0;
        blank.ImageAspectRatio = 0.0f;
        FSettings.ShaderMasks.resize(n, blank);
    }
}

TQuovantaObjectLoadObject_ShaderMask_ImageData* TQuovantaObjectLoadObjectCommand::ShaderMasks(int32_t Index) {
    // The pointer goes into the mask list and is no longer valid after the next change of the mask
    // count.
    return Index >= 0 && Index < ShaderMaskCount() ? &FSettings.ShaderMasks[size_t(Index)] : nullptr;
}

namespace {

bool SlotIndex(int32_t Index) {
    // The common test of the setters below for the image and its two masks.
    return Index >= 0 && Index <= 2;
}

} // namespace

void TQuovantaObjectLoadObjectCommand::SetImageTextureSize_Index(int32_t Index, int32_t Value) {
    // 15 is also the largest index that TextureSizeOfIndex turns into a size of its own.
    if (SlotIndex(Index))
        FSettings.ImageData[size_t(Index)].ImageTextureSize_Index = std::clamp(Value, 0, 15);
}

void TQuovantaObjectLoadObjectCommand::SetNumSubQuadratsPerTextureX(int32_t Value) {
    // 0 is allowed, and CalcNumVertexes then gives 0 vertices.
    FSettings.NumSubQuadratsPerTextureX = std::clamp(Value, 0, MaxSubQuadrats);
}

void TQuovantaObjectLoadObjectCommand::SetNumSubQuadratsPerTextureY(int32_t Value) {
    FSettings.NumSubQuadratsPerTextureY = std::clamp(Value, 0, MaxSubQuadrats);
}

void TQuovantaObjectLoadObjectCommand::SetVideoPlayback(int32_t Index, bool Value) {
    if (!SlotIndex(Index))
        return;
    TQuovantaObjectLoadObject_ImageSlot& slot = FSettings.ImageData[size_t(Index)];
    // Ends the mutual calls with SetStreamVideo: a flag that already has its value starts nothing.
    if (slot.VideoPlayback == Value)
        return;
    slot.VideoPlayback = Value;
    // A slot shows either a video or a picture, so the name goes. Only the picture name is
    // cleared; the alpha file stays.
    if (Value)
        slot.ImageInfos.RGBFileName.clear();
    // The stream runs as long as one slot plays it. The flag was set above, before this call, so
    // SetStreamVideo finds a playing slot and does not add the image. Switching off the last slot
    // turns the stream off.
    bool any = false;
    for (const TQuovantaObjectLoadObject_ImageSlot& s : FSettings.ImageData)
        any = any || s.VideoPlayback;
    SetStreamVideo(any);
}

void TQuovantaObjectLoadObjectCommand::SetDrawObject(bool Value) {
    FSettings.DrawObject = Value;
    // An object that is not drawn needs no video. Drawing it again does not bring the stream back;
    // that has to be set anew.
    if (!Value)
        SetStreamVideo(false);
}

void TQuovantaObjectLoadObjectCommand::SetMasterReferenceName(const QString& Value) {
    if (TextEquals(FSettings.MasterReferenceName, Value))
        return;
    // The object kept under the old key is not shared under the new one.
    QuovantaCommandHooks().RemovePermanentObject(ReferenceIDString());
    FSettings.MasterReferenceName = Value;
}

void TQuovantaObjectLoadObjectCommand::SetPermanent(bool Value) {
    if (FSettings.Permanent == Value)
        return;
    FSettings.Permanent = Value;
    // Removed only when the flag goes from true to false, since equal values have already returned
    // above.
    if (!Value)
        QuovantaCommandHooks().RemovePermanentObject(ReferenceIDString());
}

void TQuovantaObjectLoadObjectCommand::SetImageWorldAspectRatio(float Value) {
    // The field never takes an unusable number: 0 gives the default ratio, and 1.78 stays as it
    // is.
    FSettings.ImageWorldAspectRatio = UsableWorldAspectRatio(Value);
}

void TQuovantaObjectLoadObjectCommand::SetImageForm(int32_t Value) {
    // A negative form would index past the start-shape table.
    FSettings.ImageForm = std::clamp(Value, 0, 23);
}

void TQuovantaObjectLoadObjectCommand::SetLoadOnHeadsString(const QString& Value) {
    // Replaces the whole list; a text without digits empties it.
    FSettings.LoadOnHeadsList = LoadOnHeadsFromString(Value);
}

void TQuovantaObjectLoadObjectCommand::SetShaderFile(const QString& Value) {
    // Unlike the image names, a shader name is not tested for its file type.
    if (TextEquals(FSettings.ShaderFile, Value))
        return;
    FSettings.ShaderFile = Value;
    UsedFilesChanged();
}

void TQuovantaObjectLoadObjectCommand::SetThreeDeeModelFile(const QString& Value) {
    // The notice below is given only for a name that really differs.
    if (TextEquals(FSettings.ThreeDeeModelFile, Value))
        return;
    FSettings.ThreeDeeModelFile = Value;
    UsedFilesChanged();
}

namespace {

// The highest position in the blend list that the setter and the getter accept.
constexpr int32_t MaxBlendIndex = 3;

void GrowBlendList(QStringList& List, int32_t Index) {
    // Fills up with empty names until Index exists. With -1 nothing is added, which
    // SetThreeDeeModelFile_Blend_Count uses for a count of 0.
    while (List.size() <= Index)
        List << QString();
}

} // namespace

void TQuovantaObjectLoadObjectCommand::SetThreeDeeModelFile_Blend(int32_t Index, const QString& Value) {
    if (Index < 0 || Index > MaxBlendIndex)
        return;
    QStringList& blends = FSettings.ThreeDeeModelFile_Blend;
    // Filling up comes before the comparison, so the entry exists when it is read.
    GrowBlendList(blends, Index);
    if (TextEquals(blends[Index], Value))
        return;
    blends[Index] = Value;
    UsedFilesChanged();
}

QString TQuovantaObjectLoadObjectCommand::ThreeDeeModelFile_Blend(int32_t Index) {
    if (Index < 0 || Index > MaxBlendIndex)
        return QString();
    // Reading may lengthen the list with empty names, which is why this method is not const.
    GrowBlendList(FSettings.ThreeDeeModelFile_Blend, Index);
    return FSettings.ThreeDeeModelFile_Blend[Index];
}

void TQuovantaObjectLoadObjectCommand::SetThreeDeeModelFile_Blend_Count(int32_t Value) {
    const int32_t n = std::clamp(Value, 0, 3);
    QStringList& blends = FSettings.ThreeDeeModelFile_Blend;
    // The last entry of the wanted count has the index n - 1; existing names stay and new ones are
    // empty.
    GrowBlendList(blends, n - 1);
    while (blends.size() > n)
        blends.removeLast();
}

void TQuovantaObjectLoadObjectCommand::SetImageAlphaCalcMethod(int32_t Index, int32_t Value) {
    // A number beyond the last method gives the last one. This differs from the mask records,
    // where AlphaCalcMethodFromStored gives acmImage.
    if (SlotIndex(Index))
        FSettings.ImageData[size_t(Index)].ImageInfos.ImageAlphaCalcMethod =
            TAlphaCalcMethod(std::clamp(Value, 0, AlphaCalcMethodCount - 1));
}

void TQuovantaObjectLoadObjectCommand::SetMaskRenderTargetHasImageTexSize(int32_t Index, bool Value) {
    // Slot 0 is the image whose size the masks may take, so it has no such flag of its own.
    if (Index == 1 || Index == 2)
        FSettings.MaskRenderTargetHasImageTexSize[size_t(Index)] = Value;
}

// The slot values stored as they come.
#define LOADOBJECT_SLOT_SETTER(Name, Type, Member)                                                                   \
    void TQuovantaObjectLoadObjectCommand::Name(int32_t Index, Type Value) {                                           \
        if (SlotIndex(Index))                                                                                          \
            FSettings.ImageData[size_t(Index)].Member = decltype(FSettings.ImageData[0].Member)(Value);                \
    }
// Each line makes one setter that ignores an index outside 0 to 2 and converts the value to the
// type of its field. These values have no range check and tell nobody about the change; setters
// with a rule are written out separately above.
LOADOBJECT_SLOT_SETTER(SetRenderTarget, bool, RenderTarget)
LOADOBJECT_SLOT_SETTER(SetRenderTarget_DefaultSize, bool, RenderTarget_DefaultSize)
LOADOBJECT_SLOT_SETTER(SetRenderTarget_BackbufferSize, bool, RenderTarget_BackbufferSize)
LOADOBJECT_SLOT_SETTER(SetRenderTarget_TextureFormat, int32_t, RenderTarget_TextureFormat)
LOADOBJECT_SLOT_SETTER(SetRenderTarget_MotionBlurTextureFormat, int32_t, RenderTarget_MotionBlurTextureFormat)
LOADOBJECT_SLOT_SETTER(SetRenderTarget_DepthBufferFormat, int32_t, RenderTarget_DepthBufferFormat)
LOADOBJECT_SLOT_SETTER(SetImageTextureSizeX, int32_t, ImageTextureSizeX)
LOADOBJECT_SLOT_SETTER(SetImageTextureSizeY, int32_t, ImageTextureSizeY)
LOADOBJECT_SLOT_SETTER(SetImageMipmapCount, int32_t, ImageMipmapCount)
LOADOBJECT_SLOT_SETTER(SetModulateAlphaImageWithRGB, bool, ImageInfos.ModulateAlphaImageWithRGB)
LOADOBJECT_SLOT_SETTER(SetImageAlphaZeroIfNeighborPixelZero, bool, ImageInfos.ImageAlphaZeroIfNeighborPixelZero)
LOADOBJECT_SLOT_SETTER(SetImageAspectRatioType, int32_t, ImageAspectRatioType)
LOADOBJECT_SLOT_SETTER(SetImageAspectRatio, float, ImageAspectRatio)
LOADOBJECT_SLOT_SETTER(SetImageUseCompression, bool, UseTextureCompression)
#undef LOADOBJECT_SLOT_SETTER

void TQuovantaObjectLoadObjectCommand::SetThreeDeeModelAutoCorrectTexCoords(int32_t Index, bool Value) {
    // The index is one of the model's three texture slots and has the same range as the image
    // slots.
    if (SlotIndex(Index))
        FSettings.ThreeDeeModelAutoCorrectTexCoords[size_t(Index)] = Value;
}

void TQuovantaObjectLoadObjectCommand::SetThreeDeeModelTexCalcOp(int32_t Index, int32_t Value) {
    if (SlotIndex(Index))
        FSettings.ThreeDeeModelTexCalcOp[size_t(Index)] = uint8_t(Value);
}

void TQuovantaObjectLoadObjectCommand::SetStereo3DSwappedEyes(int32_t Index, bool Value) {
    // One flag for each eye; other indexes are ignored.
    if (Index == 0 || Index == 1)
        FSettings.Stereo3DSwappedEyes[size_t(Index)] = Value;
}

// ---------------------------------------------------------------------------
// Media parameters

namespace {

// A * B, held at the largest 64-bit value instead of overflowing.
int64_t SaturatedMul(int64_t A, int64_t B) {
    // Counts of 0 or less give 0, which also keeps the division below from a zero divisor.
    if (A <= 0 || B <= 0)
        return 0;
    // Tested by division, because the product itself could already have overflowed.
    if (A > std::numeric_limits<int64_t>::max() / B)
        return std::numeric_limits<int64_t>::max();
    return A * B;
}

} // namespace

// Works out how many vertices the image's surface has with the present settings. For example, a
// picture of 1024 by 768 with size index 9 and no texture size of its own is covered by 3 by 2
// tiles of 510 pixels. That makes 6 * 6 = 36 vertices, and with 4 by 4 sub-squares 576.
int64_t TQuovantaObjectLoadObjectCommand::CalcNumVertexes() const {
    try {
        const TQuovantaObjectLoadObject_ImageSlot& slot = FSettings.ImageData[0];
        int64_t w = 0, h = 0;
        if (slot.RenderTarget) {
            // The same rule as for the masks in FitMaskSize: its own size if both sides are set,
            // else the square of the size index.
            if (slot.ImageTextureSizeX >= 1 && slot.ImageTextureSizeY >= 1) {
                w = slot.ImageTextureSizeX;
                h = slot.ImageTextureSizeY;
            } else {
                w = h = TextureSizeOfIndex(slot.ImageTextureSize_Index);
            }
        } else if (!(StreamVideo() && slot.VideoPlayback) && ThumbnailsManager &&
                   !slot.ImageInfos.RGBFileName.isEmpty() && ThumbnailsManager->IsUsableFile(slot.ImageInfos.RGBFileName)) {
            // The size comes from the file infos, so the picture itself need not be loaded.
            if (TCachedFileInfosWithThumb* infos =
                    ThumbnailsManager->GetFileInfosWithThumb(slot.ImageInfos.RGBFileName, false)) {
                const double W = infos->Width(), H = infos->Height();
                // Fitted into the wanted size, keeping its aspect, never
                // enlarged.
                double f = 1.0;
                // The smaller of the two factors wins: 2000 by 1000 within 1000 by 1000 has the
                // factors 0.5 and 1, and becomes 1000 by 500.
                if (W > 0)
                    f = std::min(W, double(FSettings.MaxImageWidth)) / W;
                if (H > 0)
                    f = std::min(f, std::min(H, double(FSettings.MaxImageHeight)) / H);
                w = std::llround(W * f);
                h = std::llround(H * f);
            }
        }
        // No size is known, for instance for a slot that plays video or has no usable file.
        if (w <= 0 || h <= 0)
            return 0;
        int64_t tileW, tileH;
        // With a texture size of its own the image is one single tile.
        if (slot.ImageTextureSizeX != 0) {
            tileW = w;
            tileH = h;
        } else {
            // A tile shows two pixels less in each direction than its texture has: index 9 gives
            // 510.
            tileW = tileH = int64_t(TextureSizeOfIndex(slot.ImageTextureSize_Index)) - 2;
        }
        // Size index 0 gives 1 - 2 = -1, which would spoil the division below.
        tileW = std::max<int64_t>(tileW, 1);
        tileH = std::max<int64_t>(tileH, 1);
        // Rounded up: 1020 pixels need 2 tiles of 510, and 1021 need 3.
        const int64_t tilesX = (w - 1) / tileW + 1, tilesY = (h - 1) / tileH + 1;
        int64_t n = SaturatedMul(tilesX, tilesY);
        // Two triangles for each square. Each product is held at the limit, so a very large
        // picture gives the largest number and not a negative one.
        n = SaturatedMul(n, 6);
        n = SaturatedMul(n, FSettings.NumSubQuadratsPerTextureX);
        return SaturatedMul(n, FSettings.NumSubQuadratsPerTextureY);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                          QStringLiteral("]).CalcNumVertexes exception: ") + QString::fromUtf8(e.what()));
        // 0 also tells callers that there is no count to aim for.
        return 0;
    }
}

bool TQuovantaObjectLoadObjectCommand::AdjustNumVertexes(int64_t NumVertexes) {
    // Without a wanted count the sub-squares stay as they are.
    if (NumVertexes <= 0)
        return false;
    bool changed = false;
    // Starts at the largest value so that the first distance always counts as nearer.
    int64_t best = std::numeric_limits<int64_t>::max();
    for (;;) {
        const int64_t n = CalcNumVertexes();
        const int64_t distance = n > NumVertexes ? n - NumVertexes : NumVertexes - n;
        // Ends at an exact hit or when the last step came no nearer; that last step is kept. One
        // tile with 1 by 1 and a goal of 30 goes through 6, 12, 24 and 36 vertices and ends at 3
        // by 2, because 36 is as far away as 24.
        if (n == NumVertexes || distance >= best)
            break;
        best = distance;
        int32_t& x = FSettings.NumSubQuadratsPerTextureX;
        int32_t& y = FSettings.NumSubQuadratsPerTextureY;
        if (n < NumVertexes) {
            // The smaller side grows first, so the two stay close together: 1 by 1, 2 by 1, 2 by
            // 2, 3 by 2.
            if (y < x)
                SetNumSubQuadratsPerTextureY(y + 1);
            else
                SetNumSubQuadratsPerTextureX(x + 1);
        } else {
            // Going down the larger side is reduced, in the reverse of the order above.
            if (y < x)
                SetNumSubQuadratsPerTextureX(x - 1);
            else
                SetNumSubQuadratsPerTextureY(y - 1);
        }
        changed = true;
        // One by one is the coarsest division this loop goes down to.
        if (n > NumVertexes && x <= 1 && y <= 1)
            break;
    }
    return changed;
}

void TQuovantaObjectLoadObjectCommand::FitSubQuaders(int32_t& nsqX, int32_t& nsqY, int32_t OldTexSize,
                                                     int32_t NewTexSize) {
    // Without an old size there is no ratio, and the counts stay unchanged.
    if (OldTexSize <= 0)
        return;
    // Keeps the sub-squares about equally large on the picture when the texture size changes: 8 at
    // a size of 256 become 16 at 512.
    const float f = float(double(NewTexSize) / double(OldTexSize));
    for (int32_t* n : {&nsqX, &nsqY}) {
        if (*n > 0)
            *n = int32_t(std::nearbyint(double(*n) * double(f)));
        // At least one must remain: 2 at a size of 512 would be 0.25 at 64, which rounds to 0 and
        // becomes 1.
        if (*n <= 0)
            *n = 1;
    }
}

int32_t TQuovantaObjectLoadObjectCommand::VideoTextureSize_Index(int32_t Width, int32_t Height, uint32_t MaxWidth,
                                                                 uint32_t MaxHeight) {
    const auto side = [](int32_t Pixels, uint32_t Max) {
        // Goes up in powers of two until the picture fits, from 4 on: 1080 pixels need 2048. A
        // largest texture size of 0 means no limit.
        int64_t s = 4;
        while (s < Pixels)
            s *= 2;
        if (Max > 0)
            s = std::min<int64_t>(s, Max);
        return s;
    };
    // The larger side decides for the square texture. A video of 1920 by 1080 needs 2048 on both
    // sides, which is index 11; with textures of at most 1024 it is 10.
    return std::clamp(Renderer_Log2Ceil(std::max(side(Width, MaxWidth), side(Height, MaxHeight))), 0, 15);
}

void TQuovantaObjectLoadObjectCommand::CheckAndUpdateCommandParameters(int64_t NumVertexes, int32_t VideoWidth,
                                                                       int32_t VideoHeight, uint32_t MaxTextureWidth,
                                                                       uint32_t MaxTextureHeight) {
    try {
        for (int32_t i = 0; i < 3; ++i) {
            TQuovantaObjectLoadObject_ImageSlot& slot = FSettings.ImageData[size_t(i)];
            // Slots that play the video get their size from the video's picture; the others keep
            // theirs or are raised below.
            if (StreamVideo() && slot.VideoPlayback) {
                // An unknown video size leaves the slot's texture size as it is.
                if (VideoWidth > 0 && VideoHeight > 0) {
                    const int32_t index =
                        VideoTextureSize_Index(VideoWidth, VideoHeight, MaxTextureWidth, MaxTextureHeight);
                    // Must come before the new index is stored, because the old texture size is
                    // read from the slot. The sub-squares belong to the image, so the masks do not
                    // change them.
                    if (i == 0)
                        FitSubQuaders(FSettings.NumSubQuadratsPerTextureX, FSettings.NumSubQuadratsPerTextureY,
                                      int32_t(TextureSizeOfIndex(slot.ImageTextureSize_Index)),
                                      int32_t(TextureSizeOfIndex(index)));
                    SetImageTextureSize_Index(i, index);
                }
            } else if (slot.ImageTextureSize_Index < 8) {
                SetImageTextureSize_Index(i, 8);
            }
            // Comes after the image's texture size is set, since the number of tiles and so of
            // vertices depends on it.
            if (i == 0 && NumVertexes > 0)
                AdjustNumVertexes(NumVertexes);
        }
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                          QStringLiteral("]).CheckAndUpdateCommandParameters exception: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Media parameters from the media's own streams

void TQuovantaObjectLoadObjectCommand::CheckAndUpdateCommandParameters(
    bool AdjustVideoStreamingDependingOnSourceAvailable, int64_t NumVertexes) {
    TZRL_StreamingMediaDataObject& media = *FStreamingMediaDataObject;
    // The result is remembered because the lock is given back at the end only if it was obtained.
    const bool locked = media.Lock();
    try {
        // The first video stream and its picture size, when it is usable.
        int32_t w = 0, h = 0;
        // Becomes true only for a first video stream whose infos pass their check. Without it the
        // size stays 0 by 0.
        bool usable = false;
        if (TZRL_MediaInformator* informator = media.MediaInformator();
            informator && informator->VideoStreamCount() > 0)
            if (TZRL_MediaStreamInfos* infos = informator->GetVideoStreamInfos(0); infos && infos->CheckStreamInfos()) {
                usable = true;
                const TRect r = infos->VideoRect();
                w = r.Right - r.Left;
                h = r.Bottom - r.Top;
            }
        // Only with this argument are the stream flag and the slots changed; otherwise just the
        // sizes are adapted.
        if (AdjustVideoStreamingDependingOnSourceAvailable) {
            // The description's own switch: the slot that plays the video is
            // chosen below (the command's switch would give it to the image
            // even when the image shows a picture).
            if (media.StreamVideo() != usable)
                media.SetStreamVideo(usable);
            const TQuovantaObjectLoadObject_ImageData& slots = FSettings.ImageData;
            if (StreamVideo()) {
                // A slot that already plays the video keeps it.
                if (!slots[0].VideoPlayback && !slots[1].VideoPlayback && !slots[2].VideoPlayback) {
                    // The first slot without a picture plays the video.
                    int32_t k = 0;
                    // k ends at 3 when each slot has a picture. The video then goes to the image,
                    // whose picture name SetVideoPlayback clears.
                    while (k < 3 && !slots[size_t(k)].ImageInfos.RGBFileName.isEmpty())
                        ++k;
                    SetVideoPlayback(k < 3 ? k : 0, true);
                }
            } else {
                // No video is available, so no slot may keep its flag. This also clears the
                // image's flag, which SetStreamVideo would leave.
                for (int32_t k = 0; k < 3; ++k)
                    SetVideoPlayback(k, false);
            }
        }
        // Stay 0, meaning no limit, if the hook does not set them.
        uint32_t maxW = 0, maxH = 0;
        QuovantaCommandHooks().MaxTextureSize(maxW, maxH);
        // The other overload does the work on plain numbers. A size of 0 by 0 leaves the video
        // slots' texture sizes unchanged.
        CheckAndUpdateCommandParameters(NumVertexes, usable ? w : 0, usable ? h : 0, maxW, maxH);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                          QStringLiteral("]).CheckAndUpdateCommandParameters exception: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a logged exception as well, so the description does not stay locked.
    if (locked)
        media.UnLock();
}

// ---------------------------------------------------------------------------
// The show network

void TQuovantaObjectLoadObjectCommand::ResolveUsedFileNamesForNETClient() {
    // Elsewhere the names stay as stored. Only an identified client of the show network looks for
    // its own copies.
    if (!ShowModelServices().NETClientIdentified())
        return;
    TSearchPathManager* paths = SearchPathManager();
    if (!paths)
        return;
    // All names go through the same search, with the same options.
    const auto found = [&](const QString& Name) { return paths->SearchFile2(Name, true, false, false, true); };
    // Files of heads that this machine does not show are not searched for. The model and the text
    // source below are searched for in any case.
    if (DownloadableFilesUsedInLocalMultiheadPreset()) {
        TZRL_StreamingMediaDataObject& media = *FStreamingMediaDataObject;
        if ((StreamVideo() || StreamAudio()) && media.SourceType() == smstFileNameURL && !media.SourceName().isEmpty())
            media.SetSourceName(found(media.SourceName()));
        // The names go back through the setters, which do nothing when the search gives the same
        // name.
        for (int32_t k = 0; k < 3; ++k) {
            const TZRL_BitmapProperties& infos = FSettings.ImageData[size_t(k)].ImageInfos;
            if (!infos.RGBFileName.isEmpty())
                SetImageFile(k, found(infos.RGBFileName));
            if (!infos.AlphaFileName.isEmpty())
                SetImageAlphaFile(k, found(infos.AlphaFileName));
        }
        if (!FSettings.ZImageFile.isEmpty())
            SetZImageFile(found(FSettings.ZImageFile));
    }
    if (!FSettings.ThreeDeeModelFile.isEmpty())
        SetThreeDeeModelFile(found(FSettings.ThreeDeeModelFile));
    if (!FSettings.SurfaceFont_TextSourceFileNameURL.isEmpty())
        SetSurfaceFont_TextSourceFileNameURL(found(FSettings.SurfaceFont_TextSourceFileNameURL));
}

// ---------------------------------------------------------------------------
// A file dropped on the command

namespace {

TQuovantaObjectLoadObjectCommand::TFileDroppingMenu& FileDroppingMenu() {
    // One menu for all commands, made on first use, so it does not depend on the order in which
    // static objects are set up.
    static TQuovantaObjectLoadObjectCommand::TFileDroppingMenu menu;
    return menu;
}

} // namespace

void TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(TFileDroppingMenu Menu) {
    // An empty function takes the menu away. PopupMenu_FileDropping_Execute then finds no choice
    // and returns false.
    FileDroppingMenu() = std::move(Menu);
}

void TQuovantaObjectLoadObjectCommand::PopupMenu_FileDropping_MenuItemClick(int32_t Tag) {
    // The menu reports its choice here while it is open. Tag 0 stands for no choice and leaves the
    // field alone.
    if (Tag != 0)
        FPopupMenu_FileDropping_SelectedItemTag = Tag;
}

bool TQuovantaObjectLoadObjectCommand::PopupMenu_FileDropping_Execute(const QString& NewFileName) {
    try {
        // Video is tested first, so a file that both tests accept counts as a video.
        const bool video = IsVideoFile(NewFileName);
        const bool image = !video && IsImageFile(NewFileName);
        if (!video && !image)
            return false;
        // The position in this list plus 1 is the tag of the choice, which the branches below
        // count on. A caption added in the middle would shift them.
        QStringList captions;
        if (video) {
            captions = {QStringLiteral("Play video on image"), QStringLiteral("Play video on mask1"),
                        QStringLiteral("Play video on mask2")};
        } else {
            const auto name = [](const QString& File) { return ExtractFileNameAny(File); };
            const TQuovantaObjectLoadObject_ImageData& d = FSettings.ImageData;
            // Tags 1 to 7: picture and alpha file of each slot in turn, then the Z-image. The
            // present file name is shown beside each choice.
            captions = {QStringLiteral("Replace image ") + name(d[0].ImageInfos.RGBFileName),
                        QStringLiteral(" -   ...image alpha-image ") + name(d[0].ImageInfos.AlphaFileName),
                        QStringLiteral("Replace mask1 ") + name(d[1].ImageInfos.RGBFileName),
                        QStringLiteral(" -   ...mask1 alpha-image ") + name(d[1].ImageInfos.AlphaFileName),
                        QStringLiteral("Replace mask2 ") + name(d[2].ImageInfos.RGBFileName),
                        QStringLiteral(" -   ...mask2 alpha-image ") + name(d[2].ImageInfos.AlphaFileName),
                        QStringLiteral("Replace Z-image ") + name(FSettings.ZImageFile)};
        }
        // The operator answers first; nothing waits for the answer.
        FPopupMenu_FileDropping_SelectedItemTag = 0;
        // The menu runs the event loop: a remote command may close the
        // project or delete this command before it returns.
        const TCommandWatch self(this);
        if (const TFileDroppingMenu& menu = FileDroppingMenu())
            menu(*this, captions);
        // If the command is gone, nothing of it may be touched any more, not even to log.
        if (self.Command() != this)
            return false;
        // Read only after the test above, since it is a member of this command.
        const int32_t n = FPopupMenu_FileDropping_SelectedItemTag;
        // 0 means that nothing was chosen.
        if (n < 1 || n > captions.size())
            return false;
        // Taken before anything changes, so that the new content can be given about as many
        // vertices as the old.
        const int64_t vertexes = CalcNumVertexes();
        if (video) {
            // The description learns the file's streams before the lock is
            // taken: that reads the file.
            FStreamingMediaDataObject->SetSourceType(smstFileNameURL);
            FStreamingMediaDataObject->SetSourceName(NewFileName);
            FStreamingMediaDataObject->CheckForUpdate();
        }
        {
            // The frame reads the command under shared access.
            TCommandListAccessGuard access(ParentCommandListManager(), true);
            // Tested again under the lock, because the command can have been deleted while the
            // file was read.
            if (CommandDeleted())
                return false;
            const TQuovantaObjectLoadObject_ImageData& d = FSettings.ImageData;
            // A slot that takes a picture stops playing video.
            const auto stopVideo = [&](int32_t k) {
                // The sound belongs to the video that is being replaced, so it stops with it. A
                // slot without video leaves the sound alone.
                if (d[size_t(k)].VideoPlayback) {
                    SetVideoPlayback(k, false);
                    SetStreamAudio(false);
                }
            };
            if (video) {
                // Tags 1 to 3 stand for the slots 0 to 2.
                const int32_t k = n - 1;
                // Empties the slot first. The two stream calls after the slot's flag switch on
                // picture and sound of the new medium.
                SetImageFile(k, QString());
                SetVideoPlayback(k, true);
                SetStreamVideo(true);
                SetStreamAudio(true);
                UsedFilesChanged();
                // Chooses the texture size from the video and fits the sub-squares to the earlier
                // vertex count.
                CheckAndUpdateCommandParameters(true, vertexes);
            } else {
                switch (n) {
                case 1:
                    // Only a new main picture changes the vertex count, so only this case adapts
                    // the parameters.
                    SetImageFile(0, NewFileName);
                    stopVideo(0);
                    CheckAndUpdateCommandParameters(true, vertexes);
                    break;
                case 2:
                case 4:
                case 6:
                    // Tags 2, 4 and 6 give the slots 0, 1 and 2.
                    SetImageAlphaFile((n - 2) / 2, NewFileName);
                    break;
                case 3:
                case 5:
                    // Tags 3 and 5 give the masks 1 and 2.
                    SetImageFile((n - 1) / 2, NewFileName);
                    stopVideo((n - 1) / 2);
                    break;
                // Tag 7, the only one left after the range test above.
                default:
                    SetZImageFile(NewFileName);
                    break;
                }
                // Another slot may still play the video, and the stream then goes on.
                if (StreamVideo())
                    SetStreamVideo(d[0].VideoPlayback || d[1].VideoPlayback || d[2].VideoPlayback);
            }
        }
        // Outside the lock, because Reload looks for files first and takes the lock itself for the
        // exchange.
        Reload(false, true);
        ForceUpdateToDevice(false, -1);
        return true;
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                          QStringLiteral("]).PopupMenu_FileDropping_Execute exception: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

// ---------------------------------------------------------------------------
// Waveform overview and thumbnail

void TQuovantaObjectLoadObjectCommand::AudioGraphicData_Update() {
    // The display is refreshed after the lock is released, so this lock is not held while other
    // code runs.
    bool released = false;
    {
        std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
        TZRL_StreamingMediaDataObject& media = *FStreamingMediaDataObject;
        TZRL_AudioGraphicDataStreamReaderManager* overviews = PublishedAudioGraphicDataStreamReaderManager();
        // An overview is kept only for the sound of a file, on a command that shows its own object
        // and while the program is not ending. If one condition fails, an existing reader is given
        // back below.
        if (overviews && !ApplicationTerminating.load() && FSettings.IndexObjectToDraw == 0 && StreamAudio() &&
            media.SourceType() == smstFileNameURL && !media.SourceName().isEmpty() && !media.UseLiveClock) {
            // The reader is handed over as the command's own field, which the manager can keep or
            // replace. The return skips the release.
            overviews->AddOrUpdateAudioGraphicDataStream(FAudioGraphicDataStreamReader, media.SourceName(), this,
                                                         media.AudioSourceIndex());
            return;
        }
        if (FAudioGraphicDataStreamReader) {
            // Without a manager the reader may still exist through other users, so the command
            // only strikes itself off its list.
            if (overviews)
                overviews->ReleaseAudioGraphicDataStream(FAudioGraphicDataStreamReader, this);
            else
                FAudioGraphicDataStreamReader->UsingCommand_Remove(this);
            FAudioGraphicDataStreamReader.reset();
            released = true;
        }
    }
    if (released)
        RefreshFromThread();
}

void TQuovantaObjectLoadObjectCommand::ReleaseAudioGraphicData() {
    // Used by the destructor. It does the same release as AudioGraphicData_Update, but without a
    // refresh of the display.
    std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
    if (!FAudioGraphicDataStreamReader)
        return;
    if (TZRL_AudioGraphicDataStreamReaderManager* overviews = PublishedAudioGraphicDataStreamReaderManager())
        overviews->ReleaseAudioGraphicDataStream(FAudioGraphicDataStreamReader, this);
    else
        FAudioGraphicDataStreamReader->UsingCommand_Remove(this);
    FAudioGraphicDataStreamReader.reset();
}

void TQuovantaObjectLoadObjectCommand::AudioGraphicData_ForceCreation(bool ForcedRefresh) {
    std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
    // Without a reader there is nothing to create; making one is the work of
    // AudioGraphicData_Update.
    if (FAudioGraphicDataStreamReader)
        FAudioGraphicDataStreamReader->ForceCreateAudioGraphicData(ForcedRefresh);
}

std::shared_ptr<TZRL_AudioGraphicDataStreamReader> TQuovantaObjectLoadObjectCommand::AudioGraphicDataStreamReader()
    const {
    // The caller gets its own share of the reader, so it stays alive for the caller even if the
    // command lets go of it right after the lock ends.
    std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
    return FAudioGraphicDataStreamReader;
}

const QImage& TQuovantaObjectLoadObjectCommand::GetStreamingMediaThumbnailBitmap() {
    const QString source = FStreamingMediaDataObject->SourceName();
    // The picture is made again only when the source name changes. A new content under the same
    // name is not noticed here.
    if (FStreamingMediaThumbnailBitmap_Made && TextEquals(source, FStreamingMediaThumbnailBitmap_CachedSourceName))
        return FStreamingMediaThumbnailBitmap;
    // Noted before the attempt, so a file that gives no picture is tried once and then answered
    // with the empty image.
    FStreamingMediaThumbnailBitmap_Made = true;
    FStreamingMediaThumbnailBitmap_CachedSourceName = source;
    // The old picture must not remain under the new name if the attempt below fails.
    FStreamingMediaThumbnailBitmap = QImage();
    try {
        if (FStreamingMediaDataObject->SourceType() == smstFileNameURL && !source.isEmpty()) {
            gst::TGrabbedFrame frame;
            // A picture of the video, letterboxed into the square.
            if (gst::GrabVideoFrame(source, ThumbnailSide, ThumbnailSide, frame) &&
                frame.Pixels.size() >= size_t(frame.Width) * size_t(frame.Height) * 4) {
                // This image only refers to the memory of the frame, four bytes to a pixel, which
                // is why the size of that memory is tested first.
                QImage picture(frame.Pixels.data(), frame.Width, frame.Height, frame.Width * 4, QImage::Format_ARGB32);
                // The deep copy is needed because the frame ends with this block, and the stored
                // image would then refer to freed memory.
                FStreamingMediaThumbnailBitmap = picture.copy();
            }
        }
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaObjectLoadObjectCommand.GetStreamingMediaThumbnailBitmap(") +
                          FStreamingMediaThumbnailBitmap_CachedSourceName + QStringLiteral(") exception: ") +
                          QString::fromUtf8(e.what()));
    }
    // A reference to the member: it changes its content when a later call finds another source
    // name.
    return FStreamingMediaThumbnailBitmap;
}

} // namespace marlith
