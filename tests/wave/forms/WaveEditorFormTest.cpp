// The wave editor window: a tab per wave file opened through the wave file
// manager, a file never open twice, referenced files kept open, new files
// made after the format question, dropped files and the time texts.

#include "WaveEditorTestSupport.h"
#include "core/Globale_Definitionen_Designtime.h"

// Checks how the window and the manager keep one tab for one open file, and how the fields of the
// window follow the active tab. The fixture connects the two: when the manager is asked for a file
// that is not open, its hook calls Sheet_Open and returns the file of the active tab. Questions
// about new files are answered from NewWaveAnswerChannels, a global that a test has to set before
// it opens a missing file.
class WaveEditorFormTest : public WaveEditorFormFixture {};

TEST_F(WaveEditorFormTest, AFileOpensInOneTabAndClosesWithIt) {
    QString file = TestWave(QStringLiteral("tab.wav"), 2, 4800);
    // With -1 the manager only looks among the open files. The 0 used below also lets it open the
    // file through the hook.
    TWaveDatei* w = Manager->Get_WaveDatei(file, -1, 0, true);
    EXPECT_EQ(w, nullptr); // not open yet
    w = Manager->Get_WaveDatei(file, 0, 0, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Tabs(), 1);
    EXPECT_EQ(Manager->WaveDateiCount(), 1);
    TWaveEditControl* c = nullptr;
    ASSERT_TRUE(Form->AssignedWaveEditControl(c));
    EXPECT_EQ(&c->WaveDatei(), w);
    // A newly opened file is shown whole.
    EXPECT_EQ(c->SampleBereich(), 4800);
    EXPECT_TRUE(Form->Panel_Unten->isEnabled());
    EXPECT_TRUE(Form->PageControl_Dateien->tabText(0).contains(QStringLiteral("(48000 Hz)")));

    // Asked again, the manager finds the open file; the window opens nothing.
    EXPECT_EQ(Manager->Get_WaveDatei(file, 0, 0, true), w);
    // A null result also stands for a file that is already open, so it does not always mean a
    // failure.
    EXPECT_EQ(Form->Sheet_Open(file), nullptr);
    EXPECT_EQ(Tabs(), 1);

    // A file referenced by a wave clip stays open.
    w->AddReference(this);
    EXPECT_FALSE(Form->Close_File(file));
    EXPECT_FALSE(Form->Sheet_Close(file));
    EXPECT_EQ(Tabs(), 1);
    w->RemoveReference(this);
    // File names are compared without regard to case.
    EXPECT_TRUE(Form->Close_File(file.toUpper()));
    EXPECT_EQ(Tabs(), 0);
    EXPECT_EQ(Manager->WaveDateiCount(), 0);
    EXPECT_FALSE(Form->Panel_Unten->isEnabled());
    EXPECT_FALSE(Form->Close_File(file));
}

TEST_F(WaveEditorFormTest, AMissingFileIsMadeAfterTheFormatQuestion) {
    // With 0 frames TestWave only deletes old files and returns the name, so the file is missing
    // when it is opened.
    const QString file = TestWave(QStringLiteral("new.wav"), 0, 0);
    NewWaveAnswerChannels = 0;
    EXPECT_EQ(Form->Sheet_Open(file), nullptr);
    EXPECT_EQ(Tabs(), 0);
    EXPECT_FALSE(QFile::exists(file));

    NewWaveAnswerChannels = 1;
    ASSERT_NE(Form->Sheet_Open(file), nullptr);
    TWaveEditControl* c = nullptr;
    ASSERT_TRUE(Form->AssignedWaveEditControl(c));
    // The rate and the single channel come from the answer; the file itself starts with 200
    // frames.
    EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 200);
    EXPECT_EQ(c->WaveDatei().SampleRate(), 22050u);
    EXPECT_FALSE(c->WaveDatei().IsStereo());
}

TEST_F(WaveEditorFormTest, DroppedFilesOpenOnlyWhenAllAreWaveFiles) {
    const QString a = TestWave(QStringLiteral("a.wav"), 1, 1000);
    const QString b = TestWave(QStringLiteral("b.WAV"), 1, 1000);
    // One name with another ending rejects the whole list, so a.wav does not open either.
    Form->ProcessDroppedFiles({a, test::TestHome() + QStringLiteral("/notes.txt")});
    EXPECT_EQ(Tabs(), 0);
    Form->ProcessDroppedFiles({a, b});
    EXPECT_EQ(Tabs(), 2);
    Form->Menu_Closeall();
    EXPECT_EQ(Tabs(), 0);
}

