// The filter scan with its cache files and crash guard, the exclusions, the
// unused-filter list and the merits (element factory ranks).

#include "media/Global_streamingMEDIAObjectsManager.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "platform/os/SaveFileCommit.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>
#include <exception>

namespace marlith {

namespace filterscan_detail {

void ScanLog(const QString& Text) { GlobalLog(Text, true, false, QStringLiteral("streamingMEDIA base")); }

QString ConfigFile(const char* Name) { return Path_Configuration() + QLatin1Char('/') + QLatin1String(Name); }

// One entry a line, CR LF after each, in the 8-bit code page.
QByteArray LinesToBytes(const QStringList& Lines) {
    // An empty entry still gets its own line, which keeps positions intact: "a", "" and "b" give
    // three lines. An entry must not contain a line break itself, or it would be read back as two.
    QString text;
    for (const QString& line : Lines)
        text += line + QStringLiteral("\r\n");
    return EncodeWindows1252(text);
}

// Durable writes go through QSaveFile (synced before the rename); the quick
// form writes a temporary file and renames it over the old one without
// waiting for the disk: after a crash of the program (not of the system)
// the file is whole and current.
bool WriteLinesFile(const QString& FileName, const QStringList& Lines, bool Durable) {
    // The configuration folder may not exist yet on a first run, and neither way of writing
    // creates it.
    QDir().mkpath(Path_Configuration());
    const QByteArray bytes = LinesToBytes(Lines);
    if (Durable) {
        QSaveFile file(FileName);
        // If opening or writing fails, the commit is never reached; QSaveFile then drops its
        // temporary file and the old list stays as it was.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
               os::CommitSaveFile(file);
    }
    const QString temp = FileName + QStringLiteral(".tmp");
    {
        // The buffered bytes are written out before the rename: a cut file
        // never takes the list's place.
        QFile file(temp);
        // The flush is part of the test because write() may only fill a buffer: a full disk can
        // show up here first. On failure the partial file is removed and the old list is not
        // touched.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            file.close();
            QFile::remove(temp);
            return false;
        }
    }
    // QFile::rename refuses to replace an existing file, while the POSIX rename puts the new list
    // in place of the old one in a single step. The block above has closed the file by now.
    return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(FileName).constData()) == 0;
}

