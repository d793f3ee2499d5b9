#include "support/SinkRecording.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>

#include <sys/prctl.h>

namespace marlith::test {

TStereoFrames FramesFrom16Bit(const char* Data, qsizetype Bytes) {
    TStereoFrames f(size_t(Bytes / 4));
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t c = 0; c < 2; ++c) {
            int16_t v;
            std::memcpy(&v, Data + i * 4 + c * 2, 2);
            f[i][c] = float(v) / 32768.0f;
        }
    return f;
}

TStereoFrames ReadWav16(const QString& Path) {
    QFile in(Path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = in.readAll();
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        uint32_t size;
        std::memcpy(&size, all.constData() + at + 4, 4);
        if (all.mid(at, 4) == "data")
            return FramesFrom16Bit(all.constData() + at + 8, all.size() - at - 8);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

namespace {

// The recording's value at the fractional frame Pos (linear between frames).
float SinkFrameAt(const TStereoFrames& Rec, double Pos, size_t c) {
    const auto i = int64_t(std::floor(Pos));
    if (i < 0 || i + 1 >= int64_t(Rec.size()))
        return 0.0f;
    const double t = Pos - double(i);
    return float((1 - t) * Rec[size_t(i)][c] + t * Rec[size_t(i + 1)][c]);
}

} // namespace

double RmsDifference(const TStereoFrames& Rec, const TStereoFrames& Mix, double Lag, size_t From, size_t To) {
    double sum = 0.0;
    for (size_t n = From; n < To; ++n)
        for (size_t c = 0; c < 2; ++c) {
            const double d = SinkFrameAt(Rec, double(n) + Lag, c) - Mix[n][c];
            sum += d * d;
        }
    return std::sqrt(sum / double(2 * (To - From)));
}

std::vector<double> WanderingTone(double Seconds, double CentreHz, double DeviationHz, double Amplitude, uint32_t Seed) {
    std::mt19937 random(Seed);
    std::uniform_real_distribution<double> aim(-1.0, 1.0);
    constexpr int64_t KnotFrames = SinkRate / 100;
    const auto frames = int64_t(Seconds * SinkRate);
    std::vector<double> knots(size_t(frames / KnotFrames + 2));
    for (double& k : knots)
        k = aim(random);
    std::vector<double> samples(size_t(std::max<int64_t>(frames, 0)));
    double phase = 0.0;
    for (int64_t f = 0; f < frames; ++f) {
        // The pitch goes straight from one aim to the next.
        const double t = double(f % KnotFrames) / KnotFrames;
        const size_t k = size_t(f / KnotFrames);
        const double hz = CentreHz + DeviationHz * ((1 - t) * knots[k] + t * knots[k + 1]);
        samples[size_t(f)] = Amplitude * std::sin(phase);
        phase = std::fmod(phase + 2 * M_PI * hz / SinkRate, 2 * M_PI);
    }
    return samples;
}

double Loudness(const TStereoFrames& Frames, size_t From, size_t To) {
    To = std::min(To, Frames.size());
    if (From >= To)
        return 0.0;
    double sum = 0.0;
    for (size_t n = From; n < To; ++n)
        sum += double(Frames[n][0]) * Frames[n][0] + double(Frames[n][1]) * Frames[n][1];
    return std::sqrt(sum / double(2 * (To - From)));
}

namespace {

// The lag nearest to Guess (within Reach frames) where Rec matches Mix's
// frames [A, B) within an RMS of Matching, with the RMS difference there; a
// fraction of a frame is found around the best whole frame. The nearest, not
// the best: steady tones match again a whole number of periods away. Lags
// within 16 frames of Besides are passed over (to ask whether a stretch
// matches at a second place). Lags that leave the recording are skipped; no
// match gives an RMS of 1e300.
std::pair<double, double> NearestMatchingLag(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t A, size_t B,
                                             double Guess, int64_t Reach, double Matching,
                                             double Besides = std::nan("")) {
    auto fits = [&](int64_t L) { return L + int64_t(A) >= 1 && L + int64_t(B) + 2 < int64_t(Rec.size()); };
    // Whole frames on every fourth frame first, with room for the fraction
    // of a frame the sink's resampling may add.
    const double limit = 4.0 * Matching * Matching * 2.0 * double((B - A + 3) / 4);
    auto sumAt = [&](int64_t L) {
        double sum = 0.0;
        for (size_t n = A; n < B && sum < limit; n += 4) {
            const auto& r = Rec[size_t(L + int64_t(n))];
            const double d0 = r[0] - Mix[n][0], d1 = r[1] - Mix[n][1];
            sum += d0 * d0 + d1 * d1;
        }
        return sum;
    };
    const int64_t g = int64_t(std::lround(Guess));
    for (int64_t d = 0; d <= Reach; ++d)
        for (int side = d == 0 ? 1 : 0; side < 2; ++side) {
            const int64_t l = side == 0 ? g - d : g + d;
            if (std::abs(double(l) - Besides) <= 16.0 || !fits(l) || sumAt(l) >= limit)
                continue;
            double lag = double(l), rms = 1e300;
            for (int k = -32; k <= 32; ++k) {
                const double at = double(l) + k / 16.0;
                if (!fits(int64_t(std::floor(at))) || !fits(int64_t(std::ceil(at))))
                    continue;
                const double r = RmsDifference(Rec, Mix, at, A, B);
                if (r < rms) {
                    rms = r;
                    lag = at;
                }
            }
            if (rms < Matching)
                return {lag, rms};
        }
    return {Guess, 1e300};
}

// Whether the recording over the mix's frames [A, B) holds the mix at the
// lag Before or After but for a short run of silence: the sound server
// missed a cycle or two of the stream and the sink or the recorder got
// silence instead (seen: 40 ms). Every frame matches at one of the lags or
// is silent, but for the few where the sink's resampler rings at the
// silence's edges; the frames that do not match lie within 300 ms.
bool IsDropout(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t A, size_t B, double Before, double After) {
    constexpr float Close = 0.02f, Silent = 1.0f / 4096;
    constexpr size_t LongestDropout = SinkRate * 3 / 10, Ringing = 128;
    size_t differFrom = 0, differTo = 0, rough = 0, silent = 0;
    for (size_t n = A; n < B; ++n) {
        bool matches = false, quiet = true;
        for (const double lag : {Before, After}) {
            bool here = true;
            for (size_t c = 0; c < 2; ++c) {
                const float r = SinkFrameAt(Rec, double(n) + lag, c);
                here = here && std::abs(r - Mix[n][c]) < Close;
                quiet = quiet && std::abs(r) < Silent;
            }
            matches = matches || here;
        }
        if (matches)
            continue;
        if (differTo == 0)
            differFrom = n;
        differTo = n + 1;
        if (quiet)
            ++silent;
        else if (++rough > Ringing)
            return false;
    }
    return silent > 0 && differTo - differFrom <= LongestDropout;
}

} // namespace

namespace {

constexpr size_t Stretch = 2205;     // 50 ms
constexpr double Matching = 0.01;    // RMS of full scale
constexpr int64_t SlipReach = 17640; // 400 ms either way: the longest gaps seen are 300 ms

// One stretch of the mix followed in a recording.
struct TPiece {
    size_t A;
    double Lag;
    bool Matches;
    // Matches at a lag more than 16 frames from the stretch before.
    bool Moved = false;
};

// A recording followed stretch by stretch over the mix's frames [From, To);
// Sum and MatchedFrames add up the squared difference of the matching ones.
struct TFollowed {
    std::vector<TPiece> Pieces;
    double Sum = 0.0;
    size_t MatchedFrames = 0;
    int32_t Slips = 0;
};

// The discrete Fourier transform of Data in place, its size a power of two
// (Inverse: the inverse transform without the division by the size).
void Fourier(std::vector<std::complex<double>>& Data, bool Inverse) {
    const size_t n = Data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(Data[i], Data[j]);
    }
    // Each root of unity computed on its own, not by repeated products
    // that would lose precision over a long transform.
    std::vector<std::complex<double>> roots(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        roots[k] = std::polar(1.0, (Inverse ? 2.0 : -2.0) * M_PI * double(k) / double(n));
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2, stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> u = Data[i + k], v = Data[i + k + half] * roots[k * stride];
                Data[i + k] = u + v;
                Data[i + k + half] = u - v;
            }
    }
}

// For the lags Lowest, Lowest + 1, ... (Count of them): the sum over every
// other frame n of the mix's [From, To) of Rec[n + lag] * Mix[n], both
// channels; frames outside the recording count as silence. By Fourier
// transform: the direct sums cost the length of the range for each lag.
// The channels go in as the real and imaginary parts: the real part of
// Rec * conj(Mix) is the sum of both channels' products.
std::vector<double> CrossCorrelation(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To,
                                     int64_t Lowest, size_t Count) {
    const size_t length = To - From, needed = length + Count;
    size_t n = 1;
    while (n < needed)
        n <<= 1;
    std::vector<std::complex<double>> rec(n), mix(n);
    for (size_t t = 0; t < needed; ++t) {
        const int64_t at = int64_t(From) + Lowest + int64_t(t);
        if (at >= 0 && at < int64_t(Rec.size()))
            rec[t] = {Rec[size_t(at)][0], Rec[size_t(at)][1]};
    }
    for (size_t j = 0; j < length; j += 2)
        mix[j] = {Mix[From + j][0], Mix[From + j][1]};
    Fourier(rec, false);
    Fourier(mix, false);
    for (size_t k = 0; k < n; ++k)
        rec[k] *= std::conj(mix[k]);
    Fourier(rec, true);
    std::vector<double> sums(Count);
    for (size_t d = 0; d < Count; ++d)
        sums[d] = rec[d].real() / double(n);
    return sums;
}

TFollowed FollowRecording(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To) {
    TFollowed followed;
    // The loudness of 10-ms steps of the recording against the mix's gives
    // the lag roughly.
    constexpr size_t Step = 441;
    auto envelope = [](const TStereoFrames& f) {
        std::vector<double> e(f.size() / Step);
        for (size_t i = 0; i < e.size(); ++i)
            e[i] = Loudness(f, i * Step, (i + 1) * Step);
        return e;
    };
    const std::vector<double> recEnvelope = envelope(Rec), mixEnvelope = envelope(Mix);
    const int64_t firstE = -int64_t(From / Step);
    std::vector<double> envelopeSums;
    int64_t coarse = 0;
    double closest = 1e300;
    for (int64_t e = firstE; e + int64_t(To / Step) < int64_t(recEnvelope.size()); ++e) {
        double sum = 0.0;
        for (size_t i = From / Step; i < To / Step; ++i) {
            const double d = recEnvelope[size_t(int64_t(i) + e)] - mixEnvelope[i];
            sum += d * d;
        }
        envelopeSums.push_back(sum);
        if (sum < closest) {
            closest = sum;
            coarse = e * int64_t(Step);
        }
    }
    // The envelope tells the lag only where the compared range holds a
    // change of loudness. Over a steady sound (a tone the range holds from
    // end to end) it is flat, and every lag that keeps the range within the
    // recorded sound fits it about as well: those within four steps at the
    // mix's mean loudness of the closest are as likely as it.
    double meanLoudness = 0.0;
    for (size_t i = From / Step; i < To / Step; ++i)
        meanLoudness += mixEnvelope[i];
    meanLoudness /= double(std::max<size_t>(1, To / Step - From / Step));
    int64_t widestFrom = coarse, widestTo = coarse;
    for (size_t k = 0; k < envelopeSums.size(); ++k)
        if (envelopeSums[k] <= closest + 4 * meanLoudness * meanLoudness) {
            widestFrom = std::min(widestFrom, (firstE + int64_t(k)) * int64_t(Step));
            widestTo = std::max(widestTo, (firstE + int64_t(k)) * int64_t(Step));
        }

    // Exactly by cross-correlation over the whole range around it (every
    // other frame of the mix): near the closest envelope's lag, or anywhere
    // the envelope fits as well where the correlation is clearly higher (a
    // sound that differs from itself at other lags; a steady tone that
    // matches itself whole periods away keeps the lag near the envelope's).
    const int64_t lowest = widestFrom - 2 * int64_t(Step);
    const std::vector<double> correlation =
        CrossCorrelation(Rec, Mix, From, To, lowest, size_t(widestTo - widestFrom + 4 * int64_t(Step) + 1));
    auto bestWithin = [&](int64_t Low, int64_t High, int64_t& At) {
        double best = -1e300;
        for (int64_t l = Low; l <= High; ++l) {
            if (l + int64_t(From) < 0 || l + int64_t(To) >= int64_t(Rec.size()))
                continue;
            const double sum = correlation[size_t(l - lowest)];
            if (sum > best) {
                best = sum;
                At = l;
            }
        }
        return best;
    };
    int64_t fine = coarse, anywhere = coarse;
    const double nearBest = bestWithin(coarse - 2 * int64_t(Step), coarse + 2 * int64_t(Step), fine);
    const double anywhereBest = bestWithin(lowest, widestTo + 2 * int64_t(Step), anywhere);
    if (anywhereBest > nearBest + 0.25 * std::abs(nearBest))
        fine = anywhere;

    // Then stretch by stretch: at the lag of the stretch before, or where
    // that does not match, at the nearest lag that does. A stretch that
    // matches at a lag more than 16 frames away (a gap, not the resampler's
    // drift) moves the lag only when it matches nowhere else within reach:
    // content that repeats (a steady tone) would otherwise
    // carry the lag whole periods away after a gap, and every stretch after
    // it would differ from the mix.
    std::vector<TPiece>& pieces = followed.Pieces;
    double lag = double(fine);
    double& sum = followed.Sum;
    size_t& matchedFrames = followed.MatchedFrames;
    for (size_t a = From; a + Stretch <= To; a += Stretch) {
        const size_t b = a + Stretch;
        if (Loudness(Mix, a, b) < Matching) {
            // Silence in the mix tells no lag: it matches quiet at the lag
            // of the stretch before.
            const double r = RmsDifference(Rec, Mix, lag, a, b);
            if (r < Matching) {
                sum += r * r * double(Stretch);
                matchedFrames += Stretch;
            }
            pieces.push_back({a, lag, r < Matching});
            continue;
        }
        const std::pair<double, double> at = NearestMatchingLag(Rec, Mix, a, b, lag, SlipReach, Matching);
        bool matches = at.second < Matching;
        if (matches && std::abs(at.first - lag) > 16.0 &&
            NearestMatchingLag(Rec, Mix, a, b, lag, SlipReach, Matching, at.first).second < Matching)
            matches = false;
        const bool moved = matches && !pieces.empty() && std::abs(at.first - lag) > 16.0;
        if (matches) {
            if (std::abs(at.first - lag) > 0.75 && !pieces.empty())
                ++followed.Slips;
            lag = at.first;
            sum += at.second * at.second * double(Stretch);
            matchedFrames += Stretch;
        }
        pieces.push_back({a, matches ? at.first : lag, matches, moved});
    }
    return followed;
}

// A recording is aligned with its mix several times over (under several
// reports of the server, with a witness and without), and following it is
// most of the work: the last few followings are kept, found again by the
// frames they followed.
uint64_t FramesHash(const TStereoFrames& Frames) {
    uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(Frames.size());
    for (const auto& f : Frames) {
        static_assert(sizeof f == sizeof(uint64_t));
        uint64_t bits;
        std::memcpy(&bits, f.data(), sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    return h;
}

TFollowed FollowRecordingOnce(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To) {
    struct TKept {
        uint64_t Rec, Mix;
        size_t RecSize, MixSize, From, To;
        TFollowed Followed;
    };
    thread_local std::vector<TKept> kept;
    const uint64_t rec = FramesHash(Rec), mix = FramesHash(Mix);
    for (const TKept& k : kept)
        if (k.Rec == rec && k.Mix == mix && k.RecSize == Rec.size() && k.MixSize == Mix.size() && k.From == From &&
            k.To == To)
            return k.Followed;
    if (kept.size() >= 4)
        kept.erase(kept.begin());
    kept.push_back({rec, mix, Rec.size(), Mix.size(), From, To, FollowRecording(Rec, Mix, From, To)});
    return kept.back().Followed;
}

} // namespace

TSinkAlignment AlignRecording(const TStereoFrames& Rec, const TStereoFrames& Mix, size_t From, size_t To,
                              const TServerGaps& ServerGaps, const TStereoFrames& Witness) {
    TSinkAlignment result;
    if (To > Mix.size() || From >= To)
        return result;
    const TFollowed followed = FollowRecordingOnce(Rec, Mix, From, To);
    const std::vector<TPiece>& pieces = followed.Pieces;
    result.Slips = followed.Slips;
    // The witness, where there is one, followed the same way.
    const std::vector<TPiece> witnessed =
        Witness.empty() ? std::vector<TPiece>() : FollowRecordingOnce(Witness, Mix, From, To).Pieces;
    // Whether the witness holds the mix's stretches [I, J] whole, at one lag
    // (within the resampler's drift): the sink played them, and what the
    // recording lacks there its own recorder lost.
    auto witnessHolds = [&](size_t I, size_t J) {
        if (witnessed.size() != pieces.size())
            return false;
        for (size_t k = I; k <= J; ++k)
            if (!witnessed[k].Matches || (k > I && witnessed[k].Moved))
                return false;
        return true;
    };
    // Whether the server reported a gap near the recorded frames [A, B).
    auto serverGapNear = [&](double A, double B) {
        return std::any_of(ServerGaps.begin(), ServerGaps.end(), [&](const TServerGap& g) {
            return g.From - ServerGapReach <= B && g.To + ServerGapReach >= A;
        });
    };
    auto mismatch = [&](size_t I, size_t J) {
        result.Mismatches += int32_t(J - I);
        if (result.FirstMismatch < 0) {
            result.FirstMismatch = int64_t(pieces[I].A);
            result.FirstMismatchEnd = int64_t(pieces[J - 1].A + Stretch);
            result.LagBeforeMismatch = I > 0 ? pieces[I - 1].Lag : pieces[I].Lag;
            result.LagAfterMismatch = J < pieces.size() ? pieces[J].Lag : pieces[J - 1].Lag;
        }
    };
    // A stretch that matches nowhere is a slip's when the server reported a
    // gap there and the matching stretches on both sides lie at different
    // lags (at most two stretches per slip and those the frames lost hold,
    // more where the server reported trouble all along).
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].Matches) {
            // A stretch found whole at another lag: the recording lost or
            // repeated frames between it and the stretch before.
            if (pieces[i].Moved &&
                !serverGapNear(double(pieces[i - 1].A) + pieces[i - 1].Lag,
                               double(pieces[i].A + Stretch) + pieces[i].Lag) &&
                !witnessHolds(i - 1, i))
                mismatch(i, i + 1);
            continue;
        }
        size_t j = i;
        while (j < pieces.size() && !pieces[j].Matches)
            ++j;
        // Where the recording lost frames, the mix's stretches played in
        // them are not in the recording at all: one more per stretch lost.
        const double lost = i > 0 && j < pieces.size() ? pieces[i - 1].Lag - pieces[j].Lag : 0.0;
        const size_t spoilt = 2 + (lost > 0 ? size_t(std::ceil(lost / double(Stretch))) : 0);
        // A move by whole cycles of the server is the server's own: the
        // stretches around it may be spoilt for longer (the recorder
        // catching up after its thread ran late).
        const double moved = i > 0 && j < pieces.size() ? std::abs(pieces[j].Lag - pieces[i - 1].Lag) : 0.0;
        const double cycles = std::round(moved / SinkCycleFrames);
        const bool wholeCycles = cycles >= 1 && std::abs(moved - cycles * SinkCycleFrames) <= 3.0;
        const size_t allowed = wholeCycles ? std::max(spoilt, size_t(SlipReach) / Stretch) : spoilt;
        const bool between = i > 0 && j < pieces.size();
        if (i == 0 && j == pieces.size()) {
            mismatch(i, j);
            break;
        }
        const double before = i > 0 ? pieces[i - 1].Lag : pieces[j].Lag;
        const double after = j < pieces.size() ? pieces[j].Lag : pieces[i - 1].Lag;
        const bool reported =
            serverGapNear(double(pieces[i].A) + before, double(pieces[j - 1].A + Stretch) + after);
        // Longer runs, and those at the ends of the range, only where the
        // server reported trouble all along.
        bool reportedAll = reported;
        for (size_t k = i; reportedAll && k < j; ++k)
            reportedAll = serverGapNear(double(pieces[k].A) + std::min(before, after),
                                        double(pieces[k].A + Stretch) + std::max(before, after));
        const bool slip = between && reported && (j - i <= allowed || reportedAll) && moved > 0.75;
        const bool dropout = between && reported && !slip &&
                             IsDropout(Rec, Mix, pieces[i].A, pieces[j - 1].A + Stretch, before, after);
        if (!slip && !dropout && !(!between && reportedAll) &&
            !witnessHolds(i > 0 ? i - 1 : i, j < pieces.size() ? j : j - 1))
            mismatch(i, j);
        i = j;
    }
    if (pieces.empty() || followed.MatchedFrames == 0)
        return result;
    result.Lag = pieces.front().Lag;
    result.EndLag = pieces.back().Lag;
    result.Rms = std::sqrt(followed.Sum / double(followed.MatchedFrames));
    result.Covered = result.Lag + double(From) >= 0 && result.EndLag + double(To) + 1 < double(Rec.size());
    return result;
}

