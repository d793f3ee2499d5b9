/*
 * Keeps a tab control in step with the adapter manager's devices and drives its pages from the
 * program's idle calls. The constructor only builds widgets and the main page. The first idle call
 * made while the program is running binds that page to adapter 0, loads its column layout and
 * creates the pages of further adapters. Later idle calls run the page frames and, about twice a
 * second, copy adapter and remote-command state into captions and controls. User edits go the
 * other way, from the control signals straight to the remote-commands manager. Closing saves the
 * pages' layouts before deleting the pages, and FClosed then stops further idle work.
 */
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_LAN_Adapter_Device_Frame.h"
#include "network/links/forms/ZRL_LAN_Adapter_InputsPreset_Frame.h"
#include "platform/os/SaveFileCommit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace {

void Log(const QString& Text) {
    LogMessage(Text, true, QString::fromLatin1(LANAdapterFrameLogSource), false);
}

// Index is the zero-based page, while the name counts from one: page 1 becomes
// "Frame_KTR_LAN_Adapter_Device2". The main page's name, set in the constructor, carries no
// number.
QString FrameName(int Index) {
    return QStringLiteral("Frame_KTR_LAN_Adapter_Device") + QString::number(Index + 1);
}

// Captions show the zero-based index, unlike object names and header files: page 2 reads
// "Adapter[2]" but uses the names ending in 3.
QString PageCaption(int Index) {
    return Index == 0 ? QStringLiteral("Main-adapter[0]")
                      : QStringLiteral("Adapter[") + QString::number(Index) + QLatin1Char(']');
}

} // namespace

