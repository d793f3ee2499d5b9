// The peak file, the level files and the peak records per pixel column of
// TWaveDatei.

#include "core/ProgressDialog_Hook.h"
#include "platform/os/SaveFileCommit.h"
#include "wave/WaveDatei_Internal.h"
#include "wave/WaveDatei_Manager.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlith {

namespace {

// Records go to disk as raw memory, here and in the level files, so a change to the layout of
// TWaveGraphicSample changes the file format and every record offset computed below.
constexpr int64_t WaveGrafikRecordBytes = int64_t(sizeof(TWaveGraphicSample));
// Frames read per pass while computing the peak file: 256 records.
constexpr int64_t WaveGrafikComputeFrames = int64_t(WaveFramesPerGraphicRecord) * 256;

// Num / Den (Den > 0) rounded to the nearest integer, halves to even.
int64_t WaveGrafikRoundDiv(__int128 Num, int64_t Den) {
    // C++ division truncates towards zero, so a negative remainder is first turned into a floor
    // quotient with a remainder of 0 to Den - 1. For -7 / 2 that gives q = -4 and r = 1; the tie
    // leaves the even -4. For 7 / 2, q = 3 is odd and the tie moves it to 4.
    __int128 q = Num / Den;
    __int128 r = Num % Den;
    if (r < 0) {
        r += Den;
        q -= 1;
    }
    const __int128 twice = 2 * r;
    if (twice > Den || (twice == Den && (q & 1) != 0))
        q += 1;
    return int64_t(q);
}

// Reads the records of a peak or level file, at most MaxRecords of them: a
// foreign or damaged file is never taken into memory beyond what the wave
// file can use.
std::vector<TWaveGraphicSample> WaveGrafikReadAll(QFile& File, int64_t MaxRecords) {
    // The division drops an incomplete record at the end of the file, and a negative size counts
    // as empty. MaxRecords must not be negative, since std::clamp needs its bounds in order.
    std::vector<TWaveGraphicSample> records(static_cast<size_t>(
        std::clamp<int64_t>(std::max<int64_t>(0, File.size()) / WaveGrafikRecordBytes, 0, MaxRecords)));
    const int64_t bytes = int64_t(records.size()) * WaveGrafikRecordBytes;
    const int64_t got = WaveDateiReadAt(File, 0, records.data(), bytes);
    // After a short or failed read the vector shrinks to the whole records that arrived, so
    // callers can take its size as the count of real data.
    records.resize(size_t(std::max<int64_t>(0, got) / WaveGrafikRecordBytes));
    return records;
}

// One record of the next level per group of 20: the first record, widened by
// the others.
void WaveGrafikSummarise(const TWaveGraphicSample* Prev, int64_t PrevCount, int64_t First, int64_t Count,
                         TWaveGraphicSample* Out) {
    // Out[k] covers group First + k of Prev. With PrevCount = 45, group 2 combines records 40 to
    // 44, while group 3 would start at 60, past the end, and becomes an empty record.
    for (int64_t k = 0; k < Count; ++k) {
        const int64_t from = (First + k) * WaveTempGrafikDateiGroup;
        const int64_t to = std::min<int64_t>(PrevCount, from + WaveTempGrafikDateiGroup);
        if (from >= to) {
            Out[k] = {};
            continue;
        }
        TWaveGraphicSample acc = Prev[from];
        for (int64_t i = from + 1; i < to; ++i)
            WaveDateiCombine(acc, Prev[i]);
        Out[k] = acc;
    }
}

} // namespace

// ------------------------------------------------------- peaks during writes

