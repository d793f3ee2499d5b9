/*
 * Lists the control markers in a tree, follows the play position in it and lets the operator jump
 * to, edit and print them. The model keeps GUIDs and list indices, not marker pointers; texts,
 * icons and colours are looked up under a TCommandListAccessGuard when the view asks. IdleAction
 * drives the window: it loads the header once and then calls UpdateStatus, which rebuilds the rows
 * when needed and selects the place of the play position. NeedsUpdateCommentList asks for a
 * rebuild, and an OldControlCommand_Index of -2 for a new selection. Functions set in Hooks take
 * precedence over the built-in ways.
 */
#include "control/forms/Form_Comments.h"

#include "control/Control_Commands.h"
#include "control/Control_Manager.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "platform/os/SaveFileCommit.h"
#include "ui/WindowFramework.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace commander {

const QString Section = QStringLiteral("FormComments");
constexpr quint32 HeaderMagic = 0x4D435448; // column order, widths and check state
// Has to match the position of "Channel" in ColumnText. CellTextIn gives no text for this column;
// TChannelDelegate paints it instead.
constexpr int ChannelColumn = 3;

void Log(const QString& Text) { LogMessage(Text, true, QStringLiteral("Control-track commander"), false); }

// The length is kept: a CR LF pair becomes two blanks, a lone CR or LF one, so "a\r\nb" turns into
// "a", two blanks and "b".
QString OneLine(QString S) {
    S.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    S.replace(QLatin1Char('\r'), QLatin1Char(' '));
    S.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return S;
}

QString CrLfAsBlanks(QString S) { return S.replace(QStringLiteral("\r\n"), QStringLiteral("  ")); }

// "On passing": the action's description with the goto ID put in for the
// goto actions, else the description, two blanks and the ID text.
QString PassingText(int32_t Action, const QString& Goto) {
    QString format = ControlEventFormat(Action);
    // Whatever is numbered from SSE_GotoIDAndPause to SSE_GotoIDAndStart counts as a goto action,
    // so a new action placed between them would be treated as one too.
    if (Action >= SSE_GotoIDAndPause && Action <= SSE_GotoIDAndStart)
        return format.replace(QStringLiteral("%s"), Goto);
    // The blanks separate two parts; with an empty description the ID text stands alone, without
    // leading blanks.
    if (!format.isEmpty())
        format += QStringLiteral("  ");
    return format + CrLfAsBlanks(Goto);
}

// The marker's start, list index and, from channel 1 on, its channel and
// index within that channel.
QString MarkerTimeText(const TGlobalMediaManager& G, const TControlCommand& C, int32_t ListIndex) {
    // List index 4 on channel 0 ends in " #4". The same marker on channel 2 as the channel's index
    // 1 ends in " #4 c[2 #1]".
    QString s = G.PositionToTimeStr(C.StartZeit(), false) + QStringLiteral(" #") + QString::number(ListIndex);
    if (C.ChannelNr() >= 1)
        s += QStringLiteral(" c[") + QString::number(C.ChannelNr()) + QStringLiteral(" #") +
             QString::number(C.ChannelbasedCommandList_Index()) + QStringLiteral("]");
    return s;
}

// Paints the channel column: one part per channel, filled with the colour of
// the marker in force on that channel, and the marker's own channel number.
class TChannelDelegate final : public QStyledItemDelegate {
public:
    TChannelDelegate(TFormComments* Form, QObject* Parent) : QStyledItemDelegate(Parent), fForm(Form) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The base class goes first with background and selection; the colour parts are then laid
        // over it.
        QStyledItemDelegate::paint(P, Option, Index);
        if (Index.column() != ChannelColumn)
            return;
        std::vector<uint32_t> colours;
        int32_t own = -1;
        if (!fForm->ChannelColours(Index, colours, own) || colours.empty())
            return;
        const QRect r = Option.rect;
        // The parts advance by one pixel more than their width, which leaves a thin gap between
        // them. Three channels in 100 pixels are 33 wide and start at 0, 34 and 68.
        const int w = r.width() / int(colours.size());
        P->save();
        for (size_t c = 0; c < colours.size(); ++c) {
            const QRect part(r.left() + int(c) * (w + 1), r.top(), w, r.height());
            if (colours[c] != ControlColorNone) {
                const TColor rgb = ColorToRGBValue(colours[c]);
                // The colour value holds red in its lowest byte, then green, then blue, the
                // reverse of the usual hexadecimal notation, so the bytes are taken from the low
                // end.
                const QColor q(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
                P->fillRect(part, q);
                P->setPen(q);
                P->drawRect(part.adjusted(0, 0, -1, -1));
            }
            // For gap rows own is -1, which matches no channel, so the number appears on marker
            // rows alone.
            if (int32_t(c) == own) {
                P->setPen(Option.palette.color(QPalette::WindowText));
                P->drawText(part.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(c));
            }
        }
        P->restore();
    }

private:
    TFormComments* fForm;
};

} // namespace commander

using namespace commander;

// ---------------------------------------------------------------------------
// Model

TCommanderModel::TCommanderModel(TFormComments* Form) : QAbstractItemModel(Form), FForm(Form) {}

// Top-level rows carry id 0; the gap row under top-level row r carries r + 1.
QModelIndex TCommanderModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Column < 0 || Column >= ColumnCount || Row < 0)
        return {};
    if (!Parent.isValid())
        return Row < int(FRows.size()) ? createIndex(Row, Column, quintptr(0)) : QModelIndex();
    // A gap row has no children, the first top-level row has no gap row, and a marker row has
    // exactly one child, at row 0. Other requests get an invalid index.
    if (Parent.internalId() != 0 || Parent.row() == 0 || Row != 0)
        return {};
    // The id alone leads back to the marker row: the gap row under row 4 gets id 5, and parent()
    // computes 5 - 1 = 4. The extra 1 keeps 0 free as the mark of top-level rows.
    return createIndex(0, Column, quintptr(Parent.row() + 1));
}

