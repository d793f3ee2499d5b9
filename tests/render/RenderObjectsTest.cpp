// Render objects: the drawer's world matrix, cameras and per-head data, the
// image object's values and load tests, permanent objects shared by ID, and
// modifier images that the object loader thread loads from image sources.

#include "RenderTestSupport.h"
#include "core/CachedFile_Manager.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

// A renderer on the fake device, initialised; with a test clock no thread
// runs, with none the object loader runs on its own thread.
struct TObjectsRig {
    explicit TObjectsRig(TZRLClock* UseClock = nullptr) : Renderer(InitialisedRenderer(UseClock, Device)) {}
    TZRL_PermanentObjectsManager& Permanent() { return *Renderer->FPermanentObjectsManager; }
    bool Listed(TZRL_D3D_Object* Object) const {
        for (int32_t i = 0; i < Renderer->GetReferencedObjectCount(); ++i)
            if (Renderer->GetReferencedObject(i) == Object)
                return true;
        return false;
    }

    TRunningHostScope Host;
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
};

// One drawer with its own status records.
struct TDrawerRig {
    TDrawerRig(TZRL_D3D_Renderer* R, int32_t Address) : Drawer(R, Address, &Object, &Scene) {}
    TQuovanta_CompleteObjectDeviceStatus Object;
    TQuovanta_CompleteSceneDeviceStatus Scene;
    TZRL_Object_Drawer Drawer;
    TZRL_D3D_Image& Image() { return *Drawer.ScreenImage(); }
};

TD3DVector Apply(const TD3DVector& P, const TD3DMatrix& M) {
    TD3DVector out;
    return D3DVec3TransformCoordAffine(out, P, M);
}

void ExpectNear(const TD3DVector& A, const TD3DVector& B, const char* What) {
    EXPECT_NEAR(A.x, B.x, 1e-5) << What;
    EXPECT_NEAR(A.y, B.y, 1e-5) << What;
    EXPECT_NEAR(A.z, B.z, 1e-5) << What;
}

// Polls Condition until it holds, 5 s at most.
bool WaitUntil(const std::function<bool()>& Condition) {
    for (int i = 0; i < 500; ++i) {
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Condition();
}

TZRL_D3D_ImageValues TextValues(const QString& Text, const QString& FontName) {
    TZRL_D3D_ImageValues v = Image_Nil_Values;
    v.LayoutType = qvltText;
    v.SurfaceFont_Text = Text;
    v.SurfaceFontName = FontName;
    v.SurfaceFontHeight = 16; // a text without a font height has nothing to show
    return v;
}

} // namespace

TEST(RenderObjectWorldMatrix, RotationOrdersCentreAndScale) {
    struct TRow {
        const char* What;
        TRotationOrder Order;
        TD3DVector Rotation, Scale, Pos, Centre, Point, Expected;
    };
    const TRow rows[] = {
        // X and Y turn the other way than Z.
        {"X 90", roZYX, {90, 0, 0}, {1, 1, 1}, {}, {}, {0, 1, 0}, {0, 0, 1}},
        {"Z 90", roZYX, {0, 0, 90}, {1, 1, 1}, {}, {}, {1, 0, 0}, {0, -1, 0}},
        // Z first, then X; X first, then Z.
        {"ZYX", roZYX, {90, 0, 90}, {1, 1, 1}, {}, {}, {1, 0, 0}, {0, 0, -1}},
        {"XYZ", roXYZ, {90, 0, 90}, {1, 1, 1}, {}, {}, {1, 0, 0}, {0, -1, 0}},
        {"order 6", static_cast<TRotationOrder>(6), {90, 0, 90}, {1, 1, 1}, {}, {}, {1, 0, 0}, {1, 0, 0}},
        // Rotated about the centre point, then moved by the position.
        {"centre", roZYX, {0, 0, 90}, {1, 1, 1}, {1, 2, 3}, {0.5f, 0, 0}, {0, 0, 0}, {1.5f, 2.5f, 3}},
        {"zero scale", roZYX, {0, 0, 0}, {0, 2, 1}, {}, {}, {1, 1, 1}, {1e-8f, 2, 1}},
    };
    TObjectsRig rig;
    for (const TRow& row : rows) {
        TDrawerRig d(rig.Renderer.get(), 1);
        auto& S = d.Object.S;
        S.SetParametersStatus.RotationOrder = row.Order;
        S.Rotation = row.Rotation;
        S.Scale = row.Scale;
        S.Pos = row.Pos;
        S.FadeParametersStatus.Centerpoint = row.Centre;
        d.Drawer.PrepareWorldMatrix(true);
        ExpectNear(Apply(row.Point, d.Object.Actual_WorldMatrix_Basic), row.Expected, row.What);
        if (row.Scale.x == 0.0f) {
            EXPECT_EQ(S.Scale.x, 1.0e-8f);
            EXPECT_EQ(S.Scale.y, 2.0f);
        }
    }
}