void TWaveDatei::UpdateGrafikRecordsAfterWrite(int64_t FirstFrame, const std::vector<int16_t>& Frames,
                                               bool Stereo) {
    // Frames holds interleaved samples, so its size is divided by the channel count. Blocks are
    // counted from the start of Frames; they line up with the peak file's records when FirstFrame
    // is a multiple of WaveFramesPerGraphicRecord.
    const int64_t channels = Stereo ? 2 : 1;
    const int64_t frameCount = int64_t(Frames.size()) / channels;
    if (frameCount <= 0)
        return;
    // Loaded once, so that the records of one write all start from the same bound even if the
    // display setting changes meanwhile.
    const int16_t bound = FWaveDarstellung.load();
    const int64_t grid = WaveFramesPerGraphicRecord;
    // Rounded up: with 200 frames per record, 401 frames give three records, the last one scanned
    // from a single frame.
    const int64_t count = (frameCount + grid - 1) / grid;
    std::vector<TWaveGraphicSample> records(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        TWaveGraphicSample acc = WaveDateiBoundRecord(bound);
        const int64_t from = k * grid;
        WaveDateiScanFrames(Frames.data() + from * channels, std::min(grid, frameCount - from), Stereo, acc);
        records[size_t(k)] = acc;
    }
    {
        // The scan above runs without this lock, which then covers just the file access. Without
        // an open peak file there is nothing to update, and the level files are left alone too.
        std::lock_guard graphic(CS_GraphicFileAccess);
        QFile* peak = WaveInfos.GrafikDateiStream.get();
        if (!peak)
            return;
        int64_t first = FirstFrame / grid;
        int64_t last = first + count - 1;
        WaveDateiWriteAt(*peak, first * WaveGrafikRecordBytes, records.data(), count * WaveGrafikRecordBytes);
        // Keep open level files in step with the records below them.
        QFile* below = peak;
        // A level record depends on its whole group below, not just on the records written, so
        // complete groups are read back. If records 37 to 41 changed, they touch level records 1
        // and 2; records 20 to 59 are read and both are rewritten. Those two then become the
        // changed range for the next level.
        for (TTempGrafikDatei& level : TempGrafikDateien) {
            // Each level is summarised from the one before it, so the chain ends at the first
            // level that is not open.
            if (!level.DateiStream)
                break;
            const int64_t lfirst = first / WaveTempGrafikDateiGroup;
            const int64_t llast = last / WaveTempGrafikDateiGroup;
            const int64_t span = (llast + 1) * WaveTempGrafikDateiGroup - lfirst * WaveTempGrafikDateiGroup;
            std::vector<TWaveGraphicSample> prev(static_cast<size_t>(span));
            // Near the end of the file below, fewer than span records may arrive. Passing the
            // count actually read keeps the unread tail of prev out of the summary.
            const int64_t got =
                WaveDateiReadAt(*below, lfirst * WaveTempGrafikDateiGroup * WaveGrafikRecordBytes,
                                prev.data(), span * WaveGrafikRecordBytes);
            if (got <= 0)
                break;
            std::vector<TWaveGraphicSample> out(static_cast<size_t>(llast - lfirst + 1));
            WaveGrafikSummarise(prev.data(), got / WaveGrafikRecordBytes, 0, int64_t(out.size()), out.data());
            WaveDateiWriteAt(*level.DateiStream, lfirst * WaveGrafikRecordBytes, out.data(),
                             int64_t(out.size()) * WaveGrafikRecordBytes);
            below = level.DateiStream.get();
            first = lfirst;
            last = llast;
        }
    }
    SyncGrafikDateiTime();
}

// ------------------------------------------------------- computing the peaks

