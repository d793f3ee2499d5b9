#pragma once

#include <QList>

class QWidget;

namespace marlith {
class TFormMehrspurEditor;
class TFormInfos;
class TFormHintText;
class TForm_KTR_NETClient;
class TForm_KTR_NETServer;
class TFormKTRTCPIPServer;
class TFormKTRTCPIPClient;
class TFormKTRPJLinkClient;
class TFormKTR_LAN_Adapter_Manager;
class TFormKTR_HTTP_Server;
class TFormComments;
class TFormWaveEditor;
class TFormCurveEditor;
class TFormExplorer;
class TFormKTRToolsContainer;
class TFormMediaPlayer;
class TFormCaptureServer;
class TKTRLANClientDownload;
} // namespace marlith

namespace marlith::app {

// The program's windows, created once at start and kept until the end. The
// list of windows lives here only: a new window adds its member, its creation
// and its place in the arrangement.
struct TProgramForms {
    TFormMehrspurEditor* FormMehrspurEditor = nullptr;
    TFormInfos* FormInfos = nullptr;
    TFormHintText* FormHintText = nullptr;
    TForm_KTR_NETClient* Form_KTR_NETClient = nullptr;
    TForm_KTR_NETServer* Form_KTR_NETServer = nullptr;
    TFormKTRTCPIPServer* FormKTRTCPIPServer = nullptr;
    TFormKTRTCPIPClient* FormKTRTCPIPClient = nullptr;
    TFormKTRPJLinkClient* FormKTRPJLinkClient = nullptr;
    TFormKTR_LAN_Adapter_Manager* FormKTR_LAN_Adapter_Manager = nullptr;
    TFormKTR_HTTP_Server* FormKTR_HTTP_Server = nullptr;
    TFormComments* FormComments = nullptr;
    TFormWaveEditor* FormWaveEditor = nullptr;
    TFormCurveEditor* FormCurveEditor = nullptr;
    TFormExplorer* FormExplorer = nullptr;
    TFormKTRToolsContainer* FormKTRToolsContainer = nullptr;
    TFormMediaPlayer* FormMediaPlayer = nullptr;
    TFormCaptureServer* FormCaptureServer = nullptr;

    // Creates the windows in their order, logging "Created " + caption.
    void CreateForms();
    // The windows in the order of the window manager's list.
    QList<QWidget*> ArrangedForms() const;
    void DestroyForms();
};

TProgramForms& ProgramForms();

// The show-network client's file download, made with the client window
// (nullptr before).
TKTRLANClientDownload* ProgramShowNetClientDownload();

} // namespace marlith::app
