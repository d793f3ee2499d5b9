// The clip editor over a real project: the working values shown, each
// parameter written into the edited clip with its undo text and into the
// selected clips only where its box is ticked, the channel mixer grid sized
// by the source and the mixer, the mixer presets, the WAVE-file page shown
// for wave files only, volumes and mixer factors kept in step, and the
// wave-player chooser listing the mixer's players.

#include "ProjektFakes.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "audio/forms/WaveReferenceCommandEditor_DLG.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"
#include "support/BoxRecorder.h"
#include "support/MediaClips.h"
#include "support/SilentSoundManager.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Runs the clip editor on three clips whose sources are four-byte files, while a replaced graph
// builder reports an audio stream for each, so that channel numbers can be chosen freely. The form
// keeps a working copy of the clip's media description; field handlers change that copy and
// UpdateToProject carries it into the clip and, where a box is ticked, into the selected clips.
// Most tests compare the working copy, the fields, the clips and the undo list. The last test puts
// the real pipeline back for a generated wave file. Times count 10,000,000 units to the second.
constexpr int64_t Second = 10000000;

// One audio stream with Channels channels, 48 kHz, 16 bits.
std::unique_ptr<TZRL_MediaStreamInfos> AudioStream(int Channels) {
    // The 18 bytes of a WAVEFORMATEX, written field by field with the low byte first. The last two
    // bytes, the size of extra data, stay zero.
    QByteArray wfx(18, '\0');
    auto put16 = [&wfx](int At, uint16_t V) {
        wfx[At] = char(V & 0xff);
        wfx[At + 1] = char(V >> 8);
    };
    auto put32 = [&](int At, uint32_t V) {
        put16(At, uint16_t(V & 0xffff));
        put16(At + 2, uint16_t(V >> 16));
    };
    put16(0, 1); // PCM
    put16(2, uint16_t(Channels));
    put32(4, 48000);
    // Bytes a second: 192,000 for two channels, 96,000 for one.
    put32(8, 48000u * 2u * uint32_t(Channels));
    // Bytes of one frame over all channels, 4 for stereo. It has to agree with the channel number
    // and the sample width.
    put16(12, uint16_t(2 * Channels));
    put16(14, 16);
    TZRL_MediaType t;
    // EXPECT and not ASSERT, as a fatal assertion cannot leave a function that returns a value.
    EXPECT_EQ(DS_CreateAudioMediaType(wfx, t, true), S_OK);
    auto s = std::make_unique<TZRL_MediaStreamInfos>(0);
    s->SetStreamInfo(0, QStringLiteral("Audio"), false, true);
    s->SetMediaType(t);
    s->SetDuration(60 * Second);
    return s;
}

