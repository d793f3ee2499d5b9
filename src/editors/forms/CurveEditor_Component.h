#pragma once

// The curve editor's view of one curve file: a filled graph of the stored
// values over their indices on the scroll/zoom viewer. The mouse moves the
// locator, marks an area, moves its ends and draws the curve freehand.

#include "core/Globale_Definitionen_Designtime.h"
#include "timeline/forms/ScrollZoomViewer.h"

#include <QPoint>
#include <QString>
#include <functional>

namespace marlith {

class TCurve;

enum class TCurveEditorMode { cemIdle, cemMoveAreaStart, cemMoveAreaStop, cemMarkNewArea, cemMausDraw };
// The text the window shows for a mode ("Viewing", "mouse-drawing", ...).
QString CurveEditorModeText(TCurveEditorMode Mode);
Qt::CursorShape CurveEditorModeCursor(TCurveEditorMode Mode);

class TCurveEditorPanel : public TScrollZoomViewerPanel {
    Q_OBJECT
public:
    TCurveEditorPanel(QWidget* Owner, TCurve* ACurve);
    ~TCurveEditorPanel() override;

    TCurve* Curve() const { return FCurve; }
    void SetCurve(TCurve* ACurve);
    TCurveEditorMode EditorMode() const { return FEditorMode; }
    void SetEditorMode(TCurveEditorMode Value);
    TCurveEditorMode BaseEditorMode() const { return FBaseEditorMode; }
    TColor ColorBereich = 0xFF00FF;
    // Fired when a freehand drawing ends.
    std::function<void(QObject* Sender)> OnUpdateCurves;

    // Whether an area is marked (its start differs from its stop).
    bool HasArea() const { return GetAreaStart() != GetAreaStop(); }

protected:
    void PaintBkGnd(QPainter& Canvas, const QRect& Clip) override;
    void PaintContents(QPainter& Canvas, const QRect& Clip) override;
    void PaintLocator(QPainter& Canvas, const QRect& Clip) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void EvNumValuesChanged();
    // Ends a drag of the left button (its release, or a move without it).
    void EndDrag();
    void DrawStep();
    void FollowScroll(int64_t P);

    TCurve* FCurve = nullptr;
    TCurveEditorMode FEditorMode = TCurveEditorMode::cemIdle;
    TCurveEditorMode FBaseEditorMode = TCurveEditorMode::cemIdle;
    QPoint MausPos;
    // The index under the mouse at the last drawing step: the next step
    // draws on from there, also when the view scrolled in between.
    int64_t DrawPosition = 0;
    bool lButtonDown = false;
    // The drag of the left button draws (it began in the drawing mode).
    bool Drawing = false;
};

class TCurveEditorComponent : public TScrollZoomViewerComponent {
    Q_OBJECT
public:
    // The sheet is a reference of its curve while it shows it: a project
    // that closes (its commands let the curve go) never frees the curve
    // under an open sheet. The curve is let go with the sheet.
    TCurveEditorComponent(QWidget* Parent, TCurve* ACurve);
    ~TCurveEditorComponent() override;

    TCurveEditorPanel* CurveEditorPanel() const { return FCurveEditorPanel; }
    TCurve* Curve() const { return FCurve; }
    // Whether anything besides this sheet (a command) uses the curve.
    bool CurveUsedElsewhere() const;

private:
    TCurveEditorPanel* FCurveEditorPanel = nullptr;
    TCurve* FCurve = nullptr;
};

} // namespace marlith