QModelIndex TCommanderModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid() || Child.internalId() == 0)
        return {};
    return createIndex(int(Child.internalId() - 1), 0, quintptr(0));
}

int TCommanderModel::rowCount(const QModelIndex& Parent) const {
    if (!Parent.isValid())
        return int(FRows.size());
    // Children hang on column 0, as Qt's views expect of a tree model. Row 0 has none, since no
    // marker belongs to it.
    if (Parent.internalId() == 0 && Parent.row() > 0 && Parent.column() == 0)
        return 1;
    return 0;
}

int TCommanderModel::columnCount(const QModelIndex&) const { return ColumnCount; }

// Maps a marker row and the gap row beneath it to the same entry of FRows, so callers resolve the
// marker in one way for both. An invalid index gives -1.
int TCommanderModel::TopRowOf(const QModelIndex& Index) {
    if (!Index.isValid())
        return -1;
    return Index.internalId() == 0 ? Index.row() : int(Index.internalId() - 1);
}

bool TCommanderModel::IsGapRow(const QModelIndex& Index) { return Index.isValid() && Index.internalId() != 0; }

QVariant TCommanderModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid())
        return {};
    if (Role == Qt::DisplayRole)
        return FForm->CellText(Index);
    // Columns 4 and 5 are the two passing columns. Action 0 and numbers from ControlEventCount on
    // get no picture.
    if (Role == Qt::DecorationRole && (Index.column() == 4 || Index.column() == 5)) {
        const int32_t action = FForm->CellAction(Index);
        TControlManager* c = GlobalControlManager();
        if (c && action > 0 && action < ControlEventCount)
            return c->ActionImage(action);
    }
    return {};
}

QVariant TCommanderModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount)
        return {};
    if (Role == Qt::DisplayRole) {
        // Column 0 carries the view's check box: checked shows every row
        // expanded.
        if (Section == 0)
            return (FHeaderChecked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
                   TFormComments::ColumnText(0);
        return TFormComments::ColumnText(Section);
    }
    if (Role == Qt::ToolTipRole) {
        switch (Section) {
        case 1:
            return QStringLiteral("Command´s ID");
        case 4:
            return QStringLiteral("Action (Start/Pause/Stop/Goto...) and position");
        case 6:
            return QStringLiteral("Command to execute if locator jumps to this command (Hold CTRL: Do not execute "
                                  "if jumping by double-clicking the list item below)");
        default:
            return {};
        }
    }
    return {};
}

