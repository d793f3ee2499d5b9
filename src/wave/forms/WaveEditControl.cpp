#include "wave/forms/WaveEditControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Rounds to the nearest integer, halves to even.
int64_t RoundEven(double V) {
    return int64_t(std::nearbyint(V));
}

const QColor WaveSilver(192, 192, 192);

} // namespace

// ----------------------------------------------------------------- the view

TWaveViewControl::TWaveViewControl(QWidget* Parent)
    : TWaveViewBaseControl(Parent), FWaveDatei(std::make_unique<TWaveDatei>(GlobalWaveDateiManager.load())) {
    // Every paint covers its whole clip area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    SetVerticalZoomMode(TVerticalZoomMode::Fit_to_Track);
}

TWaveViewControl::~TWaveViewControl() {
    if (FScrollZoomBar)
        FScrollZoomBar->SetWaveViewControl(nullptr);
}

void TWaveViewControl::SetDateiName(const QString& Value) {
    FWaveDatei->SetWaveDateiName(Value);
    FDateiName = FWaveDatei->IsOpen() ? FWaveDatei->WaveDateiName() : QString();
    SetSampleBereich(int32_t(std::min<int64_t>(FWaveDatei->WaveDateiSamples(), INT32_MAX)));
    UpdateScrollZoomBar();
    Reread();
}

namespace {
int32_t SamplesOf(TWaveDatei& W) {
    return int32_t(std::clamp<int64_t>(W.WaveDateiSamples(), 0, INT32_MAX));
}
} // namespace

void TWaveViewControl::SetSamplePos_links(int32_t Value) {
    const int32_t samples = SamplesOf(*FWaveDatei);
    Value = std::max(0, std::min(Value, samples - FSampleBereich));
    if (Value == FSamplePos_links && FScroll_SamplePos_links == int64_t(Value) * WaveSubSamplesPerSample)
        return;
    const bool changed = Value != FSamplePos_links;
    FSamplePos_links = Value;
    FScroll_SamplePos_links = int64_t(Value) * WaveSubSamplesPerSample;
    Reread();
    if (!changed)
        return;
    UpdateScrollZoomBar();
    if (OnPos_linksChange)
        OnPos_linksChange(this);
}

void TWaveViewControl::SetSampleBereich(int32_t Value) {
    const int32_t samples = SamplesOf(*FWaveDatei);
    Value = std::max(10, std::min(Value, samples));
    if (Value == FSampleBereich)
        return;
    FSampleBereich = Value;
    if (int64_t(FSamplePos_links) + Value > samples) {
        FSamplePos_links = std::max(0, samples - Value);
        FScroll_SamplePos_links = int64_t(FSamplePos_links) * WaveSubSamplesPerSample;
    }
    Reread();
    UpdateScrollZoomBar();
    if (OnBereichChange)
        OnBereichChange(this);
}

void TWaveViewControl::SetVerticalZoom(int32_t Value) {
    Value = std::clamp(Value, 1, 32767);
    if (Value == FVerticalZoom)
        return;
    FVerticalZoom = Value;
    update();
    if (OnVerticalZoomChange)
        OnVerticalZoomChange(this);
}

void TWaveViewControl::SetVerticalZoomMode(TVerticalZoomMode Value) {
    FVerticalZoomMode = Value;
    if (Value == TVerticalZoomMode::Fit_to_Track)
        SetVerticalZoom(Calculate_MaxFitZoomFaktor());
}

void TWaveViewControl::SetWaveDarstellung(TWaveDarstellung Value) {
    FWaveDatei->SetWaveDarstellung(Value);
    Reread();
}

void TWaveViewControl::Darstellungsmethode_Umschalten() {
    SetWaveDarstellung(WaveDarstellung() == Balken ? Linie : Balken);
}

void TWaveViewControl::SetColorSample(const QColor& Value) {
    FColorSample = Value;
    update();
}

