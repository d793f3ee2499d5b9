#pragma once

// The wave editor window as the program wires it: a wave file manager whose
// files that are not open yet open in a tab of the window.

#include "core/MessageBox.h"
#include "support/TestEnv.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveEditControl.h"
#include "wave/forms/WaveEditor_Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace marlith::test {

inline QString TestWave(const QString& Name, int Channels, int Frames) {
    const QString file = test::TestHome() + QStringLiteral("/") + Name;
    QFile::remove(file);
    QFile::remove(file.left(file.size() - 4) + QStringLiteral(".WIF"));
    if (Frames > 0) {
        TWaveDatei w(nullptr);
        EXPECT_TRUE(w.CreateWaveDatei(file, Channels, 48000, true));
        std::vector<int16_t> s(size_t(Frames) * Channels, 500);
        EXPECT_EQ(w.WriteSamples(0, Frames, s.data(), int(s.size() * 2)), Frames);
    }
    return file;
}

inline int NewWaveAnswerChannels = 0; // 0: the question is cancelled
inline bool AnswerNewWave(int& Spuren, int& SampleRate) {
    if (NewWaveAnswerChannels == 0)
        return false;
    Spuren = NewWaveAnswerChannels;
    SampleRate = 22050;
    return true;
}

// Answers every message box with Answer and keeps what they said.
class TLogBoxAnswers {
public:
    explicit TLogBoxAnswers(int AAnswer) : Answer(AAnswer) {
        Current() = this;
        SetMessageBoxHook(&Hook);
    }
    ~TLogBoxAnswers() {
        SetMessageBoxHook(nullptr);
        Current() = nullptr;
    }
    QStringList Boxes() const { return FBoxes; }
    int Answer;

private:
    static TLogBoxAnswers*& Current() {
        static TLogBoxAnswers* current = nullptr;
        return current;
    }
    static int Hook(const QString& Text, const QString& Caption, uint32_t, int) {
        TLogBoxAnswers* a = Current();
        if (!a)
            return IDOK;
        a->FBoxes << Caption + QStringLiteral(": ") + Text;
        return a->Answer;
    }
    QStringList FBoxes;
};

} // namespace marlith::test

using namespace marlith;
using namespace marlith::test;

class WaveEditorFormFixture : public ::testing::Test {
protected:
    // The program's wiring: the manager opens a file that is not open yet
    // in a tab of the window.
    void SetUp() override {
        Manager = std::make_unique<TGlobalWaveDateiManager>();
        GlobalWaveDateiManager.store(Manager.get());
        Form = std::make_unique<TFormWaveEditor>();
        TWaveDateiLookupHooks hooks;
        hooks.OpenInWaveEditor = [this](const QString& FileName) -> TWaveDatei* {
            Form->Sheet_Open(FileName);
            TWaveEditControl* c = nullptr;
            return Form->AssignedWaveEditControl(c) ? &c->WaveDatei() : nullptr;
        };
        SetWaveDateiLookupHooks(hooks);
        SetNewWaveSettingsProc(&AnswerNewWave);
    }
    void TearDown() override {
        SetNewWaveSettingsProc(nullptr);
        SetWaveDateiLookupHooks({});
        Form.reset();
        GlobalWaveDateiManager.store(nullptr);
        Manager.reset();
    }
    int Tabs() const { return Form->PageControl_Dateien->count(); }

    std::unique_ptr<TGlobalWaveDateiManager> Manager;
    std::unique_ptr<TFormWaveEditor> Form;
};