TServerGaps ServerGapsFromProfile(const QByteArray& Log, int RecorderBlock, double RecordedFrames) {
    // pw-profiler's columns: four of the driver, eight per follower.
    constexpr int DriverColumns = 4, FollowerColumns = 8, StatusColumn = 6, Finished = 3;
    struct TCycle {
        double Frames; // the recorder's share of the cycle
        bool Sure;     // the recorder finished it
        bool Late;
    };
    std::vector<TCycle> cycles;
    for (const QByteArray& line : Log.split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() < DriverColumns)
            continue;
        const double period = columns[0].toDouble(), end = columns[1].toDouble(),
                     quantum = columns[3].toDouble();
        if (quantum <= 0)
            continue;
        // The profiler writes a cycle that started or ended more than 1.3
        // quanta late with both at 1.4 quanta.
        bool late = period > 1.3 * quantum || end > 1.3 * quantum, recorded = false, sure = false;
        for (qsizetype at = DriverColumns; at + StatusColumn < columns.size(); at += FollowerColumns) {
            const QByteArray status = columns[at + StatusColumn].trimmed();
            if (status.isEmpty())
                continue; // the follower had no part in this cycle
            const bool finished = status.toInt() == Finished;
            late = late || !finished;
            if ((at - DriverColumns) / FollowerColumns == RecorderBlock) {
                recorded = true;
                sure = finished;
            }
        }
        cycles.push_back({recorded ? quantum * SinkRate / 1e6 : 0.0, sure, late});
    }
    double allSure = 0, allPerhaps = 0;
    for (const TCycle& c : cycles)
        (c.Sure ? allSure : allPerhaps) += c.Frames;
    TServerGaps gaps;
    // The recorder's frames before the cycle: those of cycles it surely
    // finished, and as many more as it may have.
    double surely = 0, perhaps = 0;
    for (const TCycle& c : cycles) {
        if (c.Late) {
            TServerGap g{surely, surely + perhaps + c.Frames};
            if (RecordedFrames >= 0) {
                // The frames after the cycle end the recording: it started
                // no later than the surely recorded ones after it leave
                // room for, and no earlier than all that may have been.
                const double sureAfter = allSure - surely - (c.Sure ? c.Frames : 0.0);
                const double perhapsAfter = allPerhaps - perhaps - (c.Sure ? 0.0 : c.Frames);
                const TServerGap bounded{
                    std::max(g.From, RecordedFrames - c.Frames - sureAfter - perhapsAfter),
                    std::min(g.To, RecordedFrames - sureAfter)};
                // A recording that does not fit the profile is placed by
                // the profile alone.
                if (bounded.From <= bounded.To)
                    g = bounded;
            }
            gaps.push_back(g);
        }
        (c.Sure ? surely : perhaps) += c.Frames;
    }
    return gaps;
}