void TWaveDatei::Berechne_Grafikdaten(int64_t StartSample, int64_t ZielSample, bool mit_Anzeige) {
    // The level files summarise the peaks about to change, so they are removed first and rebuilt
    // at the end. This call takes CS_GraphicFileAccess itself and comes before the locks below.
    CloseTempGrafikFiles();
    const int64_t grid = WaveFramesPerGraphicRecord;
    const int64_t samples = WaveDateiSamples();
    // Both ends are rounded down to a record boundary, but the record at ziel is still computed.
    // With 200 frames per record, samples 450 to 1050 become 400 to 1000, that is records 2 to 5,
    // and record 5 covers the frames up to 1050.
    int64_t start = std::max<int64_t>(0, StartSample) / grid * grid;
    int64_t ziel = std::min<int64_t>(ZielSample, samples) / grid * grid;
    // An empty or reversed range still recomputes the one record at start, without a progress
    // window.
    if (ziel <= start) {
        ziel = start;
        mit_Anzeige = false;
    }
    TProgressDialogHook* progress = mit_Anzeige ? &ProgressDialog() : nullptr;
    const QString name = WaveDateiName();
    auto progressText = [&](int64_t Position) {
        return QStringLiteral("From: %1 to %2. Position: %3")
            .arg(Sample_to_StrZeit(start), Sample_to_StrZeit(ziel), Sample_to_StrZeit(Position));
    };
    if (progress) {
        progress->SetTitel(QStringLiteral("Calculating graphic-data..."));
        progress->SetText1(QStringLiteral("File: %1").arg(name));
        progress->SetText2(progressText(start));
        progress->SetMaxProgress(500);
        progress->SetProgress(0);
        progress->Show();
    }

    {
        // The order is CS_WaveFileAccess first, then CS_GraphicFileAccess. Code that nests them
        // the other way round could deadlock with this.
        std::lock_guard wave(CS_WaveFileAccess);
        const TWaveFormatEx format = WaveInfos.Format;
        const bool stereo = format.nChannels == 2;
        const int16_t bound = FWaveDarstellung.load();
        QString peakName;
        std::vector<TWaveGraphicSample> records;
        {
            // The old records are kept in memory so that those outside the requested range survive
            // the rewrite. From the reset until the file is opened again, ReadGraphicSamples finds
            // no peak stream and draws from the samples, and UpdateGrafikRecordsAfterWrite returns
            // early.
            std::lock_guard graphic(CS_GraphicFileAccess);
            peakName = FGrafikDateiName;
            // Only the records the wave file can have are read: a foreign
            // peak file of any size costs no more than the right one.
            if (WaveInfos.GrafikDateiStream)
                records = WaveGrafikReadAll(*WaveInfos.GrafikDateiStream, samples / grid + 1);
            WaveInfos.GrafikDateiStream.reset();
        }
        if (WaveInfos.WaveDateiHandle && !peakName.isEmpty() && format.nBlockAlign > 0) {
            const int64_t firstRecord = start / grid;
            const int64_t lastRecord = ziel / grid;
            if (int64_t(records.size()) < lastRecord + 1)
                records.resize(size_t(lastRecord + 1));
            std::vector<int16_t> buffer(static_cast<size_t>(WaveGrafikComputeFrames * format.nChannels));
            int lastShown = 0;
            bool readFailed = false;
            // Each pass handles up to 256 records with one read. The upper bound is inclusive,
            // because the last record may cover a partial block.
            for (int64_t k = firstRecord; k <= lastRecord;) {
                const int64_t frame = k * grid;
                const int64_t records_now =
                    std::min<int64_t>(lastRecord + 1 - k, WaveGrafikComputeFrames / grid);
                // Clipped at the end of the wave file: the last block may be partial, and a record
                // that starts at or past the end gets 0 frames and no read.
                const int64_t frames = std::clamp<int64_t>(samples - frame, 0, records_now * grid);
                if (!readFailed && frames > 0 && !ReadWaveFramesAt(frame, frames, buffer.data())) {
                    WaveDateiLog(QStringLiteral("TWaveDatei.Berechne_Grafikdaten(") + name +
                                 QStringLiteral(") error: reading the samples failed at sample ") +
                                 QString::number(frame));
                    // The flag stays set for the rest of the run: nothing more is read, the
                    // remaining records are written empty, and the error is logged once.
                    readFailed = true;
                }
                // A record with frames is scanned into the bound record. One past the end keeps
                // the plain bound record: with 1000 samples and 200 frames per record, record 5
                // starts at frame 1000 and has nothing to scan. After a read error the record is
                // empty.
                for (int64_t j = 0; j < records_now; ++j) {
                    TWaveGraphicSample acc = WaveDateiBoundRecord(bound);
                    const int64_t from = j * grid;
                    if (!readFailed && from < frames)
                        WaveDateiScanFrames(buffer.data() + from * format.nChannels,
                                            std::min(grid, frames - from), stereo, acc);
                    else if (readFailed)
                        acc = {};
                    records[size_t(k + j)] = acc;
                }
                k += records_now;
                if (progress && ziel > start) {
                    // Since k already points past the pass, the value can exceed 500: with start 0
                    // and ziel 1000, finishing record 5 gives k * grid = 1200 and 600 steps. Hence
                    // the limits on progress and position below. The dialog is touched only when
                    // the rounded step changes.
                    const int shown =
                        int(std::lround(double(k * grid - start) / double(ziel - start) * 500.0));
                    if (shown != lastShown) {
                        lastShown = shown;
                        progress->SetProgress(std::min(shown, 500));
                        progress->SetText2(progressText(std::min<int64_t>(k * grid, ziel)));
                    }
                }
            }
            // Records beyond the last (partial) block of the file are dropped.
            const size_t most = size_t(samples / grid + 1);
            if (records.size() > most)
                records.resize(most);

            // Written beside and put in place: a failure leaves the old peak
            // file whole (it then no longer matches and is computed again).
            QSaveFile file(peakName);
            const int64_t bytes = int64_t(records.size()) * WaveGrafikRecordBytes;
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(reinterpret_cast<const char*>(records.data()), bytes) != bytes ||
                !os::CommitSaveFile(file))
                WaveDateiLog(QStringLiteral("TWaveDatei.Berechne_Grafikdaten(") + peakName +
                             QStringLiteral(") error: ") + file.errorString());
            bool created = false;
            if (OpenGrafikDatei(peakName, created))
                SyncGrafikDateiTime();
        }
    }

    if (progress)
        progress->Hide();
    // Both locks have been released here, as OpenTempGrafikFiles takes CS_GraphicFileAccess
    // itself.
    OpenTempGrafikFiles(true);
}

