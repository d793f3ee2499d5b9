#pragma once

// The "Heads" page of the multi-head editor: one head editor per head of
// the edited preset, stacked in a scroll box. A change of the head count
// makes or frees only the difference; the frames' change flags read as one
// pair.

#include "ui/forms/controls/ControlEvents.h"

#include <QFrame>
#include <vector>

class QScrollArea;
class QWheelEvent;

namespace marlith {

class TFrame_Multihead_HeadPreset_Editor;
class TZRL_MultiAdapterPresentationConfiguration_Preset;

class TFrame_Multihead_HeadList_Editor : public QFrame {
    Q_OBJECT
public:
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

    explicit TFrame_Multihead_HeadList_Editor(QWidget* Owner = nullptr);

    // The address of the owner's edited-preset variable: each assignment
    // looks the preset up through it.
    TPreset** Assigned_SingleAdapterPresentationConfiguration() const { return FAssigned; }
    void SetAssigned_SingleAdapterPresentationConfiguration(TPreset** Value);

    bool Changed() const;
    void SetChanged(bool Value);
    bool ChangedDynamic() const;
    void SetChangedDynamic(bool Value);
    // Handed to head frames made afterwards.
    TNotifyEvent OnChanged;

    void IdleAction(int64_t IdleTime);
    void FrameResize() { CheckConstraints = true; }
    // Scrolls by Delta / 6 pixels; true when the position moved.
    bool FrameMouseWheel(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons, int WheelDelta);

    const std::vector<TFrame_Multihead_HeadPreset_Editor*>& HeadsList() const { return FHeadsList; }

    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Heads = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    bool AnyFlag(bool (TFrame_Multihead_HeadPreset_Editor::*Flag)() const) const;
    void ClearFlag(void (TFrame_Multihead_HeadPreset_Editor::*Set)(bool));

    std::vector<TFrame_Multihead_HeadPreset_Editor*> FHeadsList;
    bool FRekursion = false;
    TPreset** FAssigned = nullptr; // not owned
    bool CheckConstraints = false;
};

} // namespace marlith
