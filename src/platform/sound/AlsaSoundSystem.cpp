#include "platform/sound/SoundDevice.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace marlith {

namespace alsasound_detail {

QString AlsaError(int Code) { return QString::fromLocal8Bit(snd_strerror(Code)); }

snd_pcm_format_t AlsaFormat(const TSoundFormat& f) {
    if (f.IsFloat)
        return SND_PCM_FORMAT_FLOAT_LE;
    switch (f.BitsPerSample) {
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// The speaker layout of the widest channel map a device offers.
TSoundSpeakerConfig SpeakerConfigOfChannels(unsigned Channels, bool HasLfe, bool HasSide) {
    switch (Channels) {
    case 1:
        return sscMono;
    case 2:
        return sscStereo;
    case 4:
        return sscQuad;
    case 5:
        return sscSurround;
    case 6:
        return HasSide ? ssc5Point1Surround : ssc5Point1Back;
    case 8:
        return HasLfe ? ssc7Point1Surround : ssc7Point1Wide;
    default:
        return Channels > 8 ? ssc7Point1Surround : sscDirectOut;
    }
}

// The hardware set-up an output and a capture stream share: interleaved
// frames of the wished format and rate, periods and buffer near the wished
// sizes. False with Error naming the failed step and the reason.
bool SetHardwareParams(snd_pcm_t* Pcm, snd_pcm_hw_params_t* hw, const TSoundFormat& Format, int64_t PeriodFrames,
                       int32_t Periods, QString& Error) {
    int err = snd_pcm_hw_params_any(Pcm, hw);
    auto fail = [&](const char* Step) {
        Error = QStringLiteral("%1: %2").arg(QLatin1String(Step), AlsaError(err));
        return false;
    };
    if (err < 0)
        return fail("hw_params_any");
    if ((err = snd_pcm_hw_params_set_rate_resample(Pcm, hw, 1)) < 0)
        return fail("set_rate_resample");
    if ((err = snd_pcm_hw_params_set_access(Pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail("set_access");
    if ((err = snd_pcm_hw_params_set_format(Pcm, hw, AlsaFormat(Format))) < 0)
        return fail("set_format");
    if ((err = snd_pcm_hw_params_set_channels(Pcm, hw, unsigned(Format.Channels))) < 0)
        return fail("set_channels");
    if ((err = snd_pcm_hw_params_set_rate(Pcm, hw, unsigned(Format.SampleRate), 0)) < 0)
        return fail("set_rate");
    snd_pcm_uframes_t period = snd_pcm_uframes_t(PeriodFrames);
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_period_size_near(Pcm, hw, &period, &dir)) < 0)
        return fail("set_period_size");
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t(PeriodFrames * Periods);
    if ((err = snd_pcm_hw_params_set_buffer_size_near(Pcm, hw, &buffer)) < 0)
        return fail("set_buffer_size");
    if ((err = snd_pcm_hw_params(Pcm, hw)) < 0)
        return fail("hw_params");
    return true;
}

// The PCM handle of an output or a capture stream and the event that breaks
// off its waits. The queue is discarded when the stream ends, never played
// out.
class TAlsaStream {
public:
    explicit TAlsaStream(snd_pcm_t* Pcm) : FPcm(Pcm), FWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~TAlsaStream() {
        snd_pcm_drop(FPcm);
        snd_pcm_close(FPcm);
        if (FWakeFd >= 0)
            close(FWakeFd);
    }
    TAlsaStream(const TAlsaStream&) = delete;
    TAlsaStream& operator=(const TAlsaStream&) = delete;

protected:
    // Wakes a wait on the stream's descriptors.
    void WakeWaits() {
        if (FWakeFd >= 0)
            eventfd_write(FWakeFd, 1);
    }

    snd_pcm_t* FPcm;
    int FWakeFd;
};

class TAlsaOutput final : public TSoundOutput, private TAlsaStream {
public:
    explicit TAlsaOutput(snd_pcm_t* Pcm) : TAlsaStream(Pcm) {}

    bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) override {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        if (!SetHardwareParams(FPcm, hw, Format, PeriodFrames, Periods, Error))
            return false;
        int err = 0;
        auto fail = [&](const char* Step) {
            Error = QStringLiteral("%1: %2").arg(QLatin1String(Step), AlsaError(err));
            return false;
        };
        FCanPause = snd_pcm_hw_params_can_pause(hw) != 0;
        snd_pcm_uframes_t buffer = 0;
        snd_pcm_uframes_t period = 0;
        int dir = 0;
        snd_pcm_hw_params_get_buffer_size(hw, &buffer);
        snd_pcm_hw_params_get_period_size(hw, &period, &dir);
        FBufferFrames = int64_t(buffer);

        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if ((err = snd_pcm_sw_params_current(FPcm, sw)) < 0)
            return fail("sw_params_current");
        snd_pcm_uframes_t boundary = 0;
        snd_pcm_sw_params_get_boundary(sw, &boundary);
        // The player starts the stream itself, as a looping buffer is started.
        snd_pcm_sw_params_set_start_threshold(FPcm, sw, boundary);
        snd_pcm_sw_params_set_stop_threshold(FPcm, sw, buffer);
        snd_pcm_sw_params_set_avail_min(FPcm, sw, period);
        if ((err = snd_pcm_sw_params(FPcm, sw)) < 0)
            return fail("sw_params");
        if ((err = snd_pcm_prepare(FPcm)) < 0)
            return fail("prepare");
        FFormat = Format;
        return true;
    }

    const TSoundFormat& Format() const override { return FFormat; }
    int64_t BufferFrames() const override { return FBufferFrames; }

    TSoundOutputState State() override {
        switch (snd_pcm_state(FPcm)) {
        case SND_PCM_STATE_PREPARED:
            return TSoundOutputState::Prepared;
        case SND_PCM_STATE_RUNNING:
        case SND_PCM_STATE_DRAINING:
            return TSoundOutputState::Running;
        case SND_PCM_STATE_PAUSED:
            return TSoundOutputState::Paused;
        case SND_PCM_STATE_XRUN:
            return TSoundOutputState::XRun;
        case SND_PCM_STATE_SUSPENDED:
            return TSoundOutputState::Suspended;
        case SND_PCM_STATE_DISCONNECTED:
            return TSoundOutputState::Disconnected;
        default:
            return TSoundOutputState::Setup;
        }
    }

    int64_t Avail() override {
        const snd_pcm_sframes_t n = snd_pcm_avail_update(FPcm);
        return n < 0 ? int64_t(n) : std::min<int64_t>(n, FBufferFrames);
    }
    int64_t Delay() override {
        snd_pcm_sframes_t d = 0;
        const int err = snd_pcm_delay(FPcm, &d);
        return err < 0 ? int64_t(err) : std::max<int64_t>(0, d);
    }
    int64_t Write(const void* Data, int64_t Frames) override {
        const snd_pcm_sframes_t n = snd_pcm_writei(FPcm, Data, snd_pcm_uframes_t(Frames));
        return n == -EAGAIN ? 0 : int64_t(n);
    }
    bool Start() override {
        return snd_pcm_start(FPcm) >= 0;
    }
    bool Pause(bool Enable) override {
        if (FCanPause)
            return snd_pcm_pause(FPcm, Enable ? 1 : 0) >= 0;
        return false;
    }
    void Drop() override {
        snd_pcm_drop(FPcm);
        snd_pcm_prepare(FPcm);
    }
    bool Recover() override {
        if (snd_pcm_state(FPcm) == SND_PCM_STATE_SUSPENDED && snd_pcm_resume(FPcm) == 0) {
            snd_pcm_drop(FPcm);
            return snd_pcm_prepare(FPcm) >= 0;
        }
        snd_pcm_drop(FPcm);
        return snd_pcm_prepare(FPcm) >= 0;
    }
    bool WaitForRoom(int64_t Frames, int32_t TimeOutMS) override {
        int64_t avail = Avail();
        if (avail < 0 || avail >= Frames)
            return true;
        const int count = snd_pcm_poll_descriptors_count(FPcm);
        if (count <= 0)
            return false;
        std::vector<pollfd> fds(size_t(count) + 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, TimeOutMS));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            snd_pcm_poll_descriptors(FPcm, fds.data(), unsigned(count));
            fds[size_t(count)] = pollfd{FWakeFd, POLLIN, 0};
            // A stream reports room as soon as one period is free, which can be
            // less than the room asked for. Then only the wake-up is watched,
            // for half the time the missing frames take to play: the output
            // thread neither spins on a stream with some room nor sleeps past the
            // moment the room is there.
            if (avail < Frames && PcmWritable(fds.data(), count)) {
                const int64_t rate = std::max(1, FFormat.SampleRate);
                const int64_t missingMS = (Frames - avail) * 1000 / rate;
                const int ms = int(std::clamp<int64_t>(missingMS / 2, 1, left.count()));
                if (poll(&fds[size_t(count)], 1, ms) > 0) {
                    eventfd_t v = 0;
                    eventfd_read(FWakeFd, &v);
                    return false;
                }
            } else {
                if (poll(fds.data(), nfds_t(fds.size()), int(left.count())) <= 0)
                    return false;
                if (fds[size_t(count)].revents & POLLIN) {
                    eventfd_t v = 0;
                    eventfd_read(FWakeFd, &v);
                    return false;
                }
                unsigned short revents = 0;
                snd_pcm_poll_descriptors_revents(FPcm, fds.data(), unsigned(count), &revents);
                if (revents & (POLLERR | POLLNVAL))
                    return true; // the caller sees the error through Avail()
            }
            avail = Avail();
            if (avail < 0 || avail >= Frames)
                return true;
        }
    }
    void Interrupt() override { WakeWaits(); }

private:
    // Whether the stream's descriptors report it writable right now.
    bool PcmWritable(pollfd* Fds, int Count) {
        if (poll(Fds, nfds_t(Count), 0) <= 0)
            return false;
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(FPcm, Fds, unsigned(Count), &revents);
        return (revents & POLLOUT) != 0 && (revents & (POLLERR | POLLNVAL)) == 0;
    }

    TSoundFormat FFormat;
    int64_t FBufferFrames = 0;
    bool FCanPause = false;
};

// A capture stream: the same hardware set-up as the output, started by the
// recorder, read without waiting.
class TAlsaInput final : public TSoundInput, private TAlsaStream {
public:
    explicit TAlsaInput(snd_pcm_t* Pcm) : TAlsaStream(Pcm) {}

    bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) override {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        if (!SetHardwareParams(FPcm, hw, Format, PeriodFrames, Periods, Error))
            return false;
        int err = 0;
        auto fail = [&](const char* Step) {
            Error = QStringLiteral("%1: %2").arg(QLatin1String(Step), AlsaError(err));
            return false;
        };
        if ((err = snd_pcm_prepare(FPcm)) < 0)
            return fail("prepare");
        FFormat = Format;
        return true;
    }
    const TSoundFormat& Format() const override { return FFormat; }
    bool Start() override {
        if (snd_pcm_state(FPcm) == SND_PCM_STATE_RUNNING)
            return true;
        return snd_pcm_start(FPcm) >= 0;
    }
    void Drop() override {
        snd_pcm_drop(FPcm);
        snd_pcm_prepare(FPcm);
    }
    int64_t Read(void* Data, int64_t Frames) override {
        const snd_pcm_sframes_t n = snd_pcm_readi(FPcm, Data, snd_pcm_uframes_t(Frames));
        return n == -EAGAIN ? 0 : int64_t(n);
    }
    bool Recover() override {
        if (snd_pcm_state(FPcm) == SND_PCM_STATE_SUSPENDED)
            snd_pcm_resume(FPcm);
        snd_pcm_drop(FPcm);
        return snd_pcm_prepare(FPcm) >= 0 && snd_pcm_start(FPcm) >= 0;
    }
    bool WaitForData(int64_t Frames, int32_t TimeOutMS) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, TimeOutMS));
        const int count = snd_pcm_poll_descriptors_count(FPcm);
        if (count <= 0)
            return false;
        std::vector<pollfd> fds(size_t(count) + 1);
        for (;;) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(FPcm);
            if (avail < 0 || avail >= Frames)
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            snd_pcm_poll_descriptors(FPcm, fds.data(), unsigned(count));
            fds[size_t(count)] = pollfd{FWakeFd, POLLIN, 0};
            // The stream wakes at each period; a shorter wait keeps a request
            // for more than one period from sleeping past its data.
            if (poll(fds.data(), nfds_t(fds.size()), int(std::min<int64_t>(left.count(), 20))) < 0)
                return false;
            if (fds[size_t(count)].revents & POLLIN) {
                eventfd_t v = 0;
                eventfd_read(FWakeFd, &v);
                return false;
            }
        }
    }
    void Interrupt() override { WakeWaits(); }

