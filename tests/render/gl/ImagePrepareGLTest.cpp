// The per-frame preparation of image objects loaded on a real GL device from
// generated pictures: texture coordinates, modifier images, lights and
// normals in the triangle list, run on the calling thread and on the
// render-prepare pool, and the marks that decide what runs.

#include "../RenderTestSupport.h"
#include "core/ZRL_MultithreadExecuter_Manager.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"
#include "support/WallClock.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// The scene manager's devices as far as image objects read them, filled by
// the tests.
class TTestDevices final : public IZRL_ImageDeviceDirectory {
public:
    // Records the state of the hold before looking the number up, so a read of an unknown device
    // is recorded too. On an unknown number Device keeps what the caller put in.
    bool ObjectDevice(int32_t Nr, TZRL_ImageObjectDeviceRef& Device) override {
        {
            // The lock covers the recording alone, because concurrent push_back calls would
            // corrupt the vector. The lookup below runs unlocked, so a test has to fill Objects
            // before it starts threads that prepare.
            std::lock_guard lock(ReadsLock);
            ReadsInsideHold.push_back(InsideHold.load());
        }
        const auto it = Objects.find(Nr);
        if (it == Objects.end())
            return false;
        Device = it->second;
        return true;
    }
    // Notes the number and changes nothing else.
    void InteractivityValue_Reset(int32_t Nr) override { Resets.push_back(Nr); }
    // The frame lets go of its device updates or keeps them for the while.
    bool WithFrameUpdatesHeld(std::chrono::milliseconds /*Timeout*/, const std::function<void()>& Work) override {
        // Counted before the refusal below, so a refused request shows up as well: the tests
        // expect 1 hold whether the frame lets go or not.
        ++Holds;
        if (!FrameLetsGo)
            return false;
        // The flag is true exactly while Work runs on this thread. ObjectDevice copies it with
        // every read, which lets a test tell afterwards whether a read fell inside the hold.
        InsideHold = true;
        Work();
        InsideHold = false;
        return true;
    }
    bool ModifierDevice(int32_t Nr, TQuovanta_CompleteModifierDeviceStatus*& Status,
                        TZRL_D3D_ImageServer_ModifierImage*& Image) override {
        // Hands out raw pointers into a TModifier that the fixture owns. An unknown number returns
        // false and leaves both outputs untouched.
        const auto it = Modifiers.find(Nr);
        if (it == Modifiers.end())
            return false;
        Status = it->second.first;
        Image = it->second.second;
        return true;
    }
    TQuovanta_CompleteLightDeviceStatus* LightDevice(int32_t Nr) override {
        const auto it = Lights.find(Nr);
        return it == Lights.end() ? nullptr : it->second;
    }
    // A light counts as enabled as soon as a test has entered it in Lights; there is no separate
    // switch.
    bool LightDeviceEnabled(int32_t Nr) override { return Lights.count(Nr) > 0; }
    bool NetworkClientConnectedSlave() override { return false; }

    // The three maps hold plain pointers to statuses, drawers and images that belong to the
    // fixture or to a test's local variables. TearDown therefore takes the directory away first,
    // when such locals are already gone.
    std::map<int32_t, TZRL_ImageObjectDeviceRef> Objects;
    std::map<int32_t, std::pair<TQuovanta_CompleteModifierDeviceStatus*, TZRL_D3D_ImageServer_ModifierImage*>>
        Modifiers;
    std::map<int32_t, TQuovanta_CompleteLightDeviceStatus*> Lights;
    std::vector<int32_t> Resets;
    // True lets WithFrameUpdatesHeld run its work; false makes it refuse, as a frame that keeps
    // its updates would.
    bool FrameLetsGo = true;
    std::atomic<bool> InsideHold{false};
    int Holds = 0;
    // For each read of an object device, whether the frame was held (the
    // objects of a test may prepare on several threads).
    std::mutex ReadsLock;
    std::vector<bool> ReadsInsideHold;
};

// A modifier device with its loaded image.
struct TModifier {
    // The keeper is built with the address of Status and the image is assigned from Picture.
    // Members are destroyed in reverse order, so Keeper goes first and does not outlive what it
    // points to.
    TQuovanta_CompleteModifierDeviceStatus Status;
    std::unique_ptr<TZRL_Bitmap> Picture;
    std::unique_ptr<TZRL_ModifierImage_Keeper> Keeper;
};

