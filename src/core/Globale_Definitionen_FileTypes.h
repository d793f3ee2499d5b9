#pragma once

// The program's file types: one table of rows drives the filter lists, the
// links of the program to its endings, the backups of projects and macros,
// and the tests that tell for a file name or URL what it names. File names are
// POSIX paths or URLs; a path stored by Windows is converted first
// (WindowsPathToPosix).

#include <QList>
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace marlith {

enum TFileTypeAttribute : uint8_t {
    ftaIsLinkable,
    ftaIsContainer,
    ftaIsBackup,
    ftaReadOnly,
    ftaIsProject,
    ftaIsMacro,
    ftaIsCurve,
    ftaIsImage,
    ftaIsStreamingMedia,
    ftaIsSound,
    ftaIsVideo,
    ftaIsShader,
    ftaIs3DModel,
    ftaIsText
};

// A set of TFileTypeAttribute kept in 16 bits, bit 0 first.
class TFileTypeAttributes {
public:
    constexpr TFileTypeAttributes() = default;
    constexpr TFileTypeAttributes(std::initializer_list<TFileTypeAttribute> Members) {
        for (TFileTypeAttribute m : Members)
            FBits = uint16_t(FBits | (1u << m));
    }
    constexpr bool Contains(TFileTypeAttribute A) const { return (FBits >> A) & 1u; }
    constexpr void Include(TFileTypeAttribute A) { FBits = uint16_t(FBits | (1u << A)); }
    constexpr void Exclude(TFileTypeAttribute A) { FBits = uint16_t(FBits & ~(1u << A)); }
    constexpr uint16_t Bits() const { return FBits; }
    static constexpr TFileTypeAttributes FromBits(uint16_t Bits) {
        TFileTypeAttributes a;
        a.FBits = uint16_t(Bits & 0x3FFFu);
        return a;
    }
    constexpr TFileTypeAttributes operator+(TFileTypeAttributes Other) const {
        return FromBits(uint16_t(FBits | Other.FBits));
    }
    constexpr bool operator==(const TFileTypeAttributes&) const = default;

private:
    uint16_t FBits = 0;
};

// One row of the table.
struct TFileTypeDescr {
    QString Ending; // with its leading "."; empty in header rows
    QString Descr;
    QString Icon_Name;
    int32_t Icon_ResourceIndex = 0;
    int32_t Treelevel = 0;
    TFileTypeAttributes Attributes;
    bool LinkedToApplication = false;
    bool InExplorerFilterlist = true;
};

using TFileTypeDescrArray = QList<TFileTypeDescr>;

// ---- Fixed rows ----------------------------------------------------------------

const TFileTypeDescr& MacroFileType();
const TFileTypeDescr& CurveFileType();
const TFileTypeDescr& WaveAudioFileType();
const TFileTypeDescr& ReservedResourcesListFileType();
const TFileTypeDescr& MultiHeadPresetFileType();
const TFileTypeDescr& LANAdapterInputPresetFileType();
const TFileTypeDescr& CommandInputPresetFileType();
const TFileTypeDescr& WarpFileType();
const TFileTypeDescr& SoftedgeWarpFileType();
const TFileTypeDescr& SoftedgeMaskFileType();

// Older preset endings that start-up renames to the new ones.
inline constexpr const char* OldLANAdapterInputPresetEnding = ".KTR LANAdapterInputPreset";
inline constexpr const char* OldMultiHeadPresetEnding = ".KTR MultiHeadPreset";
inline constexpr const char* OldWarpEnding = ".KTR Warp";
inline constexpr const char* OldSoftedgeMaskEnding = ".KTR Softedge mask";

// The five project types in table order (Veldt, Orbin, Tamsel, Pellam, Gorran).
const TFileTypeDescrArray& ProjectFileTypes();
// The program's own project type: new projects are saved with its ending.
const TFileTypeDescr& ProjectFileType();

// ---- Groups (built once; the tests build them on first use) ------------------------

const TFileTypeDescrArray& ImageFileTypes();
const TFileTypeDescrArray& VideoFileTypes();
const TFileTypeDescrArray& WindowsMediaFileTypes();
const TFileTypeDescrArray& AudioFileTypes();
const TFileTypeDescrArray& MP3FileTypes();
const TFileTypeDescrArray& StreamingMediaFileTypes();
const TFileTypeDescrArray& ShaderFileTypes();
const TFileTypeDescrArray& Model3DFileTypes();
const TFileTypeDescrArray& TextFileTypes();
const TFileTypeDescrArray& SoundFileTypes();
const TFileTypeDescrArray& CurveFileTypes();
// The 12 backup rows of a project type (index as in ProjectFileTypes) and of
// the macro type.
const TFileTypeDescrArray& ProjectBackupFileTypes(int ProjectIndex);
const TFileTypeDescrArray& MacroBackupFileTypes();

// Every type the program opens, in the order of the filter lists. Only the
// LinkedToApplication flags change after the build (main thread).
const TFileTypeDescrArray& KnownFileTypes();
void SetKnownFileTypeLinked(int Index, bool Linked);

// Builds every group once (InitializeGlobals; later calls do nothing).
void BuildFileTypeTables();

// The build routines (used by BuildFileTypeTables).
TFileTypeDescrArray BuildBackupFileTypes(const TFileTypeDescr& Base);
TFileTypeDescrArray BuildImageFileTypes();
void AppendFileTypes(TFileTypeDescrArray& Target, TFileTypeDescrArray& Source, int High, bool MarkReadOnly);

// ---- Names -------------------------------------------------------------------------

// The extension of a file name or URL, with its ".": "/a/Clip.MP4" gives
// ".MP4", "http://host/clip.wmv" gives ".wmv", "/a.b/c" gives "".
QString ExtractFileExtAny(const QString& Name);
// The name after the last "/" or ":" of a path; a URL stays whole.
QString ExtractFileNameAny(const QString& Name);
// Whether Name is a file on a local drive: an absolute local path, a file
// URI without a host (or "localhost"), or a stored Windows drive path
// ("C:\x"). URLs, network names ("//server", "\\server") and relative
// names are not. Every subsystem that tells local files from others (media
// sources, search paths, used files) asks this.
bool IsDrivePath(const QString& Name);
// At least two characters and not a drive path.
bool IsNonDrivePath(const QString& Name);
// A Windows Media stream URL ("http://host/x.nsv:8000/" ...).
bool IsWMStreamURL(const QString& Name);

// ---- Tests (false for an empty name or a name without ".ext") ----------------------

bool IsKnownFileType(const QString& Name, bool IncludeBackups);
bool IsProjectFile(const QString& Name, bool IncludeBackups);
bool IsProjectBackupFile(const QString& Name);
bool IsReadOnlyProjectFile(const QString& Name);
bool IsImageFile(const QString& Name);
bool IsVideoFile(const QString& Name);
bool IsStreamingMediaFile(const QString& Name);
bool IsShaderFile(const QString& Name);
bool Is3DModelFile(const QString& Name);
bool IsMP3File(const QString& Name);
bool IsWindowsMediaFile(const QString& Name);
bool IsSoundFile(const QString& Name);
bool IsCurveFile(const QString& Name);
bool IsTextOrShaderFile(const QString& Name);
bool IsWaveAudioFile(const QString& Name);
bool HasFileTypeExtension(const QString& Name, const TFileTypeDescr& Row);
// Undo-step files: the extension has at least three characters and "u" second.
bool IsExtensionStartingWithU(const QString& Name);
// The warp or soft-edge endings anywhere in the name.
bool IsWarpFile(const QString& Name);
bool IsSoftedgeMaskFile(const QString& Name);

// A file of that name exists (a symbolic link counts when its target exists).
bool FileExistsFollowLink(const QString& Name);
bool IsEmptyOrExistingFile(const QString& Name);
// The checks of an editor's file field.
bool IsValidImageFileName(const QString& Name, bool MustExist);
bool IsValid3DModelFileName(const QString& Name, bool MustExist);
bool IsValidShaderFileName(const QString& Name, bool MustExist);
bool IsValidStreamingMediaFileName(const QString& Name, bool MustExist);
bool IsValidCurveFileName(const QString& Name, bool MustExist);

// Position of an icon among the program's icons (":/icons"), 0 when unknown.
int IconIndexOfResourceName(const QString& Name);

} // namespace marlith
