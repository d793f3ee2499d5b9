#include "network/shownet/KTR_LAN_ClientInterpreter.h"

#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HighPerformanceTimer.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "platform/os/SystemClock.h"

#include <QTime>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace marlith {

namespace {

using CM = TKTR_LANConnectionManager;

// A message whose parameters cannot be read: only that message is skipped.
class EKTRLANClientMessage : public std::runtime_error {
public:
    explicit EKTRLANClientMessage(const QString& Text) : std::runtime_error(Text.toStdString()) {}
};

QString ClientInterpreterErrorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

int64_t ClientFieldInt(const QString& Text, const char* What) {
    bool ok = false;
    const qlonglong v = Text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EKTRLANClientMessage(QStringLiteral("'") + Text + QStringLiteral("' is not a valid ") +
                                   QLatin1String(What));
    return v;
}

double ClientFieldFloat(const QString& Text, const char* What) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    if (!ok)
        throw EKTRLANClientMessage(QStringLiteral("'") + Text + QStringLiteral("' is not a valid ") +
                                   QLatin1String(What));
    return v;
}

bool ClientFieldBool(const QString& Text, const char* What) {
    const QString t = Text.trimmed();
    if (t == QLatin1String("-1") || t == QLatin1String("1") || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t == QLatin1String("0") || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EKTRLANClientMessage(QStringLiteral("'") + Text + QStringLiteral("' is not a valid ") +
                               QLatin1String(What));
}

TMediaStatus ClientFieldStatus(const QString& Text) {
    const int64_t v = ClientFieldInt(Text, "status");
    if (v < int64_t(msClosed) || v > int64_t(msRecording))
        throw EKTRLANClientMessage(QStringLiteral("status out of range: ") + Text);
    return TMediaStatus(v);
}

// The server's local date-time: "dd.MM.yyyy hh:mm:ss", the date alone at
// midnight.
QDateTime ClientParseGermanDateTime(const QString& Text) {
    const QString t = Text.trimmed();
    QDateTime v = QDateTime::fromString(t, QStringLiteral("d.M.yyyy H:mm:ss"));
    if (!v.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
        if (d.isValid())
            v = QDateTime(d, QTime(0, 0));
    }
    if (!v.isValid())
        throw EKTRLANClientMessage(QStringLiteral("'") + Text + QStringLiteral("' is not a valid date and time"));
    return v;
}

QString ClientRateText(double Rate) {
    return QString::number(Rate, 'f', 7);
}

// The lowest and highest clock speed rate a server may give this client.
constexpr double ClientClockRateMin = 0.8;
constexpr double ClientClockRateMax = 1.2;

} // namespace

struct TKTRLANClientInterpreter::TBatch {
    bool HasStatus = false;
    TMediaStatus Status = msClosed;
    bool HasPosition = false;
    int64_t Position = 0;
    bool HasRate = false;
    double Rate = 1.0;
    bool HasFullscreen = false;
    bool Fullscreen = false;
    bool HasBlackScreen = false;
    bool BlackScreen = false;
    int BlackScreenDuration = 0;
    bool CompleteStatusAnswered = false;
    QString CompleteStatus;
    bool HasHeadConfig = false;
    QString HeadConfig;
    bool HasProjectName = false;
    QString ProjectName;
    bool PowerOff = false;
};

// ---------------------------------------------------------------------------
// The graded corrections

TKTRLANClientCorrection KTRLANClientCorrectionFor(int64_t T100ns, int64_t PingMS) {
    // Steps in 100-ns units with the factor and its percent text.
    struct TStep {
        int64_t Above; // |t| beyond this
        double Factor;
        const char* Percent;
    };
    static constexpr TStep Steps[] = {
        {1000 * 10000LL, 2.0, "100%"}, {500 * 10000LL, 1.5, "50%"},   {100 * 10000LL, 1.2, "20%"},
        {50 * 10000LL, 1.1, "10%"},    {10 * 10000LL, 1.01, "1%"},    {4 * 10000LL, 1.005, "0.5%"},
        {2 * 10000LL, 1.0025, "0.25%"},
    };
    // Below 2 ms the measured difference still matters for holding within a
    // millisecond: finer steps, none above 0.1 % (1 ms per second), used only
    // when the round trip is short enough to trust a sub-millisecond figure.
    // This departs from the table the protocol was made with, which starts at
    // 2 ms and works on whole milliseconds.
    static constexpr TStep FineSteps[] = {
        {10000LL, 1.001, "0.1%"},
        {5000LL, 1.0005, "0.05%"},
        {2000LL, 1.0002, "0.02%"},
    };
    constexpr int64_t FinePingLimitMS = 2;

    TKTRLANClientCorrection c;
    const int64_t a = std::llabs(T100ns);
    const int64_t twoPing = 2 * PingMS * 10000LL;
    const bool behind = T100ns < 0;
    const auto make = [&](double Factor, const char* Percent) {
        c.Kind = behind ? TKTRLANClientCorrection::Catchup : TKTRLANClientCorrection::Slowdown;
        c.Factor = behind ? Factor : 1.0 / Factor;
        c.Text = (behind ? QStringLiteral("Catching up with ") : QStringLiteral("Slowing down with ")) +
                 QLatin1String(Percent);
        return c;
    };
    if (a > twoPing)
        for (const TStep& s : Steps)
            if (a > s.Above)
                return make(s.Factor, s.Percent);
    if (PingMS >= 0 && PingMS <= FinePingLimitMS && a <= 2 * 10000LL)
        for (const TStep& s : FineSteps)
            if (a > s.Above)
                return make(s.Factor, s.Percent);
    c.Kind = std::llabs(T100ns / 10000) > 19 ? TKTRLANClientCorrection::HighPing : TKTRLANClientCorrection::InSync;
    c.Factor = 1.0;
    return c;
}