// Sets up the sound side, the project, the clips and the open editor, in the order in which they
// depend on each other, and takes them down backwards.
class WaveReferenceCommandEditorTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        RegisterCommandClasses();
        ASSERT_TRUE(RegisterCommandClass(TWaveReferenceCommand::Class()));
        // Stands in for the building of a media pipeline. It reads SourceChannels at the time of
        // the call, so a test may change the number and have a source examined again.
        SetBuildRenderGraphProc([this](TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass*, bool,
                                       bool, bool, bool) -> HRESULT {
            // Cleared first, so that a repeated examination leaves one stream and not two.
            I.ClearStreamInfos();
            I.AddMediaStreamInfos(AudioStream(SourceChannels));
            return S_OK;
        });
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        // The mixer is made known globally before the project and the editor exist.
        GlobalWaveMixer.store(Mixer.get());
        show = Folder(QStringLiteral("show"));
        Projekt = NewProjekt(show + QStringLiteral("/Clips.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<TWaveReferenceCommandEditor>();
        // The endings matter: the editor shows its WAVE-file page for the first two and hides it
        // for the mp3. The second name is the one the selected clips are given later.
        const char* names[] = {"tone.wav", "long-named-music.wav", "music.mp3"};
        for (int i = 0; i < 3; ++i) {
            Files[i] = show + QLatin1Char('/') + QLatin1String(names[i]);
            QFile f(Files[i]);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The content is never decoded here; the files merely have to exist, since the editor
            // turns down a source that does not.
            f.write("RIFF");
            auto* c = NewCommand<TWaveReferenceCommand>(M);
            c->SetAddress(0);
            // Starts of 0, 10 and 20 s let a test work out later which clip it has in hand.
            c->SetStartZeit(i * 10 * Second);
            c->SetDauer(5 * Second);
            c->SetWaveDateiName(Files[i]);
            c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
            // Comes after the file name and the stream index, so that the examination already sees
            // both.
            c->StreamingMediaDataObject()->CheckForUpdate();
            C[i] = c;
        }
        M->UpdateLists(false, true);
        Open(C[0]);
    }
    // The global pointer is cleared before the mixer is destroyed, so nobody can reach a dead one.
    // The graph builder goes as well, because it holds a pointer to this fixture.
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        GlobalWaveMixer.store(nullptr);
        Mixer.reset();
        SetBuildRenderGraphProc({});
        TProjektTest::TearDown();
    }
    // Closes an editor that may be open, opens it on Clip and fetches F again. A form pointer kept
    // from before this call must not be used, as the form may be another one.
    void Open(TWaveReferenceCommand* Clip) {
        Editor->CloseEditor();
        Editor->Execute(Clip);
        F = static_cast<TForm_WaveReferenceCommandEditor*>(Editor->EditorForm);
        ASSERT_NE(F, nullptr);
        F->Alles_Anzeigen();
    }
    // One operator step from start to end: the form takes up the project's state, Change alters
    // the working values and UpdateToProject writes them.
    void Edit(const std::function<void()>& Change) {
        F->UndoRedo_DoneAction();
        Change();
        F->UpdateToProject();
    }
    // Gives the newest step's text, or an empty one when nothing can be undone.
    QString LastUndoText() {
        const auto items = Undo->UndoMenuItems();
        return items.empty() ? QString() : items.front().Caption.trimmed();
    }
    // Selects the three clips one after another under MultiSelect, so they are all selected at the
    // end. The lists are refreshed after that.
    void SelectAll() {
        M->UnSelectAll();
        M->MultiSelect = true;
        for (auto* c : C)
            c->SetSelected(true);
        M->MultiSelect = false;
        M->UpdateLists(false, true);
    }
    // The form's working copy, not the clip's own object. A change made in it reaches the clip
    // only through UpdateToProject.
    TZRL_StreamingMediaDataObject* W() { return F->New_StreamingMediaData.get(); }
    // Asks for the tab by its page and not by a fixed number, so the order of the pages does not
    // matter.
    bool WaveTabVisible() {
        return F->PageControl_Editor->isTabVisible(F->PageControl_Editor->indexOf(F->TabSheet_Parameters));
    }

    // Read by the graph builder whenever a source is examined. Changing it alone does nothing to a
    // clip already examined.
    int SourceChannels = 2;
    // The refusals the editor tells, answered.
    TBoxRecorder Boxes;
    // Declared before Mixer, which works on it, so it is also destroyed after it.
    TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    // Borrowed from Projekt like Undo and the clips in C; all of them dangle once it is reset.
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TWaveReferenceCommandEditor> Editor;
    TForm_WaveReferenceCommandEditor* F = nullptr;
    TWaveReferenceCommand* C[3] = {};
    QString Files[3];
    QString show;
};

} // namespace

