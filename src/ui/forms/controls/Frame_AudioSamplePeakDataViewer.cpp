#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/controls/ControlPaint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace marlith {

namespace {

// The media manager's position text in the program's time format,
// shortened; h:mm:ss.zzz while no manager exists.
QString PeakViewerPositionText(int64_t Position) {
    if (TGlobalMediaManager* manager = GlobalMediaManager())
        return manager->PositionToTimeStr(Position, true);
    return MSToTimeStr_HMSZ(RefTimeToMS(Position));
}

} // namespace

TFrame_AudioSamplePeakDataViewer::TFrame_AudioSamplePeakDataViewer(QWidget* Parent) : QFrame(Parent) {
    setObjectName(QStringLiteral("Frame_AudioSamplePeakDataViewer"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Label_Info = new QLabel(this);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel_DataView = new QFrame(this);
    Panel_DataView->setObjectName(QStringLiteral("Panel_DataView"));
    Panel_DataView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel_DataView->setLineWidth(1);
    auto* panelLayout = new QHBoxLayout(Panel_DataView);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    PaintBox_DataView = new QWidget(Panel_DataView);
    PaintBox_DataView->setObjectName(QStringLiteral("PaintBox_DataView"));
    panelLayout->addWidget(PaintBox_DataView);
    layout->addWidget(Label_Info, 0, Qt::AlignVCenter);
    layout->addWidget(Panel_DataView, 1);
    PaintBox_DataView->installEventFilter(this);
    Panel_DataView->installEventFilter(this);
    UpdateHint();
}

TFrame_AudioSamplePeakDataViewer::~TFrame_AudioSamplePeakDataViewer() = default;

void TFrame_AudioSamplePeakDataViewer::SetHorizontal(bool Value) {
    FMeter.FHorizontal = Value;
    PaintBox_DataView->update();
}

void TFrame_AudioSamplePeakDataViewer::SetBereich(double Value) {
    if (Value > 0) {
        FMeter.FBereich = Value;
        PaintBox_DataView->update();
    }
}

void TFrame_AudioSamplePeakDataViewer::Feed(const TAudioSamplePeakMeter::TFeedResult& Result) {
    if (Result.Invalidate)
        PaintBox_DataView->update();
    if (Result.HintChanged)
        UpdateHint();
}

void TFrame_AudioSamplePeakDataViewer::Ausschlag(const TSample64& PeakSample, int nChannels,
                                                 int64_t ActualPosition) {
    Feed(FMeter.Ausschlag(PeakSample, nChannels, ActualPosition, ProgramClockMS()));
}

void TFrame_AudioSamplePeakDataViewer::Ausschlag_Null() {
    Feed(FMeter.Ausschlag_Null(ProgramClockMS()));
}

void TFrame_AudioSamplePeakDataViewer::Reset() {
    FMeter.Reset();
    UpdateHint();
    PaintBox_DataView->update();
}

void TFrame_AudioSamplePeakDataViewer::UpdateHint() {
    Panel_DataView->setToolTip(FMeter.HintText(&PeakViewerPositionText));
}

bool TFrame_AudioSamplePeakDataViewer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick &&
        (Watched == PaintBox_DataView || Watched == Panel_DataView)) {
        Reset();
        return true;
    }
    if (Event->type() == QEvent::Paint && Watched == PaintBox_DataView) {
        PaintDataView();
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TFrame_AudioSamplePeakDataViewer::PaintDataView() {
    const int n = FMeter.FChannels;
    if (n <= 0)
        return;
    const int w = PaintBox_DataView->width();
    const int h = PaintBox_DataView->height();
    FMeter.ComputePixels(w, h);
    if (!FMeter.FHorizontal || w <= 0 || h <= 0)
        return; // only horizontal meters are drawn
    QPainter p(PaintBox_DataView);
    auto markX = [&](double Level) { return std::clamp(int(Level / FMeter.FBereich * w), 0, w - 1); };
    auto marks = [&](int Y) {
        p.fillRect(markX(FMeter.FMaxArea), Y, 1, 2, QColorOfTColor(FMeter.FColorMaxArea));
        p.fillRect(markX(FMeter.FHighArea), Y, 1, 2, QColorOfTColor(FMeter.FColorHighArea));
    };
    marks(0);
    const int row = h / n;
    for (int i = 0; i < n; ++i) {
        const int top = i * row;
        if (FMeter.FPixel[i] > 0)
            p.fillRect(0, top, FMeter.FPixel[i], row,
                       QColorOfTColor(FMeter.ColorOfLevel(FMeter.FPeakSample[i])));
        if (FMeter.FPixelMax[i] > 1)
            p.fillRect(FMeter.FPixelMax[i] - 1, top, 1, row, QColorOfTColor(FMeter.FColorMax[i]));
        if (FMeter.FPixelMaxAlltime[i] > 2)
            p.fillRect(FMeter.FPixelMaxAlltime[i] - 2, top, 2, row,
                       QColorOfTColor(FMeter.FColorMaxAlltime[i]));
    }
    marks(h - 2);
}

// ---- TFrame_MultiAudioSamplePeakDataViewer --------------------------------------

TFrame_MultiAudioSamplePeakDataViewer::TFrame_MultiAudioSamplePeakDataViewer(QWidget* Parent)
    : QFrame(Parent) {
    setObjectName(QStringLiteral("Frame_MultiAudioSamplePeakDataViewer"));
    setFixedHeight(81);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColorOfTColor(SystemColor(COLOR_BTNFACE)));
    setPalette(pal);
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    static const char* const Letters[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        auto* viewer = new TFrame_AudioSamplePeakDataViewer(Panel);
        viewer->setObjectName(QStringLiteral("Frame_AudioSamplePeakDataViewer%1").arg(i));
        viewer->Label_Info->setText(QString::fromLatin1(Letters[i]));
        viewer->Label_Info->setToolTip(QStringLiteral("Waveplayer[%1]").arg(QLatin1String(Letters[i])));
        FViewers[size_t(i)] = viewer;
    }
    Frame_AudioSamplePeakDataViewer0 = FViewers[0];
    Frame_AudioSamplePeakDataViewer1 = FViewers[1];
    Frame_AudioSamplePeakDataViewer2 = FViewers[2];
    Frame_AudioSamplePeakDataViewer3 = FViewers[3];
    FrameResize();
}

TFrame_MultiAudioSamplePeakDataViewer::~TFrame_MultiAudioSamplePeakDataViewer() = default;

TFrame_AudioSamplePeakDataViewer* TFrame_MultiAudioSamplePeakDataViewer::GetViewer(int Index) const {
    return Index >= 0 && Index < 4 ? FViewers[size_t(Index)] : nullptr;
}

void TFrame_MultiAudioSamplePeakDataViewer::UpdateViewerVisibility(int Index, bool Visible) {
    TFrame_AudioSamplePeakDataViewer* viewer = GetViewer(Index);
    if (!viewer || viewer->isHidden() != Visible)
        return;
    viewer->setVisible(Visible);
    viewer->Tag = 1;
}

void TFrame_MultiAudioSamplePeakDataViewer::UpdateVisibility() {
    bool anyVisible = false;
    bool anyChanged = false;
    for (TFrame_AudioSamplePeakDataViewer* viewer : FViewers) {
        anyVisible = anyVisible || !viewer->isHidden();
        anyChanged = anyChanged || viewer->Tag != 0;
    }
    if (anyChanged) {
        for (TFrame_AudioSamplePeakDataViewer* viewer : FViewers)
            viewer->Tag = 0;
        FrameResize();
    }
    if (isHidden() == anyVisible) {
        setVisible(anyVisible);
        if (QWidget* parent = parentWidget())
            parent->update();
    }
}

void TFrame_MultiAudioSamplePeakDataViewer::FrameResize() {
    Panel->setGeometry(contentsRect());
    int count = 0;
    for (TFrame_AudioSamplePeakDataViewer* viewer : FViewers)
        count += viewer->isHidden() ? 0 : 1;
    if (count == 0)
        return;
    const int w = Panel->width() / count;
    int x = 0;
    for (TFrame_AudioSamplePeakDataViewer* viewer : FViewers) {
        if (viewer->isHidden())
            continue;
        viewer->setGeometry(x, 0, w, Panel->height());
        x += w;
    }
}

void TFrame_MultiAudioSamplePeakDataViewer::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    FrameResize();
}

} // namespace marlith

#include "moc_Frame_AudioSamplePeakDataViewer.cpp"
