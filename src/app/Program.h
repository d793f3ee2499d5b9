#pragma once

// The running program as one object: the start-up of the first instance
// (units, media manager, wiring, windows, window manager) and its shutdown
// after the event loop, in their order, and the objects the start made.
// main() and the in-process test harness run the same start and stop.

#include <memory>

namespace marlith {
class TFormMehrspurEditor;
class TGlobalMediaManager;
class TZRL_RemoteCommands_Manager;
class TWaveMixer;
class TKTRWebServer;
class TKTRLANServerEngine;
class TKTRLANClientEngine;
class TSimpleTCPServer;
class TZRL_D3D_Renderer;
} // namespace marlith

namespace marlith {
class TQuovantaManager;
}

namespace marlith::app {

struct TProgramForms;
class TProgramMediaManagerFactory;

class TProgram {
public:
    TProgram();
    // Stops the program when it is still running.
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The first instance's start-up; the caller holds the application object
    // and has entered the start-up gate as "Application" (the single-instance
    // check), which Stop leaves again. Runs once; false when it already ran.
    bool Start();
    // The shutdown after the event loop ended: what the main window's close
    // left running is wound down and every unit finalised. Runs once, only
    // after Start.
    void Stop();
    bool Started() const { return FStarted && !FStopped; }

    // What the program made; nullptr before Start, after Stop, and for what
    // the program has not (yet, or any more) got.
    TProgramForms* Forms() const;
    TFormMehrspurEditor* MainWindow() const;
    TGlobalMediaManager* MediaManager() const;
    TZRL_RemoteCommands_Manager* RemoteCommands() const;
    // The media manager's mixer and scene manager (with the renderer of the
    // output window): made by the manager's factory, so gone with it.
    TWaveMixer* WaveMixer() const;
    TQuovantaManager* QuovantaManager() const;
    TZRL_D3D_Renderer* Renderer() const;
    // The servers and clients of the tool windows.
    TKTRWebServer* WebServer() const;
    TKTRLANServerEngine* ShowNetServer() const;
    TKTRLANClientEngine* ShowNetClient() const;
    TSimpleTCPServer* TCPIPServer() const;

private:
    // The media manager's factory: it outlives the manager, which the main
    // window's close or Stop frees.
    std::unique_ptr<TProgramMediaManagerFactory> FFactory;
    bool FStarted = false;
    bool FStopped = false;
};

} // namespace marlith::app
