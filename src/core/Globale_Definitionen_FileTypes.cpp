/*
 * Keeps tables of file types by group and tells from the ending of a name which group a file
 * belongs to. The first access to a table runs BuildFileTypeTables, which fills one shared store
 * once; derived groups and the combined Known list are copied from the basic groups, so the build
 * order matters. Tests such as IsVideoFile cut the ending with ExtractFileExtAny and compare it
 * with the rows of one table, some with a filter on the row attributes. Single rows such as the
 * macro and preset types live in their own statics and need no build.
 */
#include "core/Globale_Definitionen_FileTypes.h"

#include "core/Globale_Definitionen_Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <mutex>

namespace marlith {

namespace {

TFileTypeDescr FileTypeRow(const char* Ending, const char* Descr, const char* Icon,
                           TFileTypeAttributes Attributes, bool Linked, int Treelevel = 0) {
    TFileTypeDescr r;
    r.Ending = QString::fromLatin1(Ending);
    r.Descr = QString::fromLatin1(Descr);
    r.Icon_Name = QString::fromLatin1(Icon);
    r.Treelevel = Treelevel;
    r.Attributes = Attributes;
    r.LinkedToApplication = Linked;
    return r;
}

// A group row has an empty ending, while FileTypeMatches only looks for endings that start with a
// dot. That is why it can stay in the tables that are searched without being found by a file name.
TFileTypeDescr FileTypeHeader(const char* Descr, const char* Icon) {
    return FileTypeRow("", Descr, Icon, {ftaIsContainer}, false, 0);
}

// Preset rows are linkable but do not go into the Known table, so IsKnownFileType does not accept
// a name on their account.
TFileTypeDescr FileTypePresetRow(const char* Ending, const char* Descr) {
    return FileTypeRow(Ending, Descr, "ICON_CURVE", {ftaIsLinkable}, false);
}

struct TFileTypeRowText {
    const char* Ending;
    const char* Descr;
};

// The build turns these literals into level 1 rows in this order, beneath the group header. Keep
// the endings in lower case with their dot: the Windows Media and MP3 groups are picked from the
// rows by an exact, case-sensitive comparison.
constexpr TFileTypeRowText FileTypeVideoRows[] = {
    {".avi", "AVI Video (.AVI)"},
    {".divx", "DivX Video (.DIVX)"},
    {".mpeg", "MPEG Video (.MPEG)"},
    {".mpg", "MPEG Video (.MPG)"},
    {".m1v", "MPEG Video (.M1V)"},
    {".m2v", "M2V Video (.M2V)"},
    {".vob", "DVD-file Video (.VOB)"},
    {".ifo", "DVD-file Video (.IFO)"},
    {".dv", "DV Video (.DV)"},
    {".asf", "Advanced Systems Format (.ASF)"},
    {".asx", "Advanced Systems Format (.ASX)"},
    {".wax", "Windows Media (.WAX)"},
    {".wm", "Windows Media (.WM)"},
    {".wmv", "Windows Media Video (.WMV)"},
    {".wmx", "Windows Media Video (.WMX)"},
    {".wvx", "Windows Media Video (.WVX)"},
    {".mov", "QuickTime Video (.MOV)"},
    {".qt", "QuickTime Video (.QT)"},
    {".rm", "RealMedia Video (.RM)"},
    {".swf", "ShockWave Flash (.SWF)"},
    {".mp4", "MPEG-4 (H.264) Video (.MP4)"},
    {".mts", "MPEG-4 (AVCHD) Video (.MTS)"},
    {".m2p", "M2P Video (.M2P)"},
    {".m2t", "M2T Video (.M2T)"},
    {".m2ts", "M2T Video (.M2TS)"},
    {".rv", "RealVideo (.RV)"},
    {".ivf", "IFV VIDEO (.IVF)"},
    {".fli", "Autodesk Flic (.FLI)"},
    {".flc", "Autodesk Flic (.FLC)"},
    {".3gp", "3GP VIDEO (.3GP)"},
    {".3g2", "3G2 VIDEO (.3G2)"},
    {".sdv", "SD-VIDEO  (.SDV)"},
    {".dat", "S/M/VCD VIDEO (.DAT)"},
    {".sdp", "Streaming movie (.SDP)"},
    {".rtsp", "Streaming movie (.RTSP)"},
    {".hdmov", "HD quicktime movie (.HDMOV)"},
    {".flv", "Flash video (.FLV)"},
    {".bik", "Bink video (.BIK)"},
    {".smk", "Smacker Video (.SMK)"},
    {".ts", "MPEG Transport Stream (.TS)"},
    {".mkv", "Matroska Video (.MKV)"},
    {".rmvb", "Real Media Variable Bitrate (.RMVB)"},
    {".mxf", "XDCAM Format (.MXF)"},
    {".bdmv", "Blu-ray Movie (.BDMV)"},
    {".bdav", "Blu-ray Movie (.BDAV)"},
};

// The first entry must stay the .wav one, because WaveAudioFileType reads its ending and text from
// index 0.
constexpr TFileTypeRowText FileTypeAudioRows[] = {
    {".wav", "Wave Audio (.WAV)"},          {".wma", "Windows Media Audio (.WMA)"},
    {".mp3", "MP3 Audio (.MP3)"},           {".mpeg3", "MPEG3 Audio (.MPEG3)"},
    {".ogg", "Ogg Vorbis Audio (.OGG)"},    {".ac3", "AC3 Audio (.AC3)"},
    {".ape", "Monkey Audio (.APE)"},        {".mod", "MOD / Tracker Audio (.MOD)"},
    {".mo3", "MOD / Tracker Audio (.MO3)"}, {".it", "MOD / Tracker Audio (.IT)"},
    {".xm", "MOD / Tracker Audio (.XM)"},   {".s3m", "MOD / Tracker Audio (.S3M)"},
    {".mtm", "MOD / Tracker Audio (.MTM)"}, {".umx", "MOD / Tracker Audio (.UMX)"},
    {".ape", "Monkey's Audio (.APE)"},      {".mka", "Matroska Audio (.MKA)"},
};

constexpr TFileTypeRowText FileTypeTextRows[] = {
    {".txt", "Text file (.TXT)"},          {".log", "Log file (.LOG)"}, {".cfg", "Configuration file (.CFG)"},
    {".ini", "Configuration file (.INI)"}, {".xml", "XML file (.XML)"},
};

// The order here is the order of the Windows Media group. The build finds .wma among the audio
// rows and the other seven among the video rows; an ending missing from both would add nothing.
const char* const FileTypeWindowsMediaEndings[] = {".asf", ".asx", ".wax", ".wm",
                                                   ".wmv", ".wma", ".wmx", ".wvx"};

// ProjectBackups runs parallel to Projects, so index 4 holds the backups of project row 4. Groups
// and Known hold copies of rows, not references: a change to a row in Known does not reach the
// same type in its group.
struct TFileTypeTables {
    TFileTypeDescrArray Projects;
    TFileTypeDescrArray ProjectBackups[5];
    TFileTypeDescrArray MacroBackups;
    TFileTypeDescrArray Image, Video, WindowsMedia, Audio, MP3, StreamingMedia, Shader, Model3D, Text, Sound,
        Curve;
    TFileTypeDescr Project;
    TFileTypeDescrArray Known;
};

// Lets the build run once even when several threads ask for a table at the same moment; the late
// ones wait until it is done.
std::once_flag FileTypeBuildOnce;

// Gives the store without building it. The build itself has to use this, because going through
// FileTypeTables there would enter the same call_once again while it is still running.
TFileTypeTables& FileTypeStore() {
    static TFileTypeTables Tables;
    return Tables;
}

const TFileTypeTables& FileTypeTables() {
    BuildFileTypeTables();
    return FileTypeStore();
}

// The row order is part of the contract: the build takes index 0 as the project type and index 4
// as the read-only one, and ProjectBackupFileTypes is asked with the same indexes.
TFileTypeDescrArray FileTypeProjectRows() {
    const TFileTypeAttributes a{ftaIsLinkable, ftaIsProject};
    return {
        FileTypeRow(".KTR_Project_Quovanta_Veldt", "KTR Quovanta Veldt Project", "KTR_PROJECT_QUOVANTA_VELDT",
                    a, true),
        FileTypeRow(".KTR_Project_Quovanta_Orbin", "KTR Quovanta Orbin Project", "KTR_PROJECT_QUOVANTA_ORBIN",
                    a, true),
        FileTypeRow(".KTR_Project_Quovanta_Tamsel", "KTR Quovanta Tamsel Project",
                    "KTR_PROJECT_QUOVANTA_TAMSEL", a, true),
        FileTypeRow(".KTR_Project_Quovanta_Pellam", "KTR Quovanta Pellam Project",
                    "KTR_PROJECT_QUOVANTA_PELLAM", a, true),
        FileTypeRow(".KTR_Project_Gorran", "KTR Gorran Project", "KTR_PROJECT_GORRAN", a, true),
    };
}

// The common test: the lower-cased extension against the rows' endings.
template <typename TRowFilter>
bool FileTypeMatches(const QString& Name, const TFileTypeDescrArray& Rows, TRowFilter Filter) {
    // The first row that passes the filter and has the same ending decides. The extension is lower
    // case while rows such as ".KTR_Macro" and the image endings have capitals, so a match there
    // relies on SafeCompareText to ignore case. An empty name, or one whose cut part does not
    // begin with a dot, matches nothing.
    if (Name.isEmpty())
        return false;
    const QString ext = ExtractFileExtAny(Name).toLower();
    if (!ext.startsWith(QLatin1Char('.')))
        return false;
    for (const TFileTypeDescr& r : Rows)
        if (Filter(r) && SafeCompareText(ext, r.Ending) == 0)
            return true;
    return false;
}

bool FileTypeMatches(const QString& Name, const TFileTypeDescrArray& Rows) {
    return FileTypeMatches(Name, Rows, [](const TFileTypeDescr&) { return true; });
}

// An empty name is valid whether or not MustExist is set. With MustExist a missing file fails
// before its type is tested; without it the ending alone decides and the disk is not touched.
bool FileTypeValidName(const QString& Name, bool MustExist, bool (*Test)(const QString&)) {
    const bool ok = !MustExist || IsEmptyOrExistingFile(Name);
    if (ok && !Name.isEmpty())
        return Test(Name);
    return ok;
}

// Plain ASCII ranges, so an accented letter does not count as a letter in the URL scan.
bool FileTypeIsLetter(QChar C) {
    return (C >= QLatin1Char('A') && C <= QLatin1Char('Z')) ||
           (C >= QLatin1Char('a') && C <= QLatin1Char('z'));
}

// A drive path or plain name: no ":" or its first ":" in the first or second place.
bool FileTypeIsPlainName(const QString& Name) {
    const qsizetype colon = Name.indexOf(QLatin1Char(':'));
    return colon < 0 || colon <= 1;
}

} // namespace

// ---- Fixed rows ----------------------------------------------------------------

const TFileTypeDescr& MacroFileType() {
    // Built on first use and independent of the tables, so the build can ask for this row from
    // inside its call_once. CurveFileType has to keep the same property.
    static const TFileTypeDescr Row =
        FileTypeRow(".KTR_Macro", "KTR Macro", "KTR_MACRO", {ftaIsLinkable, ftaIsMacro}, true);
    return Row;
}

const TFileTypeDescr& CurveFileType() {
    static const TFileTypeDescr Row =
        FileTypeRow(".crv", "KTR Fadecurve (CRV)", "ICON_CURVE", {ftaIsLinkable, ftaIsCurve}, true);
    return Row;
}

const TFileTypeDescr& WaveAudioFileType() {
    static const TFileTypeDescr Row =
        FileTypeRow(FileTypeAudioRows[0].Ending, FileTypeAudioRows[0].Descr, "ICON_AUDIO",
                    {ftaIsLinkable, ftaIsStreamingMedia, ftaIsSound}, false, 1);
    return Row;
}

const TFileTypeDescr& ReservedResourcesListFileType() {
    static const TFileTypeDescr Row = FileTypePresetRow(
        ".KTR_ReservedResourcesList", "KTR Reserved resources preset (.KTR_ReservedResourcesList)");
    return Row;
}

const TFileTypeDescr& MultiHeadPresetFileType() {
    static const TFileTypeDescr Row =
        FileTypePresetRow(".KTR_MultiHeadPreset", "KTR Multihead configuration (.KTR_MultiHeadPreset)");
    return Row;
}

const TFileTypeDescr& LANAdapterInputPresetFileType() {
    static const TFileTypeDescr Row = FileTypePresetRow(
        ".KTR_LANAdapterInputPreset", "KTR-NET Adapter input preset (.KTR_LANAdapterInputPreset)");
    return Row;
}

const TFileTypeDescr& CommandInputPresetFileType() {
    static const TFileTypeDescr Row =
        FileTypePresetRow(".KTR_CommandInputPreset", "KTR command input preset (.KTR_CommandInputPreset)");
    return Row;
}

const TFileTypeDescr& WarpFileType() {
    static const TFileTypeDescr Row = FileTypePresetRow(".KTR_Warp", "KTR Warp configuration (.KTR_Warp)");
    return Row;
}

const TFileTypeDescr& SoftedgeWarpFileType() {
    static const TFileTypeDescr Row =
        FileTypePresetRow(".KTR_Softedge_warp", "KTR Softedge warp configuration (.KTR_Softedge_warp)");
    return Row;
}

const TFileTypeDescr& SoftedgeMaskFileType() {
    static const TFileTypeDescr Row =
        FileTypePresetRow(".KTR_Softedge_mask", "KTR Softedge mask configuration (.KTR_Softedge_mask)");
    return Row;
}

const TFileTypeDescrArray& ProjectFileTypes() {
    // The reference points into the static store and stays valid for the rest of the run.
    // Whichever table accessor is called first pays for the build.
    return FileTypeTables().Projects;
}
const TFileTypeDescr& ProjectFileType() {
    return FileTypeTables().Project;
}
const TFileTypeDescrArray& ImageFileTypes() {
    return FileTypeTables().Image;
}
const TFileTypeDescrArray& VideoFileTypes() {
    return FileTypeTables().Video;
}
const TFileTypeDescrArray& WindowsMediaFileTypes() {
    return FileTypeTables().WindowsMedia;
}
const TFileTypeDescrArray& AudioFileTypes() {
    return FileTypeTables().Audio;
}
const TFileTypeDescrArray& MP3FileTypes() {
    return FileTypeTables().MP3;
}
const TFileTypeDescrArray& StreamingMediaFileTypes() {
    return FileTypeTables().StreamingMedia;
}
const TFileTypeDescrArray& ShaderFileTypes() {
    return FileTypeTables().Shader;
}
const TFileTypeDescrArray& Model3DFileTypes() {
    return FileTypeTables().Model3D;
}
const TFileTypeDescrArray& TextFileTypes() {
    return FileTypeTables().Text;
}
const TFileTypeDescrArray& SoundFileTypes() {
    return FileTypeTables().Sound;
}
const TFileTypeDescrArray& CurveFileTypes() {
    return FileTypeTables().Curve;
}
const TFileTypeDescrArray& MacroBackupFileTypes() {
    return FileTypeTables().MacroBackups;
}
const TFileTypeDescrArray& KnownFileTypes() {
    return FileTypeTables().Known;
}

const TFileTypeDescrArray& ProjectBackupFileTypes(int ProjectIndex) {
    static const TFileTypeDescrArray None;
    // Any index outside 0 to 4 gets a shared empty array, so a caller can loop over the result
    // without a check of its own.
    if (ProjectIndex < 0 || ProjectIndex >= 5)
        return None;
    return FileTypeTables().ProjectBackups[ProjectIndex];
}

// Changes the flag in the Known copy only; the group tables and the project rows keep theirs. The
// build comes first because the index is checked against the filled table, and an index out of
// range is ignored. call_once guards the build alone, so callers must keep this write apart from
// readers on other threads.
void SetKnownFileTypeLinked(int Index, bool Linked) {
    BuildFileTypeTables();
    TFileTypeDescrArray& known = FileTypeStore().Known;
    if (Index >= 0 && Index < known.size())
        known[Index].LinkedToApplication = Linked;
}

// ---- Build ------------------------------------------------------------------------

TFileTypeDescrArray BuildBackupFileTypes(const TFileTypeDescr& Base) {
    TFileTypeDescrArray rows;
    // Twelve rows per base type: row 0 is the container, row 1 the current backup with the same
    // ending, rows 2 to 11 the numbered ones. For the macro type, i = 2 gives
    // ".KTR_Macro_Backup_0" and "Backup 0 of KTR Macro", and i = 11 ends in "_Backup_9". The build
    // passes 11 as the last index to AppendFileTypes, so both numbers have to change together.
    for (int i = 0; i < 12; ++i) {
        TFileTypeDescr r;
        QString suffix, prefix;
        if (i == 0) {
            suffix = QStringLiteral("_Backup_Actual");
            prefix = QStringLiteral("Backups of ");
        } else if (i == 1) {
            suffix = QStringLiteral("_Backup_Actual");
            prefix = QStringLiteral("Backup copy of ");
        } else {
            suffix = QStringLiteral("_Backup_") + QString::number(i - 2);
            prefix = QStringLiteral("Backup ") + QString::number(i - 2) + QStringLiteral(" of ");
        }
        r.Ending = Base.Ending + suffix;
        r.Descr = prefix + Base.Descr;
        r.Icon_Name = Base.Icon_Name + QStringLiteral("_BACKUP");
        r.Icon_ResourceIndex = 0;
        r.Treelevel = i == 0 ? 0 : 1;
        // The base attributes are kept, so a project backup still carries ftaIsProject.
        // IsProjectBackupFile needs both marks, and they tell project backups from macro backups.
        r.Attributes = Base.Attributes + TFileTypeAttributes{ftaIsBackup, ftaReadOnly};
        if (i == 0)
            r.Attributes.Include(ftaIsContainer);
        r.LinkedToApplication = false;
        r.InExplorerFilterlist = false;
        rows.append(r);
    }
    return rows;
}

TFileTypeDescrArray BuildImageFileTypes() {
    TFileTypeDescrArray rows{FileTypeHeader("Image-files", "")};
    try {
        // The rows depend on the image plugins Qt finds at run time, so the table can differ
        // between installations. A format "png" becomes the ending ".PNG" and the text "PNG image
        // (.PNG)".
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            const QString ending = QLatin1Char('.') + QString::fromLatin1(format).toUpper();
            TFileTypeDescr r;
            r.Ending = ending;
            r.Descr = QString::fromLatin1(format).toUpper() + QStringLiteral(" image (") + ending +
                      QLatin1Char(')');
            r.Treelevel = 1;
            r.Attributes = {ftaIsImage};
            r.InExplorerFilterlist = true;
            rows.append(r);
        }
    } catch (...) {
        // The group keeps what it has.
    }
    return rows;
}