Qt::ItemFlags TCommanderModel::flags(const QModelIndex& Index) const {
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// A model reset makes the view drop its selection and expansion, which is why UpdateStatus forces
// a new selection after a rebuild.
void TCommanderModel::SetRows(std::vector<TRowRef> Rows) {
    beginResetModel();
    FRows = std::move(Rows);
    endResetModel();
}

void TCommanderModel::SetHeaderChecked(bool Value) {
    if (FHeaderChecked == Value)
        return;
    FHeaderChecked = Value;
    // The tick is part of the header text, so the view has to be told that the text of section 0
    // changed.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

// ---------------------------------------------------------------------------
// Window

TFormComments::TFormComments(QWidget* Owner) : TFormKTRToolsWindow(QStringLiteral("FormComments"), Owner) {
    Log(QStringLiteral("Creating Control-track commander window"));
    setWindowTitle(QStringLiteral("Control-track commander"));
    setProperty("Tag", 110);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    Label_ActualCommand = new QLabel(QStringLiteral("......"), central);
    Label_ActualCommand->setToolTip(QStringLiteral("Actual control-command"));
    Label_CurrentInputIDString = new QLabel(QStringLiteral("Welcome :)"), central);
    SpinEdit_DeleteInputStr_Timeout = new QSpinBox(central);
    SpinEdit_DeleteInputStr_Timeout->setRange(0, 60);
    SpinEdit_DeleteInputStr_Timeout->setToolTip(
        QStringLiteral("Timeout (in seconds) for reset input string (0 = never delete input string)"));
    CheckBox_ShowIDString = new QCheckBox(QStringLiteral("Show IDs on screen"), central);
    CheckBox_ShowIDString->setToolTip(QStringLiteral("Show 'ID: 0815' on the screen during input"));
    top->addWidget(Label_ActualCommand, 1);
    top->addWidget(Label_CurrentInputIDString, 1);
    top->addWidget(SpinEdit_DeleteInputStr_Timeout);
    top->addWidget(CheckBox_ShowIDString);
    layout->addLayout(top);

    FSplitter = new QSplitter(Qt::Vertical, central);
    VirtualStringTree_Comments = new QTreeView(FSplitter);
    VirtualStringTree_Comments->setObjectName(QStringLiteral("VirtualStringTree_Comments"));
    VirtualStringTree_Comments->setToolTip(
        QStringLiteral("Action and comments of control-track commands (double-click to goto selected)"));
    VirtualStringTree_Comments->setFont(QFont(QStringLiteral("Arial")));
    VirtualStringTree_Comments->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree_Comments->setSelectionMode(QAbstractItemView::SingleSelection);
    VirtualStringTree_Comments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VirtualStringTree_Comments->setAllColumnsShowFocus(true);
    VirtualStringTree_Comments->setContextMenuPolicy(Qt::CustomContextMenu);
    CommentsModel = new TCommanderModel(this);
    VirtualStringTree_Comments->setModel(CommentsModel);
    VirtualStringTree_Comments->setItemDelegateForColumn(ChannelColumn, new TChannelDelegate(this, this));
    QHeaderView* header = VirtualStringTree_Comments->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultSectionSize(100);
    // The header has sections once the model is attached, so the column order and widths can't be
    // set before setModel.
    EnsureColumns();
    Memo_ActualComment = new QPlainTextEdit(QStringLiteral("Welcome..."), FSplitter);
    Memo_ActualComment->setObjectName(QStringLiteral("Memo_ActualComment"));
    Memo_ActualComment->setReadOnly(true);
    Memo_ActualComment->setContextMenuPolicy(Qt::CustomContextMenu);
    // The order fixes the splitter's sizes: entry 0 is the tree, entry 1 the memo, as IdleAction
    // and FormWillBeClosed read them.
    FSplitter->addWidget(VirtualStringTree_Comments);
    FSplitter->addWidget(Memo_ActualComment);
    layout->addWidget(FSplitter, 1);
    setCentralWidget(central);

    PopupMenu_CommentList = new QMenu(this);
    MI_Goto = PopupMenu_CommentList->addAction(QStringLiteral("Goto position (Double-click)"));
    MI_Edit = PopupMenu_CommentList->addAction(QStringLiteral("Edit..."));
    MI_Edit->setToolTip(QStringLiteral("Edit the selected comment"));
    PopupMenu_CommentList->addSeparator();
    MI_Print = PopupMenu_CommentList->addAction(QStringLiteral("Print..."));
    MI_Print->setToolTip(QStringLiteral("Prints the entire comment-list"));
    MI_Refresh = PopupMenu_CommentList->addAction(QStringLiteral("Refresh"));
    MI_Refresh->setToolTip(QStringLiteral("Rebuild the list"));
    connect(MI_Goto, &QAction::triggered, this, [this] { ListView_GotoPosition(); });
    connect(MI_Edit, &QAction::triggered, this, [this] { MI_EditselectedcommentClick(); });
    connect(MI_Print, &QAction::triggered, this, [this] { MI_PrintCommentListClick(); });
    connect(MI_Refresh, &QAction::triggered, this, [this] { UpdateCommentList(); });
    connect(VirtualStringTree_Comments, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        PopupMenu_CommentListPopup();
        PopupMenu_CommentList->popup(VirtualStringTree_Comments->viewport()->mapToGlobal(At));
    });
    connect(VirtualStringTree_Comments, &QAbstractItemView::doubleClicked, this, [this] { ListView_GotoPosition(); });
    connect(VirtualStringTree_Comments, &QAbstractItemView::clicked, this, [this] { VirtualStringTree_CommentsClick(); });
    // Column 0 serves as a check box. The click call makes the next status pass expand or collapse
    // the tree to match the new tick.
    connect(header, &QHeaderView::sectionClicked, this, [this](int Logical) {
        if (Logical == 0) {
            CommentsModel->SetHeaderChecked(!CommentsModel->HeaderChecked());
            VirtualStringTree_CommentsClick();
        }
    });
    connect(Memo_ActualComment, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Font..."), this, [this] { SelectAFontForActualCommentDisplay(); });
        menu.exec(Memo_ActualComment->mapToGlobal(At));
    });
    connect(SpinEdit_DeleteInputStr_Timeout, &QSpinBox::valueChanged, this, [this](int Value) {
        // Without focus the change came from UpdateStatus showing the manager's own value, and
        // must not be sent back. An entry of 5 is stored as 5000 milliseconds.
        if (!SpinEdit_DeleteInputStr_Timeout->hasFocus())
            return;
        if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
            r->ParameterString_DeleteTimeOut = Value * 1000;
    });
    // clicked reports the operator's action and not setChecked, so the updates made by
    // UpdateStatus don't return to the manager.
    connect(CheckBox_ShowIDString, &QCheckBox::clicked, this, [this](bool Checked) {
        if (TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager())
            r->SetHideIDString(!Checked);
    });

    FMemoDesignHeight = 120;
    const int memoHeight = GlobalSettings_ReadInteger(Section, QStringLiteral("Memo_ActualComment_Height"),
                                                      FMemoDesignHeight);
    // A stored height below 20 is raised, so a memo that was closed with its pane folded away
    // comes back visible.
    FSplitter->setSizes({300, std::max(20, memoHeight)});
    QFont font = Memo_ActualComment->font();
    const QString storedFont = GlobalSettings_ReadString(Section, QStringLiteral("Memo_ActualComment_Font"), QString());
    // fromString refuses a text it cannot read; the memo then keeps its default font.
    if (!storedFont.isEmpty() && font.fromString(storedFont))
        Memo_ActualComment->setFont(font);
    Log(QStringLiteral("Creating Control-track commander window OK"));
}

TFormComments::~TFormComments() = default;

QString TFormComments::HeaderFileName() {
    return QDir(Path_Configuration()).filePath(QStringLiteral("ControlTrackCommander_Header.cfg"));
}

QString TFormComments::ColumnText(int Column) {
    // The order here is the logical column number used by the widths in EnsureColumns, the cases
    // in CellTextIn and the stored header state. ColumnCount bounds both arrays.
    static const char* const texts[TCommanderModel::ColumnCount] = {
        "Command",           "ID",           "Comment",           "Channel",       "On passing vorwards",
        "On passing backwards", "On goto here", "On start from here", "On goto from here", "Freeze screen",
        "KTR Web"};
    return Column >= 0 && Column < TCommanderModel::ColumnCount ? QLatin1String(texts[Column]) : QString();
}

