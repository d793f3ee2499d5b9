#include "ui/forms/controls/ZRL_ValueInformators.h"

#include "core/Globale_Definitionen_Texts.h"
#include "ui/WindowFramework.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

constexpr int ValueInformatorHeaderHeight = 9;

// Nearest integer, halves to the even neighbour.
int64_t ValueInformatorRound(double Value)
{
    return static_cast<int64_t>(std::nearbyint(Value));
}

// A pen position that draws like the platform's move-to / line-to pair.
struct TValueInformatorPen {
    QPainter& Painter;
    QPoint Current;
    void MoveTo(int X, int Y) { Current = QPoint(X, Y); }
    void LineTo(int X, int Y)
    {
        const QPoint Target(X, Y);
        Painter.drawLine(Current, Target);
        Current = Target;
    }
};

} // namespace

// ---------------------------------------------------------------------------

TZRLSingleValueInformator::TZRLSingleValueInformator(QWidget* Owner)
    : QWidget(Owner)
{
    setMinimumWidth(0);
    resize(10, height());
    FStoredWidth.store(10);
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPointSizeF(6);
    setFont(Font);
    setAutoFillBackground(false);
}

TZRLSingleValueInformator::~TZRLSingleValueInformator() = default;

void TZRLSingleValueInformator::ResizeBufferLocked()
{
    const size_t Wanted = static_cast<size_t>(std::max(1, FStoredWidth.load()));
    if (FValues.size() == Wanted)
        return;
    FValues.resize(Wanted);
    if (FBufferIndex >= static_cast<int32_t>(Wanted)) {
        FBufferIndex = 0;
        FBufferFilled = true;
    } else {
        FBufferFilled = false;
    }
}

void TZRLSingleValueInformator::RaiseMaxValueLocked()
{
    for (const TZRLDualValue& V : FValues)
        FMaxValue = std::max(FMaxValue, V.Val1);
}

void TZRLSingleValueInformator::RaiseMaxValue2Locked()
{
    for (const TZRLDualValue& V : FValues)
        FMaxValue2 = std::max(FMaxValue2, V.Val2);
}

void TZRLSingleValueInformator::SetValue(int64_t Value)
{
    std::lock_guard Guard(FAccessCS);
    ResizeBufferLocked();
    if (Value > FMaxValue) {
        FMaxValue = Value;
        FMaxValueStr = QStringLiteral("Max: ") + IntToDottedStr(Value) + FValueSuffix;
    }
    FValues[static_cast<size_t>(FBufferIndex)].Val1 = Value;
    ++FBufferIndex;
    if (FBufferIndex >= static_cast<int32_t>(FValues.size())) {
        FBufferIndex = 0;
        FBufferFilled = true;
    }
    RaiseMaxValueLocked();
    FReady = true;
}

void TZRLSingleValueInformator::SetValue2(int64_t Value)
{
    std::lock_guard Guard(FAccessCS);
    if (FBufferIndex < 0)
        FBufferIndex = std::max<int32_t>(0, static_cast<int32_t>(FValues.size()) - 1);
    if (FBufferIndex < static_cast<int32_t>(FValues.size()))
        FValues[static_cast<size_t>(FBufferIndex)].Val2 = Value;
    RaiseMaxValue2Locked();
}

int64_t TZRLSingleValueInformator::MaxValue() const
{
    std::lock_guard Guard(FAccessCS);
    return FMaxValue;
}

void TZRLSingleValueInformator::SetMaxValue(int64_t Value)
{
    // Under the graph lock: painting reads the scale at the same time.
    std::lock_guard Guard(FAccessCS);
    FMaxValue = Value <= 0 ? 1 : Value;
}

int64_t TZRLSingleValueInformator::MaxValue2() const
{
    std::lock_guard Guard(FAccessCS);
    return FMaxValue2;
}

