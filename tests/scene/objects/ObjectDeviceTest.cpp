// The object device on a real GL device: it takes the load command in force
// at the play position, hands the command's images from the program's
// image cache to its drawer, decides whether the object is drawn, and keeps
// its web entry; the image cache shares and frees those images.

#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "../../render/RenderTestSupport.h"
#include "core/Global_StartupManager.h"
#include "core/SearchPath_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "support/MediaClips.h"
#include "support/WallClock.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "platform/gst/GstPlatform.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"

#include <QFileInfo>
#include <algorithm>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <future>
#include <thread>
#include <utility>

using namespace marlith;
using namespace marlith::test;

namespace objectdevicetest {

// Positions and durations in these tests are 64-bit counts of 100 ns ticks, so one second is
// 10,000,000 of them. Adding 1 to a position is the smallest step there is, which the boundary
// cases below use.
constexpr int64_t Second = 10000000;

// The program's start-up flag off for the scope (the web entry and the
// cache's scan wait for the program to run).
class TProgramRunning {
public:
    // The exchange turns the flag off and returns its former value in one step. The destructor
    // writes that value back, so a test leaves the flag as it found it even when an assertion
    // returns early.
    TProgramRunning() : FBefore(ApplicationInactive.exchange(false)) {}
    ~TProgramRunning() { ApplicationInactive.store(FBefore); }

private:
    bool FBefore;
};

// Builds the chain a frame needs: GL device, renderer, image cache, command hooks and three object
// devices. The tests play the program's threads by hand. Load() puts a command into the lists and
// takes its images, Frame() is one pass of the render thread, and Loader() is the loader's turn. A
// picture therefore takes a frame, a loader turn and another frame before it is drawn.
class ObjectDeviceTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        // The renderer is built without its own start-up. The GL device is handed over, the
        // initialised flag is set directly and the release thread is started here, so TearDown has
        // to undo these steps itself.
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        Renderer->SetRenderDevice(Device);
        Renderer->FRenderer_Initialized = true;
        Renderer->FD3DResoureReleaseManagerThread->Start();
        ASSERT_TRUE(Initialize_GlobalImageDateiManager());
        // An address is turned into a device with a range check first, because relative links can
        // leave 0..299. Inside the range the answer is still null for an address that was given no
        // device.
        Hooks = std::make_unique<TQuovantaObjectDeviceHooks>(
            [this](int32_t Address) { return Address >= 0 && Address < 300 ? Devices[size_t(Address)].get() : nullptr; },
            [this] { return Renderer.get(); });
        SetQuovantaCommandHooks(Hooks.get());
        // 10 and 12 lie two apart for the link of -2, and 298 lies near the end of the range so
        // that a link of 5 leaves it. The other slots stay null.
        for (int32_t a : {10, 12, 298}) {
            // The device is given a pointer into this array, so the array has to outlive the
            // devices. TearDown resets them, and the member order (Settings before Devices) gives
            // the same result.
            auto& settings = Settings[size_t(a)];
            settings.Enabled = true;
            Devices[size_t(a)] = std::make_unique<TQuovanta_ObjectDevice>(a, &settings, nullptr, &DevicePrepared,
                                                                          nullptr);
            TQuovanta_ObjectDevice& d = *Devices[size_t(a)];
            d.AttachRenderer(Renderer.get());
            TQuovanta_ObjectDevice::TEnvironment environment;
            // The manager is looked up at the moment of the call, not stored. After a test or
            // TearDown has reset it, the device gets null instead of a stale pointer.
            environment.CommandListManager = [this] { return Manager.get(); };
            environment.ObjectDevice = [this](int32_t Address) {
                return Address >= 0 && Address < 300 ? Devices[size_t(Address)].get() : nullptr;
            };
            // Heads below VisibleHeads count as visible. With the starting value 1 that is head 0,
            // so a list of {2, 3} fails. With VisibleHeads at 3 the same list passes because 2 <
            // 3.
            environment.IsAVisibleHeadInList = [this](const std::vector<int32_t>& Heads) {
                for (int32_t h : Heads)
                    if (h < VisibleHeads)
                        return true;
                return false;
            };
            environment.WebCommandsChanged = [this] { ++WebChanges; };
            d.SetEnvironment(std::move(environment));
            d.SetEnabled(true);
        }
    }
    // Tears down against the order of use: commands, command hooks, devices, image cache,
    // renderer. Commands and devices both hold references to cached images, so the cache may go
    // only after them.
    void TearDown() override {
        // The commands go first: they give their images back to the cache.
        Manager.reset();
        // The hooks' lambdas read the Devices array, so they are unregistered before the devices
        // are destroyed.
        SetQuovantaCommandHooks(nullptr);
        for (auto& d : Devices)
            d.reset();
        Finalize_GlobalImageDateiManager();
        // TearDown also runs when an assertion stopped SetUp part way, so the renderer may not
        // exist yet.
        if (Renderer) {
            // Destroying devices and images can leave GL resources queued for the release thread.
            // The wait, limited to 5000, lets it finish before the renderer it belongs to is
            // destroyed.
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        SetRendererHostHooks({});
        Cache.reset();
        TModelTest::TearDown();
        RegisterCommandClasses();
    }

    // Writes a plain opaque PNG and returns its full path. Name may contain a subdirectory, but
    // that has to exist already, since saving creates none. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    QString Picture(int W, int H, const QString& Name) {
        QImage img(W, H, QImage::Format_ARGB32);
        img.fill(qRgba(200, 100, 50, 255));
        const QString path = Dir.path() + QLatin1Char('/') + Name;
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    // A load command showing File from Start for Dauer with Preload.
    TQuovantaObjectLoadObjectCommand* Load(int32_t Address, int64_t Start, int64_t Dauer, const QString& File,
                                           int64_t Preload = 0) {
        auto* c = Add<TQuovantaObjectLoadObjectCommand>(Start, Dauer, Address);
        TQuovantaLoadObjectSettings& s = c->EditSettings();
        s.ImageData[0].ImageInfos.RGBFileName = File;
        // The index is a power of two: 8 gives 2^8 = 256, the same as the maximum size set below.
        s.ImageData[0].ImageTextureSize_Index = 8;
        s.MaxImageWidth = s.MaxImageHeight = 256;
        c->SetPreloadTime(Preload);
        // Add() has already placed the command, and the preload set afterwards changes how long it
        // is in force. The lists are therefore updated, the positions recalculated and the lists
        // updated again before Reload() takes the images from the cache.
        Manager->UpdateLists(true, true);
        Manager->ForceRecalcAllCommandPositions();
        Manager->UpdateLists(true, true);
        c->Reload(false, false);
        return c;
    }
    TQuovanta_ObjectDevice& Dev(int32_t Address) { return *Devices[size_t(Address)]; }
    // Asks the drawer on each call, because the screen image can change: for a permanent object it
    // is the keeper's image, otherwise the device's own. A reference kept across frames may name
    // the earlier one.
    TZRL_D3D_Image& Screen(int32_t Address) { return *Dev(Address).QuovantaDrawer()->ScreenImage(); }
    // One frame of the device at Position.
    bool Frame(int32_t Address, int64_t Position) {
        // BeginFrame() opens a new frame. Without it Update_Object() would repeat the answer it
        // gave before in the same frame and ignore the new Position.
        Dev(Address).BeginFrame();
        return Dev(Address).Update_Object(Position);
    }
    // The object loader's turn: loads or unloads what was handed over.
    void Loader(int32_t Address) {
        TZRL_D3D_Image& image = Screen(Address);
        // With nothing handed over for loading or unloading, no thread is started, so an extra
        // call does no harm.
        if (!image.NeedsToLoadObject())
            return;
        // A GL context is current per thread, so the loader makes one of its own, as a real
        // loading thread would. An ASSERT inside the lambda ends just the lambda. The join below
        // is still reached, and the test can look at the result right after Loader() returns.
        std::thread loader([&] {
            gl::TContextHandle context;
            ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
            ASSERT_EQ(Device->MakeCurrent(context), D3D_OK);
            image.LoadObject();
            // The GL work has to be complete before the context is given up, because the test's
            // own thread uses the textures next. The context is also taken off the thread before
            // it is released.
            Device->Finish();
            Device->MakeCurrent({});
            Device->ReleaseContext(context);
        });
        loader.join();
    }
    int32_t CachedImages() const { return GlobalImageDateiManager()->ImageDateiCount(); }

    // Declared first and so destroyed last of these members: the pictures and the cache directory
    // inside it remain on disk until the objects that use them are gone.
    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    TWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    std::array<TDevice_CustomSettings, 300> Settings{};
    std::atomic<int32_t> DevicePrepared{0};
    // Indexed by address, with a null entry wherever SetUp made no device. Dev() and Screen()
    // dereference without a check, so they may be called with 10, 12 and 298 only.
    std::array<std::unique_ptr<TQuovanta_ObjectDevice>, 300> Devices;
    std::unique_ptr<TQuovantaObjectDeviceHooks> Hooks;
    // The number of heads the environment treats as visible, counted from head 0. A test changes
    // it to make a command's head list match or fail.
    int32_t VisibleHeads = 1;
    int WebChanges = 0;
};

} // namespace objectdevicetest

