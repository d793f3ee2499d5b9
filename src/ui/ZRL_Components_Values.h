#pragma once

// The widget-free rules of the numeric entry field: which typed characters it
// takes, how "+" and "-" change the sign, when a step counts as a change of
// value, and how a vertical mouse drag turns into digit steps. The widget
// (TMouseUpDownEdit) feeds its events through these.

#include <QChar>
#include <QString>

namespace marlith {

// The pixels per step a field starts with: its font size in points minus
// one, at least 2 (an 8-point field steps every 7 pixels).
int MouseUpDownEditStepsPixelForFont(double PointSize);
// StepsPixel as stored: 0 or less gives 1, above 100 gives 100.
int LimitMouseUpDownEditStepsPixel(int Value);

// The characters the field lets through to the edit: backspace, "$", "+",
// "-", ".", "0".."9", ":", "A".."F", "a".."f". Every other character (also
// the comma, blanks, Escape and the control characters of the clipboard
// shortcuts) is dropped.
bool IsMouseUpDownEditChar(QChar C);

// "+" removes a leading "-", "-" puts one in front; Caret (characters left of
// the caret) moves with the text. An empty text, "+" on a positive and "-" on
// a negative number change nothing. True when the text changed.
bool ApplyMouseUpDownEditSign(QString& Text, int& Caret, QChar Sign);

// Whether a step from OldText to NewText is reported to the owner. Changed
// is what the step found (a drag step always counts). A change between two
// ways of writing zero ("0.00" and "-0.00") is not reported: with NewText not
// empty the answer is whether either text holds a character other than
// "0", ".", ",", "-" and ":".
bool MouseUpDownEditReportsChange(bool Changed, const QString& OldText, const QString& NewText);

// The vertical drag over the field: the press point is the reference of
// every step decision; a dead zone of StepsPixel_Auto pixels before the first
// step and of StepsPixel pixels after it; once the drag has selected text it
// makes no more steps until the button is released.
class TMouseUpDownDrag {
public:
    enum TMove { mvSelect = 0, mvStepUp = 1, mvStepDown = -1 };

    explicit TMouseUpDownDrag(int StepsPixel = 2);

    int StepsPixel() const { return FStepsPixel; }
    void SetStepsPixel(int Value) { FStepsPixel = LimitMouseUpDownEditStepsPixel(Value); }
    int StepsPixel_Auto() const { return FStepsPixel_Auto; }

    void Press(int X, int Y);
    // A move while the button is held: a selection move (the edit selects
    // text as usual) or one step up or down. HasSelection tells whether the
    // edit holds a selection now.
    TMove Move(int X, int Y, bool HasSelection);
    // The release: true when the drag made at least one step (the owner
    // then commits).
    bool Release();

    bool MausDown() const { return FMausDown; }
    bool MouseMovedUpDown() const { return FMouseMovedUpDown; }
    bool MouseMovedLeftRight() const { return FMouseMovedLeftRight; }
    int MausX() const { return mMausX; }
    int MausY() const { return mMausY; }

private:
    int FStepsPixel;
    int FStepsPixel_Auto;
    bool FMouseMovedUpDown = false;
    bool FMouseMovedLeftRight = false;
    bool FMausDown = false;
    int mMausX = 0;
    int mMausY = 0;
};

} // namespace marlith