void TFormComments::EnsureColumns() {
    static const int widths[TCommanderModel::ColumnCount] = {150, 40, 150, 100, 120, 120, 100, 100, 100, 100, 63};
    QHeaderView* header = VirtualStringTree_Comments->header();
    header->setMinimumSectionSize(30);
    header->setDefaultSectionSize(100);
    for (int c = 0; c < TCommanderModel::ColumnCount; ++c) {
        // Going from left to right, step c puts logical column c at visual place c and leaves the
        // earlier ones where they are, so the natural order is restored from whatever arrangement
        // the operator had made.
        header->moveSection(header->visualIndex(c), c);
        header->resizeSection(c, widths[c]);
    }
    CommentsModel->SetHeaderChecked(false);
}

// Our own header format under the list's file name: a mark, the column
// count, the check state and the view's own header state.
bool TFormComments::LoadHeader() {
    QFile f(HeaderFileName());
    // A missing file is the normal first start: the columns set by the constructor stay, and the
    // result is still true.
    if (!f.exists())
        return true;
    try {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        QDataStream in(&f);
        quint32 magic = 0;
        qint32 columns = 0;
        bool checked = false;
        // The types and their order have to match what SaveHeader writes, as QDataStream stores no
        // type information that would reveal a mismatch.
        QByteArray state;
        in >> magic >> columns >> checked >> state;
        if (in.status() != QDataStream::Ok || magic != HeaderMagic)
            throw std::runtime_error("not a header file");
        // Checked before restoreState, so a layout saved for another set of columns is not applied
        // to this one.
        if (columns != TCommanderModel::ColumnCount)
            throw std::runtime_error("the file has " + std::to_string(columns) + " columns");
        if (!VirtualStringTree_Comments->header()->restoreState(state))
            throw std::runtime_error("the column state is not readable");
        CommentsModel->SetHeaderChecked(checked);
        return true;
    } catch (const std::exception& E) {
        Log(QStringLiteral("ControlTrackCommander.Headers.Load error: ") + QString::fromStdString(E.what()));
        // The file is closed before it is removed, because Windows refuses to delete a file that
        // is still open. Removing it prevents the same error at the next start, and the default
        // columns come back.
        f.close();
        QFile::remove(HeaderFileName());
        EnsureColumns();
        return false;
    }
}

void TFormComments::SaveHeader() {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves the earlier header file intact.
    QSaveFile f(HeaderFileName());
    QString error;
    if (!f.open(QIODevice::WriteOnly)) {
        error = f.errorString();
    } else {
        QDataStream out(&f);
        out << HeaderMagic << qint32(TCommanderModel::ColumnCount) << CommentsModel->HeaderChecked()
            << VirtualStringTree_Comments->header()->saveState();
        if (!os::CommitSaveFile(f))
            error = f.errorString();
    }
    if (!error.isEmpty())
        Log(QStringLiteral("ControlTrackCommander.Headers.Save error: ") + error);
}

void TFormComments::FormWillBeClosed() {
    if (FormWillBeClosed_Called)
        return;
    TFormKTRToolsWindow::FormWillBeClosed();
    const QList<int> sizes = FSplitter->sizes();
    if (sizes.size() == 2)
        GlobalSettings_WriteInteger(Section, QStringLiteral("Memo_ActualComment_Height"), sizes[1]);
    GlobalSettings_WriteString(Section, QStringLiteral("Memo_ActualComment_Font"), Memo_ActualComment->font().toString());
    // A window closed before its first idle pass still shows the default columns; saving those
    // would overwrite the operator's stored layout.
    if (FHeaderLoaded)
        SaveHeader();
    CommentsModel->Clear();
}

bool TFormComments::ProjectOpen() const {
    if (Hooks.ProjectOpen)
        return Hooks.ProjectOpen();
    const TGlobalMediaManager* g = GlobalMediaManager();
    return g && g->MehrSpurProjekt();
}

TCommandListmanager* TFormComments::Commands() const {
    TGlobalMediaManager* g = GlobalMediaManager();
    return g && g->MehrSpurProjekt() ? g->CommandListManager() : nullptr;
}

TCommandList* TFormComments::List(TCommandListmanager* M) {
    return M ? M->GetCommandList(TControlCommand::Class(), 0, false) : nullptr;
}

// Turns a row back into its marker by GUID, as the list may have changed since the row was built.
// Deleted markers and commands of other kinds count as not found, and Index is then left
// untouched. The callers in this window hold the access guard around the call.
TControlCommand* TFormComments::Resolve(TCommandList* L, const TCommanderModel::TRowRef& Row, int32_t* Index) {
    if (!L || Row.GUID < 0)
        return nullptr;
    auto usable = [&Row](TCustomCommand* C) -> TControlCommand* {
        if (!C || C->CommandGUID() != Row.GUID || C->CommandDeleted())
            return nullptr;
        return dynamic_cast<TControlCommand*>(C);
    };
    auto found = [Index](TControlCommand* C, int32_t I) {
        if (Index)
            *Index = I;
        return C;
    };
    // The remembered index is tried first, which spares a search as long as the list is unchanged.
    if (TControlCommand* c = usable(L->GetCommand(Row.ListIndex)))
        return found(c, Row.ListIndex);
    // If row {17, 4} was built and a marker was then inserted ahead of it, index 4 holds another
    // GUID; the scan finds 17 at index 5 and reports 5.
    for (int32_t i = 0; i < L->CommandCount(); ++i)
        if (TControlCommand* c = usable(L->GetCommand(i)))
            return found(c, i);
    return nullptr;
}

