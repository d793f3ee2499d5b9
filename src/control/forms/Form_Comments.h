#pragma once

// The tool window "Control-track commander": every control marker of the
// control track with its time, ID, comment, channel and actions. It follows
// the play position by selecting the marker in force (or the gap after it),
// shows that marker's comment in a large text field and jumps to a marker on
// a double-click. It also shows and sets the remote-command input's ID
// string time-out and whether the ID is shown on the screen.
//
// Rows never keep marker pointers: each row keeps the marker's GUID and its
// list index at the last rebuild, and the marker is looked up again under the
// command-list lock whenever it is needed. A marker deleted since the rebuild
// simply shows nothing.

#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QAbstractItemModel>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QSplitter;
class QTreeView;

namespace marlith {

class TCommandList;
class TCommandListmanager;
class TControlCommand;
class TCustomCommand;
class TFormComments;

// What the window asks of the main window and the timeline; the defaults
// act on the media manager alone.
struct TFormCommentsHooks {
    // A project tab is open.
    std::function<bool()> ProjectOpen;
    // The timeline is in its locked edit mode: markers are not edited.
    std::function<bool()> EditingLocked;
    // Sets the play position and the timeline's locator, centring the timeline.
    std::function<void(int64_t)> GotoPosition;
    // Opens an editor for the marker (default: the control-command editor).
    std::function<void(TControlCommand*)> EditCommand;
};

// The commander's rows: a first row without marker, then one row per marker
// with one child, the gap after it.
class TCommanderModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 11;
    struct TRowRef {
        int32_t GUID = -1;
        int32_t ListIndex = -1;
    };

    explicit TCommanderModel(TFormComments* Form);

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    void SetRows(std::vector<TRowRef> Rows);
    void Clear() { SetRows({}); }
    const std::vector<TRowRef>& Rows() const { return FRows; }
    // The top-level row Index belongs to (its own row for a top-level one).
    static int TopRowOf(const QModelIndex& Index);
    static bool IsGapRow(const QModelIndex& Index);

    bool HeaderChecked() const { return FHeaderChecked; }
    void SetHeaderChecked(bool Value);

private:
    TFormComments* FForm;
    std::vector<TRowRef> FRows;
    bool FHeaderChecked = false;
};

class TFormComments : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TFormComments(QWidget* Owner = nullptr);
    ~TFormComments() override;

    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;

    TFormCommentsHooks Hooks;

    void ForceUpdateCommandList();
    void UpdateCommentList();
    void UpdateStatus();
    // Jumps to the selected marker; runs its jump-here text unless Ctrl is down.
    void ListView_GotoPosition();
    // The GUID of the marker of the first selected row (false: none, or a gap
    // or first row, or a deleted marker).
    bool GetSelectedControlCommand(int32_t& GUID);
    void MI_EditselectedcommentClick();
    void MI_PrintCommentListClick();
    // The list as an HTML table with its header, as printed.
    QString CommentListHtml();
    void SelectAFontForActualCommentDisplay();
    void VirtualStringTree_CommentsClick();

    // The text of a cell and the action picture of columns 4 and 5, read
    // under the list lock (the model asks here).
    QString CellText(const QModelIndex& Index);
    int32_t CellAction(const QModelIndex& Index);
    // The channel colours of a marker row or gap row: one per channel of the
    // list (0 = none), and the marker's own channel (-1 for a gap row).
    bool ChannelColours(const QModelIndex& Index, std::vector<uint32_t>& Colours, int32_t& OwnChannel);

    static QString HeaderFileName();
    static QString ColumnText(int Column);

    QTreeView* VirtualStringTree_Comments = nullptr;
    TCommanderModel* CommentsModel = nullptr;
    QPlainTextEdit* Memo_ActualComment = nullptr;
    QLabel* Label_CurrentInputIDString = nullptr;
    QLabel* Label_ActualCommand = nullptr;
    QSpinBox* SpinEdit_DeleteInputStr_Timeout = nullptr;
    QCheckBox* CheckBox_ShowIDString = nullptr;
    QMenu* PopupMenu_CommentList = nullptr;
    QAction* MI_Goto = nullptr;
    QAction* MI_Edit = nullptr;
    QAction* MI_Print = nullptr;
    QAction* MI_Refresh = nullptr;

    int64_t NextIdleAction = 0;
    bool NeedsUpdateCommentList = false;
    int32_t ControlCommandList_LastChangedTag_Merker = 0;
    int32_t ActualControlCommand_GUID = -1;
    int32_t ActualControlCommand_Index = -1;
    int32_t OldControlCommand_Index = -2;
    bool ActualControlCommandExactlyAtPlayPosition = true;
    bool OldControlCommandExactlyAtPlayPosition = false;

private:
    bool ProjectOpen() const;
    TCommandListmanager* Commands() const;
    static TCommandList* List(TCommandListmanager* M);
    // The marker a row refers to, looked up in L (held by the caller); nullptr
    // when the row has none or it was deleted.
    static TControlCommand* Resolve(TCommandList* L, const TCommanderModel::TRowRef& Row, int32_t* Index = nullptr);
    TControlCommand* MarkerOfTopRow(TCommandList* L, int TopRow, int32_t* Index = nullptr) const;
    QString CellTextIn(TCommandList* L, const QModelIndex& Index);
    bool LoadHeader();
    void SaveHeader();
    void EnsureColumns();
    void PopupMenu_CommentListPopup();

    QSplitter* FSplitter = nullptr;
    // The project's command lists the rows were built from.
    TCommandListmanager* FShownCommands = nullptr;
    bool FHeaderLoaded = false;
    bool FOldHeaderChecked = false;
    int FMemoDesignHeight = 120;
};

} // namespace marlith