// Fixture with one image object on a real GL device. A test loads a grid with LoadGrid, changes
// ObjectStatus, Devices or the image's fields in place, runs PrepareFully or PrepareDrawing, and
// then reads the triangle list. PrepareFully forces the whole preparation, while ClearMarks
// followed by PrepareDrawing shows what a frame does on its own account.
class ImagePrepareGL : public ::testing::Test {
protected:
    // Number of the object under test in Devices.Objects. Further objects need other numbers; the
    // tests use 8, 50 and 60.
    static constexpr int32_t Address = 7;

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        // When this fails, the assertion below ends SetUp early. Googletest then skips the test
        // body but still calls TearDown, which is why TearDown checks Renderer for null.
        Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        Renderer = LoaderTestRenderer(Clock, Device);
        Renderer->FUseMultithreading = true;
        // Neutral starting values: scales of 1, an identity world matrix and no mask rotation set
        // here. What a test finds moved or turned then comes from the values it set itself.
        ObjectStatus.Address = Address;
        ObjectStatus.S.Scale = {1.0f, 1.0f, 1.0f};
        ObjectStatus.Actual_UserWorldScaling = 1.0f;
        D3DMatrixIdentity(ObjectStatus.Actual_WorldMatrix);
        for (auto& m : ObjectStatus.Actual_MaskCoordsDeviceStatus)
            m.Scale = {1.0f, 1.0f};
        // The drawer is given the addresses of both statuses, so a test can change them after this
        // point and the next preparation sees the change.
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), Address, &ObjectStatus, &SceneStatus);
        Devices.Objects[Address] = {&ObjectStatus, Drawer.get(), nullptr, {}, false};
        SetImageDeviceDirectory(&Devices);
    }
    void TearDown() override {
        // The order matters here. The directory goes first because it points at the drawer and the
        // modifiers; these follow because they were built with the renderer's address, and the
        // renderer goes after them.
        SetImageDeviceDirectory(nullptr);
        Drawer.reset();
        Modifiers.clear();
        if (Renderer) {
            // The pool set last may have been a local variable of the test body and is destroyed
            // by now, so the renderer must not keep its address while it shuts down.
            Renderer->SetRenderPrepareHelperPool(nullptr);
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        SetRendererHostHooks({});
        Cache.reset();
    }
    // Belongs to the drawer, so the reference ends with Drawer.reset().
    TZRL_D3D_Image& Image() { return *Drawer->ScreenImage(); }

    QString SavePicture(const QImage& Img, const QString& Name) {
        // PNG keeps pixels without loss, which the modifier tests need because they compute
        // expected values from exact colours. A name used twice overwrites the earlier picture, as
        // the second LoadGrid of a test does with grid.png.
        const QString path = Dir.path() + QLatin1Char('/') + Name;
        EXPECT_TRUE(Img.save(path, "PNG"));
        return path;
    }
    // A picture grid of Cells x Cells cells on one tile, loaded (and fully
    // prepared) the way the object loader does it.
    void LoadGrid(int32_t Cells, TQuovantaObjectLayoutType Layout = qvltImage) {
        // 254 pixels plus one on either side make the 256 of the texture size set below. The
        // assertions in this helper return from the helper, not from the calling test.
        QImage img(254, 254, QImage::Format_ARGB32);
        img.fill(qRgba(90, 60, 30, 255));
        TZRL_BitmapProperties props;
        props.RGBFileName = SavePicture(img, QStringLiteral("grid.png"));
        Picture = std::make_unique<TZRL_Bitmap>();
        Picture->AssignImage(props);
        ASSERT_TRUE(Picture->Ready());
        TZRL_D3D_ImageValues v = Image_Nil_Values;
        v.LayoutType = Layout;
        // The values carry a raw pointer, so the bitmap is kept in the fixture's Picture instead
        // of in a local variable.
        v.Image[0] = Picture.get();
        v.ImageTextureSize_Square[0] = 256;
        v.ImageMipmapCount[0] = 1;
        // Cells in both directions on the one tile. With two triangles to a cell, 9 cells give 2 *
        // 9 * 9 = 162 triangles.
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = Cells;
        Image().SetNext_Values(v);
        bool loaded = false;
        // A GL context is current for one thread, so the loader thread creates and binds its own.
        // A failed assertion in the lambda leaves just the lambda; loaded then stays false and the
        // check after the join reports it.
        std::thread loader([&] {
            gl::TContextHandle context;
            ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
            ASSERT_EQ(Device->MakeCurrent(context), D3D_OK);
            loaded = Image().LoadObject();
            // Waits for the loader's GL commands before its context goes away, so that the calling
            // thread finds finished resources. The context is then unbound from this thread before
            // it is released.
            Device->Finish();
            Device->MakeCurrent({});
            Device->ReleaseContext(context);
        });
        loader.join();
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(Image().ObjectLoaded());
    }
    // A modifier device Nr whose image is Img (a one-pixel border is added
    // by the image preparation), used by the object in its next slot.
    TModifier& AddModifier(int32_t Nr, const QImage& Img, TModifierImageTarget Target, TModifierImageSource Source,
                           float Factor, float Offset) {
        // Heap allocated because the address of Status is handed to the keeper and to
        // Devices.Modifiers below. It has to stay the same when the Modifiers vector grows, and so
        // does the reference returned to the test.
        auto m = std::make_unique<TModifier>();
        m->Status.S.Target = Target;
        m->Status.S.Source = Source;
        m->Status.S.EffectFactor = Factor;
        m->Status.S.EffectOffset = Offset;
        // Scale 1 and clamping are the neutral lookup. A test that wants something else changes
        // the returned modifier's Status before it prepares.
        m->Status.S.Scale = {1.0f, 1.0f};
        m->Status.S.ImageAddressing = {iaClamp, iaClamp, iaClamp};
        TZRL_BitmapProperties props;
        props.RGBFileName = SavePicture(Img, QStringLiteral("modifier%1.png").arg(Nr));
        m->Picture = std::make_unique<TZRL_Bitmap>();
        m->Picture->AssignImage(props);
        EXPECT_TRUE(m->Picture->Ready());
        m->Keeper = std::make_unique<TZRL_ModifierImage_Keeper>(Renderer.get(), &m->Status, Nr);
        TZRL_D3D_ImageServer_ModifierImage* image = m->Keeper->ModifierImage();
        EXPECT_TRUE(image->Assign_ModifierImage(100, m->Picture.get(), false));
        EXPECT_TRUE(image->LoadObject());
        EXPECT_TRUE(image->ObjectLoaded());
        Devices.Modifiers[Nr] = {&m->Status, image};
        auto& used = ObjectStatus.S.SetParametersStatus.UsedModifiers;
        // With a full array the device is still created and the count still grows, while no slot
        // is written. That allows a test to set up a count above the array's size without writing
        // past its end.
        if (used.ModifiersCount < ZRL_ModifiersArray_MAX)
            used.Modifiers[static_cast<size_t>(used.ModifiersCount)] = {0, Nr};
        ++used.ModifiersCount;
        Modifiers.push_back(std::move(m));
        return *Modifiers.back();
    }
    void PrepareFully(bool Multithreaded = true) {
        // Asks for the whole preparation whatever marks are set, so a test need not know which
        // mark belongs to the value it changed.
        Image().FNeedsFullPrepare = true;
        Image().PrepareDrawing(Multithreaded);
        ASSERT_TRUE(Image().FPreparedForDrawing);
    }
    std::vector<uint8_t> ListBytes() {
        // Raw bytes make the comparison exact to the bit: even 0.0 and -0.0 differ. The triangles
        // come first, so triangle i starts at i * sizeof(TZRL_D3D_VertexTriangle), and the face
        // normals follow behind the last triangle.
        const auto& l = Image().FObjectTriangleList;
        std::vector<uint8_t> bytes(l.size() * sizeof(TZRL_D3D_VertexTriangle));
        std::memcpy(bytes.data(), l.data(), bytes.size());
        for (const auto& info : Image().FObjectTriangleList_AdditionalInfos) {
            const auto* p = reinterpret_cast<const uint8_t*>(&info.FaceNormalVector);
            bytes.insert(bytes.end(), p, p + sizeof(info.FaceNormalVector));
        }
        return bytes;
    }
    // No mark set: what a frame without changes looks like.
    void ClearMarks() {
        // Clears the marks in the object's status and the image's own vertex-data mark. A test can
        // then set a single mark and see what it triggers, and a vertex-data mark found afterwards
        // was set by the preparation in between.
        ObjectStatus.S.SetParametersStatus.SetParametersStatusChanged = false;
        ObjectStatus.S.StatusChanged_ObjectDevice = false;
        ObjectStatus.NeedsRecalcNormalVectors = false;
        ObjectStatus.NeedsRecalcVertexData = false;
        ObjectStatus.Actual_ModifiersStatusChanged.fill(false);
        for (auto& m : ObjectStatus.Actual_MaskCoordsDeviceStatus)
            m.StatusChanged_MaskCoordsDevice = false;
        Image().FVertexData_Modified = false;
    }
    static QImage Uniform(QRgb Colour, int Size = 6) {
        // A picture of one colour gives the same sample wherever the lookup lands. With white the
        // sample is 1, so a modifier contributes (1 - offset) * factor, for example 0.5 for factor
        // 0.5 and offset 0.
        QImage img(Size, Size, QImage::Format_ARGB32);
        img.fill(Colour);
        return img;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    TWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    // Declared before Drawer, which holds its address, so it also outlives the drawer if the
    // members are destroyed without TearDown having reset them.
    TQuovanta_CompleteObjectDeviceStatus ObjectStatus;
    TQuovanta_CompleteSceneDeviceStatus SceneStatus;
    TTestDevices Devices;
    std::unique_ptr<TZRL_Bitmap> Picture;
    std::vector<std::unique_ptr<TModifier>> Modifiers;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
};

} // namespace

// The frame updates the device status the loader's preparation reads:
// the loader prepares a loaded object only while the frame holds off its
// updates, and an object the frame did not let go of is prepared in full by
// the frame's own pass, to the same triangles.
TEST_F(ImagePrepareGL, TheLoaderPreparesOnlyWhileTheFrameHoldsOffElseTheFramePreparesInFull) {
    LoadGrid(16);
    EXPECT_EQ(Devices.Holds, 1);
    EXPECT_TRUE(Image().FPreparedForDrawing);
    // Needed before the next check, because all_of is true for an empty range and would pass if
    // the device had not been read.
    ASSERT_FALSE(Devices.ReadsInsideHold.empty());
    EXPECT_TRUE(std::all_of(Devices.ReadsInsideHold.begin(), Devices.ReadsInsideHold.end(), [](bool B) { return B; }))
        << "the loader read the device outside the frame's hold";
    const std::vector<uint8_t> byLoader = ListBytes();

    Devices.FrameLetsGo = false;
    Devices.Holds = 0;
    Devices.ReadsInsideHold.clear();
    // The second load uses the same picture and the same grid, so the image is told to load again
    // in full.
    Image().FForceFullReload = true;
    LoadGrid(16);
    EXPECT_EQ(Devices.Holds, 1);
    EXPECT_TRUE(Devices.ReadsInsideHold.empty()) << "the loader read the device without the frame's hold";
    EXPECT_FALSE(Image().FPreparedForDrawing);
    EXPECT_TRUE(Image().FNeedsFullPrepare) << "the frame must prepare the object in full";
    // Has no worker threads to start, so the frame's pass is computed on this thread and can be
    // compared with the loader's bytes.
    TZRL_InlineRenderPrepareHelperPool inlinePool;
    Renderer->SetRenderPrepareHelperPool(&inlinePool);
    Image().PrepareDrawing(true);
    EXPECT_TRUE(Image().FPreparedForDrawing);
    EXPECT_EQ(ListBytes(), byLoader);
    // The pool is a local variable, so the renderer lets go of it before it is destroyed.
    Renderer->SetRenderPrepareHelperPool(nullptr);
}