void TWaveViewControl::SetColorMarkedSample(const QColor& Value) {
    FColorMarkedSample = Value;
    update();
}

int32_t TWaveViewControl::Sample_to_Pixel(int64_t Sample) const {
    if (FSampleBereich <= 0)
        return 0;
    double f = (double(Sample) * WaveSubSamplesPerSample - double(FScroll_SamplePos_links)) / FSampleBereich /
               WaveSubSamplesPerSample;
    f = std::clamp(f, -32767.0, 32767.0);
    const int64_t x = std::min<int64_t>(RoundEven(width() * f), 32767);
    return int32_t(std::max<int64_t>(x, -1));
}

int64_t TWaveViewControl::PixelToSubSample(int32_t Pixel) const {
    const int w = std::max(1, width());
    return RoundEven(double(FScroll_SamplePos_links) +
                     double(FSampleBereich) * (double(Pixel) / w) * WaveSubSamplesPerSample);
}

int32_t TWaveViewControl::Pixel_to_Sample(int32_t Pixel) const {
    const int w = std::max(1, width());
    return int32_t(RoundEven((double(FScroll_SamplePos_links) +
                              double(FSampleBereich) * (double(Pixel) / w) * WaveSubSamplesPerSample) /
                             WaveSubSamplesPerSample));
}

int32_t TWaveViewControl::Calculate_MaxFitZoomFaktor() const {
    const int32_t lane = std::max(4, height()) / (FWaveDatei->IsStereo() ? 4 : 2);
    return 32767 / std::max(1, lane);
}

int32_t TWaveViewControl::Calculate_DisplayFitZoomFaktor() const {
    int32_t loudest = 0;
    const int64_t last = std::min<int64_t>(int64_t(GraphicSamples.size()) - 1, width());
    const bool stereo = FWaveDatei->IsStereo();
    for (int64_t i = 0; i <= last; ++i) {
        const TWaveGraphicSample& r = GraphicSamples[size_t(i)];
        loudest = std::max({loudest, std::abs(int32_t(r.lp)), std::abs(int32_t(r.lm))});
        if (stereo)
            loudest = std::max({loudest, std::abs(int32_t(r.rp)), std::abs(int32_t(r.rm))});
    }
    const int32_t lane = height() / (stereo ? 4 : 2);
    return loudest / std::max(1, lane);
}

void TWaveViewControl::Neuzeichnen(int64_t StartSample, int64_t ZielSample) {
    std::lock_guard lock(csZeichne);
    const int32_t from = Sample_to_Pixel(std::max<int64_t>(StartSample, FSamplePos_links)) - 1;
    const int32_t to =
        Sample_to_Pixel(std::min<int64_t>(int64_t(FSamplePos_links) + FSampleBereich, ZielSample));
    Neu_Lesen = true;
    if (to < 0 || from > width() || to < from)
        return;
    const QRect r(from, 0, to - from + 1, height());
    if (QThread::currentThread() == thread())
        update(r);
    else
        QMetaObject::invokeMethod(
            this, [this, r] { update(r); }, Qt::QueuedConnection);
}

void TWaveViewControl::SetScrollZoomBar(TScrollZoomBar* Value) {
    if (Value == FScrollZoomBar)
        return;
    if (FScrollZoomBar)
        FScrollZoomBar->SetWaveViewControl(nullptr);
    FScrollZoomBar = Value;
    if (Value) {
        Value->SetWaveViewControl(this);
        PushBarRange();
    }
}

void TWaveViewControl::PushBarRange() {
    if (!FScrollZoomBar)
        return;
    TScrollZoomBarRange& r = FScrollZoomBar->Range();
    const bool was = r.Aktualisiere_WaveView;
    r.Aktualisiere_WaveView = false;
    r.SetMin(0);
    r.SetMax(std::max(1, SamplesOf(*FWaveDatei)));
    r.SetPositionBereich(FSamplePos_links, FSampleBereich);
    r.Aktualisiere_WaveView = was;
}