// High is the last index to copy, not a count, and a shorter source simply ends the loop early.
// With MarkReadOnly the source row is changed before it is copied, so the mark lands in both
// arrays; that is why Source is not const.
void AppendFileTypes(TFileTypeDescrArray& Target, TFileTypeDescrArray& Source, int High, bool MarkReadOnly) {
    for (int i = 0; i <= High && i < Source.size(); ++i) {
        if (MarkReadOnly)
            Source[i].Attributes.Include(ftaReadOnly);
        Target.append(Source[i]);
    }
}

void BuildFileTypeTables() {
    // If a step throws, call_once does not count the run as done and the next access starts the
    // build again. Inside, tables are reached through t and never through the accessors, which
    // would come back here.
    std::call_once(FileTypeBuildOnce, [] {
        TFileTypeTables& t = FileTypeStore();
        t.Projects = FileTypeProjectRows();
        // Backups in the order Pellam, Tamsel, Orbin, Veldt, Gorran, macro.
        for (int i : {3, 2, 1, 0, 4})
            t.ProjectBackups[i] = BuildBackupFileTypes(t.Projects[i]);
        t.MacroBackups = BuildBackupFileTypes(MacroFileType());

        t.Sound = {FileTypeRow(".wav", "Sound file (.WAV)", "ICON_SOUND",
                               {ftaIsLinkable, ftaIsStreamingMedia, ftaIsSound}, false)};
        t.Image = BuildImageFileTypes();

        const TFileTypeAttributes video{ftaIsLinkable, ftaIsStreamingMedia, ftaIsVideo};
        t.Video = {FileTypeHeader("Video-files", "ICON_VIDEO")};
        // The video and audio groups have to be complete before the Windows Media, MP3 and
        // streaming groups below, which copy their rows from them.
        for (const TFileTypeRowText& r : FileTypeVideoRows)
            t.Video.append(FileTypeRow(r.Ending, r.Descr, "ICON_VIDEO", video, false, 1));

        const TFileTypeAttributes audio{ftaIsLinkable, ftaIsStreamingMedia, ftaIsSound};
        t.Audio = {FileTypeHeader("Audio-files", "ICON_AUDIO")};
        for (const TFileTypeRowText& r : FileTypeAudioRows)
            t.Audio.append(FileTypeRow(r.Ending, r.Descr, "ICON_AUDIO", audio, false, 1));

        for (const char* e : FileTypeWindowsMediaEndings) {
            const QString ending = QString::fromLatin1(e);
            // Both groups are searched to the end without a break, so each row with the ending is
            // taken over, complete with its attributes and level.
            for (const TFileTypeDescrArray* group : {&t.Video, &t.Audio})
                for (const TFileTypeDescr& r : *group)
                    if (r.Ending == ending)
                        t.WindowsMedia.append(r);
        }
        for (const TFileTypeDescr& r : t.Audio)
            if (r.Ending == QLatin1String(".mp3") || r.Ending == QLatin1String(".mpeg3"))
                t.MP3.append(r);

        t.StreamingMedia = {FileTypeHeader("StreamingMEDIA-files", "")};
        // The video and audio headers come along, so this table holds its own header followed by
        // two complete groups.
        t.StreamingMedia += t.Video;
        t.StreamingMedia += t.Audio;

        t.Shader = {
            FileTypeHeader("Shader-files", ""),
            FileTypeRow(".fx", "DX Effect file (.FX)", "ICON_VIDEO", {ftaIsLinkable, ftaIsShader}, false, 1)};
        t.Model3D = {FileTypeHeader("3DModel-files", ""),
                     FileTypeRow(".x", "Microsoft X file (.X)", "ICON_VIDEO", {ftaIsLinkable, ftaIs3DModel},
                                 false, 1)};
        t.Text = {FileTypeHeader("Text-files", "")};
        for (const TFileTypeRowText& r : FileTypeTextRows)
            t.Text.append(FileTypeRow(r.Ending, r.Descr, "ICON_VIDEO", {ftaIsLinkable, ftaIsText}, false, 1));
        t.Curve = {CurveFileType()};

        t.Project = t.Projects[0];
        t.Known.clear();
        // The last index 3 takes the first four project rows; the fifth follows separately because
        // it needs the read-only mark.
        AppendFileTypes(t.Known, t.Projects, 3, false);
        {
            // The Gorran type opens read-only: its copy and its row are marked.
            TFileTypeDescrArray gorran{t.Projects[4]};
            AppendFileTypes(t.Known, gorran, 0, true);
            // AppendFileTypes marked the local array, so the row is written back to keep
            // Projects[4] in step with its copy in Known.
            t.Projects[4] = gorran[0];
        }
        for (int i = 0; i < 5; ++i)
            AppendFileTypes(t.Known, t.ProjectBackups[i], 11, i == 4);
        TFileTypeDescrArray macro{MacroFileType()};
        AppendFileTypes(t.Known, macro, 0, false);
        AppendFileTypes(t.Known, t.MacroBackups, 11, false);
        TFileTypeDescrArray curve{CurveFileType()};
        AppendFileTypes(t.Known, curve, 0, false);
        // The Windows Media, MP3 and streaming groups are left out: their file types are copies of
        // video and audio rows and would appear twice. The curve type was already added above as a
        // single row.
        for (TFileTypeDescrArray* group :
             {&t.Sound, &t.Image, &t.Video, &t.Audio, &t.Shader, &t.Model3D, &t.Text})
            AppendFileTypes(t.Known, *group, int(group->size()) - 1, false);
    });
}

