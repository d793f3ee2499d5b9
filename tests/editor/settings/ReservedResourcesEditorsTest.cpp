// The editors of a project's reserved video memory: the frame's working copy
// with its total, Add, Remove and the list files; the entry editor's checks
// and its size rounding; the video assistant.

#include "editor/forms/settings/Frame_ReservedResourcesManager.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"
#include "support/BoxRecorder.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

using TFrame = TFrame_ZRL_D3D_Renderer_ReservedResourcesManager;
using TItemForm = TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor;
using TAssistantForm = TForm_ReservedResourcesManager_NewProjectSettingsDialog;

// One expected or given list entry, so that a test can write a whole list as nested braces. The
// four fields are the ones that Fill sets and Entries reads back.
struct TEntry {
    int32_t Number;
    int32_t Size;
    bool Video;
    TZRLPixelFormatType Format;
};

// Replaces the content of List instead of adding to it, since it clears first. The entries keep
// the order of the braces, which the tests rely on when they address them by index.
void Fill(TZRLReservedTextureOrSurfaceList& List, std::initializer_list<TEntry> Entries) {
    List.ClearList();
    for (const TEntry& e : Entries) {
        TZRLReservedTextureOrSurfaceListItem* item = List.NewElement();
        item->Number = e.Number;
        item->Size = e.Size;
        item->IsVideoConverter = e.Video;
        item->FormatType = e.Format;
    }
}

// Flattens the list to tuples, so that one comparison covers the count, the order and the four
// fields. The format is cast to int, which is why the expected values cast theirs too.
std::vector<std::tuple<int32_t, int32_t, bool, int>> Entries(TZRLReservedTextureOrSurfaceList& List) {
    std::vector<std::tuple<int32_t, int32_t, bool, int>> result;
    for (int32_t i = 0; i < List.GetItemCount(); ++i) {
        const TZRLReservedTextureOrSurfaceListItem* item = List.GetItem(i);
        result.emplace_back(item->Number, item->Size, item->IsVideoConverter, int(item->FormatType));
    }
    return result;
}

// Reads the number, size and type columns; the fourth column is checked apart by its prefix.
// topLevelItem gives null for a row past the end and the result is dereferenced, so Row must
// exist.
QStringList RowTexts(const QTreeWidget& Tree, int Row) {
    QStringList texts;
    for (int c = 0; c < 3; ++c)
        texts << Tree.topLevelItem(Row)->text(c);
    return texts;
}

// Runs Work on the modal window of type F as soon as it shows.
template <class F> void WhenShown(std::function<void(F&)> Work) {
    // The poll holds itself only weakly; the pending timer keeps it alive,
    // so it is freed once it has found the window.
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [self, Work] {
        // A visible window is not enough: Work clicks buttons that end the modal loop, so the poll
        // waits until that loop runs.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<F*>(w); f && f->isVisible() && f->InModalLoop()) {
                // Returns without another timer, so Work runs once. It must also leave the loop
                // here, because Work may have closed the window and the list of widgets fetched
                // above may then be out of date.
                Work(*f);
                return;
            }
        if (auto again = self.lock())
            QTimer::singleShot(10, [again] { (*again)(); });
    };
    // Queued instead of called, because the caller opens the window after this returns. Execute
    // then blocks, and its modal loop is what delivers the timer, so WhenShown has to come before
    // the call that opens the window.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

class ReservedResourcesEditorsTest : public ::testing::Test {
protected:
    // The hooks are set through a free function and outlast a test. Putting empty ones back keeps
    // the player count or texture limit of one test out of the next.
    void TearDown() override { SetReservedResourcesEditorHooks({}); }
};