void TWaveViewControl::UpdateScrollZoomBar() {
    if (Aktualisiere_ScrollZoom)
        PushBarRange();
}

void TWaveViewControl::ScrollZoomBarAttached() {
    PushBarRange();
}

void TWaveViewControl::ScrollZoomBarChanged() {
    if (!FScrollZoomBar)
        return;
    Aktualisiere_ScrollZoom = false;
    TScrollZoomBarRange& r = FScrollZoomBar->Range();
    const bool was = r.Aktualisiere_WaveView;
    r.Aktualisiere_WaveView = false;
    r.SetMin(0);
    r.SetMax(std::max(1, SamplesOf(*FWaveDatei)));
    r.Aktualisiere_WaveView = was;
    const int32_t pos = int32_t(std::clamp<int64_t>(r.Position(), 0, INT32_MAX));
    // The position again after the width: a zoom into the end of the file
    // would otherwise be held back by the old width.
    SetSamplePos_links(pos);
    SetSampleBereich(int32_t(std::clamp<int64_t>(r.Bereich(), 0, INT32_MAX)));
    SetSamplePos_links(pos);
    Aktualisiere_ScrollZoom = true;
}

int32_t TWaveViewControl::ScrollAbsolute(int32_t Pixels) {
    const int32_t moved = Scrolle(Pixels);
    PushBarRange();
    return moved;
}

int32_t TWaveViewControl::ScrollRelative(int32_t Pixels) {
    return ScrollAbsolute(Pixels);
}

bool TWaveViewControl::ExactFirstVisibleSample(double& Sample) const {
    Sample = double(FScroll_SamplePos_links) / WaveSubSamplesPerSample;
    return true;
}

int32_t TWaveViewControl::Scrolle(int32_t Pixels) {
    std::lock_guard lock(csZeichne);
    const int w = width();
    if (w <= 0 || FSampleBereich <= 0)
        return 0;
    const int64_t d = std::max<int64_t>(1, RoundEven(double(FSampleBereich) / w * WaveSubSamplesPerSample));
    const int64_t P = FScroll_SamplePos_links;
    const int64_t last =
        std::max<int64_t>(0, int64_t(SamplesOf(*FWaveDatei)) - FSampleBereich) * WaveSubSamplesPerSample;
    const int64_t N = std::clamp<int64_t>(int64_t(Pixels) * d + P, 0, last);
    const int32_t m = int32_t(RoundEven(double(N - P) / double(d)));
    FScroll_SamplePos_links = N;
    const int32_t pos = int32_t(RoundEven(double(N) / WaveSubSamplesPerSample));
    const bool changed = pos != FSamplePos_links;
    FSamplePos_links = pos;
    if (FScrollZoomBar)
        FScrollZoomBar->update();
    UpdateScrollZoomBar();
    // Kept columns move with the view.
    if (m > 0 && m < int32_t(GraphicSamples.size()))
        std::rotate(GraphicSamples.begin(), GraphicSamples.begin() + m, GraphicSamples.end());
    else if (m < 0 && -m < int32_t(GraphicSamples.size()))
        std::rotate(GraphicSamples.rbegin(), GraphicSamples.rbegin() - m, GraphicSamples.rend());
    Neu_Lesen = true;
    if (N != P)
        update();
    if (changed && OnPos_linksChange)
        OnPos_linksChange(this);
    return m;
}

void TWaveViewControl::resizeEvent(QResizeEvent* Event) {
    TWaveViewBaseControl::resizeEvent(Event);
    if (FVerticalZoomMode == TVerticalZoomMode::Fit_to_Track)
        SetVerticalZoom(Calculate_MaxFitZoomFaktor());
    Neu_Lesen = true;
}

void TWaveViewControl::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::ActivationChange)
        Neu_Lesen = true;
    TWaveViewBaseControl::changeEvent(Event);
}