// ---- Names ----------------------------------------------------------------------------

QString ExtractFileExtAny(const QString& Name) {
    if (FileTypeIsPlainName(Name)) {
        // A dot counts only behind the last separator: "/shows.v2/clip" has its dot at 6 and its
        // last slash at 9, so it has no ending. With neither dot nor separator both are -1 and the
        // result is empty as well.
        const qsizetype sep =
            std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char(':')));
        const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
        return dot > sep ? Name.mid(dot) : QString();
    }
    // A URL: the ending runs from the "." in front of the last word to the end.
    bool dotMet = false;
    for (qsizetype i = Name.size() - 2; i >= 3; --i) {
        const QChar c = Name.at(i);
        if (c == QLatin1Char('.'))
            dotMet = true;
        else if (dotMet && FileTypeIsLetter(c))
            return Name.mid(i + 1);
    }
    return QString();
}

QString ExtractFileNameAny(const QString& Name) {
    // A URL comes back whole, since its last part need not be a file name.
    if (!FileTypeIsPlainName(Name))
        return Name;
    // Without a separator the result is -1, and mid(0) below returns the full name. "C:clip.avi"
    // is cut behind the colon to "clip.avi".
    const qsizetype sep = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char(':')));
    return Name.mid(sep + 1);
}

bool IsDrivePath(const QString& Name) {
    // The length check also protects the reads of the first two characters below. Of the names
    // shorter than two characters only the root "/" is a drive path.
    if (Name.size() < 2)
        return Name == QStringLiteral("/");
    // A stored Windows drive path ("C:\Shows\x.avi", "c:/x").
    const QChar first = Name.at(0);
    if (Name.at(1) == QLatin1Char(':'))
        return (first >= QLatin1Char('A') && first <= QLatin1Char('Z')) ||
               (first >= QLatin1Char('a') && first <= QLatin1Char('z'));
    // A file URI names a local file when it has no host or the local one.
    if (Name.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QStringView rest = QStringView(Name).mid(5);
        return !rest.startsWith(QStringLiteral("//")) || rest.startsWith(QStringLiteral("///")) ||
               rest.startsWith(QStringLiteral("//localhost/"), Qt::CaseInsensitive);
    }
    // An absolute local path; "//server" and "\\server" are network names.
    return first == QLatin1Char('/') && Name.at(1) != QLatin1Char('/');
}

