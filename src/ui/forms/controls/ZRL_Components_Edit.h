#pragma once

// The numeric entry field of every editor and settings dialog: a one-line
// edit whose digit left of the caret is raised or lowered by a vertical
// mouse drag, the mouse wheel or the up and down keys. It knows no number:
// owners parse, clamp and write back in OnChange, OnExit and OnDblClick.

#include "core/forms/MouseUpDownEdit_Base.h"
#include "ui/ZRL_Components_Values.h"
#include "ui/forms/controls/ControlEvents.h"

#include <QCursor>
#include <functional>

namespace marlith {

class TMouseUpDownEdit : public TMouseUpDownEdit_Base {
    Q_OBJECT
public:
    // Sender and direction (true: one step up).
    using TMouseUpDownEvent = std::function<void(TMouseUpDownEdit* Sender, bool MovedUp)>;

    explicit TMouseUpDownEdit(QWidget* Parent = nullptr);
    ~TMouseUpDownEdit() override;

    int StepsPixel() const { return FDrag.StepsPixel(); }
    void SetStepsPixel(int Value) { FDrag.SetStepsPixel(Value); }
    int StepsPixel_Auto() const { return FDrag.StepsPixel_Auto(); }

    QString GetText() const { return text(); }
    // Replaces the text unless it is the same ignoring letter case (or the
    // field is focused and DontUpdateTextIfFocused is set); a focused field
    // keeps the caret's distance from the end and its selection length.
    void SetText(const QString& Value);

    // Called for every step instead of the default step; it changes the
    // text itself (usually through SpinDigitAtCaret).
    TMouseUpDownEvent OnMouseUpDown;
    // The edit's events. OnChange fires for every change of the text by
    // typing or writing and for every step that changes the value; OnExit
    // when the focus leaves, on Enter and after a drag that made steps;
    // OnEnter (by default: clears ContentsChanged) when the focus comes.
    TNotifyEvent OnChange;
    TNotifyEvent OnExit;
    TNotifyEvent OnEnter;
    TNotifyEvent OnDblClick;

    // Set when a step changed the value; cleared by the default OnEnter.
    bool ContentsChanged = false;
    bool DontUpdateTextIfFocused = false;

    // The default step: the digit spinner on an edit, releasing the mouse
    // grab during the step.
    static void DefaultMouseUpDown(QObject* Sender, bool MovedUp);

    const TMouseUpDownDrag& Drag() const { return FDrag; }

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void Step(bool Up);
    void ReportChange(bool Changed, const QString& OldText);

    TMouseUpDownDrag FDrag;
    QCursor mCursor;
};

} // namespace marlith
