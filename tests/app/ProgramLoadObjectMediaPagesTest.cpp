// The load-object editor's media pages in the program started in this
// process: "Edit..." on a clip command shows the clip's streams, codecs
// and wave-player volumes; a volume typed into the grid and OK reach the
// command. Switched to a live capture, the editor shows the capture device,
// crossbar, additional element and graph pages, and the element's "S"
// button opens the settings of that element; "Add filter..." there adds a
// filter picked in the configurator.

#include "core/Global_Log.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DirectShowFilterConfigurator_Dialog.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "media/forms/ZRL_DSFilterConfiguration_Frame.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaLoadObject_MediaPages.h"
#include "ProgramLoadObjectEditorFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace marlith {
namespace programloadobjectmediapages {

using test::TProgramHarness;

// Three tests work the load-object editor the way a user does and then check what reached the
// command. Each one opens a clip show through the fixture, opens the editor with EditFromMenu,
// brings sub-pages to the front with Visit and leaves through OK or Cancel. Nearly every step is
// followed by a wait that keeps the program running until a condition holds, because the pages and
// the closing of the editor are checked only once they have taken effect. ClipGUID ties it
// together: the show is built with it and the command is found by it again.
constexpr int32_t ClipGUID = 71;

class TProgramLoadObjectMediaPagesTest : public test::TProgramLoadObjectEditorFixture {
protected:
    // Looks the command up anew on each call, so a check made after OK does not lean on a pointer
    // taken before the editor closed.
    TQuovantaObjectLoadObjectCommand* Command() {
        return test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), ClipGUID);
    }
    // The media sub-page Name of the editor, brought to the front.
    static void Visit(TForm_QuovantaObjectLoadObjectCommandEditor* E, const char* Name) {
        // The outer sheet has to be current as well: a widget on a sub-page counts as visible in
        // Qt only when all its parents are shown.
        E->PageControl_Editor->setCurrentWidget(E->TabSheet_StreamingMediaSettings);
        QWidget* page = E->PageControl_streamingMEDIA_Settings->findChild<QWidget*>(QLatin1String(Name));
        // A fatal assertion returns without a value, so this function must stay void. It leaves
        // only Visit; the calling test carries on with the failure recorded.
        ASSERT_NE(page, nullptr) << Name;
        // The index is asked for by page rather than written as a number, since the set of shown
        // pages changes with the source type.
        E->PageControl_streamingMEDIA_Settings->setCurrentIndex(E->MediaPages->TabIndex(page));
        TProgramHarness::RunFor(300);
    }
};

