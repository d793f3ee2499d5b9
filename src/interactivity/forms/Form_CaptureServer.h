#pragma once

// The capture server: a tool window that turns the pictures of a GStreamer
// pipeline (a camera by "v4l2src", a test picture by "videotestsrc") into
// blobs and reports them to a show server. It keeps a control connection to
// the server's command port + 2, learns there where to send, and sends one
// "^CaptureMotionData=" datagram per blob and frame.
//
// The pipeline's thread only hands its newest frame to a one-deep slot; the
// main thread takes it, runs the blob detection and sends, so the datagram
// socket is used by the main thread alone (the idle action opens and closes
// it there too).

#include "interactivity/ZRL_CapturedObjects.h"
#include "network/links/Network_TextHelpers.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QUdpSocket;

namespace marlith {

class TSimpleTCPClient;
namespace gst {
class TPipeline;
class TAppSinkReader;
} // namespace gst

inline constexpr const char* CaptureServerSection = "FormCaptureServer";
inline constexpr const char* CaptureServerLogSource = "Capture server";
// The picture source when the settings name none.
inline constexpr const char* CaptureServerDefaultPipeline = "v4l2src ! videoconvert ! videoscale ! video/x-raw,width=320,height=240";

class TFormCaptureServer : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TFormCaptureServer(QWidget* Owner = nullptr);
    ~TFormCaptureServer() override;

    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;

    // The host list: a double-click on the port field reads the network
    // neighbourhood again and lists its computers; opening the empty list
    // fills it (and an empty host field takes the first computer).
    void RefreshHostList();
    void FillHostListIfEmpty();
    // A double-click on a capture configuration field restores its default.
    void RestoreDefault(QLineEdit* Field);

    // "^SendExitProgram°": the program closes on its main window's next idle
    // pass (installed by the program).
    std::function<void()> OnCloseProgramRequest;

    // One picture of the processing address: blob detection and one datagram
    // per blob. 1 (nothing done) unless connected, the datagram socket is
    // open and the address is the processing address; 0 when processed.
    int ProcessThisFrameBGRA(int32_t SourceAddress, const uint8_t* Bits, int32_t Width, int32_t Height,
                             int32_t BytesPerLine);

    // Settings and state.
    void SetEnabled(bool Value);
    bool Enabled() const;
    bool ControlConnected() const;
    bool MotionCaptureSocketOpen() const { return FMotionCaptureSocketEnabled_Ist; }
    QString MotionCaptureTarget() const { return FMotionCaptureSendSocketIP + QLatin1Char(':') + FMotionCaptureSendSocketPort; }
    void SetHostText(const QString& Host);
    void SetPortText(const QString& Port);
    QString PipelineText() const { return FPipelineText; }
    void SetPipelineText(const QString& Text);
    bool PictureRunning() const;
    int32_t ProcessingAddress() const { return FProcessingAddress; }
    void SetProcessingAddress(int32_t Value);
    int64_t CapturedFrameNr() const { return FCapturedFrameNr.load(); }
    int64_t DatagramsSent() const { return FDatagramsSent; }
    int32_t PingTime() const { return FPingTime; }
    TCapturedObjectList& CapturedObjects() { return FCapturedObjectList; }
    QStringList InfoLines() const;

    // Controls (public for the window's tests).
    QComboBox* ComboBox_Host = nullptr;
    QComboBox* ComboBox_Port = nullptr;
    QLabel* Label_Status = nullptr;
    QCheckBox* CheckBox_Connected = nullptr;
    QCheckBox* CheckBox_Enabled = nullptr;
    QLabel* Label_FrameNr = nullptr;
    QLabel* Label_In = nullptr;
    QLabel* Label_Filtered = nullptr;
    QListWidget* ListBox_CapturedObjects = nullptr;
    QSpinBox* SpinEdit_Address = nullptr;
    QSpinBox* SpinEdit_Level = nullptr;
    QLineEdit* Edit_MaxDistance = nullptr;
    QLineEdit* Edit_ObjectDelta = nullptr;
    QLineEdit* Edit_MinSize = nullptr;
    QLineEdit* Edit_MaxSize = nullptr;
    QCheckBox* CheckBox_ReAssignIDs = nullptr;
    QLineEdit* Edit_Pipeline = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ReadSettings();
    void WriteSettings();
    void CheckBox_EnabledClick();
    void ApplyHost();
    void ApplyPort();
    void ApplyNumbers();
    void ControlConnected_Event();
    void ControlDisconnected_Event();
    void ControlRead(const QByteArray& Bytes);
    void SendControl(const QString& Text);
    void IdleStep(int64_t Now);
    void OpenOrCloseMotionCaptureSocket();
    void StartPicture();
    void StopPicture();
    void TakePendingFrame();
    void Log(const QString& Text) const;

    std::unique_ptr<TSimpleTCPClient> FControl;
    // The control connection's text: a read may end inside a character or
    // a message, whose rest comes with the next read.
    nethelp::TUTF16LEStreamDecoder FControlDecoder;
    QString FControlInput;
    std::unique_ptr<QUdpSocket> FMotionCaptureSendSocket;
    bool FMotionCaptureSocketEnabled_Soll = false;
    bool FMotionCaptureSocketEnabled_Ist = false;
    QString FMotionCaptureSendSocketIP;
    QString FMotionCaptureSendSocketPort;
    bool FMulticastSocketEnabled_Soll = false;
    QString FUsedMulticastIP;
    QString FUsedMulticastPort;
    QString FHost;
    uint16_t FPort = 47003;
    bool FEnabled = false;
    int64_t NextTimeToTryConnect = 0;
    int64_t NextIdleActionTime = 0;
    int64_t ListBox_CapturedObjects_NextUpdateTime = 0;
    bool FPingInProgress = false;
    int64_t FPingNextPingTime = 0;
    int64_t FPingSendTime = 0;
    int32_t FPingTime = -1;
    int32_t FPingTimeShown = -2;
    int FCaptionState = -1;
    int32_t FProcessingAddress = 0;
    int32_t FProcessingTexLevel = 0;
    QString FPipelineText;

    TCapturedObjectList FCapturedObjectList;
    mutable std::mutex FCapturedObjectStringList_CS;
    QStringList FCaptureObjectCommandStringList;
    QStringList FCapturedObjectInfoStringList;
    QStringList FCapturedObjectInfoStringList_Cached;
    std::atomic<int64_t> FCapturedFrameNr{0};
    int64_t FCapturedFrameNr_Merker = -1;
    int64_t FDatagramsSent = 0;

    // The picture source and the one-deep hand-over of its newest frame.
    std::unique_ptr<gst::TPipeline> FPipeline;
    std::unique_ptr<gst::TAppSinkReader> FSink;
    std::mutex FPendingLock;
    QByteArray FPendingFrame;
    int32_t FPendingWidth = 0, FPendingHeight = 0;
    bool FPendingPosted = false;
    // Dropped with the window: a frame handed to the main thread after it
    // is not taken.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace marlith