void TWaveViewControl::paintEvent(QPaintEvent* Event) {
    QPainter g(this);
    g.fillRect(Event->rect(), Qt::black);
    PaintWaveform(g, Event->rect());
}

void TWaveViewControl::PaintWaveform(QPainter& Canvas, const QRect& Clip) {
    std::lock_guard lock(csZeichne);
    const int32_t left = std::max(0, Clip.left());
    const int32_t right = std::min(Clip.right(), width() - 1);
    if (right < left)
        return;
    // One entry more than the columns: entry i covers the positions of
    // columns i to i + 1.
    if (GraphicSamples.size() < size_t(right) + 2) {
        GraphicSamples.assign(size_t(right) + 2, TWaveGraphicSample{});
        Neu_Lesen = true;
    }
    const int64_t from = PixelToSubSample(left);
    const int64_t to = PixelToSubSample(right + 1);
    if (Neu_Lesen || from != StartGraphicSample || to != EndGraphicSample) {
        Neu_Lesen = false;
        StartGraphicSample = from;
        EndGraphicSample = to;
        FWaveDatei->ReadGraphicSamples(GraphicSamples, left, right + 1, from, to);
    }
    DrawGraphicSamples(Canvas, left, right);
}

void TWaveViewControl::DrawGraphicSamples(QPainter& Canvas, int32_t Left, int32_t Right) {
    const int32_t h = height();
    const int32_t zoom = std::max(1, FVerticalZoom);
    const bool stereo = FWaveDatei->IsStereo();
    int32_t areaFrom = 1, areaTo = 0; // no area
    if (FMarkedSampleStart != FMarkedSampleStop) {
        areaFrom = std::min(Sample_to_Pixel(FMarkedSampleStart), Right);
        areaTo = std::min(Sample_to_Pixel(FMarkedSampleStop), Right);
    }
    Canvas.setPen(WaveSilver);
    const int32_t q = h / 4;
    if (stereo) {
        Canvas.drawLine(Left, q, Right, q);
        Canvas.drawLine(Left, h / 2, Right, h / 2);
        Canvas.drawLine(Left, h - q, Right, h - q);
    } else {
        Canvas.drawLine(Left, h / 2, Right, h / 2);
    }
    for (int32_t x = Left; x <= Right && size_t(x) < GraphicSamples.size(); ++x) {
        const TWaveGraphicSample& r = GraphicSamples[size_t(x)];
        Canvas.setPen(x >= areaFrom && x <= areaTo ? FColorMarkedSample : FColorSample);
        if (stereo) {
            Canvas.drawLine(x, q - r.lp / zoom, x, q - r.lm / zoom + 1);
            Canvas.drawLine(x, (h - q) - r.rp / zoom, x, (h - q) - r.rm / zoom + 1);
        } else {
            Canvas.drawLine(x, h / 2 - r.lp / zoom, x, h / 2 - r.lm / zoom + 1);
        }
    }
}

// --------------------------------------------------------- the edit control

TWaveEditControl::TWaveEditControl(QWidget* Parent) : TWaveViewControl(Parent) {}

void TWaveEditControl::RepaintColumns(int32_t From, int32_t To) {
    if (To < From)
        std::swap(From, To);
    update(QRect(From, 0, To - From + 1, height()));
}

void TWaveEditControl::SetLocator(int32_t Value) {
    Value = std::clamp(Value, 0, SamplesOf(*FWaveDatei));
    if (Value == FLocator)
        return;
    FLocator = Value;
    if (!FHide_Locator) {
        const int32_t px = Sample_to_Pixel(Value);
        if (px != LocatorPixel) {
            RepaintColumns(LocatorPixel - 1, LocatorPixel + 1);
            RepaintColumns(px, px);
            LocatorPixel = px;
        }
    }
    UpdateScrollZoomBar();
    if (OnMoveLocator)
        OnMoveLocator(this);
}