void TZRLSingleValueInformator::SetMaxValue2(int64_t Value)
{
    std::lock_guard Guard(FAccessCS);
    FMaxValue2 = Value <= 0 ? 1 : Value;
}

QString TZRLSingleValueInformator::Caption() const
{
    std::lock_guard Guard(FAccessCS);
    return FCaption;
}

void TZRLSingleValueInformator::SetCaption(const QString& Value)
{
    std::lock_guard Guard(FAccessCS);
    FCaption = Value;
}

QString TZRLSingleValueInformator::ValueStr() const
{
    std::lock_guard Guard(FAccessCS);
    return FValueStr;
}

void TZRLSingleValueInformator::SetValueStr(const QString& Value)
{
    std::lock_guard Guard(FAccessCS);
    FValueStr = Value;
}

QString TZRLSingleValueInformator::ValueSuffix() const
{
    std::lock_guard Guard(FAccessCS);
    return FValueSuffix;
}

void TZRLSingleValueInformator::SetValueSuffix(const QString& Value)
{
    std::lock_guard Guard(FAccessCS);
    FValueSuffix = Value;
}

QString TZRLSingleValueInformator::MaxValueStr() const
{
    std::lock_guard Guard(FAccessCS);
    return FMaxValueStr;
}

QString TZRLSingleValueInformator::Hint() const
{
    std::lock_guard Guard(FAccessCS);
    return FHint;
}

void TZRLSingleValueInformator::SetHint(const QString& Value)
{
    std::lock_guard Guard(FAccessCS);
    FHint = Value;
}

int TZRLSingleValueInformator::BufferLength() const
{
    std::lock_guard Guard(FAccessCS);
    return static_cast<int>(FValues.size());
}

int TZRLSingleValueInformator::BufferIndex() const
{
    std::lock_guard Guard(FAccessCS);
    return FBufferIndex;
}

bool TZRLSingleValueInformator::BufferFilled() const
{
    std::lock_guard Guard(FAccessCS);
    return FBufferFilled;
}

bool TZRLSingleValueInformator::Ready() const
{
    std::lock_guard Guard(FAccessCS);
    return FReady;
}

TZRLDualValue TZRLSingleValueInformator::Sample(int Index) const
{
    std::lock_guard Guard(FAccessCS);
    if (Index < 0 || Index >= static_cast<int>(FValues.size()))
        return {};
    return FValues[static_cast<size_t>(Index)];
}

void TZRLSingleValueInformator::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FStoredWidth.store(width());
}

void TZRLSingleValueInformator::PlotLocked(QPainter& Painter, const QSize& Size)
{
    const int ClientWidth = Size.width();
    const int ClientHeight = Size.height();
    const int h = ClientHeight - ValueInformatorHeaderHeight - 1;
    const int Len = static_cast<int>(FValues.size());
    if (Len <= 0)
        return;
    int WriteIndex = FBufferIndex;
    if (WriteIndex >= Len)
        WriteIndex = Len - 1;
    int StartIndex = WriteIndex - 1;
    if (FBufferFilled && StartIndex < 0)
        StartIndex = Len - 1;
    if (h <= 0 || StartIndex < 0)
        return;

    auto Continue = [&](int x, int i) {
        return x > 1 && ((!FBufferFilled && i >= 0) || (FBufferFilled && i != WriteIndex));
    };
    auto Scaled = [&](int64_t Value, int64_t Max) {
        int64_t y = ValueInformatorRound(static_cast<double>(h) * static_cast<double>(Value)
                                         / static_cast<double>(std::max<int64_t>(1, Max)));
        if (y < 2 && Value > 0)
            y = 2;
        else
            y = std::min<int64_t>(y, h - 1);
        return static_cast<int>(std::clamp<int64_t>(y, -ClientHeight, ClientHeight));
    };

    TValueInformatorPen Pen{Painter, QPoint()};
    Painter.setPen(QPen(QColor(0, 128, 128), 0, Qt::SolidLine));
    int x = ClientWidth - 2;
    int i = StartIndex;
    bool First = true;
    while (Continue(x, i)) {
        const int y = Scaled(FValues[static_cast<size_t>(i)].Val1, FMaxValue);
        if (First) {
            Pen.MoveTo(x, ClientHeight - y - 1);
            First = false;
        }
        if (h - y > 0)
            Pen.LineTo(x, ClientHeight - y - 1);
        else
            Pen.MoveTo(x, 0);
        --x;
        --i;
        if (i < 0 && FBufferFilled)
            i = Len - 1;
    }

    Painter.setPen(QPen(QColor(255, 0, 0), 0, Qt::SolidLine));
    x = ClientWidth - 2;
    i = StartIndex;
    First = true;
    Pen.MoveTo(x, ClientHeight);
    while (Continue(x, i)) {
        const int y = Scaled(FValues[static_cast<size_t>(i)].Val2, FMaxValue2);
        if (First) {
            Pen.MoveTo(x, ClientHeight - y);
            First = false;
        }
        if (y >= 0)
            Pen.LineTo(x, ClientHeight - y);
        else
            Pen.MoveTo(x, ClientHeight);
        --x;
        --i;
        if (i < 0 && FBufferFilled)
            i = Len - 1;
    }
}