TFormKTR_LAN_Adapter_Manager::TFormKTR_LAN_Adapter_Manager(QWidget* Owner, TZRL_LAN_Adapter_Manager* Manager)
    : TFormKTRToolsWindow(QStringLiteral("FormKTR_LAN_Adapter_Manager"), Owner), FManager(Manager) {
    Log(QStringLiteral("Creating KTR-NET Adapter window..."));
    setWindowTitle(QStringLiteral("KTR-NET Adapter"));
    setProperty("Tag", 140);
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);

    Panel_BaseContent = new QWidget(central);
    // Stays disabled until IdleAction sets it from ToolWindowsLocked. The bottom bar is not a
    // child of this panel, so a lock leaves its controls usable.
    Panel_BaseContent->setEnabled(false);
    auto* base = new QVBoxLayout(Panel_BaseContent);
    base->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Contents = new QScrollArea(Panel_BaseContent);
    ScrollBox_Contents->setWidgetResizable(true);
    // Needs no parent here, because QScrollArea::setWidget below takes ownership.
    Panel_Contents = new QWidget;
    // As high as the adapter's page needs: the scroll box scrolls it
    // instead of squeezing its rows.
    Panel_Contents->setMinimumWidth(275);
    auto* contents = new QVBoxLayout(Panel_Contents);
    contents->setContentsMargins(0, 0, 0, 0);
    PageControl_Adapters = new QTabWidget(Panel_Contents);
    contents->addWidget(PageControl_Adapters);
    ScrollBox_Contents->setWidget(Panel_Contents);
    base->addWidget(ScrollBox_Contents);
    outer->addWidget(Panel_BaseContent, 1);

    // addTab makes the tab widget the parent. The device is assigned later, in Initialize, since
    // the manager may not be ready when the window is built.
    Frame_KTR_LAN_Adapter_Device = new TFrame_KTR_LAN_Adapter_Device;
    Frame_KTR_LAN_Adapter_Device->setObjectName(QStringLiteral("Frame_KTR_LAN_Adapter_Device"));
    PageControl_Adapters->addTab(Frame_KTR_LAN_Adapter_Device, PageCaption(0));
    PageControl_Adapters->widget(0)->setProperty("PageName", QStringLiteral("TabSheet_Adapter_Main"));

    Panel_Unten = new QWidget(central);
    Panel_Unten->setToolTip(QStringLiteral("Right click to open popup-menu to add/remove adapter..."));
    Panel_Unten->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* bottom = new QHBoxLayout(Panel_Unten);
    auto* label1 = new QLabel(QStringLiteral("ID input:"), Panel_Unten);
    label1->setToolTip(QStringLiteral("Current input ID string..."));
    Label_CurrentInputIDString = new QLabel(QStringLiteral("Welcome :)"), Panel_Unten);
    Label_CurrentInputIDString->setToolTip(label1->toolTip());
    CheckBox_BlockRemoteCommandsIfPlaying = new QCheckBox(QStringLiteral("Block while playing"), Panel_Unten);
    CheckBox_BlockRemoteCommandsIfPlaying->setToolTip(
        QStringLiteral("Do not execute remote-commands while playing..."));
    auto* label2 = new QLabel(QStringLiteral("timeout"), Panel_Unten);
    SpinEdit_DeleteInputStr_Timeout = new QSpinBox(Panel_Unten);
    // Whole seconds in the control; the manager holds milliseconds, so both directions convert by
    // 1000.
    SpinEdit_DeleteInputStr_Timeout->setRange(0, 60);
    const QString timeoutHint =
        QStringLiteral("Timeout (in seconds) for reset input string (0 = never delete input string)");
    label2->setToolTip(timeoutHint);
    SpinEdit_DeleteInputStr_Timeout->setToolTip(timeoutHint);
    CheckBox_ShowIDString = new QCheckBox(QStringLiteral("Show IDs on screen"), Panel_Unten);
    CheckBox_ShowIDString->setToolTip(QStringLiteral("Show 'ID: 0815' on the screen during input"));
    for (QWidget* w : {static_cast<QWidget*>(label1), static_cast<QWidget*>(Label_CurrentInputIDString),
                       static_cast<QWidget*>(CheckBox_BlockRemoteCommandsIfPlaying),
                       static_cast<QWidget*>(label2), static_cast<QWidget*>(SpinEdit_DeleteInputStr_Timeout),
                       static_cast<QWidget*>(CheckBox_ShowIDString)})
        bottom->addWidget(w);
    bottom->addStretch(1);
    outer->addWidget(Panel_Unten);
    setCentralWidget(central);

    PopupMenu_Adapters = new QMenu(this);
    PopupMenu_Adapters->addAction(QStringLiteral("Add adapter"), this, [this] { MI_AddadapterClick(); })
        ->setObjectName(QStringLiteral("MI_Addadapter"));
    PopupMenu_Adapters->addAction(QStringLiteral("Remove adapter"), this, [this] { MI_RemoveadapterClick(); })
        ->setObjectName(QStringLiteral("MI_Removeadapter"));
    // The signal gives the position in the panel's own coordinates, but a popup needs screen
    // coordinates.
    connect(Panel_Unten, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { PopupMenu_Adapters->popup(Panel_Unten->mapToGlobal(P)); });
    // Only sets a flag; the next IdleAction refreshes the page, so several page changes between
    // two idle calls cost one refresh. The connection comes after the main page was added, so
    // adding that page does not set the flag.
    connect(PageControl_Adapters, &QTabWidget::currentChanged, this,
            [this] { FNeedsUpdateAllItemsOnActiveFrame = true; });
    // clicked fires for user actions but not for setChecked, so the values written by Initialize
    // and UpdateCaptions do not come back here as edits.
    connect(CheckBox_BlockRemoteCommandsIfPlaying, &QCheckBox::clicked, this, [](bool On) {
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->SetBlockRemoteCommandsIfPlaying(On);
    });
    // The box says "show" while the manager stores "hide", hence the inversion here and at each
    // place that reads the value back.
    connect(CheckBox_ShowIDString, &QCheckBox::clicked, this, [](bool On) {
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->SetHideIDString(!On);
    });
    connect(SpinEdit_DeleteInputStr_Timeout, &QSpinBox::valueChanged, this, [this](int Value) {
        // valueChanged fires for setValue too. Without the focus test, a stored 2500 ms would be
        // shown by UpdateCaptions as 2 and then written back as 2000.
        if (!SpinEdit_DeleteInputStr_Timeout->hasFocus())
            return;
        if (TZRL_RemoteCommands_Manager* m = RemoteCommands_Manager())
            m->ParameterString_DeleteTimeOut = Value * 1000;
    });

    // UpdateAdapterTabs leaves this list alone while page and adapter counts match, so with a
    // single adapter it is filled only here.
    NET_Adapter_Frames = {Frame_KTR_LAN_Adapter_Device};
    Log(QStringLiteral("Creating KTR-NET Adapter window OK"));
}