TEST_F(ReservedResourcesEditorsTest, TheTotalIsShownInWholeMegabytesWithDottedThousands) {
    struct TCase {
        uint64_t Bytes;
        const char* Text;
    };
    // Bytes are cut down to whole megabytes, not rounded: 1'048'575 is one byte short of a
    // megabyte and shows 0. 1 << 30 bytes are 1024 MB, which gets the dot as "1.024".
    const TCase cases[] = {
        {0, "Total: 0 MB"},
        {1'048'575, "Total: 0 MB"},
        {1'048'576, "Total: 1 MB"},
        {1ULL << 30, "Total: 1.024 MB"},
        {5ULL << 30, "Total: 5.120 MB"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFrame::TotalText(c.Bytes), QLatin1String(c.Text)) << c.Bytes;
}

// The frame edits a copy: nothing reaches the project's list until it is
// written back, and writing back an equal list changes nothing.
TEST_F(ReservedResourcesEditorsTest, TheFrameEditsAWorkingCopyOfTheAssignedList) {
    TFrame frame;
    TZRLReservedTextureOrSurfaceList project;
    frame.SetAssigned_ReservedTextureOrSurfaceList(&project);
    EXPECT_EQ(frame.VST_List->topLevelItemCount(), 0);
    EXPECT_EQ(frame.Label_Total->text(), QStringLiteral("Total: 0 MB"));
    // Assigning a list is not an edit, so it asks for no new start of the renderer; AddClick below
    // does.
    EXPECT_FALSE(frame.FShouldReInitRenderer);

    frame.AddClick();
    // A new entry starts as number 2, size 1024, ARGB and no video. The decltype does not run
    // Entries, it just names the vector type that the braces build.
    EXPECT_EQ(Entries(frame.OwnList()), (decltype(Entries(project)){{2, 1024, false, int(pftARGB)}}));
    EXPECT_EQ(RowTexts(*frame.VST_List, 0), (QStringList{"2", "1024", "ARGB"}));
    EXPECT_TRUE(frame.VST_List->topLevelItem(0)->text(3).startsWith(QStringLiteral("VMEM: ")));
    EXPECT_TRUE(frame.FShouldReInitRenderer);
    EXPECT_EQ(project.GetItemCount(), 0);

    frame.Update_Assigned_ReservedTextureOrSurfaceList();
    EXPECT_TRUE(project.SameDataAs(&frame.OwnList()));

    // Detaching empties the page; a list assigned again is copied afresh.
    frame.SetAssigned_ReservedTextureOrSurfaceList(nullptr);
    // The page drops its own copy, while the project's list keeps the entry written back above, as
    // the next assignment shows.
    EXPECT_EQ(frame.OwnList().GetItemCount(), 0);
    EXPECT_EQ(frame.VST_List->topLevelItemCount(), 0);
    frame.SetAssigned_ReservedTextureOrSurfaceList(&project);
    EXPECT_EQ(frame.VST_List->topLevelItemCount(), 1);
    // AddClick had set this flag; after detaching and assigning it is clear again, since the copy
    // now equals the project's list.
    EXPECT_FALSE(frame.FShouldReInitRenderer);
}

TEST_F(ReservedResourcesEditorsTest, RemoveDeletesTheSelectedEntriesFromListAndTree) {
    TFrame frame;
    TZRLReservedTextureOrSurfaceList project;
    Fill(project, {{1, 256, false, pftARGB}, {2, 512, false, pftRGB}, {3, 1024, true, pftARGB}});
    frame.SetAssigned_ReservedTextureOrSurfaceList(&project);
    ASSERT_EQ(frame.VST_List->topLevelItemCount(), 3);
    // A video entry shows "Video" in the type column in place of its pixel format, although its
    // format is ARGB.
    EXPECT_EQ(RowTexts(*frame.VST_List, 2), (QStringList{"3", "1024", "Video"}));

    // Without a focused node nothing goes.
    frame.RemoveClick();
    EXPECT_EQ(frame.OwnList().GetItemCount(), 3);

    // The middle entry is taken so that a mismatch between list and tree would show: entry 3 has
    // to move from index 1 + 1 to index 1 in both.
    frame.VST_List->setCurrentItem(frame.VST_List->topLevelItem(1));
    frame.RemoveClick();
    EXPECT_EQ(Entries(frame.OwnList()),
              (decltype(Entries(project)){{1, 256, false, int(pftARGB)}, {3, 1024, true, int(pftARGB)}}));
    ASSERT_EQ(frame.VST_List->topLevelItemCount(), 2);
    EXPECT_EQ(RowTexts(*frame.VST_List, 0), (QStringList{"1", "256", "ARGB"}));
    EXPECT_EQ(RowTexts(*frame.VST_List, 1), (QStringList{"3", "1024", "Video"}));
    EXPECT_TRUE(frame.FShouldReInitRenderer);
}

// A saved list loads equal; a file that cannot be read leaves the working
// copy as it was.
TEST_F(ReservedResourcesEditorsTest, AListFileSavedLoadsEqual) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("video.KTR_ReservedResourcesList"));
    TFrame frame;
    TZRLReservedTextureOrSurfaceList project;
    Fill(project, {{1, 2048, true, pftARGB}, {4, 512, false, pftRGB}, {2, 256, false, pftBumpLuminance}});
    frame.SetAssigned_ReservedTextureOrSurfaceList(&project);
    ASSERT_TRUE(frame.SaveList(file));

    // This frame has no list assigned. Loading fills the working copy by itself, and it counts as
    // an edit, so the flag for the renderer is set below.
    TFrame other;
    ASSERT_TRUE(other.LoadList(file));
    EXPECT_TRUE(other.OwnList().SameDataAs(&project));
    EXPECT_EQ(other.VST_List->topLevelItemCount(), 3);
    EXPECT_TRUE(other.FShouldReInitRenderer);

    // Told, whether the file is missing or a folder stands in its place.
    for (const QString& unreadable : {dir.filePath(QStringLiteral("missing.KTR_ReservedResourcesList")), dir.path()}) {
        SCOPED_TRACE(unreadable.toStdString());
        // Made anew for each path, so Captions holds the boxes of this load alone and the
        // comparison also proves that there was exactly one.
        test::TBoxRecorder boxes;
        EXPECT_FALSE(other.LoadList(unreadable));
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Loading failed")});
        EXPECT_TRUE(other.OwnList().SameDataAs(&project));
    }
}

