#pragma once

// The level meters: one meter per wave player with a bar per channel that
// falls back smoothly after a peak, a held peak marker and an all-time
// maximum marker that stays until the meter is double-clicked; and the
// strip of four meters "A" to "D" that shows the ones in use. The value
// rules live in ui/AudioSamplePeakData.

#include "ui/AudioSamplePeakData.h"

#include <QFrame>
#include <array>

class QLabel;

namespace marlith {

class TFrame_AudioSamplePeakDataViewer : public QFrame {
    Q_OBJECT
public:
    explicit TFrame_AudioSamplePeakDataViewer(QWidget* Parent = nullptr);
    ~TFrame_AudioSamplePeakDataViewer() override;

    QLabel* Label_Info = nullptr;
    QFrame* Panel_DataView = nullptr;
    QWidget* PaintBox_DataView = nullptr;

    // Feeds one set of peak values (one per channel, 0..1) at the program
    // clock's time; ActualPosition is the timeline position (100-ns units).
    void Ausschlag(const TSample64& PeakSample, int nChannels, int64_t ActualPosition);
    // Feeds silence for the current channel count.
    void Ausschlag_Null();
    // The double-click: clears the levels and maxima, range 1.0.
    void Reset();

    bool Horizontal() const { return FMeter.FHorizontal; }
    void SetHorizontal(bool Value);
    int Indolence() const { return FMeter.Indolence(); }
    void SetIndolence(int Value) { FMeter.SetIndolence(Value); }
    int MaxValueLebensdauer() const { return FMeter.FMaxValueLebensdauer; }
    void SetMaxValueLebensdauer(int Value) { FMeter.FMaxValueLebensdauer = Value; }
    double Bereich() const { return FMeter.FBereich; }
    void SetBereich(double Value);
    double MaxArea() const { return FMeter.FMaxArea; }
    void SetMaxArea(double Value) { FMeter.FMaxArea = Value; }
    double HighArea() const { return FMeter.FHighArea; }
    void SetHighArea(double Value) { FMeter.FHighArea = Value; }
    double LowArea() const { return FMeter.FLowArea; }
    void SetLowArea(double Value) { FMeter.FLowArea = Value; }
    uint32_t ColorLowArea() const { return FMeter.FColorLowArea; }
    void SetColorLowArea(uint32_t Value) { FMeter.FColorLowArea = Value; }
    uint32_t ColorNormalArea() const { return FMeter.FColorNormalArea; }
    void SetColorNormalArea(uint32_t Value) { FMeter.FColorNormalArea = Value; }
    uint32_t ColorHighArea() const { return FMeter.FColorHighArea; }
    void SetColorHighArea(uint32_t Value) { FMeter.FColorHighArea = Value; }
    uint32_t ColorMaxArea() const { return FMeter.FColorMaxArea; }
    void SetColorMaxArea(uint32_t Value) { FMeter.FColorMaxArea = Value; }

    const TAudioSamplePeakMeter& Meter() const { return FMeter; }

    // Marks a change of visibility for the strip (1 = changed).
    int Tag = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Feed(const TAudioSamplePeakMeter::TFeedResult& Result);
    void UpdateHint();
    void PaintDataView();

    TAudioSamplePeakMeter FMeter;
};

class TFrame_MultiAudioSamplePeakDataViewer : public QFrame {
    Q_OBJECT
public:
    explicit TFrame_MultiAudioSamplePeakDataViewer(QWidget* Parent = nullptr);
    ~TFrame_MultiAudioSamplePeakDataViewer() override;

    QFrame* Panel = nullptr;
    TFrame_AudioSamplePeakDataViewer* Frame_AudioSamplePeakDataViewer0 = nullptr;
    TFrame_AudioSamplePeakDataViewer* Frame_AudioSamplePeakDataViewer1 = nullptr;
    TFrame_AudioSamplePeakDataViewer* Frame_AudioSamplePeakDataViewer2 = nullptr;
    TFrame_AudioSamplePeakDataViewer* Frame_AudioSamplePeakDataViewer3 = nullptr;

    // Meter 0..3 (players A..D); none for other indexes.
    TFrame_AudioSamplePeakDataViewer* GetViewer(int Index) const;
    // Shows or hides a meter when its visibility differs and marks it changed.
    void UpdateViewerVisibility(int Index, bool Visible);
    // The strip shows when a meter does; changed meters re-share the width.
    void UpdateVisibility();
    // The shown meters share the client width equally.
    void FrameResize();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::array<TFrame_AudioSamplePeakDataViewer*, 4> FViewers{};
};

} // namespace marlith
