#pragma once

// The tool window "KTR-NET Adapter": one page per LAN adapter of the
// adapter manager, each a device page with its inputs list; the bottom bar
// shows the remote-command input state and adds or removes adapters. The
// column layout of each page's inputs list is kept in a header file of the
// configuration folder.

#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTreeView;

namespace marlith {

class TFrame_KTR_LAN_Adapter_Device;
class TZRL_LAN_Adapter_Manager;

class TFormKTR_LAN_Adapter_Manager : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    // Manager: the adapters shown (nullptr: the program's).
    explicit TFormKTR_LAN_Adapter_Manager(QWidget* Owner = nullptr,
                                          TZRL_LAN_Adapter_Manager* Manager = nullptr);
    ~TFormKTR_LAN_Adapter_Manager() override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;
    // True while the main adapter is connected, reads MIDI or free timecode,
    // and the last timecode event lies less than 10 s before Actual_IdleTime.
    bool IsActuallyTimecodeReading(int64_t Actual_IdleTime) const;
    // Makes the pages match the manager's devices.
    void UpdateAdapterTabs();
    void MI_AddadapterClick();
    void MI_RemoveadapterClick();
    int FramesCount() const { return int(NET_Adapter_Frames.size()); }
    TFrame_KTR_LAN_Adapter_Device* Frame(int Index) const;
    // Every incoming line of every adapter box (address, line) for the web
    // server's channels, on the boxes there are and those added later.
    void SetWebChannelLine(std::function<void(int32_t Address, const QString& Line)> Line);
    // The header file of the inputs list of page Index.
    static QString HeaderFileName(int Index);
    static QTreeView* InputsList(TFrame_KTR_LAN_Adapter_Device* Frame);

    QWidget* Panel_BaseContent = nullptr;
    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Contents = nullptr;
    QTabWidget* PageControl_Adapters = nullptr;
    TFrame_KTR_LAN_Adapter_Device* Frame_KTR_LAN_Adapter_Device = nullptr;
    QWidget* Panel_Unten = nullptr;
    QLabel* Label_CurrentInputIDString = nullptr;
    QCheckBox* CheckBox_BlockRemoteCommandsIfPlaying = nullptr;
    QSpinBox* SpinEdit_DeleteInputStr_Timeout = nullptr;
    QCheckBox* CheckBox_ShowIDString = nullptr;
    QMenu* PopupMenu_Adapters = nullptr;

private:
    TZRL_LAN_Adapter_Manager* Manager() const;
    void Initialize();
    void UpdateCaptions();
    static void LoadLayout(QTreeView* List, const QString& FileName);
    static void SaveLayout(QTreeView* List, const QString& FileName);

    TZRL_LAN_Adapter_Manager* FManager;
    bool FNeedsUpdateAllItemsOnActiveFrame = false;
    int64_t NextCaptionUpdateTime = 0;
    bool Initialized = false;
    bool FClosed = false;
    QString ColumnsFileName;
    std::vector<TFrame_KTR_LAN_Adapter_Device*> NET_Adapter_Frames;
    std::function<void(int32_t Address, const QString& Line)> FWebChannelLine;
};

} // namespace marlith
