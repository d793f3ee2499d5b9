// The element choosers on real elements: the configuration frame over a
// catalogue whose capture device is a real test-picture source, the
// file-source frame after real pipelines were built for generated clips,
// and the program's configurator.

#include "MediaTestSupport.h"
#include "core/Global_Log.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "media/forms/ZRL_DirectShowFilterConfigurator_Dialog.h"
#include "support/MediaClips.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// The registry's elements, one capture device that is a real test-picture
// source and a compressor category with two elements of one name.
class TFormsCatalogue final : public TZRL_FilterCatalogue {
public:
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override {
        // Descr carries the factory name, from which the class ID is derived and from which Create
        // later makes the element.
        auto entry = [](const char* Name, const char* Factory) {
            TZRL_FilterEntry e;
            e.Name = QLatin1String(Name);
            e.Descr = QLatin1String(Factory);
            e.CLSID = FactoryClassID(e.Descr);
            return e;
        };
        if (Category == CLSID_VideoInputDeviceCategory)
            return {entry("Test Camera", "videotestsrc")};
        // The twins share their name but not their factory, so they can be told apart only by
        // position, which the configurator test relies on.
        if (Category == CLSID_VideoCompressorCategory)
            return {entry("Twin", "x264enc"), entry("Twin", "identity"), entry("Zeta", "identity")};
        return Registry->Entries(Category);
    }
    // Entries made up above are created straight from the factory name in Descr. Entries that came
    // from the registry go back to it, so each one is created by the side that listed it.
    gst::TElementPtr Create(const TGUID& Category, const TZRL_FilterEntry& Entry) override {
        if (Category == CLSID_VideoInputDeviceCategory || Category == CLSID_VideoCompressorCategory)
            return gst::CreateElement(Entry.Descr);
        return Registry->Create(Category, Entry);
    }
    // The real catalogue, which answers for the categories not replaced here.
    std::unique_ptr<TZRL_FilterCatalogue> Registry = CreateGStreamerFilterCatalogue(nullptr);
};

// Each test gets its own objects manager, filled from the catalogue above. The frames and dialogs
// under test are not handed it and find their lists without the tests' help.
class ElementChoosers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        // The shared empty stream description is in place before the manager is made, and TearDown
        // withdraws it after the manager is gone.
        SetEmptyMediaStreamInfos(&FEmpty);
        FManager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(
            std::make_unique<TFormsCatalogue>(), std::make_shared<TFakeMediaEnvironment>());
        // Cleared before the lists are read, so no element is left out of them as unused.
        FManager->SetUnusedFilters({});
        FManager->UpdateFromDirectShow(false);
    }
    void TearDown() override {
        FManager.reset();
        // The global pointer refers to a member of this fixture and must not outlast it.
        SetEmptyMediaStreamInfos(nullptr);
    }
    // The capture configuration as a load-object editor sets it up.
    static void CaptureConfig(TZRL_DShowFilterConfiguration& C, const QString& Device) {
        // The category is given as ID, position and name, and the three have to agree; the last
        // two are therefore derived from the ID.
        const int32_t category = FilterCategoryPosition(CLSID_VideoInputDeviceCategory);
        C.SetCategoryCLSID(CLSID_VideoInputDeviceCategory);
        C.SetCategoryIndex(category);
        C.SetCategoryName(FilterCategoryName(category));
        C.SetFilterName(Device);
        // Position 0 is where the catalogue lists its one camera, whatever name is passed. A wrong
        // name with this index is how a missing device is set up.
        C.SetFilterIndex(0);
        C.SetPinIndex_PreferredVideoOut(0);
        C.SetMediaFormatIndex_PreferredVideoOut(0);
    }
    static QStringList Items(QComboBox* List) {
        QStringList out;
        for (int i = 0; i < List->count(); ++i)
            out << List->itemText(i);
        return out;
    }
    // Returns the path of a generated clip and makes the file on first use. Kind is the file name;
    // "clip.avi" switches the container, anything else takes the recipe's default.
    static QString Clip(const char* Kind) {
        const QString name = MediaTestFile(QStringLiteral("forms/") + QLatin1String(Kind));
        // An existing file is taken as it is, so a change to the recipe shows only once the old
        // file is gone.
        if (QFileInfo::exists(name))
            return name;
        QString error;
        TClipRecipe recipe;
        // AVI carries its sound as plain PCM: no audio decoder is used.
        if (QLatin1String(Kind) == QLatin1String("clip.avi"))
            recipe.Container = TClipContainer::Avi;
        const bool ok = MakeMediaClip(name, recipe, &error);
        // Not fatal, because the function has to return a name; a test that then opens the missing
        // clip fails on its own checks.
        EXPECT_TRUE(ok) << Kind << ": " << error.toStdString();
        return name;
    }

    // Declared before the manager, so it is destroyed after it.
    TZRL_MediaStreamInfos FEmpty{-1};
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> FManager;
};

} // namespace