TEST_F(ImagePrepareGL, TheSameTriangleListInlineAndOnThreePoolThreads) {
    // 128 cells make 32768 triangles, which leaves work for several threads at once.
    LoadGrid(128);
    ASSERT_EQ(Image().FTriangleListCount, 2 * 128 * 128);
    // A ramp across and a ramp down, on positions and on texture
    // coordinates; masks turned; smooth normals.
    QImage ramp(34, 34, QImage::Format_ARGB32);
    // Red and green grow by 7 a pixel and reach 33 * 7 = 231, so they do not wrap. Blue is cut to
    // its low eight bits and jumps: 33 * 33 = 1089 becomes 65. Samples thus differ from cell to
    // cell, and a result written to the wrong cell shows.
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 34; ++x)
            ramp.setPixel(x, y, qRgba(x * 7, y * 7, (x * y) & 0xFF, 255));
    AddModifier(3, ramp, mitPosZ, misVertexPos, 0.2f, 0.5f);
    AddModifier(4, ramp.transformed(QTransform().rotate(90)), mitTex0UV, misXYZBallXYZ, 0.8f, 0.1f);
    ObjectStatus.Actual_MaskCoordsDeviceStatus[0].Rotation = 30.0f;
    ObjectStatus.Actual_MaskCoordsDeviceStatus[0].Pos = {0.1f, -0.2f};
    ObjectStatus.Actual_MaskCoordsDeviceStatus[1].Rotation = -45.0f;

    // The run on the calling thread comes first and gives the reference for the run on the pool.
    TZRL_InlineRenderPrepareHelperPool inlinePool;
    Renderer->SetRenderPrepareHelperPool(&inlinePool);
    PrepareFully();
    const std::vector<uint8_t> inlineList = ListBytes();

    TZRL_MultithreadExecuter_ThreadManager executer(3);
    TZRL_ExecuterRenderPrepareHelperPool pool(executer);
    // With fewer threads the comparison below could pass without any work having been shared.
    ASSERT_EQ(pool.ThreadCount_Used(), 3);
    Renderer->SetRenderPrepareHelperPool(&pool);
    // Start from other values so that the pool must write every value the
    // stages compute (depth, normals, texture coordinates).
    for (auto& t : Image().FObjectTriangleList)
        for (auto& v : t.V)
            for (int c = 2; c < 12; ++c)
                v.V[c] = -7.0f;
    // The loop above left components 0 and 1, which are x and y, as they were: no modifier of this
    // test targets them. A vertex that no thread reaches keeps -7 and breaks the comparison.
    PrepareFully();
    std::vector<uint8_t> poolList = ListBytes();
    // Compare everything but the normal of the grid's very last vertex D,
    // which keeps whatever it held.
    const int32_t lastTri = Image().FObjectTriangleList_YXSortedIndexes.back()->TriangleIndex;
    // Skips the triangles before this one and then three floats, the position of its first vertex,
    // to arrive at that vertex's normal. The next line copies these 12 bytes from the inline list,
    // so this one normal cannot make the lists differ.
    const size_t nOffset = static_cast<size_t>(lastTri) * sizeof(TZRL_D3D_VertexTriangle) + 3 * sizeof(float);
    std::memcpy(poolList.data() + nOffset, inlineList.data() + nOffset, 3 * sizeof(float));
    EXPECT_TRUE(poolList == inlineList) << "the pool's triangle list differs from the inline one";

    // Something was computed at all: the modifier moved z off the plane.
    bool moved = false;
    for (const auto& t : Image().FObjectTriangleList)
        moved = moved || t.V[0].z != 0.0f;
    EXPECT_TRUE(moved);
}

TEST_F(ImagePrepareGL, TasksStartAtItemZeroAndFramesWithoutMarksTouchNothing) {
    LoadGrid(4);
    AddModifier(3, Uniform(qRgba(255, 255, 255, 255)), mitPosZ, misVertexPos, 1.0f, 0.0f);
    // The frame after the modifier's image arrived computes it once more.
    PrepareFully();
    Image().PrepareDrawing(true);

    // Every task starts from item 0, also the second one on the object.
    TZRL_MultithreadExecuter_ThreadManager executer(3);
    TZRL_ExecuterRenderPrepareHelperPool pool(executer);
    Renderer->SetRenderPrepareHelperPool(&pool);
    for (int task = 0; task < 2; ++task) {
        std::atomic<int32_t> first{INT32_MAX}, taken{0};
        // Set by hand because RunPrepareTask is called directly here and not by way of
        // PrepareDrawing.
        Image().ActuallyAllowMultithreading = true;
        Image().RunPrepareTask([&] {
            // The threads draw indexes from one shared counter until they get 32 or more. If an
            // index were handed out twice or left out, taken would not end at 32.
            for (int32_t i = Image().NextRenderHelperIndex(); i < 32; i = Image().NextRenderHelperIndex()) {
                int32_t f = first.load();
                // Lowers first to the smallest index seen. When the exchange fails, f is reloaded
                // with the current value, so the loop ends as soon as another thread has stored an
                // index that is not larger.
                while (i < f && !first.compare_exchange_weak(f, i)) {
                }
                ++taken;
            }
        });
        // If the second task went on from where the first one stopped, it would find no index
        // below 32: first would stay at INT32_MAX and taken at 0.
        EXPECT_EQ(first.load(), 0) << "task " << task;
        EXPECT_EQ(taken.load(), 32) << "task " << task;
    }

    // A frame without marks leaves the list and the vertex-data mark alone.
    ClearMarks();
    const std::vector<uint8_t> before = ListBytes();
    // The renderer's counters show whether a stage ran even when it would have written the same
    // values again, which the byte comparison cannot tell.
    const int32_t masks = Renderer->TotalMaskCalculationsCount, mods = Renderer->TotalModificationsCount,
                  normals = Renderer->TotalNormalCalculationsCount;
    Image().PrepareDrawing(true);
    EXPECT_TRUE(Image().FPreparedForDrawing);
    EXPECT_FALSE(Image().FVertexData_Modified);
    EXPECT_TRUE(ListBytes() == before);
    EXPECT_EQ(Renderer->TotalMaskCalculationsCount, masks);
    EXPECT_EQ(Renderer->TotalModificationsCount, mods);
    EXPECT_EQ(Renderer->TotalNormalCalculationsCount, normals);

    // An object without triangles runs no stage.
    Image().FTriangleListCount = 0;
    // A count of lights cannot be -1, so the value survives only if the light stage does not run.
    // The mark on the next line asks for work, which leaves the missing triangles as the reason
    // for skipping it. Only the count was set to 0; the list keeps its triangles and can still be
    // compared.
    Image().LightsOn = -1;
    ObjectStatus.NeedsRecalcVertexData = true;
    Image().PrepareDrawing(true);
    EXPECT_TRUE(Image().FPreparedForDrawing);
    EXPECT_EQ(Image().LightsOn, -1);
    EXPECT_EQ(Renderer->TotalMaskCalculationsCount, masks);
    EXPECT_EQ(Renderer->TotalNormalCalculationsCount, normals);
    EXPECT_TRUE(ListBytes() == before);
}

