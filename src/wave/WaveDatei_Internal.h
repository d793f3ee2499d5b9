#pragma once

// Helpers shared by the translation units of the wave file model.

#include "core/Global_Log.h"
#include "wave/WaveDatei_Manager.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace marlith {

// Tells the operator Line in a box captioned Caption: at once on the main
// thread with no program lock held; otherwise once the locks are given
// back, in one box per caption that names every distinct line told until
// it shows.
void WaveDateiTellOperator(const QString& Caption, const QString& Line);

// Tells the stage hook (SetWaveEditStageProc) that Stage was passed.
void WaveDateiStage(TWaveEditStage Stage, const QString& Name);
// Makes what was written to an open file, and its length, last on disk
// (then FileSynced, or JournalSynced for a journal, is told). False when the
// system reports a failure.
bool WaveDateiSyncData(QFileDevice& File, TWaveEditStage Stage, const QString& Name);
// Makes the names in the folder of FileName last on disk (a file created,
// renamed or removed there); then Stage is told.
void WaveDateiSyncFolder(const QString& FileName, TWaveEditStage Stage);

// One edit of a wave file from FirstFrame (up to EndFrame), kept in the file's journal
// while it runs (see TWaveDatei::BeginEdit): unless Done is set when the
// scope ends, the file is put back as it was.
class TWaveEditScope {
public:
    TWaveEditScope(TWaveDatei& W, int64_t FirstFrame, int64_t EndFrame = -1)
        : Begun(W.BeginEdit(FirstFrame, EndFrame)), FW(W) {}
    ~TWaveEditScope() {
        if (Begun)
            FW.EndEdit(Done);
    }
    TWaveEditScope(const TWaveEditScope&) = delete;
    TWaveEditScope& operator=(const TWaveEditScope&) = delete;
    // False: the journal could not be written and the edit must not start.
    const bool Begun;
    bool Done = false;

private:
    TWaveDatei& FW;
};

inline QString WaveDateiSource() {
    return QString::fromLatin1(WaveDateiLogSource);
}

inline void WaveDateiLog(const QString& Text) {
    GlobalLog(Text, true, false, WaveDateiSource());
}

// Name with its extension (the part from the last "." of the file name)
// replaced by NewExt.
inline QString WaveDateiChangeExt(const QString& Name, const QString& NewExt) {
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return Name.left(dot) + NewExt;
    return Name + NewExt;
}

// Reads up to Count bytes at Pos; the bytes read, -1 when the seek or the
// read fails.
inline int64_t WaveDateiReadAt(QFile& File, int64_t Pos, void* Buffer, int64_t Count) {
    if (Pos < 0 || !File.seek(Pos))
        return -1;
    int64_t done = 0;
    char* p = static_cast<char*>(Buffer);
    while (done < Count) {
        const int64_t got = File.read(p + done, Count - done);
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

inline bool WaveDateiWriteAt(QFile& File, int64_t Pos, const void* Data, int64_t Count) {
    if (Pos < 0 || !File.seek(Pos))
        return false;
    return File.write(static_cast<const char*>(Data), Count) == Count;
}

// Peak record of frames (interleaved when stereo), scanned on top of Acc.
// Eight samples at a time where the processor has SSE2: in a stereo buffer
// the even lanes then hold left and the odd lanes right samples.
inline void WaveDateiScanFrames(const int16_t* Frames, int64_t Count, bool Stereo, TWaveGraphicSample& Acc) {
    int lp = Acc.lp, lm = Acc.lm, rp = Acc.rp, rm = Acc.rm;
    const int64_t samples = Count * (Stereo ? 2 : 1);
    int64_t i = 0;
#ifdef __SSE2__
    if (samples >= 8) {
        const int16_t* p = Frames;
        __m128i hi = Stereo ? _mm_setr_epi16(Acc.lp, Acc.rp, Acc.lp, Acc.rp, Acc.lp, Acc.rp, Acc.lp, Acc.rp)
                            : _mm_set1_epi16(Acc.lp);
        __m128i lo = Stereo ? _mm_setr_epi16(Acc.lm, Acc.rm, Acc.lm, Acc.rm, Acc.lm, Acc.rm, Acc.lm, Acc.rm)
                            : _mm_set1_epi16(Acc.lm);
        for (; i + 8 <= samples; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            hi = _mm_max_epi16(hi, v);
            lo = _mm_min_epi16(lo, v);
        }
        alignas(16) int16_t h[8], l[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
        for (int j = 0; j < 8; ++j) {
            if (Stereo && (j & 1)) {
                rp = std::max<int>(rp, h[j]);
                rm = std::min<int>(rm, l[j]);
            } else {
                lp = std::max<int>(lp, h[j]);
                lm = std::min<int>(lm, l[j]);
            }
        }
    }
#endif
    if (Stereo) {
        for (; i + 1 < samples; i += 2) {
            const int l = Frames[i];
            const int r = Frames[i + 1];
            lp = std::max(lp, l);
            lm = std::min(lm, l);
            rp = std::max(rp, r);
            rm = std::min(rm, r);
        }
    } else {
        for (; i < samples; ++i) {
            const int l = Frames[i];
            lp = std::max(lp, l);
            lm = std::min(lm, l);
        }
        rp = lp;
        rm = lm;
    }
    Acc = {int16_t(lp), int16_t(lm), int16_t(rp), int16_t(rm)};
}

inline TWaveGraphicSample WaveDateiBoundRecord(int16_t Bound) {
    return {int16_t(-Bound), Bound, int16_t(-Bound), Bound};
}

inline void WaveDateiCombine(TWaveGraphicSample& Acc, const TWaveGraphicSample& R) {
    Acc.lp = std::max(Acc.lp, R.lp);
    Acc.lm = std::min(Acc.lm, R.lm);
    Acc.rp = std::max(Acc.rp, R.rp);
    Acc.rm = std::min(Acc.rm, R.rm);
}

} // namespace marlith
