// The wave editor's zoom, scroll, area and edit commands on the active tab,
// and the exchange of samples through the wave clipboard file.

#include "WaveEditorTestSupport.h"

#include <QAction>
#include <QMenu>

using namespace marlith;

// Drives the window's zoom, area and edit commands and checks the view, the area and the samples
// they leave behind, all counted in frames. Open asks the manager for a file, which makes the
// window show it in a tab, and returns the control of the active tab. Commands are called on the
// window, while their results are read from that control. Each test gets a new window and manager,
// but the clipboard file name is set through a global function.
class WaveEditorCommandsTest : public WaveEditorFormFixture {
protected:
    // A 900-column view on a mono file of 100,000 frames at 48 kHz.
    TWaveEditControl* Open(int Frames = 100000) {
        QString file = TestWave(QStringLiteral("commands.wav"), 1, Frames);
        EXPECT_NE(Manager->Get_WaveDatei(file, 0, 0, true), nullptr);
        TWaveEditControl* c = nullptr;
        EXPECT_TRUE(Form->AssignedWaveEditControl(c));
        c->resize(900, 100);
        return c;
    }
};

TEST_F(WaveEditorCommandsTest, ZoomKeepsTheLocatorOrTheAreaInPlace) {
    TWaveEditControl* c = Open();
    // Each case holds the view, locator and area before the command, and the left edge and length
    // expected after it. From 1000 frames, zooming in gives 800 and zooming out 1200 around an
    // anchor: 10500 - 800 / 2 = 10100. The anchor is the locator if it lies in the view, else an
    // area start in the view (10200 - 400 = 9800), else the centre.
    struct Case {
        const char* Name;
        int32_t Left, Bereich, Locator, Start, Stop;
        std::function<void(TFormWaveEditor&)> Run;
        int32_t WantLeft, WantBereich;
    } cases[] = {
        {"zoom in on the locator", 10000, 1000, 10500, 0, 0, [](TFormWaveEditor& F) { F.ZoomIn(); }, 10100,
         800},
        {"zoom out on the locator", 10000, 1000, 10500, 0, 0, [](TFormWaveEditor& F) { F.ZoomOut(); }, 9900,
         1200},
        {"zoom in on the centre", 10000, 1000, 50, 0, 0, [](TFormWaveEditor& F) { F.ZoomIn(); }, 10100, 800},
        {"zoom in on the area start", 10000, 1000, 50, 10200, 20000, [](TFormWaveEditor& F) { F.ZoomIn(); },
         9800, 800},
        {"one sample is three columns", 10000, 1000, 10500, 0, 0,
         [](TFormWaveEditor& F) { F.Zoom_PixelsPerSample(3); }, 10350, 300},
        {"0.1 second", 0, 1000, 99999, 0, 0, [](TFormWaveEditor& F) { F.Zoom_Milliseconds(100); }, 0, 4800},
        {"everything", 5000, 1000, 0, 0, 0, [](TFormWaveEditor& F) { F.Zoom_alles(); }, 0, 100000},
        {"the area with its margins", 0, 1000, 0, 20000, 29000, [](TFormWaveEditor& F) { F.Zoom_Bereich(); },
         19500, 10000},
        {"scroll to the end", 0, 1000, 0, 0, 0, [](TFormWaveEditor& F) { F.Scroll_Ende(); }, 99000, 1000},
        {"scroll to the area end", 0, 1000, 0, 20000, 29000,
         [](TFormWaveEditor& F) { F.Scroll_MarkedSampleStop(); }, 28500, 1000},
    };
    // Three columns a sample in 900 columns show 300 frames, from 10500 - 150 = 10350. At 48 kHz,
    // 100 ms are 4800 frames, and the left edge stops at 0 instead of going negative. The area
    // view leaves 5 % of the new length on both sides: 9000 / 0.9 = 10000, from 20000 - 500 =
    // 19500.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        c->SetScrollFaktor(0.05);
        c->SetSampleBereich(k.Bereich);
        c->SetSamplePos_links(k.Left);
        c->SetLocator(k.Locator);
        c->SetMarkedSampleStart(k.Start);
        c->SetMarkedSampleStop(k.Stop);
        // The start is set on both sides of the stop, so that the pair does not depend on the area
        // left by the case before.
        c->SetMarkedSampleStart(k.Start);
        k.Run(*Form);
        EXPECT_EQ(c->SamplePos_links(), k.WantLeft);
        EXPECT_EQ(c->SampleBereich(), k.WantBereich);
    }
    // 20 columns at three a sample would hold only 6 whole frames, yet the view is expected to
    // keep 10.
    c->resize(20, 100);
    Form->Zoom_PixelsPerSample(3);
    EXPECT_EQ(c->SampleBereich(), 10);
}