TEST(ImageModifierSample, AddressingModesAtTheEdges) {
    struct TCase {
        int32_t I, N;
        TZRL_ImageAddressing Mode;
        int32_t Expected;
    };
    // For wrapping, -5 % 4 is -1 in C++, and adding 4 gives the expected 3. Mirroring repeats
    // after 2 * 4 = 8 indexes: 5 becomes 8 - 1 - 5 = 2, 4 doubles the edge pixel 3, and 8 starts
    // again at 0. Clamping stops at 0 and 3.
    const TCase cases[] = {
        {4, 4, iaWrap, 0},   {-1, 4, iaWrap, 3},  {-5, 4, iaWrap, 3},  {9, 4, iaWrap, 1},
        {4, 4, iaMirror, 3}, {7, 4, iaMirror, 0}, {-1, 4, iaMirror, 0}, {8, 4, iaMirror, 0},
        {5, 4, iaMirror, 2}, {-1, 4, iaClamp, 0}, {4, 4, iaClamp, 3},  {2, 4, iaClamp, 2},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AddressModifierIndex(c.I, c.N, c.Mode), c.Expected) << c.I << " in " << c.N << " mode " << int(c.Mode);
}

TEST(ImageModifierSample, PixelCentresWhiteAndBlack) {
    // Used area 4 x 4 inside a two-pixel frame: pixel (x, y) of the used
    // area is read at (x + 1, y + 1).
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 0, 255));
    img.setPixel(1 + 2, 1 + 1, qRgba(255, 255, 255, 255)); // used pixel (2, 1)
    img.setPixel(1 + 0, 1 + 3, qRgba(30, 60, 90, 255));    // used pixel (0, 3)
    // Filled by hand with what the preparation would otherwise supply, so that the sampling
    // function is tested without a device.
    TZRL_DoCalcModifiers_DataSet d;
    // Points into img without copying, so img must live, unchanged, as long as d is used. The line
    // length in bytes is passed along because rows may be padded.
    d.Pixels = {img.constBits(), img.width(), img.height(), img.bytesPerLine()};
    d.UsedWidth = d.UsedHeight = 4;
    d.UsedWidthCenter = d.UsedHeightCenter = 2.0f;
    // A coordinate u lands at u * 4 + 2 in pixels, so -0.5 to 0.5 spans the four used pixels.
    d.UsedWidthHeightFactor = 4.0f;
    d.ImageXScale = d.ImageYScale = 1.0f;
    // A sample is (brightness - offset) * factor. With these two values white gives (1 - 0.25) * 2
    // = 1.5 and black gives -0.5.
    d.ImageEffectFactor = 2.0f;
    d.ImageEffectOffset = 0.25f;
    d.ModifierImageAddressing = {iaClamp, iaClamp, iaClamp};
    // (u, v) of a pixel centre: (x + 0.5 - 2) / 4.
    auto centre = [](int P) { return (static_cast<float>(P) + 0.5f - 2.0f) / 4.0f; };
    // centre(2) is (2.5 - 2) / 4 = 0.125 and centre(1) is -0.125. On a pixel's centre its
    // neighbours have no weight, so pure white must come out although the pixels around it are
    // black.
    EXPECT_FLOAT_EQ(SampleModifierImage(d, centre(2), centre(1)), (1.0f - 0.25f) * 2.0f);
    EXPECT_FLOAT_EQ(SampleModifierImage(d, centre(0), centre(0)), -0.25f * 2.0f);
    // Brightness is the mean of the three channels: (30 + 60 + 90) / 765 is about 0.235, just
    // below the offset, so the result is slightly negative, about -0.029.
    EXPECT_FLOAT_EQ(SampleModifierImage(d, centre(0), centre(3)), (180.0f / 765.0f - 0.25f) * 2.0f);
    // Half-way between the white pixel and its black neighbour on the right.
    EXPECT_FLOAT_EQ(SampleModifierImage(d, (3.0f - 2.0f) / 4.0f, centre(1)), (0.5f - 0.25f) * 2.0f);
    // Far outside, clamped to the edge pixel (0, 3) or wrapped back.
    EXPECT_FLOAT_EQ(SampleModifierImage(d, -100.0f, 100.0f), (180.0f / 765.0f - 0.25f) * 2.0f);
    d.ModifierImageAddressing = {iaWrap, iaWrap, iaWrap};
    // One unit of u is the used width of 4 pixels. Adding 1 and subtracting 2 shifts by whole
    // periods, so wrapping leads back to the white pixel (2, 1).
    EXPECT_FLOAT_EQ(SampleModifierImage(d, centre(2) + 1.0f, centre(1) - 2.0f), (1.0f - 0.25f) * 2.0f);
}

TEST_F(ImagePrepareGL, ModifiersOnThePositionsOfAGrid) {
    LoadGrid(4);
    const QImage white = Uniform(qRgba(255, 255, 255, 255));
    TModifier& first = AddModifier(3, white, mitPosZ, misVertexPos, 0.5f, 0.0f);
    // A scale of 0 has no reciprocal, so a large fixed factor stands in for it. The picture is
    // white throughout, so the sample stays 1 wherever that factor sends the lookup, and the sum
    // below is still 0.5 + 0.25 = 0.75.
    first.Status.S.Scale = {0.0f, 1.0f};
    AddModifier(4, white, mitPosZ, misVertexPos, 0.25f, 0.0f);
    PrepareFully();
    // Scale 0 gives the lookup factor 1000000.
    EXPECT_EQ(Image().FDoCalcModifiers_DataSet[0].ImageXScale, 1000000.0f);
    EXPECT_EQ(Image().FDoCalcModifiers_DataSet[0].ImageYScale, 1.0f);
    // Two modifiers on z add up on the reference.
    for (size_t t = 0; t < Image().FObjectTriangleList.size(); ++t)
        for (int v = 0; v < 3; ++v)
            ASSERT_FLOAT_EQ(Image().FObjectTriangleList[t].V[v].z,
                            Image().FObjectTriangleList_AdditionalInfos[t].Data.ReferencePos.C[v].z + 0.75f);

    // The second one removed: z goes back to the reference plus the first.
    ObjectStatus.S.SetParametersStatus.UsedModifiers.ModifiersCount = 1;
    // Lowering the count is enough to drop the second modifier; its entry stays in the array and
    // is not looked at. Had z been built on the previous result instead of the reference, it would
    // come out too large here.
    PrepareFully();
    EXPECT_FLOAT_EQ(Image().FObjectTriangleList[0].V[0].z,
                    Image().FObjectTriangleList_AdditionalInfos[0].Data.ReferencePos.C[0].z + 0.5f);
    // None left: the reference itself.
    ObjectStatus.S.SetParametersStatus.UsedModifiers.ModifiersCount = 0;
    // No mark and no forced preparation this time: the frame itself has to notice that z was
    // modified before and no longer is, and put the reference back. The vertex-data mark checked
    // below was cleared here, so this pass must have set it.
    ClearMarks();
    Image().PrepareDrawing(true);
    for (size_t t = 0; t < Image().FObjectTriangleList.size(); ++t)
        for (int v = 0; v < 3; ++v)
            ASSERT_EQ(Image().FObjectTriangleList[t].V[v].z,
                      Image().FObjectTriangleList_AdditionalInfos[t].Data.ReferencePos.C[v].z);
    EXPECT_TRUE(Image().FVertexData_Modified);
    EXPECT_FALSE(Image().IsActuallyManipulatedTarget[otPosZ]);
}