void TWaveEditControl::SetMarkedSampleStart(int32_t Value) {
    Value = std::clamp(Value, 0, SamplesOf(*FWaveDatei));
    if (Value == FMarkedSampleStart)
        return;
    const int32_t old = FMarkedSampleStart;
    if (FMarkedSampleStop < Value) {
        RepaintColumns(Sample_to_Pixel(FMarkedSampleStop) - 1, Sample_to_Pixel(Value) + 1);
        FMarkedSampleStop = Value;
    }
    FMarkedSampleStart = Value;
    RepaintColumns(Sample_to_Pixel(old) - 1, Sample_to_Pixel(Value) + 1);
    UpdateScrollZoomBar();
    if (OnMoveMarkedSampleStart)
        OnMoveMarkedSampleStart(this);
}

void TWaveEditControl::SetMarkedSampleStop(int32_t Value) {
    Value = std::clamp(Value, 0, SamplesOf(*FWaveDatei));
    if (Value == FMarkedSampleStop)
        return;
    const int32_t old = FMarkedSampleStop;
    if (FMarkedSampleStart > Value) {
        RepaintColumns(Sample_to_Pixel(Value) - 1, Sample_to_Pixel(FMarkedSampleStart) + 1);
        FMarkedSampleStart = Value;
    }
    FMarkedSampleStop = Value;
    RepaintColumns(Sample_to_Pixel(old) - 1, Sample_to_Pixel(Value) + 1);
    UpdateScrollZoomBar();
    if (OnMoveMarkedSampleStop)
        OnMoveMarkedSampleStop(this);
}

void TWaveEditControl::SetHide_Locator(bool Value) {
    if (Value == FHide_Locator)
        return;
    FHide_Locator = Value;
    const int32_t px = Sample_to_Pixel(FLocator);
    LocatorPixel = px;
    RepaintColumns(px - 1, px + 1);
}

void TWaveEditControl::SetColorLocator(const QColor& Value) {
    FColorLocator = Value;
    update();
}

void TWaveEditControl::SetColorBereich(const QColor& Value) {
    FColorBereich = Value;
    update();
}

void TWaveEditControl::SetScrollFaktor(double Value) {
    FScrollfaktor = std::clamp(Value, 0.01, 0.49);
}

int32_t TWaveEditControl::Scrolle(int32_t Pixels) {
    // The whole view is painted again, so the locator is drawn at its new
    // column only.
    const int32_t moved = TWaveViewControl::Scrolle(Pixels);
    LocatorPixel = Sample_to_Pixel(FLocator);
    return moved;
}

int32_t TWaveEditControl::ScrollSetLocator(int32_t Pixels, int32_t NewLocator) {
    const int32_t moved = Scrolle(Pixels);
    SetLocator(NewLocator);
    return moved;
}

bool TWaveEditControl::IsSampleInArea(int64_t Sample) const {
    return FMarkedSampleStart != FMarkedSampleStop && FMarkedSampleStart <= Sample &&
           Sample <= FMarkedSampleStop;
}

bool TWaveEditControl::DeleteMarkedSamples() {
    const int32_t start = FMarkedSampleStart;
    const int64_t count = int64_t(FMarkedSampleStop) - start;
    if (count > 0 && FWaveDatei->DeleteSamples(start, count) != count) {
        // The area stays marked; the view shows what the file holds.
        Reread();
        return false;
    }
    SetMarkedSampleStop(start);
    SetLocator(start);
    // Clamps the view to the shorter file.
    SetSampleBereich(FSampleBereich + 1);
    Reread();
    return true;
}

bool TWaveEditControl::SilentMarkedSamples() {
    const bool ok = FWaveDatei->SilentSamples(FMarkedSampleStart, FMarkedSampleStop);
    Neuzeichnen(FMarkedSampleStart, FMarkedSampleStop);
    update();
    return ok;
}