// The lines of a text file: a byte-order mark names its encoding, else the
// 8-bit code page. A last line break ends the last line.
QStringList ReadLinesFile(const QString& FileName) {
    QFile file(FileName);
    // A file that cannot be opened gives the same result as an empty one: no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QString text;
    if (auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        text = decoder(data);
    } else {
        text = DecodeWindows1252(data.constData(), data.size());
    }
    if (text.isEmpty())
        return {};
    // "a", CR LF, "b", CR LF splits into "a" with CR, "b" with CR and an empty rest. The rest is
    // dropped and the CRs are cut, which leaves "a" and "b". Only one empty piece is removed, so
    // an empty last entry survives, and files with bare LF are read as well.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// "%.8d" followed by the name.
QStringList IndexLines(const TZRL_NamedIndexList& List) {
    QStringList out;
    // Index 12 with the name "abc" becomes "00000012abc". No separator is needed because
    // AddIndexLines cuts after exactly eight characters.
    for (int32_t i = 0; i < List.Count(); ++i)
        out << QStringLiteral("%1").arg(List.Index(i), 8, 10, QLatin1Char('0')) + List.Name(i);
    return out;
}

// Reverses IndexLines: "00000012abc" gives the name "abc" with index 12. Lines are added to the
// list without clearing it first.
void AddIndexLines(const QStringList& Lines, TZRL_NamedIndexList& List) {
    for (const QString& line : Lines) {
        bool ok = false;
        const int32_t index = line.left(8).toInt(&ok);
        // A line whose first eight characters are not a number keeps its name but gets the index
        // -1, which is no valid position. Names are cut at 1000 characters.
        List.Add(line.mid(8, 1000), ok ? index : -1);
    }
}

// Parts of names, matched anywhere in the lower-cased filter name. New entries must be written in
// lower case, or they will never match.
const char* const ForbiddenAnywhere[] = {"ktr team holvar", "mobjects", "orbnsvsource", "photo story source filter",
                                         "screen capture filter"};
// Also lower case and matched anywhere, so short words reach far: "buffer" excludes each filter
// with that word in its name, such as "DV Buffer".
const char* const ForbiddenAnywhere2[] = {"avi_renderer", "vbi surface", "audio source", "i-media",
                                          "sigma realmagic", "nvidia cd audio reader", "pp ces", "editing",
                                          "slideshow", "declicker", "buffer", "creative ac3 source"};
// Filters that cannot take part in an export.
const char* const NonUsableExportFilters[] = {
    "CyberLink AudAna Filter", "CyberLink Audio Commercial Cut Analyzer", "CyberLink Audio Decoder",
    "CyberLink Audio Effect", "CyberLink Audio Effect (PCM45)", "CyberLink Audio Effect (PLAYMV)",
    "CyberLink Audio Noise Reduction", "CyberLink Audio Null Renderer Filter", "CyberLink Audio Resampler",
    "CyberLink Audio Spectrum Analyzer (PLAYMV)", "CyberLink Audio Spectrum Analyzer(HomeNetwork)",
    "CyberLink Audio Wizard (PMV)", "CyberLink AudioCD Filter", "CyberLink AVI Audio Time Regulator",
    "Cyberlink Byte Counter Filter", "CyberLink DDR", "CyberLink Demultiplexer", "CyberLink Double Pin Tee",
    "Cyberlink Dump Dispatch Filter", "Cyberlink Dump Filter", "CyberLink DV Buffer", "CyberLink DV Dump Filter",
    "CyberLink DV Filter", "CyberLink DV Reader Filter", "CyberLink DVD Navigator (PCM45)",
    "CyberLink DVD Navigator (PLAYMV)", "CyberLink DVSD Modifier", "CyberLink Editing Service 3.0 (Source)",
    "CyberLink Frame Parser", "Cyberlink Gate Filter", "CyberLink Line21 Decoder (PLAYMV)",
    "CyberLink Line21 Decoder Filter (PCM45)", "CyberLink Load Image Filter", "CyberLink MP3 Wrapper-PCM",
    "CyberLink MPEG Decoder", "CyberLink MPEG Muxer", "CyberLink MPEG Splitter", "CyberLink Push-Mode CLStream",
    "Cyberlink Scene Detect Filter", "CyberLink SnapShot Filter", "CyberLink SnapShotTIP Filter",
    "CyberLink Stamp Effect", "Cyberlink Streamming Filter", "Cyberlink Sub-Picture Filter",
    "Cyberlink SubTitle (PMV)", "Cyberlink SubTitle Importor (PCM45)", "CyberLink TimeStretch Filter",
    "CyberLink TL MPEG Splitter", "CyberLink TL MPEG-1 Splitter", "CyberLink TL MPEG-2 Splitter",
    "Cyberlink TS Information", "CyberLink VAudAna Filter", "CyberLink VidAna Filter", "CyberLink Video Effect",
    "Cyberlink Video Regulator", "CyberLink Video Stabilizer", "CyberLink Video/SP Decoder",
    "CyberLink WMV/WMA Demultiplexer", "CyberLink YUY2 DeInterlace", "CyberLink YUY2 Sub-Sampling",
    "Hauppauge Now/Next", "Hauppauge PSI Parser", "Hauppauge Simulated Stereo", "Hauppauge Subtitles",
    "Hauppauge WinTV File Reader", "Hauppauge WinTV File Writer", "Hauppauge WinTV MPEG Splitter",
    "Hauppauge WinTV MPEG2 Muxer", "Hauppauge WinTV SnapShot"};

// Merits and ranks: do-not-use = none, unlikely = marginal, normal =
// secondary, preferred = primary, linear in between and beyond.
struct TMeritRank {
    uint32_t Merit;
    uint32_t Rank;
};
// Both columns must rise strictly from row to row: the conversions search for the first row that
// is not below the value and divide by the difference between neighbours.
constexpr TMeritRank MeritRankAnchors[] = {{0x200000, 0}, {0x400000, 64}, {0x600000, 128}, {0x800000, 256}};

} // namespace filterscan_detail

using namespace filterscan_detail;

