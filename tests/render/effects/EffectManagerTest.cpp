// Effects and the effect manager on the fake device with a scripted compile
// backend: waiting rules of the compile, wrappers across recompiles,
// parameter handles, error texts and the manager's cache.

#include "platform/gl/FakeRenderDevice.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;
using namespace marlith::gl;
using namespace marlith::test;

namespace {

// Compiling is replaced by a scripted backend that counts its calls, so the tests can tell when
// the manager compiles, on whose request and with which flags. The host decides whether the
// renderer is up and which thread counts as the frame thread; by default no running thread does.
// Tests that use threads file a compile request from another thread and let the main thread serve
// it through IdleAction or LoadEffects. The last test leaves the manager out and runs the real
// compile on effect text, without a device.
class TFakeHost : public TZRL_EffectManagerHost {
public:
    std::shared_ptr<TRenderDevice> Device = std::make_shared<TFakeRenderDevice>();
    bool Initialized = true;
    // A default id equals that of no running thread. It is atomic because a test thread stores its
    // own id here while other threads may compare against it.
    std::atomic<std::thread::id> FrameThread{};
    std::shared_ptr<TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return Initialized; }
    bool EffectDeviceIfReady() override { return true; }
    bool IsEffectFrameThread() override { return std::this_thread::get_id() == FrameThread.load(); }
};

// A compile backend that answers what the test scripts.
struct TScriptedCompile {
    // Raised before the result is looked at, so failed compiles count too.
    std::atomic<int> Calls{0};
    std::atomic<uint32_t> LastFlags{0};
    std::vector<std::string> Techniques{"First", "Second"};
    HRESULT Result = S_OK;
    QString Messages;

    // The procedure captures this object by pointer: it must outlive the manager, and a change to
    // the fields takes effect at the next compile.
    TZRL_EffectCompileProc Proc() {
        return [this](const TEffectSource& Source, TEffectDesc& Desc, QString& Out) {
            ++Calls;
            LastFlags = Source.CompilerFlags;
            Out = Messages;
            // A scripted failure returns before the descriptor is filled, but after the messages
            // are handed over.
            if (FAILED(Result))
                return Result;
            TEffectParameterDesc colour;
            colour.Name = "vColour";
            colour.Columns = 4;
            TEffectParameterDesc world;
            world.Name = "matWorld";
            world.Rows = world.Columns = 4;
            Desc.Parameters = {colour, world};
            // Four different values, so a test can tell which component it read back.
            Desc.Defaults["vColour"] = {1, 2, 3, 4};
            // Techniques are appended with one default pass each, so the descriptor has to arrive
            // without any, or the technique count would grow with each recompile.
            for (const auto& t : Techniques)
                Desc.Techniques.push_back({t, {TEffectPassDesc{}}});
            return S_OK;
        };
    }
};

class EffectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Making the manager already compiles the built-in effects through this backend. Tests
        // therefore compare Calls with a count taken later, not with zero.
        Manager = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&Host, Compile.Proc());
        Folder = TestHome() + QStringLiteral("/fxm");
        QDir().mkpath(Folder);
        // The backend does not read this text, so the techniques come from the script. The file
        // must still exist, since the manager gives no effect for a missing path.
        File = Write(QStringLiteral("Scene.fx"), "technique First {}\n");
    }

    QString Write(const QString& Name, const QByteArray& Text) {
        const QString path = Folder + QLatin1Char('/') + Name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
        return path;
    }

    // Gives null when the manager supplies no effect, as the pointer is cleared before the call.
    TZRL_ShaderRendering_Effect* Effect(const QString& Name, bool Create = true) {
        TZRL_ShaderRendering_Effect* e = nullptr;
        Manager->GetBaseEffect(e, Name, Create);
        return e;
    }

    TFakeHost Host;
    // Declared before Manager, whose compile procedure points at it, so it is destroyed later.
    TScriptedCompile Compile;
    std::unique_ptr<TZRL_ShaderRendering_Effect_Manager> Manager;
    QString Folder, File;
};