// ---------------------------------------------------------------------------

TKTRLANClientInterpreter::TKTRLANClientInterpreter(TKTRLANClientEngine& Client, TGlobalMediaManager* Media)
    : C(Client), FMedia(Media) {}

void TKTRLANClientInterpreter::Install() {
    C.SetProcessNewData([this](TKTRLANClientEngine&, const QString& Text) { ProcessNewData(Text); });
    C.SetProcessTriggerAndInteractivityData(
        [this](TKTRLANClientEngine&, QString& Buffer) { return ProcessTriggerAndInteractivityData(Buffer); });
}

void TKTRLANClientInterpreter::Log(const QString& Text) const {
    CallLogHook(Text, true, QString::fromLatin1(KTRLANClientLogSource), false);
}

QString TKTRLANClientInterpreter::TimeOfDay() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QDateTime TKTRLANClientInterpreter::LocalNow() const {
    return FLocalNow ? FLocalNow() : QDateTime::currentDateTime();
}

const TKTRLANClientInterpreter::TEntry* TKTRLANClientInterpreter::Catalogue(int& Count) {
    using I = TKTRLANClientInterpreter;
    // Tried in this order; keywords sharing a beginning stand longest first.
    static const TEntry Entries[] = {
        {u"^RequestPing=", true, &I::OnRequestPing},
        {u"^SendPing=", true, &I::OnIgnore},
        {u"^Deliver_Server_SessionData=", true, &I::OnSessionData},
        {u"^RequestClientName\u00B0", false, &I::OnRequestClientName},
        {u"^Authentification:", true, &I::OnAuthentification},
        {u"^RequestClientPCClockSpeedrate\u00B0", false, &I::OnRequestClockRate},
        {u"^SendClientPCClockSpeedrate=", true, &I::OnSetClockRate},
        {u"^RequestFullscreenResolutions\u00B0", false, &I::OnRequestFullscreenResolutions},
        {u"^SetFullscreenResolutionIndex=", true, &I::OnSetFullscreenResolutionIndex},
        {u"^SetFullscreenRefreshrate=", true, &I::OnSetFullscreenRefreshrate},
        {u"^ResetStreamingClient\u00B0", false, &I::OnResetStreamingClient},
        {u"^SendHeadConfig=[", true, &I::OnHeadConfig},
        {u"^DeliverCompleteStatus:", true, &I::OnCompleteStatus},
        {u"^Deliver_LiveClockStreamTimes=", true, &I::OnDeferred},
        {u"^SendLiveStreamBaseTime=", true, &I::OnDeferred},
        {u"^SendStatus=", true, &I::OnStatus},
        {u"^SendPlayPosition=", true, &I::OnPlayPosition},
        {u"^SendPlaybackRate=", true, &I::OnPlaybackRate},
        {u"^SendFullscreen=", true, &I::OnFullscreen},
        {u"^SendInfoMode=", true, &I::OnInfoMode},
        {u"^SendBlackScreenMode=", true, &I::OnBlackScreen},
        {u"^SendGlobalColorManagementStatus\u00B0", true, &I::OnColorManagement},
        {u"^SendNETEditBaseLevelIndex=", true, &I::OnDeferred},
        {u"^SendNETEditExecute=", true, &I::OnDeferred},
        {u"^SendStringFileInPlace=", true, &I::OnDeferred},
        {u"^Deliver_SurfaceFont_TextData=", true, &I::OnSurfaceFontText},
        {u"^CloseProjectName=", true, &I::OnDeferred},
        {u"^SendProjectName=", true, &I::OnProjectName},
        {u"^ReloadObjects\u00B0", false, &I::OnReloadObjects},
        {u"^ForceClientFilesUpdate\u00B0", false, &I::OnDeferred},
        {u"^AddFileToSyncList=", true, &I::OnDeferred},
        {u"^ForceFileUpload=", true, &I::OnDeferred},
        {u"^DeliverFileInfos=", true, &I::OnDeferred},
        {u"^DeliverFileInfosBREAK:", true, &I::OnDeferred},
        {u"^SendFileBREAKProcessed\u00B0", false, &I::OnDeferred},
        {u"^SendFileBREAK\u00B0", false, &I::OnDeferred},
        {u"^SendSystemPowerOFF\u00B0", false, &I::OnPowerOff},
        {u"^SendExitProgram\u00B0", false, &I::OnExitProgram},
        {u"^DeliverDeviceEnabledStatus=", true, &I::OnDeferred},
        {u"^SendFileFrom=", true, &I::OnDeferred},
        {u"^SendFile=", true, &I::OnDeferred},
        {u"^SendFreezeScreenModeBegin=", true, &I::OnFreezeBegin},
        {u"^SendFreezeScreenModeEnd=", true, &I::OnFreezeEnd},
        {u"^SendFreezeScreenMode=", true, &I::OnFreeze},
        {u"^DeliverInteractivityServerConnectionData=", true, &I::OnInteractivityServer},
        {u"^SendLiveClockSlaveStatus\u00B0", true, &I::OnDeferred},
        {u"^SendLiveStreamTriggerStart=", true, &I::OnTrigger},
        {u"^SendLiveStreamTriggerPause=", true, &I::OnTrigger},
        {u"^SendLiveStreamTriggerStop=", true, &I::OnTrigger},
        {u"^IA_InputData=", true, &I::OnTrigger},
        {u"^IA_InputLiveCorrectionData=", true, &I::OnTrigger},
    };
    Count = int(sizeof(Entries) / sizeof(Entries[0]));
    return Entries;
}

