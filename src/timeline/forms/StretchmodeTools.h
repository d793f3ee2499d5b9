#pragma once

// The command scaler: a small floating window that maps the selected
// commands from a source range into a destination range of the timeline
// (start positions, and unless "Startpos. only" also their ends). The range
// being edited is shown as the timeline's area, so its ends can also be
// dragged there. The mapping itself belongs to the command-list manager.

#include "ui/forms/Form_KTR.h"

#include <QPointer>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace marlith {

class TMehrSpurControl;
class TMouseUpDownEdit;

class TForm_StretchmodeTools : public TFormKTR {
    Q_OBJECT
public:
    TForm_StretchmodeTools(TMehrSpurControl* ATimeline, QWidget* Owner = nullptr);
    ~TForm_StretchmodeTools() override;

    QPointer<TMehrSpurControl> AMehrSpurControl;

    int64_t SourceLeft() const { return FSourceLeft; }
    int64_t SourceRight() const { return FSourceRight; }
    int64_t SourceLength() const { return FSourceLength; }
    int64_t DestLeft() const { return FDestLeft; }
    int64_t DestRight() const { return FDestRight; }
    int64_t DestLength() const { return FDestLength; }
    double Factor() const { return FFactor; }
    bool UpdateDestFields() const { return FUpdateDestFields; }
    // Left stays below right: a left at or past the right becomes right - 1,
    // a right at or before the left becomes left + 1.
    void SetSourceLeft(int64_t Value);
    void SetSourceRight(int64_t Value);
    void SetSourceLength(int64_t Value);
    void SetDestLeft(int64_t Value);
    void SetDestRight(int64_t Value);
    void SetDestLength(int64_t Value);
    void SetFactor(double Value);
    void SetUpdateDestFields(bool Value);

    void EnterStretcher();
    void ExitStretcher();
    void ResetValues();
    void ScaleIt();
    void Enter_SourceFields();
    void Enter_DestFields();
    void Copy_DestToSource();
    void Copy_SourceToDest();
    void TempAreaStartChanged();
    void TempAreaStopChanged();
    void UpdateScaler();
    void MouseUpDownEdit_SourceLeftExit();
    void MouseUpDownEdit_SourceRightExit();
    void MouseUpDownEdit_SourceLengthExit();
    void MouseUpDownEdit_DestLeftExit();
    void MouseUpDownEdit_DestRightExit();
    void MouseUpDownEdit_DestLengthExit();
    // False, and the old factor shown again, for a text that is no number.
    bool MouseUpDownEdit_FactorExit();

    TMouseUpDownEdit* MouseUpDownEdit_SourceLeft;
    TMouseUpDownEdit* MouseUpDownEdit_SourceRight;
    TMouseUpDownEdit* MouseUpDownEdit_SourceLength;
    TMouseUpDownEdit* MouseUpDownEdit_DestLeft;
    TMouseUpDownEdit* MouseUpDownEdit_DestRight;
    TMouseUpDownEdit* MouseUpDownEdit_DestLength;
    TMouseUpDownEdit* MouseUpDownEdit_Factor;
    QCheckBox* CheckBox_SetSource;
    QCheckBox* CheckBox_SetDest;
    QCheckBox* CheckBox_StretchStartZeitOnly;
    QComboBox* ComboBox_ScalerMode;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QPushButton* Button_Reset;
    QPushButton* Button_ScaleIt;
    QPushButton* Button_Exit;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ShowPosition(TMouseUpDownEdit* Edit, int64_t Value);
    int64_t ParsePosition(const TMouseUpDownEdit* Edit) const;
    int64_t FSourceLeft = 0, FSourceRight = 1, FSourceLength = 1;
    int64_t FDestLeft = 0, FDestRight = 1, FDestLength = 1;
    double FFactor = 1.0;
    bool FUpdateDestFields = true;
    bool FExiting = false;
};

// The program's one scaler tool.
class TStretcher {
public:
    ~TStretcher();
    // Opens the tool for ATimeline's selected commands; false (nothing
    // opened) without a timeline, without command lists or without a
    // selection.
    bool Initialize(TMehrSpurControl* ATimeline);
    // Releases the open window.
    void Finished();
    QPointer<TForm_StretchmodeTools> Form_StretchmodeTools;
};
TStretcher& Stretcher();

// Positions as the scaler's fields show them, and back.
QString ScalerPositionText(int64_t Position);
int64_t ScalerTextPosition(const QString& Text);

} // namespace marlith
