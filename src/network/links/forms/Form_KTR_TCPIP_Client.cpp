#include "network/links/forms/Form_KTR_TCPIP_Client.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_System.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "network/links/forms/Frame_KTR_TCPIP_Client.h"
#include "network/links/forms/KTR_TCPIP_TextPages.h"
#include "network/links/forms/ZRL_CommandsInputsPreset_Frame.h"

#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

TFormKTRTCPIPClient::TFormKTRTCPIPClient(QWidget* Owner, TZRL_RemoteCommands_Manager* Manager)
    : TFormKTRToolsWindow(QStringLiteral("FormKTRTCPIPClient"), Owner), FManager(Manager) {
    setWindowTitle(QStringLiteral("TCP/IP Client"));
    setProperty("Tag", 138);
    PageControl_Adapters = new QTabWidget(this);
    PageControl_Adapters->setContextMenuPolicy(Qt::CustomContextMenu);
    Frame_KTR_TCPIPClient_Main = new TFrame_KTR_TCPIPClient(nullptr, Manager);
    PageControl_Adapters->addTab(Frame_KTR_TCPIPClient_Main, QStringLiteral("Main-client[0]"));
    setCentralWidget(PageControl_Adapters);

    PopupMenu_Adapters = new QMenu(this);
    PopupMenu_Adapters->addAction(QStringLiteral("Add adapter"), this, [this] { SetAdaptersCount(AdaptersCount() + 1); });
    PopupMenu_Adapters->addAction(QStringLiteral("Remove adapter"), this,
                                  [this] { SetAdaptersCount(AdaptersCount() - 1); });
    connect(PageControl_Adapters, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { PopupMenu_Adapters->popup(PageControl_Adapters->mapToGlobal(P)); });
    connect(PageControl_Adapters, &QTabWidget::currentChanged, this, [this](int Index) {
        if (TFrame_KTR_TCPIPClient* f = GetAdapter(Index))
            f->UpdateInputs();
    });
}

TFormKTRTCPIPClient::~TFormKTRTCPIPClient() {
    FormWillBeClosed();
    // Closing moves the focus: the pages stop calling this window.
    PageControl_Adapters->blockSignals(true);
    for (TFrame_KTR_TCPIPClient* f : AdapterFrames)
        f->Pages()->Frame_ZRL_CommandsInputsPreset1->SetOnAllowDeletion(nullptr);
}

TFrame_KTR_TCPIPClient* TFormKTRTCPIPClient::GetAdapter(int Index) const {
    if (Index < 0 || Index >= AdaptersCount())
        return nullptr;
    return AdapterFrames[static_cast<size_t>(Index)];
}

void TFormKTRTCPIPClient::SetAdaptersCount(int Value) {
    if (AdapterFrames.empty())
        AdapterFrames.push_back(Frame_KTR_TCPIPClient_Main);
    Value = std::max(Value, 1);
    while (AdaptersCount() > Value) {
        TFrame_KTR_TCPIPClient* f = AdapterFrames.back();
        AdapterFrames.pop_back();
        PageControl_Adapters->removeTab(PageControl_Adapters->indexOf(f));
        delete f;
    }
    while (AdaptersCount() < Value) {
        const int n = AdaptersCount();
        auto* f = new TFrame_KTR_TCPIPClient(nullptr, FManager,
                                             QStringLiteral("Frame_KTR_TCPIPClient") + QString::number(n));
        f->SetAddressStr(QString::number(n));
        f->Pages()->Frame_ZRL_CommandsInputsPreset1->SetOnAllowDeletion(
            [this](const QString& Name) { return AllowPresetDeletion(Name); });
        PageControl_Adapters->addTab(f, QStringLiteral("Client[") + QString::number(n) + QLatin1Char(']'));
        AdapterFrames.push_back(f);
    }
}