// Finds the segment the merit lies in and interpolates with whole numbers, rounding down. Merit
// 0x500000 lies halfway between 0x400000 and 0x600000 and gives 64 + 32 = 96. Merits up to
// 0x200000 all give rank 0.
uint32_t FilterMeritToRank(uint32_t Merit) {
    const auto& a = MeritRankAnchors;
    if (Merit <= a[0].Merit)
        return 0;
    for (size_t i = 1; i < std::size(a); ++i)
        if (Merit <= a[i].Merit)
            return a[i - 1].Rank + uint32_t(uint64_t(Merit - a[i - 1].Merit) * (a[i].Rank - a[i - 1].Rank) /
                                            (a[i].Merit - a[i - 1].Merit));
    const TMeritRank& last = a[std::size(a) - 1];
    const TMeritRank& before = a[std::size(a) - 2];
    // Above the last anchor the slope of the last segment goes on: 0xA00000 gives 256 + 128 = 384.
    // The product is formed in 64 bits because a large merit times 128 does not fit into 32.
    return last.Rank + uint32_t(uint64_t(Merit - last.Merit) * (last.Rank - before.Rank) / (last.Merit - before.Merit));
}

// The inverse of FilterMeritToRank on the same anchors: rank 96 gives 0x500000 again. Rank steps
// are coarser than merits, so a merit between two steps does not come back: 0x407FFF becomes rank
// 64, and that reads as 0x400000. Rank 0 gives 0x200000, also for merits that were lower.
uint32_t FilterRankToMerit(uint32_t Rank) {
    const auto& a = MeritRankAnchors;
    for (size_t i = 1; i < std::size(a); ++i)
        if (Rank <= a[i].Rank)
            return a[i - 1].Merit + uint32_t(uint64_t(Rank - a[i - 1].Rank) * (a[i].Merit - a[i - 1].Merit) /
                                             (a[i].Rank - a[i - 1].Rank));
    const TMeritRank& last = a[std::size(a) - 1];
    const TMeritRank& before = a[std::size(a) - 2];
    const uint64_t merit =
        last.Merit + uint64_t(Rank - last.Rank) * (last.Merit - before.Merit) / (last.Rank - before.Rank);
    // Ranks from 261888 upwards would give 0x100000000 or more; they are held at the largest
    // 32-bit value instead of wrapping round to a small merit.
    return uint32_t(std::min<uint64_t>(merit, 0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------
// Scan

void TGlobal_streamingMEDIAObjectsManager::ScanDirectShowFilters(TZRL_SysDevEnum* DevEnum,
                                                                 TZRL_NamedIndexList* SourceList,
                                                                 TZRL_NamedIndexList* SplitterList, bool Refresh) {
    // Fills the two lists either from the cache files or by making each filter once. Entries are
    // appended in both cases; the lists are not cleared here.
    if (!DevEnum || !SourceList || !SplitterList)
        return;
    // Held for the whole scan, so choosers and merit lookups in other threads wait until the lists
    // are complete. The lock of the unused-filter list is taken inside this one, for short moments
    // only.
    std::lock_guard lock(FDSAccessCS);
    const QString filtersFile = ConfigFile("CurrentFilters.txt");
    const QString sourcesFile = ConfigFile("CurrentSources.txt");
    const QString splittersFile = ConfigFile("CurrentSplitters.txt");

    // The cache is used only for the manager's own enumerator, since the saved indexes are
    // positions in it, and only when all three files exist.
    if (!Refresh && DevEnum == FDevEnum_DirectShowFilters.get() && FileExistsFollowLink(filtersFile) &&
        FileExistsFollowLink(sourcesFile) && FileExistsFollowLink(splittersFile)) {
        ScanLog(QStringLiteral("Loading filters..."));
        FSavedList_DirectShowFilters = ReadLinesFile(filtersFile);
        // The names must agree one by one and in the same order. A plugin added, removed or moved
        // shifts the positions, and the saved indexes would then point to other filters.
        bool valid = FSavedList_DirectShowFilters.size() == DevEnum->CountFilters();
        for (int32_t i = 0; valid && i < DevEnum->CountFilters(); ++i)
            valid = TextEquals(FSavedList_DirectShowFilters[i], DevEnum->FilterName(i));
        if (valid) {
            AddIndexLines(ReadLinesFile(sourcesFile), *SourceList);
            AddIndexLines(ReadLinesFile(splittersFile), *SplitterList);
            ScanLog(QStringLiteral("Loading filters OK"));
            return;
        }
    }

    // Drops names that were loaded from a cache that turned out not to match.
    FSavedList_DirectShowFilters.clear();
    const QString unusedText = QStringLiteral("\"Unused filters\"");
    for (int32_t i = 0; i < DevEnum->CountFilters(); ++i) {
        gst::TElementPtr filter;
        try {
            const TZRL_FilterEntry* entry = DevEnum->Entry(i);
            const QString name = entry ? entry->Name : QString();
            // Recorded before the skips below, so excluded and empty names have their line too.
            // The cache check compares position by position and would fail at once if some were
            // left out.
            FSavedList_DirectShowFilters << name;
            // Names already on the unused-filter list stop here, so the scan never takes off an
            // entry that was there before; it only removes what it has added itself.
            if (name.isEmpty() || !IsNotForbiddenFilter(name, false))
                continue;
            ScanLog(QStringLiteral("Scanning filters [") + name + QStringLiteral("]..."));
            // The name is on disk before the element is made: should making
            // it bring the program down, the next start skips it.
            AddToUnusedFilters(name, true);
            // The time also serves as a flag: it is set to 0 below when sorting the filter into
            // the lists fails, which keeps the name on the unused-filter list.
            int64_t start = FEnvironment->NowMS();
            try {
                filter = DevEnum->GetBaseFilter(i);
            } catch (const std::exception& e) {
                ScanLog(QStringLiteral("GetBaseFilter(%1, [").arg(i) + name + QStringLiteral("]) Exception[") +
                        QString::fromLocal8Bit(e.what()) + QStringLiteral("]: Added to ") + unusedText +
                        QStringLiteral("..."));
            } catch (...) {
                // Exceptions of other kinds are caught too, so one filter cannot end the scan. The
                // filter stays null, and the branch for failed filters below logs it once more.
                ScanLog(QStringLiteral("GetBaseFilter(%1, [").arg(i) + name +
                        QStringLiteral("]) Exception[unknown]: Added to ") + unusedText + QStringLiteral("..."));
            }
            if (filter) {
                try {
                    // The class text is split at the slashes and whole parts are compared:
                    // "Codec/Demuxer" counts as a splitter, while a part that merely contains the
                    // word does not.
                    const QStringList parts = entry->Klass.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                    if (parts.contains(QLatin1String("Demuxer")) || parts.contains(QLatin1String("Parser"))) {
                        ScanLog(QStringLiteral("Adding splitter-filter: ") + name);
                        SplitterList->Add(name, i);
                    }
                    // Independent of the splitter test, so one filter can stand in both lists.
                    if (entry->UriSource) {
                        ScanLog(QStringLiteral("Adding source-filter: ") + name);
                        SourceList->Add(name, i);
                    }
                } catch (const std::exception& e) {
                    ScanLog(QStringLiteral("Filter(%1, [").arg(i) + name +
                            QStringLiteral("]).QueryInterface(IID_IFileSourceFilter) Exception[") +
                            QString::fromLocal8Bit(e.what()) + QStringLiteral("]..."));
                    start = 0;
                }
            } else {
                ScanLog(QStringLiteral("GetBaseFilter(%1, [").arg(i) + name + QStringLiteral("]) FAILED: Added to ") +
                        unusedText + QStringLiteral("..."));
            }
            // Only a filter that was made, sorted in without an exception and done in under 20
            // seconds leaves the unused-filter list. One that needs 20000 ms stays excluded, as
            // does one during which the clock went back: -1 becomes 4294967295 as an unsigned
            // number.
            if (filter && start != 0 && uint32_t(FEnvironment->NowMS() - start) < 20000u)
                RemoveFromUnusedFilters(name, true);
            filter.reset();
        } catch (...) {
            filter.reset();
        }
    }

    // The first failed write stops the others. That is only logged: the lists in memory are
    // complete and can be used without the files.
    const bool ok = WriteLinesFile(filtersFile, FSavedList_DirectShowFilters, true) &&
                    WriteLinesFile(splittersFile, IndexLines(*SplitterList), true) &&
                    WriteLinesFile(sourcesFile, IndexLines(*SourceList), true);
    if (!ok)
        ScanLog(QStringLiteral("Error writing the filter lists in \"") + Path_Configuration() + QStringLiteral("\""));
    ScanLog(QStringLiteral("Scanning filters OK"));
}

// ---------------------------------------------------------------------------
// Exclusions

bool TGlobal_streamingMEDIAObjectsManager::IsNotForbiddenFilter(const QString& FilterName,
                                                                bool CheckForNonUsableExportFilters) {
    // Three kinds of test run on the name: parts found anywhere, prefixes, and the whole name
    // against the unused-filter list. Only with CheckForNonUsableExportFilters set do the export
    // exclusions count as well.
    const QString lower = FilterName.toLower();
    for (const char* f : ForbiddenAnywhere)
        if (lower.contains(QLatin1String(f)))
            return false;
    // These count only at the start of the name; as short parts matched anywhere they would also
    // hit unrelated names.
    if (lower.startsWith(QLatin1String("bda ")) || lower.startsWith(QLatin1String("bda-")) ||
        lower.startsWith(QLatin1String("wmt ")))
        return false;
    for (const char* f : ForbiddenAnywhere2)
        if (lower.contains(QLatin1String(f)))
            return false;
    {
        std::lock_guard lock(FUnusedFiltersCS);
        // Compares the whole name without regard to case, so an unused filter does not exclude
        // others that merely contain its name.
        if (FUnusedFilters.contains(FilterName, Qt::CaseInsensitive))
            return false;
    }
    if (!CheckForNonUsableExportFilters)
        return true;
    for (const char* f : NonUsableExportFilters)
        if (lower.contains(QString::fromLatin1(f).toLower()))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Unused-filter list

namespace filterscan_detail {
// The list must already be sorted without regard to case, and the caller holds its lock. An equal
// name is not detected: the callers check for one first.
void InsertSortedIgnoringCase(QStringList& List, const QString& Name) {
    auto it = std::lower_bound(List.begin(), List.end(), Name, [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    List.insert(it, Name);
}
} // namespace filterscan_detail

void TGlobal_streamingMEDIAObjectsManager::AddToUnusedFilters(const QString& FilterName, bool SaveListInstantly) {
    if (FilterName.isEmpty())
        return;
    {
        std::lock_guard lock(FUnusedFiltersCS);
        // A name that is already there in another case is left as it is, so the first spelling
        // stays.
        if (!FUnusedFilters.contains(FilterName, Qt::CaseInsensitive))
            InsertSortedIgnoringCase(FUnusedFilters, FilterName);
    }
    // Saving happens after the block above has released the list's lock, so checks in other
    // threads do not wait for the file. The quick form is enough here: it guards against a crash
    // of the program, and the scan writes up to twice for each filter.
    if (SaveListInstantly)
        SaveUnusedFilters(false);
}

void TGlobal_streamingMEDIAObjectsManager::RemoveFromUnusedFilters(const QString& FilterName, bool SaveListInstantly) {
    if (FilterName.isEmpty())
        return;
    {
        std::lock_guard lock(FUnusedFiltersCS);
        // An exact match is preferred; only without one does the loop look for the first name that
        // differs in case alone.
        const qsizetype i = FUnusedFilters.indexOf(FilterName);
        qsizetype at = i;
        if (at < 0)
            for (qsizetype j = 0; j < FUnusedFilters.size() && at < 0; ++j)
                if (FUnusedFilters[j].compare(FilterName, Qt::CaseInsensitive) == 0)
                    at = j;
        // Nothing was removed, so the file needs no new write.
        if (at < 0)
            return;
        FUnusedFilters.removeAt(at);
    }
    if (SaveListInstantly)
        SaveUnusedFilters(false);
}

void TGlobal_streamingMEDIAObjectsManager::SetUnusedFilters(const QStringList& Value) {
    {
        std::lock_guard lock(FUnusedFiltersCS);
        FUnusedFilters.clear();
        // Empty names and repeats in another case are dropped while the sorted list is rebuilt:
        // "b", "A", "a" become "A", "b".
        for (const QString& name : Value)
            if (!name.isEmpty() && !FUnusedFilters.contains(name, Qt::CaseInsensitive))
                InsertSortedIgnoringCase(FUnusedFilters, name);
    }
    // Replacing the whole list is rare compared with the changes during a scan, so it takes the
    // slower write that also reaches the disk.
    SaveUnusedFilters(true);
}

void TGlobal_streamingMEDIAObjectsManager::SaveUnusedFilters(bool Durable) {
    // One writer at a time, so the file always holds a whole list.
    static std::mutex writing;
    // The lock is taken before UnusedFilters() is read. Otherwise a thread could fetch the list,
    // wait, and then write its older state over a newer one. It also keeps two writers from using
    // the same temporary file.
    std::lock_guard lock(writing);
    const QString fileName = ConfigFile("Unused_Codecs.txt");
    if (!WriteLinesFile(fileName, UnusedFilters(), Durable))
        ScanLog(QStringLiteral("Error writing \"") + fileName + QStringLiteral("\""));
}

// ---------------------------------------------------------------------------
// Merits

QString TGlobal_streamingMEDIAObjectsManager::FactoryNameOfCLSID(const QString& FriendlyCLSID) {
    const TGUID clsid = TextToTGUID(FriendlyCLSID);
    // An empty GUID names no filter and must not be matched with entries that have none.
    if (IsEmptyGUID(clsid))
        return {};
    // Waits while a scan runs in another thread, as the scan holds this lock from start to end.
    // FDevEnum_DirectShowFilters must have been set before.
    std::lock_guard lock(FDSAccessCS);
    TZRL_SysDevEnum& ds = *FDevEnum_DirectShowFilters;
    for (int32_t i = 0; i < ds.CountFilters(); ++i)
        if (ds.FilterCLSID(i) == clsid)
            return ds.Entry(i)->FactoryName;
    return {};
}

// Merit is written only on success; on E_FAIL the caller's value stays as it was. The value is
// worked out from the factory's rank, so it can be lower than a merit written before.
HRESULT TGlobal_streamingMEDIAObjectsManager::ReadFilterMerit(const QString& FriendlyCLSID, uint32_t& Merit) {
    gst::TElementFactoryInfo info;
    const QString factory = FactoryNameOfCLSID(FriendlyCLSID);
    if (factory.isEmpty() || !gst::ElementFactoryInfo(factory, info))
        return E_FAIL;
    Merit = FilterRankToMerit(info.Rank);
    return S_OK;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::WriteFilterMerit(const QString& FriendlyCLSID, uint32_t Merit) {
    gst::TElementFactoryInfo info;
    const QString factory = FactoryNameOfCLSID(FriendlyCLSID);
    if (factory.isEmpty() || !gst::ElementFactoryInfo(factory, info)) {
        ScanLog(QStringLiteral("Warning: Couldn\u00B4t open reg-key for writing filter-merit [") + FriendlyCLSID +
                QStringLiteral("]"));
        return E_FAIL;
    }
    // A merit equal to the present one leaves the rank alone and returns E_FAIL, so S_OK means
    // that a rank was really set. The comparison is between merits: with rank 64 in place,
    // 0x407FFF differs from 0x400000 and sets rank 64 again.
    if (FilterRankToMerit(info.Rank) == Merit)
        return E_FAIL;
    // E_ACCESSDENIED means that the factory was found but its rank could not be set, as opposed to
    // E_FAIL for an unknown filter.
    return gst::SetElementFactoryRank(factory, FilterMeritToRank(Merit)) ? S_OK : E_ACCESSDENIED;
}

// Changes nothing and reports nothing back; the call only leaves a line in the log.
void TGlobal_streamingMEDIAObjectsManager::RegisterFilters(const QString& Lib, bool Register) {
    ScanLog(QStringLiteral("Filter libraries are plugins here: nothing to ") +
            (Register ? QStringLiteral("register") : QStringLiteral("unregister")) + QStringLiteral(" [") + Lib +
            QStringLiteral("]"));
}

void TGlobal_streamingMEDIAObjectsManager::KeepOpenDivX6Filter(gst::TPipeline* /*Graph*/, const QString& Filename) {
    std::lock_guard lock(FOpenedFilters_CS);
    // Decoders are plugins that stay loaded once used: nothing is kept open.
    if (!Filename.isEmpty())
        ScanLog(QStringLiteral("Keeping a decoder open is not needed here [") + Filename + QStringLiteral("]"));
}

} // namespace marlith