TEST_F(ReservedResourcesEditorsTest, TheEntryEditorChecksNumberAndSizeTogetherAndRoundsTheSizeUp) {
    struct TCase {
        const char* Number;
        const char* Size;
        // Upper limit for the rounded size; 0 means that no limit is known. With 2048 the input
        // 3000 first rounds to 4096 and is then held at 2048.
        int32_t MaxTexture;
        bool Ok;
        int32_t WantNumber, WantSize;
        const char* ErrorStart;
    };
    // Sizes go up to the next power of two: 1000 gives 1024, 1024 stays, 1025 gives 2048, and 1
    // gives 2. Blanks around a value are accepted. A size of 0 or 40000 is refused even without a
    // texture limit, while the number 0 is valid.
    const TCase cases[] = {
        {"2", "3000", 0, true, 2, 4096, ""},
        {"2", "3000", 2048, true, 2, 2048, ""},
        {"1", "1000", 0, true, 1, 1024, ""},
        {"1", "1024", 0, true, 1, 1024, ""},
        {"1", "1025", 0, true, 1, 2048, ""},
        {"0", "1", 0, true, 0, 2, ""},
        {" 5 ", " 512 ", 0, true, 5, 512, ""},
        {"7", "abc", 0, false, 0, 0, "Size"},
        {"7", "0", 0, false, 0, 0, "Size"},
        {"7", "40000", 0, false, 0, 0, "Size"},
        {"x", "1024", 0, false, 0, 0, "Number"},
        {"-1", "1024", 0, false, 0, 0, "Number"},
    };
    for (const TCase& c : cases) {
        // -5 is no result that a case expects, so finding it again after a refusal proves that
        // neither output was written, not even the one whose text was valid.
        int32_t number = -5, size = -5;
        QString error;
        EXPECT_EQ(TItemForm::ParseValues(QLatin1String(c.Number), QLatin1String(c.Size), c.MaxTexture, number,
                                         size, error),
                  c.Ok)
            << c.Number << " / " << c.Size;
        if (c.Ok) {
            EXPECT_EQ(number, c.WantNumber) << c.Size;
            EXPECT_EQ(size, c.WantSize) << c.Size;
        } else {
            // The message begins with the name of the faulty field, which tells a wrong number
            // from a wrong size.
            EXPECT_TRUE(error.startsWith(QLatin1String(c.ErrorStart))) << error.toStdString();
            EXPECT_EQ(number, -5);
            EXPECT_EQ(size, -5);
        }
    }
}

