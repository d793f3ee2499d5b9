#pragma once

// Fakes the scene manager's tests share: the renderer tests' render window
// and screens, a recording screen-saver service, and a capture of the log
// lines. The render device itself is the platform's recording device.

#include "../render/RenderTestSupport.h"

#include "core/Global_Log.h"
#include "core/Monitors.h"
#include "platform/os/ScreenSaver.h"

#include <QStringList>
#include <mutex>

namespace marlith::scenetest {

// The renderer tests' render window and screens.
using test::TFakeMonitors;
using test::TFakeRenderWindow;

inline TMonitorInfo FakeMonitor(const QRect& Bounds, const char* Name) {
    TMonitorInfo m;
    m.Bounds = Bounds;
    m.WorkArea = Bounds.adjusted(0, 0, 0, -40);
    m.Name = QString::fromLatin1(Name);
    m.RefreshRate = 60;
    return m;
}

// The session's screen-saver service as the manager's calls reach it.
class TRecordingScreenSaver final : public os::IScreenSaverInhibitor {
public:
    bool Inhibit(const QString&, QString& ErrorText) override {
        Calls << QStringLiteral("Inhibit");
        if (Refuse) {
            ErrorText = QStringLiteral("refused");
            return false;
        }
        FHeld = true;
        return true;
    }
    bool UnInhibit(QString& ErrorText) override {
        Calls << QStringLiteral("UnInhibit");
        if (Refuse) {
            ErrorText = QStringLiteral("refused");
            return false;
        }
        FHeld = false;
        return true;
    }
    bool Inhibited() const override { return FHeld; }

    QStringList Calls;
    bool Refuse = false;

private:
    bool FHeld = false;
};

// The log lines written while it lives.
class TSceneLogCapture {
public:
    TSceneLogCapture() : FPrevious(GetLogHook()) {
        Instance() = this;
        SetLogHook(&Hook);
    }
    ~TSceneLogCapture() {
        SetLogHook(FPrevious);
        Instance() = nullptr;
    }
    TSceneLogCapture(const TSceneLogCapture&) = delete;
    TSceneLogCapture& operator=(const TSceneLogCapture&) = delete;

    QStringList Texts() const {
        std::lock_guard guard(FLock);
        return FTexts;
    }
    bool Contains(const QString& Text) const { return Texts().contains(Text); }
    int Count(const QString& Text) const { return int(Texts().count(Text)); }
    void Clear() {
        std::lock_guard guard(FLock);
        FTexts.clear();
    }

private:
    static TSceneLogCapture*& Instance() {
        static TSceneLogCapture* instance = nullptr;
        return instance;
    }
    static void Hook(const QString& Text, bool, const QString&, bool) {
        if (TSceneLogCapture* c = Instance()) {
            std::lock_guard guard(c->FLock);
            c->FTexts << Text;
        }
    }
    TLogHookProc FPrevious;
    mutable std::mutex FLock;
    QStringList FTexts;
};

} // namespace marlith::scenetest