// The cases build on one another and read the result from the clip, so they prove that the value
// was written and not merely shown.
TEST_F(WaveReferenceCommandEditorTest, ShowsTheClipAndWritesEachParameterWithItsUndoText) {
    EXPECT_EQ(F->Edit_WaveFile->text(), Files[0]);
    EXPECT_EQ(F->Edit_StreamingMediaSource_File->text(), Files[0]);
    EXPECT_EQ(F->ListBox_AudioStreamID->count(), 1);
    EXPECT_EQ(F->ListBox_AudioStreamID->currentRow(), 0);
    EXPECT_TRUE(WaveTabVisible());
    TWaveReferenceCommand* c = C[0];
    // Held across all the cases, so the test counts on the clip keeping the same media object when
    // it is written to.
    TZRL_StreamingMediaDataObject* d = c->StreamingMediaDataObject();
    // Change acts on the form, Written asks the clip, and UndoText is the part of the caption that
    // names the parameter.
    struct {
        const char* Name;
        std::function<void()> Change;
        std::function<bool()> Written;
        const char* UndoText;
    } const cases[] = {
        {"fade-in as time text",
         [this] {
             // Formatted by the form itself, so the text has the form the field expects.
             F->Edit_FadeIN->setText(F->PositionToStr(2 * Second));
             F->Edit_FadeINExit();
         },
         [c] { return c->FadeIn() == 2 * Second; }, "FadeIn["},
        {"left volume by the track bar", [this] { F->TrackBar_VolumeL->setValue(600); },
         [c, d] { return c->VolumeL() == 600 && d->GetAudioChannelMixer_Factor(0, 0) == 600.0f / 1024; },
         "VolumeL[600]"},
        {"playback rate typed while focused",
         [this] {
             // No exit handler is called here: the field still has the focus, and UpdateToProject
             // has to pick up the typed text by itself. The operator may apply an edit without
             // leaving the field.
             F->MouseUpDownEdit_StreamingMedia_PlaybackRate->setFocus();
             F->MouseUpDownEdit_StreamingMedia_PlaybackRate->setText(QStringLiteral("1.5"));
         },
         [d] { return d->PlaybackRate() == 1.5; }, "PlaybackRate[1.5]"},
        {"master volume, unreadable keeps the value",
         [this] {
             F->MouseUpDownEdit_StreamingMedia_AudioMasterVolume->setText(QStringLiteral("0.25"));
             F->MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
             // The second text is refused, so the 0.25 taken just before is what gets written.
             F->MouseUpDownEdit_StreamingMedia_AudioMasterVolume->setText(QStringLiteral("loud"));
             F->MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
         },
         [d] { return d->AudioMasterVolumeFactor() == 0.25; }, "MasterVolume[0.25]"},
        {"wave player B's volume",
         [this] { F->StringGrid_WaveplayerAssignment->item(1, 1)->setText(QStringLiteral("0.5")); },
         [d] { return d->GetAudioMasterVolumeForWavePlayerNr(1) == 0.5f; }, "WaveplayerVolume[ABCD]"},
        {"stereo downmix", [this] { F->SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick(); },
         [d] {
             // The first index is the input, the second the output, both from zero. Input 2 goes
             // to both outputs at 0.8 and input 5 to the right one in full, although this source
             // has two channels only: the preset fills the matrix beyond the source's inputs.
             return d->GetAudioChannelMixer_Factor(2, 0) == 0.8f &&
                    d->GetAudioChannelMixer_Factor(2, 1) == 0.8f &&
                    d->GetAudioChannelMixer_Factor(5, 1) == 1.0f &&
                    d->GetAudioChannelMixer_Factor(0, 1) == 0.0f &&
                    d->GetAudioChannelMixer_Factor(0, 0) == 1.0f;
         },
         // The downmix puts the left input fully on the left output: the left
         // volume follows and names the step as the first change.
         "VolumeL[1024]"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        const int32_t steps = Undo->UndoCount();
        Edit(t.Change);
        EXPECT_TRUE(t.Written());
        // A written edit raises the count by two, even where several factors change at once.
        EXPECT_EQ(Undo->UndoCount(), steps + 2);
        EXPECT_TRUE(
            LastUndoText().contains(F->windowTitle() + QStringLiteral(": ") + QLatin1String(t.UndoText)))
            << LastUndoText().toStdString();
    }
    // The downmix left the clip's left volume at the mixer's factor 1.0.
    EXPECT_EQ(F->VolumeL, 1024);
    EXPECT_EQ(c->VolumeL(), 1024);
    // Editing cell (1, 1) sets the working left volume.
    F->StringGrid_AudioChannelMixer->item(1, 1)->setText(QStringLiteral("0.5"));
    EXPECT_EQ(F->VolumeL, 512);
}

// A text that reads as no number, an endless one or one no float holds
// leaves each of the clip's mixer values, its rate and its fade time as they
// were, and the field shows the value kept. A grid cell and a fade time left
// with such a text tell the operator; the number fields show the value kept
// at once, as the text is typed.
TEST_F(WaveReferenceCommandEditorTest, TextsThatAreNoNumberKeepTheValuesAndTheFieldsShowThem) {
    // Everything here stays in the working copy; no edit is applied to the project.
    TZRL_StreamingMediaDataObject* d = W();
    ASSERT_NE(d, nullptr);
    const QString half = QStringLiteral("0.5");
    // The fade time is typed and compared in the form's own notation, so the expected text is made
    // by the form too.
    const QString twoSeconds = F->PositionToStr(2 * Second);
    // Makes a function that types a text into a number field and then leaves it by calling the
    // given exit handler. The form is captured as a plain pointer, so the functions hold only as
    // long as this form is open.
    auto edit = [Form = F](TMouseUpDownEdit* Edit, void (TForm_WaveReferenceCommandEditor::*Leave)()) {
        return [Form, Edit, Leave](const QString& T) {
            Edit->setText(T);
            (Form->*Leave)();
        };
    };
    // Told says whether a refusal brings up a message. In the mixer grid column 2 is output 1,
    // because column 0 holds the labels, whereas in the player grid column 2 is player number 2.
    // 1e39 stands among the refused texts because it fits a double but lies above a float's
    // largest value, about 3.4e38.
    struct {
        const char* Name;
        std::function<void(const QString&)> Type;
        std::function<double()> Value;
        std::function<QString()> Shown;
        QString Good;
        double GoodValue;
        bool Told;
        std::vector<const char*> Refused;
    } const fields[] = {
        {"master volume",
         edit(F->MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
              &TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit),
         [d] { return d->AudioMasterVolumeFactor(); },
         [this] { return F->MouseUpDownEdit_StreamingMedia_AudioMasterVolume->text(); }, half, 0.5, false,
         {"loud", "0,25", "nan", "inf", "-inf", "1e39"}},
        {"playback rate",
         edit(F->MouseUpDownEdit_StreamingMedia_PlaybackRate,
              &TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlaybackRateExit),
         [d] { return d->PlaybackRate(); }, [this] { return F->MouseUpDownEdit_StreamingMedia_PlaybackRate->text(); },
         half, 0.5, false, {"fast", "nan", "inf", "-inf", "1e39"}},
        {"fade-in",
         [this](const QString& T) {
             F->Edit_FadeIN->setText(T);
             F->Edit_FadeINExit(true);
         },
         [this] { return double(F->FadeIn); }, [this] { return F->Edit_FadeIN->text(); }, twoSeconds,
         double(2 * Second), true, {"ff", "1:ff"}},
        {"mixer factor", [this](const QString& T) { F->StringGrid_AudioChannelMixer->item(1, 2)->setText(T); },
         [d] { return double(d->GetAudioChannelMixer_Factor(0, 1)); },
         [this] { return F->StringGrid_AudioChannelMixer->item(1, 2)->text(); },
         half, 0.5, true, {"half", "nan", "inf", "-inf", "1e39"}},
        {"wave player volume",
         [this](const QString& T) { F->StringGrid_WaveplayerAssignment->item(1, 2)->setText(T); },
         [d] { return double(d->GetAudioMasterVolumeForWavePlayerNr(2)); },
         [this] { return F->StringGrid_WaveplayerAssignment->item(1, 2)->text(); }, half, 0.5, true,
         {"some", "nan", "inf", "-inf", "1e39"}},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.Name);
        // A readable value is set first, so that a refusal has something definite to keep; a field
        // falling back to its default would then be noticed.
        field.Type(field.Good);
        ASSERT_EQ(field.Value(), field.GoodValue);
        // Messages may wait for the event loop, so it has to run before the boxes are counted.
        // Without it a message would go unseen or turn up under the next text.
        QApplication::processEvents();
        EXPECT_TRUE(Boxes.Texts.isEmpty()) << Boxes.Texts.join(QLatin1Char('|')).toStdString();
        // Taken from the field after the good text, as the field may write the number in another
        // way than it was typed.
        const QString shown = field.Shown();
        for (const char* text : field.Refused) {
            SCOPED_TRACE(text);
            // Every text starts with no boxes, so a message belongs to the text just typed.
            Boxes.Clear();
            field.Type(QLatin1String(text));
            EXPECT_EQ(field.Value(), field.GoodValue);
            EXPECT_EQ(field.Shown(), shown) << "the field does not show the value kept";
            QApplication::processEvents();
            if (!field.Told) {
                EXPECT_TRUE(Boxes.Texts.isEmpty()) << Boxes.Texts.join(QLatin1Char('|')).toStdString();
                continue;
            }
            // Fatal, because the next line takes the first text of the list, which must not be
            // empty.
            ASSERT_EQ(Boxes.Texts.size(), 1) << "the refusal was not told";
            // The message opens with the refused text in quotes, so the operator sees which entry
            // was meant.
            EXPECT_TRUE(Boxes.Texts.front().startsWith(QLatin1Char('\'') + QLatin1String(text) + QLatin1Char('\'')))
                << Boxes.Texts.front().toStdString();
        }
        // The next field begins by expecting no message at all.
        Boxes.Clear();
    }
}

