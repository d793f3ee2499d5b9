#pragma once

#include "ui/forms/Form_KTRBaseClass.h"

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

class QPlainTextEdit;

namespace marlith {

// The program's own hint window: a borderless, stay-on-top, never-activated
// window near the mouse cursor that shows the current hint, first its first
// paragraph, the whole text after 2 s without mouse movement; it hides when
// the mouse moves or 60 s after the last new text.
class TFormHintText : public TFormKTRBaseClass {
    Q_OBJECT
public:
    explicit TFormHintText(QWidget* Owner = nullptr);
    ~TFormHintText() override;

    void SetHintText(const QString& aNext_HintText, bool aDirectUpdate);
    void UpdateHintWindow(int64_t IdleTime, bool DirectUpdate);
    void IdleAction(int64_t IdleTime) override;
    bool IsFirstHint() const { return FirstHint; }

    bool StayVisible = false;
    QString NextHintText() const { return Next_HintText; }
    QString ActualHintText() const { return Actual_HintText; }
    bool WindowVisibleWanted() const { return WindowVisible_Soll; }
    int64_t NextHideTime() const { return Next_HideTime; }
    int64_t NextFullTextTime() const { return NextUpdateHintTextFullTime; }

    // Prepares a hint for showing: breaks lines longer than 100 characters
    // after a ". "; with FirstParagraphOnly the text ends before its first
    // empty line.
    static QString PrepareHintText(const QString& Text, bool FirstParagraphOnly);

    // The hint transparency (255 = opaque) of the global settings.
    static void SetHintTransparency(uint8_t Value);
    static uint8_t HintTransparency();

    // Where the mouse is (the real cursor unless a test sets it).
    std::function<QPoint()> CursorPos;

private:
    QPlainTextEdit* Memo_HintText = nullptr;
    QString Next_HintText;
    QString Actual_HintText;
    bool RebuilItemsNeeded = false;
    int64_t NextUpdateHintTextFullTime = 0;
    int64_t Next_HideTime = 0;
    int64_t NextIdleTime = 0;
    bool FirstHint = true;
    bool WindowVisible_Soll = false;
    bool WindowVisible_Ist = false;
    QPoint FActualCursorPos;
    QPoint FLastCursorPos;
    bool FCursorKnown = false;
    std::mutex FPrepareLock;
};

} // namespace marlith