// ------------------------------------------------------------- level files

void TWaveDatei::OpenTempGrafikFiles(bool ReOpen) {
    // Both values are fetched before the graphic lock is taken.
    const int64_t freeSamples = FreeSamplesOnDisk();
    const int64_t samples = WaveDateiSamples();
    std::lock_guard graphic(CS_GraphicFileAccess);
    QFile* peak = WaveInfos.GrafikDateiStream.get();
    if (!peak)
        return;
    // A complete set of open levels is kept unless ReOpen asks for new ones; a partial set is
    // thrown away and built afresh.
    if (!ReOpen && std::all_of(TempGrafikDateien.begin(), TempGrafikDateien.end(),
                               [](const TTempGrafikDatei& t) { return t.DateiStream != nullptr; }))
        return;
    DeleteTempGrafikFilesLocked();
    WaveDateiLog(QStringLiteral("Creating temporary graphic files..."));
    // The room asked for grows with the wave file: ten million samples need space for at least
    // 5000 more. Without level files drawing still works, from the peak file.
    if (freeSamples < samples / 2000) {
        WaveDateiLog(QStringLiteral("no free space on disk..."));
        return;
    }
    // The peak file's size is checked before it is read: one that cannot
    // belong to the wave file is not read at all.
    const int64_t peakBytes = peak->size();
    // The extra record stands for the block that starts at the last boundary, the same limit
    // Berechne_Grafikdaten applies when it writes the file.
    const int64_t mostRecords = samples / WaveFramesPerGraphicRecord + 1;
    if (peakBytes % WaveGrafikRecordBytes != 0 || peakBytes / WaveGrafikRecordBytes > mostRecords) {
        WaveDateiLog(QStringLiteral("Peak file [") + FGrafikDateiName +
                     QStringLiteral("] does not fit the wave file: no level files"));
        return;
    }
    std::vector<TWaveGraphicSample> prev = WaveGrafikReadAll(*peak, mostRecords);
    // Every level is built in memory from the one before it and is about a twentieth of its size.
    // One million samples have up to 5001 peak records, which give 251 records in .WI1 and 13 in a
    // following .WI2.
    for (int n = 1; n <= WaveTempGrafikDateiCount; ++n) {
        TTempGrafikDatei& level = TempGrafikDateien[size_t(n - 1)];
        level.DateiName = WaveDateiChangeExt(FGrafikDateiName, QStringLiteral(".WI%1").arg(n));
        auto file = std::make_unique<QFile>(level.DateiName);
        // ReadWrite is needed because later updates both rewrite a level and read it back for the
        // next one. Truncate discards the content of a file left under that name. If one level
        // cannot be opened, the levels already made are removed as well.
        if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            DeleteTempGrafikFilesLocked();
            return;
        }
        level.DateiStream = std::move(file);
        const int64_t count =
            (int64_t(prev.size()) + WaveTempGrafikDateiGroup - 1) / WaveTempGrafikDateiGroup;
        std::vector<TWaveGraphicSample> next(static_cast<size_t>(count));
        WaveGrafikSummarise(prev.data(), int64_t(prev.size()), 0, count, next.data());
        const int64_t bytes = count * WaveGrafikRecordBytes;
        // QFile buffers its writes, so a full disk may show only at the flush. Checking it here
        // keeps an incomplete level from being used for drawing.
        if (level.DateiStream->write(reinterpret_cast<const char*>(next.data()), bytes) != bytes ||
            !level.DateiStream->flush()) {
            DeleteTempGrafikFilesLocked();
            WaveDateiLog(QStringLiteral("no free space on disk..."));
            return;
        }
        prev = std::move(next);
    }
}

