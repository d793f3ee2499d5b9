#include "core/forms/Form_Info.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace marlith {

TFormInfos::TFormInfos(QWidget* Parent) : TFormKTRToolsWindow(QStringLiteral("FormInfos"), Parent) {
    setWindowTitle(QStringLiteral("Log"));
    setProperty("Tag", 99999);

    auto* central = new QWidget(this);
    // The top bar itself: its hint names the log file wherever the pointer
    // rests on it.
    Panel_Oben = new QLabel(central);
    QWidget* top = Panel_Oben;
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 2, 4, 2);
    // A label sizes itself by its own text: the bar is kept as high as the
    // fields on it need, in every style.
    topLayout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* label1 = new QLabel(QStringLiteral("Max"), top);
    label1->setToolTip(QStringLiteral("Max. number of entries"));
    CheckBox_LiveUpdate = new QCheckBox(QStringLiteral("Live update:"), top);
    CheckBox_LiveUpdate->setObjectName(QStringLiteral("CheckBox_LiveUpdate"));
    CheckBox_LiveUpdate->setToolTip(QStringLiteral("Show incoming messages..."));
    CheckBox_LiveUpdate->setChecked(true);
    SpinEdit_MaxEntrys = new QSpinBox(top);
    SpinEdit_MaxEntrys->setObjectName(QStringLiteral("SpinEdit_MaxEntrys"));
    SpinEdit_MaxEntrys->setRange(100, 1000);
    SpinEdit_MaxEntrys->setSingleStep(100);
    SpinEdit_MaxEntrys->setValue(100);
    SpinEdit_MaxEntrys->setToolTip(QStringLiteral(
        "Set the maximum number of entries stored in the list (double-click resets to default values)"));
    CheckBox_Log_InputOutput = new QCheckBox(QStringLiteral("Log data in- / output"), top);
    CheckBox_Log_InputOutput->setObjectName(QStringLiteral("CheckBox_Log_InputOutput"));
    // No link of the program writes the data it sends and receives to this
    // log, so the box switches nothing and is not offered; the web server
    // logs its own traffic, switched in its window.
    CheckBox_Log_InputOutput->setEnabled(false);
    CheckBox_Log_InputOutput->setToolTip(
        QStringLiteral("Not available: no connection logs its data in- / output here (the web server's "
                       "traffic is logged with \"Logging\" in its own window)"));
    Panel_UpdateInfo = new QLabel(QStringLiteral("[0]"), top);
    Panel_UpdateInfo->setToolTip(QStringLiteral("Number of log entries"));
    // Room for the largest count the list keeps, so that the bar does not
    // need to grow as the log fills.
    Panel_UpdateInfo->setMinimumWidth(Panel_UpdateInfo->fontMetrics().horizontalAdvance(QStringLiteral("[0000]")) + 2);
    Panel_StartupTime = new QLabel(top);
    Panel_StartupTime->setToolTip(QStringLiteral("Software startup time ;-)"));
    topLayout->addWidget(CheckBox_LiveUpdate);
    topLayout->addWidget(label1);
    topLayout->addWidget(SpinEdit_MaxEntrys);
    topLayout->addWidget(CheckBox_Log_InputOutput);
    topLayout->addStretch(1);
    topLayout->addWidget(Panel_UpdateInfo);
    topLayout->addWidget(Panel_StartupTime);

    scMemo_Log = new QPlainTextEdit(central);
    scMemo_Log->setReadOnly(true);
    scMemo_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    scMemo_Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scMemo_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scMemo_Log->setContextMenuPolicy(Qt::CustomContextMenu);
    scMemo_Log->clear();

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(scMemo_Log, 1);
    setCentralWidget(central);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Show log file in explorer"), this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(LogFileName()).absolutePath()));
    });
    QAction* open = PopupMenu1->addAction(QStringLiteral("Open log file..."), this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(LogFileName()));
    });
    open->setToolTip(QStringLiteral("Open log in external editor..."));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("Clear messages"), this, [this] { ClearMessages(); });
    connect(scMemo_Log, &QWidget::customContextMenuRequested, this, &TFormInfos::ContextMenu);

    OpenLogFile();
    Panel_Oben->setToolTip(QStringLiteral("Logfile location: ") + LogFileName());
    Panel_StartupTime->setText(QLatin1Char('[') +
                               ProgramStartTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                               QLatin1Char(']'));
    CheckBox_LiveUpdate->setChecked(GlobalSettings_ReadBool(QStringLiteral("Log"), QStringLiteral("LiveUpdate"),
                                                            CheckBox_LiveUpdate->isChecked()));
    SpinEdit_MaxEntrys->setValue(GlobalSettings_ReadInteger(QStringLiteral("Log"), QStringLiteral("NumMaxEntrys"),
                                                            SpinEdit_MaxEntrys->value()));
    SetLogCapacity(SpinEdit_MaxEntrys->value());
    connect(SpinEdit_MaxEntrys, &QSpinBox::valueChanged, this, [](int v) { SetLogCapacity(v); });
    resize(700, 300);
}

// The window lives until the program ends; its options are stored then.
TFormInfos::~TFormInfos() {
    GlobalSettings_WriteBool(QStringLiteral("Log"), QStringLiteral("LiveUpdate"), CheckBox_LiveUpdate->isChecked());
    GlobalSettings_WriteInteger(QStringLiteral("Log"), QStringLiteral("NumMaxEntrys"), SpinEdit_MaxEntrys->value());
}

void TFormInfos::ContextMenu(const QPoint& Pos) {
    PopupMenu1->popup(scMemo_Log->mapToGlobal(Pos));
}

void TFormInfos::SetDefaultValues() {
    SetLogCapacity(100);
    SpinEdit_MaxEntrys->setValue(100);
    CheckBox_LiveUpdate->setChecked(true);
}

void TFormInfos::ClearMessages() {
    ClearMemoryLog();
    FDisplayCopy.clear();
    scMemo_Log->clear();
    FShownLines = 0;
    Panel_UpdateInfo->setText(QStringLiteral("[0]"));
    // The clear itself marked the log changed; nothing new is to be shown.
    QString dummy;
    int count = 0;
    TakeChangedMemoryLog(dummy, count);
}

void TFormInfos::IdleAction(int64_t IdleTime) {
    TFormKTRToolsWindow::IdleAction(IdleTime);
    try {
        UpdateLogView();
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TFormInfos.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

void TFormInfos::UpdateLogView(bool Force) {
    const int64_t now = ProgramTickCount();
    if (!Force) {
        if (!isVisible() || isMinimized() || now - FLastViewUpdate < 500 ||
            !CheckBox_LiveUpdate->isChecked() || scMemo_Log->hasFocus())
            return;
    }
    int count = 0;
    if (!TakeChangedMemoryLog(FDisplayCopy, count))
        return;
    scMemo_Log->setPlainText(FDisplayCopy);
    QTimer::singleShot(0, scMemo_Log, [memo = scMemo_Log] {
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    });
    FShownLines = count;
    Panel_UpdateInfo->setText(QLatin1Char('[') + QString::number(count) + QLatin1Char(']'));
    FLastViewUpdate = now;
}

} // namespace marlith

#include "moc_Form_Info.cpp"