TEST(RenderObjectDrawer, CameraSeparationAndViewportOfHeadZero) {
    TObjectsRig rig;
    TDrawerRig d(rig.Renderer.get(), 7);
    EXPECT_EQ(d.Drawer.ReferenceIDString(), QStringLiteral("7i"));
    const float aspect = rig.Renderer->FAspectRatio_Screen_Corrected.load();
    for (const auto& [angle, separation] : {std::pair{0.5f, 28.0f}, std::pair{56.0f, 0.5f}}) {
        d.Scene.S.FadeParametersStatus = {angle, 0.1f, 100.0f};
        d.Scene.S.SceneAmbientLight = {1.0f, 0.5f, 0.0f, 1.0f};
        auto& head0 = d.Drawer.GetPerHeadData(0);
        Renderer_Viewport_SetWidth(head0.Actual_RenderTargetViewport, 800);
        Renderer_Viewport_SetHeight(head0.Actual_RenderTargetViewport, 600);
        d.Drawer.PrepareCameraAndView(mvBothEyes, &d.Scene, false, 1, 1, 1, 0, 0);
        EXPECT_FLOAT_EQ(head0.Actual_Camera_ViewingAngle_SperarationFactor, separation);
        // Width 0: the half-pixel shift uses head 0's viewport.
        const TD3DMatrix& q = head0.Actual_Camera_Projection_Matrix[0];
        EXPECT_NEAR(q.m[3][0] / q.m[0][0], -(1.0 / 800) * 0.5 * aspect, 1e-7);
        EXPECT_NEAR(q.m[3][1] / q.m[1][1], (1.0 / 600) * 0.5, 1e-7);
        EXPECT_EQ(d.Drawer.Used_AmbientLight, 0xFFFF8000u);
    }
}

TEST(RenderObjectDrawer, PerHeadDataGrowsWithoutMovingEntries) {
    TObjectsRig rig;
    TDrawerRig d(rig.Renderer.get(), 3);
    TZRL_ObjectDrawer_PerHeadDrawData* first = &d.Drawer.GetPerHeadData(0);
    first->DrawObject = true;
    EXPECT_EQ(&d.Drawer.GetPerHeadData(-3), first);
    EXPECT_EQ(d.Drawer.PerHeadDataCount(), 1);
    EXPECT_FALSE(d.Drawer.GetPerHeadData(4).DrawObject);
    EXPECT_EQ(d.Drawer.PerHeadDataCount(), 5);
    EXPECT_EQ(&d.Drawer.GetPerHeadData(0), first);
    EXPECT_TRUE(first->DrawObject);
}