// Row 0 and rows past the end give nullptr. CellTextIn relies on this when it asks for the marker
// after the last one.
TControlCommand* TFormComments::MarkerOfTopRow(TCommandList* L, int TopRow, int32_t* Index) const {
    const auto& rows = CommentsModel->Rows();
    if (TopRow <= 0 || TopRow >= int(rows.size()))
        return nullptr;
    return Resolve(L, rows[size_t(TopRow)], Index);
}

// The rows vanish at once, but the new ones come with the next status pass, so a call while the
// markers are being changed doesn't read them.
void TFormComments::ForceUpdateCommandList() {
    NeedsUpdateCommentList = true;
    CommentsModel->Clear();
}

void TFormComments::UpdateCommentList() {
    CommentsModel->Clear();
    if (ProgramNotReady() || !ProjectOpen())
        return;
    std::vector<TCommanderModel::TRowRef> rows;
    // The first row stands for the time before the first marker, so marker rows start at 1.
    rows.push_back({});
    TCommandListmanager* m = Commands();
    TCommandListAccessGuard access(m, false);
    if (access.Granted())
        if (TCommandList* l = List(m))
            for (int32_t i = 0; i < l->CommandCount(); ++i)
                if (TCustomCommand* c = l->GetCommand(i); c && !c->CommandDeleted() &&
                                                          dynamic_cast<TControlCommand*>(c))
                    rows.push_back({c->CommandGUID(), i});
    // Deleted markers are left out while i counts on, so rows and list indices drift apart: with
    // index 1 deleted, rows 1 and 2 refer to indices 0 and 2.
    CommentsModel->SetRows(std::move(rows));
}

void TFormComments::IdleAction(int64_t IdleTime) {
    if (ProgramNotReady())
        return;
    try {
        TFormKTRToolsWindow::IdleAction(IdleTime);
        if (!FHeaderLoaded) {
            // Set before loading, so a file that cannot be read is tried once and not at every
            // idle pass.
            FHeaderLoaded = true;
            if (LoadHeader()) {
                // A new layout for the restored columns.
                const QList<int> sizes = FSplitter->sizes();
                if (sizes.size() == 2) {
                    FSplitter->setSizes({sizes[0] - 1, sizes[1] + 1});
                    FSplitter->setSizes(sizes);
                }
            }
        }
        if (CommentsModel->columnCount() != TCommanderModel::ColumnCount)
            EnsureColumns();
        // Limits the status pass to one per 100 milliseconds while the window is visible.
        // VirtualStringTree_CommentsClick moves the same mark further ahead to hold the pass back.
        if (IdleTime - NextIdleAction >= 0 && isVisible()) {
            NextIdleAction = IdleTime + 100;
            UpdateStatus();
        }
    } catch (const std::exception& E) {
        Log(QStringLiteral("ControlTrackCommander.IdleAction exception: ") + QString::fromUtf8(E.what()));
    }
}