QString RecorderEndFault(bool RanUntilStopped, QProcess::ExitStatus Status, int Code, const QByteArray& Said) {
    QString said;
    for (const QByteArray& line : Said.split('\n'))
        if (line.trimmed().startsWith("error"))
            said += QLatin1Char(' ') + QString::fromUtf8(line.trimmed());
    if (!RanUntilStopped)
        return QStringLiteral("pw-record had ended before it was stopped (status %1):").arg(Code) + said;
    if (Status != QProcess::NormalExit)
        return QStringLiteral("pw-record was killed by the signal that should have stopped it") + said;
    if (Code != 0 && Code != 1)
        return QStringLiteral("pw-record ended on SIGTERM with status %1:").arg(Code) + said;
    if (!said.isEmpty())
        return QStringLiteral("pw-record said:") + said;
    return {};
}

TSinkRecorder::~TSinkRecorder() {
    for (QProcess* p : {&FRecorder, &FWitness, &FProfiler})
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
}

QString TSinkRecorder::Program() {
    return QStandardPaths::findExecutable(QStringLiteral("pw-record"));
}

bool TSinkRecorder::Start(const QString& File, QString& Error) {
    // In a run whose tests take test service slots, other tests run beside
    // this one; a recording is only checked alone (marlith_tests_alone).
    if (qEnvironmentVariableIsSet("CTEST_RESOURCE_GROUP_COUNT") && !qEnvironmentVariableIsSet("MARLITH_TEST_ALONE")) {
        Error = QStringLiteral("this test records the sink while other tests run beside it: "
                               "name it in its folder's marlith_tests_alone");
        return false;
    }
    // A test process that dies (an abort, a crash) runs no destructor: its
    // recorders would live on, filling the disk and keeping the test
    // runner's output pipe open until the test's time-out. The kernel ends
    // them with us.
    for (QProcess* p : {&FRecorder, &FWitness, &FProfiler})
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    FFile = File;
    FServerGaps.clear();
    FWitnessFrames.clear();
    // The profiler first, so that it sees the recorder's first cycle; it
    // leaves its plot scripts in its working folder, the recording's.
    const QString profiler = QStandardPaths::findExecutable(QStringLiteral("pw-profiler"));
    if (profiler.isEmpty()) {
        Error = QStringLiteral("pw-profiler is not installed: the sound server's gaps cannot be told");
        return false;
    }
    FProfiler.setWorkingDirectory(QFileInfo(File).absolutePath());
    FProfiler.setProcessChannelMode(QProcess::MergedChannels);
    FProfilerSaid.clear();
    // Its messages go to its standard output, which it buffers in a pipe:
    // stdbuf makes it write each line as it says it.
    FProfiler.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), profiler, QStringLiteral("-o"),
                                               File + QStringLiteral(".profile")});
    const bool attached =
        FProfiler.waitForStarted(5000) && WaitFor(
                                              [&] {
                                                  FProfiler.waitForReadyRead(20);
                                                  FProfilerSaid += FProfiler.readAll();
                                                  return FProfilerSaid.contains("Attaching to Profiler");
                                              },
                                              10000);
    if (!attached) {
        Error = QStringLiteral("pw-profiler did not attach to the sound server's profiler: ") +
                QString::fromUtf8(FProfilerSaid + FProfiler.readAll()) + FProfiler.errorString();
        return false;
    }
    // A node name of its own: the profile tells this recorder from others
    // on the same server.
    static std::atomic<int> recorders{0};
    FNodeName =
        QStringLiteral("marlith-recorder-%1-%2").arg(QCoreApplication::applicationPid()).arg(++recorders);
    auto record = [&](QProcess& Recorder, const QString& Node, const QString& Into) {
        Recorder.start(Program(),
                       {QStringLiteral("--target"), FSink, QStringLiteral("-P"),
                        QStringLiteral("{ stream.capture.sink=true node.name=%1 }").arg(Node),
                        QStringLiteral("--rate"), QString::number(SinkRate), QStringLiteral("--channels"),
                        QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("s16"), Into});
        if (!Recorder.waitForStarted(5000)) {
            Error = QStringLiteral("pw-record did not start");
            return false;
        }
        // Recording once the file grows past its header.
        if (!WaitFor([&] { return QFile(Into).size() > 4096; }, 10000)) {
            Error = QStringLiteral("pw-record records nothing");
            return false;
        }
        return true;
    };
    return record(FWitness, FNodeName + QStringLiteral("-witness"), File + QStringLiteral(".witness.wav")) &&
           record(FRecorder, FNodeName, File);
}