// "OK" with a size that is no number keeps the window open and stores
// nothing, not even the valid number; a valid size is rounded and the type
// chosen is kept.
TEST_F(ReservedResourcesEditorsTest, TheEntryEditorStoresNothingWhileAValueIsFaulty) {
    TZRLReservedTextureOrSurfaceList list;
    Fill(list, {{2, 1024, false, pftARGB}});
    // Execute edits this entry in place. Both runs below use it, so the second starts from the 2
    // and 1024 that the first had to leave alone.
    TZRLReservedTextureOrSurfaceListItem* entry = list.GetItem(0);
    bool sawError = false;
    WhenShown<TItemForm>([&](TItemForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit resource properties"));
        EXPECT_EQ(f.ComboBox_Type->currentText(), QStringLiteral("ARGB"));
        f.Edit_Number->setText(QStringLiteral("7"));
        f.ComboBox_Size->setEditText(QStringLiteral("big"));
        f.Button_OK->click();
        // Taken inside the callback, because after Execute has returned the loop is over.
        // isVisibleTo asks whether the label is shown relative to the form.
        sawError = f.InModalLoop() && f.Label_Error->isVisibleTo(&f);
        // The refused OK left the modal loop running; without this click Execute would not return.
        // Cancel is also what makes it return false.
        f.Button_Cancel->click();
    });
    EXPECT_FALSE(ZRL_D3D_Renderer_ReservedResources_ItemEditor().Execute(entry));
    EXPECT_TRUE(sawError);
    EXPECT_EQ(entry->Number, 2);
    EXPECT_EQ(entry->Size, 1024);

    // The second hook gives the largest texture size. 16384 lies above the rounded value, so 3000
    // becomes 4096 without being cut.
    SetReservedResourcesEditorHooks({nullptr, [] { return 16384; }});
    WhenShown<TItemForm>([](TItemForm& f) {
        f.Edit_Number->setText(QStringLiteral("3"));
        f.ComboBox_Size->setEditText(QStringLiteral("3000"));
        f.ComboBox_Type->setCurrentIndex(f.ComboBox_Type->findText(QStringLiteral("Video")));
        f.Button_OK->click();
    });
    EXPECT_TRUE(ZRL_D3D_Renderer_ReservedResources_ItemEditor().Execute(entry));
    EXPECT_EQ(entry->Number, 3);
    EXPECT_EQ(entry->Size, 4096);
    EXPECT_TRUE(entry->IsVideoConverter);
    // With no entry to edit, Execute fails without a window. No callback is waiting here that
    // could close one.
    EXPECT_FALSE(ZRL_D3D_Renderer_ReservedResources_ItemEditor().Execute(nullptr));
}

TEST_F(ReservedResourcesEditorsTest, TheAssistantReservesAVideoAndATextureEntryPerResolution) {
    TZRLReservedTextureOrSurfaceList list;
    Fill(list, {{9, 256, false, pftRGB}});
    // The counts are for high, standard and low resolution. Each count above zero gives a video
    // entry and a texture entry with the count as their number, so 1, 0, 2 makes four entries and
    // none for standard. The old entry 9 is replaced.
    TReservedResourcesManager_NewProjectSettingsDialog::FillForVideos(list, 1, 0, 2);
    EXPECT_EQ(Entries(list), (decltype(Entries(list)){{1, 2048, true, int(pftARGB)},
                                                     {1, 2048, false, int(pftARGB)},
                                                     {2, 512, true, int(pftARGB)},
                                                     {2, 512, false, int(pftARGB)}}));
    // Three zeros still clear the list, they do not leave it as it was.
    TReservedResourcesManager_NewProjectSettingsDialog::FillForVideos(list, 0, 0, 0);
    EXPECT_EQ(list.GetItemCount(), 0);
}

// Without video players the assistant shows nothing and changes nothing;
// with them, "OK" refills the frame's list from the three numbers, each
// limited to its range.
TEST_F(ReservedResourcesEditorsTest, TheAssistantButtonNeedsVideoPlayers) {
    TFrame frame;
    TZRLReservedTextureOrSurfaceList project;
    Fill(project, {{1, 256, false, pftARGB}});
    frame.SetAssigned_ReservedTextureOrSurfaceList(&project);
    frame.AssistentClick();
    EXPECT_TRUE(frame.OwnList().SameDataAs(&project));
    EXPECT_FALSE(frame.FShouldReInitRenderer);

    // The first hook gives the number of video players; any count above zero would do to open the
    // window. The texture limit stays unset.
    SetReservedResourcesEditorHooks({[] { return 2; }, nullptr});
    WhenShown<TAssistantForm>([](TAssistantForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Reserve resources for VIDEO"));
        f.Edit_High->setText(QStringLiteral("9"));
        f.Edit_Standard->setText(QStringLiteral("0"));
        f.Edit_Low->setText(QStringLiteral("2"));
        f.Button_OK->click();
    });
    frame.AssistentClick();
    // The 9 typed for high resolution is held at 3, the 0 drops the standard entries and the 2 is
    // taken as it is. The entry of size 256 is gone.
    EXPECT_EQ(Entries(frame.OwnList()), (decltype(Entries(project)){{3, 2048, true, int(pftARGB)},
                                                                    {3, 2048, false, int(pftARGB)},
                                                                    {2, 512, true, int(pftARGB)},
                                                                    {2, 512, false, int(pftARGB)}}));
    EXPECT_EQ(frame.VST_List->topLevelItemCount(), 4);
    EXPECT_TRUE(frame.FShouldReInitRenderer);
}

} // namespace