// ---------------------------------------------------------------------------
// ProcessNewData

bool TKTRLANClientInterpreter::ProcessNewData(const QString& NewText) {
    TKTRLANClientHost& host = C.Host();
    if (host.ProgramNotRunning() || !host.MediaManagerStarted() || C.DeInitialized())
        return true;
    C.FCurrentInputStr += NewText;
    C.FMainSocketNextTimeOut = ProgramClockMS() + 30000;
    // What the server's messages make this program do asks nobody here.
    const TUnattendedQuestionsScope unattended(QStringLiteral("show-network server message"));
    TBatch batch;
    QString& buf = C.FCurrentInputStr;
    while (!buf.isEmpty()) {
        CM::DeleteForeigenCharsFromInputStr(buf);
        const qsizetype before = buf.size();
        bool recognised = false;
        try {
            recognised = ProcessOneMessage(batch);
        } catch (const std::exception& e) {
            // Only the failing message is lost.
            Log(QStringLiteral("Processing new data error: ") + ClientInterpreterErrorText(e));
            recognised = buf.size() < before;
        }
        if (recognised) {
            C.FTimeLastCommandReceivedOK = ProgramClockMS();
            continue;
        }
        if (!Resynchronise())
            break;
    }
    // What still waits for its end must not grow without bound.
    QString reason;
    if (!CheckKTRNETPendingInput(buf, reason)) {
        Log(reason);
        buf.clear();
        C.FMainSocketRetryConnection = 1;
        C.NextMainSocketRetryConnectionTime = 0;
        return true;
    }
    try {
        ApplyBatch(batch);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Processing new data error: ") + ClientInterpreterErrorText(e));
    }
    return true;
}

bool TKTRLANClientInterpreter::ProcessOneMessage(TBatch& B) {
    QString& buf = C.FCurrentInputStr;
    if (!buf.startsWith(QLatin1Char('^')))
        return false;
    int count = 0;
    const TEntry* entries = Catalogue(count);
    for (int i = 0; i < count; ++i) {
        const QString keyword = QString::fromUtf16(entries[i].Keyword);
        if (!buf.startsWith(keyword))
            continue;
        QString param;
        if (!CM::ExtractCommandString(keyword, buf, param, entries[i].HasEndTag))
            return false; // its end has not arrived yet
        try {
            (this->*entries[i].Handler)(keyword, param, B);
        } catch (const std::exception& e) {
            Log(QStringLiteral("Processing new data error: ") + keyword + QStringLiteral(" ") +
                ClientInterpreterErrorText(e));
        }
        return true;
    }
    if (FLiveClockSlave && FLiveClockSlave(buf))
        return true;
    return ProcessTriggerAndInteractivityData(buf);
}

bool TKTRLANClientInterpreter::Resynchronise() {
    QString& buf = C.FCurrentInputStr;
    const auto excerpt = [&](qsizetype p) {
        return QStringLiteral("\"") + buf.left(p + 100) + QStringLiteral(" ...(") + QString::number(buf.size()) +
               QStringLiteral(" bytes)\"");
    };
    if (buf.startsWith(QLatin1Char('^'))) {
        const qsizetype p = buf.indexOf(QLatin1Char('^'), 1);
        if (p > 0) {
            Log(QStringLiteral("Input-data ERROR: Deleting unknown command(s) until second START-tag at Pos[") +
                QString::number(p) + QStringLiteral("]: ") + excerpt(p));
            buf.remove(0, p);
            return true;
        }
    }
    const qsizetype e = buf.indexOf(KTRNETEndTag());
    if (e < 0)
        return false;
    Log(QStringLiteral("Input-data ERROR: Deleting unknown command(s) until first END-tag at Pos[") +
        QString::number(e) + QStringLiteral("]: ") + excerpt(e));
    buf.remove(0, e + KTRNETEndTag().size());
    return true;
}

// ---------------------------------------------------------------------------
// The messages

void TKTRLANClientInterpreter::OnRequestPing(const QString&, QString& P, TBatch&) {
    C.SendCommandString(QStringLiteral("^SendPing=") + QString::number(ProgramClockMS()) + QLatin1Char(';') + P +
                        KTRNETEndTag());
}

void TKTRLANClientInterpreter::OnIgnore(const QString&, QString&, TBatch&) {}

void TKTRLANClientInterpreter::OnSessionData(const QString&, QString& P, TBatch&) {
    if (C.FSession_CurrentServer_SoftwareStartupTime.isEmpty()) {
        C.FSession_CurrentServer_SoftwareStartupTime = P;
        return;
    }
    if (C.FSession_CurrentServer_SoftwareStartupTime != P) {
        C.FSession_CurrentServer_SoftwareStartupTime = P;
        C.Host().CloseAllProjectTabs();
    }
}

void TKTRLANClientInterpreter::OnRequestClientName(const QString&, QString&, TBatch&) {
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    if (C.ClientName().isEmpty())
        C.SetClientName(m->GetComputerName());
    C.SendCommandString(QStringLiteral("^SendClientName=") + C.ClientName() + QLatin1Char(';') +
                        m->GetComputerName() + QLatin1Char(';') + m->ComputerIP() + KTRNETEndTag());
}