TEST_F(EffectManagerTest, FrameThreadIsRefusedAtOnceAndTheRequestStaysFiled) {
    auto* fx = Effect(File);
    ASSERT_TRUE(fx);
    // The built-in effects compiled when the manager was made.
    const int before = Compile.Calls;
    HRESULT result = S_OK;
    std::thread frame([&] {
        // The thread registers itself before asking; otherwise it would be treated as a worker and
        // wait for the main thread, which is blocked in join.
        Host.FrameThread = std::this_thread::get_id();
        result = fx->InitializeEffect(); // the 60 s bound is never reached
    });
    // result is a plain variable, so it may be read only after the join.
    frame.join();
    EXPECT_EQ(result, E_ACCESSDENIED);
    EXPECT_TRUE(Manager->NeedsUpdateShaders());
    // The refusal must not have compiled anything on the frame thread.
    EXPECT_EQ(Compile.Calls, before);
    // The main thread serves the filed request at its next idle moment.
    Manager->IdleAction(0);
    EXPECT_FALSE(Manager->NeedsUpdateShaders());
    EXPECT_TRUE(fx->GetEffect());
}

TEST_F(EffectManagerTest, AnEffectFirstAskedForByAnotherThreadIsCompiledAtTheNextIdlePass) {
    // The device's effects were loaded once already.
    Manager->IdleAction(0);
    ASSERT_FALSE(Manager->NeedsUpdateShaders());
    // Written after the first load, so that load cannot have covered it and only the loader's
    // request can bring it in.
    const QString file = Write(QStringLiteral("Loaded.fx"), "technique First {}\n");
    TZRL_ShaderRendering_EffectTechnique* technique = nullptr;
    // The object loader asks for it: handed out uncompiled, the compile
    // filed for the main thread.
    std::thread loader([&] { technique = Manager->GetEffectTechnique(file, QStringLiteral("First"), 0, true); });
    // The main thread cannot compile while it waits here, so the loader has to get its wrapper
    // without waiting for a compile.
    loader.join();
    ASSERT_NE(technique, nullptr);
    EXPECT_FALSE(technique->GetEffect(false));
    EXPECT_TRUE(Manager->NeedsUpdateShaders());
    Manager->IdleAction(0);
    EXPECT_TRUE(technique->GetEffect(false));
    EXPECT_FALSE(Manager->NeedsUpdateShaders());
}

TEST_F(EffectManagerTest, WorkerWaitsForTheMainThreadUpToItsBound) {
    auto* fx = Effect(File);
    // With the main thread blocked in join nobody serves the request, so the worker must give up
    // after 50 ms. It gets the same result as a refused frame thread.
    fx->SetCompileWaitMS(50);
    HRESULT result = S_OK;
    std::thread worker([&] { result = fx->InitializeEffect(); });
    worker.join();
    EXPECT_EQ(result, E_ACCESSDENIED);
    EXPECT_FALSE(fx->GetEffect());

    // A worker whose effect the main thread compiles meanwhile gets it.
    fx->SetCompileWaitMS(60000);
    std::atomic<bool> done{false};
    std::thread second([&] {
        result = fx->InitializeEffect();
        done = true;
    });
    // The main thread polls here instead of joining, because it is the one that has to compile.
    // Joining before LoadEffects would hold both threads until the 60 s bound ran out.
    ASSERT_TRUE(WaitFor([&] { return Manager->NeedsUpdateShaders(); }));
    Manager->LoadEffects(false);
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    second.join();
    EXPECT_EQ(result, S_OK);
}

TEST_F(EffectManagerTest, WrappersSurviveRecompilesAndDroppedOnesStayUsable) {
    auto* first = Manager->GetEffectTechnique(File, QStringLiteral("First"), 0, true);
    auto* second = Manager->GetEffectTechnique(File, QStringLiteral("Second"), 0, true);
    ASSERT_TRUE(first && second);
    auto* fx = first->BaseEffect();
    EXPECT_EQ(fx->TechniqueCount(), 2);
    // Asking with true switches the shared effect to this wrapper's technique. The current
    // technique counts from 1, so Second is 2.
    EXPECT_TRUE(second->GetEffect(true));
    EXPECT_EQ(fx->CurrentTechnique(), 2u);
    EXPECT_TRUE(first->TechniqueToUseParameterDescritonFor(QStringLiteral("vColour")).isEmpty());

    Compile.Techniques = {"First"};
    // Marks the effect for another compile, which InitializeEffect then runs with the shortened
    // technique list.
    fx->ForceEffect_Reinit(true);
    ASSERT_EQ(fx->InitializeEffect(), S_OK);
    // The lookup ignores case and may not create, so it must return the very wrapper handed out
    // before the recompile.
    EXPECT_EQ(Manager->GetEffectTechnique(File, QStringLiteral("first"), 0, false), first);
    EXPECT_EQ(fx->TechniqueCount(), 1);
    EXPECT_EQ(fx->GetTechniqueIndex(QStringLiteral("Second")), -1);
    // The dropped wrapper is still valid: its technique is gone.
    EXPECT_EQ(second->TechniqueToUse(), QStringLiteral("Second"));
    // With its own technique gone, the wrapper still succeeds and falls back to the first
    // technique, 1.
    EXPECT_TRUE(second->GetEffect(true));
    EXPECT_EQ(fx->CurrentTechnique(), 1u);
    EXPECT_TRUE(first->GetEffect(true));
}

