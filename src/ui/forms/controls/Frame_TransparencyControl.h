#pragma once

// The slider with which the user makes dialogs translucent: it changes the
// dialog it sits in at once and stores the value as the shared dialog
// transparency.

#include <QPointer>
#include <QWidget>

class QSlider;

namespace marlith {

class TFrame_TransparencyControl : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_TransparencyControl(QWidget* Parent = nullptr);
    ~TFrame_TransparencyControl() override;

    // Range 32..255, so a dialog never becomes invisible.
    QSlider* TrackBar_Transparency = nullptr;

    QWidget* Assigned_Form() const { return FAssigned_Form; }
    // Applies the stored dialog transparency to the form (none: nothing).
    void SetAssigned_Form(QWidget* Form);

private:
    void TrackBar_TransparencyChange(int Position);

    QPointer<QWidget> FAssigned_Form;
    bool FSettingPosition = false;
};

} // namespace marlith