void TKTRLANClientInterpreter::OnAuthentification(const QString&, QString& P, TBatch&) {
    bool ok = false;
    const int v = CM::ExtractToNextSpacer(P).trimmed().toInt(&ok);
    C.IdentificationReceived(ok ? v : 0);
}

void TKTRLANClientInterpreter::OnRequestClockRate(const QString&, QString&, TBatch&) {
    C.SendCommandString(QStringLiteral("^DeliverClientPCClockSpeedrate=") +
                        ClientRateText(GetMasterClockSpeedRate()) + KTRNETEndTag());
}

void TKTRLANClientInterpreter::OnSetClockRate(const QString&, QString& P, TBatch&) {
    bool ok = false;
    const double rate = P.trimmed().toDouble(&ok);
    // A clock running 20 % off is no measurement error; a rate outside that
    // (or no finite number) would make every time of this program wrong.
    if (!ok || !std::isfinite(rate) || rate < ClientClockRateMin || rate > ClientClockRateMax) {
        Log(QStringLiteral("Refused clock speed rate from the server: \"") + P + QStringLiteral("\""));
        return;
    }
    SetMasterClockSpeedRate(rate);
}

void TKTRLANClientInterpreter::OnRequestFullscreenResolutions(const QString&, QString&, TBatch&) {
    C.SendCommandString(C.Host().FullscreenResolutionsText());
}

void TKTRLANClientInterpreter::OnSetFullscreenResolutionIndex(const QString&, QString& P, TBatch&) {
    C.Host().SetRendererFullscreenResolutionIndex(int(ClientFieldInt(P, "resolution index")));
}

void TKTRLANClientInterpreter::OnSetFullscreenRefreshrate(const QString&, QString& P, TBatch&) {
    C.Host().SetRendererFullscreenRefreshrate(int(ClientFieldInt(P, "refresh rate")));
}

void TKTRLANClientInterpreter::OnResetStreamingClient(const QString&, QString&, TBatch&) {
    C.FDownloadFileSocketRetryConnection = 1;
}

void TKTRLANClientInterpreter::OnHeadConfig(const QString&, QString& P, TBatch& B) {
    if (C.ChangeMultiheadConfig || P.compare(C.Actual_MultiheadConfigurationString, Qt::CaseInsensitive) != 0)
        C.ChangeMultiheadConfig = true;
    B.HasHeadConfig = true;
    B.HeadConfig = P;
}

void TKTRLANClientInterpreter::OnCompleteStatus(const QString&, QString& P, TBatch& B) {
    B.CompleteStatus = P;
    if (C.UpdateCompleteStatusTimeInProgress) {
        C.UpdateCompleteStatusTimeInProgress = false;
        C.NextUpdateCompleteStatusTime = ProgramClockMS() + 500;
        B.CompleteStatusAnswered = true;
        C.FForceSendIsScreenReady = true;
    }
}

void TKTRLANClientInterpreter::OnDeferred(const QString& K, QString& P, TBatch&) {
    if (FDeferred)
        FDeferred(K, P);
}

void TKTRLANClientInterpreter::OnStatus(const QString&, QString& P, TBatch& B) {
    const TMediaStatus s = ClientFieldStatus(CM::ExtractToNextSpacer(P));
    C.SetStatusCaption(QStringLiteral("Received new playback status: ") + MediaStatusNames(s));
    B.HasStatus = true;
    B.Status = s;
}

void TKTRLANClientInterpreter::OnPlayPosition(const QString&, QString& P, TBatch& B) {
    B.Position = ClientFieldInt(P, "play position");
    B.HasPosition = true;
}

void TKTRLANClientInterpreter::OnPlaybackRate(const QString&, QString& P, TBatch& B) {
    const double r = ClientFieldFloat(P, "playback rate");
    if (!std::isfinite(r))
        throw EKTRLANClientMessage(QStringLiteral("playback rate not finite"));
    C.FServerPlaybackRate = r;
    B.HasRate = true;
    B.Rate = r;
}

void TKTRLANClientInterpreter::OnFullscreen(const QString&, QString& P, TBatch& B) {
    B.Fullscreen = ClientFieldBool(P, "Boolean");
    B.HasFullscreen = true;
}

void TKTRLANClientInterpreter::OnInfoMode(const QString&, QString& P, TBatch&) {
    C.Host().SetRendererInfoMode(ClientFieldBool(P, "Boolean"));
}

void TKTRLANClientInterpreter::OnBlackScreen(const QString&, QString& P, TBatch& B) {
    const bool on = ClientFieldBool(CM::ExtractToNextSpacer_A(P, false), "Boolean");
    const int duration = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, true), "duration"));
    B.BlackScreen = on;
    B.BlackScreenDuration = duration;
    B.HasBlackScreen = true;
}

void TKTRLANClientInterpreter::OnColorManagement(const QString&, QString& P, TBatch&) {
    if (!C.Host().SetColorManagementStatusText(P))
        throw EKTRLANClientMessage(QStringLiteral("damaged colour-management status"));
}

void TKTRLANClientInterpreter::OnSurfaceFontText(const QString&, QString& P, TBatch&) {
    const int64_t address = ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "address");
    const QString text = P;
    if (address >= 0 && address < 300 && !text.isEmpty())
        C.Host().SetSurfaceFontText(int(address), text);
}