// Does nothing more if the window was already closed, because FormWillBeClosed runs its work once.
TFormKTR_LAN_Adapter_Manager::~TFormKTR_LAN_Adapter_Manager() {
    FormWillBeClosed();
}

// The program's manager is looked up on each call and not stored, so callers test the result for
// null each time.
TZRL_LAN_Adapter_Manager* TFormKTR_LAN_Adapter_Manager::Manager() const {
    return FManager ? FManager : GetLANAdapterManager();
}

// Speaks for the main page only, and is false after closing. QWidget::isEnabled also takes
// disabled parents into account, so the result is false while Panel_BaseContent is locked, even
// after SetEnabled(true).
bool TFormKTR_LAN_Adapter_Manager::Enabled() const {
    return Frame_KTR_LAN_Adapter_Device && Frame_KTR_LAN_Adapter_Device->isEnabled();
}

void TFormKTR_LAN_Adapter_Manager::SetEnabled(bool Value) {
    if (Frame_KTR_LAN_Adapter_Device)
        Frame_KTR_LAN_Adapter_Device->setEnabled(Value);
}

// Returns null for an index outside the existing pages, so callers can pass an adapter index
// before the pages have caught up with the manager.
TFrame_KTR_LAN_Adapter_Device* TFormKTR_LAN_Adapter_Manager::Frame(int Index) const {
    if (Index < 0 || Index >= PageControl_Adapters->count())
        return nullptr;
    return qobject_cast<TFrame_KTR_LAN_Adapter_Device*>(PageControl_Adapters->widget(Index));
}

void TFormKTR_LAN_Adapter_Manager::SetWebChannelLine(std::function<void(int32_t Address, const QString& Line)> Line) {
    // Stored before the loop because the pages here, and those UpdateAdapterTabs creates later,
    // copy it from the member; Line must not be used after the move.
    FWebChannelLine = std::move(Line);
    for (int i = 0; i < PageControl_Adapters->count(); ++i)
        if (TFrame_KTR_LAN_Adapter_Device* frame = Frame(i))
            frame->WebChannelLine = FWebChannelLine;
}

// Page 0 uses the name without a number and the others count from two: page 1 maps to
// "KTR_NET_Adapter_Header2.cfg". Changing this mapping would orphan layouts already saved.
QString TFormKTR_LAN_Adapter_Manager::HeaderFileName(int Index) {
    return QDir(Path_Configuration())
        .filePath(Index == 0 ? QStringLiteral("KTR_NET_Adapter_Header.cfg")
                             : QStringLiteral("KTR_NET_Adapter_Header") + QString::number(Index + 1) +
                                   QStringLiteral(".cfg"));
}

// Passes a null frame on as a null list, which LoadLayout and SaveLayout both ignore.
QTreeView* TFormKTR_LAN_Adapter_Manager::InputsList(TFrame_KTR_LAN_Adapter_Device* Frame) {
    return Frame ? Frame->Frame_LAN_Adapter_InputsPreset1->VirtualStringTree_InputsPreset : nullptr;
}