TEST_F(ElementChoosers, TheConfigurationFrameShowsTheCaptureDevicesPadsFormatsAndLimits) {
    TFrame_ZRL_DSFilterConfiguration frame;
    TZRL_DShowFilterConfiguration config;
    // Written in lower case on purpose: the device is found without regard to letter case and
    // shown under its catalogue name.
    CaptureConfig(config, QStringLiteral("test camera"));
    frame.SetAssigned_Configuration(&config);

    // List entries are made of the position, a point, two spaces and the name.
    EXPECT_EQ(Items(frame.ComboBox_Filter), QStringList{QStringLiteral("0.  Test Camera")});
    EXPECT_EQ(frame.ComboBox_Filter->currentIndex(), 0);
    // The source's one output pad of video; no input pad.
    EXPECT_EQ(frame.ComboBox_PreferredVideoOutputPin->currentText(), QStringLiteral("src"));
    EXPECT_EQ(Items(frame.ComboBox_PreferredVideoInputPin), QStringList{QStringLiteral("None (-1)")});
    // One format per structure of the pad's caps; the limits from the first.
    EXPECT_GT(frame.ComboBox_PreferredVideoOutPin_MediaFormatIndex->count(), 1);
    // The entry's data is the format's index, matching the index 0 set in the configuration.
    EXPECT_EQ(frame.ComboBox_PreferredVideoOutPin_MediaFormatIndex->currentData().toInt(), 0);
    // The frame is never shown, so isVisible would be false for all its children. isVisibleTo
    // tells whether the group would appear along with the frame.
    EXPECT_TRUE(frame.GroupBox_PreferredVideoOutputPin_StreamConfig->isVisibleTo(&frame));
    // The limits are those of the test source's caps, from one pixel up to the largest 32-bit
    // signed integer.
    EXPECT_EQ(frame.Label_VideoOutput_StreamConfig_OutputSizeMin->text(), QStringLiteral("1x1"));
    EXPECT_EQ(frame.Label_VideoOutput_StreamConfig_OutputSizeMax->text(),
              QStringLiteral("2147483647x2147483647"));
    // The stored sizes were fitted into the limits and are shown.
    EXPECT_EQ(frame.MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX->GetText(),
              QString::number(config.MediaFormatPreferredVideoOut_DestX()));
    EXPECT_GE(config.MediaFormatPreferredVideoOut_DestX(), 1);

    // The same configuration again keeps the display; the forced form
    // rebuilds it.
    frame.ComboBox_PreferredVideoInputPin->addItem(QStringLiteral("marker"), 99);
    frame.SetAssigned_Configuration(&config);
    EXPECT_TRUE(Items(frame.ComboBox_PreferredVideoInputPin).contains(QStringLiteral("marker")));
    frame.Update_Assigned_Configuration(&config);
    EXPECT_FALSE(Items(frame.ComboBox_PreferredVideoInputPin).contains(QStringLiteral("marker")));

    // A device that is gone.
    TZRL_DShowFilterConfiguration gone;
    // The index still says 0, where "Test Camera" stands. The frame goes by the name and selects
    // nothing instead of showing the wrong device.
    CaptureConfig(gone, QStringLiteral("Old Camera"));
    frame.SetAssigned_Configuration(&gone);
    EXPECT_EQ(frame.ComboBox_Filter->currentIndex(), -1);
    EXPECT_EQ(frame.FilterListText(), QStringLiteral("DEVICE NOT EXISTS: Old Camera"));
}

