// The load-object editor's media pages on real load commands of a project:
// the wave-player volumes and the chosen streams of a file, the device
// pages of a capture source with its three element roles and the inputs
// of its device, and the codec data of a file that changed, each written
// into the edited command and, where ticked, into the selected ones.

#include "SceneEditorTestSupport.h"
#include "media/ZRL_FilterRegistry.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "platform/gst/GstCaptureInputs.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaLoadObject_MediaPages.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_Transfer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

using TForm = TForm_QuovantaObjectLoadObjectCommandEditor;

// Binds the shared editor fixture to the load-object command and its form. The tests hand Open the
// edited command first and then the whole selection, in which the edited command appears again.
class LoadObjectMediaPagesTest : public TSceneEditorTest<TQuovantaObjectLoadObjectCommandEditor, TForm> {
protected:
    // The command belongs to the test's project at the given address. Its clip path names no file
    // that a test creates, so the media pages work on a source whose streams nobody has read.
    TQuovantaObjectLoadObjectCommand* AddClip(int32_t Address) {
        auto* c = TSceneEditorTest::Add<TQuovantaObjectLoadObjectCommand>(Address);
        c->StreamingMediaDataObject()->SetSourceName(QStringLiteral("/media/Clip.mp4"));
        c->SetStreamVideo(true);
        c->SetStreamAudio(true);
        return c;
    }
    // A missing box ends just this helper: ASSERT_NE returns from Tick, the failure is recorded
    // and the calling test runs on. The macro also requires the void return type.
    static void Tick(TForm* F, const QString& Box) {
        QCheckBox* b = F->findChild<QCheckBox*>(Box);
        ASSERT_NE(b, nullptr) << Box.toStdString();
        b->setChecked(true);
    }
};

TEST_F(LoadObjectMediaPagesTest, WavePlayerVolumesAndChosenStreamsReachTheTickedCommands) {
    TQuovantaObjectLoadObjectCommand* c = AddClip(2);
    TQuovantaObjectLoadObjectCommand* other = AddClip(3);
    // Read before the form opens, so the refused texts below are compared with the command's own
    // volumes. The four entries are written out by hand; a LoadObjectWavePlayerCount below four
    // would stop the build, and a larger one would leave zeros at the end.
    const float before[LoadObjectWavePlayerCount] = {
        c->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(0),
        c->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(1),
        c->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(2),
        c->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(3)};
    TForm* f = Open(c, {c, other});
    ASSERT_NE(f, nullptr);
    TLoadObjectMediaPages* m = f->MediaPages;
    ASSERT_NE(m, nullptr);
    // Borrowed from the smart pointer of the pages. It is the working copy the controls write to;
    // the commands themselves stay as they are until UpdateToProject.
    TZRL_StreamingMediaDataObject* w = m->New_StreamingMediaData.get();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(m->StringGrid_WaveplayerAssignment->item(0, 0)->text(), QStringLiteral("[A]-Main"));

    // Only row 1 holds volumes; a text that is no number, or an endless or
    // too large one, keeps the volume.
    struct {
        // Column comes first here, while QTableWidget::item takes the row first, so the loop below
        // swaps the two.
        int Column, Row;
        const char* Text;
        int Player;
        float Expected;
    } const cells[] = {
        {1, 1, "0.5", 1, 0.5f},
        {2, 1, "loud", 2, before[2]},
        {2, 1, "nan", 2, before[2]},
        {2, 1, "inf", 2, before[2]},
        {2, 1, "1e39", 2, before[2]},
        {3, 0, "0.7", 3, before[3]},
        {0, 1, "0.25", 0, 0.25f},
    };
    for (const auto& k : cells) {
        // The volume is read straight after setText with no event processing between, so the page
        // has to take the text over while the item's change is being signalled. "1e39" is a good
        // double but lies above the largest float, about 3.4e38, and so must be refused like
        // "inf".
        m->StringGrid_WaveplayerAssignment->item(k.Row, k.Column)->setText(QString::fromLatin1(k.Text));
        EXPECT_FLOAT_EQ(w->GetAudioMasterVolumeForWavePlayerNr(k.Player), k.Expected) << k.Text;
    }
    // A click in a stream list of a file without read streams chooses none.
    m->ListBox_VideoStreamIDClick();
    EXPECT_EQ(w->VideoSourceIndex(), 0);
    // The second video stream, as a click on a file with two would choose.
    w->SetVideoSourceIndex(1);

    // The tick has to be set before UpdateToProject, which reads it to decide what the selected
    // commands get. No tick is set for the stream lists.
    Tick(f, QStringLiteral("CheckBox_Selected_WaveplayerAssignment"));
    f->UpdateToProject();
    QApplication::processEvents();
    // Both commands must hold the grid's values: 0.5 for player 1 from column 1 and 0.25 for
    // player 0 from column 0.
    for (TQuovantaObjectLoadObjectCommand* k : {c, other}) {
        SCOPED_TRACE(k->Address());
        EXPECT_FLOAT_EQ(k->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(1), 0.5f);
        EXPECT_FLOAT_EQ(k->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(0), 0.25f);
        EXPECT_FALSE(k->StreamingMediaDataObject()->WithinUpdate()) << "the update bracket was left open";
    }
    // The stream choice was not ticked: the other command keeps its stream.
    EXPECT_EQ(c->StreamingMediaDataObject()->VideoSourceIndex(), 1);
    EXPECT_EQ(other->StreamingMediaDataObject()->VideoSourceIndex(), 0);
    f->Button_OKClick();
}