// The grid has one label row and one label column beyond the channels: 2 in and 6 out make 3 rows
// and 7 columns. The rows stop at ten inputs, so a source of 12 channels makes 11 rows and not 13.
TEST_F(WaveReferenceCommandEditorTest, MixerGridFollowsSourceAndMixerChannels) {
    struct {
        int Source, Mixer, Rows, Cols;
    } const cases[] = {{2, 6, 3, 7}, {1, 2, 2, 3}, {12, 8, 11, 9}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.Source << " in, " << t.Mixer << " out");
        SourceChannels = t.Source;
        Mixer->SetChannels(t.Mixer);
        // The name is changed and set back so that the source counts as new and is examined again;
        // with the same name the clip could keep the channel number of the case before.
        C[1]->StreamingMediaDataObject()->SetSourceName(Files[1] + QStringLiteral("x"));
        C[1]->StreamingMediaDataObject()->SetSourceName(Files[1]);
        C[1]->StreamingMediaDataObject()->CheckForUpdate();
        // The editor is opened anew after both channel numbers have changed, since F has to show
        // the grid for the present ones.
        Open(C[1]);
        EXPECT_EQ(F->StringGrid_AudioChannelMixer->rowCount(), t.Rows);
        EXPECT_EQ(F->StringGrid_AudioChannelMixer->columnCount(), t.Cols);
    }
    // These cells belong to the last case, 12 inputs on 8 outputs, which is wide enough for the
    // third output and the seventh input.
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->item(0, 0)->text(), QStringLiteral("In \\ Out"));
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->item(0, 3)->text(), QStringLiteral("3 Center"));
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->item(7, 0)->text(), QStringLiteral("7"));
    F->SpeedButton_AudioChannelMixer_OneToOneClick();
    // Input 1 goes to output 1 in full and to output 0 not at all.
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->item(2, 2)->text(), QStringLiteral("1.0"));
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->item(2, 1)->text(), QStringLiteral("0.0"));
    // A clip of an mp3 file has no WAVE-file page.
    Open(C[2]);
    EXPECT_FALSE(WaveTabVisible());
}