using namespace objectdevicetest;

// The command covers 20 s to 30 s with a preload of 2 s, so it stays in force up to 32 s. Both
// ends belong to their range: it is still drawn at exactly 30 s and still in force at exactly 32
// s, and one tick later it is gone.
TEST_F(ObjectDeviceTest, ACommandIsLoadedThroughItsPreloadButDrawnOnlyInsideIt) {
    auto* c = Load(12, 20 * Second, 10 * Second, Picture(300, 200, QStringLiteral("a.png")), 2 * Second);
    ASSERT_EQ(c->PreloadTime(), 2 * Second);
    ASSERT_NE(c->Image(0), nullptr);

    // The first frame hands the picture over; it is drawn once loaded.
    EXPECT_FALSE(Frame(12, 25 * Second));
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), c);
    // The device has to hold the same cache image as the command, not an equal second one, so the
    // pointers are compared.
    ASSERT_EQ(Dev(12).Actual_ImageValues().Image[0], c->Image(0)->Image());
    // 300 / 200 = 1.5. The ratio has to come from the picture itself: the 256 x 256 limits of the
    // command would give 1.0.
    EXPECT_NEAR(Dev(12).Actual_ImageValues().ImageAspectRatio[0], 1.5f, 0.01f);
    Loader(12);
    ASSERT_TRUE(Screen(12).ObjectLoaded());
    struct Case {
        int64_t Position;
        bool InForce, Drawn;
    };
    // The cases run in order on one device, because each frame starts from the state the one
    // before left. The last case is the frame that empties the image, which is checked after the
    // loop.
    for (const Case& k : std::vector<Case>{{25 * Second, true, true},
                                           {30 * Second, true, true},
                                           {31 * Second, true, false},
                                           {32 * Second, true, false},
                                           {32 * Second + 1, false, false}}) {
        EXPECT_EQ(Frame(12, k.Position), k.Drawn) << k.Position;
        EXPECT_EQ(Dev(12).Actual_LoadObjectCommand() == c, k.InForce) << k.Position;
    }
    // Past the preload the image is emptied.
    EXPECT_FALSE(Screen(12).Has_AssignedData());
}

// Reads the sizes off the properties under which the cache stored each image. 256 + 2 border
// pixels = 258 for the unbordered picture, index 7 gives 2^7 = 128 for the mask, and an explicit
// mask size of 64 wins over that index.
TEST_F(ObjectDeviceTest, ReloadAsksTheCacheForTheSlotsSizes) {
    const QString file = Picture(300, 200, QStringLiteral("sizes.png"));
    struct Case {
        const char* What;
        bool Bordered;
        int32_t MaskSizeX, MaskSizeIndex;
        uint32_t ImageWidth, MaskWidth;
    };
    for (const Case& k : std::vector<Case>{
             // An unbordered picture gets a border of one pixel a side.
             {"unbordered", false, 0, 7, 258, 128},
             {"bordered", true, 0, 7, 256, 128},
             {"mask of its own size", true, 64, 7, 256, 64},
         }) {
        auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
        TQuovantaLoadObjectSettings& s = c->EditSettings();
        s.MaxImageWidth = s.MaxImageHeight = 256;
        s.ImageData[0].ImageInfos.RGBFileName = file;
        s.ImageData[0].ImageBordered = k.Bordered;
        s.ImageData[1].ImageInfos.RGBFileName = file;
        // Size 0 means that no explicit size is set, so the index on the next line decides.
        s.ImageData[1].ImageTextureSizeX = s.ImageData[1].ImageTextureSizeY = k.MaskSizeX;
        s.ImageData[1].ImageTextureSize_Index = k.MaskSizeIndex;
        // Reload() alone asks the cache. No frame is run here, so no device takes a reference and
        // the command is the sole user of its images.
        c->Reload(false, false);
        ASSERT_NE(c->Image(0), nullptr) << k.What;
        ASSERT_NE(c->Image(1), nullptr) << k.What;
        EXPECT_EQ(c->Image(0)->Image()->Properties().MaxWidth, k.ImageWidth) << k.What;
        EXPECT_EQ(c->Image(0)->Image()->Properties().MaxHeight, k.ImageWidth) << k.What;
        EXPECT_EQ(c->Image(1)->Image()->Properties().MaxWidth, k.MaskWidth) << k.What;
        EXPECT_TRUE(c->Image(1)->Image()->Properties().StretchToExtends) << k.What;
        // Deleting the command inside the loop gives its images back before the next case asks for
        // the same file. A reference kept by mistake would show in the count of 0 at the end.
        delete c;
    }
    // Every command gave its images back.
    EXPECT_EQ(CachedImages(), 0);
}

TEST_F(ObjectDeviceTest, ASecondCallInAFrameAndAnAllZeroColour) {
    Load(12, 0, 10 * Second, Picture(64, 64, QStringLiteral("b.png")));
    Frame(12, Second);
    Loader(12);
    EXPECT_TRUE(Frame(12, Second));
    // The same frame again: the first answer, without running.
    Dev(12).Status.S.AmbientColor = {0.0f, 0.0f, 0.0f, 0.0f};
    // No BeginFrame() came in between, so the stored true is returned although the status colour
    // was just set to all 0.
    EXPECT_TRUE(Dev(12).Update_Object(Second));
    // A new frame: loaded, but its colour and alpha commands give all 0.
    auto* colour = Add<TQuovantaObjectFadeColorRGBCommand>(0, 0, 12);
    auto* alpha = Add<TQuovantaObjectFadeColorACommand>(0, 0, 12);
    for (int32_t i = 0; i < 3; ++i)
        colour->SetValue(i, 0.0f);
    alpha->SetValue(0, 0.0f);
    // The two commands were added after Load() updated the lists. The device finds them once the
    // lists are updated again.
    Manager->UpdateLists(true, true);
    EXPECT_FALSE(Frame(12, Second));
    // Alpha 0.5 with red, green and blue still 0 is enough to draw the object again. It is left
    // out only when all four values are 0, as a black object can still cover what lies behind it.
    alpha->SetValue(0, 0.5f);
    EXPECT_TRUE(Frame(12, Second));
}

