#pragma once

// The warp editor as a modal window for one warp and one head. The program
// keeps one dialog object, which remembers the window's rectangle from one
// opening to the next. Closing with "Exit" keeps the edits; closing any
// other way puts every warp the editor saved back as it was when opened.

#include "multihead/forms/ZRL_BezierEditor_Frame.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QRect>
#include <QString>
#include <functional>

namespace marlith {

class TFrame_ZRL_WarpEditor;
class TZRL_WarpConfiguration;
struct TZRL_SingleAdapterPresentationConfiguration;

class TForm_ZRL_Warp_Editor : public TForm_ZRL_BezierEditorBase {
    Q_OBJECT
public:
    explicit TForm_ZRL_Warp_Editor(QWidget* Owner = nullptr);
    TFrame_ZRL_WarpEditor* Frame_ZRL_WarpEditor() const { return FFrame; }

private:
    TFrame_ZRL_WarpEditor* FFrame;
};

class TZRL_WarpEditorDialog {
public:
    // True exactly when the dialog was closed with "Exit". WarpNameOUT gets
    // the name of every warp the operator switches to.
    bool Execute(TZRL_WarpConfiguration* WarpConfiguration, QString& WarpNameOUT,
                 TZRL_SingleAdapterPresentationConfiguration* AssignedMultiheadHead, int32_t HeadID,
                 std::function<void(QObject*)> OnNameChangeEvent, bool EditorRequestsHeadContent,
                 TZRL_WarpEditorEditingMode Editor_Mode);
    QRect mBoundsRect;
};

// The program's one warp editor dialog.
TZRL_WarpEditorDialog& WarpEditorDialog();
// Edits a warp in the dialog: without head content the preview's content
// area is a dim grey (brightness 0.3); afterwards every render mesh of the
// warp is released. True when the operator closed with "Exit"; WarpName
// then holds the (possibly switched) warp's name.
bool ZRL_WarpConfiguration_Edit(TZRL_WarpConfiguration& Warp, QString& WarpName,
                                TZRL_SingleAdapterPresentationConfiguration* Assigned_SingleAdapterPresentationConfiguration,
                                int32_t HeadID, std::function<void(QObject*)> WarpNameChangeEvent,
                                bool EditorRequestsHeadContent, TZRL_WarpEditorEditingMode Editor_Mode);
// The window title for an editing mode.
QString WarpEditorCaption(TZRL_WarpEditorEditingMode Mode);

} // namespace marlith