bool TFormKTRTCPIPClient::AllowPresetDeletion(const QString& PresetName) {
    int users = 0;
    for (TFrame_KTR_TCPIPClient* f : AdapterFrames)
        if (TextEquals(f->InputPresetName(), PresetName) && ++users >= 2) {
            KTRMessageBox(QStringLiteral("Input-Preset [") + PresetName +
                              QStringLiteral("] could not be deleted because it\u00B4s in use by other client(s)..."),
                          QStringLiteral("Information"), 0, 20000);
            return false;
        }
    return true;
}

void TFormKTRTCPIPClient::Initialize() {
    FInitialized = true;
    NextCaptionUpdateTime = 0;
    AdapterFrames = {Frame_KTR_TCPIPClient_Main};
    Frame_KTR_TCPIPClient_Main->Pages()->Frame_ZRL_CommandsInputsPreset1->SetOnAllowDeletion(
        [this](const QString& Name) { return AllowPresetDeletion(Name); });
    SetAdaptersCount(GlobalSettings_GetIniFile()->ReadInteger(QString::fromLatin1(KTRTCPIPClientGlobalSection),
                                                              QStringLiteral("ClientsCount"), 1));
}

void TFormKTRTCPIPClient::IdleAction(int64_t IdleTime) {
    TFormKTRToolsWindow::IdleAction(IdleTime);
    if (ApplicationInactive.load())
        return;
    try {
        if (!FInitialized)
            Initialize();
        for (TFrame_KTR_TCPIPClient* f : AdapterFrames)
            f->IdleAction(IdleTime);
        if (IdleTime - NextCaptionUpdateTime >= 0) {
            NextCaptionUpdateTime = IdleTime + 500;
            UpdateCaptions();
        }
    } catch (const std::exception& E) {
        LogMessage(QStringLiteral("TFormKTRTCPIPClient.IdleAction exception: ") + QString::fromLocal8Bit(E.what()),
                   true, QString::fromLatin1(KTRTCPIPClientLogSource), false);
    }
}

void TFormKTRTCPIPClient::UpdateCaptions() {
    bool connecting = false;
    bool on = false;
    for (int i = 0; i < AdaptersCount(); ++i) {
        TFrame_KTR_TCPIPClient* f = AdapterFrames[static_cast<size_t>(i)];
        QString caption = i == 0 ? QStringLiteral("Main-client[0]")
                                 : QStringLiteral("Client[") + QString::number(i) + QLatin1Char(']');
        if (f->Enabled()) {
            caption += f->Active() ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting)");
            connecting = connecting || !f->Active();
        }
        on = on || f->Active();
        PageControl_Adapters->setTabText(PageControl_Adapters->indexOf(f), caption);
    }
    QString caption = QStringLiteral("TCP/IP Client");
    if (ToolWindowsLocked.load())
        caption += QStringLiteral("\u00B0");
    if (connecting)
        caption += QStringLiteral(" (Connecting)");
    else if (on)
        caption += QStringLiteral(" (ON)");
    setWindowTitle(caption);
}

void TFormKTRTCPIPClient::SendData(const QString& Data) {
    try {
        QString text = Data;
        // "[1,3]text": clients 1 and 3; no list: client 0; "[x]": nobody.
        const QList<int> targets = ParseTargetIndexList(text, true, 0);
        for (const int i : targets)
            if (TFrame_KTR_TCPIPClient* f = GetAdapter(i); f && f->Active())
                f->SendData(text);
    } catch (const std::exception& E) {
        LogMessage(QString::fromLocal8Bit(E.what()), true, QString::fromLatin1(KTRTCPIPClientLogSource), false);
    }
}

void TFormKTRTCPIPClient::FormWillBeClosed() {
    if (FormWillBeClosed_Called)
        return;
    TFormKTRToolsWindow::FormWillBeClosed();
    if (!FInitialized)
        return;
    GlobalSettings_GetIniFile()->WriteInteger(QString::fromLatin1(KTRTCPIPClientGlobalSection),
                                              QStringLiteral("ClientsCount"), AdaptersCount());
    for (TFrame_KTR_TCPIPClient* f : AdapterFrames)
        f->FormWillBeClosed();
}

} // namespace marlith