TEST_F(ObjectDeviceTest, ACommandForInvisibleHeadsIsNotInForce) {
    auto* c = Load(12, 0, 10 * Second, Picture(64, 64, QStringLiteral("c.png")));
    // The visible head is 0, so neither 2 nor 3 matches and the command is held back.
    c->EditSettings().LoadOnHeadsList = {2, 3};
    EXPECT_FALSE(Frame(12, Second));
    // The device keeps two answers: the command found at the position, whatever its heads, and the
    // command in force after the head filter. A refused command shows up in the first and leaves
    // the second null.
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand_AtLocator(), c);
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), nullptr);
    EXPECT_FALSE(Screen(12).Has_AssignedData());
    // The filter is not run again while the position stays in the command
    // unless the device is asked to update.
    VisibleHeads = 3;
    Frame(12, 2 * Second);
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), nullptr);
    // This is how a change that the position does not reveal, such as another set of visible
    // heads, reaches the device: the next frame runs the filter again and finds 2 < 3.
    Dev(12).NeedsUpdate_Object.store(true);
    Frame(12, 2 * Second);
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), c);
    EXPECT_TRUE(Screen(12).Has_AssignedData());
}

TEST_F(ObjectDeviceTest, AnotherObjectsImageIsShownOnceLoadedAndALinkOutsideTheAddressesIsTheOwnImage) {
    const QString file = Picture(64, 32, QStringLiteral("d.png"));
    Load(10, 0, 10 * Second, file);
    auto* viewer = Load(12, 0, 10 * Second, file);
    // The link counts from the object's own address: 12 - 2 = 10.
    viewer->SetIndexObjectToDraw(-2);
    // Load() had already taken the picture for this command. The reload after setting the link
    // gives it back, so Image(0) is null from here on.
    viewer->Reload(false, false);
    // A second view holds no images of its own.
    EXPECT_EQ(viewer->Image(0), nullptr);
    // Object 10 is not loaded yet: the viewer stays empty and retries.
    EXPECT_FALSE(Frame(12, Second));
    EXPECT_EQ(Dev(12).Actual_IndexObjectToDraw_Ist(), 10);
    EXPECT_FALSE(Screen(12).Has_AssignedData());
    // The flag stays set while the linked image is missing. Without it the viewer would not look
    // again, since its position stays inside the same command.
    EXPECT_TRUE(Dev(12).NeedsUpdate_Object.load());
    Frame(10, Second);
    Loader(10);
    EXPECT_TRUE(Frame(10, Second));
    Frame(12, Second);
    // The viewer draws from the other device's image itself, by pointer, and has no copy of its
    // own.
    EXPECT_EQ(Dev(12).Actual_ImageValues().ImageToDraw, &Screen(10));
    EXPECT_TRUE(Screen(12).Has_AssignedData());

    // 298 + 5 lies outside 0..299: the object shows its own picture.
    auto* edge = Load(298, 0, 10 * Second, file);
    edge->SetIndexObjectToDraw(5);
    edge->Reload(false, false);
    Frame(298, Second);
    EXPECT_EQ(Dev(298).Actual_IndexObjectToDraw_Ist(), 298);
    // Null means that there is no foreign image to draw. The link was resolved to the object's own
    // address, so 298 is drawn from its own picture.
    EXPECT_EQ(Dev(298).Actual_ImageValues().ImageToDraw, nullptr);
}

TEST_F(ObjectDeviceTest, TheWebEntryChangesOncePerChange) {
    // Needed before the first frame, since no web entry is kept while the start-up flag is on.
    TProgramRunning running;
    auto* c = Load(12, 0, 10 * Second, Picture(64, 64, QStringLiteral("e.png")));
    c->SetComment(QStringLiteral("Backdrop"));
    Frame(12, Second);
    Frame(12, 2 * Second);
    Frame(12, 3 * Second);
    // Three frames inside one command give a single notification: the device reports when the
    // entry differs from the last one, not once per frame.
    EXPECT_EQ(WebChanges, 1);
    bool inList = false;
    QString id, type, commands, comment;
    // The arguments go both ways. The device compares them with its entry, returns true and
    // overwrites them if something differs, and returns false if the caller is up to date.
    // Starting from empty values therefore has to report a change.
    EXPECT_TRUE(Dev(12).KTR_WEB_Server_GetData(inList, id, type, commands, comment));
    EXPECT_TRUE(inList);
    EXPECT_EQ(id, QStringLiteral("D[12]"));
    EXPECT_EQ(type, QStringLiteral("[Image]"));
    EXPECT_EQ(comment, QStringLiteral("Backdrop"));
    // Asked again with what it answered: nothing new.
    EXPECT_FALSE(Dev(12).KTR_WEB_Server_GetData(inList, id, type, commands, comment));
    // Outside the command the entry is unlisted, once.
    Frame(12, 20 * Second);
    Frame(12, 21 * Second);
    // Leaving the command is the second change. The second frame outside it adds nothing.
    EXPECT_EQ(WebChanges, 2);
    // The variables still hold the listed entry, so this call sees a difference. The id is kept so
    // that a client can tell which entry to take off, while the type is emptied.
    EXPECT_TRUE(Dev(12).KTR_WEB_Server_GetData(inList, id, type, commands, comment));
    EXPECT_FALSE(inList);
    EXPECT_EQ(id, QStringLiteral("D[12]"));
    EXPECT_TRUE(type.isEmpty());
}

TEST_F(ObjectDeviceTest, ADeletedCommandReleasesItsImagesOnceTheLoaderLetGo) {
    const QString file = Picture(64, 64, QStringLiteral("f.png"));
    auto* c = Load(12, 0, 10 * Second, file);
    auto* twin = Load(12, 20 * Second, 10 * Second, file);
    // Equal properties: one shared image.
    ASSERT_EQ(CachedImages(), 1);
    EXPECT_EQ(c->Image(0), twin->Image(0));
    Frame(12, Second);
    Loader(12);
    ASSERT_TRUE(Screen(12).ObjectLoaded());
    // A bare pointer that takes no reference. It may be used only while somebody else still holds
    // one.
    TImageDatei* image = c->Image(0);
    // The three references are those of the two commands and of the device that shows the image.
    // They go one at a time below: 2 after the first deletion, 1 after the second, and the cache
    // entry itself once the device lets go.
    EXPECT_EQ(image->ReferenceCount(), 3);

    // The deletion frees the command when its access ends: only the image
    // is looked at after it.
    c->DeleteCommand();
    EXPECT_EQ(image->ReferenceCount(), 2);
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), nullptr);
    EXPECT_FALSE(Screen(12).Has_AssignedData());
    twin->DeleteCommand();
    // The loader still holds the picture's textures: the device's own
    // reference keeps the image until it has unloaded.
    ASSERT_EQ(CachedImages(), 1);
    EXPECT_EQ(image->ReferenceCount(), 1);
    // The deletion emptied the screen image, so this turn unloads it instead of loading.
    Loader(12);
    EXPECT_FALSE(Screen(12).ObjectLoaded());
    // After the unload the device can give back its last reference, which frees the image. From
    // here on the pointer above is no longer valid and only the cache's count is read.
    Dev(12).ReleaseFinishedImages();
    EXPECT_EQ(CachedImages(), 0);
}