// Guards against pages that write while they are filled. One command has a file and the other a
// capture device as its source, so both sets of pages are opened and confirmed without an edit.
TEST_F(LoadObjectMediaPagesTest, OpeningAndOkWriteNoMediaPageValues) {
    TQuovantaObjectLoadObjectCommand* clip = AddClip(2);
    TQuovantaObjectLoadObjectCommand* camera = AddClip(3);
    camera->StreamingMediaDataObject()->SetSourceType(smstCaptureDevice);
    for (TQuovantaObjectLoadObjectCommand* c : {clip, camera}) {
        SCOPED_TRACE(c->Address());
        TForm* f = Open(c, {c});
        ASSERT_NE(f, nullptr);
        f->Button_OKClick();
        // Lets the closing of the first form run to its end before the flag is read and the next
        // command is opened.
        QApplication::processEvents();
        EXPECT_FALSE(Editor->FSomeParameterChanged);
    }
}

// Starts from a file command and turns it into a capture command in the form, so the page set, the
// working copy and the project are each seen before and after the change.
TEST_F(LoadObjectMediaPagesTest, ACaptureSourceShowsItsDevicePagesAndWritesItsConfigurations) {
    TQuovantaObjectLoadObjectCommand* c = AddClip(2);
    TQuovantaObjectLoadObjectCommand* other = AddClip(3);
    // This one is a capture command from the start, so its device settings could take the new
    // values. That they stay empty at the end is due to the missing ticks and not to a different
    // source type.
    other->StreamingMediaDataObject()->SetSourceType(smstCaptureDevice);
    TForm* f = Open(c, {c, other});
    ASSERT_NE(f, nullptr);
    TLoadObjectMediaPages* m = f->MediaPages;
    // Set before a device is named, so the input list is filled from this function and needs no
    // camera on the test machine. Any other filter name gives an empty list.
    m->CaptureInputs = [](TZRL_DShowFilterConfiguration* Device) {
        return Device->FilterName() == QStringLiteral("Test camera")
                   ? QStringList{QStringLiteral("Television"), QStringLiteral("Composite")}
                   : QStringList();
    };
    EXPECT_TRUE(f->MediaPages->PageShown(m->TabSheet_streamingMEDIA_MediaFile_Codecs));
    EXPECT_FALSE(f->MediaPages->PageShown(m->TabSheet_streamingMEDIA_LiveCaptureDevice_Device));

    // Entry 1 leads to smstCaptureDevice, as the check on the working copy below confirms. The
    // change handler is called by hand, and Alles_Anzeigen then brings the pages in line with the
    // new source type.
    f->ComboBox_streaminMedia_SourceType->setCurrentIndex(1);
    f->ComboBox_streaminMedia_SourceTypeChange();
    f->Alles_Anzeigen();
    EXPECT_FALSE(f->MediaPages->PageShown(m->TabSheet_streamingMEDIA_MediaFile_Codecs));
    for (QWidget* page : {m->TabSheet_streamingMEDIA_LiveCaptureDevice_Device, m->TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar,
                          m->TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter,
                          m->TabSheet_streamingMEDIA_LiveCaptureDevice_Settings})
        EXPECT_TRUE(f->MediaPages->PageShown(page)) << page->objectName().toStdString();
    // Each role gets its category.
    TZRL_StreamingMediaDataObject* w = m->New_StreamingMediaData.get();
    // Fatal on purpose: with another source type the category checks below would say nothing about
    // the capture roles.
    ASSERT_EQ(w->SourceType(), smstCaptureDevice);
    struct {
        TZRL_DShowFilterConfiguration* Config;
        TGUID Category;
    } const roles[] = {
        {w->CaptureDeviceConfig(), CLSID_VideoInputDeviceCategory},
        {w->CrossbarConfig(), AM_KSCATEGORY_CROSSBAR},
        {w->AdditionalVideoFilterConfig(), CLSID_LegacyAmFilterCategory},
    };
    for (const auto& r : roles) {
        EXPECT_TRUE(r.Config->CategoryCLSID() == r.Category);
        // The expected name is looked up through the category's position in the registry, so the
        // configuration is held to the registry's table and not to a text repeated here.
        EXPECT_EQ(r.Config->CategoryName(), FilterCategoryName(FilterCategoryPosition(r.Category)));
    }
    // Without a device the crossbar page lists no inputs; with one, the
    // device's own.
    EXPECT_EQ(m->ListBox_CrossbarInputs->count(), 0);
    EXPECT_EQ(m->ListBox_CrossbarInputs->parentWidget()->objectName(), QStringLiteral("GroupBox_CaptureDeviceInputs"));
    // Both names go straight into the working copy, past the controls of the frames. The input
    // list therefore gets its entries from the Alles_Anzeigen call that follows.
    w->CaptureDeviceConfig()->SetFilterName(QStringLiteral("Test camera"));
    w->AdditionalVideoFilterConfig()->SetFilterName(QStringLiteral("videoconvert"));
    f->Alles_Anzeigen();
    // Must stop the test on failure, because item(1) on a shorter list returns a null pointer and
    // the next line would use it.
    ASSERT_EQ(m->ListBox_CrossbarInputs->count(), 2);
    EXPECT_EQ(m->ListBox_CrossbarInputs->item(1)->text(), QStringLiteral("Composite"));
    // No input chosen yet; choosing one stores it for the capture build and
    // shows it chosen again.
    EXPECT_EQ(m->ListBox_CrossbarInputs->currentRow(), -1);
    EXPECT_EQ(w->CrossbarConfig()->PinIndex_PreferredVideoIn(), -1);
    m->ListBox_CrossbarInputs->setCurrentRow(1);
    EXPECT_EQ(w->CrossbarConfig()->PinIndex_PreferredVideoIn(), 1);
    // Shows the pages once more with an input stored. Filling the list again must not end in row
    // -1, which is Qt's value for no current row.
    f->Alles_Anzeigen();
    EXPECT_EQ(m->ListBox_CrossbarInputs->currentRow(), 1);
    EXPECT_TRUE(m->Frame_ZRL_DSFilterConfiguration_CaptureDevice->Button_CodecConfigDialog_Capture->isEnabled());
    // click() toggles the box and also emits clicked, as a user's click does; setChecked would
    // leave that signal out.
    m->CheckBox_UseReferenceClock->click();
    EXPECT_TRUE(w->MediaInformator()->UseRefClock());

    Tick(f, QStringLiteral("CheckBox_Selected_UseRefClock"));
    f->UpdateToProject();
    QApplication::processEvents();
    // From here on the commands' own media objects are read, no longer the working copy.
    TZRL_StreamingMediaDataObject* mine = c->StreamingMediaDataObject();
    TZRL_StreamingMediaDataObject* theirs = other->StreamingMediaDataObject();
    EXPECT_EQ(mine->SourceType(), smstCaptureDevice);
    // AddClip had put "/media/Clip.mp4" here. For a capture source the name of the chosen device
    // takes its place.
    EXPECT_EQ(mine->SourceName(), QStringLiteral("Test camera"));
    EXPECT_EQ(mine->CaptureDeviceConfig()->FilterName(), QStringLiteral("Test camera"));
    EXPECT_EQ(mine->AdditionalVideoFilterConfig()->FilterName(), QStringLiteral("videoconvert"));
    EXPECT_EQ(mine->CrossbarConfig()->PinIndex_PreferredVideoIn(), 1);
    EXPECT_TRUE(mine->MediaInformator()->UseRefClock());
    // The other capture command takes only the ticked clock.
    EXPECT_TRUE(theirs->MediaInformator()->UseRefClock());
    EXPECT_TRUE(theirs->CaptureDeviceConfig()->FilterName().isEmpty());
    EXPECT_TRUE(theirs->AdditionalVideoFilterConfig()->FilterName().isEmpty());
    f->Button_OKClick();
}