TEST_F(ElementChoosers, EnterInAStreamEditStoresTheFittedValuesOnceFocusLossAndLettersNothing) {
    // Keyboard focus needs a shown, active window, so the frame sits in one, next to a second edit
    // that can take the focus away. The window owns both and deletes them.
    QWidget window;
    auto* frame = new TFrame_ZRL_DSFilterConfiguration(&window);
    auto* other = new QLineEdit(&window);
    window.move(0, 0);
    window.show();
    QApplication::setActiveWindow(&window);
    TZRL_DShowFilterConfiguration config;
    CaptureConfig(config, QStringLiteral("Test Camera"));
    frame->SetAssigned_Configuration(&config);
    QStringList announced;
    // Collects the announcements in order, so a stored change shows up as a "before" and "after"
    // pair and an ignored one as an empty list.
    frame->OnAnnounce = [&announced](const QString& Change, bool Before) {
        announced << (Before ? QStringLiteral("before ") : QStringLiteral("after ")) + Change;
    };
    TMouseUpDownEdit* width = frame->MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX;
    // Kept to show that storing a width leaves the height alone.
    const int32_t height = config.MediaFormatPreferredVideoOut_DestY();

    struct TCase {
        const char* Text;
        bool Enter; // otherwise the focus moves on
        // The width the configuration holds after the case, whether the case changed it or not.
        int32_t Stored;
        int Announcements;
    };
    // The configuration is not reset between cases: 321 stays stored while 500 is abandoned and
    // while "12ab" and the empty text are ignored. Entering 321 a second time changes nothing and
    // so announces nothing. That makes the order of the cases part of the test.
    for (const TCase& c : {TCase{"321", true, 321, 2}, TCase{"500", false, 321, 0},
                           TCase{"12ab", true, 321, 0}, TCase{"", true, 321, 0}, TCase{"321", true, 321, 0},
                           // Out of the limits: fitted (no width: the largest).
                           TCase{"0", true, 2147483647, 2}}) {
        SCOPED_TRACE(c.Text);
        announced.clear();
        width->setFocus();
        // Lets the focus change arrive before the text is set; without focus the case would not
        // test typing.
        QApplication::processEvents();
        ASSERT_TRUE(width->hasFocus());
        width->setText(QLatin1String(c.Text));
        if (c.Enter) {
            // Sent straight to the edit, so it has been handled by the time sendEvent returns.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(width, &press);
        } else {
            // Leaving the edit must not store its text; the next case overwrites the 500 left in
            // it.
            other->setFocus();
            QApplication::processEvents();
        }
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestX(), c.Stored);
        EXPECT_EQ(config.MediaFormatPreferredVideoOut_DestY(), height);
        EXPECT_EQ(announced.size(), c.Announcements) << announced.join(QLatin1Char('|')).toStdString();
        if (c.Announcements) {
            EXPECT_EQ(announced, (QStringList{QStringLiteral("before Change capture filter settings"),
                                              QStringLiteral("after Change capture filter settings")}));
        }
    }

    // A refresh leaves the text of the edit being typed in.
    width->setFocus();
    // The edit must hold the focus during the refresh, since that is what protects its text. The
    // height edit has no focus and shows the stored value.
    QApplication::processEvents();
    width->setText(QStringLiteral("77"));
    frame->Update_Assigned_Configuration(&config);
    EXPECT_EQ(width->GetText(), QStringLiteral("77"));
    EXPECT_EQ(frame->MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY->GetText(),
              QString::number(height));
}