// Brings the window in line with the remote commands manager, the project and the play position.
// The steps build on each other: first a rebuild if one is due, then the search for the current
// marker, then a comparison with the previous pass. The selection, the label and the comment
// change when that comparison finds a difference.
void TFormComments::UpdateStatus() {
    if (ProgramNotReady() || !isVisible())
        return;
    TZRL_RemoteCommands_Manager* r = RemoteCommands_Manager();
    if (r) {
        // Written only when they differ: a spin box repaints at every
        // setValue, and this runs at every idle pass.
        const int timeOut = int(r->ParameterString_DeleteTimeOut / 1000);
        // While the field has the focus the operator may be typing, so the manager's value waits.
        if (!SpinEdit_DeleteInputStr_Timeout->hasFocus() && SpinEdit_DeleteInputStr_Timeout->value() != timeOut)
            SpinEdit_DeleteInputStr_Timeout->setValue(timeOut);
        if (!CheckBox_ShowIDString->hasFocus() && CheckBox_ShowIDString->isChecked() == r->HideIDString())
            CheckBox_ShowIDString->setChecked(!r->HideIDString());
        if (Label_CurrentInputIDString->text().compare(r->ParameterString(), Qt::CaseInsensitive) != 0)
            Label_CurrentInputIDString->setText(r->ParameterString());
    }
    if (!ProjectOpen()) {
        // A closed project's markers, its current marker and its comment
        // leave the window with it; the next project's list is built anew.
        if (FShownCommands || CommentsModel->rowCount() > 0) {
            FShownCommands = nullptr;
            CommentsModel->Clear();
            Label_ActualCommand->clear();
            Memo_ActualComment->clear();
            ActualControlCommand_GUID = -1;
            ActualControlCommand_Index = -1;
            OldControlCommand_Index = -2;
            NeedsUpdateCommentList = true;
        }
        return;
    }
    QTreeView* tree = VirtualStringTree_Comments;
    // With a mouse button held on the tree, or a popup open, moving the selection would pull the
    // row away from under the operator.
    if (tree->hasFocus() && (QApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget()))
        return;
    TGlobalMediaManager* g = GlobalMediaManager();
    if (!g)
        return;
    TCommandListmanager* m = Commands();
    const int32_t tag = [&] {
        TControlManager* c = GlobalControlManager();
        return c ? c->GetLastChangedTag() : 0;
    }();
    // Another list manager means another project, so its markers need new rows even if the change
    // tag happens to be equal.
    if (m != FShownCommands) {
        FShownCommands = m;
        NeedsUpdateCommentList = true;
    }
    if (tag != ControlCommandList_LastChangedTag_Merker) {
        ControlCommandList_LastChangedTag_Merker = tag;
        NeedsUpdateCommentList = true;
    }
    if (NeedsUpdateCommentList) {
        NeedsUpdateCommentList = false;
        UpdateCommentList();
        // -2 is neither a list index nor the -1 that stands for no marker, so the comparison
        // further down fails and the selection is made anew on the fresh rows.
        OldControlCommand_Index = -2;
    }
    const bool checked = CommentsModel->HeaderChecked();
    // A rebuild leaves new rows collapsed, so the tick is applied here too, ahead of the early
    // return for an unchanged position.
    if (checked)
        tree->expandAll();
    const int64_t p = g->GetPlayPosition();
    // Everything about the markers is read under the lock; the widgets are
    // changed after it, from plain values.
    int selectTop = 0;
    bool selectGap = false;
    QString actualText;
    QString comment;
    {
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return;
        TCommandList* l = List(m);
        TControlCommand* actual = nullptr;
        int32_t index = -1;
        if (l && l->CommandCount() > 0) {
            // With -1 as the channel the search covers the whole list, and the result is an index
            // for GetCommand rather than for a channel list.
            index = l->IndexOfLastCommandInPosition(p, -1);
            actual = dynamic_cast<TControlCommand*>(l->GetCommand(index));
            if (actual && actual->CommandDeleted())
                actual = nullptr;
        }
        ActualControlCommand_GUID = actual ? actual->CommandGUID() : -1;
        ActualControlCommand_Index = actual ? index : -1;
        ActualControlCommandExactlyAtPlayPosition = actual && actual->StartZeit() == p;
        // Nothing to select anew, but the play position may have moved, and with it the times in
        // the selected row, so the view is repainted.
        if (ActualControlCommand_Index == OldControlCommand_Index &&
            ActualControlCommandExactlyAtPlayPosition == OldControlCommandExactlyAtPlayPosition &&
            checked == FOldHeaderChecked) {
            tree->viewport()->update();
            return;
        }
        if (actual) {
            const auto& rows = CommentsModel->Rows();
            // Takes the last row that starts at or before the play position, relying on rows
            // ordered by start. With markers at 10, 20 and 30 seconds, position 25 gives row 2 and
            // its gap row, position 20 gives row 2 itself, and position 5 has no current marker
            // and keeps row 0.
            for (int row = 1; row < int(rows.size()); ++row) {
                TControlCommand* c = Resolve(l, rows[size_t(row)]);
                if (!c)
                    continue;
                if (c->StartZeit() > p)
                    break;
                selectTop = row;
                selectGap = actual->StartZeit() < p;
            }
            actualText = MarkerTimeText(*g, *actual, index);
            comment = actual->Comment();
        }
    }
    const bool firstShow = OldControlCommand_Index < 0;
    const bool checkChanged = checked != FOldHeaderChecked;
    OldControlCommand_Index = ActualControlCommand_Index;
    OldControlCommandExactlyAtPlayPosition = ActualControlCommandExactlyAtPlayPosition;
    FOldHeaderChecked = checked;
    // Clearing, collapsing and selecting would flicker as separate steps; updates stay off until
    // the new state is complete.
    tree->setUpdatesEnabled(false);
    tree->clearSelection();
    // An old index below 0 marks a first or forced selection; the expansion is then left alone
    // unless the header tick changed. In the other cases the tree is collapsed or expanded
    // throughout before the target is opened.
    if (!(firstShow && !checkChanged)) {
        if (checked)
            tree->expandAll();
        else
            tree->collapseAll();
    }
    QModelIndex target = CommentsModel->index(selectTop, 0);
    if (target.isValid() && selectGap)
        target = CommentsModel->index(0, 0, target);
    if (target.isValid()) {
        // Exactly on a marker, its row is opened so that the gap row beneath it shows. Between two
        // markers the target is the gap row, and its parent is opened instead.
        if (!checked && !selectGap)
            tree->expand(target);
        if (selectGap)
            tree->expand(target.parent());
        tree->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        tree->scrollTo(target, QAbstractItemView::PositionAtCenter);
    }
    Label_ActualCommand->setText(actualText);
    // A memo that has the focus keeps its text, so a selection the operator is copying from is not
    // replaced.
    if (!Memo_ActualComment->hasFocus())
        Memo_ActualComment->setPlainText(comment);
    tree->setUpdatesEnabled(true);
    tree->viewport()->update();
}

// Called for each cell while the view paints, and for the printed table. Exceptions end here,
// because Qt does not support them passing through its event handling.
QString TFormComments::CellText(const QModelIndex& Index) {
    TCommandListmanager* m = Commands();
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return {};
    try {
        return CellTextIn(List(m), Index);
    } catch (const std::exception&) {
        // A text that cannot be had clears the list; the next pass rebuilds it.
        NeedsUpdateCommentList = true;
        return {};
    }
}