// Not the exact opposite of IsDrivePath: a single character such as "a" gets false from both. A
// relative name such as "clip.avi" counts as non-drive, so a true result does not prove a URL.
bool IsNonDrivePath(const QString& Name) {
    return Name.size() >= 2 && !IsDrivePath(Name);
}

bool IsWMStreamURL(const QString& Name) {
    if (!IsNonDrivePath(Name))
        return false;
    // The search is case-sensitive, and the result must be at least 1, so a name that begins with
    // the ending does not count by that occurrence.
    if (Name.indexOf(QStringLiteral(".nsv")) < 1 && Name.indexOf(QStringLiteral(".m3u")) < 1)
        return false;
    bool colon = false, digitOrSlash = false;
    for (qsizetype i = Name.size() - 1; i >= 3; --i) {
        const QChar c = Name.at(i);
        if (c == QLatin1Char(':'))
            colon = true;
        else if (c == QLatin1Char('/') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            digitOrSlash = true;
        if (!colon && !digitOrSlash)
            return false;
        // The Windows Media runtime's extension check has no counterpart here:
        // a ".nsv" or ".m3u" stream address with a port or path counts.
        if (colon && digitOrSlash)
            return true;
    }
    return false;
}

// ---- Tests ------------------------------------------------------------------------------

bool IsKnownFileType(const QString& Name, bool IncludeBackups) {
    // The whole ending is compared, so a backup such as ".KTR_Macro_Backup_0" does not pass as its
    // base type ".KTR_Macro"; with IncludeBackups off it is refused.
    return FileTypeMatches(Name, KnownFileTypes(), [IncludeBackups](const TFileTypeDescr& r) {
        return IncludeBackups || !r.Attributes.Contains(ftaIsBackup);
    });
}

bool IsProjectFile(const QString& Name, bool IncludeBackups) {
    // Known is searched instead of Projects because the backup rows are needed too when
    // IncludeBackups is set; the project mark keeps out macros, media and the rest.
    return FileTypeMatches(Name, KnownFileTypes(), [IncludeBackups](const TFileTypeDescr& r) {
        return r.Attributes.Contains(ftaIsProject) && (IncludeBackups || !r.Attributes.Contains(ftaIsBackup));
    });
}

bool IsProjectBackupFile(const QString& Name) {
    return FileTypeMatches(Name, KnownFileTypes(), [](const TFileTypeDescr& r) {
        return r.Attributes.Contains(ftaIsProject) && r.Attributes.Contains(ftaIsBackup);
    });
}

// True for the Gorran project type and also for every project backup, because BuildBackupFileTypes
// gives all its rows ftaReadOnly.
bool IsReadOnlyProjectFile(const QString& Name) {
    return FileTypeMatches(Name, KnownFileTypes(), [](const TFileTypeDescr& r) {
        return r.Attributes.Contains(ftaIsProject) && r.Attributes.Contains(ftaReadOnly);
    });
}

bool IsImageFile(const QString& Name) {
    return FileTypeMatches(Name, ImageFileTypes());
}
bool IsVideoFile(const QString& Name) {
    return FileTypeMatches(Name, VideoFileTypes());
}
// Covers video and audio files alike, since the streaming table contains both groups.
bool IsStreamingMediaFile(const QString& Name) {
    return FileTypeMatches(Name, StreamingMediaFileTypes());
}
bool IsShaderFile(const QString& Name) {
    return FileTypeMatches(Name, ShaderFileTypes());
}
bool Is3DModelFile(const QString& Name) {
    return FileTypeMatches(Name, Model3DFileTypes());
}
bool IsMP3File(const QString& Name) {
    return FileTypeMatches(Name, MP3FileTypes());
}
bool IsWindowsMediaFile(const QString& Name) {
    return FileTypeMatches(Name, WindowsMediaFileTypes());
}
// Narrower than the audio group: the Sound table has the .wav row alone, so an .mp3 file is no
// sound file here although its row carries ftaIsSound.
bool IsSoundFile(const QString& Name) {
    return FileTypeMatches(Name, SoundFileTypes());
}
bool IsCurveFile(const QString& Name) {
    return FileTypeMatches(Name, CurveFileTypes());
}

bool IsTextOrShaderFile(const QString& Name) {
    return FileTypeMatches(Name, TextFileTypes()) || IsShaderFile(Name);
}

bool IsWaveAudioFile(const QString& Name) {
    return HasFileTypeExtension(Name, WaveAudioFileType());
}

// Wraps the row in a one-row table, so a single type follows the same rules for case, URLs and
// empty names as the group tests. It needs no table build.
bool HasFileTypeExtension(const QString& Name, const TFileTypeDescr& Row) {
    return FileTypeMatches(Name, TFileTypeDescrArray{Row});
}

bool IsExtensionStartingWithU(const QString& Name) {
    const QString ext = ExtractFileExtAny(Name).toLower();
    // Index 1 is the character behind the dot, so "a.umx" and "a.UMX" pass. At least three
    // characters are required, which leaves out a bare ".u".
    return ext.size() >= 3 && ext.at(1) == QLatin1Char('u');
}

// Searches the whole name and not just its end, so "a.KTR_Warp.old" passes too. Both sides are
// lowered because contains is case-sensitive. The second search is needed since
// ".ktr_softedge_warp" does not contain ".ktr_warp".
bool IsWarpFile(const QString& Name) {
    const QString n = Name.toLower();
    return n.contains(WarpFileType().Ending.toLower()) || n.contains(SoftedgeWarpFileType().Ending.toLower());
}

bool IsSoftedgeMaskFile(const QString& Name) {
    return Name.toLower().contains(SoftedgeMaskFileType().Ending.toLower());
}

bool FileExistsFollowLink(const QString& Name) {
    if (Name.isEmpty())
        return false;
    // QFileInfo looks through a symbolic link at its target: a link to a file passes, a dangling
    // link does not exist, and a directory fails the isFile test.
    const QFileInfo info(Name);
    return info.exists() && info.isFile();
}

bool IsEmptyOrExistingFile(const QString& Name) {
    return Name.isEmpty() || FileExistsFollowLink(Name);
}

bool IsValidImageFileName(const QString& Name, bool MustExist) {
    // Like the validators below, it only pairs a type test with the common rule in
    // FileTypeValidName, so the treatment of empty and missing files is changed there for all of
    // them.
    return FileTypeValidName(Name, MustExist, &IsImageFile);
}
bool IsValid3DModelFileName(const QString& Name, bool MustExist) {
    return FileTypeValidName(Name, MustExist, &Is3DModelFile);
}
bool IsValidShaderFileName(const QString& Name, bool MustExist) {
    return FileTypeValidName(Name, MustExist, &IsShaderFile);
}
bool IsValidStreamingMediaFileName(const QString& Name, bool MustExist) {
    return FileTypeValidName(Name, MustExist, &IsStreamingMediaFile);
}
bool IsValidCurveFileName(const QString& Name, bool MustExist) {
    return FileTypeValidName(Name, MustExist, &IsCurveFile);
}

int IconIndexOfResourceName(const QString& Name) {
    // The names are read from the embedded resources once, on the first call, and kept. An index
    // is a position in this listing, so adding or renaming an icon can shift the others; do not
    // store it beyond the run.
    static const QStringList Icons = [] {
        QStringList names;
        for (const QString& f : QDir(QStringLiteral(":/icons")).entryList(QDir::Files))
            names.append(QFileInfo(f).completeBaseName());
        return names;
    }();
    for (int i = 0; i < Icons.size(); ++i)
        if (TextEquals(Icons[i], Name))
            return i;
    // An unknown name gives 0, the same value as the first icon, so a caller cannot tell a missing
    // icon from that one by the result.
    return 0;
}

} // namespace marlith