void TWaveDatei::CloseTempGrafikFiles() {
    std::lock_guard graphic(CS_GraphicFileAccess);
    DeleteTempGrafikFilesLocked();
}

// The caller must hold CS_GraphicFileAccess. The stream is closed before the file is removed, as
// Windows refuses to delete a file that is open. Levels without a stream are skipped, so repeated
// calls do no harm.
void TWaveDatei::DeleteTempGrafikFilesLocked() {
    for (TTempGrafikDatei& level : TempGrafikDateien) {
        if (level.DateiStream) {
            level.DateiStream->close();
            level.DateiStream.reset();
            QFile::remove(level.DateiName);
        }
    }
}

// ------------------------------------------------------- drawing a range

bool TWaveDatei::ReadGraphicSamples(TWaveGraphicSampleArray& GS, int StartIndex, int ZielIndex,
                                    int64_t StartSample, int64_t ZielSample) {
    // These two early exits leave GS untouched; the later failure exit clears the columns asked
    // for. Positions are in sub-samples, WaveSubSamplesPerSample to a frame. The result is true
    // once at least one column received data.
    if (StartIndex < 0 || GS.empty())
        return false;
    ZielIndex = std::min<int>(ZielIndex, int(GS.size()) - 1);
    if (ZielIndex < StartIndex)
        return false;
    const TWaveFormatEx format = Format();
    const int16_t bound = FWaveDarstellung.load();
    const bool stereo = format.nChannels == 2;
    const int64_t samples = WaveDateiSamples();

    std::lock_guard graphic(CS_GraphicFileAccess);
    auto zeroAll = [&] {
        for (int i = StartIndex; i <= ZielIndex; ++i)
            GS[size_t(i)] = {};
    };
    // Ranges wholly before or after the wave file are refused here. A range that overlaps it
    // partly goes on, and the columns outside stay empty.
    if (!IsOpen() || !WaveInfos.WaveDateiStream || format.nBlockAlign == 0 || StartSample > ZielSample ||
        StartSample >= samples * WaveSubSamplesPerSample || ZielSample <= 0 || samples <= 1) {
        zeroAll();
        return false;
    }
    // Sub-samples per column, divided by the steps between columns rather than their number: a
    // range of 0 to 1000 over columns 0 to 10 gives c = 100, and column 10 starts at 1000. The max
    // avoids a division by zero for a single column, and __int128 keeps the difference from
    // overflowing.
    const int64_t c =
        WaveGrafikRoundDiv(__int128(ZielSample) - StartSample, std::max(1, ZielIndex - StartIndex));
    // The start frame is derived from the column index and not from the previous column, so the
    // rounding to whole frames does not add up across the picture.
    auto columnStart = [&](int i) {
        return WaveGrafikRoundDiv(__int128(StartSample) + __int128(i - StartIndex) * c,
                                  WaveSubSamplesPerSample);
    };
    bool result = false;

    // Peak records serve only columns wider than one record; narrower ones need the samples
    // themselves.
    if (c > int64_t(WaveFramesPerGraphicRecord) * WaveSubSamplesPerSample && WaveInfos.GrafikDateiStream) {
        // From the coarsest level whose records fit the column, else the peak file.
        int64_t perRecord = int64_t(WaveFramesPerGraphicRecord);
        for (int i = 0; i < WaveTempGrafikDateiCount; ++i)
            perRecord *= WaveTempGrafikDateiGroup;
        QFile* source = nullptr;
        // perRecord starts at the frames covered by a record of the coarsest level and shrinks
        // with each level rejected, so it always matches the source chosen and ends at the peak
        // file's own value. A column of 10000 frames rejects level 2 (80000 frames per record) and
        // takes level 1 (4000) if that is open.
        for (int level = WaveTempGrafikDateiCount; level >= 1; --level) {
            if (c >= perRecord * WaveSubSamplesPerSample &&
                TempGrafikDateien[size_t(level - 1)].DateiStream) {
                source = TempGrafikDateien[size_t(level - 1)].DateiStream.get();
                break;
            }
            perRecord /= WaveTempGrafikDateiGroup;
        }
        if (!source)
            source = WaveInfos.GrafikDateiStream.get();
        // Records combined per column. For 10000 frames at 4000 per record, 2.5 rounds to the even
        // 2. The upper limit is the size of buffer, so a column needing more records shows only
        // its first ones.
        const int64_t r = std::clamp<int64_t>(WaveGrafikRoundDiv(c, perRecord * WaveSubSamplesPerSample), 1,
                                              int64_t(WaveFramesPerGraphicRecord));
        TWaveGraphicSample buffer[WaveFramesPerGraphicRecord];
        for (int i = StartIndex; i <= ZielIndex; ++i) {
            const int64_t f = columnStart(i);
            GS[size_t(i)] = {};
            if (f < 0 || f >= samples)
                continue;
            // The division must come first: it picks the record containing f. Frame 10000 at 4000
            // frames per record reads from record 2, which begins at frame 8000.
            const int64_t got = WaveDateiReadAt(*source, f / perRecord * WaveGrafikRecordBytes, buffer,
                                                r * WaveGrafikRecordBytes);
            const int64_t n = std::max<int64_t>(0, got) / WaveGrafikRecordBytes;
            if (n == 0)
                continue;
            TWaveGraphicSample acc = WaveDateiBoundRecord(bound);
            for (int64_t k = 0; k < n; ++k)
                WaveDateiCombine(acc, buffer[k]);
            GS[size_t(i)] = acc;
            result = true;
        }
        return result;
    }

    // From the samples: a column reads one frame more than it spans (two in
    // line mode, so that neighbouring lines join), at most 200.
    const int64_t m =
        std::min<int64_t>(c / WaveSubSamplesPerSample + (bound == 0 ? 1 : 2), WaveFramesPerGraphicRecord);
    // Room for WaveFramesPerGraphicRecord frames of two 16-bit channels, the most that m allows.
    // The reads below count in nBlockAlign bytes, so a frame must not be larger than 4 bytes.
    int16_t frames[WaveFramesPerGraphicRecord * 2];
    QFile& stream = *WaveInfos.WaveDateiStream;
    for (int i = StartIndex; i <= ZielIndex; ++i) {
        const int64_t f = columnStart(i);
        GS[size_t(i)] = {};
        if (f < 0 || f >= samples)
            continue;
        // A column close to the end of the wave file reads only the frames that are left, so
        // whatever follows the sample data is not drawn.
        const int64_t count = std::min(m, samples - f);
        const int64_t got = WaveDateiReadAt(stream, WaveInfos.WaveDataOffset + f * format.nBlockAlign, frames,
                                            count * format.nBlockAlign);
        const int64_t n = std::max<int64_t>(0, got) / format.nBlockAlign;
        if (n == 0)
            continue;
        TWaveGraphicSample acc = WaveDateiBoundRecord(bound);
        WaveDateiScanFrames(frames, n, stereo, acc);
        GS[size_t(i)] = acc;
        result = true;
    }
    return result;
}

// Asks ReadGraphicSamples for a single column over the played stretch. The span is at least one
// frame, so equal or reversed positions still form a valid range.
void TWaveDatei::GetPlayedSamplesMaxValues(int& L, int& R, int FromPos, int ActualPos) {
    TWaveGraphicSampleArray gs(1);
    const int64_t span = std::max<int64_t>(1, int64_t(ActualPos) - FromPos);
    ReadGraphicSamples(gs, 0, 0, int64_t(FromPos) * WaveSubSamplesPerSample,
                       (int64_t(FromPos) + span) * WaveSubSamplesPerSample);
    // The larger swing of the two directions as a positive level: lp = 1200 and lm = -3000 give
    // 3000. The negation is done in int, where -32768 has a positive counterpart. After a failed
    // read the column is empty and both levels are 0, so the return value is not needed.
    L = std::max<int>(gs[0].lp, -int(gs[0].lm));
    R = std::max<int>(gs[0].rp, -int(gs[0].rm));
}

} // namespace marlith