// One test in two passes over the same command: the first ends with OK and must change it, the
// second ends with Cancel and must not.
TEST_F(TProgramLoadObjectMediaPagesTest, TheMediaPagesShowTheClipAndTheCaptureDevicePages) {
    QString clip, error;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectmediapages"), ClipGUID, clip, error);
    ASSERT_NE(c, nullptr) << error.toStdString();

    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr) << "Edit... opened no load-object editor on the clip";
    TLoadObjectMediaPages* pages = editor->MediaPages;
    ASSERT_NE(pages, nullptr);

    // The file page lists the clip's one video and one audio stream.
    Visit(editor, "TabSheet_streamingMEDIA_MediaFile_File");
    // The condition also refreshes the editor on every poll, so streams that become known later
    // still get into the lists. Both lists must have an entry before the exact checks below make
    // sense.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            editor->Alles_Anzeigen();
            return pages->ListBox_VideoStreamID->count() > 0 && pages->ListBox_AudioStreamID->count() > 0;
        },
        10000))
        << "the clip's streams were not listed";
    EXPECT_EQ(pages->ListBox_VideoStreamID->count(), 1);
    // Row 0 means the first stream is selected; a list without a selection would give -1.
    EXPECT_EQ(pages->ListBox_VideoStreamID->currentRow(), 0);
    EXPECT_EQ(pages->ListBox_AudioStreamID->currentRow(), 0);
    Grab(editor, "load_object_editor_media_file.png");
    Visit(editor, "TabSheet_streamingMEDIA_MediaFile_Codecs");
    EXPECT_TRUE(pages->Frame_ZRL_DSFilterConfiguration_FileSource->isVisible());

    // Wave player [B] at half volume, then OK.
    Visit(editor, "TabSheet_streamingMediaFile_Audio");
    // Row 0 of the grid holds the player names and row 1 their volumes. Column 1 is "[B]", so 0.5
    // typed into cell (1, 1) is read back below as the volume of wave player number 1.
    QTableWidget* grid = pages->StringGrid_WaveplayerAssignment;
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("[B]"));
    Grab(editor, "load_object_editor_media_audio.png");
    grid->setCurrentCell(1, 1);
    grid->editItem(grid->item(1, 1));
    // The line edit exists only while a cell is being edited, so it can be looked up only after
    // editItem.
    QWidget* cellEditor = grid->findChild<QLineEdit*>();
    ASSERT_NE(cellEditor, nullptr);
    QTest::keyClicks(cellEditor, QStringLiteral("0.5"));
    // Return commits the text to the cell and closes the line edit; this has to happen before OK
    // is clicked.
    QTest::keyClick(cellEditor, Qt::Key_Return);
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = Command();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->StreamingMediaDataObject()->GetAudioMasterVolumeForWavePlayerNr(1), 0.5f);

    // A live capture: the codec page gives way to the device pages.
    editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    pages = editor->MediaPages;
    QString settingsOf;
    // Stands in for the step that shows an element's settings: it notes the element's factory name
    // and opens no window, so the click further down returns at once.
    pages->ShowFilterSettings = [&](const gst::TElementPtr& Element, QWidget*) {
        settingsOf = Element->FactoryName();
        return false;
    };
    Visit(editor, "TabSheet_streamingMEDIA_LiveCaptureDevice_Device");
    editor->ComboBox_streaminMedia_SourceType->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT editor->ComboBox_streaminMedia_SourceType->activated(1);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return pages->PageShown(pages->TabSheet_streamingMEDIA_LiveCaptureDevice_Device); }, 5000));
    EXPECT_FALSE(pages->PageShown(pages->TabSheet_streamingMEDIA_MediaFile_Codecs));
    Visit(editor, "TabSheet_streamingMEDIA_LiveCaptureDevice_Device");
    EXPECT_EQ(pages->Frame_ZRL_DSFilterConfiguration_CaptureDevice->GroupBox_Filter->title(), QStringLiteral("Filter"));
    Grab(editor, "load_object_editor_capture_device.png");
    Visit(editor, "TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar");
    Grab(editor, "load_object_editor_crossbar.png");
    Visit(editor, "TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter");
    // The name goes into the editor's own media data, not into the command. The refresh after it
    // lets the button follow the new name.
    pages->New_StreamingMediaData->AdditionalVideoFilterConfig()->SetFilterName(QStringLiteral("videoconvert"));
    editor->Alles_Anzeigen();
    ASSERT_TRUE(pages->Button_ConfigDialog_AdditionalVideoFilter->isEnabled());
    QTest::mouseClick(pages->Button_ConfigDialog_AdditionalVideoFilter, Qt::LeftButton);
    EXPECT_EQ(settingsOf, QStringLiteral("videoconvert"));
    QTest::mouseClick(editor->scButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    // The source type was switched to live capture in the editor only, so the command must still
    // be a file source.
    EXPECT_EQ(Command()->StreamingMediaDataObject()->SourceType(), smstFileNameURL) << "Cancel changed the command";
}