void TZRLSingleValueInformator::PaintGraph(QPainter& Painter, const QSize& Size, bool PlotCurves)
{
    std::lock_guard Guard(FAccessCS);
    FNeedsRedraw.store(false);
    const QRect PlotArea(0, ValueInformatorHeaderHeight, Size.width(), Size.height() - ValueInformatorHeaderHeight);
    Painter.fillRect(PlotArea, palette().color(QPalette::Shadow));
    // A sunken edge around the plot area, one pixel in from the sides; drawn
    // before the curves so that it never hides the newest sample.
    const QRect Edge = PlotArea.adjusted(1, 0, -1, -1);
    if (Edge.width() > 0 && Edge.height() > 0) {
        Painter.setPen(palette().color(QPalette::Dark));
        Painter.drawLine(Edge.topLeft(), Edge.topRight());
        Painter.drawLine(Edge.topLeft(), Edge.bottomLeft());
        Painter.setPen(palette().color(QPalette::Light));
        Painter.drawLine(Edge.bottomLeft(), Edge.bottomRight());
        Painter.drawLine(Edge.topRight(), Edge.bottomRight());
    }
    if (PlotCurves && FReady)
        PlotLocked(Painter, Size);
    Painter.setFont(font());
    Painter.setPen(palette().color(QPalette::ButtonText));
    const QFontMetrics Metrics(font());
    const int TextHeight = Metrics.ascent();
    Painter.drawText(2, TextHeight, FCaption);
    Painter.drawText(Metrics.horizontalAdvance(FCaption + QLatin1Char(' ')) + 2, TextHeight, FValueStr);
}

void TZRLSingleValueInformator::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    PaintGraph(Painter, size(), !ProgramNotReady() && !ApplicationClosing());
    const QString NewHint = Hint();
    if (NewHint != FShownHint) {
        FShownHint = NewHint;
        setToolTip(NewHint);
    }
}

// ---------------------------------------------------------------------------

TZRLMultiValueInformator::TZRLMultiValueInformator(QWidget* Owner)
    : QWidget(Owner)
{
    setMinimumWidth(0);
    resize(50, height());
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPointSizeF(7);
    setFont(Font);
    setMouseTracking(true);
    SetNumValues(1);
}

TZRLMultiValueInformator::~TZRLMultiValueInformator()
{
    SetNumValues(0);
}

int TZRLMultiValueInformator::GetNumValues() const
{
    std::lock_guard Guard(FAccessCS);
    return static_cast<int>(FValueInformators.size());
}