TEST_F(WaveEditorCommandsTest, AreaCommandsWithAndWithoutAnArea) {
    TWaveEditControl* c = Open();
    c->SetLocator(4000);
    // With no area marked, the missing start is taken as the file start.
    Form->Area_EndToLocator();
    EXPECT_EQ(c->MarkedSampleStart(), 0);
    EXPECT_EQ(c->MarkedSampleStop(), 4000);
    Form->Area_Unmark();
    EXPECT_EQ(c->MarkedSampleStop(), c->MarkedSampleStart());
    // Here the missing end becomes the file end, 100000, and not the stop of the area that was
    // unmarked.
    Form->Area_StartToLocator();
    EXPECT_EQ(c->MarkedSampleStart(), 4000);
    EXPECT_EQ(c->MarkedSampleStop(), 100000);
    Form->Area_MarkAll();
    EXPECT_EQ(c->MarkedSampleStart(), 0);
    EXPECT_EQ(c->MarkedSampleStop(), 100000);
    Form->Area_MarkNew();
    EXPECT_TRUE(c->MarkNewArea);
}

TEST_F(WaveEditorCommandsTest, CutAndPasteThroughTheClipboardFile) {
    const QString clip = test::TestHome() + QStringLiteral("/Wave_Clipboard.WAV");
    // Menu_Insert is expected to be disabled at first, so no clipboard file may be left from an
    // earlier run.
    QFile::remove(clip);
    SetWaveClipboardFileName(clip);
    TWaveEditControl* c = Open(10000);
    test::TLogBoxAnswers answers(IDYES);

    QMenu& menu = *Form->PopupMenu_WaveEditor;
    Form->PopupMenu_WaveEditorPopup();
    EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("Menu_Cut"))->isEnabled());
    EXPECT_FALSE(menu.findChild<QAction*>(QStringLiteral("Menu_Insert"))->isEnabled());

    c->SetMarkedSampleStart(1000);
    c->SetMarkedSampleStop(3000);
    // The stop frame is not part of the area: 3000 - 1000 = 2000 frames go, and 8000 of 10000
    // stay.
    Form->Edit_Cut();
    EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 8000);
    Form->PopupMenu_WaveEditorPopup();
    EXPECT_TRUE(menu.findChild<QAction*>(QStringLiteral("Menu_Insert"))->isEnabled());

    // The clipboard shown in its own tab is closed for the copy and opened
    // again, and the edited file is active again.
    ASSERT_NE(Form->Sheet_Open(clip), nullptr);
    // Opening the clipboard made its tab the active one, and the edit commands work on the active
    // tab.
    ASSERT_TRUE(Form->SelectDatei(c->DateiName()));
    c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(500);
    Form->Edit_Copy();
    EXPECT_EQ(Form->PageControl_Dateien->count(), 2);
    TWaveEditControl* active = nullptr;
    ASSERT_TRUE(Form->AssignedWaveEditControl(active));
    EXPECT_EQ(active, c);
    ASSERT_TRUE(Form->Close_File(clip));

    // Pasting marks exactly the pasted frames from the locator on.
    c->SetLocator(7000);
    Form->Edit_Paste(TFormWaveEditor::PasteInsert);
    EXPECT_EQ(c->MarkedSampleStart(), 7000);
    EXPECT_EQ(c->MarkedSampleStop(), 7500);
    EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 8500);
    // One box in the whole list also shows that neither the cut nor the copy asked anything.
    EXPECT_EQ(answers.Boxes(),
              QStringList{QStringLiteral("Are you sure ?: Pasting clipboard-data to locator position.")});

    // "No" changes nothing; deleting asks with OK.
    answers.Answer = IDNO;
    Form->Edit_Paste(TFormWaveEditor::PasteMixIn);
    EXPECT_EQ(c->MarkedSampleStop(), 7500);
    answers.Answer = IDOK;
    // The pasted 500 frames are still marked, so this takes 8500 back to 8000.
    Form->Edit_Delete();
    EXPECT_EQ(c->WaveDatei().WaveDateiSamples(), 8000);
    EXPECT_EQ(c->Locator(), 7000);
}

TEST_F(WaveEditorCommandsTest, NormalizingPutsTheLocatorOnTheLoudestSample) {
    const QString file = test::TestHome() + QStringLiteral("/loud.wav");
    QFile::remove(file);
    {
        TWaveDatei w(nullptr);
        ASSERT_TRUE(w.CreateWaveDatei(file, 1, 48000, true));
        std::vector<int16_t> s(5000, 100);
        // The peak is negative and lies inside the marked 1000 to 4000, so the search has to
        // compare absolute values.
        s[3210] = -8000;
        ASSERT_EQ(w.WriteSamples(0, 5000, s.data(), int(s.size() * 2)), 5000);
    }
    QString name = file;
    ASSERT_NE(Manager->Get_WaveDatei(name, 0, 0, true), nullptr);
    TWaveEditControl* c = nullptr;
    ASSERT_TRUE(Form->AssignedWaveEditControl(c));
    c->SetMarkedSampleStart(1000);
    c->SetMarkedSampleStop(4000);
    // The peak of 8000 is raised to 16000, a factor of 2, and its sign is kept.
    Form->Edit_Normalize(16000, true);
    EXPECT_EQ(c->Locator(), 3210);
    int16_t v = 0;
    ASSERT_EQ(c->WaveDatei().ReadSamples(3210, 1, &v, 2), 1);
    EXPECT_EQ(v, -16000);
}