// The header's own saved state keeps the columns' order, widths and sort.
void TFormKTR_LAN_Adapter_Manager::LoadLayout(QTreeView* List, const QString& FileName) {
    // A missing file is normal, for example for a newly added adapter; the list then keeps its
    // built-in columns and nothing is logged.
    if (!List || !QFile::exists(FileName))
        return;
    QFile f(FileName);
    // Taken before the restore, so that a file the header rejects can be undone.
    const QByteArray defaults = List->header()->saveState();
    if (!f.open(QIODevice::ReadOnly) || !List->header()->restoreState(f.readAll())) {
        Log(QStringLiteral("Cannot read ") + FileName + QStringLiteral(": ") + f.errorString());
        List->header()->restoreState(defaults);
    }
}

void TFormKTR_LAN_Adapter_Manager::SaveLayout(QTreeView* List, const QString& FileName) {
    if (!List)
        return;
    // Written beside and put in place: a failed write keeps the last layout.
    QSaveFile f(FileName);
    const QByteArray state = List->header()->saveState();
    // The tests run left to right, so the commit is reached only after the whole state was
    // accepted. If it is not reached, QSaveFile discards its temporary file when it is destroyed.
    if (!f.open(QIODevice::WriteOnly) || f.write(state) != state.size() || !os::CommitSaveFile(f))
        Log(QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + f.errorString());
}

// Adds and removes pages only at the end, so page i keeps standing for adapter i. Returns at once
// when the counts match.
void TFormKTR_LAN_Adapter_Manager::UpdateAdapterTabs() {
    TZRL_LAN_Adapter_Manager* m = Manager();
    if (FClosed || !m || m->AdaptersCount() == PageControl_Adapters->count())
        return;
    // With one page and three adapters this runs for n = 1 and n = 2, creating "Adapter[1]" and
    // "Adapter[2]", each bound to its device and given its own header file.
    while (PageControl_Adapters->count() < m->AdaptersCount()) {
        const int n = PageControl_Adapters->count();
        auto* frame = new TFrame_KTR_LAN_Adapter_Device;
        frame->setObjectName(FrameName(n));
        frame->setProperty("PageName", QStringLiteral("Tabsheet_Adapter_") + QString::number(n + 1));
        PageControl_Adapters->addTab(frame, PageCaption(n));
        frame->SetAssigned_LAN_AdapterDevice(m->Adapter(n));
        frame->WebChannelLine = FWebChannelLine;
        LoadLayout(InputsList(frame), HeaderFileName(n));
    }
    // At least one page stays even if the manager reports no adapters, because IdleAction uses the
    // main frame without a null test.
    while (PageControl_Adapters->count() > std::max(m->AdaptersCount(), 1)) {
        QWidget* page = PageControl_Adapters->widget(PageControl_Adapters->count() - 1);
        // removeTab only takes the page out of the tab widget and does not delete it, hence the
        // separate delete.
        PageControl_Adapters->removeTab(PageControl_Adapters->count() - 1);
        delete page;
    }
    // Rebuilt from the tabs, so no pointer to a page deleted above is left for IdleAction to call.
    NET_Adapter_Frames.clear();
    for (int i = 0; i < PageControl_Adapters->count(); ++i)
        NET_Adapter_Frames.push_back(Frame(i));
}

bool TFormKTR_LAN_Adapter_Manager::IsActuallyTimecodeReading(int64_t Actual_IdleTime) const {
    const TFrame_KTR_LAN_Adapter_Device* f = Frame_KTR_LAN_Adapter_Device;
    const TGlobalMediaManager* m = GlobalMediaManager();
    if (!f || !m || !f->CheckBox_AdapterConnected->isChecked() ||
        !(f->CheckBox_SyncToTimeCode->isChecked() || f->CheckBox_SyncToFreeTimecode->isChecked()))
        return false;
    // A gap of 9999 ms still counts and 10000 does not. An event time later than Actual_IdleTime
    // gives a negative gap and counts as reading.
    return Actual_IdleTime - m->TimeCodeState().ThisEventTime < 10000;
}

void TFormKTR_LAN_Adapter_Manager::MI_AddadapterClick() {
    if (TZRL_LAN_Adapter_Manager* m = Manager())
        m->AddAdapter();
    UpdateAdapterTabs();
}