// The frame resets a device (its address left the show's used ones) while
// the loader prepares the device's loaded image from the device's status:
// the status changes only inside the drawer's access area, where the loader
// reads it, and the reset record is what the device shows afterwards.
TEST_F(ObjectDeviceTest, AResetBesideTheLoadersPreparationWritesTheStatusInsideTheAccessArea) {
    Load(12, 0, 10 * Second, Picture(64, 64, QStringLiteral("race.png")));
    auto* alpha = Add<TQuovantaObjectFadeColorACommand>(0, 0, 12);
    // Half alpha marks the status before the reset. The reset status has alpha 1.0, so the two can
    // be told apart at the end.
    alpha->SetValue(0, 0.5f);
    Manager->UpdateLists(true, true);
    Frame(12, Second);
    Loader(12);
    ASSERT_TRUE(Frame(12, Second));
    ASSERT_FLOAT_EQ(Dev(12).Status.S.AmbientColor.a, 0.5f);
    TZRL_D3D_Image& image = Screen(12);
    ASSERT_TRUE(image.ObjectLoaded());

    // The frame resets for as long as the loader prepares.
    std::atomic<bool> started{false}, prepared{false};
    // Two hundred preparations keep the loader's side busy long enough to overlap with many
    // resets. A status written outside the access area would be a data race between these two
    // threads.
    std::thread loader([&] {
        started.store(true);
        for (int i = 0; i < 200; ++i)
            image.PrepareDrawing(false);
        prepared.store(true);
    });
    // Resetting starts once the other thread is running. Otherwise the resets could be over before
    // the first preparation.
    while (!started.load())
        std::this_thread::yield();
    // The body runs at least once even if the loader has already finished, so the checks below
    // always see a device that was reset.
    do
        Dev(12).Reset_Actuals(false);
    while (!prepared.load());
    loader.join();

    // The reset changes the status and forgets the command, but the loaded picture stays and is
    // still prepared for drawing.
    EXPECT_TRUE(image.ObjectLoaded());
    EXPECT_TRUE(image.FPreparedForDrawing.load());
    const TQuovanta_ObjectDeviceStatus shown = Dev(12).PublishedStatus();
    EXPECT_FLOAT_EQ(shown.AmbientColor.a, 1.0f);
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), nullptr);
}

// The frame lets a device go (its address has no commands any more) while
// a load holds the drawer's access area: the let-go is refused at once and
// leaves the device as it was; once the area is free the device forgets its
// command, empties its image and gives the image back after the loader's
// unload.
TEST_F(ObjectDeviceTest, LettingGoIsRefusedWhileALoadHoldsTheAreaAndMadeOnceItIsFree) {
    auto* c = Load(12, 0, 10 * Second, Picture(64, 64, QStringLiteral("letgo.png")));
    Frame(12, Second);
    Loader(12);
    ASSERT_TRUE(Screen(12).ObjectLoaded());
    TImageDatei* image = c->Image(0);
    // One reference of the command and one of the device. The refused attempt must leave both, and
    // the later one gives back the device's.
    ASSERT_EQ(image->ReferenceCount(), 2);

    std::promise<void> release;
    std::atomic<bool> held{false};
    TZRL_Object_Drawer* drawer = Dev(12).QuovantaDrawer();
    // The area is held by a thread of its own, which stands in for a long load. It keeps the area
    // until the promise is fulfilled, so the test decides how long the refusal has to last.
    std::thread holder([&, done = release.get_future()] {
        held.store(drawer->ObjectAccessArea_Enter(ZRL_WaitInfinite));
        done.wait();
        if (held.load())
            drawer->ObjectAccessArea_Leave();
    });
    // Releases the holder and joins it, at most once however often it is called: a second
    // set_value would throw, which the exchange prevents. The destructor repeats the call so that
    // a failed assertion does not leave a joinable thread behind, whose destruction would end the
    // process.
    struct TLetGo {
        std::promise<void>& Release;
        std::thread& Holder;
        bool Released = false;
        void operator()() {
            if (!std::exchange(Released, true))
                Release.set_value();
            if (Holder.joinable())
                Holder.join();
        }
        ~TLetGo() { (*this)(); }
    } letGo{release, holder};
    // The attempt below means something only when the area is really taken, so the test waits for
    // the holder's report.
    while (!held.load())
        std::this_thread::yield();

    // A let-go that waited would only return once the holder lets go.
    auto tried = std::async(std::launch::async, [&] { return Dev(12).TryLetCommandsGo(); });
    // The attempt runs on another thread so that waiting can be told from refusing: ten seconds is
    // far more than an immediate refusal needs.
    ASSERT_EQ(tried.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the let-go waited for the held area";
    EXPECT_FALSE(tried.get());
    // A refusal must not do half the work: command, assigned data and reference count are the same
    // as before.
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), c);
    EXPECT_TRUE(Screen(12).Has_AssignedData());
    EXPECT_EQ(image->ReferenceCount(), 2);

    letGo();
    EXPECT_TRUE(Dev(12).TryLetCommandsGo());
    EXPECT_EQ(Dev(12).Actual_LoadObjectCommand(), nullptr);
    EXPECT_FALSE(Screen(12).Has_AssignedData());
    // The loader still holds the picture's textures until it has unloaded.
    Dev(12).ReleaseFinishedImages();
    // Called before the unload, ReleaseFinishedImages() gives nothing back, so the count stays at
    // 2. After the loader's turn the same call drops the device's reference and the command's
    // remains.
    EXPECT_EQ(image->ReferenceCount(), 2);
    Loader(12);
    EXPECT_FALSE(Screen(12).ObjectLoaded());
    Dev(12).ReleaseFinishedImages();
    EXPECT_EQ(image->ReferenceCount(), 1);
    // Nothing left to let go.
    EXPECT_TRUE(Dev(12).TryLetCommandsGo());
}

// A command freed with its clip: the mixer's reader that followed the
// clip's description hears of it before the description goes (a reader's
// thread compares against it on every update).
std::vector<const TZRL_StreamingMediaDataObject*> ReleasedDescriptions;

TEST_F(ObjectDeviceTest, AFreedCommandAnnouncesItsClipsDescriptionFirst) {
    // The lambda captures nothing and collects into the list above, which outlives the test body.
    // The handler is unset again below so that later tests do not add to the list.
    SetStreamingMediaDataReleasedHandler(
        [](const TZRL_StreamingMediaDataObject* Data) { ReleasedDescriptions.push_back(Data); });
    auto* c = Load(12, 0, 10 * Second, Picture(16, 16, QStringLiteral("r.png")));
    // Kept as an address to compare with. After the manager is gone it points to freed memory and
    // must not be dereferenced.
    const TZRL_StreamingMediaDataObject* description = c->StreamingMediaDataObject();
    Manager.reset(); // frees the project's commands
    SetStreamingMediaDataReleasedHandler(nullptr);
    // Exactly one: no announcement would leave a reader with a stale pointer, and a second would
    // name a description that is already gone.
    EXPECT_EQ(std::count(ReleasedDescriptions.begin(), ReleasedDescriptions.end(), description), 1);
}

// ---------------------------------------------------------------------------
// The load command's setters and media parameters