void TKTRLANClientInterpreter::OnProjectName(const QString&, QString& P, TBatch& B) {
    TKTRLANClientHost& host = C.Host();
    if (FDownloadFileInProgress || C.ReceiveFileFromServer_InProgress || ProgramClockMS() < FDownloadFileTransferTimeOut ||
        host.ProjectLoading())
        return;
    // The loaded project already is the server's version: nothing to check.
    // (Another version stamp under the same name goes on to the check, which
    // fetches the server's version.)
    if (host.ProjectLoaded()) {
        const QString bare = ExtractFileNameAny(host.LoadedProjectFileName());
        const QStringList fields = P.split(QLatin1Char(';'));
        if (!bare.isEmpty() && P.contains(bare, Qt::CaseInsensitive) && fields.size() > 3 &&
            fields.at(2).trimmed().toLongLong() == host.LoadedProjectLastSaveStamp())
            return;
    }
    B.HasProjectName = true;
    B.ProjectName = P;
}

void TKTRLANClientInterpreter::OnReloadObjects(const QString&, QString&, TBatch&) {
    C.Host().ReloadQuovantaObjects();
}

void TKTRLANClientInterpreter::OnPowerOff(const QString&, QString&, TBatch& B) {
    B.PowerOff = true;
}

void TKTRLANClientInterpreter::OnExitProgram(const QString&, QString&, TBatch&) {
    C.Host().RequestCloseProgram();
}

void TKTRLANClientInterpreter::OnFreezeBegin(const QString&, QString& P, TBatch&) {
    const int timeOut = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "time-out"));
    const int fade = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, true), "fade duration"));
    C.Host().RendererBeginFreezeScreen(timeOut, fade);
    C.FForceSendIsScreenReady = true;
}

void TKTRLANClientInterpreter::OnFreezeEnd(const QString&, QString& P, TBatch&) {
    const int fade = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, true), "fade duration"));
    if (!C.Host().ProjectLoading())
        C.Host().RendererEndFreezeScreen(fade);
}

void TKTRLANClientInterpreter::OnFreeze(const QString&, QString& P, TBatch&) {
    const bool on = ClientFieldBool(CM::ExtractToNextSpacer_A(P, false), "Boolean");
    const int fade = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, true), "fade duration"));
    if (on) {
        C.Host().RendererBeginFreezeScreen(0, fade);
        C.FForceSendIsScreenReady = true;
    } else {
        C.Host().RendererEndFreezeScreen(fade);
    }
}

void TKTRLANClientInterpreter::OnInteractivityServer(const QString&, QString& P, TBatch&) {
    C.FUsedMulticastIP = CM::ExtractToNextSpacer_A(P, false);
    C.FUsedMulticastPort = CM::ExtractToNextSpacer_A(P, true);
    Log(QStringLiteral("Received multicast connection data: [") + C.FUsedMulticastIP + QLatin1Char(':') +
        C.FUsedMulticastPort + QLatin1Char(']'));
}

void TKTRLANClientInterpreter::OnTrigger(const QString& K, QString& P, TBatch&) {
    TKTRLANClientHost& host = C.Host();
    if (K == QLatin1String("^SendLiveStreamTriggerStart=")) {
        const int address = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "player address"));
        const int64_t position = ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "trigger position");
        const int fade = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "fade-in"));
        const QString listIDText = CM::ExtractToNextSpacer_A(P, false);
        const QString listIndexText = CM::ExtractToNextSpacer_A(P, true);
        const int listID = int(ClientFieldInt(listIDText, "list ID"));
        const int listIndex = int(ClientFieldInt(listIndexText, "list index"));
        bool triggered = false, exists = false;
        host.TriggerPlayerStart(address, position, fade, listID, listIndex, triggered, exists);
        if (triggered && listID > 0)
            C.SendCommandString(QStringLiteral("^ClientTriggered_Begin=") + listIDText.trimmed() +
                                QLatin1Char(';') + listIndexText.trimmed() + KTRNETEndTag());
        if (exists && !triggered)
            Log(QStringLiteral("Interactivity client: Received Trigger-command but Start FAILED for player@address[") +
                QString::number(address) + QLatin1Char(']'));
        return;
    }
    if (K == QLatin1String("^SendLiveStreamTriggerPause=") || K == QLatin1String("^SendLiveStreamTriggerStop=")) {
        const int address = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "player address"));
        const int64_t position = ClientFieldInt(CM::ExtractToNextSpacer_A(P, false), "trigger position");
        const int fade = int(ClientFieldInt(CM::ExtractToNextSpacer_A(P, true), "fade-out"));
        if (K == QLatin1String("^SendLiveStreamTriggerPause="))
            host.TriggerPlayerPause(address, position, fade);
        else
            host.TriggerPlayerStop(address, position, fade);
        return;
    }
    // The interactivity readers take the whole message; each reader ignores
    // the other's keyword.
    const QString message = K + P + KTRNETEndTag();
    if (!Eval_InteractivityInputDataString(message))
        Eval_InteractivityInputLiveCorrectionDataString(message);
}