// The coordinate and modifier stages run block by block of cells: a grid
// whose cells end inside a block gets every cell and triangle computed, and
// on each cell a later slot builds on what the earlier one wrote, inline and
// on the pool alike.
TEST_F(ImagePrepareGL, StagesReachEveryCellAndRunInSlotOrder) {
    // 81 cells are an odd number, so blocks of any even size cannot cover them without a
    // remainder.
    LoadGrid(9);
    ASSERT_EQ(Image().FTriangleListCount, 2 * 81);
    const QImage white = Uniform(qRgba(255, 255, 255, 255));
    // The order of the two z modifiers shows in the result. From a reference of 0 the sequence
    // gives (0 + 0.5) * 2 = 1, while the other way round it would be 0 * 2 + 0.5 = 0.5.
    AddModifier(3, white, mitPosZ, misVertexPos, 0.5f, 0.0f);
    // Per triangle: (z so far) * (1 + 1).
    AddModifier(4, white, mitPosZ, misXYZExplodeVertexes, 1.0f, 0.0f);
    // Works on u of stage 0 and so has to come out as a plain sum, untouched by the two modifiers
    // on z.
    AddModifier(5, white, mitTex0U, misVertexPos, 0.25f, 0.0f);
    TZRL_MultithreadExecuter_ThreadManager executer(3);
    TZRL_ExecuterRenderPrepareHelperPool pool(executer);
    TZRL_InlineRenderPrepareHelperPool inlinePool;
    // The casts give both list elements the same type; from two different pointer types the
    // compiler could not deduce the list.
    for (IZRL_RenderPrepareHelperPool* p : {static_cast<IZRL_RenderPrepareHelperPool*>(&inlinePool),
                                            static_cast<IZRL_RenderPrepareHelperPool*>(&pool)}) {
        Renderer->SetRenderPrepareHelperPool(p);
        // Puts a wrong value into z and u before each run. A cell left out at the end of a block
        // keeps -7, and the second run cannot pass on the results of the first.
        for (auto& t : Image().FObjectTriangleList)
            for (auto& v : t.V)
                v.z = v.tu = -7.0f;
        PrepareFully();
        const auto& infos = Image().FObjectTriangleList_AdditionalInfos;
        for (size_t t = 0; t < Image().FObjectTriangleList.size(); ++t)
            for (int v = 0; v < 3; ++v) {
                const TZRL_D3D_Vertex& x = Image().FObjectTriangleList[t].V[v];
                ASSERT_FLOAT_EQ(x.z, 2.0f * (infos[t].Data.ReferencePos.C[v].z + 0.5f)) << "triangle " << t;
                ASSERT_FLOAT_EQ(x.tu, infos[t].Data.Tex0Coords.C[v].u + 0.25f) << "triangle " << t;
            }
    }
}

TEST_F(ImagePrepareGL, ElevenModifiersComputeTenAndStageTwoTargetsNothing) {
    LoadGrid(2);
    const QImage white = Uniform(qRgba(255, 255, 255, 255));
    // Device numbers 10 to 20, each adding 1 to z. The sum on z therefore tells how many were
    // computed: 10 and not 11.
    for (int32_t i = 0; i < 11; ++i)
        AddModifier(10 + i, white, mitPosZ, misVertexPos, 1.0f, 0.0f);
    ASSERT_EQ(ObjectStatus.S.SetParametersStatus.UsedModifiers.ModifiersCount, 11);
    PrepareFully();
    EXPECT_EQ(Image().FDoCalcModifiers_DataSet.size(), 10u);
    EXPECT_FLOAT_EQ(Image().FObjectTriangleList[0].V[1].z,
                    Image().FObjectTriangleList_AdditionalInfos[0].Data.ReferencePos.C[1].z + 10.0f);

    // A modifier on stage 2's u and v changes nothing.
    ObjectStatus.S.SetParametersStatus.UsedModifiers.ModifiersCount = 0;
    // Takes the ten modifiers out of the list again, so that before holds the plain grid.
    PrepareFully();
    const std::vector<uint8_t> before = ListBytes();
    AddModifier(30, white, mitTex2UV, misVertexPos, 1.0f, 0.0f);
    ObjectStatus.S.SetParametersStatus.UsedModifiers.Modifiers[0] = {0, 30};
    ObjectStatus.S.SetParametersStatus.UsedModifiers.ModifiersCount = 1;
    // Forced in full, so an unchanged list means that the modifier had no effect, not that the
    // stages were skipped.
    PrepareFully();
    EXPECT_TRUE(ListBytes() == before);
}

TEST_F(ImagePrepareGL, NormalsOfTheGrid) {
    LoadGrid(3);
    struct TCase {
        const char* Name;
        float ScaleZ;
        bool Invert, Flat;
        TD3DVector Expected; // every vertex normal, (0, 0, 0): skip
    };
    // At depth 0 the grid is flat, so smooth and flat lighting must agree on the unit vector along
    // z, and inverting only turns its sign.
    const TCase cases[] = {
        {"zero depth", 0.0f, false, false, {0.0f, 0.0f, 1.0f}},
        {"zero depth inverted", 0.0f, true, false, {0.0f, 0.0f, -1.0f}},
        {"zero depth flat", 0.0f, false, true, {0.0f, 0.0f, 1.0f}},
    };
    for (const TCase& c : cases) {
        ObjectStatus.S.Scale.z = c.ScaleZ;
        ObjectStatus.S.SetParametersStatus.UsedLights.InvertNormalVectors = c.Invert;
        ObjectStatus.S.SetParametersStatus.UsedLights.FlatLights = c.Flat;
        PrepareFully();
        for (const auto& t : Image().FObjectTriangleList)
            for (const auto& v : t.V)
                ASSERT_TRUE(v.vN == c.Expected) << c.Name << ": " << v.nx << "," << v.ny << "," << v.nz;
    }
    // A negative depth with inverted normals points the same way as a
    // positive depth without.
    auto normals = [&] {
        // Vertex normals first, then face normals, so that one comparison covers both.
        std::vector<TD3DVector> n;
        for (const auto& t : Image().FObjectTriangleList)
            for (const auto& v : t.V)
                n.push_back(v.vN);
        for (const auto& i : Image().FObjectTriangleList_AdditionalInfos)
            n.push_back(i.FaceNormalVector);
        return n;
    };
    QImage bumps(10, 10, QImage::Format_ARGB32);
    // The low eight bits of the sum make uneven heights: pixel (5, 1) gets 265 + 31 = 296, which
    // becomes 40. Red alone reaches a third of full brightness at most, so z moves by up to 0.1
    // with the factor 0.3.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            bumps.setPixel(x, y, qRgba((x * 53 + y * 31) & 0xFF, 0, 0, 255));
    AddModifier(3, bumps, mitPosZ, misVertexPos, 0.3f, 0.0f);
    // Undoes what the last case of the table left behind: flat lighting, and below it the depth of
    // 0.
    ObjectStatus.S.SetParametersStatus.UsedLights.FlatLights = false;
    ObjectStatus.S.Scale.z = 1.0f;
    ObjectStatus.S.SetParametersStatus.UsedLights.InvertNormalVectors = false;
    PrepareFully();
    const auto positive = normals();
    // Two changes of sign, the mirrored depth and the inversion, must cancel out exactly, since
    // the vectors are compared without tolerance.
    ObjectStatus.S.Scale.z = -1.0f;
    ObjectStatus.S.SetParametersStatus.UsedLights.InvertNormalVectors = true;
    PrepareFully();
    EXPECT_TRUE(normals() == positive);
    // An inner grid point's normal is the plain sum of its six face normals.
    const auto& sorted = Image().FObjectTriangleList_YXSortedIndexes;
    // A grid of 3 x 3 cells has 4 x 4 points, of which 2 x 2 lie inside. This picks entry 2 of the
    // second row in the order sorted by y and then x.
    const auto* cell = sorted[static_cast<size_t>(1 * Image().FNumTrianglesX + 2)];
    TD3DVector sum{0.0f, 0.0f, 0.0f};
    // Added in the order of the neighbour indexes and not normalised. Float addition depends on
    // the order and the check below is exact, so another order could fail although the geometry is
    // right.
    for (int i = 0; i < 6; ++i) {
        const TD3DVector& f = Image().FObjectTriangleList_AdditionalInfos[static_cast<size_t>(cell->NeighboringTrinagleIndexes[i])].FaceNormalVector;
        sum.x += f.x;
        sum.y += f.y;
        sum.z += f.z;
    }
    EXPECT_TRUE(Image().FObjectTriangleList[static_cast<size_t>(cell->TriangleIndex)].V[0].vN == sum);
}