// Expects the caller to hold the access guard. Marker rows fill all columns but the channel, while
// the first row and the gap rows have text in column 0 alone.
QString TFormComments::CellTextIn(TCommandList* L, const QModelIndex& Index) {
    TGlobalMediaManager* g = GlobalMediaManager();
    if (!g || !L)
        return {};
    const int top = TCommanderModel::TopRowOf(Index);
    const bool gap = TCommanderModel::IsGapRow(Index);
    int32_t ownIndex = -1;
    // For a gap row this is the marker above it, and for the first row it is null, so the times
    // below need no special case for the start of the list.
    TControlCommand* own = MarkerOfTopRow(L, top, &ownIndex);
    if (!gap && top > 0) {
        // A marker row.
        if (!own)
            return {};
        const TControlCommand& c = *own;
        switch (Index.column()) {
        case 0:
            return MarkerTimeText(*g, c, ownIndex);
        case 1:
            return OneLine(c.ID());
        case 2:
            return OneLine(c.Comment());
        case 4:
            return PassingText(c.Action_Vorwards(), c.GotoID_Vorwards());
        case 5:
            return PassingText(c.Action_Backwards(), c.GotoID_Backwards());
        case 6:
            return CrLfAsBlanks(c.OnJumpHereExecuteCommand());
        case 7:
            return c.OnContinue_SyncToVideoEnd()
                       ? QStringLiteral("Sync to loop-video-end[%1]").arg(c.OnContinue_SyncToVideoEnd_OfPlayerAtAddress())
                       : QString();
        case 8:
            return c.OnGotoFrom_SyncToVideoEnd()
                       ? QStringLiteral("Sync to loop-video end[%1]").arg(c.OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress())
                       : QString();
        case 9: {
            QString s = FreezeScreenEnableModeShortText(c.FreezeScreenEnabledMode());
            // The fade time has a meaning while the freeze screen is on, so it follows the mode's
            // short text as in "@500ms" and is left out for OFF.
            if (c.FreezeScreenEnabledMode() != fsemOFF)
                s += QStringLiteral("@") + QString::number(c.FreezeScreenFadeDurationMS()) + QStringLiteral("ms");
            return s;
        }
        case 10:
            // A web command can be long; 100 characters are enough for a cell.
            return CrLfAsBlanks(c.WebClientCommand().left(100));
        default:
            return {};
        }
    }
    // The first row and the gap rows: the times to the next marker and since
    // this one.
    if (Index.column() != 0)
        return {};
    // With markers at 10 and 30 seconds and playback at 25, the selected gap row shows 5 seconds
    // down to the next and 15 up to the previous one. Not selected, it shows the whole distance of
    // 20.
    TControlCommand* next = MarkerOfTopRow(L, top + 1);
    const int64_t p = g->GetPlayPosition();
    QString s;
    // Selection stands for "the play position is here", because UpdateStatus selects the row that
    // contains it.
    const bool selected = VirtualStringTree_Comments->selectionModel()->isRowSelected(Index.row(), Index.parent());
    if (selected) {
        if (next)
            s = QStringLiteral("↓") + g->PositionToTimeStr(next->StartZeit() - p, true);
        if (own)
            s += QStringLiteral(" ↑") + g->PositionToTimeStr(p - own->StartZeit(), true);
    } else if (next && own) {
        s = QStringLiteral("↑↓") + g->PositionToTimeStr(next->StartZeit() - own->StartZeit(), true);
    }
    return s;
}

// Gives 0, which data() draws without a picture, for gap rows and for rows without a marker.
// Columns other than 4 read the backwards action, so callers ask for 4 and 5 alone.
int32_t TFormComments::CellAction(const QModelIndex& Index) {
    if (TCommanderModel::IsGapRow(Index))
        return 0;
    TCommandListmanager* m = Commands();
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return 0;
    TControlCommand* c = MarkerOfTopRow(List(m), TCommanderModel::TopRowOf(Index));
    if (!c)
        return 0;
    return Index.column() == 4 ? c->Action_Vorwards() : c->Action_Backwards();
}

// Collects, for the start of the row's marker, the colour in force on each channel. With red on
// channel 0 from 10 seconds and blue on channel 1 from 20, the row of the second marker gets red
// and blue, and OwnChannel is 1.
bool TFormComments::ChannelColours(const QModelIndex& Index, std::vector<uint32_t>& Colours, int32_t& OwnChannel) {
    Colours.clear();
    OwnChannel = -1;
    TCommandListmanager* m = Commands();
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return false;
    TCommandList* l = List(m);
    TControlCommand* c = MarkerOfTopRow(l, TCommanderModel::TopRowOf(Index));
    if (!c)
        return false;
    const int32_t channels = l->CommandsByChannelInUse() ? l->CommandsByChannelChannelCount() : 1;
    for (int32_t ch = 0; ch < channels; ++ch) {
        // The two searches number differently: with a channel the index counts within that
        // channel's list, with -1 within the whole list. Each has to be paired with its own
        // accessor.
        TCustomCommand* inForce = l->CommandsByChannelInUse()
                                      ? l->GetCommandsByChannel(ch, l->IndexOfLastCommandInPosition(c->StartZeit(), ch))
                                      : l->GetCommand(l->IndexOfLastCommandInPosition(c->StartZeit(), -1));
        auto* marker = dynamic_cast<TControlCommand*>(inForce);
        Colours.push_back(marker && !marker->CommandDeleted() ? marker->IDColor() : ControlColorNone);
    }
    if (!TCommanderModel::IsGapRow(Index))
        OwnChannel = c->ChannelNr();
    return true;
}

// Hands out the GUID and not the pointer, because the lock ends with this method. GUID is -1
// whenever the result is false, which includes a selected gap row.
bool TFormComments::GetSelectedControlCommand(int32_t& GUID) {
    GUID = -1;
    const QModelIndexList selected = VirtualStringTree_Comments->selectionModel()->selectedRows();
    if (selected.isEmpty() || TCommanderModel::IsGapRow(selected.first()))
        return false;
    const int top = TCommanderModel::TopRowOf(selected.first());
    TCommandListmanager* m = Commands();
    TCommandListAccessGuard access(m, false);
    if (!access.Granted())
        return false;
    TControlCommand* c = MarkerOfTopRow(List(m), top);
    if (!c)
        return false;
    GUID = c->CommandGUID();
    return true;
}

