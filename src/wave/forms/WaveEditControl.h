#pragma once

// The waveform view of one wave file and the editing surface built on it:
// one vertical line per pixel column (mono around one centre line, stereo in
// two lanes), a horizontal zoom (the samples across the width), a first
// visible sample, a vertical zoom and a marked area; the edit control adds
// the locator, mouse dragging of the locator and the area borders with
// automatic scrolling at the edges, a context menu, and delete and silence
// of the marked area. Both follow a scroll and zoom bar and push their range
// (the edit control also its locator and area) into it.

#include "timeline/forms/ScrollZoomBars.h"
#include "wave/WaveDatei_Manager.h"

#include <QColor>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

class QMenu;

namespace marlith {

enum class TVerticalZoomMode : uint8_t { None, Fit_to_Track };

using TWaveNotifyEvent = std::function<void(QObject* Sender)>;

class TWaveViewControl : public TWaveViewBaseControl {
    Q_OBJECT
public:
    explicit TWaveViewControl(QWidget* Parent = nullptr);
    ~TWaveViewControl() override;

    // The file shown; setting it opens the file (empty when that failed) and
    // shows all of it.
    QString DateiName() const { return FDateiName; }
    void SetDateiName(const QString& Value);
    TWaveDatei& WaveDatei() { return *FWaveDatei; }

    int32_t SamplePos_links() const { return FSamplePos_links; }
    void SetSamplePos_links(int32_t Value);
    int32_t SampleBereich() const { return FSampleBereich; }
    void SetSampleBereich(int32_t Value);
    // The first visible position in sub-samples (sample x 10,000).
    int64_t Scroll_SamplePos_links() const { return FScroll_SamplePos_links; }
    int32_t VerticalZoom() const { return FVerticalZoom; }
    void SetVerticalZoom(int32_t Value);
    TVerticalZoomMode VerticalZoomMode() const { return FVerticalZoomMode; }
    void SetVerticalZoomMode(TVerticalZoomMode Value);
    TWaveDarstellung WaveDarstellung() const { return FWaveDatei->WaveDarstellung(); }
    void SetWaveDarstellung(TWaveDarstellung Value);
    void Darstellungsmethode_Umschalten();
    QColor ColorSample() const { return FColorSample; }
    void SetColorSample(const QColor& Value);
    QColor ColorMarkedSample() const { return FColorMarkedSample; }
    void SetColorMarkedSample(const QColor& Value);
    bool Aktualisiere_ScrollZoom = true;

    // The column of a sample (-1 left of the view, at most 32767) and the
    // sample of a column.
    int32_t Sample_to_Pixel(int64_t Sample) const;
    int32_t Pixel_to_Sample(int32_t Pixel) const;
    // The vertical zoom at which full scale fills a lane, and the one at
    // which the loudest cached column does.
    int32_t Calculate_MaxFitZoomFaktor() const;
    int32_t Calculate_DisplayFitZoomFaktor() const;
    // The columns of a sample range are read again and repainted.
    void Neuzeichnen(int64_t StartSample, int64_t ZielSample);

    TScrollZoomBar* ScrollZoomBar() const { return FScrollZoomBar; }
    void SetScrollZoomBar(TScrollZoomBar* Value);
    // Pushes the view's state into the linked bar.
    virtual void UpdateScrollZoomBar();
    // Scrolls by view columns; the columns actually moved.
    virtual int32_t Scrolle(int32_t Pixels);

    // ----- what the bar calls -----
    void ScrollZoomBarAttached() override;
    void ScrollZoomBarChanged() override;
    int32_t ScrollAbsolute(int32_t Pixels) override;
    int32_t ScrollRelative(int32_t Pixels) override;
    bool ExactFirstVisibleSample(double& Sample) const override;

    TWaveNotifyEvent OnVerticalZoomChange, OnPos_linksChange, OnBereichChange;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    // Paints the waveform of the clip's columns (the background is the
    // caller's).
    void PaintWaveform(QPainter& Canvas, const QRect& Clip);
    void DrawGraphicSamples(QPainter& Canvas, int32_t Left, int32_t Right);
    // The sub-sample position of a column.
    int64_t PixelToSubSample(int32_t Pixel) const;
    void Reread() {
        Neu_Lesen = true;
        update();
    }
    void PushBarRange();