TEST_F(ImagePrepareGL, ModelsKeepTheirNormals) {
    LoadGrid(2);
    // Changed after loading as a grid, so the triangle list is filled and there would be normals
    // to overwrite.
    Image().FLayoutType = qvlt3DModel;
    for (auto& t : Image().FObjectTriangleList)
        for (auto& v : t.V)
            v.vN = {0.25f, 0.5f, 0.75f};
    // Called directly, so the result does not depend on the marks PrepareDrawing looks at. The
    // normal set above has a squared length of 0.875, so even a mere normalisation would show.
    Image().CalcNormalVectors();
    for (const auto& t : Image().FObjectTriangleList)
        for (const auto& v : t.V)
            ASSERT_TRUE((v.vN == TD3DVector{0.25f, 0.5f, 0.75f}));
}

TEST_F(ImagePrepareGL, TextureCoordinatesOfTheStages) {
    LoadGrid(3);
    // Operation 0 without a move: the reference coordinates.
    PrepareFully();
    // Compared exactly and not with a tolerance: without a move the coordinates are taken over,
    // not calculated.
    for (size_t t = 0; t < Image().FObjectTriangleList.size(); ++t)
        for (int v = 0; v < 3; ++v) {
            ASSERT_EQ(Image().FObjectTriangleList[t].V[v].tu, Image().FObjectTriangleList_AdditionalInfos[t].Data.Tex0Coords.C[v].u);
            ASSERT_EQ(Image().FObjectTriangleList[t].V[v].tv, Image().FObjectTriangleList_AdditionalInfos[t].Data.Tex0Coords.C[v].v);
        }
    const TD3DMatrix identity = [] {
        TD3DMatrix m;
        D3DMatrixIdentity(m);
        return m;
    }();
    EXPECT_TRUE(Drawer->TextureTransformMatrix[0] == identity);

    // A mask of aspect 2 against factors 1.5 and 0.75.
    Image().FUsed_AspectRatio[1] = 2.0f;
    // 1.5 / 0.75 is 2 again, the aspect set above, so with a mask scale of 1 the two factors
    // become the scales of stage 1 unchanged.
    Image().FMask1To1Faktor.x = 1.5f;
    Image().FMask1To1Faktor.y = 0.75f;
    ObjectStatus.Actual_MaskCoordsDeviceStatus[1].Scale = {1.0f, 1.0f};
    PrepareFully();
    EXPECT_FLOAT_EQ(Image().FDoCalcMaskCoords_PerStage_DataSet[1].ScaleX, 1.5f);
    EXPECT_FLOAT_EQ(Image().FDoCalcMaskCoords_PerStage_DataSet[1].ScaleY, 0.75f);
    const auto& info = Image().FObjectTriangleList_AdditionalInfos[4];
    // Operation 0 puts the mask's scale into the vertices: the reference is divided by it and
    // moved by 0.5 to the centre. A reference u of 0.75 would give 0.75 / 1.5 + 0.5 = 1.
    EXPECT_FLOAT_EQ(Image().FObjectTriangleList[4].V[1].tu1, info.RefData.RefCoords.C[1].u / 1.5f + 0.5f);
    EXPECT_FLOAT_EQ(Image().FObjectTriangleList[4].V[1].tv1, info.RefData.RefCoords.C[1].v / 0.75f + 0.5f);

    // Operation 1: the reference plus the offset; the matrix scales, turns
    // and moves.
    ObjectStatus.S.SetParametersStatus.TexCoordOp[1] = 1;
    ObjectStatus.Actual_MaskCoordsDeviceStatus[1].Rotation = 90.0f;
    PrepareFully();
    // The same vertices no longer contain scale or rotation, which are now in the stage's matrix.
    // Applying them in both places would count them twice.
    EXPECT_FLOAT_EQ(Image().FObjectTriangleList[4].V[1].tu1, info.RefData.RefCoords.C[1].u + 0.5f);
    EXPECT_FLOAT_EQ(Image().FObjectTriangleList[4].V[1].tv1, info.RefData.RefCoords.C[1].v + 0.5f);
    const TD3DMatrix& m = Drawer->TextureTransformMatrix[1];
    // cos(-90°) = 0, sin(-90°) = -1: u' = -(v - cy) / 1.5 + 0.5 for (u, v).
    TD3DVector p;
    D3DVec3TransformCoordAffine(p, TD3DVector{0.5f, 0.75f, 1.0f}, m);
    // The point lies on the centre in u and 0.25 beside it in v. After the quarter turn the
    // distance is found in u alone: 0.25 / 1.5 + 0.5 is about 0.667, while v stays at 0.5. The
    // tolerance is there because the cosine of 90 degrees is not exactly 0 in floats.
    EXPECT_NEAR(p.x, (0.75f - 0.5f) / 1.5f + 0.5f, 1e-5);
    EXPECT_NEAR(p.y, -(0.5f - 0.5f) / 0.75f + 0.5f, 1e-5);
}