TStereoFrames TSinkRecorder::Stop(QString& Error) {
    auto fault = [&](const QString& What) {
        if (Error.isEmpty())
            Error = What;
    };
    for (QProcess* p : {&FRecorder, &FWitness, &FProfiler}) {
        const bool running = p->state() == QProcess::Running;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            fault((p == &FProfiler ? QStringLiteral("pw-profiler") : QStringLiteral("pw-record")) +
                  QStringLiteral(" did not end on SIGTERM"));
            p->kill();
            p->waitForFinished(5000);
        } else if (p == &FProfiler) {
            if (!running || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                fault(QStringLiteral("pw-profiler did not end on SIGTERM with status 0 (%1 before it was stopped, "
                                     "status %2)")
                          .arg(running ? QStringLiteral("running") : QStringLiteral("ended"))
                          .arg(p->exitCode()));
        } else {
            const QString what = RecorderEndFault(running, p->exitStatus(), p->exitCode(), p->readAllStandardError());
            if (!what.isEmpty())
                fault((p == &FWitness ? QStringLiteral("the witness: ") : QString()) + what);
        }
    }
    // The profiler names each follower once, as it first sees it; its
    // columns follow in that order.
    FProfilerSaid += FProfiler.readAll();
    const QString said = QString::fromUtf8(FProfilerSaid);
    static const QRegularExpression follower(QStringLiteral("logging follower \\d+ \\(\"([^\"]*)\"\\)"));
    int block = -1, n = 0;
    for (auto m = follower.globalMatch(said); m.hasNext(); ++n)
        if (m.next().captured(1) == FNodeName && block < 0)
            block = n;
    TStereoFrames recording = ReadWav16(FFile);
    FWitnessFrames = ReadWav16(FFile + QStringLiteral(".witness.wav"));
    QFile profile(FFile + QStringLiteral(".profile"));
    if (block < 0 || !profile.open(QIODevice::ReadOnly)) {
        if (Error.isEmpty())
            Error = QStringLiteral("the sound server's profile holds no cycle of the recorder");
    } else {
        FServerGaps = ServerGapsFromProfile(profile.readAll(), block, double(recording.size()));
    }
    return recording;
}

} // namespace marlith::test
