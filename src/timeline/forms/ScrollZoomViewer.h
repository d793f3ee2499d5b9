#pragma once

// The scroll/zoom viewer: an area bar on top, a client panel that hosts one
// data panel, and a vertical window bar for that panel. Data panels derive
// from TScrollZoomViewerPanel, which maps x pixels to positions of the area
// bar's range and y pixels to factors 0..1, forwards its range properties
// to the bar and paints in three steps that descendants override.

#include "timeline/ScrollZoomViewer_Math.h"

#include <QFrame>
#include <QWidget>
#include <cstdint>

namespace marlith {

class TScrollZoomBereichBar;
class TScrollZoomViewerComponent;
class TVerticalWindowBar;

class TScrollZoomViewerPanel : public QWidget {
    Q_OBJECT
public:
    // Owner must be the viewer; with another owner the panel has no viewer
    // (the operator is told) and its range reads as empty.
    explicit TScrollZoomViewerPanel(QWidget* Owner);

    TScrollZoomViewerComponent* ScrollZoomViewerComponent() const { return FViewer; }

    virtual void SetMin(int64_t Value);
    virtual int64_t GetMin() const;
    virtual void SetMax(int64_t Value);
    virtual int64_t GetMax() const;
    virtual void SetBereich(int64_t Value);
    virtual int64_t GetBereich() const;
    virtual void SetPosition(int64_t Value);
    virtual int64_t GetPosition() const;
    virtual void SetLocator(int64_t Value);
    virtual int64_t GetLocator() const;
    virtual void SetAreaStart(int64_t Value);
    virtual int64_t GetAreaStart() const;
    virtual void SetAreaStop(int64_t Value);
    virtual int64_t GetAreaStop() const;

    int64_t XPixelToPosition(int32_t APixel) const;
    double XPixelToFaktor(int32_t APixel) const;
    int32_t XPositionToPixel(int64_t APosition) const;
    int32_t XFaktorToPixel(double AFaktor) const;
    int32_t YFaktorToPixel(double AFaktor) const;
    double YPixelToFaktor(int32_t APixel) const;

protected:
    virtual void PaintBkGnd(QPainter& Canvas, const QRect& Clip);
    virtual void PaintContents(QPainter& /*Canvas*/, const QRect& /*Clip*/) {}
    virtual void PaintLocator(QPainter& /*Canvas*/, const QRect& /*Clip*/) {}
    void paintEvent(QPaintEvent* Event) override;

private:
    TViewerRange Range() const;
    void EvRangeChanged();
    void EvPositionChanged(int64_t FromValue, int64_t ToValue);
    TScrollZoomBereichBar* Bar() const;

    TScrollZoomViewerComponent* FViewer = nullptr;
};

class TScrollZoomViewerComponent : public QWidget {
    Q_OBJECT
public:
    explicit TScrollZoomViewerComponent(QWidget* Parent = nullptr);

    TScrollZoomViewerPanel* DataPanel() const { return FDataPanel; }
    void SetDataPanel(TScrollZoomViewerPanel* Value);
    TScrollZoomBereichBar* HorizontalScrollBar() const { return HScrollBar; }
    TVerticalWindowBar* VerticalScrollBar() const { return VScrollBar; }
    int32_t GetSampleRate() const;
    void SetSampleRate(int32_t Value);

    QWidget* Panel_Oben;
    QWidget* Panel_AbstandHalter;
    QFrame* Panel_Client;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void EvClientPanelResize();

    TScrollZoomViewerPanel* FDataPanel = nullptr;
    TScrollZoomBereichBar* HScrollBar;
    TVerticalWindowBar* VScrollBar;
};

} // namespace marlith