TEST_F(LoadObjectMediaPagesTest, ANewFileHasItsCodecDataFoundAgainOnce) {
    TQuovantaObjectLoadObjectCommand* c = AddClip(2);
    TForm* f = Open(c, {c});
    ASSERT_NE(f, nullptr);
    TLoadObjectMediaPages* m = f->MediaPages;
    // Setting the text does not send the signal for finished editing, so the exit handler is
    // called by hand to take the file name over.
    f->Edit_StreamingMediaSource_File->setText(QStringLiteral("/media/Other.mp4"));
    f->Edit_StreamingMediaSource_FileExit();
    f->Alles_Anzeigen();
    // A request that lasts for one pass: the new file name raises it, UpdateToProject uses it, and
    // it has to be down again afterwards. Otherwise the next update would ask for the codec data a
    // second time.
    EXPECT_TRUE(m->StreamingMediaFile_UpdateConfig);
    EXPECT_EQ(m->New_StreamingMediaData->SourceName(), QStringLiteral("/media/Other.mp4"));
    f->UpdateToProject();
    QApplication::processEvents();
    EXPECT_EQ(c->StreamingMediaDataObject()->SourceName(), QStringLiteral("/media/Other.mp4"));
    EXPECT_FALSE(m->StreamingMediaFile_UpdateConfig) << "the request outlived its update pass";
    f->Button_OKClick();
}