TEST_F(ImagePrepareGL, LightsOfTheObject) {
    LoadGrid(2);
    std::array<TQuovanta_CompleteLightDeviceStatus, 9> lights{};
    auto& used = ObjectStatus.S.SetParametersStatus.UsedLights;
    used.LightsCount = 9;
    for (int i = 0; i < 9; ++i) {
        // -1 connects the light to no object, so its position is used as it stands.
        lights[static_cast<size_t>(i)].S.ConnectedToObject_Nr = -1;
        lights[static_cast<size_t>(i)].S.Range = 10.0f;
        lights[static_cast<size_t>(i)].S.Position = {1.0f, 2.0f, 3.0f};
        Devices.Lights[40 + i] = &lights[static_cast<size_t>(i)];
        used.Lights[static_cast<size_t>(i)] = {0, 40 + i, false, false};
    }
    // The status gives angles in degrees, the object's copy in radians. Both 200 and 190 degrees
    // exceed the half turn allowed for a spot light and are limited to pi.
    lights[0].S.LightType = ltSpot;
    lights[0].S.Phi = 200.0f;
    lights[0].S.Theta = 190.0f;
    PrepareFully();
    // Nine lights are listed and enabled, but an object takes eight, at the indexes 0 to 7.
    EXPECT_EQ(Image().LightsOn, 8);
    EXPECT_EQ(Image().LightsHighestIndexUsed, 7);
    const double pi = std::numbers::pi;
    EXPECT_FLOAT_EQ(Image().FLight[0].LightDataD3D.Phi, static_cast<float>(pi));
    EXPECT_FLOAT_EQ(Image().FLight[0].LightDataD3D.Theta, static_cast<float>(pi));
    // All angles 0: along z; the attenuation of the light device stays 0,
    // the object's copy gets the smallest accepted one.
    EXPECT_TRUE((Image().FLight[1].LightDataD3D.Direction == TD3DVector{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(lights[1].S.Attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(Image().FLight[1].LightDataD3D.Attenuation0, 0.00001f);
    EXPECT_TRUE((lights[1].Actual_LightPosition == TD3DVector{1.0f, 2.0f, 3.0f}));

    // A light connected to an object follows it.
    TQuovanta_CompleteObjectDeviceStatus carrier;
    // The carrier moves the light's own position: (1, 2, 3) plus (5, 0, 0) gives the (6, 2, 3)
    // expected below, in the object's copy as well as in the light device.
    D3DMatrixTranslation(carrier.Actual_WorldMatrix, 5.0f, 0.0f, 0.0f);
    carrier.Actual_UserWorldScaling = 1.0f;
    Devices.Objects[60] = {&carrier, nullptr, nullptr, {}, false};
    lights[2].S.ConnectedToObject_Nr = 60;
    // A turn of 90 degrees brings the direction from the z axis onto the x axis. The checks take
    // the absolute value, so they fix the axis and not the sense of rotation.
    lights[2].S.Direction = {0.0f, 90.0f, 0.0f};
    PrepareFully();
    EXPECT_TRUE((Image().FLight[2].LightDataD3D.Position == TD3DVector{6.0f, 2.0f, 3.0f}));
    EXPECT_TRUE((lights[2].Actual_LightPosition == TD3DVector{6.0f, 2.0f, 3.0f}));
    const TD3DVector unturned = Image().FLight[2].LightDataD3D.Direction;
    EXPECT_NEAR(std::hypot(unturned.x, unturned.y, unturned.z), 1.0, 1e-5);
    EXPECT_NEAR(std::fabs(unturned.x), 1.0, 1e-5);
    // Replaces the whole matrix, so the translation is gone and the carrier is turned a quarter.
    // This takes the light's direction on from the x axis to the z axis, and the device must
    // receive the same vector as the object's copy.
    D3DMatrixRotationY(carrier.Actual_WorldMatrix, static_cast<float>(pi / 2));
    PrepareFully();
    const TD3DVector turned = Image().FLight[2].LightDataD3D.Direction;
    EXPECT_NEAR(std::fabs(turned.z), 1.0, 1e-5) << turned.x << "," << turned.y << "," << turned.z;
    EXPECT_TRUE((lights[2].Actual_LightDirection == turned));
}

TEST_F(ImagePrepareGL, WhatThePreparationMarks) {
    // A model without grid triangles still prepares lights and the camera.
    LoadGrid(2);
    Image().FLayoutType = qvlt3DModel;
    // For a plain grid a count of 0 skips the light stage and leaves LightsOn at -1. With the
    // model layout the stage has to run and write the real count, 0 here since no light is used.
    Image().FTriangleListCount = 0;
    Image().LightsOn = -1;
    ClearMarks();
    const int32_t cameras = Renderer->TotalCamerasOrViewsUpdated;
    PrepareFully();
    EXPECT_EQ(Image().LightsOn, 0);
    EXPECT_EQ(Renderer->TotalCamerasOrViewsUpdated, cameras + 1);
    // Nothing changed since: no camera.
    ClearMarks();
    // Without a forced preparation and without marks, the camera counter must stay where the
    // previous pass left it.
    Image().PrepareDrawing(true);
    EXPECT_EQ(Renderer->TotalCamerasOrViewsUpdated, cameras + 1);
}

TEST_F(ImagePrepareGL, ModifierSourcesThatMoveTheNormals) {
    LoadGrid(2);
    struct TCase {
        TModifierImageSource Source;
        bool NormalsRecomputed;
    };
    // One modifier on x, y and z together, so that three targets have to be marked in each case
    // below.
    TModifier& m = AddModifier(3, Uniform(qRgba(128, 128, 128, 255)), mitPosXYZ, misQuaderCenterPos, 0.1f, 0.0f);
    PrepareFully();
    for (const TCase c : {TCase{misQuaderCenterPos, false}, TCase{misTriangleCenterPos, false},
                          TCase{misVertexPos, true}}) {
        m.Status.S.Source = c.Source;
        ClearMarks();
        // The only mark set is the one for slot 0, so whatever is updated follows from the changed
        // modifier.
        ObjectStatus.Actual_ModifiersStatusChanged[0] = true;
        const int32_t normals = Renderer->TotalNormalCalculationsCount;
        Image().PrepareDrawing(true);
        // The positions need an update for each of the sources; the normals do not. A value taken
        // at the centre of a cell or triangle shifts all its corners alike and keeps the face's
        // direction, whereas one taken at each vertex can tilt the face.
        EXPECT_TRUE(Image().NeedsToUpdateTarget[otPosX] && Image().NeedsToUpdateTarget[otPosY] &&
                    Image().NeedsToUpdateTarget[otPosZ]);
        EXPECT_EQ(Renderer->TotalNormalCalculationsCount > normals, c.NormalsRecomputed) << int(c.Source);
    }
}

TEST_F(ImagePrepareGL, RenderingIntoAnotherObjectsTarget) {
    LoadGrid(2);
    TQuovanta_CompleteObjectDeviceStatus targetStatus;
    TZRL_Object_Drawer targetDrawer(Renderer.get(), 50, &targetStatus, &SceneStatus);
    // The second object is entered under 50, the number Rendertarget_RelativeDevice_Nr refers to
    // below.
    Devices.Objects[50] = {&targetStatus, &targetDrawer, nullptr, {}, false};
    auto& sp = ObjectStatus.S.SetParametersStatus;
    sp.Rendertarget_RelativeDevice = 1;
    sp.Rendertarget_RelativeDevice_Nr = 50;
    Renderer->FUseMultiheadMode = true;
    Renderer->FWindowedMultihead = true;
    Renderer->FRenderedPresetValid = true;
    struct TCase {
        const char* Name;
        std::vector<TZRL_Renderer_HeadEyeType> Eyes;
        int32_t Level;
        std::vector<bool> Drawn;
    };
    // While the object renders into the target, two heads that form a stereo pair both draw, as
    // each eye needs its own picture. Two mono heads, or three heads even with a stereo pair in
    // front, leave the drawing to the first head.
    const TCase cases[] = {
        {"two-head stereo", {etStereo3DLeftEye, etStereo3DRightEye}, 0, {true, true}},
        {"two mono heads", {etMonoEye, etMonoEye}, 1, {true, false}},
        {"three heads", {etStereo3DLeftEye, etStereo3DRightEye, etMonoEye}, 2, {true, false, false}},
        {"texture level 3 is ignored", {etMonoEye, etMonoEye}, 3, {true, true}},
    };
    for (const TCase& c : cases) {
        Renderer->FRenderedPreset.Heads.assign(c.Eyes.size(), {});
        for (size_t h = 0; h < c.Eyes.size(); ++h) {
            Renderer->FRenderedPreset.Heads[h].EyeType = c.Eyes[h];
            // Set again for every head because the case before may have switched some off; the
            // last case expects both heads to be still on.
            Drawer->GetPerHeadData(static_cast<int32_t>(h)).DrawObject = true;
        }
        sp.Rendertarget_TextureLevel = c.Level;
        PrepareFully();
        // Levels 0 to 2 count as rendering into the target. Level 3 does not, so the heads keep
        // their setting there.
        EXPECT_EQ(Image().Used_IsRenderingContentDataSet_CameraAndView.mIsRenderingContentToRenderTarget, c.Level <= 2)
            << c.Name;
        for (size_t h = 0; h < c.Drawn.size(); ++h)
            EXPECT_EQ(Drawer->GetPerHeadData(static_cast<int32_t>(h)).DrawObject, c.Drawn[h]) << c.Name << " head " << h;
    }
}

namespace {
// An effect whose eight lights each carry a view matrix and six cube
// matrices; the image object writes those of lights 0 to 2 only.
const char* ShadowEffect = R"(
struct TLight { float4x4 mViewMatrix; float4x4 mViewMatrix_Cube[6]; };
TLight lights[8];
float4 VS(float3 Pos : POSITION) : POSITION {
    float4x4 m = lights[0].mViewMatrix;
    for (int i = 0; i < 8; ++i) {
        m += lights[i].mViewMatrix;
        for (int f = 0; f < 6; ++f)
            m += lights[i].mViewMatrix_Cube[f];
    }
    return mul(float4(Pos, 1.0), m);
}
float4 PS() : COLOR0 { return float4(1, 1, 1, 1); }
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

// Lends the fixture's device to the effect manager and reports it as ready throughout, so that the
// effect is compiled without a running renderer.
class TEffectHost final : public TZRL_EffectManagerHost {
public:
    std::shared_ptr<gl::TRenderDevice> Device;
    std::shared_ptr<gl::TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};
} // namespace

TEST_F(ImagePrepareGL, OnlyTheFirstThreeLightsGetShadowMatrices) {
    TEffectHost host;
    host.Device = Device;
    // The manager keeps the host's address, so the host is declared first, and the manager is
    // destroyed by hand at the end of the test while device and host still exist.
    auto manager = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&host);
    const QString file = Dir.path() + QStringLiteral("/shadow.fx");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ShadowEffect);
    }
    TZRL_ShaderRendering_EffectTechnique* technique = manager->GetEffectTechnique(file, QStringLiteral("T"), 0, true);
    ASSERT_TRUE(technique);
    TZRL_ShaderRendering_Effect& fx = *technique->BaseEffect();
    ASSERT_EQ(fx.EffectResult(), D3D_OK) << fx.EffectErrorMessage().toStdString();

    TZRL_D3D_Image& image = Image();
    // Without an effect nothing is written.
    TD3DMatrix world;
    D3DMatrixTranslation(world, 1.0f, 2.0f, 3.0f);
    // UsedEffect is not set yet, so the call has nowhere to write and must still report success.
    EXPECT_EQ(image.UpdateShaderLightMatrixes(&world), S_OK);

    const uint32_t kinds[] = {ZRL_LIGHT_SPOT, ZRL_LIGHT_POINT, ZRL_LIGHT_DIRECTIONAL};
    gl::TTextureHandle shadow;
    ASSERT_EQ(Device->CreateTexture({gl::TTextureKind::Texture2D, 4, 4, 1, 1, D3DFMT_A8R8G8B8, 0}, shadow), D3D_OK);
    // The kinds repeat after three lights, so lights 3 to 7 are complete spot, point and
    // directional lights with a shadow map of their own setting. If their matrices stay zero, the
    // index is the reason and not a missing value.
    for (int i = 0; i < 8; ++i) {
        TZRL_D3D_Light& L = image.FLight[static_cast<size_t>(i)];
        L.LightDataD3D.Type = kinds[i % 3];
        L.LightDataD3D.Position = {0.0f, 0.0f, -5.0f};
        L.LightDataD3D.Direction = {0.0f, 0.0f, 1.0f};
        L.LightDataD3D.Range = 20.0f;
        L.LightDataD3D.Phi = 1.0f;
        L.LightWorldUpVector.fill({0.0f, 1.0f, 0.0f});
        L.ShadowMapTexture = shadow;
    }
    image.UsedEffect = technique;
    technique->Lock();
    EXPECT_EQ(image.UpdateShaderLightMatrixes(&world), S_OK);
    // A value is returned, so a fatal assertion cannot be used here. The matrix starts at zero,
    // which an unknown name would leave looking like an unwritten one; the check of the handle
    // catches that.
    auto read = [&](const QString& Name) {
        std::array<float, 16> m{};
        const TZRL_EffectHandle h = fx.GetParameterByName(Name);
        EXPECT_NE(h, 0u) << Name.toStdString();
        fx.GetValue(h, m.data(), sizeof(m));
        return m;
    };
    auto zero = [](const std::array<float, 16>& M) {
        return std::all_of(M.begin(), M.end(), [](float v) { return v == 0.0f; });
    };
    // Spot light 0: world, then look-at, then projection, handed over
    // transposed.
    TD3DMatrix look, proj, wl, expected;
    // The point looked at is position plus direction: (0, 0, -5) + (0, 0, 1) = (0, 0, -4).
    D3DMatrixLookAt(look, {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, -4.0f}, {0.0f, 1.0f, 0.0f}, 0.0f);
    D3DMatrixPerspectiveFovLH(proj, 2.0, 20.0, 1.0, 1.0);
    // The matrix applied later stands first in these products: look-at before world here, then the
    // projection before their product.
    D3DMatrixMultiply(wl, look, world);
    D3DMatrixMultiply(expected, proj, wl);
    const std::array<float, 16> spot = read(QStringLiteral("lights[0].mViewMatrix"));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(spot[static_cast<size_t>(c * 4 + r)], expected.m[r][c], 1e-4) << r << "," << c;
    // Point light 1: six cube matrices, no single one.
    for (int f = 0; f < 6; ++f)
        EXPECT_FALSE(zero(read(QStringLiteral("lights[1].mViewMatrix_Cube[%1]").arg(f)))) << f;
    EXPECT_TRUE(zero(read(QStringLiteral("lights[1].mViewMatrix"))));
    EXPECT_FALSE(zero(read(QStringLiteral("lights[2].mViewMatrix"))));
    // The same checks as above with the opposite result, for the single matrix and for the six
    // cube matrices.
    for (int i = 3; i < 8; ++i) {
        EXPECT_TRUE(zero(read(QStringLiteral("lights[%1].mViewMatrix").arg(i)))) << i;
        for (int f = 0; f < 6; ++f)
            EXPECT_TRUE(zero(read(QStringLiteral("lights[%1].mViewMatrix_Cube[%2]").arg(i).arg(f)))) << i << "/" << f;
    }
    technique->Unlock();
    // The technique belongs to the manager, so the image has to drop its pointer before the
    // manager is destroyed on the next line.
    image.UsedEffect = nullptr;
    manager.reset();
    Device->ReleaseTexture(shadow);
}

TEST_F(ImagePrepareGL, ObjectsPreparingAtOnceLeaveALightDeviceComplete) {
    LoadGrid(2);
    // The light sits on a moved object; two objects use it at the same time.
    TQuovanta_CompleteObjectDeviceStatus carrier;
    // With the light's own position (1, 0, 0) this gives (6, 6, 7), the position the reader thread
    // compares with.
    D3DMatrixTranslation(carrier.Actual_WorldMatrix, 5.0f, 6.0f, 7.0f);
    carrier.Actual_UserWorldScaling = 1.0f;
    Devices.Objects[60] = {&carrier, nullptr, nullptr, {}, false};
    TQuovanta_CompleteLightDeviceStatus light;
    light.S.ConnectedToObject_Nr = 60;
    light.S.Range = 10.0f;
    light.S.Position = {1.0f, 0.0f, 0.0f};
    Devices.Lights[40] = &light;
    ObjectStatus.S.SetParametersStatus.UsedLights.LightsCount = 1;
    ObjectStatus.S.SetParametersStatus.UsedLights.Lights[0] = {0, 40, false, false};

    // Copied after the light was entered, so both objects use light 40 and write to the same
    // device status.
    TQuovanta_CompleteObjectDeviceStatus otherStatus = ObjectStatus;
    otherStatus.Address = 8;
    TZRL_Object_Drawer other(Renderer.get(), 8, &otherStatus, &SceneStatus);
    Devices.Objects[8] = {&otherStatus, &other, nullptr, {}, false};
    TZRL_D3D_Image& second = *other.ScreenImage();
    // Nothing is loaded for this object; the flags are set by hand so that it passes as loaded.
    // The model layout makes it prepare its lights although it has no grid triangles.
    second.FLayoutType = qvlt3DModel;
    second.FHas_AssignedData = true;
    second.ResetIDs();
    second.FObjectLoaded = true;

    // The first store, before anyone looks.
    Image().PrepareDrawing(true);
    std::atomic<bool> stop{false};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // Matrix and position are compared under one hold of the lock, so they must belong
            // together. Both objects store the same values each time, so any difference would be a
            // store caught half done.
            std::lock_guard lock(LightDeviceActualsLock());
            if (!(light.Actual_LightWorlMatrix == carrier.Actual_WorldMatrix) ||
                !(light.Actual_LightPosition == TD3DVector{6.0f, 6.0f, 7.0f}))
                ++incomplete;
        }
    });
    {
        std::thread a([&] {
            for (int i = 0; i < 300; ++i)
                Image().PrepareDrawing(true);
        });
        std::thread b([&] {
            for (int i = 0; i < 300; ++i)
                second.PrepareDrawing(true);
        });
        a.join();
        b.join();
    }
    // Set after both preparing threads have ended, so the reader watches during their whole run.
    stop = true;
    reader.join();
    EXPECT_EQ(incomplete.load(), 0);
    EXPECT_TRUE(second.FPreparedForDrawing);
    // The device keeps its own attenuation; each object has its own copy.
    EXPECT_EQ(light.S.Attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(second.FLight[0].LightDataD3D.Attenuation0, 0.00001f);
    // Takes back the flag set by hand before other is destroyed, since no loaded object stands
    // behind it.
    second.FObjectLoaded = false;
}