void TFormKTR_LAN_Adapter_Manager::MI_RemoveadapterClick() {
    TZRL_LAN_Adapter_Manager* m = Manager();
    // The main adapter stays: with one adapter left, nothing is removed.
    if (m && m->AdaptersCount() > 1) {
        TFrame_KTR_LAN_Adapter_Device* last = Frame(m->AdaptersCount() - 1);
        // An adapter that takes its firmware keeps its device and page: the
        // update, which waits with the program's events running, goes on
        // with both.
        if (last && last->Updating()) {
            // The message counts from one, so the page captioned "Adapter[2]" is reported as
            // adapter 3.
            Log(QStringLiteral("Remove adapter: adapter ") + QString::number(m->AdaptersCount()) +
                QStringLiteral(" is updating its driver, not removed"));
            return;
        }
        // The last page's frame lets go of the device (its events) before
        // the manager deletes the device.
        if (last)
            last->SetAssigned_LAN_AdapterDevice(nullptr);
        m->RemoveAdapter();
    }
    UpdateAdapterTabs();
}

void TFormKTR_LAN_Adapter_Manager::Initialize() {
    // Set first, so an exception further down does not make every later idle call start over.
    Initialized = true;
    TZRL_LAN_Adapter_Manager* m = Manager();
    // The main page is bound here because UpdateAdapterTabs assigns devices only to pages it
    // creates itself.
    Frame_KTR_LAN_Adapter_Device->SetAssigned_LAN_AdapterDevice(m ? m->Adapter(0) : nullptr);
    ColumnsFileName = HeaderFileName(0);
    LoadLayout(InputsList(Frame_KTR_LAN_Adapter_Device), ColumnsFileName);
    UpdateAdapterTabs();
    if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager()) {
        CheckBox_BlockRemoteCommandsIfPlaying->setChecked(r->BlockRemoteCommandsIfPlaying());
        CheckBox_ShowIDString->setChecked(!r->HideIDString());
    }
}

void TFormKTR_LAN_Adapter_Manager::IdleAction(int64_t IdleTime) {
    TFormKTRToolsWindow::IdleAction(IdleTime);
    if (FClosed)
        return;
    try {
        Panel_BaseContent->setEnabled(!ToolWindowsLocked.load());
        // The manager's devices are not touched until the program reports that it is running.
        if (!Initialized && !LANAdapterHooks().ProgramNotRunning())
            Initialize();
        if (!Initialized)
            return;
        if (FNeedsUpdateAllItemsOnActiveFrame) {
            // Cleared before the refresh, so an exception in UpdateAll does not repeat on every
            // idle call.
            FNeedsUpdateAllItemsOnActiveFrame = false;
            if (auto* f = qobject_cast<TFrame_KTR_LAN_Adapter_Device*>(PageControl_Adapters->currentWidget()))
                f->Frame_LAN_Adapter_InputsPreset1->UpdateAll();
        }
        Frame_KTR_LAN_Adapter_Device->IdleAction(this, IdleTime);
        // Element 0 is the main frame, which has just run.
        for (size_t i = 1; i < NET_Adapter_Frames.size(); ++i) {
            // Each further page has its own handler, so one that throws does not keep the next
            // from running.
            try {
                NET_Adapter_Frames[i]->IdleAction(this, IdleTime);
            } catch (const std::exception& E) {
                Log(QStringLiteral("NET_Adapter_Frames[") + QString::number(i) +
                    QStringLiteral("].IdleAction() ERROR:") + QString::fromLocal8Bit(E.what()));
            }
        }
        // Starts at 0, so the first pass updates at once; after a pass at 12000 the next update
        // comes at 12500 or later.
        if (IdleTime >= NextCaptionUpdateTime) {
            NextCaptionUpdateTime = IdleTime + 500;
            UpdateCaptions();
        }
    } catch (const std::exception& E) {
        Log(QStringLiteral("TFormKTR_LAN_Adapter_Manager.IdleAction exception: ") +
            QString::fromLocal8Bit(E.what()));
    }
}