// "Add filter..." on a live capture's additional filter page: the filter
// picked in the configurator by category and name is listed on the page and,
// after OK, is the command's further filter configuration.
TEST_F(TProgramLoadObjectMediaPagesTest, AFilterAddedThroughTheConfiguratorReachesTheCommand) {
    QString clip, error;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectaddfilter"), ClipGUID, clip, error);
    ASSERT_NE(c, nullptr) << error.toStdString();
    // Starting from zero proves that the single configuration found at the end came from this
    // test.
    ASSERT_EQ(c->StreamingMediaDataObject()->FilterConfigurationCount(), 0);
    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    TLoadObjectMediaPages* pages = editor->MediaPages;
    Visit(editor, "TabSheet_streamingMEDIA_LiveCaptureDevice_Device");
    editor->ComboBox_streaminMedia_SourceType->setCurrentIndex(1);
    Q_EMIT editor->ComboBox_streaminMedia_SourceType->activated(1);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return pages->PageShown(pages->TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter); }, 5000));
    Visit(editor, "TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter");
    ASSERT_TRUE(pages->Button_AddFilterConfiguration->isVisible());
    EXPECT_EQ(pages->ListBox_FilterConfigurations->count(), 0);

    // The configurator is modal: it is worked from inside its own loop.
    QString category, filter;
    bool visited = false;
    // A std::function rather than auto, because the lambda passes itself to the timer again. Until
    // the dialog is visible it retries every 20 ms. It uses no fatal assertions: leaving early
    // would skip the OK click and the modal loop would keep running.
    std::function<void()> work = [&] {
        auto* dialog = Form_StandardDLG_DSFilterConfigurator.data();
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(20, work);
            return;
        }
        visited = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select and configurate filter"));
        if (dialog->ComboBox_Category->count() > 0) {
            dialog->ComboBox_Category->setCurrentIndex(0);
            category = dialog->ComboBox_Category->currentText();
            if (dialog->ComboBox_Filter->count() > 0) {
                // Takes the last entry, for example index 4 of 5. The name is read from the
                // configurator, the same property that is compared on the command after OK.
                dialog->ComboBox_Filter->setCurrentIndex(dialog->ComboBox_Filter->count() - 1);
                filter = dialog->FilterConfigurator()->FilterName();
            }
        }
        QTest::mouseClick(dialog->Button_OK, Qt::LeftButton);
    };
    // Must be queued before the click, which does not return until the modal dialog has closed.
    QTimer::singleShot(0, work);
    QTest::mouseClick(pages->Button_AddFilterConfiguration, Qt::LeftButton);
    ASSERT_TRUE(visited) << "Add filter... opened no configurator";
    // Empty texts mean the lists had no entries; this is checked here, once the dialog is gone.
    ASSERT_FALSE(category.isEmpty()) << "the configurator lists no categories";
    ASSERT_FALSE(filter.isEmpty()) << "the configurator lists no filter in " << category.toStdString();
    ASSERT_EQ(pages->ListBox_FilterConfigurations->count(), 1);
    EXPECT_TRUE(pages->ListBox_FilterConfigurations->item(0)->text().contains(filter))
        << pages->ListBox_FilterConfigurations->item(0)->text().toStdString();
    EXPECT_TRUE(pages->ListBox_FilterConfigurations->item(0)->text().contains(category));

    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    c = Command();
    ASSERT_NE(c, nullptr);
    TZRL_StreamingMediaDataObject* d = c->StreamingMediaDataObject();
    ASSERT_EQ(d->FilterConfigurationCount(), 1);
    EXPECT_EQ(d->GetFilterConfiguration(0)->FilterName(), filter);
    EXPECT_EQ(d->GetFilterConfiguration(0)->CategoryName(), category);
}

TEST_F(TProgramLoadObjectMediaPagesTest, TheRebuildButtonHasTheClipsWaveformOverviewMadeAgain) {
    QString clip, error;
    TQuovantaObjectLoadObjectCommand* c = OpenClipShow(QStringLiteral("loadobjectoverview"), ClipGUID, clip, error);
    ASSERT_NE(c, nullptr) << error.toStdString();
    // The clip's sound has its overview reader.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return c->AudioGraphicDataStreamReader() != nullptr; }, 20000));
    // Counts the builds by their log message, so the wording here must match what the program
    // logs.
    const auto builds = [] { return Get_Log().count(QStringLiteral("Building AudioGraphicData[")); };
    // Gives a build already under way time to log its message, so that it is not taken for the one
    // the button starts.
    TProgramHarness::RunFor(500);
    const qsizetype before = builds();

    TForm_QuovantaObjectLoadObjectCommandEditor* editor = EditFromMenu(c);
    ASSERT_NE(editor, nullptr);
    Visit(editor, "TabSheet_streamingMEDIA_MediaFile_File");
    QPushButton* rebuild = editor->MediaPages->Button_AudioGraphicData_CreateOrRefresh;
    ASSERT_NE(rebuild, nullptr);
    // The button's state is brought up to date by the refresh, so the poll repeats it until the
    // button is enabled.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            editor->Alles_Anzeigen();
            return rebuild->isEnabled();
        },
        10000))
        << "the button stays off for a clip with sound";
    QTest::mouseClick(rebuild, Qt::LeftButton);
    // Any increase passes: with one build logged before the click, a second is enough. On failure
    // the last 2000 characters of the log are printed.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return builds() > before; }, 20000))
        << Get_Log().right(2000).toStdString();
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
}

} // namespace programloadobjectmediapages
} // namespace marlith