void TFormComments::ListView_GotoPosition() {
    const QModelIndexList selected = VirtualStringTree_Comments->selectionModel()->selectedRows();
    if (selected.isEmpty() || !ProjectOpen())
        return;
    const QModelIndex row = selected.first();
    if (TCommanderModel::IsGapRow(row) || TCommanderModel::TopRowOf(row) <= 0)
        return;
    // Just the position leaves the locked block, so the jump itself runs without holding the list.
    int64_t destination = 0;
    QString jumpHere;
    {
        TCommandListmanager* m = Commands();
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return;
        TControlCommand* c = MarkerOfTopRow(List(m), TCommanderModel::TopRowOf(row));
        if (!c) {
            // The row's marker has disappeared since the list was built, so the next status pass
            // builds it again.
            NeedsUpdateCommentList = true;
            return;
        }
        destination = c->StartZeit();
    }
    TGlobalMediaManager* g = GlobalMediaManager();
    // When playback already stands on the marker nothing happens, and its jump-here text is not
    // run either.
    if (!g || destination == g->GetPlayPosition())
        return;
    // Comes before the position changes, so that a freeze covers the jump.
    if (TMediaQuovantaManager* q = g->QuovantaManager())
        q->BeginGlobalFreezeScreenIfEnabled();
    if (Hooks.GotoPosition)
        Hooks.GotoPosition(destination);
    else
        g->SetPlayPosition(destination);
    // With Ctrl held down the jump runs no jump-here text.
    if (!QApplication::keyboardModifiers().testFlag(Qt::ControlModifier))
        if (TControlManager* control = GlobalControlManager()) {
            // The control manager looks the marker up again under its own lock.
            TCustomCommand* c = control->CommandAtPos(destination, -1, false);
            // The lookup goes by position, so a marker that begins elsewhere is turned down;
            // otherwise the text of a marker that was not jumped to could run.
            if (c && c->StartZeit() == destination)
                control->Execute_OnJumpHereExecuteCommand(c);
        }
    // UpdateStatus holds the tree back while it has the focus and a mouse button is down; once the
    // focus is gone that condition no longer applies.
    if (QWidget* w = QApplication::focusWidget())
        w->clearFocus();
}

void TFormComments::PopupMenu_CommentListPopup() {
    if (!ProjectOpen())
        return;
    int32_t guid = -1;
    const bool marker = GetSelectedControlCommand(guid);
    // The first row and the gap rows have no marker, so both entries are disabled there. Editing
    // also depends on the lock hook, if one is set.
    MI_Goto->setEnabled(marker);
    MI_Edit->setEnabled(marker && !(Hooks.EditingLocked && Hooks.EditingLocked()));
}

void TFormComments::MI_EditselectedcommentClick() {
    // Asked again although the menu entry was disabled by the same test, as editing may have been
    // locked while the menu was open.
    if (!ProjectOpen() || (Hooks.EditingLocked && Hooks.EditingLocked()))
        return;
    int32_t guid = -1;
    if (!GetSelectedControlCommand(guid))
        return;
    TCommandListmanager* m = Commands();
    TControlCommand* c = nullptr;
    {
        TCommandListAccessGuard access(m, false);
        if (!access.Granted())
            return;
        // No list index is known here, so -1 stands in and the marker is found by its GUID.
        c = Resolve(List(m), {guid, -1});
        if (c)
            m->SetSelectedCommand(c);
    }
    if (!c)
        return;
    if (Hooks.EditCommand)
        Hooks.EditCommand(c);
    else if (TCustomCommandEditor* editor = CommandEditor_ByName(QStringLiteral("TControlCommandEditor")))
        editor->Execute(c);
}

// Builds the table as the operator sees it: columns in their visual order, without the hidden
// ones. Texts are escaped, so a "<" in a comment prints as itself.
QString TFormComments::CommentListHtml() {
    QString html = QStringLiteral("<table border='1' cellspacing='0' cellpadding='2'><tr>");
    QHeaderView* header = VirtualStringTree_Comments->header();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            columns << header->logicalIndex(v);
    for (int c : columns)
        html += QStringLiteral("<th>") + ColumnText(c).toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (int row = 0; row < CommentsModel->rowCount(); ++row) {
        const QModelIndex top = CommentsModel->index(row, 0);
        // The gap row follows its marker in the table even when it is collapsed in the view.
        std::vector<QModelIndex> lines{top};
        if (CommentsModel->rowCount(top) > 0)
            lines.push_back(CommentsModel->index(0, 0, top));
        for (const QModelIndex& line : lines) {
            html += QStringLiteral("<tr>");
            for (int c : columns)
                html += QStringLiteral("<td>") + CellText(line.siblingAtColumn(c)).toHtmlEscaped() +
                        QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
        }
    }
    return html + QStringLiteral("</table>");
}

void TFormComments::MI_PrintCommentListClick() {
    if (!ProjectOpen())
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    doc.setHtml(CommentListHtml());
    doc.print(&printer);
}

// Shows the font in the memo while the operator tries it out. The choice is not stored here but in
// FormWillBeClosed, which reads the memo's font.
void TFormComments::SelectAFontForActualCommentDisplay() {
    QFontDialog dialog(Memo_ActualComment->font(), this);
    connect(&dialog, &QFontDialog::currentFontChanged, this, [this](const QFont& F) { Memo_ActualComment->setFont(F); });
    // Taken before the dialog opens, since the preview overwrites the memo's font and cancelling
    // has to bring the old one back.
    const QFont before = Memo_ActualComment->font();
    if (dialog.exec() == QDialog::Accepted)
        Memo_ActualComment->setFont(dialog.selectedFont());
    else
        Memo_ActualComment->setFont(before);
}

// Forces the selection back to the play position, but 200 milliseconds later. Until then the
// clicked row stays selected, so that a double-click finds it.
void TFormComments::VirtualStringTree_CommentsClick() {
    OldControlCommand_Index = -2;
    NextIdleAction = ProgramClockMS() + 200;
}

} // namespace marlith