bool TKTRLANClientInterpreter::ProcessTriggerAndInteractivityData(QString& Input) {
    static const char16_t* const Keywords[] = {
        u"^SendLiveStreamTriggerStart=", u"^SendLiveStreamTriggerPause=", u"^SendLiveStreamTriggerStop=",
        u"^IA_InputData=", u"^IA_InputLiveCorrectionData=",
    };
    TBatch unused;
    for (const char16_t* k : Keywords) {
        const QString keyword = QString::fromUtf16(k);
        QString param;
        if (!Input.startsWith(keyword) || !CM::ExtractCommandString(keyword, Input, param, true))
            continue;
        try {
            OnTrigger(keyword, param, unused);
        } catch (const std::exception& e) {
            Log(QStringLiteral("Processing new data error: ") + keyword + QStringLiteral(" ") +
                ClientInterpreterErrorText(e));
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The batch

void TKTRLANClientInterpreter::ApplyBatch(TBatch& B) {
    TKTRLANClientHost& host = C.Host();
    if (B.PowerOff) {
        Log(QStringLiteral("Received SYSTEM SHUTDOWN command -> shutting down..."));
        if (!host.ExecuteShowNetworkRemoteCommand(QStringLiteral(".FORCED_SHUTDOWN_SYSTEM")))
            Log(QStringLiteral("System shutdown from the server refused: system commands are not enabled for the show network"));
        return;
    }
    if (!C.SocketConnected() || !C.Enabled())
        return;
    if (B.CompleteStatusAnswered) {
        QString text = B.CompleteStatus;
        EvaluateCompleteStatusString(text, C.FRequestCompleteStatusBaseTime);
    }
    if (B.HasBlackScreen) {
        host.SetRendererBlendOutDurationActual(B.BlackScreenDuration);
        host.SetRendererBlendOutScreen(B.BlackScreen);
    }
    if (host.ProjectLoading())
        return;
    if (B.HasHeadConfig && C.ChangeMultiheadConfig && !B.HeadConfig.isEmpty() &&
        !GetLANConnectionManager()->EvaluateMultiheadConfigurationString_Rekursion) {
        if (FDeferred) {
            C.SetStatusCaption(QStringLiteral("Updating Multihead configuration..."));
            QString text = B.HeadConfig;
            FDeferred(QStringLiteral("^SendHeadConfig=["), text);
        }
    }
    if (B.HasFullscreen && B.Fullscreen != host.QuovantaFullscreen()) {
        host.SetQuovantaFullscreen(B.Fullscreen);
        host.RendererIdleAction(ProgramClockMS());
    }
    if (FMedia && (B.HasStatus || B.HasPosition || B.HasRate) && host.ProjectLoaded() &&
        (FProjectNameCheckedForUpdateStatus ||
         host.LoadedProjectFileName().compare(FActualProjectFileNameSyncedTolServer, Qt::CaseInsensitive) == 0)) {
        const int mode = FMedia->SyncMode_NETClient();
        if (mode == 0 || mode == 2 || (mode == 3 && B.HasStatus && B.Status != ProcessNewData_LastIncoming_Status)) {
            FProjectNameCheckedForUpdateStatus = true;
            if (B.HasPosition && mode == 0) {
                if (B.Position != FMedia->GetPlayPosition())
                    FMedia->SetPlayPosition(B.Position);
                if (!C.UpdateCompleteStatusTimeInProgress)
                    C.NextUpdateCompleteStatusTime = 0;
            }
            if (B.HasRate && mode == 0) {
                FMedia->SetPlaybackRate(C.FServerPlaybackRate);
                C.ResynctoNormalSpeedTimeOut = 0;
            }
            if (B.HasStatus && B.Status != FMedia->Status()) {
                FMedia->SetStatus(B.Status);
                if (!C.UpdateCompleteStatusTimeInProgress)
                    C.NextUpdateCompleteStatusTime = 0;
            }
        }
    }
    if (B.HasStatus)
        ProcessNewData_LastIncoming_Status = B.Status;
    if (B.HasProjectName && FDeferred)
        FDeferred(QStringLiteral("^SendProjectName="), B.ProjectName);
}

// ---------------------------------------------------------------------------
// Complete status and the server's clock

bool TKTRLANClientInterpreter::EvaluateCompleteStatusString(QString& Text, int64_t BaseTime) {
    try {
        if (!Text.startsWith(QLatin1String("CS")) || Text.size() < 3 || !Text.at(2).isDigit())
            return false;
        Text.remove(0, 2);
        bool followable = false;
        TMediaStatus status = msClosed;
        int64_t position = 0;
        try {
            QString f;
            const auto next = [&]() {
                const qsizetype p = Text.indexOf(QLatin1Char(';'));
                if (p < 1)
                    return false;
                f = Text.left(p);
                Text.remove(0, p + 1);
                return true;
            };
            if (next()) {
                status = ClientFieldStatus(f);
                if (next()) {
                    position = ClientFieldInt(f, "play position");
                    if (next()) {
                        C.FClientDelay = ClientFieldInt(f, "client delay");
                        if (next()) {
                            const double r = ClientFieldFloat(f, "playback rate");
                            if (!std::isfinite(r))
                                throw EKTRLANClientMessage(QStringLiteral("playback rate not finite"));
                            C.FServerPlaybackRate = r;
                            if (next()) {
                                FServerTime = ClientParseGermanDateTime(f);
                                followable = true;
                                const int64_t now = ProgramClockMS();
                                const int64_t ping = now - BaseTime;
                                C.FPingTimeMS = int(ping);
                                ClientInfosCaption = QStringLiteral("(") + TimeOfDay() + QStringLiteral(" Ping: ") +
                                                     QString::number(ping) + QStringLiteral("ms)");
                                if (now - FNextTimeToCheckServerTime >= 0 && ping >= 0 && ping < 100) {
                                    const QDateTime local = LocalNow();
                                    if (FServerTime.addMSecs(2000) < local || FServerTime.addMSecs(-2000) > local)
                                        AdjustSystemClock(ping);
                                }
                                if (next()) {
                                    C.Host().SetStretchOutputToScreen(ClientFieldBool(f, "Boolean"));
                                    if (next()) {
                                        const bool noAudio = ClientFieldBool(f, "Boolean");
                                        if (FMedia && noAudio != FMedia->GetSyncToPCClockNoAudio_NETClient()) {
                                            FMedia->SetSyncToPCClockNoAudio_NETClient(noAudio);
                                            followable = false;
                                        }
                                        if (next()) {
                                            bool ok = false;
                                            int mode = f.trimmed().toInt(&ok);
                                            if (!ok)
                                                mode = 0;
                                            if (FMedia && mode != FMedia->SyncMode_NETClient())
                                                FMedia->SetSyncMode_NETClient(mode);
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            Log(QStringLiteral("EvaluateCompleteStatusString.Inner Exception: ") + ClientInterpreterErrorText(e));
        }
        if (followable) {
            try {
                UpdatePlaybackStatus(status, position, C.FServerPlaybackRate, BaseTime);
            } catch (const std::exception& e) {
                Log(QStringLiteral("EvaluateCompleteStatusString.UpdatePlaybackStatus Exception): ") +
                    ClientInterpreterErrorText(e));
            }
        }
        return followable;
    } catch (const std::exception& e) {
        Log(QStringLiteral("EvaluateCompleteStatusString.Outer Exception: ") + ClientInterpreterErrorText(e));
        return false;
    }
}

void TKTRLANClientInterpreter::AdjustSystemClock(int64_t Ping) {
    const int64_t now = ProgramClockMS();
    const QString serverText = FServerTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    QString line;
    const QDateTime local = LocalNow();
    if (!local.isValid()) {
        line = QStringLiteral("Received server-time but failed to convert local-time: invalid local time");
    } else {
        line = QStringLiteral("Adjusting local-time(") + local.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
               QStringLiteral(") to server-time(") + serverText + QStringLiteral(") (Ping: ") +
               QString::number(Ping) + QStringLiteral("ms): ");
        if (!C.FAllowSetSystemClock) {
            // Setting the computer's clock from the network is the
            // operator's choice.
            line += QStringLiteral("refused, setting the system clock is disabled (AllowSetSystemClock)");
            FNextTimeToCheckServerTime = now + 60000;
        } else {
            TSystemClockSetter& setter = SystemClockSetter();
            QString reason;
            bool privileged = false;
            try {
                privileged = setter.EnableSetTimePrivilege(reason);
                if (!privileged) {
                    line += QStringLiteral("Adjusting privilege-level FAILED: ") + reason;
                    FNextTimeToCheckServerTime = now + 60000;
                }
            } catch (const std::exception& e) {
                line += QStringLiteral("Exception adjusting privilege-level: ") + ClientInterpreterErrorText(e);
                FNextTimeToCheckServerTime = now + 60000;
            }
            if (privileged) {
                if (!FServerTime.isValid()) {
                    line += QStringLiteral("Error changing server-time format: invalid date-time");
                } else {
                    try {
                        if (setter.SetSystemTime(FServerTime, reason)) {
                            line += QStringLiteral("OK");
                            FNextTimeToCheckServerTime = now + 10000;
                        } else {
                            line += QStringLiteral("SetLocalTime(") + serverText + QStringLiteral(") FAILED");
                            FNextTimeToCheckServerTime = now + 60000;
                        }
                    } catch (const std::exception& e) {
                        line += QStringLiteral("SetLocalTime(") + serverText + QStringLiteral(") failed: ") +
                                ClientInterpreterErrorText(e);
                        FNextTimeToCheckServerTime = now + 60000;
                    }
                }
            }
        }
    }
    Log(line);
    C.SetDownloadInformationCaption(TimeOfDay() + QStringLiteral(": ") + line);
}

// ---------------------------------------------------------------------------
// Following the server's play position

void TKTRLANClientInterpreter::UpdatePlaybackStatus(TMediaStatus ServerStatus, int64_t ServerPosition,
                                                    double ServerRate, int64_t BaseTime) {
    TKTRLANClientHost& host = C.Host();
    if (!FMedia || host.ProjectLoading() || FDownloadFileInProgress || C.ReceiveFileFromServer_InProgress ||
        ProgramClockMS() - FDownloadFileTransferTimeOut < 0)
        return;
    if (!FProjectNameCheckedForUpdateStatus && !FActualProjectFileNameSyncedTolServer.isEmpty()) {
        if (!host.ProjectLoaded() ||
            host.LoadedProjectFileName().compare(FActualProjectFileNameSyncedTolServer, Qt::CaseInsensitive) != 0)
            return;
        FProjectNameCheckedForUpdateStatus = true;
    }
    TGlobalMediaManager& m = *FMedia;
    const int64_t ping = ProgramClockMS() - BaseTime;
    const QString prefix = TimeOfDay() + QStringLiteral(": ");
    const QString pingText = QString::number(ping);
    const int mode = m.SyncMode_NETClient();
    QString syncText, positionText;
    const auto locatorText = [&](int64_t P) { return prefix + QStringLiteral("Locator = ") + m.PositionToTimeStr(P); };

    if (ping > 999 || ping < 0) {
        syncText = QStringLiteral("High Ping:") + pingText + QStringLiteral("ms");
        positionText = locatorText(m.GetPlayPosition());
    } else if (mode == 1) {
        syncText = QStringLiteral("No sync mode! Ping (") + pingText + QStringLiteral("ms)");
        positionText = locatorText(m.GetPlayPosition());
    } else if (mode == 0 || mode == 2 || (mode == 3 && ServerStatus != UpdatePlaybackStatus_LastIncoming_Status)) {
        if (mode == 2 || mode == 3) {
            m.SetStatus(ServerStatus);
            syncText = QStringLiteral("Syncmode: ") + TGlobalMediaManager::SyncMode_NETClientToStr(mode) +
                       QStringLiteral(" (Ping: ") + pingText + QStringLiteral("ms)");
            positionText = locatorText(m.GetPlayPosition());
            C.SetServerToLocalTimeDiffCaption(positionText);
        } else if (ServerStatus != msPlaying) {
            if (m.Status() != ServerStatus)
                m.SetStatus(ServerStatus);
            m.SetPlayPosition(ServerPosition);
            m.SetPlaybackRate(ServerRate);
            syncText = MediaStatusNames(ServerStatus);
            positionText = locatorText(ServerPosition);
            C.SetServerToLocalTimeDiffCaption(positionText);
        } else if (m.Status() == msPlaying) {
            const int64_t delay = C.FClientDelay.load();
            const int64_t d100 = m.GetPlayPosition() + delay - ServerPosition;
            const int64_t diff = d100 / 10000;
            double rr = ServerRate;
            if (rr > -0.0001 && rr < 0)
                rr = -0.0001;
            else if (rr >= 0 && rr < 0.0001)
                rr = 0.0001;
            const int64_t t100 = int64_t(double(d100) / rr);
            const int64_t t = t100 / 10000;
            C.FServerToLocalPlaypositionDiffMS = int(diff);
            positionText = prefix + QStringLiteral("Playing, Accuracy: ") + QString::number(diff) +
                           QStringLiteral("ms +-") + pingText;
            if (delay != 0)
                positionText += QStringLiteral(" (Delay: ") + QString::number(delay / 10000) + QStringLiteral("ms)");
            if (std::llabs(diff) > 5000) {
                m.SetStatus(msStopped);
                syncText = QStringLiteral("Stopped");
            } else {
                const TKTRLANClientCorrection c = KTRLANClientCorrectionFor(t100, ping);
                switch (c.Kind) {
                case TKTRLANClientCorrection::Catchup:
                case TKTRLANClientCorrection::Slowdown:
                    m.SetPlaybackRate(ServerRate * c.Factor);
                    C.ResynctoNormalSpeedTimeOut = ProgramClockMS() + 1000;
                    syncText = c.Text;
                    break;
                case TKTRLANClientCorrection::HighPing:
                    syncText = t == diff ? QStringLiteral("High ping")
                                         : QStringLiteral("High ping (Sync.+-") + QString::number(t) +
                                               QStringLiteral("ms)");
                    break;
                case TKTRLANClientCorrection::InSync:
                    m.SetPlaybackRate(ServerRate);
                    C.ResynctoNormalSpeedTimeOut = 0;
                    syncText = t == diff ? QStringLiteral("In sync. (Ping: ") + pingText + QStringLiteral("ms)")
                                         : QStringLiteral("In sync.(+-") + QString::number(t) +
                                               QStringLiteral("ms) (Ping: ") + pingText + QStringLiteral("ms)");
                    break;
                }
            }
            C.SetServerToLocalTimeDiffCaption(positionText);
            ClientSyncStateCaption = prefix + syncText;
        } else {
            const int64_t delay = C.FClientDelay.load();
            const int64_t ahead = std::llround(double(ping) * m.GetPlaybackRate()) * 10000;
            m.SetPlayPosition(ServerPosition + ahead - delay);
            m.SetPlaybackRate(ServerRate);
            m.SetStatus(ServerStatus);
            C.FServerToLocalPlaypositionDiffMS = 0;
            positionText = prefix + QStringLiteral("Starting, Accuracy: 0ms +-") + pingText;
            C.SetServerToLocalTimeDiffCaption(positionText);
        }
    } else {
        syncText = QStringLiteral("Unsynced mode (Ping: ") + pingText + QStringLiteral("ms)");
        positionText = locatorText(m.GetPlayPosition());
    }
    UpdatePlaybackStatus_LastIncoming_Status = ServerStatus;
    if (C.SocketConnected()) {
        const QString privileges = ProcessPrivilegeNotLimited.load()
                                       ? QStringLiteral("[") + ProcessPrivilegeLevel + QStringLiteral(" privileges] ")
                                       : QStringLiteral("[WARNING: ") + ProcessPrivilegeLevel +
                                             QStringLiteral(" privileges] ");
        double avg = 0, minFps = 0;
        int64_t frame = 0;
        host.RendererFrameStatistics(avg, minFps, frame);
        const QString fps = QString::asprintf("  FPS: %.1f (Min: %.1f) #%lld", avg, minFps, (long long)frame);
        C.SendCommandString(QStringLiteral("^SendClientStatusInfos=") + privileges + positionText +
                            QLatin1Char(' ') + syncText + QStringLiteral("  (UPS: ") + host.IdleFrequencyText() +
                            fps + QLatin1Char(')') + KTRNETEndTag());
    }
}

} // namespace marlith