void TWaveEditControl::UpdateScrollZoomBar() {
    TWaveViewControl::UpdateScrollZoomBar();
    if (!Aktualisiere_ScrollZoom)
        return;
    if (auto* bar = qobject_cast<TScrollZoomBereichBar*>(FScrollZoomBar.data())) {
        TScrollZoomBereichBarRange& r = bar->Range();
        const bool was = r.Aktualisiere_WaveView;
        r.Aktualisiere_WaveView = false;
        r.SetLocator(FLocator);
        r.SetAreaStart(FMarkedSampleStart);
        r.SetAreaStop(FMarkedSampleStop);
        r.Aktualisiere_WaveView = was;
    }
}

void TWaveEditControl::SetMarksFromBar(int32_t ALocator, int32_t Start, int32_t Stop) {
    const bool was = Aktualisiere_ScrollZoom;
    Aktualisiere_ScrollZoom = false;
    SetLocator(ALocator);
    SetMarkedSampleStart(Start);
    SetMarkedSampleStop(Stop);
    Aktualisiere_ScrollZoom = was;
}

void TWaveEditControl::paintEvent(QPaintEvent* Event) {
    QPainter g(this);
    const QRect clip = Event->rect();
    const int32_t w = width(), h = height();
    if (FMarkedSampleStart == FMarkedSampleStop) {
        g.fillRect(clip, Qt::black);
    } else {
        const int32_t a = Sample_to_Pixel(FMarkedSampleStart);
        int32_t b = Sample_to_Pixel(FMarkedSampleStop);
        if (a == b)
            ++b;
        g.fillRect(QRect(0, 0, std::max(0, a), h).intersected(clip), Qt::black);
        g.fillRect(QRect(a, 0, std::max(0, b - a), h).intersected(clip), FColorBereich);
        g.fillRect(QRect(b, 0, std::max(0, w - b), h).intersected(clip), Qt::black);
    }
    PaintWaveform(g, clip);
    if (!FHide_Locator) {
        const int32_t px = Sample_to_Pixel(FLocator);
        LocatorPixel = px;
        if (px >= 0 && px <= w) {
            g.setPen(FColorLocator);
            g.drawLine(px, 0, px, h);
        }
    }
}

void TWaveEditControl::mousePressEvent(QMouseEvent* Event) {
    TWaveViewControl::mousePressEvent(Event);
    if (Event->button() == Qt::LeftButton)
        HandleMouse(Event, LeftPress);
    else if (Event->button() == Qt::RightButton)
        HandleMouse(Event, RightPress);
}

void TWaveEditControl::mouseReleaseEvent(QMouseEvent* Event) {
    TWaveViewControl::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton)
        HandleMouse(Event, LeftRelease);
    else if (Event->button() == Qt::RightButton)
        HandleMouse(Event, RightRelease);
}

void TWaveEditControl::mouseMoveEvent(QMouseEvent* Event) {
    TWaveViewControl::mouseMoveEvent(Event);
    HandleMouse(Event, MouseMove);
}

int32_t TWaveEditControl::AutoScroll(int32_t X) {
    const int32_t w = width();
    const int32_t z = int32_t(RoundEven(w * FScrollfaktor));
    int32_t edge;
    if (X < z && FSamplePos_links > 0)
        edge = z;
    else if (X > w - z && int64_t(FSamplePos_links) + FSampleBereich < FWaveDatei->WaveDateiSamples())
        edge = w - z;
    else
        return 0;
    const int32_t moved = Scrolle(X - edge);
    if (moved != 0 && isVisible())
        QCursor::setPos(mapToGlobal(QPoint(X - moved, mapFromGlobal(QCursor::pos()).y())));
    return moved;
}