TEST_F(ElementChoosers, TheFileSourceFrameShowsUsedAndPreferredElementsAfterARealBuild) {
    TZRL_StreamingMediaDataObject d;
    d.SetSourceName(Clip("clip.mkv"));
    d.SetVideoSourceIndex(0);
    d.SetAudioSourceIndex(0);
    // Builds the real pipeline for the clip. The used elements counted below are known only after
    // this call.
    d.CheckForUpdate();
    TZRL_MediaInformator* info = d.MediaInformator();
    ASSERT_GE(info->UsedFiltersCount_Source(), 2);
    ASSERT_GE(info->UsedFiltersCount_Video(), 1);
    ASSERT_GE(info->UsedFiltersCount_Audio(), 1);
    // Source elements are listed in the order of the data: the reader first, then the splitter.
    const QString reader = info->GetUsedFilters_Source(0)->Name;
    const QString splitter = info->GetUsedFilters_Source(1)->Name;
    EXPECT_EQ(splitter, QStringLiteral("matroskademux"));

    // The preferred splitter, named in other letter case.
    info->Preferred_Splitter()->SetFilterName(splitter.toUpper());
    // The index is the true one and only the name differs in case, so the frame must compare names
    // without regard to case to see that both mean the same element.
    info->Preferred_Splitter()->SetFilterIndex(info->GetUsedFilters_Source(1)->DevEnumIndex);

    TFrame_ZRL_DSFilterConfiguration_FileSource frame;
    frame.SetAssigned_StreamingMediaData(&d);
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(frame.ComboBox_StreamingMediaFile_FilterSource->currentText(),
              QStringLiteral("- Used: ") + reader);
    QComboBox* second = frame.ComboBox_StreamingMediaFile_FilterSource_Second;
    // At least the preferred entry, the entry that resets it and the used element.
    ASSERT_GE(second->count(), 3);
    EXPECT_EQ(second->itemText(0), QStringLiteral("- Preferred: MATROSKADEMUX"));
    EXPECT_EQ(second->itemText(1), QStringLiteral("    (Reset Preferred filter)"));
    // -1 as data marks the entry that stands for no element.
    EXPECT_EQ(second->itemData(1).toInt(), -1);
    // The used element is also the preferred one despite the capitals, hence the "(=Pref)", and it
    // is the entry selected at first.
    EXPECT_EQ(second->currentText(), QStringLiteral("- Used (=Pref): matroskademux"));
    EXPECT_EQ(second->currentData().toInt(), info->GetUsedFilters_Source(1)->DevEnumIndex);
    EXPECT_TRUE(frame.Panel_VideoDecoders->isVisibleTo(&frame));
    EXPECT_TRUE(frame.Panel_AudioDecoders->isVisibleTo(&frame));
    EXPECT_TRUE(frame.Button_CodecConfigDialog_Reader->isEnabled());

    // Choosing the preferred entry changes nothing; the reset entry drops
    // the preference and the pipeline is built again.
    second->setCurrentIndex(0);
    // The result tells whether the choice changed the configuration. The preferred name keeps its
    // capitals, so it was not even written again.
    EXPECT_FALSE(frame.SelectFilterForConfiguration(info->Preferred_Splitter(), second));
    EXPECT_EQ(info->Preferred_Splitter()->FilterName(), QStringLiteral("MATROSKADEMUX"));
    second->setCurrentIndex(1);
    EXPECT_TRUE(frame.SelectFilterForConfiguration(info->Preferred_Splitter(), second));
    EXPECT_TRUE(info->Preferred_Splitter()->FilterName().isEmpty());
    // The list was filled again after the reset: the "(=Pref)" is gone and the used element is
    // selected once more.
    EXPECT_EQ(second->currentText(), QStringLiteral("- Used: matroskademux"));
    // Used source elements are there again, so the rebuild ran within the selection.
    EXPECT_GE(info->UsedFiltersCount_Source(), 2);

    // The additional video element list holds indexed names: choosing one
    // makes it the wanted element.
    QComboBox* extra = frame.ComboBox_StreamingMediaFile_FilterVideo_Second;
    int indexed = -1;
    // Looks for the first plain entry, whose text starts with its own data, such as "5.  name" for
    // data 5. Entries that begin with "- " or stand for no element are passed over.
    for (int i = 0; i < extra->count() && indexed < 0; ++i)
        if (extra->itemData(i).toInt() >= 0 &&
            extra->itemText(i).startsWith(extra->itemData(i).toString() + QStringLiteral(".  ")))
            indexed = i;
    ASSERT_GE(indexed, 0) << Items(extra).join(QLatin1Char('|')).toStdString();
    // Read before the choice is made, because the selection fills the list again and puts a "-
    // Wanted" entry at the top.
    const int32_t element = extra->itemData(indexed).toInt();
    extra->setCurrentIndex(indexed);
    EXPECT_TRUE(frame.SelectFilterForConfiguration(info->Preferred_Additional_VideoFilter(), extra));
    EXPECT_EQ(info->Preferred_Additional_VideoFilter()->FilterIndex(), element);
    EXPECT_EQ(info->Preferred_Additional_VideoFilter()->FilterName(),
              FManager->DevEnum_DirectShowFilters().FilterName(element));
    EXPECT_EQ(extra->itemText(0),
              QStringLiteral("- Wanted: ") + FManager->DevEnum_DirectShowFilters().FilterName(element));

    // An "S" button opens the settings of a new element of the used kind.
    QStringList opened;
    // Replaces the settings dialog, which would otherwise wait for a user. Returning false stands
    // for Cancel.
    frame.ShowFilterSettings = [&opened](const gst::TElementPtr& Filter, QWidget*) {
        opened << Filter->FactoryName();
        return false;
    };
    frame.Button_CodecConfigDialog_Splitter->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("matroskademux")});
    // After OK on the source side the players using the clip's video
    // decoder are to be reloaded; without a video engine that is reported.
    static QStringList logged;
    // The log hook captures nothing and so needs a static list. That list outlives the test and is
    // cleared in case the test is run again.
    logged.clear();
    // The hook is global, so the former one is kept and put back right after the click.
    const TLogHookProc oldHook = GetLogHook();
    SetLogHook([](const QString& Text, bool, const QString&, bool) { logged << Text; });
    // Returning true stands for OK, which sets off the reload of the players.
    frame.ShowFilterSettings = [](const gst::TElementPtr&, QWidget*) { return true; };
    frame.Button_CodecConfigDialog_Reader->click();
    SetLogHook(oldHook);
    EXPECT_TRUE(logged.filter(QStringLiteral("not available")).size() == 1) << logged.join(QLatin1Char('|')).toStdString();

    // "Update" forgets the used elements but keeps the preferences;
    // "Reset" forgets the five preferences as well.
    info->Preferred_Codec_Audio()->SetFilterName(QStringLiteral("vorbisdec"));
    frame.Button_UpdateFilterConfig->click();
    EXPECT_EQ(info->UsedFiltersCount_Source(), 0);
    EXPECT_TRUE(info->NeedsUpdateData());
    EXPECT_EQ(info->Preferred_Codec_Audio()->FilterName(), QStringLiteral("vorbisdec"));
    EXPECT_FALSE(info->Preferred_Additional_VideoFilter()->FilterName().isEmpty());
    // Fills the three preferences that are still empty. With the additional video element and the
    // audio decoder set earlier, all five hold a name, so "Reset" has something to drop in each.
    for (TZRL_DShowFilterConfiguration* c :
         {info->Preferred_Source(), info->Preferred_Splitter(), info->Preferred_Codec_Video()})
        c->SetFilterName(QStringLiteral("identity"));
    frame.Button_ResetFilterConfig->click();
    for (TZRL_DShowFilterConfiguration* c :
         {info->Preferred_Source(), info->Preferred_Splitter(), info->Preferred_Codec_Video(),
          info->Preferred_Additional_VideoFilter(), info->Preferred_Codec_Audio()})
        EXPECT_TRUE(c->FilterName().isEmpty());
}