TEST_F(EffectManagerTest, CompilerFlagsAskedForReachTheCompileInPlaceOfTheFilesOwn) {
    const QByteArray annotated = "// KTR: Compileflags=D3DXSHADER_DEBUG D3DXSHADER_PARTIALPRECISION\ntechnique First {}\n";
    // Asked flags of 0 leave the choice to the file's annotation: debug 0x1 and partial precision
    // 0x20 give 0x21. Nonzero flags replace the annotation and are not merged with it, so 0x4
    // stays 0x4 and does not become 0x25.
    struct {
        const char* Name;
        QByteArray Text;
        uint32_t Asked;
        uint32_t Compiled;
    } const cases[] = {
        {"Plain.fx", "technique First {}\n", 0, 0},
        {"Own.fx", annotated, 0, 0x21},
        {"Asked.fx", annotated, 0x4, 0x4},
    };
    // Each case has its own file, so the flags seen are those of a first compile and not of a
    // cached effect.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString file = Write(QLatin1String(k.Name), k.Text);
        auto* t = Manager->GetEffectTechnique(file, QStringLiteral("First"), k.Asked, true);
        ASSERT_TRUE(t);
        EXPECT_EQ(Compile.LastFlags.load(), k.Compiled);
        EXPECT_EQ(t->BaseEffect()->CompilerFlags(), k.Compiled);
    }

    // New flags compile a known effect again at once, with a new state;
    // the same flags again, or a drawer asking with its own, compile nothing.
    auto* fx = Effect(File);
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->InitializeEffect(), S_OK);
    // Taken after the effect has compiled, so that only compiles caused by the flag changes are
    // counted.
    const int calls = Compile.Calls;
    const int32_t tag = fx->EffectStateChangedTAG();
    ASSERT_TRUE(Manager->SetEffectCompilerFlags(File, 0x4004));
    EXPECT_EQ(Compile.Calls, calls + 1);
    EXPECT_EQ(Compile.LastFlags.load(), 0x4004u);
    EXPECT_NE(fx->EffectStateChangedTAG(), tag);
    ASSERT_TRUE(Manager->SetEffectCompilerFlags(File, 0x4004));
    // A request with flags 0 for an effect already compiled keeps the 0x4004 set earlier.
    ASSERT_TRUE(Manager->GetEffectTechnique(File, QStringLiteral("First"), 0, true));
    EXPECT_EQ(Compile.Calls, calls + 1);
    EXPECT_EQ(fx->CompilerFlags(), 0x4004u);
    EXPECT_FALSE(Manager->SetEffectCompilerFlags(Folder + QStringLiteral("/Missing.fx"), 0x1));
}

