#pragma once

// A show of one wave track holding a generated 441 Hz tone, and the program
// started in this process playing it into the PipeWire null sink the test
// services start.

#include "app/Program.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace marlith::test {

// The project of the tone of the given length from 0 s (and, with Again,
// once more right after it), in a folder of its own below the test home;
// the project runs 20 s past the tone, at least a minute. Empty when it
// could not be written.
inline QString ToneShow(const QString& Name, int Seconds, bool Again = false) {
    constexpr int64_t Second = 10000000; // 100-ns units
    constexpr int32_t Rate = SinkRate;
    const QString folder = TestHome() + QStringLiteral("/shows/") + Name;
    if (!QDir().mkpath(folder))
        return {};
    const QString clip = folder + QStringLiteral("/tone.wav");
    QByteArray data(qsizetype(Rate) * Seconds * 4, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(data.data());
    for (int64_t f = 0; f < int64_t(Rate) * Seconds; ++f)
        s[2 * f] = s[2 * f + 1] = int16_t(std::lround(12000.0 * std::sin(2 * M_PI * 441.0 * double(f) / Rate)));
    if (!WriteWavFile(clip, data, 2, Rate, 16))
        return {};
    const QString project = folder + QStringLiteral("/") + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
    std::vector<QStringList> clips{TProgramHarness::WaveClipCommand(clip, 0, Seconds * Second)};
    if (Again) {
        clips.push_back(TProgramHarness::WaveClipCommand(clip, Seconds * Second, Seconds * Second));
        clips.back().replaceInStrings(QStringLiteral("CommandGUID=31"), QStringLiteral("CommandGUID=32"));
    }
    const int64_t length = std::max<int64_t>(60 * Second, (Again ? 2 : 1) * Seconds * Second + 20 * Second);
    if (!TProgramHarness::WriteProjectFile(project, length, {{QStringLiteral("TWaveSpurControl"), 80}}, clips))
        return {};
    return project;
}

// Starts the program in Harness, plays it into the PipeWire sink and opens
// Project from the menu: its media manager, wave mixer, wave player A and
// main window.
inline void StartToneShowOnPipeWireSink(TProgramHarness& Harness, const QString& Project, TGlobalMediaManager*& Media,
                                        TWaveMixer*& Mixer, TDirectSoundWavePlayer*& Player,
                                        TFormMehrspurEditor*& Main) {
    QString error;
    ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
    app::TProgram& program = Harness.Program();
    Media = program.MediaManager();
    Mixer = program.WaveMixer();
    ASSERT_NE(Media, nullptr);
    ASSERT_NE(Mixer, nullptr);
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
    Player = dynamic_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));
    ASSERT_NE(Player, nullptr);
    Main = program.MainWindow();
    ASSERT_NE(Main, nullptr);
}

} // namespace marlith::test