TEST_F(ElementChoosers, WithoutAUsedAudioDecoderTheAudioListOffersWhatTakesAudio) {
    TZRL_StreamingMediaDataObject d;
    // The AVI clip, unlike the Matroska one, gives a build without an audio decoder, and this test
    // is about that case.
    d.SetSourceName(Clip("clip.avi"));
    d.SetVideoSourceIndex(0);
    d.SetAudioSourceIndex(0);
    d.CheckForUpdate();
    // Raw sound reaches the sink without a decoder.
    ASSERT_EQ(d.MediaInformator()->UsedFiltersCount_Audio(), 0);
    TFrame_ZRL_DSFilterConfiguration_FileSource frame;
    frame.SetAssigned_StreamingMediaData(&d);
    QComboBox* audio = frame.ComboBox_StreamingMediaFile_FilterAudio;
    EXPECT_EQ(audio->itemText(0), QStringLiteral("None"));
    EXPECT_EQ(audio->currentIndex(), 0);
    const QStringList items = Items(audio);
    // The list is filled from the registry by what an element accepts, so a converter appears
    // although it is no decoder.
    EXPECT_TRUE(items.contains(QStringLiteral("audioconvert"))) << items.join(QLatin1Char('|')).toStdString();
    // With no used decoder there is no element whose settings the button could open.
    EXPECT_FALSE(frame.Button_CodecConfigDialog_AudioDecoder0->isEnabled());

    // A capture source or a description without a name: nothing to show.
    TZRL_StreamingMediaDataObject empty;
    // The same frame is given the nameless description after a real clip, so it must also leave
    // the earlier state behind.
    frame.SetAssigned_StreamingMediaData(&empty);
    EXPECT_FALSE(frame.isEnabled());
}

