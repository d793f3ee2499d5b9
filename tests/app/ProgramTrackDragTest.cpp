// A file dragged over the timeline of the program started in this process on
// the X display, as a file manager drags it: the pointer moved by XTEST and
// Qt's own drag carrying the file into the tracks' drag handlers. What the
// drag shows on the tracks it passes leaves nothing behind; only the track it
// is dropped on gets a command.

#include "audio/WaveCommands.h"
#include "audio/forms/WaveSpurControl.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "support/ProgramFixture.h"
#include "support/SanitizerBuild.h"
#include "support/WavFile.h"
#include "support/XTestInput.h"

#include "ProgramSavedProject.h"

#include <QDrag>
#include <QLabel>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programtrackdrag {

using test::TProgramHarness;
using test::TSavedProject;

// Long enough that a clip dropped in the first minute leaves it as it is.
constexpr int64_t TenMinutes = int64_t(600) * 10000000;

class TProgramTrackDragTest : public test::TProgramTest {
protected:
    void SetUp() override {
        if (!X.Usable())
            GTEST_SKIP() << "no X display with XTEST";
        test::TProgramTest::SetUp();
    }

    // Saves the open project from the menu and reads the file back.
    TSavedProject SaveFromMenu(const QString& Project) {
        return test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(),
                                         Project);
    }

    // One leg of a drag: the pointer goes to Global, then the drag waits
    // until Reached holds.
    struct TLeg {
        QPoint Global;
        std::function<bool()> Reached;
        const char* What;
    };
    // Drags File with the left button held through the legs and drops it at
    // the last one (or, without Drop, cancels the drag there as Escape
    // does); the legs that were not reached in time, or empty.
    QString DragAlong(const QString& File, const std::vector<TLeg>& Legs, bool Drop = true) {
        QString missed;
        X.MoveTo(Legs.front().Global.x(), Legs.front().Global.y());
        if (!TProgramHarness::RunUntil([&] { return QCursor::pos() == Legs.front().Global; }, 5000))
            return QStringLiteral("the pointer did not reach the first track");
        auto* drag = new QDrag(Main);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(File)});
        drag->setMimeData(data);
        QPixmap icon(16, 16);
        icon.fill(Qt::darkGray);
        drag->setPixmap(icon);
        // Works the pointer while the drag's own loop runs.
        size_t leg = 0;
        bool pressed = false;
        QElapsedTimer legClock;
        legClock.start();
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!pressed) {
                X.LeftButton(true);
                pressed = true;
                legClock.restart();
                return;
            }
            if (leg >= Legs.size())
                return;
            if (Legs[leg].Reached()) {
                if (++leg == Legs.size()) {
                    if (!Drop)
                        QDrag::cancel();
                    X.LeftButton(false);
                    return;
                }
                X.MoveTo(Legs[leg].Global.x(), Legs[leg].Global.y());
                legClock.restart();
            } else if (legClock.elapsed() > test::SanitizerScaledMS(10000)) {
                missed += QString::fromLatin1(Legs[leg].What) + QLatin1Char(' ');
                leg = Legs.size();
                QDrag::cancel();
                X.LeftButton(false);
            }
        });
        driver.start();
        drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        driver.stop();
        if (pressed && leg < Legs.size())
            X.LeftButton(false);
        return missed;
    }

    template <class T>
    int Count(TCommandListmanager* M) {
        int n = 0;
        TCommandsSearchStruct s;
        for (TCustomCommand* c = M->FindFirstCommand(s); c; c = M->FindNextCommand(s))
            if (dynamic_cast<T*>(c) && !c->CommandDeleted())
                ++n;
        return n;
    }

    // A show of three object tracks above a wave track, saved once from the
    // menu (Before), with the main window in front; ObjectLegs go over the
    // object tracks from the top, each reached once the drag's preview
    // command stands on that track.
    void OpenDragShow(const QString& Name) {
        const QString folder = ShowFolder(Name);
        Wav = folder + QStringLiteral("/tone.wav");
        constexpr int Rate = 44100;
        std::vector<double> tone(size_t(Rate) * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.25 * std::sin(2.0 * M_PI * 441.0 * double(i) / Rate);
        ASSERT_TRUE(test::WriteStereoToneWav(Wav, tone, Rate));

        Project = folder + QStringLiteral("/Drag.KTR_Project_Quovanta_Veldt");
        const QString objectTrack = QStringLiteral("TQuovantaObjectSpurControl");
        OpenShow(Project,
                 {{objectTrack, 70, 0}, {objectTrack, 70, 1}, {objectTrack, 70, 2},
                  {QStringLiteral("TWaveSpurControl"), 80, 0}},
                 {}, Commands, TenMinutes);
        ASSERT_NE(Commands, nullptr);
        Wave = UnlockedTrack<TWaveSpurControl>();
        ASSERT_NE(Wave, nullptr);
        TMehrSpurControl* timeline = Timeline();
        ASSERT_NE(timeline, nullptr);
        const QList<TQuovantaObjectSpurControl*> objects = Main->findChildren<TQuovantaObjectSpurControl*>();
        ASSERT_EQ(objects.size(), 3);
        Before = SaveFromMenu(Project);
        ASSERT_TRUE(Before.Commands.empty());

        // The main window in front, its tracks where the pointer goes.
        Main->raise();
        Main->activateWindow();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->windowHandle()->isExposed(); }, 5000));
        ObjectLegs.clear();
        for (TQuovantaObjectSpurControl* t : objects) {
            ASSERT_EQ(QApplication::widgetAt(MiddleOf(t)), t) << "object track " << t->Address() << " is covered";
            ObjectLegs.push_back({MiddleOf(t),
                                  [timeline, t] {
                                      TCustomCommand* preview = timeline->DragDrop_Insert_Command();
                                      return preview && !preview->CommandDeleted() &&
                                             preview->Address() == t->Address();
                                  },
                                  "object track"});
        }
        std::sort(ObjectLegs.begin(), ObjectLegs.end(),
                  [](const TLeg& A, const TLeg& B) { return A.Global.y() < B.Global.y(); });
    }
    static QPoint MiddleOf(QWidget* Track) {
        return Track->mapToGlobal(QPoint(Track->width() / 3, Track->height() / 2));
    }
    // The sections of After other than the commands are those of Before.
    void ExpectSectionsAsBefore(const TSavedProject& After) {
        const auto was = Before.SectionsWithoutSaveStamps();
        const auto now = After.SectionsWithoutSaveStamps();
        for (const auto& [name, lines] : now) {
            auto it = was.find(name);
            if (it == was.end())
                ADD_FAILURE() << "new section [" << name.toStdString() << "]";
            else
                EXPECT_EQ(lines, it->second) << "[" << name.toStdString() << "] changed";
        }
        EXPECT_EQ(now.size(), was.size());
    }

    test::TXDisplayInput X;
    QString Wav, Project;
    TCommandListmanager* Commands = nullptr;
    TWaveSpurControl* Wave = nullptr;
    TSavedProject Before;
    std::vector<TLeg> ObjectLegs;
};