TEST_F(EffectManagerTest, HandlesAndValuesOfTheParameterStore) {
    auto* t = Manager->GetEffectTechnique(File, QStringLiteral("First"), 0, true);
    auto* fx = t->BaseEffect();
    fx->Lock();
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Handle 0 stands for an absent parameter, and setters answer it with an error code. Callers
    // can thus set a parameter the effect lacks and just get a failed result.
    EXPECT_EQ(fx->SetMatrix(0, m), E_NOINTERFACE);
    EXPECT_EQ(t->SetBool(0, true), E_NOINTERFACE);
    EXPECT_EQ(fx->GetParameterByName(QStringLiteral("missing")), 0u);
    EXPECT_EQ(EffectHandleOf(*fx->StandardParameter("matView")), 0u);
    const TZRL_EffectHandle world = EffectHandleOf(*fx->StandardParameter("matWorld"));
    ASSERT_NE(world, 0u);
    // The store keeps the transpose: m[4], which is 5, reads back at index 1, and m[1], which is
    // 2, at index 4.
    EXPECT_EQ(fx->SetMatrixTranspose(world, m), S_OK);
    float back[16] = {};
    ASSERT_EQ(fx->GetValue(world, back, sizeof back), S_OK);
    EXPECT_EQ(back[1], 5.0f);
    EXPECT_EQ(back[4], 2.0f);
    float colour[4] = {};
    ASSERT_EQ(fx->GetValue(fx->GetParameterByName(QStringLiteral("vColour")), colour, 16), S_OK);
    EXPECT_EQ(colour[3], 4.0f); // the initialiser
    fx->Unlock();

    // Unloading resets the standard handles to 0 and makes old handle values invalid, so they must
    // be fetched again after a later compile.
    fx->UnloadEffect();
    EXPECT_EQ(EffectHandleOf(*fx->StandardParameter("matWorld")), 0u);
    EXPECT_EQ(fx->SetMatrix(world, m), E_NOINTERFACE);
}

TEST_F(EffectManagerTest, ErrorTextsHoldNoFileName) {
    Compile.Result = E_FAIL;
    Compile.Messages = File + QStringLiteral("(3): error X1\n") + File + QStringLiteral("(4): error X2\n");
    auto* t = Manager->GetEffectTechnique(File, QStringLiteral("First"), 0, true);
    ASSERT_TRUE(t);
    auto* fx = t->BaseEffect();
    EXPECT_TRUE(FAILED(fx->EffectResult()));
    EXPECT_FALSE(t->GetEffect(true));
    // The path is gone from both messages while their line numbers stay, and an extra line break
    // separates them.
    EXPECT_EQ(fx->EffectErrorMessage(), QStringLiteral("(3): error X1\r\n\n(4): error X2\n"));
    // A failed effect still asks for a compile, so a corrected source can be picked up.
    EXPECT_TRUE(fx->Effect_NeedsReInit());
}

TEST_F(EffectManagerTest, CacheByNameIgnoresCaseAndServesOnlyExistingAbsolutePaths) {
    EXPECT_EQ(Manager->GetLoadedEffectsCount(), 3); // the built-in effects
    EXPECT_TRUE(Manager->ObjectDrawDefault());
    // Built-in effects are found by bare name, without a path or a file, whatever the case.
    EXPECT_EQ(Effect(QStringLiteral("KTR.INTERNAL.colormanagement.fx")),
              Manager->BTColorManagement()->BaseEffect());
    auto* scene = Effect(File);
    ASSERT_TRUE(scene);
    // Only the file name changes case, to SCENE.FX, as the folder part is put back. Where file
    // names are case-sensitive no such file exists, so the match must come from the cache.
    EXPECT_EQ(Effect(File.toUpper().replace(Folder.toUpper(), Folder)), scene);
    EXPECT_EQ(Effect(Folder + QStringLiteral("/missing.fx")), nullptr);
    EXPECT_EQ(Effect(QStringLiteral("relative/Other.fx"), false), nullptr);
    // Three built-in effects plus the scene: the other spelling and the two refused names added no
    // entry.
    EXPECT_EQ(Manager->GetLoadedEffectsCount(), 4);
    EXPECT_EQ(Manager->GetBaseEffectFileName(99), QString());
}

TEST_F(EffectManagerTest, LoadEffectsWaitsForTheRendererAndRecompilesOnlyChangedFiles) {
    Host.Initialized = false;
    auto* fx = Effect(File);
    const int before = Compile.Calls;
    // Loading before the renderer is up counts as success but compiles nothing, even when a reload
    // is forced.
    EXPECT_EQ(Manager->LoadEffects(true), S_OK);
    EXPECT_EQ(Compile.Calls, before);
    EXPECT_FALSE(fx->GetEffect());

    Host.Initialized = true;
    Manager->LoadEffects(false);
    ASSERT_TRUE(fx->GetEffect());
    const int compiled = Compile.Calls;
    // An unchanged file reports false and costs no compile.
    EXPECT_FALSE(Manager->CheckForEffectFileChangedAndRecompile(File));
    EXPECT_EQ(Compile.Calls, compiled);
    // The new text is longer, so the file differs in size as well as in content.
    Write(QStringLiteral("Scene.fx"), "technique First {}\ntechnique Second {}\n");
    EXPECT_TRUE(Manager->CheckForEffectFileChangedAndRecompile(File));
    EXPECT_EQ(Compile.Calls, compiled + 1);
}

} // namespace