TEST_F(ElementChoosers, TheConfiguratorMarksRepeatedNamesKeepsItsChoiceAndCancelChangesNothing) {
    // The category's position doubles as its index in the dialog's category list.
    const int32_t category = FilterCategoryPosition(CLSID_VideoCompressorCategory);
    // Looks again on each pass of the loop until the dialog runs its own;
    // each pass queues a copy of itself (nothing holds itself alive).
    struct TWhenShown {
        std::function<void(TForm_StandardDLG_DSFilterConfigurator&)> Action;
        void operator()() const {
            // Null until the dialog has been made, hence the check before it is asked for its
            // loop.
            auto* d = Form_StandardDLG_DSFilterConfigurator.data();
            if (d && d->InModalLoop())
                Action(*d);
            else
                QTimer::singleShot(0, *this);
        }
    };
    // Has to be called before Execute, which does not return until the dialog closes; the queued
    // action then runs inside the dialog's own loop.
    auto whenShown = [](std::function<void(TForm_StandardDLG_DSFilterConfigurator&)> Action) {
        QTimer::singleShot(0, TWhenShown{std::move(Action)});
    };
    QStringList shown;
    whenShown([&](TForm_StandardDLG_DSFilterConfigurator& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Select and configurate filter"));
        // Choosing the category fills the element list, so the entries are read and picked after
        // it.
        D.ComboBox_Category->setCurrentIndex(category);
        shown = Items(D.ComboBox_Filter);
        D.ComboBox_Filter->setCurrentIndex(1);
        D.Button_OK->click();
    });
    ASSERT_TRUE(TForm_StandardDLG_DSFilterConfigurator::Execute(nullptr));
    // The second entry of one name gets "(1)" so that a user can tell the two apart.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0.  Twin"), QStringLiteral("1.  Twin (1)"),
                                  QStringLiteral("2.  Zeta")}));
    // The dialog still exists after Execute has returned, and its choice is read from there.
    TZRL_DShowFilterConfiguration* chosen = Form_StandardDLG_DSFilterConfigurator->FilterConfigurator();
    EXPECT_EQ(chosen->CategoryIndex(), category);
    EXPECT_EQ(chosen->FilterIndex(), 1);
    // The stored name stays the plain one without the "(1)". The index says which twin is meant,
    // and the marked text is kept separately as the description.
    EXPECT_EQ(chosen->FilterName(), QStringLiteral("Twin"));
    EXPECT_EQ(chosen->FilterNameDescr(), QStringLiteral("1.  Twin (1)"));

    // Without a configuration the dialog shows the last choice.
    int selected = -2;
    whenShown([&](TForm_StandardDLG_DSFilterConfigurator& D) {
        selected = D.ComboBox_Filter->currentIndex();
        D.Button_CANCEL->click();
    });
    EXPECT_FALSE(TForm_StandardDLG_DSFilterConfigurator::Execute(nullptr));
    EXPECT_EQ(selected, 1);

    // Cancel leaves a given configuration as it was.
    TZRL_DShowFilterConfiguration mine;
    mine.SetFilterName(QStringLiteral("Mine"));
    whenShown([&](TForm_StandardDLG_DSFilterConfigurator& D) {
        // Makes a real change in the dialog first; otherwise Cancel would have nothing to discard.
        D.ComboBox_Category->setCurrentIndex(category);
        D.ComboBox_Filter->setCurrentIndex(2);
        D.Button_CANCEL->click();
    });
    EXPECT_FALSE(TForm_StandardDLG_DSFilterConfigurator::Execute(&mine));
    EXPECT_EQ(mine.FilterName(), QStringLiteral("Mine"));
    // The dialog outlives Execute and remembers its last choice, so it is deleted here and not
    // left to later tests.
    delete Form_StandardDLG_DSFilterConfigurator.data();
}