TEST_F(ObjectDeviceTest, ImageFileSettersRefuseOtherFilesAndMaskCountsGiveImagesBack) {
    const QString file = Picture(64, 64, QStringLiteral("g.png"));
    auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
    struct Case {
        const char* What;
        QString Name;
        QString Expected;
    };
    c->SetImageFile(0, file);
    // The cases build on each other. The first two must leave the stored name as it was, including
    // its spelling, the third clears it, and the fourth shows that a picture is accepted again
    // after that.
    for (const Case& k : std::vector<Case>{
             {"a sound file", Dir.path() + QStringLiteral("/clip.wav"), file},
             {"the same name in other case", file.toUpper(), file},
             {"empty", QString(), QString()},
             {"a picture again", file, file},
         }) {
        c->SetImageFile(0, k.Name);
        EXPECT_EQ(c->Settings().ImageData[0].ImageInfos.RGBFileName, k.Expected) << k.What;
    }
    c->SetImageFile(3, file);

    // Three masks, each with its own picture; going to one gives two back.
    c->SetShaderMaskCount(5);
    ASSERT_EQ(c->ShaderMaskCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        auto& mask = c->EditSettings().ShaderMasks[size_t(i)];
        // Different names and widths (16, 17 and 18) make three separate cache entries. With one
        // shared picture the cache's count could not show that two were given back.
        mask.ImageInfos.RGBFileName = Picture(16 + i, 16, QStringLiteral("m%1.png").arg(i));
        mask.ImageTextureSize_Index = 5;
    }
    c->Reload(false, false);
    ASSERT_NE(c->ShaderMaskImage(2), nullptr);
    const int32_t before = CachedImages();
    c->SetShaderMaskCount(1);
    EXPECT_EQ(c->ShaderMaskCount(), 1);
    EXPECT_NE(c->ShaderMaskImage(0), nullptr);
    EXPECT_EQ(c->ShaderMaskImage(1), nullptr);
    EXPECT_EQ(CachedImages(), before - 2);
}

TEST_F(ObjectDeviceTest, VertexCountsSubQuadsAndVideoTextureSizes) {
    auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
    TQuovantaLoadObjectSettings& s = c->EditSettings();
    // A render target has its own size and needs no picture, so the vertex count can be worked out
    // without loading anything.
    s.ImageData[0].RenderTarget = true;
    s.ImageData[0].ImageTextureSizeX = 1000;
    s.ImageData[0].ImageTextureSizeY = 500;
    struct Case {
        int32_t SubX, SubY;
        int64_t Vertexes;
    };
    // One tile of the target's own size: 6 vertices per sub-quad; the
    // largest counts do not wrap.
    for (const Case& k : std::vector<Case>{{1, 1, 6}, {2, 3, 36}, {100000, 100000, 60000000000LL}}) {
        c->SetNumSubQuadratsPerTextureX(k.SubX);
        c->SetNumSubQuadratsPerTextureY(k.SubY);
        EXPECT_EQ(c->CalcNumVertexes(), k.Vertexes) << k.SubX;
    }
    // The setter limits the value to 0..100000 instead of refusing it: 200000 is stored as 100000
    // and -5 as 0.
    c->SetNumSubQuadratsPerTextureX(200000);
    EXPECT_EQ(c->Settings().NumSubQuadratsPerTextureX, 100000);
    c->SetNumSubQuadratsPerTextureX(-5);
    EXPECT_EQ(c->Settings().NumSubQuadratsPerTextureX, 0);

    // Towards a wanted count; the count it has already changes nothing.
    c->SetNumSubQuadratsPerTextureX(1);
    c->SetNumSubQuadratsPerTextureY(1);
    // 24 vertices are four sub-quads of six. The return value tells whether anything was changed,
    // so asking for the count already reached gives false.
    EXPECT_TRUE(c->AdjustNumVertexes(24));
    EXPECT_EQ(c->CalcNumVertexes(), 24);
    EXPECT_FALSE(c->AdjustNumVertexes(24));

    // A 1920 x 1080 video takes a texture of 2048 (index 11) where the
    // device allows it; the sub-quads scale with the texture.
    EXPECT_EQ(TQuovantaObjectLoadObjectCommand::VideoTextureSize_Index(1920, 1080, 4096, 4096), 11);
    EXPECT_EQ(TQuovantaObjectLoadObjectCommand::VideoTextureSize_Index(1920, 1080, 1024, 1024), 10);
    EXPECT_EQ(TQuovantaObjectLoadObjectCommand::VideoTextureSize_Index(2, 2, 0, 0), 2);
    int32_t x = 4, y = 1;
    // The counts are changed in place by the ratio of new to old size. From 512 to 2048 is a
    // factor of 4, so 4 becomes 16 and 1 becomes 4. Back from 2048 to 64 is 1/32, where 16 and 4
    // would fall to 0 and are held at 1.
    TQuovantaObjectLoadObjectCommand::FitSubQuaders(x, y, 512, 2048);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 4);
    TQuovantaObjectLoadObjectCommand::FitSubQuaders(x, y, 2048, 64);
    EXPECT_EQ(x, 1) << "never below one";
    EXPECT_EQ(y, 1);
}

// ---------------------------------------------------------------------------
// Permanent objects, heads and eyes, the live clock

TEST_F(ObjectDeviceTest, APermanentObjectStaysLoadedAfterItsCommandAndShowsAgainWithoutLoading) {
    const QString file = Picture(64, 64, QStringLiteral("perm.png"));
    auto* first = Load(12, 0, 10 * Second, file);
    auto* again = Load(12, 20 * Second, 10 * Second, file);
    // The two commands share one reference name, and that name, not the command or its file,
    // decides which kept object they show.
    for (auto* c : {first, again}) {
        c->EditSettings().Permanent = true;
        c->EditSettings().MasterReferenceName = QStringLiteral("Backdrop");
    }
    TZRL_PermanentObjectsManager& permanent = *Renderer->FPermanentObjectsManager;
    Frame(12, Second);
    // The keeper is filed under the reference with "mr" in front, so "Backdrop" is looked up as
    // "mrBackdrop".
    TZRL_Object_Drawer* keeper = permanent.Keeper(QStringLiteral("mrBackdrop"));
    ASSERT_NE(keeper, nullptr) << "the command's object is kept under its reference";
    EXPECT_FALSE(Dev(12).QuovantaDrawer()->ScreenImageIsLocal());
    EXPECT_EQ(&Screen(12), keeper->LocalImage());
    // The screen image is the keeper's at this point, so this turn loads the picture there and not
    // into the device's own image.
    Loader(12);
    EXPECT_TRUE(Frame(12, Second));

    // After the command the object shows its own (empty) image; the kept
    // one stays loaded.
    EXPECT_FALSE(Frame(12, 15 * Second));
    EXPECT_TRUE(Dev(12).QuovantaDrawer()->ScreenImageIsLocal());
    EXPECT_FALSE(Screen(12).Has_AssignedData());
    EXPECT_TRUE(keeper->LocalImage()->ObjectLoaded());
    // The next command of the same reference is drawn at once.
    EXPECT_TRUE(Frame(12, 21 * Second));
    EXPECT_EQ(&Screen(12), keeper->LocalImage());

    // A command that is not permanent keeps the object's own image.
    again->EditSettings().Permanent = false;
    // The position stays within the same command, so the changed setting is noticed only because
    // an update is asked for.
    Dev(12).NeedsUpdate_Object.store(true);
    Frame(12, 22 * Second);
    EXPECT_TRUE(Dev(12).QuovantaDrawer()->ScreenImageIsLocal());
}