    int32_t FSamplePos_links = 0;
    int32_t FSampleBereich = 1;
    int64_t FScroll_SamplePos_links = 0;
    QString FDateiName;
    QColor FColorSample{255, 255, 0};
    QColor FColorMarkedSample{0, 255, 255};
    int32_t FVerticalZoom = 2147483647;
    TVerticalZoomMode FVerticalZoomMode = TVerticalZoomMode::None;
    QPointer<TScrollZoomBar> FScrollZoomBar;
    bool Neu_Lesen = true;
    TWaveGraphicSampleArray GraphicSamples;
    int64_t StartGraphicSample = 0;
    int64_t EndGraphicSample = 0;
    std::recursive_mutex csZeichne;
    int32_t FMarkedSampleStart = 0;
    int32_t FMarkedSampleStop = 0;
    std::unique_ptr<TWaveDatei> FWaveDatei;
};

enum class TWaveEditModus : uint8_t { Idle, Move_Locator, Move_MarkedSampleStart, Move_MarkedSampleStop };

class TWaveEditControl : public TWaveViewControl {
    Q_OBJECT
public:
    explicit TWaveEditControl(QWidget* Parent = nullptr);

    int32_t Locator() const { return FLocator; }
    void SetLocator(int32_t Value);
    int32_t MarkedSampleStart() const override { return FMarkedSampleStart; }
    void SetMarkedSampleStart(int32_t Value);
    int32_t MarkedSampleStop() const override { return FMarkedSampleStop; }
    void SetMarkedSampleStop(int32_t Value);
    bool Hide_Locator() const { return FHide_Locator; }
    void SetHide_Locator(bool Value);
    QColor ColorLocator() const { return FColorLocator; }
    void SetColorLocator(const QColor& Value);
    QColor ColorBereich() const { return FColorBereich; }
    void SetColorBereich(const QColor& Value);
    double ScrollFaktor() const { return FScrollfaktor; }
    void SetScrollFaktor(double Value);
    TWaveEditModus Modus() const { return FModus; }
    QMenu* PopupMenu = nullptr;
    // The next left-button drag from the locator marks a new area.
    bool MarkNewArea = false;

    int32_t Scrolle(int32_t Pixels) override;
    // Scrolls and sets the locator (following the play position).
    int32_t ScrollSetLocator(int32_t Pixels, int32_t NewLocator);
    bool IsSampleInArea(int64_t Sample) const;
    // Delete or silence the area; false when the file could not be written.
    bool DeleteMarkedSamples();
    bool SilentMarkedSamples();
    void UpdateScrollZoomBar() override;

    // ----- what the area bar calls -----
    bool IsWaveEditView() const override { return true; }
    int32_t LocatorSample() const override { return FLocator; }
    void SetMarksFromBar(int32_t ALocator, int32_t Start, int32_t Stop) override;

    TWaveNotifyEvent OnMousemoveLocator, OnMouseMoveLocatorRightClick, OnMoveLocator,
        OnMouseMoveMarkedSampleStart, OnMouseMoveMarkedSampleStop, OnMoveMarkedSampleStart,
        OnMoveMarkedSampleStop;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    enum TMouseKind { MouseMove, LeftPress, RightPress, LeftRelease, RightRelease };
    void HandleMouse(QMouseEvent* Event, TMouseKind Kind);
    // Scrolls while a drag is in an edge zone; the columns scrolled.
    int32_t AutoScroll(int32_t X);
    void RepaintColumns(int32_t From, int32_t To);

    int32_t FLocator = 0;
    QColor FColorLocator{0, 255, 0};
    QColor FColorBereich{128, 128, 128};
    TWaveEditModus FModus = TWaveEditModus::Idle;
    double FScrollfaktor = 0.15;
    bool FHide_Locator = false;
    int32_t LocatorPixel = -1;
};

} // namespace marlith