TZRLSingleValueInformator* TZRLMultiValueInformator::GetValueInformator(int Index) const
{
    std::lock_guard Guard(FAccessCS);
    if (Index < 0 || Index >= static_cast<int>(FValueInformators.size()))
        return nullptr;
    return FValueInformators[static_cast<size_t>(Index)];
}

void TZRLMultiValueInformator::SetNumValues(int Count)
{
    Count = std::max(0, Count);
    std::lock_guard Guard(FAccessCS);
    if (Count == static_cast<int>(FValueInformators.size()))
        return;
    const int RowWidth = width();
    for (size_t i = 0; i < FValueInformators.size(); ++i)
        FValueInformators[i]->setGeometry(static_cast<int>(i) * 10, 0, 10, height());
    while (static_cast<int>(FValueInformators.size()) > Count) {
        delete FValueInformators.back();
        FValueInformators.pop_back();
    }
    while (static_cast<int>(FValueInformators.size()) < Count) {
        auto* Graph = new TZRLSingleValueInformator(this);
        // The graphs leave the mouse to the row, whose right edge sizes it.
        Graph->setAttribute(Qt::WA_TransparentForMouseEvents);
        Graph->setGeometry(0, 0, 10, height());
        Graph->show();
        FValueInformators.push_back(Graph);
    }
    if (Count == 0)
        return;
    const int GraphWidth = RowWidth / Count;
    for (size_t i = 0; i < FValueInformators.size(); ++i) {
        FValueInformators[i]->setGeometry(static_cast<int>(i) * GraphWidth, 0, GraphWidth, height());
        FValueInformators[i]->StoreWidth();
    }
}

void TZRLMultiValueInformator::SetNeedsRedraw(bool Value)
{
    std::lock_guard Guard(FAccessCS);
    FNeedsRedraw.store(Value);
    for (TZRLSingleValueInformator* Graph : FValueInformators)
        Graph->SetNeedsRedraw(Value);
}

void TZRLMultiValueInformator::InvalidateRow()
{
    update();
    for (TZRLSingleValueInformator* Graph : FValueInformators)
        Graph->update();
}

void TZRLMultiValueInformator::LayoutGraphs()
{
    const int Count = static_cast<int>(FValueInformators.size());
    if (Count == 0)
        return;
    const int ClientWidth = width();
    const int Base = ClientWidth / Count;
    const int Extra = ClientWidth % Count;
    int Left = 0;
    for (int i = 0; i < Count; ++i) {
        const int W = Base + (i < Extra ? 1 : 0);
        FValueInformators[static_cast<size_t>(i)]->setGeometry(Left, 0, W, height());
        FValueInformators[static_cast<size_t>(i)]->StoreWidth();
        Left += W;
    }
}

void TZRLMultiValueInformator::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    std::lock_guard Guard(FAccessCS);
    LayoutGraphs();
}

bool TZRLMultiValueInformator::InSizingEdge(int X) const
{
    return X >= width() - SizingEdgeWidth;
}

void TZRLMultiValueInformator::mousePressEvent(QMouseEvent* Event)
{
    const int X = Event->position().toPoint().x();
    if (Event->button() == Qt::LeftButton && InSizingEdge(X)) {
        FIsSizingWidth = true;
        grabMouse();
        Event->accept();
        return;
    }
    QWidget::mousePressEvent(Event);
}

void TZRLMultiValueInformator::mouseMoveEvent(QMouseEvent* Event)
{
    const int X = Event->position().toPoint().x();
    if (FIsSizingWidth || InSizingEdge(X))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    if (FIsSizingWidth) {
        setFixedWidth(std::max(0, X));
        Event->accept();
        return;
    }
    QWidget::mouseMoveEvent(Event);
}

void TZRLMultiValueInformator::mouseReleaseEvent(QMouseEvent* Event)
{
    if (FIsSizingWidth) {
        FIsSizingWidth = false;
        releaseMouse();
        Event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(Event);
}

} // namespace marlith

#include "moc_ZRL_ValueInformators.cpp"