// A WAV dragged down across three object tracks onto the wave track below
// them: each object track shows where a load command would land while the
// drag is over it, the wave track takes the file, and the saved project
// differs from the one saved before only by the new clip.
TEST_F(TProgramTrackDragTest, AWavDraggedAcrossObjectTracksOntoTheWaveTrackAddsOnlyItsClip) {
    ASSERT_NO_FATAL_FAILURE(OpenDragShow(QStringLiteral("trackdrag")));
    TMehrSpurControl* timeline = Timeline();
    std::vector<TLeg> legs = ObjectLegs;
    ASSERT_EQ(QApplication::widgetAt(MiddleOf(Wave)), Wave) << "the wave track is covered";
    TWaveSpurControl* wave = Wave;
    legs.push_back({MiddleOf(Wave), [timeline, wave] { return timeline->Actual_DragDropSpur == wave; }, "wave track"});

    const QString missed = DragAlong(Wav, legs);
    ASSERT_TRUE(missed.isEmpty()) << "the drag did not reach: " << missed.toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Count<TWaveReferenceCommand>(Commands) == 1; }, 10000))
        << "the wave track did not take the file";
    EXPECT_EQ(Count<TQuovantaObjectLoadObjectCommand>(Commands), 0) << "a load command stayed on an object track";
    EXPECT_EQ(timeline->DragDrop_Insert_Command(), nullptr);

    const TSavedProject after = SaveFromMenu(Project);
    ASSERT_EQ(after.Commands.size(), 1u);
    EXPECT_TRUE(after.Commands.front().contains(QStringLiteral("Type=2")))
        << after.Commands.front().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(after.Commands.front().contains(QStringLiteral("WaveFile=") + Wav))
        << after.Commands.front().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(after.Value(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount")), QStringLiteral("1"));
    ExpectSectionsAsBefore(after);
}

// The same drag leaves the tracks for the main window's status bar, where
// the preview goes, and is cancelled there: nothing is added, and the saved
// project is the one saved before.
TEST_F(TProgramTrackDragTest, AWavDraggedAcrossObjectTracksAndOffTheTracksAddsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenDragShow(QStringLiteral("trackdragoff")));
    TMehrSpurControl* timeline = Timeline();
    std::vector<TLeg> legs = ObjectLegs;
    QWidget* bar = Main->StatusPanel_Hint();
    ASSERT_NE(bar, nullptr);
    const QPoint off = bar->mapToGlobal(bar->rect().center());
    ASSERT_EQ(qobject_cast<TCustomSpurControl*>(QApplication::widgetAt(off)), nullptr) << "a track is under the bar";
    legs.push_back({off,
                    [timeline] {
                        TCommandListmanager* m = timeline->CommandListManager();
                        return !timeline->DragDrop_Insert_Command() && m && !m->DragDropProcessing();
                    },
                    "status bar without a preview"});

    const QString missed = DragAlong(Wav, legs, false);
    ASSERT_TRUE(missed.isEmpty()) << "the drag did not reach: " << missed.toStdString();
    EXPECT_EQ(Count<TQuovantaObjectLoadObjectCommand>(Commands), 0) << "a load command stayed on an object track";
    EXPECT_EQ(Count<TWaveReferenceCommand>(Commands), 0);
    EXPECT_EQ(timeline->DragDrop_Insert_Command(), nullptr);

    const TSavedProject after = SaveFromMenu(Project);
    EXPECT_TRUE(after.Commands.empty()) << after.Commands.size() << " command(s) saved";
    EXPECT_EQ(after.Value(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount")), QStringLiteral("0"));
    ExpectSectionsAsBefore(after);
}

} // namespace programtrackdrag
} // namespace marlith