namespace {

// The compile backend without a device: effect syntax, states, samplers,
// initialisers and includes.
TEST(EffectCompile, ReadsTheEffectFrameworkAndKeepsIncludesInsideTheFolder) {
    const QString folder = TestHome() + QStringLiteral("/fxc");
    QDir().mkpath(folder);
    TEffectSource source;
    source.FileName = folder + QStringLiteral("/a.fx");
    // The annotation string holds a semicolon, one pass has no name, and textures and samplers use
    // several spellings. A reader that cut statements at each semicolon would break on the first
    // line.
    source.Text = QStringLiteral(R"(
float4 vTint <string UIName = "a;b";> = { 0.25, 0.5, -1, true };
texture tCube < string Kind = "cube"; >;
textureCUBE tSky;
sampler sSky = sampler_state { Texture = (tSky); AddressU = Clamp; MinFilter = Linear; };
float4 PS(uniform float Scale, float3 Dir : TEXCOORD1) : COLOR0 { return texCUBE(sSky, Dir) * vTint * Scale; }
technique A < int x = 1; > { pass { PixelShader = compile ps_2_0 PS(2.0); SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha; AlphaBlendEnable = TRUE; ZWriteEnable = false; CullMode = CW; } }
technique B { pass P0 { } }
)");
    TEffectDesc desc;
    QString messages;
    ASSERT_EQ(CompileEffect(source, desc, messages), S_OK) << messages.toStdString();
    ASSERT_EQ(desc.Techniques.size(), 2u);
    const auto& pass = desc.Techniques[0].Passes.at(0);
    EXPECT_TRUE(pass.HasPixelShader);
    EXPECT_FALSE(pass.HasVertexShader);
    EXPECT_TRUE(pass.Blend.Enable);
    EXPECT_EQ(pass.Blend.Src, D3DBLEND_SRCALPHA);
    EXPECT_EQ(pass.Blend.Dest, D3DBLEND_INVSRCALPHA);
    EXPECT_FALSE(pass.DepthStencil.DepthWrite);
    EXPECT_EQ(pass.Rasterizer.Cull, D3DCULL_CW);
    // A pass that sets no shader at all is marked as fixed function.
    EXPECT_TRUE(desc.Techniques[1].Passes.at(0).FixedFunction);
    ASSERT_EQ(desc.Samplers.size(), 1u);
    EXPECT_EQ(desc.Samplers[0].Texture, "tSky");
    // The kind comes from the textureCUBE declaration of tSky, which the sampler refers to.
    EXPECT_EQ(desc.Samplers[0].Kind, TTextureKind::TextureCube);
    EXPECT_EQ(desc.Samplers[0].State.AddressU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(desc.Samplers[0].State.MinFilter, D3DTEXF_LINEAR);
    // Initialiser values are stored as doubles, so the literal true becomes 1.
    EXPECT_EQ(desc.Defaults["vTint"], (std::vector<double>{0.25, 0.5, -1, 1}));

    struct TCase {
        const char* Include;
        bool Compiles;
    };
    QFile inc(folder + QStringLiteral("/inc.fxh"));
    ASSERT_TRUE(inc.open(QIODevice::WriteOnly));
    inc.write("float fShared;\n");
    inc.close();
    // The second path names the very file the first one includes, but it is refused because it
    // climbs out of the effect's folder first. An absolute path is refused as well.
    for (const TCase& c : {TCase{"inc.fxh", true}, TCase{"../fxc/inc.fxh", false}, TCase{"/etc/hostname", false}}) {
        TEffectSource s;
        s.FileName = source.FileName;
        // The rest of the text is a valid technique, so the include alone decides the result.
        s.Text = QStringLiteral("#include \"%1\"\ntechnique T { pass P { } }\n").arg(QLatin1String(c.Include));
        EXPECT_EQ(SUCCEEDED(CompileEffect(s, desc, messages)), c.Compiles) << c.Include;
    }
}

} // namespace