TEST(RenderImageObject, HandingOverValuesDecidesTheLoadersWork) {
    TTestClock clock;
    TObjectsRig rig(&clock);
    auto& loader = *rig.Renderer->FObjectLoaderThread;
    TDrawerRig d(rig.Renderer.get(), 12);
    TZRL_D3D_Image& image = d.Image();

    // Empty values to an empty object: no data, no new ID, nothing woken.
    loader.FEnabled_Event.ResetEvent();
    const int32_t before = image.ForcedObjectID();
    image.SetNext_Values(Image_Nil_Values);
    EXPECT_FALSE(image.Has_AssignedData());
    EXPECT_EQ(image.ForcedObjectID(), before);
    EXPECT_FALSE(loader.FEnabled_Event.IsSet());
    EXPECT_FALSE(rig.Listed(&image));

    // A text: listed, marked and loaded.
    image.SetNext_Values(TextValues(QStringLiteral("Hello"), QStringLiteral("Arial")));
    EXPECT_TRUE(image.Has_AssignedData());
    EXPECT_TRUE(rig.Listed(&image));
    EXPECT_TRUE(loader.FEnabled_Event.IsSet());
    EXPECT_TRUE(image.NeedsToLoadObject());
    ASSERT_TRUE(image.LoadObject());
    EXPECT_TRUE(image.ObjectLoaded());
    EXPECT_FALSE(image.NeedsToLoadObject());

    struct TRow {
        const char* What;
        QString Text, Font;
        bool Changed;
    };
    const TRow rows[] = {
        {"same", QStringLiteral("Hello"), QStringLiteral("Arial"), false},
        {"font name case", QStringLiteral("Hello"), QStringLiteral("ARIAL"), false},
        {"text case", QStringLiteral("hello"), QStringLiteral("Arial"), true},
    };
    for (const TRow& row : rows) {
        const int32_t id = image.ForcedObjectID();
        image.SetNext_Values(TextValues(row.Text, row.Font));
        EXPECT_EQ(image.ForcedObjectID() != id, row.Changed) << row.What;
        EXPECT_EQ(image.NeedsToLoadObject(), row.Changed) << row.What;
        if (row.Changed)
            image.LoadObject();
        image.SetNext_Values(TextValues(QStringLiteral("Hello"), QStringLiteral("Arial")));
        image.LoadObject();
    }

    // Emptied: the loader unloads it, which takes it off the list.
    image.Assign_Nil();
    EXPECT_FALSE(image.Has_AssignedData());
    EXPECT_TRUE(image.NeedsToLoadObject());
    image.UnloadObject(false);
    EXPECT_TRUE(image.IDsEqual());
    EXPECT_FALSE(rig.Listed(&image));
}