// The codec-data rules of one command: new preferences, a reset and an
// update of the used elements, for the edited command and a selected one
// with and without "Reset/Update" ticked.
TEST_F(LoadObjectMediaPagesTest, CodecDataRulesReachTheEditedCommandAndTheTickedOnes) {
    // A view without widgets. Ticks are answered from a list of box names, and focus, text and
    // value are neutral, so the transfer function can be run on its own without opening the
    // editor.
    struct TBoxes : ILoadObjectEditorView {
        QStringList Ticked;
        bool Selected(const QString& Box) const override { return Ticked.contains(Box); }
        bool Focused(const QString&) const override { return false; }
        QString Text(const QString&) const override { return {}; }
        int32_t Value(const QString&) const override { return 0; }
    };
    // The frame's name and the box's name are joined by a dot. The transfer asks for boxes by this
    // full name, so a tick under the bare box name would not be found.
    const QString preferredBox =
        QStringLiteral("Frame_ZRL_DSFilterConfiguration_FileSource.CheckBox_Selected_StreamingMediaFile_FiltersSource");
    const QString resetUpdateBox = QStringLiteral("Frame_ZRL_DSFilterConfiguration_FileSource.CheckBox_Selected_ResetUpdate");
    // NewPreference gives the working copy a decoder that the command lacks, while Reset and
    // Update go to the transfer as they stand. Announced is compared in order, and an empty
    // PreferredDecoder means that the command ends without a preference.
    struct {
        const char* Case;
        bool IsEdited;
        bool TickResetUpdate;
        bool NewPreference, Reset, Update;
        QStringList Announced;
        const char* PreferredDecoder;
    } const cases[] = {
        {"new decoder, edited", true, false, true, false, false,
         {QStringLiteral("PreferredCodec[..]"), QStringLiteral("streamingMEDIA.PreferredData.Update[..]")}, "avdec_h264"},
        {"new decoder, selected", false, false, true, false, false, {QStringLiteral("PreferredCodec[..]")}, ""},
        {"new decoder, selected with Reset/Update", false, true, true, false, false,
         {QStringLiteral("PreferredCodec[..]"), QStringLiteral("streamingMEDIA.PreferredData.Update[..]")}, "avdec_h264"},
        {"reset, edited", true, false, false, true, false, {QStringLiteral("streamingMEDIA.PreferredData.Reset[..]")}, ""},
        {"reset, selected", false, false, false, true, false, {}, "vaapih264dec"},
        {"new file", false, false, false, false, true, {QStringLiteral("streamingMEDIA.UsedData.Reset[..]")}, "vaapih264dec"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Case);
        // Each case works on a command of its own, so nothing taken over in one case can change
        // the outcome of the next.
        TQuovantaObjectLoadObjectCommand* c = AddClip(2);
        TZRL_StreamingMediaDataObject* d = c->StreamingMediaDataObject();
        // Has to happen before w is built from d. Then the two agree on the decoder, and the
        // transfer sees no new preference in a case that is about a reset or a new file.
        if (!k.NewPreference)
            d->MediaInformator()->Preferred_Codec_Video()->SetFilterName(QStringLiteral("vaapih264dec"));
        TZRL_StreamingMediaDataObject w(d);
        if (k.NewPreference)
            w.MediaInformator()->Preferred_Codec_Video()->SetFilterName(QStringLiteral("avdec_h264"));
        if (k.Update)
            w.SetSourceName(QStringLiteral("/media/Other.mp4"));
        // The setters above may have marked the data as out of date. Cleared on both sides, a mark
        // found after the transfer was set by the transfer.
        w.MediaInformator()->ClearNeedsUpdateData();
        d->MediaInformator()->ClearNeedsUpdateData();
        TLoadObjectWorkingCopy copy;
        LoadObjectWorkingCopyFrom(*c, copy);
        TBoxes view;
        // A new file brings other preferences of its own; only the used
        // elements are asked for here.
        if (!k.Update)
            view.Ticked << preferredBox;
        if (k.TickResetUpdate)
            view.Ticked << resetUpdateBox;
        // The count also decides the check on NeedsUpdateData below, where a bool counts as 0 or
        // 1. A new decoder for a selected command gives one text against 1, so no update is due;
        // for the edited command it gives two against 0, so one is.
        QStringList announced;
        // The first function decides who takes a value: the edited command in any case, another
        // one if the box is ticked. The second collects the announced texts. Both hold references
        // to locals of this pass, so host must not outlive it.
        TLoadObjectTransferHost host{[&](TCustomCommand*, bool Box) { return k.IsEdited || Box; },
                                     [&](TCustomCommand*, const QString& D) { announced << D; }};
        TLoadObjectTransferResult result;
        TransferLoadObjectMediaPages(host, view, copy, w, k.Reset, k.Update, *c, k.IsEdited, result);
        EXPECT_EQ(announced, k.Announced);
        EXPECT_EQ(d->MediaInformator()->Preferred_Codec_Video()->FilterName(), QString::fromLatin1(k.PreferredDecoder));
        // What was taken has the used elements found again.
        EXPECT_EQ(d->MediaInformator()->NeedsUpdateData(), announced.size() > (k.NewPreference && !k.IsEdited && !k.TickResetUpdate));
        EXPECT_FALSE(d->WithinUpdate());
    }
}

// Needs no project and no form, hence a plain TEST. The paths miss in different ways: a character
// device that delivers no video, a directory, a path that does not start at the root, and an empty
// one.
TEST(CaptureDeviceInputs, ANodeThatIsNoCaptureDeviceOffersNone) {
    for (const char* path : {"/dev/null", "/tmp", "relative/video0", ""})
        EXPECT_TRUE(gst::CaptureDeviceInputs(QString::fromLatin1(path)).isEmpty()) << path;
}

} // namespace