private:
    TSoundFormat FFormat;
};

class TAlsaSoundSystem final : public TSoundSystem {
public:
    QVector<TSoundDeviceDescr> Enumerate() override { return Devices(QLatin1String("Output")); }
    QVector<TSoundDeviceDescr> EnumerateCapture() override { return Devices(QLatin1String("Input")); }

    // The pcm devices of one direction (those without a direction do both).
    QVector<TSoundDeviceDescr> Devices(QLatin1String Direction) {
        QVector<TSoundDeviceDescr> list;
        void** hints = nullptr;
        if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
            return list;
        for (void** h = hints; *h; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            char* desc = snd_device_name_get_hint(*h, "DESC");
            char* ioid = snd_device_name_get_hint(*h, "IOID");
            const bool fits = !ioid || QLatin1String(ioid) == Direction;
            if (name && fits) {
                QString d = desc ? QString::fromLocal8Bit(desc).simplified() : QString::fromLocal8Bit(name);
                list.append({QString::fromLocal8Bit(name), d, QStringLiteral("ALSA")});
            }
            free(name);
            free(desc);
            free(ioid);
        }
        snd_device_name_free_hint(hints);
        return list;
    }

    bool Check(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) override {
        return CheckStream(Device, SND_PCM_STREAM_PLAYBACK, Caps, Error);
    }
    bool CheckCapture(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) override {
        return CheckStream(Device, SND_PCM_STREAM_CAPTURE, Caps, Error);
    }
    std::unique_ptr<TSoundInput> OpenCapture(const TSoundDeviceDescr& Device, QString& Error) override {
        snd_pcm_t* pcm = nullptr;
        const int err =
            snd_pcm_open(&pcm, Device.Name.toLocal8Bit().constData(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (err < 0) {
            Error = QStringLiteral("snd_pcm_open: ") + AlsaError(err);
            return nullptr;
        }
        return std::make_unique<TAlsaInput>(pcm);
    }

    bool CheckStream(const TSoundDeviceDescr& Device, snd_pcm_stream_t Stream, TSoundDeviceCaps& Caps,
                     QString& Error) {
        snd_pcm_t* pcm = nullptr;
        int err = snd_pcm_open(&pcm, Device.Name.toLocal8Bit().constData(), Stream, SND_PCM_NONBLOCK);
        if (err < 0) {
            Error = QStringLiteral("snd_pcm_open: ") + AlsaError(err);
            return false;
        }
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        Caps = TSoundDeviceCaps{};
        if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0) {
            Error = QStringLiteral("hw_params_any: ") + AlsaError(err);
            snd_pcm_close(pcm);
            return false;
        }
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
        Caps.Plays16Bit = snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S16_LE) == 0;
        unsigned rmin = 0, rmax = 0, cmax = 0;
        int dir = 0;
        snd_pcm_hw_params_get_rate_min(hw, &rmin, &dir);
        snd_pcm_hw_params_get_rate_max(hw, &rmax, &dir);
        snd_pcm_hw_params_get_channels_max(hw, &cmax);
        // The player converts any frequency in software; the device's range
        // bounds what it is asked for.
        Caps.MinSecondarySampleRate = int32_t(std::clamp<unsigned>(rmin, 100, 200000));
        Caps.MaxSecondarySampleRate = int32_t(std::clamp<unsigned>(rmax, 100, 200000));
        Caps.ContinuousRate = Caps.MinSecondarySampleRate < Caps.MaxSecondarySampleRate;
        Caps.MaxChannels = int32_t(std::min<unsigned>(cmax, 64));
        Caps.SpeakerConfig = sscStereo;
        if (snd_pcm_chmap_query_t** maps = snd_pcm_query_chmaps(pcm)) {
            unsigned widest = 0;
            bool lfe = false, side = false;
            for (snd_pcm_chmap_query_t** m = maps; *m; ++m) {
                const snd_pcm_chmap_t& map = (*m)->map;
                if (map.channels < widest)
                    continue;
                widest = map.channels;
                lfe = side = false;
                for (unsigned c = 0; c < map.channels; ++c) {
                    lfe = lfe || map.pos[c] == SND_CHMAP_LFE;
                    side = side || map.pos[c] == SND_CHMAP_SL || map.pos[c] == SND_CHMAP_SR;
                }
            }
            snd_pcm_free_chmaps(maps);
            if (widest > 0)
                Caps.SpeakerConfig = SpeakerConfigOfChannels(widest, lfe, side);
        }
        snd_pcm_close(pcm);
        return true;
    }

    std::unique_ptr<TSoundOutput> Open(const TSoundDeviceDescr& Device, QString& Error) override {
        snd_pcm_t* pcm = nullptr;
        const int err =
            snd_pcm_open(&pcm, Device.Name.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            Error = QStringLiteral("snd_pcm_open: ") + AlsaError(err);
            return nullptr;
        }
        return std::make_unique<TAlsaOutput>(pcm);
    }
};

} // namespace alsasound_detail

std::unique_ptr<TSoundSystem> CreateAlsaSoundSystem() { return std::make_unique<alsasound_detail::TAlsaSoundSystem>(); }

} // namespace marlith