TEST_F(ObjectDeviceTest, EachHeadShowsTheObjectByItsEye) {
    auto* c = Load(12, 0, 10 * Second, Picture(32, 32, QStringLiteral("eyes.png")));
    TZRL_Object_Drawer& drawer = *Dev(12).QuovantaDrawer();
    // Three heads: a left eye, a right eye and a plain one.
    Renderer->FUseMultiheadMode = true;
    Renderer->FWindowedMultihead = true;
    Renderer->FRenderedPreset.FNumHeads = 3;
    Renderer->FRenderedPreset.Heads.resize(3);
    Renderer->FRenderedPreset.Heads[0].EyeType = etStereo3DLeftEye;
    Renderer->FRenderedPreset.Heads[1].EyeType = etStereo3DRightEye;
    Renderer->FRenderedPreset.Heads[2].EyeType = etMonoEye;
    struct Case {
        TZRL_MultiheadVisibility Visibility;
        std::array<bool, 3> Heads;
    };
    // A plain head counts as a left one: it shows left-eye objects and leaves out right-eye
    // objects. The direct variants select the same heads as their counterparts.
    for (const Case& k : std::vector<Case>{{mvBothEyes, {true, true, true}},
                                           {mvDirectBothEyes, {true, true, true}},
                                           {mvLeftEye, {true, false, true}},
                                           {mvDirectLeftEye, {true, false, true}},
                                           {mvRightEye, {false, true, false}},
                                           {mvDirectRightEye, {false, true, false}}}) {
        c->EditSettings().MultiheadVisibility = k.Visibility;
        Dev(12).NeedsUpdate_Object.store(true);
        Frame(12, Second);
        for (int32_t h = 0; h < 3; ++h)
            EXPECT_EQ(drawer.GetPerHeadData(h).DrawObject, k.Heads[size_t(h)]) << int(k.Visibility) << " head " << h;
    }
    // Without multi-head mode only head 0 shows it.
    Renderer->FUseMultiheadMode = false;
    // Cleared by hand first, so that the true checked below must have been written by the next
    // frame.
    drawer.GetPerHeadData(0).DrawObject = false;
    Dev(12).NeedsUpdate_Object.store(true);
    Frame(12, Second);
    EXPECT_TRUE(drawer.GetPerHeadData(0).DrawObject);
}

TEST_F(ObjectDeviceTest, ALiveStreamKeepsItsBaseTimeWhileInsideItsCommand) {
    int64_t clock = 5000;
    // A whole new environment replaces the one from SetUp, so the functions not set here are
    // missing for this device. The clock lambda refers to the local variable, which lets the test
    // move the live clock between frames.
    TQuovanta_ObjectDevice::TEnvironment environment;
    environment.CommandListManager = [this] { return Manager.get(); };
    environment.LiveClockPosition = [&] { return clock; };
    Dev(12).SetEnvironment(std::move(environment));
    auto* c = Load(12, 10 * Second, 10 * Second, Picture(32, 32, QStringLiteral("live.png")));
    TZRL_StreamingMediaDataObject& media = *c->StreamingMediaDataObject();
    media.UseLiveClock = true;
    media.SetStartPos(3 * Second);

    // Before the command: no stream.
    Frame(12, 5 * Second);
    // -1 stands for "no live stream" in the base time, and likewise in the start time checked at
    // the end.
    EXPECT_EQ(Dev(12).Merker_LiveStreamBaseTime(), -1);
    // Inside: the live clock's position when it started, kept while the
    // position stays inside.
    Frame(12, 11 * Second);
    EXPECT_EQ(Dev(12).Merker_LiveStreamBaseTime(), 5000);
    // The start time comes from the clip's start position of 3 s and not from the live clock.
    EXPECT_EQ(Dev(12).Merker_LiveStreamStartZeit(), 3 * Second);
    clock = 7000;
    Frame(12, 12 * Second);
    // The live clock has moved on to 7000, but the base time is taken once on entry. Taking it
    // again each frame would hold the stream at its start.
    EXPECT_EQ(Dev(12).Merker_LiveStreamBaseTime(), 5000);
    // The player was stopped: a new base time.
    Dev(12).LiveStreamBaseTime_Reset();
    Frame(12, 13 * Second);
    // The reset made the next frame take the base time anew, although the position never left the
    // command.
    EXPECT_EQ(Dev(12).Merker_LiveStreamBaseTime(), 7000);
    // A stream started by a command takes no base time.
    media.Start_TriggeredByCommand = true;
    Frame(12, 14 * Second);
    EXPECT_EQ(Dev(12).Merker_LiveStreamBaseTime(), -1);
    EXPECT_EQ(Dev(12).Merker_LiveStreamStartZeit(), -1);
}

// ---------------------------------------------------------------------------
// Files dropped on a load command

TEST_F(ObjectDeviceTest, TheDropMenuAsksFirstThenChangesTheChosenSlot) {
    const QString old = Picture(32, 32, QStringLiteral("old.png"));
    const QString dropped = Picture(48, 32, QStringLiteral("dropped.png"));
    const QString text = Dir.path() + QStringLiteral("/notes.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("notes");
    }
    struct Case {
        const char* What;
        QString File;
        QString Choice; // the caption's start; empty: closed without one
        bool Slot0PlaysVideo;
        std::function<void(const TQuovantaObjectLoadObjectCommand&)> Check;
    };
    const auto slot = [](const TQuovantaObjectLoadObjectCommand& C, size_t K) -> const TZRL_BitmapProperties& {
        return C.Settings().ImageData[K].ImageInfos;
    };
    const std::vector<Case> cases{
        {"replace the image of a video", dropped, QStringLiteral("Replace image"), true,
         [&](const TQuovantaObjectLoadObjectCommand& C) {
             EXPECT_EQ(slot(C, 0).RGBFileName, dropped);
             EXPECT_FALSE(C.Settings().ImageData[0].VideoPlayback);
             EXPECT_FALSE(C.StreamAudio());
             EXPECT_FALSE(C.StreamVideo());
             EXPECT_NE(C.Image(0), nullptr) << "the new picture is taken from the cache";
         }},
        {"mask 1's alpha picture", dropped, QStringLiteral(" -   ...mask1 alpha"), false,
         [&](const TQuovantaObjectLoadObjectCommand& C) {
             EXPECT_EQ(slot(C, 1).AlphaFileName, dropped);
             EXPECT_EQ(slot(C, 0).RGBFileName, old);
         }},
        {"mask 2", dropped, QStringLiteral("Replace mask2"), false,
         [&](const TQuovantaObjectLoadObjectCommand& C) { EXPECT_EQ(slot(C, 2).RGBFileName, dropped); }},
        {"the depth image", dropped, QStringLiteral("Replace Z-image"), false,
         [&](const TQuovantaObjectLoadObjectCommand& C) {
             EXPECT_EQ(C.Settings().ZImageFile, dropped);
             EXPECT_NE(C.ZImage(), nullptr);
         }},
        {"closed without a choice", dropped, QString(), true,
         [&](const TQuovantaObjectLoadObjectCommand& C) {
             EXPECT_EQ(slot(C, 0).RGBFileName, QString());
             EXPECT_TRUE(C.Settings().ImageData[0].VideoPlayback);
             EXPECT_TRUE(C.StreamAudio());
         }},
    };
    QStringList shown;
    bool lockFree = false;
    QString choice;
    // The handler stands in for the operator: it notes the captions and may click one. It refers
    // to local variables, so it has to be unset before the test returns.
    TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(
        [&](TQuovantaObjectLoadObjectCommand& Command, const QStringList& Captions) {
            shown = Captions;
            // Nobody waits for the operator: another thread gets the
            // command lists for editing meanwhile.
            lockFree = std::async(std::launch::async, [&] {
                           TCommandListAccessGuard access(Manager.get(), true, 2000);
                           return access.Granted();
                       }).get();
            // Menu items are numbered from 1, hence i + 1. Captions are matched by their start
            // because the name of the present file follows the text.
            for (int32_t i = 0; i < Captions.size(); ++i)
                if (!choice.isEmpty() && Captions[i].startsWith(choice))
                    Command.PopupMenu_FileDropping_MenuItemClick(i + 1);
        });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
        c->SetImageFile(0, old);
        // Switching the slot to video playback clears its picture name. That is why the first
        // caption ends without a file name here and why the case closed without a choice expects
        // an empty name, not the old picture.
        if (k.Slot0PlaysVideo) {
            c->SetVideoPlayback(0, true);
            c->SetStreamAudio(true);
        }
        shown.clear();
        lockFree = false;
        choice = k.Choice;
        c->PopupMenu_FileDropping_Execute(k.File);
        // A dropped picture gives seven captions, from the image first to the depth image last.
        ASSERT_EQ(shown.size(), 7);
        EXPECT_EQ(shown[0], QStringLiteral("Replace image ") + (k.Slot0PlaysVideo ? QString() : QStringLiteral("old.png")));
        EXPECT_EQ(shown[6], QStringLiteral("Replace Z-image "));
        EXPECT_TRUE(lockFree);
        // Checked before the command is deleted, because the check reads its settings and images.
        k.Check(*c);
        c->DeleteCommand();
    }
    // A file that is neither a picture nor a video: no menu.
    auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
    shown.clear();
    // The text file exists, so it is its kind that keeps the menu away, not a missing file.
    c->PopupMenu_FileDropping_Execute(text);
    EXPECT_TRUE(shown.isEmpty());
    TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(nullptr);
}