TEST_F(WaveEditorFormTest, TheTimeTextsFollowTheLocatorAndTheArea) {
    // This formatter shows the raw frame count and the rate, so the texts can be compared exactly.
    // It is global and outlives the window, which is why the test takes it out again at the end.
    SetWaveSamplesToTextProc([](int64_t Samples, int Rate) {
        return QString::number(Samples) + QLatin1Char('@') + QString::number(Rate);
    });
    QString file = TestWave(QStringLiteral("times.wav"), 2, 9600);
    ASSERT_NE(Manager->Get_WaveDatei(file, 0, 0, true), nullptr);
    TWaveEditControl* c = nullptr;
    ASSERT_TRUE(Form->AssignedWaveEditControl(c));
    c->SetLocator(1234);
    c->SetMarkedSampleStart(100);
    c->SetMarkedSampleStop(900);
    c->SetSampleBereich(5000);
    EXPECT_EQ(Form->Edit_Locator->text(), QStringLiteral("1234@48000"));
    EXPECT_EQ(Form->Edit_AreaStart->text(), QStringLiteral("100@48000"));
    EXPECT_EQ(Form->Edit_AreaEnd->text(), QStringLiteral("900@48000"));
    EXPECT_EQ(Form->Edit_Bereich->text(), QStringLiteral("5000@48000"));
    EXPECT_TRUE(Form->HasArea());

    // Typed times: a plain number counts frames; text that does not parse
    // changes nothing; a typed locator is ignored while the show plays.
    Form->Edit_AreaEnd->setText(QStringLiteral("2000"));
    // setText alone does not count as finished editing in Qt, so the handler that applies the text
    // is called directly.
    Form->TimeEditExit(Form->Edit_AreaEnd);
    EXPECT_EQ(c->MarkedSampleStop(), 2000);
    Form->Edit_AreaStart->setText(QStringLiteral("nonsense"));
    Form->TimeEditExit(Form->Edit_AreaStart);
    EXPECT_EQ(c->MarkedSampleStart(), 100);
    bool playing = true;
    Form->ShowIsPlaying = [&playing] { return playing; };
    Form->Edit_Locator->setText(QStringLiteral("99"));
    Form->TimeEditExit(Form->Edit_Locator);
    EXPECT_EQ(c->Locator(), 1234);
    playing = false;
    // The refused text was left in the field, so the same 99 is applied once playing has ended.
    Form->TimeEditExit(Form->Edit_Locator);
    EXPECT_EQ(c->Locator(), 99);
    c->SetLocator(1234);
    // The argument is in milliseconds: 10 ms at 48 kHz are 480 frames, and 1234 - 480 = 754.
    Form->Spulen(-10); // 480 frames back
    EXPECT_EQ(c->Locator(), 754);
    SetWaveSamplesToTextProc(nullptr);
}

TEST_F(WaveEditorFormTest, DisplayMethodIsSharedAndTheVerticalZoomBarFollowsTheView) {
    const QString a = TestWave(QStringLiteral("first.wav"), 2, 2000);
    const QString b = TestWave(QStringLiteral("second.wav"), 2, 2000);
    Form->ProcessDroppedFiles({a, b});
    ASSERT_EQ(Tabs(), 2);
    TWaveEditControl* active = nullptr;
    ASSERT_TRUE(Form->AssignedWaveEditControl(active));
    // One click changes the display of both tabs, not just the active one.
    Form->SpeedButton_Darstellungsmethode_umschalten->click();
    for (int i = 0; i < Tabs(); ++i)
        EXPECT_EQ(Form->DateiSheet(i)->findChild<TWaveEditControl*>()->WaveDarstellung(), Linie) << i;

    active->resize(300, 400); // stereo lanes of 100 rows
    active->SetVerticalZoomMode(TVerticalZoomMode::Fit_to_Track);
    Form->WaveEdit_VerticalZoomChange();
    // The zoom value is the number of sample levels in one row. Of the 400 rows each channel has
    // 200, or 100 on either side of its zero line, and 32768 / 100 gives 327. A smaller value
    // draws the wave larger, so 1 is the strongest zoom.
    EXPECT_EQ(Form->TrackBar_VerticalZoom->maximum(), 327);
    Form->VerticalZoom_Maximum();
    EXPECT_EQ(active->VerticalZoom(), 1);
    Form->VerticalZoom_Normal();
    EXPECT_EQ(active->VerticalZoom(), 327);
}

TEST_F(WaveEditorFormTest, PropertiesSetTheClipboardFileAndTheZoomBarAndShowTheActiveFile) {
    auto onDialog = [](std::function<void(TForm_WaveEditor_PropertiesDialog*)> Action) {
        // The timer has to be queued before Menu_Properties, which blocks until the dialog closes.
        QTimer::singleShot(0, [Action] {
            auto* form = qobject_cast<TForm_WaveEditor_PropertiesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            Action(form);
        });
    };
    onDialog([](TForm_WaveEditor_PropertiesDialog* F) {
        EXPECT_EQ(F->Page_ActualWavefile, nullptr); // no tab open
        F->Button_Cancel->click();
    });
    Form->Menu_Properties();

    QString file = TestWave(QStringLiteral("facts.wav"), 2, 4800);
    ASSERT_NE(Manager->Get_WaveDatei(file, 0, 0, true), nullptr);
    const QString clip = test::TestHome() + QStringLiteral("/Other_Clipboard.WAV");
    onDialog([clip](TForm_WaveEditor_PropertiesDialog* F) {
        ASSERT_NE(F->Page_ActualWavefile, nullptr);
        // The fields have no names to look for, so their texts are gathered and searched in
        // whatever order they come.
        const QList<QLineEdit*> facts = F->Page_ActualWavefile->findChildren<QLineEdit*>();
        QStringList texts;
        for (QLineEdit* e : facts)
            texts << e->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("STEREO")));
        EXPECT_TRUE(texts.contains(IntToDottedStr8(48000)));
        EXPECT_TRUE(texts.contains(IntToDottedStr8(4800)));
        F->Edit_ClipboardFile->setText(clip);
        F->CheckBox_Show_VerticalZoom->setChecked(false);
        F->Button_OK->click();
    });
    Form->Menu_Properties();
    EXPECT_EQ(GetWaveClipboardFileName(), clip);
    // This window is never shown, so isVisible would be false in any case. isHidden tells whether
    // the panel itself was hidden.
    EXPECT_TRUE(Form->Panel_VerticalZoom->isHidden());
}