// The file and the rate are ticked and the fade-out is not, all within one edit, so a single undo
// has to bring back all three.
TEST_F(WaveReferenceCommandEditorTest, SelectedClipsTakeOnlyTickedParametersAndUndoRestoresThem) {
    SelectAll();
    Edit([this] {
        // Sets the working value directly, without the field or a file dialog.
        F->WaveDateiName = Files[1];
        F->CheckBox_Selected_WaveFile->setChecked(true);
        F->Edit_FadeOut->setText(F->PositionToStr(Second));
        F->Edit_FadeOutExit();
        // The rate is again left in the focused field for UpdateToProject to collect.
        F->MouseUpDownEdit_StreamingMedia_PlaybackRate->setFocus();
        F->MouseUpDownEdit_StreamingMedia_PlaybackRate->setText(QStringLiteral("2"));
        F->CheckBox_Selected_StreamingMedia_PlaybackRate->setChecked(true);
    });
    for (auto* c : C) {
        EXPECT_EQ(c->WaveDateiName(), Files[1]);
        EXPECT_EQ(c->StreamingMediaDataObject()->PlaybackRate(), 2.0);
    }
    // The unticked fade-out reaches the edited clip alone.
    EXPECT_EQ(C[0]->FadeOut(), Second);
    EXPECT_EQ(C[2]->FadeOut(), 0);
    // A long file name is announced by its first seven characters.
    EXPECT_TRUE(
        LastUndoText().contains(QStringLiteral("Source[") + Files[1].left(7) + QStringLiteral("...]")))
        << LastUndoText().toStdString();
    EXPECT_TRUE(LastUndoText().endsWith(QStringLiteral(" [+selected]"))) << LastUndoText().toStdString();

    // While the undo runs, the form must not write its own values over the restored ones.
    F->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Undo(1, true));
    F->SetDisableUpdateToProject(false);
    M->UpdateLists(false, true);
    TCustomCommand* last = nullptr;
    int clips = 0;
    // The clips are asked for again from the manager, so the check does not depend on the pointers
    // in C after the undo.
    for (int32_t i = 0; TCustomCommand* cmd = M->Commands(i, last); ++i) {
        auto* c = static_cast<TWaveReferenceCommand*>(cmd);
        // The start time tells which clip this is: 200,000,000 / 100,000,000 = 2 is the third.
        // This works whatever order the list has.
        const int64_t nr = c->StartZeit() / (10 * Second);
        // Fatal, because nr is used as an index into Files next.
        ASSERT_TRUE(nr >= 0 && nr < 3);
        EXPECT_EQ(c->WaveDateiName(), Files[nr]);
        EXPECT_EQ(c->StreamingMediaDataObject()->PlaybackRate(), 1.0);
        EXPECT_EQ(c->FadeOut(), 0);
        ++clips;
    }
    // Makes sure that the loop really saw the three clips.
    EXPECT_EQ(clips, 3);
}