TEST_F(ObjectDeviceTest, ADroppedVideoPlaysOnTheChosenSlotWithATextureOfItsSize) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TZRL_MediaStreamInfos empty(-1);
    // A local object is registered here, so it has to be unregistered before the test ends.
    SetEmptyMediaStreamInfos(&empty);
    const QString clip = Dir.path() + QStringLiteral("/wide.mkv");
    test::TClipRecipe recipe;
    recipe.Width = 1920;
    recipe.Height = 1080;
    recipe.Frames = 3;
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(clip, recipe, &error)) << error.toStdString();
    auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
    // The mask starts with a picture so that the test can see the video take its place: the slot's
    // file name must be empty afterwards.
    c->SetImageFile(1, Picture(32, 32, QStringLiteral("mask.png")));
    c->SetNumSubQuadratsPerTextureX(4);
    c->SetImageTextureSize_Index(1, 9);
    // Refers to the command's live data, so the checks below see what the drop changed without
    // fetching it again.
    const TQuovantaObjectLoadObject_ImageData& slots = *c->ImageData();
    TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(
        [](TQuovantaObjectLoadObjectCommand& Command, const QStringList& Captions) {
            EXPECT_EQ(Captions, QStringList({QStringLiteral("Play video on image"),
                                             QStringLiteral("Play video on mask1"),
                                             QStringLiteral("Play video on mask2")}));
            // Item 2 is the video on mask 1, which is slot 1: the menu counts from 1 and the slots
            // from 0.
            Command.PopupMenu_FileDropping_MenuItemClick(2);
        });
    c->PopupMenu_FileDropping_Execute(clip);
    TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(nullptr);
    EXPECT_EQ(c->StreamingMediaDataObject()->SourceName(), clip);
    EXPECT_TRUE(slots[1].ImageInfos.RGBFileName.isEmpty());
    EXPECT_TRUE(slots[1].VideoPlayback);
    EXPECT_FALSE(slots[0].VideoPlayback);
    EXPECT_TRUE(c->StreamVideo());
    EXPECT_TRUE(c->StreamAudio());
    // 1920 x 1080 takes a texture of 2048; a slot without video at least 256.
    EXPECT_EQ(slots[1].ImageTextureSize_Index, 11);
    EXPECT_GE(slots[0].ImageTextureSize_Index, 8);
    EXPECT_GE(slots[2].ImageTextureSize_Index, 8);

    // A picture of the video for the timeline, made once per source.
    const QImage& thumbnail = c->GetStreamingMediaThumbnailBitmap();
    ASSERT_FALSE(thumbnail.isNull());
    // The thumbnail is always square, whatever the video's own 16:9 shape.
    EXPECT_EQ(thumbnail.size(), QSize(256, 256));
    // Qt gives an image a new cache key when its contents are replaced. An equal key therefore
    // shows that the second call returned the stored picture instead of decoding the video again.
    const qint64 key = thumbnail.cacheKey();
    EXPECT_EQ(c->GetStreamingMediaThumbnailBitmap().cacheKey(), key);
    // A new source name makes the stored thumbnail invalid. The file does not exist, so the result
    // is a null image and not the old picture.
    c->StreamingMediaDataObject()->SetSourceName(Dir.path() + QStringLiteral("/missing.mkv"));
    EXPECT_TRUE(c->GetStreamingMediaThumbnailBitmap().isNull());
    SetEmptyMediaStreamInfos(nullptr);
}

TEST_F(ObjectDeviceTest, UsedFilesNameTheMediaTheImagesAndTheEffectsIncludes) {
    auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
    const QString shader = Dir.path() + QStringLiteral("/glow.fx");
    {
        QFile f(shader);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#include \"common.fxh\"\nfloat4 main() : COLOR { return 1; }\n");
        QFile inc(Dir.path() + QStringLiteral("/common.fxh"));
        // An empty file is enough: the include has to be found beside the effect, and its contents
        // do not matter.
        ASSERT_TRUE(inc.open(QIODevice::WriteOnly));
    }
    TQuovantaLoadObjectSettings& s = c->EditSettings();
    // The test creates none of the /show files, so the list has to be built from the names in the
    // settings and not from what is on disk.
    s.ImageData[0].ImageInfos.RGBFileName = QStringLiteral("/show/a.png");
    s.ImageData[1].ImageInfos.AlphaFileName = QStringLiteral("/show/m.png");
    s.ShaderFile = shader;
    s.ThreeDeeModelFile_Blend = {QStringLiteral("/show/blend.x")};
    c->StreamingMediaDataObject()->SetSourceName(QStringLiteral("/show/clip.mkv"));
    QStringList files;
    EXPECT_TRUE(c->UsedFileNamesToStringList(files));
    for (const QString& name : {QStringLiteral("/show/clip.mkv"), QStringLiteral("/show/a.png"),
                                QStringLiteral("/show/m.png"), shader})
        EXPECT_TRUE(files.contains(name)) << name.toStdString();
    // Compared by its ending, because the include is written without a path in the effect and the
    // directory put in front is left open.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString& F) { return F.endsWith("common.fxh"); }))
        << files.join(' ').toStdString();
    EXPECT_FALSE(files.contains(QStringLiteral("/show/blend.x"))) << "blend files are not listed";
}

TEST_F(ObjectDeviceTest, AShowNetworkClientFindsTheCommandsFilesWhereItKeepsThem) {
    // Overrides the one question the command asks here: whether this program is a client
    // identified with its server.
    struct TClient : TShowModelServices {
        bool Identified = false;
        bool NETClientIdentified() const override { return Identified; }
    } client;
    SetShowModelServices(&client);
    // The program's search paths for this test; the process's start-up
    // state (and its "ending" flag) stay as the other tests expect them.
    const bool terminating = ApplicationTerminating.load();
    StartupManager_Enter(QString());
    Initialize_SearchPath_Manager();
    ASSERT_NE(SearchPathManager(), nullptr);
    QDir().mkpath(Dir.path() + QStringLiteral("/first"));
    QDir().mkpath(Dir.path() + QStringLiteral("/kept/show"));
    SearchPathManager()->SetMainThreadWaitMS(SearchIndexOtherThreadWaitMS);
    SearchPathManager()->SetFirstSearchPath(Dir.path() + QStringLiteral("/first/x.kpr"));
    // The file is found by the end of its path: /server/show/stage.png does not exist here, but
    // show/stage.png does below this directory.
    SearchPathManager()->SetSearchPath(Dir.path() + QStringLiteral("/kept"));
    const QString kept = Picture(16, 16, QStringLiteral("kept/show/stage.png"));
    const QString onServer = QStringLiteral("/server/show/stage.png");
    // The unidentified run comes first and must leave the server's path untouched, which shows
    // that the changed names of the second run come from the identification alone.
    for (const bool identified : {false, true}) {
        SCOPED_TRACE(identified);
        client.Identified = identified;
        auto* c = Add<TQuovantaObjectLoadObjectCommand>(0, 10 * Second, 12);
        c->SetImageFile(0, onServer);
        c->SetImageAlphaFile(2, onServer);
        c->ResolveUsedFileNamesForNETClient();
        // Only a client that follows its server looks for them.
        const QString expected = identified ? kept : onServer;
        EXPECT_EQ(c->Settings().ImageData[0].ImageInfos.RGBFileName, expected);
        EXPECT_EQ(c->Settings().ImageData[2].ImageInfos.AlphaFileName, expected);
        EXPECT_TRUE(c->Settings().ImageData[1].ImageInfos.RGBFileName.isEmpty()) << "empty names stay empty";
    }
    Finalize_SearchPath_Manager();
    ApplicationTerminating.store(terminating);
    // The client is a local variable, so the pointer to it is taken back before it goes out of
    // scope.
    SetShowModelServices(nullptr);
}