// While a load holds an object's access area, the frame passes the object
// by: twenty frames' preparations, its head entries and a hand-over of
// values (which overtakes the load) go on while the area is held (for ten
// seconds at most). The renderer's loader then loads the values handed
// over, and the object's first frame after it begins afresh.
TEST(RenderImageObject, TheFramePassesAnObjectBeingLoadedBy) {
    TObjectsRig rig;
    TDrawerRig d(rig.Renderer.get(), 5);
    TZRL_D3D_Image& image = d.Image();
    image.SetNext_Values(TextValues(QStringLiteral("Hello"), QStringLiteral("Arial")));
    ASSERT_TRUE(WaitUntil([&] { return image.ObjectLoaded() && image.IDsEqual(); }));
    std::atomic<bool> holding{false}, letGo{false}, gaveUp{false};
    std::thread load([&] {
        image.Enter_ObjectAccessArea(ZRL_WaitInfinite);
        image.FObjectLoaded = false;
        image.FIsFirstTimeDrawingInThisFrame[0] = false;
        holding = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!letGo && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gaveUp = !letGo;
        image.Leave_ObjectAccessArea();
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t id = image.ForcedObjectID();
    for (int frame = 0; frame < 20; ++frame) {
        d.Drawer.PreparePerFrameData();
        d.Drawer.GetPerHeadData(2).DrawObject = true;
        image.Draw();
    }
    image.SetNext_Values(TextValues(QStringLiteral("World"), QStringLiteral("Arial")));
    EXPECT_FALSE(image.FIsFirstTimeDrawingInThisFrame[0].load()) << "the frame changed the object being loaded";
    EXPECT_NE(image.ForcedObjectID(), id) << "the values handed over did not overtake the load";
    letGo = true;
    load.join();
    EXPECT_FALSE(gaveUp.load()) << "the frame waited for the load";
    ASSERT_TRUE(WaitUntil([&] {
        return image.ObjectLoaded() && image.IDsEqual() &&
               image.Assigned_Values()->SurfaceFont_Text == QStringLiteral("World");
    }));
    EXPECT_TRUE(image.FIsFirstTimeDrawingInThisFrame[0].load());
}

// The frame's context draws a loaded object's textures: the loader's
// context has completed its uploads before the object counts as loaded.
TEST(RenderImageObject, TheUploadsAreCompleteBeforeTheObjectCountsAsLoaded) {
    TTestClock clock;
    TObjectsRig rig(&clock);
    TDrawerRig d(rig.Renderer.get(), 12);
    TZRL_D3D_Image& image = d.Image();
    std::vector<std::pair<QString, bool>> calls;
    rig.Device->SetCallObserver([&](const QString& Line) { calls.emplace_back(Line, image.ObjectLoaded()); });

    const QString fonts[] = {QStringLiteral("Arial"), QStringLiteral("Courier")};
    for (const QString& font : fonts) {
        calls.clear();
        image.SetNext_Values(TextValues(QStringLiteral("Hello"), font));
        ASSERT_TRUE(image.LoadObject()) << font.toStdString();
        ASSERT_TRUE(image.ObjectLoaded());
        // The load's device work: its buffers and textures.
        const auto isFinish = [](const std::pair<QString, bool>& C) {
            return C.first.startsWith(QStringLiteral("Finish("));
        };
        const auto lastWork = std::find_if_not(calls.rbegin(), calls.rend(), isFinish);
        ASSERT_NE(lastWork, calls.rend()) << "the load made nothing on the device";
        const auto finish = std::find_if(calls.rbegin(), lastWork, isFinish);
        ASSERT_NE(finish, lastWork) << "no completion after the load's last device call, " << lastWork->first.toStdString();
        EXPECT_FALSE(finish->second) << "the object counted as loaded before its uploads completed";
    }
    rig.Device->SetCallObserver(nullptr);
}

TEST(RenderImageObject, ValueComparisons) {
    TZRL_D3D_ImageValues a = Image_Nil_Values, b = Image_Nil_Values;
    a.ShaderRendering = b.ShaderRendering = true;
    EXPECT_TRUE(SameImageValues(a, b, false));
    b.ShaderMasks.resize(1);
    EXPECT_FALSE(SameImageValues(a, b, false));
    a.ShaderMasks.resize(1);
    EXPECT_TRUE(SameImageValues(a, b, false));
    // Only the reload-relevant parts: the technique and the eyes do not count.
    b.ShaderTechniqueToUse = QStringLiteral("Other");
    b.MultiheadVisibility = mvLeftEye;
    EXPECT_FALSE(SameImageValues(a, b, false));
    EXPECT_TRUE(SameImageValues(a, b, true));
    // A float that is NaN never equals.
    a = b;
    a.SurfaceFont3DDepth = b.SurfaceFont3DDepth = std::nanf("");
    a.LayoutType = b.LayoutType = qvltText;
    EXPECT_FALSE(SameImageValues(a, b, false));
}

TEST(RenderImageObject, ReloadedImagesFoundAndCleared) {
    TObjectsRig rig;
    TDrawerRig d(rig.Renderer.get(), 1);
    TZRL_Bitmap one, two, z;
    TZRL_D3D_ImageValues v = Image_Nil_Values;
    v.Image[0] = &one;
    v.Image[2] = &two;
    v.ZImage = &z;
    one.Reloaded = two.Reloaded = z.Reloaded = true;
    EXPECT_TRUE(d.Image().AnyImageReloaded(v, false));
    EXPECT_TRUE(one.Reloaded && two.Reloaded && z.Reloaded);
    EXPECT_TRUE(d.Image().AnyImageReloaded(v, true));
    EXPECT_FALSE(one.Reloaded || two.Reloaded || z.Reloaded);
    EXPECT_FALSE(d.Image().AnyImageReloaded(v, true));
}

TEST(RenderPermanentObjects, DrawersShareOneObjectByID) {
    TObjectsRig rig;
    TDrawerRig a(rig.Renderer.get(), 1), b(rig.Renderer.get(), 2), c(rig.Renderer.get(), 3);
    auto& m = rig.Permanent();
    auto* shared = dynamic_cast<TZRL_D3D_Image*>(m.Get_D3DObject(&a.Drawer, QStringLiteral("Logo")));
    ASSERT_TRUE(shared);
    a.Drawer.SetScreenImage(shared);
    EXPECT_EQ(m.Get_D3DObject(&b.Drawer, QStringLiteral("Logo")), shared);
    b.Drawer.SetScreenImage(shared);
    EXPECT_EQ(shared->Address(), 2); // the drawer that set it last
    EXPECT_TRUE(shared->Object_InUse());
    EXPECT_TRUE(rig.Listed(shared));
    // Letter case makes another entry; the object shown already is found
    // without regard to case.
    auto* other = m.Get_D3DObject(&c.Drawer, QStringLiteral("LOGO"));
    EXPECT_NE(other, shared);
    EXPECT_EQ(m.IDs(), (QStringList{QStringLiteral("LOGO"), QStringLiteral("Logo")}));
    EXPECT_EQ(m.Get_D3DObject(&b.Drawer, QStringLiteral("logo")), shared);
    // A keeper that is no drawer gets its own object.
    TZRL_Object_Keeper plain;
    EXPECT_EQ(m.Get_D3DObject(&plain, QStringLiteral("Logo")), nullptr);

    // Handing back shows the own image again.
    EXPECT_TRUE(b.Drawer.ScreenImageToLocal());
    EXPECT_FALSE(b.Drawer.ScreenImageToLocal());
    EXPECT_EQ(b.Drawer.ScreenImage(), b.Drawer.LocalImage());
    EXPECT_EQ(m.UnGet_D3DObject(b.Drawer.LocalImage()), nullptr);
}

TEST(RenderPermanentObjects, RemoveAndClearKeepWhatIsLoadedOrLent) {
    TObjectsRig rig;
    auto& m = rig.Permanent();
    TDrawerRig a(rig.Renderer.get(), 1);
    // Loaded and handed back: removing empties it; it stays until unloaded.
    auto* loaded = dynamic_cast<TZRL_D3D_Image*>(m.Get_D3DObject(&a.Drawer, QStringLiteral("Loaded")));
    a.Drawer.SetScreenImage(loaded);
    loaded->SetNext_Values(TextValues(QStringLiteral("x"), QStringLiteral("Arial")));
    // The rig's loader thread loads it (loading it here as well would race
    // with that thread's polling).
    for (int i = 0; i < 500 && !(loaded->ObjectLoaded() && loaded->IDsEqual()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(rig.Renderer->WaitForObjectLoader_Idle(false, 5000));
    ASSERT_TRUE(loaded->ObjectLoaded());
    // From here the test unloads: a loader still polling would unload the
    // emptied object as soon as it is removed, before the test looks at it.
    rig.Renderer->FObjectLoaderThread->Stop();
    a.Drawer.SetScreenImage(nullptr);
    EXPECT_FALSE(loaded->Object_InUse());
    // Lent: in use by a drawer.
    auto* lent = m.Get_D3DObject(&a.Drawer, QStringLiteral("Lent"));
    a.Drawer.SetScreenImage(dynamic_cast<TZRL_D3D_Image*>(lent));
    // Never loaded and unused.
    TDrawerRig b(rig.Renderer.get(), 2);
    m.Get_D3DObject(&b.Drawer, QStringLiteral("Idle"));
    m.UnGet_D3DObject(b.Drawer.D3DObject());
    EXPECT_EQ(m.IDs().size(), 3);

    m.Clear();
    EXPECT_EQ(m.IDs(), (QStringList{QStringLiteral("Lent"), QStringLiteral("Loaded")}));

    m.Remove_D3DObject(QStringLiteral("Loaded"));
    ASSERT_TRUE(m.Keeper(QStringLiteral("Loaded")));
    EXPECT_FALSE(loaded->Has_AssignedData());
    EXPECT_TRUE(rig.Listed(loaded));
    // Unloaded, the empty keeper waits for Clear (or for its ID again).
    loaded->UnloadObject(false);
    EXPECT_EQ(m.IDs().size(), 2);
    m.Clear();
    EXPECT_EQ(m.IDs(), QStringList{QStringLiteral("Lent")});
    EXPECT_FALSE(rig.Listed(loaded));

    m.Remove_D3DObject(QStringLiteral("Lent")); // in use: only deactivated
    EXPECT_TRUE(m.Keeper(QStringLiteral("Lent")));
    m.Remove_D3DObject(QStringLiteral("Unknown"));
}

TEST(RenderPermanentObjects, RemovingAnUnloadedObjectFreesItsKeeperOnce) {
    // Deactivating the keeper takes the unloaded object off the renderer's
    // list, which asks for the same removal again. With the test clock no
    // loader thread runs: one would load the object with values before it is
    // removed, and it would no longer be unloaded.
    TTestClock clock;
    TObjectsRig rig(&clock);
    auto& m = rig.Permanent();
    for (const bool hadData : {false, true}) {
        TDrawerRig a(rig.Renderer.get(), 1);
        auto* object = dynamic_cast<TZRL_D3D_Image*>(m.Get_D3DObject(&a.Drawer, QStringLiteral("Once")));
        a.Drawer.SetScreenImage(object);
        if (hadData)
            object->SetNext_Values(TextValues(QStringLiteral("x"), QStringLiteral("Arial")));
        a.Drawer.SetScreenImage(nullptr);
        m.Remove_D3DObject(QStringLiteral("Once"));
        EXPECT_TRUE(m.IDs().isEmpty()) << hadData;
        EXPECT_EQ(rig.Renderer->GetReferencedObjectCount(), 0) << hadData;
    }
}

TEST(RenderPermanentObjects, ADestroyedDrawerHandsItsBorrowedImageBack) {
    TObjectsRig rig;
    auto& m = rig.Permanent();
    TZRL_D3D_Image* object = nullptr;
    {
        TDrawerRig a(rig.Renderer.get(), 4);
        object = dynamic_cast<TZRL_D3D_Image*>(m.Get_D3DObject(&a.Drawer, QStringLiteral("Kept")));
        a.Drawer.SetScreenImage(object);
    }
    TZRL_Object_Drawer* keeper = m.Keeper(QStringLiteral("Kept"));
    ASSERT_TRUE(keeper);
    EXPECT_EQ(object->Assigned_Keeper(), keeper);
    EXPECT_EQ(object->FAssigned_ObjectDrawer.load(), keeper);
    EXPECT_FALSE(object->Object_InUse());
}

// ---------------------------------------------------------------------------
// Modifier images on the object loader thread.

namespace {

class RenderModifierImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
    }
    void TearDown() override { Cache.reset(); }

    // A picture whose prepared form (with its transparent one-pixel border)
    // is made of 4 x 4 blocks, each one colour of the 16-bit palette, so
    // that block compression keeps it exactly. Expected is the prepared form.
    QString Picture(int W, int H) {
        auto colour = [](int TX, int TY) {
            const int v = (TX / 4) % 32, u = ((TY / 4) * 4) % 64;
            return qRgba(v * 255 / 31, u * 255 / 63, 0, 255);
        };
        QImage img(W, H, QImage::Format_ARGB32);
        Expected = QImage(W + 2, H + 2, QImage::Format_ARGB32);
        Expected.fill(0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                img.setPixel(x, y, colour(x + 1, y + 1));
                Expected.setPixel(x + 1, y + 1, colour(x + 1, y + 1));
            }
        const QString path = Dir.path() + QStringLiteral("/pic.png");
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static bool WaitFor(const std::function<bool()>& Condition) { return WaitUntil(Condition); }

    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    QImage Expected;
};

} // namespace

TEST_F(RenderModifierImage, LoadsABlockCompressedPictureOnTheLoaderThread) {
    TZRL_BitmapProperties props;
    props.RGBFileName = Picture(30, 14);
    props.Format = D3DFMT_DXT1;
    TZRL_Bitmap picture;
    picture.AssignImage(props);
    ASSERT_TRUE(picture.Ready());

    TLogCapture log;
    TObjectsRig rig; // the loader runs on its thread
    TQuovanta_CompleteModifierDeviceStatus status;
    auto keeper = std::make_unique<TZRL_ModifierImage_Keeper>(rig.Renderer.get(), &status, 5);
    TZRL_D3D_ImageServer_ModifierImage& modifier = *keeper->ModifierImage();
    EXPECT_EQ(modifier.ReferenceIDString(), QStringLiteral("5m"));

    ASSERT_TRUE(modifier.Assign_ModifierImage(100, &picture, false));
    ASSERT_TRUE(WaitFor([&] { return modifier.ObjectLoaded(); }));
    EXPECT_EQ(modifier.Actual_ModifierImage(), &picture);
    EXPECT_EQ(picture.ThreadsInside(), 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(picture.ImagePixelColorAt(x, y), Expected.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(picture.ImagePixelColorAt(5, 5), qRgba(255 / 31, 4 * 255 / 63, 0, 255));
    // The same image again: nothing to do.
    const int32_t id = modifier.ForcedObjectID();
    EXPECT_TRUE(modifier.Assign_ModifierImage(100, &picture, false));
    EXPECT_EQ(modifier.ForcedObjectID(), id);

    // Nil: the loader unloads and the access area is left.
    ASSERT_TRUE(modifier.Assign_ModifierImage(0, nullptr, false));
    ASSERT_TRUE(WaitFor([&] { return !modifier.ObjectLoaded() && modifier.IDsEqual(); }));
    EXPECT_EQ(picture.ThreadsInside(), 0);
    bool logged = false;
    for (const QString& line : log.Texts())
        logged = logged || (line.startsWith(QStringLiteral("Unloading Modifier-Image Dev[5] at Position: ")) &&
                            line.contains(QStringLiteral(" OK (")));
    EXPECT_TRUE(logged);

    // Loaded again and destroyed on this thread: the area taken on the loader
    // thread is left.
    ASSERT_TRUE(modifier.Assign_ModifierImage(200, &picture, false));
    ASSERT_TRUE(WaitFor([&] { return modifier.ObjectLoaded(); }));
    ASSERT_TRUE(rig.Renderer->WaitForObjectLoader_Idle(false, 5000));
    keeper.reset();
    EXPECT_EQ(picture.ThreadsInside(), 0);
}

TEST_F(RenderModifierImage, ValuesHandedOverWhileTheLoaderPolls) {
    TZRL_BitmapProperties props;
    props.RGBFileName = Picture(8, 8);
    TZRL_Bitmap picture;
    picture.AssignImage(props);
    ASSERT_TRUE(picture.Ready());
    TObjectsRig rig;
    TQuovanta_CompleteModifierDeviceStatus status;
    TZRL_ModifierImage_Keeper keeper(rig.Renderer.get(), &status, 9);
    TDrawerRig d(rig.Renderer.get(), 9);
    // Every millisecond new values for the image and a new modifier image;
    // the loader takes them over on its thread.
    for (int i = 0; i < 200; ++i) {
        d.Image().SetNext_Values(TextValues(QString::number(i), QStringLiteral("Arial")));
        keeper.ModifierImage()->Assign_ModifierImage(i, i % 2 ? &picture : nullptr, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    keeper.ModifierImage()->Assign_ModifierImage(1000, &picture, false);
    ASSERT_TRUE(WaitFor([&] {
        return keeper.ModifierImage()->ObjectLoaded() && keeper.ModifierImage()->IDsEqual() &&
               d.Image().ObjectLoaded() && !d.Image().NeedsToLoadObject();
    }));
    EXPECT_EQ(d.Image().Assigned_Values()->SurfaceFont_Text, QStringLiteral("199"));
    ASSERT_TRUE(rig.Renderer->WaitForObjectLoader_Idle(false, 5000));
}

TEST_F(RenderModifierImage, AnEntryNobodyLeavesHoldsUpTheImageSourceOnlyForItsLimit) {
    TZRL_BitmapProperties props;
    props.RGBFileName = Picture(8, 8);
    auto picture = std::make_unique<TZRL_Bitmap>();
    picture->AssignImage(props);
    ASSERT_TRUE(picture->Ready());
    // Entered on a thread that ends without leaving.
    std::thread([&] { ASSERT_TRUE(picture->EnterImageAccessArea(nullptr)); }).join();
    ASSERT_EQ(picture->ThreadsInside(), 1);
    const int64_t limit = TZRL_Bitmap::DestroyWaitLimitMS.exchange(300);
    TLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    picture.reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    TZRL_Bitmap::DestroyWaitLimitMS = limit;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(log.Texts().filter(QStringLiteral("Gave up waiting for 1 entries to leave rawdata of [")).size(), 1);
}