TEST_F(WaveReferenceCommandEditorTest, FileEditsTakeOnlyValidStreamingMediaFiles) {
    // Remembered so that a refused file can be seen to change nothing.
    const QString previous = W()->SourceName();
    F->Edit_StreamingMediaSource_File->setText(show + QStringLiteral("/missing.wav"));
    // The handler serves more than one file field and is told which one was left.
    F->Edit_WaveFileExit(F->Edit_StreamingMediaSource_File);
    EXPECT_EQ(W()->SourceName(), previous);
    EXPECT_EQ(F->Edit_StreamingMediaSource_File->text(), previous);
    // Takes the place of the file dialog, which would wait for an operator. It is handed the
    // current source and answers with the chosen file.
    F->OpenStreamingMediaDialog = [this](const QString& Current) {
        EXPECT_EQ(Current, W()->SourceName());
        return Files[2];
    };
    F->Button_BrowseWaveFileClick();
    EXPECT_EQ(W()->SourceName(), Files[2]);
    EXPECT_EQ(F->Edit_StreamingMediaSource_File->text(), Files[2]);
    // Applied, the new source reaches the clip's media description only.
    Edit([] {});
    // The empty change above still writes, because the new source was already in the working copy;
    // taking up the project's state at the start of an edit does not discard it.
    EXPECT_EQ(C[0]->StreamingMediaDataObject()->SourceName(), Files[2]);
    EXPECT_EQ(C[0]->WaveDateiName(), Files[0]);
    // Here the file is named in full, followed by further details, unlike the shortened name of
    // the WAVE-file parameter.
    EXPECT_TRUE(LastUndoText().contains(QStringLiteral("Source[") + Files[2] + QStringLiteral(", ")))
        << LastUndoText().toStdString();
}