// ---------------------------------------------------------------------------
// The image cache on its own

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        // Takes the place of the program's file search: it counts the calls, notes the network
        // flag and accepts a name only if such a file exists as spelled.
        Images.SetFileFinder([this](QString& FileName, bool, bool AllowNETSearch) {
            ++FinderCalls;
            LastAllowNETSearch = AllowNETSearch;
            return QFileInfo(FileName).isFile();
        });
    }
    QString Picture(const QString& Name) {
        QImage img(32, 16, QImage::Format_ARGB32);
        img.fill(qRgba(10, 20, 30, 255));
        const QString path = Dir.path() + QLatin1Char('/') + Name;
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static TZRL_BitmapProperties Props(const QString& File, uint32_t MaxWidth = 256) {
        TZRL_BitmapProperties p;
        p.RGBFileName = File;
        p.MaxWidth = MaxWidth;
        p.MaxHeight = 256;
        return p;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    // Declared after the directory and the texture cache and so destroyed before them.
    TGlobalImageDateiManager Images;
    int FinderCalls = 0;
    // Starts as true, so a false seen later must have been passed in by the lookup.
    bool LastAllowNETSearch = true;
    // Only the addresses are used, as marks for two different users. The values are never read.
    int User1 = 0, User2 = 0;
};

TEST_F(ImageCacheTest, EqualPropertiesShareOneImageAndFileNamesMatchWithoutCase) {
    const QString file = Picture(QStringLiteral("Title.png"));
    TZRL_BitmapProperties first = Props(file);
    TImageDatei* a = Images.Get_ImageDatei(first, true, true, &User1);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Image()->Ready());
    struct Case {
        const char* What;
        TZRL_BitmapProperties Infos;
        bool Same;
    };
    TZRL_BitmapProperties lower = Props(file);
    lower.RGBFileName.replace(QStringLiteral("Title"), QStringLiteral("title"));
    // Copied for each pass, as the lookup takes the properties by a reference it may write to.
    for (Case k : std::vector<Case>{{"same", Props(file), true},
                                    {"other case", lower, true},
                                    {"other size", Props(file, 128), false}}) {
        // A name in another case names no file here: the finder is told
        // the file exists under the first spelling.
        Images.SetFileFinder([](QString&, bool, bool) { return true; });
        TImageDatei* b = Images.Get_ImageDatei(k.Infos, true, true, &User2);
        ASSERT_NE(b, nullptr) << k.What;
        EXPECT_EQ(b == a, k.Same) << k.What;
        // Released by the same user that took it. For the other size this was the last reference,
        // which is why the cache is back at one image after the loop.
        b->Release(&User2);
    }
    EXPECT_EQ(Images.ImageDateiCount(), 1);
}

TEST_F(ImageCacheTest, MissingOrEmptyNamesGiveNoImage) {
    TZRL_BitmapProperties empty = Props(QString());
    EXPECT_EQ(Images.Get_ImageDatei(empty, true, true, &User1), nullptr);
    EXPECT_EQ(FinderCalls, 0) << "an empty name asks nobody";
    TZRL_BitmapProperties missing = Props(Dir.path() + QStringLiteral("/gone.png"));
    EXPECT_EQ(Images.Get_ImageDatei(missing, true, false, &User1), nullptr);
    EXPECT_EQ(FinderCalls, 1);
    // The caller's network-search choice reaches the search.
    EXPECT_FALSE(LastAllowNETSearch);
    EXPECT_EQ(Images.ImageDateiCount(), 0);
}

// A lookup without a user leaves an image in the cache with no references. Such images stay until
// a scan removes them, unlike one whose last user releases it.
TEST_F(ImageCacheTest, AForcedScanFreesUnusedImagesOverIdleCalls) {
    TProgramRunning running;
    // Each idle call's slice is over after one image.
    int64_t now = 0;
    // Each reading moves the clock on by 10, so a time slice of 0 is used up as soon as it is
    // checked again.
    Images.SetClock([&now] { return now += 10; });
    TZRL_BitmapProperties kept = Props(Picture(QStringLiteral("kept.png")));
    ASSERT_NE(Images.Get_ImageDatei(kept, true, true, &User1), nullptr);
    for (const char* name : {"u1.png", "u2.png", "u3.png"}) {
        TZRL_BitmapProperties p = Props(Picture(QString::fromLatin1(name)));
        ASSERT_NE(Images.Get_ImageDatei(p, true, true, nullptr), nullptr);
    }
    ASSERT_EQ(Images.ImageDateiCount(), 4);
    Images.IdleAction(0);
    EXPECT_EQ(Images.ImageDateiCount(), 4) << "no scan without a request";
    Images.ForceFreeUnused_Images();
    int calls = 0;
    // Four images at one per call take four calls: the kept one is visited too, but not freed. The
    // limit of 10 turns a scan that never ends into a failed check instead of a hang.
    while (Images.ScanRunning() && calls < 10) {
        Images.IdleAction(0);
        ++calls;
    }
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Images.ImageDateiCount(), 1);
    EXPECT_EQ(Images.ImageDatei(0)->Image()->Properties().RGBFileName, kept.RGBFileName);
    // While the program starts up or ends no scan starts.
    ApplicationInactive.store(true);
    Images.ForceFreeUnused_Images();
    EXPECT_FALSE(Images.ScanRunning());
}

TEST_F(ImageCacheTest, AScanBesideLookupsNeverFreesAReturnedImage) {
    TProgramRunning running;
    const QString file = Picture(QStringLiteral("busy.png"));
    std::atomic<bool> stop{false};
    // Starts scans without pause, so they fall at many different moments of the lookups below.
    std::thread scanner([&] {
        while (!stop.load()) {
            Images.ForceFreeUnused_Images();
            Images.IdleAction(0);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // One file and one size throughout, so every round competes for the same cache entry. Each
        // release leaves it without a user, which is the state in which a scan may remove it.
        TZRL_BitmapProperties p = Props(file);
        TImageDatei* image = Images.Get_ImageDatei(p, true, true, &User1);
        ASSERT_NE(image, nullptr);
        // Still alive and referenced by this user.
        EXPECT_EQ(image->Image()->Properties().RGBFileName, file);
        // Finding the image and adding the user have to be one step under the cache's protection.
        // If the scan could get in between, it would free an image that is about to be returned.
        EXPECT_GE(image->ReferenceCount(), 1);
        image->Release(&User1);
    }
    // The flag has to be set before the join, since the scanner leaves its loop for no other
    // reason.
    stop.store(true);
    scanner.join();
}
