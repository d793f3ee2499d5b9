#pragma once

// The application-wide events the main window answers: exceptions that
// reach the event loop are logged (no error box), and the five handlers of
// the output menu, which act on the output through a small target that the
// output side installs.

#include <QApplication>
#include <QString>
#include <functional>

namespace marlith {

class TMainActionRegistry;

// Runs Fn; an exception that leaves it is logged as "<class> exception
// (<message>)" and false is answered.
bool RunWithExceptionsLogged(const std::function<bool()>& Fn);

// The program's application object: every event handler runs with its
// exceptions logged.
class TLoggingApplication : public QApplication {
public:
    TLoggingApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// What the output menu changes. The defaults stand for no output.
class TOutputMenuTarget {
public:
    virtual ~TOutputMenuTarget() = default;
    // The scene manager is enabled.
    virtual bool Enabled() const { return false; }
    virtual bool UseD3DMultihead() const { return false; }
    virtual void SetUseD3DMultihead(bool) {}
    virtual bool KeepAspectRatioInWindowMode() const { return false; }
    virtual void SetKeepAspectRatioInWindowMode(bool) {}
    virtual bool StretchOutputToScreen() const { return false; }
    virtual void SetStretchOutputToScreen(bool) {}
    // The renderer's information overlay.
    virtual bool RendererExists() const { return false; }
    virtual bool InfoMode() const { return false; }
    virtual void SetInfoMode(bool) {}
    // The renderer is initialised and its head-set view is active.
    virtual bool VRActive() const { return false; }
    virtual void ResetEyeViewMatrixes() {}
};

// Binds "D3D-Multihead", "Info-text", "Keep aspect ratio", "Stretch to
// screen" and "VR: Reset eyes" to the target Target answers (nullptr: no
// output). ProgramReady gates the information overlay.
void BindOutputMenuActions(TMainActionRegistry& Actions, std::function<TOutputMenuTarget*()> Target,
                           std::function<bool()> ProgramReady);

} // namespace marlith