// Row 0 stands for all players and gives -1, and player n stands in row n + 1. Cancelling gives
// back the preselected number: 2 stays 2, while a click on row 4 gives 3.
TEST_F(WaveReferenceCommandEditorTest, WaveplayerChooserListsTheMixersPlayers) {
    TSelectWaveplayerDLG dlg;
    struct {
        int Preselected;
        int Clicked; // row clicked, -1: cancelled
        int Result;
    } const cases[] = {{2, -1, 2}, {2, 0, -1}, {-1, 4, 3}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "preselected " << t.Preselected << ", clicked " << t.Clicked);
        QStringList shown;
        // No row can have this number, so a hook that never ran would be noticed.
        int selected = -2;
        // Runs while Execute has the form open. It has to end the dialog itself, by hiding the
        // form or by a click on a row, or Execute would wait on.
        dlg.OnShown = [&](TForm_SelectWaveplayerDLG& Form) {
            QListWidget* list = Form.ListBox_AvailableWavePlayers;
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            selected = list->currentRow();
            if (t.Clicked < 0) {
                Form.hide();
            } else {
                // The row is set first because the click handler takes the current one.
                list->setCurrentRow(t.Clicked);
                Form.ListBox_AvailableWavePlayersClick();
            }
        };
        EXPECT_EQ(dlg.Execute(t.Preselected, Mixer.get()), t.Result);
        EXPECT_EQ(selected, t.Preselected + 1);
        // Fatal, as the texts are then reached by index.
        ASSERT_EQ(shown.size(), 5);
        EXPECT_EQ(shown[0], QStringLiteral("ALL waveplayers (A...D)"));
        for (int n = 0; n < 4; ++n) {
            // A mixer place may have no player; its row then ends after the colon.
            const TWavePlayer* p = Mixer->GetWavePlayer(n);
            EXPECT_EQ(shown[n + 1], QStringLiteral("Waveplayer ") + QChar(u'A' + n) + QStringLiteral(": ") +
                                        (p ? p->Actual_DevDescr() : QString()));
        }
    }
}

TEST_F(WaveReferenceCommandEditorTest, TheCodecsPageShowsTheElementsTheClipsPipelineUsed) {
    // A real pipeline for a generated wave file.
    ASSERT_TRUE(gst::InitializeGStreamer());
    SetBuildRenderGraphProc({});
    // A local object, so it is destroyed when the test ends and before TearDown runs. That is why
    // the editor and the project are released by hand at the end.
    TGlobal_streamingMEDIAObjectsManager media(CreateGStreamerFilterCatalogue(nullptr));
    const QString wav = show + QStringLiteral("/generated.wav");
    TAudioClipRecipe recipe;
    recipe.Seconds = 1;
    QString error;
    ASSERT_TRUE(MakeAudioClip(wav, recipe, &error)) << error.toStdString();
    auto* c = NewCommand<TWaveReferenceCommand>(M);
    c->SetAddress(0);
    // Well behind the other clips, the last of which ends at 25 s.
    c->SetStartZeit(40 * Second);
    c->SetDauer(Second);
    c->SetWaveDateiName(wav);
    c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
    // Examines the generated file; the page below shows the elements found by it.
    c->StreamingMediaDataObject()->CheckForUpdate();
    M->UpdateLists(false, true);
    Open(c);

    TFrame_ZRL_DSFilterConfiguration_FileSource* codecs = F->Frame_ZRL_DSFilterConfiguration_FileSource;
    ASSERT_NE(codecs, nullptr);
    // The page works on the form's own working copy, so its choices are written together with the
    // other parameters.
    EXPECT_EQ(codecs->Assigned_StreamingMediaData(), W());
    EXPECT_EQ(codecs->ComboBox_StreamingMediaFile_FilterSource->currentText(), QStringLiteral("- Used: filesrc"));
    EXPECT_EQ(codecs->ComboBox_StreamingMediaFile_FilterSource_Second->currentText(), QStringLiteral("- Used: wavparse"));
    // Asks whether the panel would be visible if the page were, so the answer does not depend on
    // which tab is in front. A wave file has sound only, hence no video panel.
    EXPECT_FALSE(codecs->Panel_VideoDecoders->isVisibleTo(codecs));
    EXPECT_TRUE(codecs->Panel_AudioDecoders->isVisibleTo(codecs));
    // The editor's apply-to-selected and reset boxes are the frame's.
    EXPECT_EQ(F->CheckBox_Selected_StreamingMediaFile_FiltersSource,
              codecs->CheckBox_Selected_StreamingMediaFile_FiltersSource);
    EXPECT_EQ(F->CheckBox_Selected_ResetUpdate, codecs->CheckBox_Selected_ResetUpdate);

    // The descriptions go before the manager that knows them.
    Editor->CloseEditor();
    // M, Undo and C dangle from here on. TearDown resets the editor and the project once more,
    // which does nothing to an empty pointer.
    Projekt.reset();
}