void TWaveEditControl::HandleMouse(QMouseEvent* Event, TMouseKind Kind) {
    int32_t x = int32_t(Event->position().x());
    const bool left = Event->buttons() & Qt::LeftButton;
    const bool right = Event->buttons() & Qt::RightButton;
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    if (FModus == TWaveEditModus::Idle) {
        const bool area = FMarkedSampleStart != FMarkedSampleStop;
        const int32_t sx = Sample_to_Pixel(FMarkedSampleStart);
        const int32_t ex = Sample_to_Pixel(FMarkedSampleStop);
        const int32_t lx = Sample_to_Pixel(FLocator);
        Qt::CursorShape cursor = Qt::ArrowCursor;
        if (area && x >= sx - 3 && x <= sx) {
            cursor = Qt::SizeHorCursor;
            if (left || right) {
                // The drag starts exactly on the border.
                x = sx;
                FModus = TWaveEditModus::Move_MarkedSampleStart;
            }
        } else if (area && x >= ex - 1 && x <= ex + 3) {
            cursor = Qt::SizeHorCursor;
            if (left || right) {
                x = ex;
                FModus = TWaveEditModus::Move_MarkedSampleStop;
            }
        } else if (!area && right) {
            // A right-button drag marks a new area from the press column.
            const int32_t v = Pixel_to_Sample(x);
            SetMarkedSampleStart(v);
            SetMarkedSampleStop(v);
            FModus = TWaveEditModus::Move_MarkedSampleStart;
        } else {
            if (std::abs(x - lx) <= 2 && !MarkNewArea)
                cursor = Qt::SizeHorCursor;
            if (left)
                FModus = TWaveEditModus::Move_Locator;
        }
        setCursor(cursor);
    }
    if (left || right || ctrl) {
        switch (FModus) {
        case TWaveEditModus::Move_Locator: {
            if (Kind == RightPress && left) {
                if (OnMouseMoveLocatorRightClick)
                    OnMouseMoveLocatorRightClick(this);
                break;
            }
            SetLocator(Pixel_to_Sample(x));
            AutoScroll(x);
            if ((Kind == MouseMove || Kind == LeftPress) && left && !right && OnMousemoveLocator)
                OnMousemoveLocator(this);
            if (left && (ctrl || MarkNewArea)) {
                // A Ctrl-drag from the locator marks a new area.
                MarkNewArea = false;
                const int32_t v = Pixel_to_Sample(x);
                SetMarkedSampleStart(v);
                SetMarkedSampleStop(v);
                FModus = TWaveEditModus::Move_MarkedSampleStart;
            }
            break;
        }
        case TWaveEditModus::Move_MarkedSampleStop: {
            const int32_t v = Pixel_to_Sample(x);
            if (v < FMarkedSampleStart) {
                SetMarkedSampleStop(FMarkedSampleStart);
                FModus = TWaveEditModus::Move_MarkedSampleStart;
            } else {
                SetMarkedSampleStop(v);
            }
            AutoScroll(x);
            if (OnMouseMoveMarkedSampleStop)
                OnMouseMoveMarkedSampleStop(this);
            break;
        }
        case TWaveEditModus::Move_MarkedSampleStart: {
            const int32_t v = Pixel_to_Sample(x);
            if (v > FMarkedSampleStop) {
                SetMarkedSampleStart(FMarkedSampleStop);
                FModus = TWaveEditModus::Move_MarkedSampleStop;
            } else {
                SetMarkedSampleStart(v);
            }
            AutoScroll(x);
            if (OnMouseMoveMarkedSampleStart)
                OnMouseMoveMarkedSampleStart(this);
            break;
        }
        case TWaveEditModus::Idle:
            break;
        }
    }
    if (Kind == RightRelease && !left && PopupMenu &&
        (FModus == TWaveEditModus::Idle || FMarkedSampleStart == FMarkedSampleStop))
        PopupMenu->popup(mapToGlobal(Event->position().toPoint()));
    if (!left && !right && FModus != TWaveEditModus::Idle) {
        setCursor(Qt::ArrowCursor);
        FModus = TWaveEditModus::Idle;
    }
}

} // namespace marlith