void TFormKTR_LAN_Adapter_Manager::UpdateCaptions() {
    bool connecting = false;
    bool on = false;
    for (int i = 0; i < PageControl_Adapters->count(); ++i) {
        TFrame_KTR_LAN_Adapter_Device* f = Frame(i);
        QString caption = PageCaption(i);
        if (f && f->CheckBox_AdapterEnabled->isChecked()) {
            // Enabled but not yet connected is what the captions call "Connecting".
            const bool connected = f->CheckBox_AdapterConnected->isChecked();
            caption += connected ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting)");
            connecting = connecting || !connected;
            on = on || connected;
        }
        PageControl_Adapters->setTabText(i, caption);
    }
    QString caption = QStringLiteral("KTR-NET Adapter");
    if (ToolWindowsLocked.load())
        caption += QStringLiteral("\u00B0");
    // One adapter still connecting outweighs those already on: with one of each, the window title
    // says "(Connecting)".
    if (connecting)
        caption += QStringLiteral(" (Connecting)");
    else if (on)
        caption += QStringLiteral(" (ON)");
    setWindowTitle(caption);
    // The title and tab texts are kept current while the window is hidden; the bottom bar is
    // refreshed only when it can be seen.
    if (!isVisible())
        return;
    if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager()) {
        const int timeout = r->ParameterString_DeleteTimeOut / 1000;
        // A control that has the focus is not overwritten, so a value being typed is not replaced
        // mid-edit.
        if (!SpinEdit_DeleteInputStr_Timeout->hasFocus() &&
            SpinEdit_DeleteInputStr_Timeout->value() != timeout)
            SpinEdit_DeleteInputStr_Timeout->setValue(timeout);
        if (!CheckBox_BlockRemoteCommandsIfPlaying->hasFocus())
            CheckBox_BlockRemoteCommandsIfPlaying->setChecked(r->BlockRemoteCommandsIfPlaying());
        if (!CheckBox_ShowIDString->hasFocus())
            CheckBox_ShowIDString->setChecked(!r->HideIDString());
        if (Label_CurrentInputIDString->text() != r->ParameterString())
            Label_CurrentInputIDString->setText(r->ParameterString());
    }
}

void TFormKTR_LAN_Adapter_Manager::FormWillBeClosed() {
    if (FClosed)
        return;
    // Set before any page goes, so IdleAction and UpdateAdapterTabs return early from here on.
    FClosed = true;
    TFormKTRToolsWindow::FormWillBeClosed();
    NET_Adapter_Frames.clear();
    for (int i = 0; i < PageControl_Adapters->count(); ++i) {
        // Handled per page, so a failed save on one does not lose the presets and layouts of the
        // rest.
        try {
            TFrame_KTR_LAN_Adapter_Device* f = Frame(i);
            if (!f)
                continue;
            f->Frame_LAN_Adapter_InputsPreset1->SaveCurrentPresetIfModified();
            // Before Initialize the main page has not loaded its layout, and saving would replace
            // the stored one with defaults. Further pages load theirs on creation and need no such
            // test.
            if (i == 0 && Initialized)
                SaveLayout(InputsList(f), ColumnsFileName);
            else if (i > 0)
                SaveLayout(InputsList(f), HeaderFileName(i));
        } catch (const std::exception& E) {
            Log(QString::fromLocal8Bit(E.what()));
        }
    }
    // Runs backwards so that removing a page does not shift the indexes still to come.
    for (int i = PageControl_Adapters->count() - 1; i >= 0; --i) {
        QWidget* page = PageControl_Adapters->widget(i);
        PageControl_Adapters->removeTab(i);
        delete page;
    }
    // Deleted with its page above; Enabled, SetEnabled and IsActuallyTimecodeReading test for this
    // null.
    Frame_KTR_LAN_Adapter_Device = nullptr;
}

} // namespace marlith

#include "moc_Form_ZRL_LAN_Adapter.cpp"
