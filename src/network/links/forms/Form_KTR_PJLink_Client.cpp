#include "network/links/forms/Form_KTR_PJLink_Client.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "network/links/KTR_PJLinkRouting.h"
#include "network/links/forms/Frame_KTR_PJLinkClient.h"

#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <exception>

namespace marlith {

TFormKTRPJLinkClient::TFormKTRPJLinkClient(QWidget* Owner, TZRL_RemoteCommands_Manager* Manager)
    : TFormKTRToolsWindow(QStringLiteral("FormKTRPJLinkClient"), Owner)
    , FManager(Manager)
{
    setWindowTitle(QStringLiteral("PJLink Client"));
    setProperty("Tag", 137);
    PageControl_Adapters = new QTabWidget(this);
    PageControl_Adapters->setContextMenuPolicy(Qt::CustomContextMenu);
    Frame_KTR_PJLinkClient_Main = new TFrame_KTR_PJLinkClient(nullptr, Manager);
    PageControl_Adapters->addTab(Frame_KTR_PJLinkClient_Main, QStringLiteral("Main-client"));
    setCentralWidget(PageControl_Adapters);
    AdapterFrames = {Frame_KTR_PJLinkClient_Main};

    PopupMenu_Adapters = new QMenu(this);
    PopupMenu_Adapters->addAction(QStringLiteral("Add adapter"), this, [this] { SetAdaptersCount(AdaptersCount() + 1); });
    PopupMenu_Adapters->addAction(QStringLiteral("Remove adapter"), this,
                                  [this] { SetAdaptersCount(AdaptersCount() - 1); });
    connect(PageControl_Adapters, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { PopupMenu_Adapters->popup(PageControl_Adapters->mapToGlobal(P)); });
}

TFormKTRPJLinkClient::~TFormKTRPJLinkClient()
{
    FormWillBeClosed();
}

TFrame_KTR_PJLinkClient* TFormKTRPJLinkClient::Adapter(int Index) const
{
    if (Index < 0 || Index >= AdaptersCount())
        return nullptr;
    return AdapterFrames[static_cast<size_t>(Index)];
}

void TFormKTRPJLinkClient::SetAdaptersCount(int Value)
{
    Value = std::max(Value, 1);
    while (AdaptersCount() > Value) {
        TFrame_KTR_PJLinkClient* F = AdapterFrames.back();
        AdapterFrames.pop_back();
        PageControl_Adapters->removeTab(PageControl_Adapters->indexOf(F));
        delete F;
    }
    while (AdaptersCount() < Value) {
        const int N = AdaptersCount();
        auto* F = new TFrame_KTR_PJLinkClient(nullptr, FManager,
                                              QStringLiteral("Frame_KTR_PJLinkClient") + QString::number(N));
        F->SetAddressStr(QString::number(N));
        PageControl_Adapters->addTab(F, QStringLiteral("Client[") + QString::number(N) + QLatin1Char(']'));
        AdapterFrames.push_back(F);
    }
}

void TFormKTRPJLinkClient::Initialize()
{
    FInitialized = true;
    NextCaptionUpdateTime = 0;
    SetAdaptersCount(GlobalSettings_GetIniFile()->ReadInteger(QString::fromLatin1(KTRPJLinkClientGlobalSection),
                                                              QStringLiteral("ClientsCount"), 1));
}

void TFormKTRPJLinkClient::IdleAction(int64_t IdleTime)
{
    TFormKTRToolsWindow::IdleAction(IdleTime);
    if (ApplicationInactive.load())
        return;
    try {
        if (!FInitialized)
            Initialize();
        for (TFrame_KTR_PJLinkClient* F : AdapterFrames)
            F->IdleAction(IdleTime);
        if (IdleTime - NextCaptionUpdateTime >= 0) {
            NextCaptionUpdateTime = IdleTime + 500;
            UpdateCaptions();
        }
    } catch (const std::exception& E) {
        LogMessage(QStringLiteral("TFormKTRPJLinkClient.IdleAction exception: ") + QString::fromLocal8Bit(E.what()),
                   true, QString::fromLatin1(KTRPJLinkClientLogSource), false);
    }
}

void TFormKTRPJLinkClient::UpdateCaptions()
{
    bool Connecting = false;
    bool On = false;
    for (int i = 0; i < AdaptersCount(); ++i) {
        TFrame_KTR_PJLinkClient* F = AdapterFrames[static_cast<size_t>(i)];
        QString Caption = i == 0 ? QStringLiteral("Main-client[0]")
                                 : QStringLiteral("Client[") + QString::number(i) + QLatin1Char(']');
        if (F->PJlink() && !F->PJLinkName().isEmpty())
            Caption = F->PJLinkName() + QStringLiteral("[") + QString::number(i) + QStringLiteral("]");
        if (F->Enabled()) {
            Caption += F->Active() ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting)");
            Connecting = Connecting || !F->Active();
            On = On || F->Active();
        }
        PageControl_Adapters->setTabText(PageControl_Adapters->indexOf(F), Caption);
    }
    QString Caption = QStringLiteral("PJLink Client");
    if (ToolWindowsLocked.load())
        Caption += QStringLiteral("\u00B0");
    if (Connecting)
        Caption += QStringLiteral(" (Connecting)");
    else if (On)
        Caption += QStringLiteral(" (ON)");
    setWindowTitle(Caption);
}

void TFormKTRPJLinkClient::SendData(const QString& Data)
{
    if (Data.isEmpty())
        return;
    try {
        const TPJLinkRoutedCommand Command = PJLinkRouteRemoteText(Data);
        // Every enabled client takes the command: one whose projector closed
        // the connection (projectors do after a while) opens it again and
        // sends the command once greeted.
        std::vector<bool> Connected;
        for (TFrame_KTR_PJLinkClient* F : AdapterFrames)
            Connected.push_back(F->Enabled());
        for (int i : PJLinkDeliveryOrder(Command.Targets, Connected))
            AdapterFrames[static_cast<size_t>(i)]->SendData(Command.Text);
    } catch (const std::exception& E) {
        LogMessage(QString::fromLocal8Bit(E.what()), true, QString::fromLatin1(KTRPJLinkClientLogSource), false);
    }
}

void TFormKTRPJLinkClient::FormWillBeClosed()
{
    if (FClosed)
        return;
    FClosed = true;
    TFormKTRToolsWindow::FormWillBeClosed();
    GlobalSettings_WriteInteger(QString::fromLatin1(KTRPJLinkClientGlobalSection), QStringLiteral("ClientsCount"),
                                AdaptersCount());
    for (TFrame_KTR_PJLinkClient* F : AdapterFrames)
        F->FormWillBeClosed();
}

} // namespace marlith

#include "moc_Form_KTR_PJLink_Client.cpp"
