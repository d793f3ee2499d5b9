// Loading an image object on the object-loader thread: an update-only load
// when nothing reload-relevant changed, else a full load that rebuilds the
// textures of level 0 from its image source tile by tile and the grid of
// triangles over them. Every full load writes one load info text to the
// log, beginning "Loading OK " or "Loading FAILED ...".

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HighPerformanceTimer.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Transfer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Grid.h"
#include "render/objects/ZRL_D3D_Image_LoadSupport.h"
#include "render/objects/ZRL_D3D_Image_Sizing.h"
#include "render/objects/ZRL_XML_Parser.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

namespace marlith {

namespace {

// Delay handed to ReleaseTexture for a texture that CreateOrReuseTexture gives up because it no
// longer fits. The object drops its own handle at once, so nothing here uses the texture during
// that second.
constexpr uint32_t ImageLoadFreeDelayMS = 1000;

QString LoadPositionText(TZRL_D3D_Renderer* Renderer, int64_t Position100ns) {
    // Positions come in units of 100 ns, so 10000 of them make one millisecond: 15000000 becomes
    // 1500 ms. The division cuts off what is below a millisecond.
    const int64_t ms = Position100ns / 10000;
    if (Renderer && Renderer->ScenePassHooks.PositionToTimeStr)
        return Renderer->ScenePassHooks.PositionToTimeStr(ms);
    return MSToTimeStr_HMSZ(ms);
}

// A still image feeds the level: neither render target nor video.
bool LevelIsStillImage(const TZRL_D3D_ImageValues& V, int Level) {
    // The order of precedence of a level's sources: a render target wins over video, and video
    // over an image. A level can therefore hold an image and still not count as a still image.
    return !V.RenderTarget[Level] && !V.VideoPlayback[Level] && V.Image[Level];
}
bool LevelHasSource(const TZRL_D3D_ImageValues& V, int Level) {
    return V.RenderTarget[Level] || V.VideoPlayback[Level] || V.Image[Level];
}

// Logs why a level could not be made; false for the caller to return.
bool LevelFailed(int32_t Address, const QString& Why) {
    RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address) + QStringLiteral("]: ") + Why);
    return false;
}

// Usage of a vertex buffer only written by the program.
constexpr uint32_t VertexBufferUsage_WriteOnly = 0x8;

// The loader's uploads are complete before the object counts as loaded: the
// frame's context of the same share group draws from the textures then, and
// GL makes one context's changes certain for another only once they have
// completed.
void FinishUploads(TZRL_D3D_Renderer* Renderer) {
    if (const auto device = Renderer ? Renderer->RenderDevice() : nullptr)
        device->Finish();
}

} // namespace

// Makes sure the given slot holds a texture of the wanted description and updates the handle in
// place. False leaves the decision to the caller: a mask stays empty, while level 0 fails the
// load. Tiles of level 0 come in as nil slots from AllocateLevel0Grid and are made new.
bool TZRL_D3D_Image::CreateOrReuseTexture(gl::TTextureHandle& Texture, D3DSURFACE_DESC Desc, int32_t MipLevels) {
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    if (!renderer)
        return false;
    const int32_t levels = TextureMipLevels(MipLevels, Desc);
    if (!Texture.IsNil()) {
        const auto device = renderer->RenderDevice();
        gl::TTextureDesc existing;
        // A texture is kept when format, width, height and usage all match. A 512 x 512 texture is
        // given up when 512 x 256 is wanted. A missing device or a description that cannot be read
        // counts as no match, so the texture is replaced rather than kept unverified.
        const bool same = device && SUCCEEDED(device->GetTextureDesc(Texture, existing)) &&
                          existing.Format == Desc.Format && existing.Width == Desc.Width &&
                          existing.Height == Desc.Height && existing.Usage == Desc.Usage;
        if (!same) {
            renderer->ReleaseTexture(Texture, ImageLoadFreeDelayMS);
            Texture = {};
        }
    }
    bool ok = !Texture.IsNil();
    if (!ok)
        ok = SUCCEEDED(renderer->CreateNewTexture(Texture, Desc, levels, true)) && !Texture.IsNil();
    // Counts reused textures as well as new ones, and those made for motion blur too. The
    // "Textures:" figure of the load info is thus the number the load ended up with, not the
    // number it created.
    if (ok)
        ++FTexturesCount_LastLoading;
    return ok;
}

// Attaches one texture to the player of the object's media. The first call starts a player and
// later calls add their texture to it, so several levels share one player. The object holds one of
// two player kinds at a time; which one depends on whether the media runs on the live clock, and a
// player of the other kind is stopped first. A nil texture stands for sound without picture.
void TZRL_D3D_Image::StartVideoForTexture(gl::TTextureHandle Texture, bool DontStretchToTextureExtents) {
    const TValuesPtr values = Assigned_Values();
    TZRL_StreamingMediaDataObject* media = values ? values->StreamingMediaDataObject_PTR : nullptr;
    if (!media)
        return;
    TZRL_ImageObjectMediaServices& services = Media();
    if (services.MediaFacts(media).UseLiveClock) {
        // The live clock plays through a loop player; a pool player left from
        // an earlier kind goes back first, and the reference is cleared even
        // when giving it back raises.
        if (FVideoOnTexture_Player) {
            IZRL_PooledVideoPlayer* player = FVideoOnTexture_Player;
            FVideoOnTexture_Player = nullptr;
            services.StopVideoOnTexturePlayer(player);
        }
        if (FAV_LoopAndPlaylist_Player)
            services.AddDestTextureData(FAV_LoopAndPlaylist_Player, Texture, DontStretchToTextureExtents);
        else
            FAV_LoopAndPlaylist_Player =
                services.Start_AV_LoopAndPlaylist_Player(media, Texture, Address(), this, DontStretchToTextureExtents);
        return;
    }
    // The mirror of the case above: the media no longer runs on the live clock, so the loop player
    // goes. The member is cleared before the stop, so an exception from the stop cannot leave the
    // object pointing at a player it has given back.
    if (FAV_LoopAndPlaylist_Player) {
        TZRL_AV_LoopAndPlaylist_Player* player = FAV_LoopAndPlaylist_Player;
        FAV_LoopAndPlaylist_Player = nullptr;
        services.Stop_AV_LoopAndPlaylist_Player(player);
    }
    if (Texture) {
        if (FVideoOnTexture_Player)
            services.AddDestTexture(FVideoOnTexture_Player, Texture, DontStretchToTextureExtents);
        else
            FVideoOnTexture_Player =
                services.StartVideoOnTexturePlayer(media, Texture, Address(), this, DontStretchToTextureExtents);
    } else if (FVideoOnTexture_Player) {
        // Sound only: the pool player goes back, and the object forgets it:
        // the pool may hand it to another object, which a later unload of
        // this one must not stop.
        IZRL_PooledVideoPlayer* player = FVideoOnTexture_Player;
        FVideoOnTexture_Player = nullptr;
        services.StopVideoOnTexturePlayer(player);
    }
}

// Decides between the two kinds of load while holding the access area, then leaves it; the chosen
// loader enters it again for its own work. The start time is taken before the first wait, so the
// time reported for a full load includes waiting for the area.
bool TZRL_D3D_Image::LoadObject() {
    const int64_t start = ProgramClockMS();
    try {
        if (!Enter_ObjectAccessArea(ZRL_WaitInfinite))
            return false;
        bool updateOnly = false;
        try {
            const TValuesPtr next = Next_Values();
            const TValuesPtr assigned = Assigned_Values();
            // The tests run left to right and stop at the first that fails, so the assigned values
            // are looked into only once the object is known to have some. An object that draws
            // another one is loaded in full each time, because its content has to be taken over
            // again.
            updateOnly = FObjectLoaded.load() && !FForceFullReload.load() && !Renderer_ShutdownInProgress() &&
                         FHas_AssignedData.load() && !assigned->ImageToDraw &&
                         SameImageValues(*next, *assigned, true) && SameImageMedia(*next, *assigned, true, Media()) &&
                         !AnyImageReloaded(*assigned, false) && !NeedsToLoadObject_BecauseViewportSizeChanged();
        } catch (...) {
            // The area must be left on this path too, or the next thread to enter would wait
            // forever. The exception then goes on to the outer handler, which logs it and unloads
            // the object.
            Leave_ObjectAccessArea();
            throw;
        }
        Leave_ObjectAccessArea();
        return updateOnly ? LoadObject_UpdateOnly() : LoadObject_Full(start);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_Image.LoadObject(Address[") + QString::number(Address()) +
                    QStringLiteral("]).LoadObject(outer) exception: ") + QString::fromUtf8(e.what()));
        UnloadObject(false);
        return false;
    }
}

// Takes over new values without touching textures or grid: players, font text and shader resources
// are refreshed in place. The object counts as not loaded meanwhile and is marked loaded again at
// the end, once the uploads have completed.
bool TZRL_D3D_Image::LoadObject_UpdateOnly() {
    FObjectLoaded = false;
    if (!Enter_ObjectAccessArea(ZRL_WaitInfinite))
        return true;
    bool prepare = false;
    try {
        FObjectLoaded = false;
        const TValuesPtr next = Next_Values();
        // Has to be compared before SetAssigned_Values overwrites the old values. This comparison,
        // made with false, can find differences that the one in LoadObject, made with true, let
        // pass; they need new shader resources but no new textures.
        const bool changed = !SameImageValues(*next, *Assigned_Values(), false);
        SetAssigned_Values(*next);
        const TValuesPtr values = Assigned_Values();
        if (FVideoOnTexture_Player)
            Media().ForcePlayerDataUpdate(FVideoOnTexture_Player, values->StreamingMediaDataObject_PTR);
        else if (FAV_LoopAndPlaylist_Player)
            Media().ForcePlayerDataUpdate(FAV_LoopAndPlaylist_Player, values->StreamingMediaDataObject_PTR);
        if (FZRLFont)
            UpdateSurfaceFontText();
        if (changed)
            PrepareShaderResources();
        // Differing IDs mean that an update was requested, so the next preparation must be a full
        // one. The test has to come before the store below, which makes both IDs equal.
        if (FActualObjectID.load() != FForcedObjectID.load())
            FNeedsFullPrepare = true;
        FActualObjectID.store(FForcedObjectID.load());
        // Values handed over without the access area meanwhile are a newer
        // update still to load.
        if (Next_Values() != next)
            FForcedObjectID = NewObjectID();
        FinishUploads(FAssigned_Renderer);
        ResetFrameFlags();
        FObjectLoaded = true;
        // Copied while the area is held, because PrepareAfterLoad runs after it is left. That call
        // can wait up to 250 ms for the frame and would otherwise block other users of the object
        // for as long.
        prepare = FNeedsFullPrepare;
        if (prepare)
            FPreparedForDrawing = false;
    } catch (...) {
        Leave_ObjectAccessArea();
        throw;
    }
    Leave_ObjectAccessArea();
    if (prepare)
        PrepareAfterLoad();
    return true;
}

// The preparation reads the device's status and resets its change flags,
// which the frame updates on its own threads outside the access area: the
// loader prepares only while the frame holds off its updates. When the frame
// does not let go in time, its next pass prepares the object in full
// (FNeedsFullPrepare stays set).
void TZRL_D3D_Image::PrepareAfterLoad() {
    constexpr std::chrono::milliseconds WaitForFrame{250};
    // With a directory of devices the preparation runs inside its call, while frame updates are
    // held. Without one there is no frame to wait for and it runs directly.
    if (IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory())
        devices->WithFrameUpdatesHeld(WaitForFrame, [this] { PrepareDrawing(false); });
    else
        PrepareDrawing(false);
}

// Runs in stages, each of which needs the one before: unload, load the levels, prepare the
// object's effect, start the players, write the load info. A stage that fails makes result false
// and the later ones are skipped. The end then resets the object to Image_Nil_Values and unloads
// it, so no half-loaded object is left to draw.
bool TZRL_D3D_Image::LoadObject_Full(int64_t StartMS) {
    FObjectLoaded = false;
    if (!Enter_ObjectAccessArea(ZRL_WaitInfinite))
        return false;
    QString info;
    bool result = false;
    // Kept apart from result so that a stage can report an error without deciding the outcome
    // itself; both are merged before the players start. An error therefore wins even if result was
    // already true.
    bool errorFlag = false;
    bool drawsOtherObject = false;
    bool overtaken = false;
    // The values this load tries. They are held separately because a failed load replaces the
    // assigned values with Image_Nil_Values before NoteLoadResult is called.
    TValuesPtr tried;
    // Textures that need a player, collected by the level loaders and started near the end.
    // Collecting them first means that no player starts for a load that fails in an earlier stage.
    TVideoTextures videos;
    try {
        FObjectLoaded = false;
        // The forced unload forgets the statistics pointers of both value
        // records; the values to load keep theirs.
        const TValuesPtr toLoad = Next_Values();
        tried = toLoad;
        UnloadObject(true);
        FForceFullReload = false;

        TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
        // Without a drawer, a renderer and its device, or during shutdown, nothing is loaded. The
        // function still runs to its end, so such a load is reset like any other failure and its
        // text is the bare "Loading FAILED (aborted) ".
        const bool guardsPass = !Renderer_ShutdownInProgress() && FAssigned_ObjectDrawer.load() && renderer &&
                                renderer->RenderDevice();
        if (guardsPass) {
            try {
                // Marks this request as the one being worked on. From here on IDsEqual turns false
                // as soon as a newer request changes the forced ID; the tile loop and the check
                // after the levels rely on that to stop an outdated load.
                FActualObjectID.store(FForcedObjectID.load());
                SetAssigned_Values(*toLoad);
                const TValuesPtr values = Assigned_Values();
                AnyImageReloaded(*values, true);
                if (FHas_AssignedData.load()) {
                    FTexturesCount_LastLoading = 0;
                    const int64_t locator = renderer->FrameMediaState().PlayPosition;
                    info = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                           QStringLiteral(": Loading Dev[") + QString::number(Address()) +
                           QStringLiteral("]@Position: ") + LoadPositionText(renderer, LoadTimeStamp.load()) +
                           QStringLiteral(" (Locator: ") + LoadPositionText(renderer, locator) +
                           QStringLiteral(")...");
                    renderer->SetLoadingTextureInfoStr(info);
                    RendererLogMessage(info, true);
                    drawsOtherObject = values->ImageToDraw != nullptr;
                    if (drawsOtherObject) {
                        // No content of its own: the other object's.
                        result = TakeOverContent(*values->ImageToDraw, info);
                        errorFlag = !result;
                    } else {
                        FLayoutType = values->LayoutType;
                        errorFlag = !LoadTextureLevels(*values, info, videos);
                        // Sound without picture still gets its player.
                        const auto facts = Media().MediaFacts(values->StreamingMediaDataObject_PTR);
                        // A nil texture is added on purpose: StartVideoForTexture takes it as
                        // sound only. It comes after the levels, so it is the last entry unless
                        // shader masks add more.
                        if (values->StreamingMediaDataObject_PTR && !facts.StreamVideo && facts.StreamAudio)
                            videos.Textures.push_back({});
                        // Newer values handed over meanwhile overtake this load:
                        // no failure of its own.
                        overtaken = Can_UpdateObject(true) || !IDsEqual();
                        if (!Renderer_Initialized() || overtaken)
                            errorFlag = true;
                        if (!errorFlag) {
                            // Only the image layout has a grid of triangles whose neighbours can
                            // be listed. The call needs the pointers that AllocateLevel0Grid set
                            // and the triangle counts of the same load.
                            if (FLayoutType == qvltImage)
                                BuildTriangleNeighbourLists(FObjectTriangleList_YXSortedIndexes, FNumTrianglesX,
                                                            FNumTrianglesY);
                            result = true;
                        }
                    }
                }
            } catch (const std::exception& e) {
                RendererLog(QStringLiteral("LoadObject(inner) exception: ") + QString::fromUtf8(e.what()));
                UnloadObject(false);
                result = false;
            }
        }
        // The object's own effect: its technique, render targets and shadow
        // maps.
        if (result && !errorFlag) {
            const TValuesPtr values = Assigned_Values();
            if (values->ShaderRendering && RendererEffectManager(renderer) && !values->ShaderFile.isEmpty() &&
                !values->ShaderTechniqueToUse.isEmpty()) {
                try {
                    // The masks come before the players, because LoadShaderMasks is given the list
                    // of video textures that the players are started from. A mask that fails sets
                    // the error flag but does not throw, so the shader resources are still
                    // prepared before the load is given up.
                    if (!values->ShaderMasks.empty() && !LoadShaderMasks(*values, videos.Textures))
                        errorFlag = true;
                    PrepareShaderResources();
                } catch (const std::exception& e) {
                    RendererLog(QStringLiteral("LoadObject(inner) exception: ") + QString::fromUtf8(e.what()));
                    errorFlag = true;
                }
            }
        }
        if (errorFlag)
            result = false;
        if (result) {
            // The players, last texture first; the stretch flag goes with
            // each call until one went through.
            try {
                // A video on mask 1 and on level 0 is collected as mask 1, level 0, because masks
                // load first. Walking backwards starts the player with level 0 and then adds mask
                // 1. An exception part of the way fails the load, and the unload below follows.
                for (auto it = videos.Textures.rbegin(); it != videos.Textures.rend(); ++it) {
                    StartVideoForTexture(*it, videos.DontStretchToTextureExtents);
                    videos.DontStretchToTextureExtents = false;
                }
            } catch (const std::exception& e) {
                RendererLog(QStringLiteral("LoadObject(inner) exception: ") + QString::fromUtf8(e.what()));
                result = false;
            }
        }
        if (result) {
            // This stage only reports. An exception in it is logged but leaves result alone, so an
            // object that loaded well is not thrown away for a text or a statistics record.
            try {
                TimeLoadingFinishedEnd = ProgramClockMS();
                LoadingTimeTotal = TimeLoadingFinishedEnd - StartMS;
                const TValuesPtr values = Assigned_Values();
                const auto media = Media().MediaFacts(values->StreamingMediaDataObject_PTR);
                if (values->StreamingMediaDataObject_PTR && media.StreamVideo)
                    info += QStringLiteral("\n Video stream (") + QString::number(media.VideoWidth) +
                            QStringLiteral("x") + QString::number(media.VideoHeight) + QStringLiteral(") ") +
                            ExtractFileNameAny(media.SourceName);
                // Closes the bracket that the callers open before it: "Rendertarget[" followed by
                // 1920 and 1080 gives "Rendertarget[1920x1080]".
                auto sizeText = [](uint32_t W, uint32_t H) {
                    return QString::number(W) + QStringLiteral("x") + QString::number(H) + QStringLiteral("]");
                };
                if (values->RenderTarget[0])
                    info += QStringLiteral("\n Stage 0:  Rendertarget[") +
                            sizeText(FImage_SurfaceDesc.Width, FImage_SurfaceDesc.Height);
                else if (values->VideoPlayback[0] && values->StreamingMediaDataObject_PTR)
                    info += QStringLiteral("\n Stage 0:  Videotexture[") +
                            sizeText(FImage_SurfaceDesc.Width, FImage_SurfaceDesc.Height);
                if (LevelIsStillImage(*values, 0)) {
                    const TZRL_Bitmap& image = *values->Image[0];
                    info += QStringLiteral("\n Stage 0: Image[") + QString::number(image.Width()) +
                            QStringLiteral("x") + QString::number(image.Height()) + QStringLiteral("] @Texture[") +
                            QString::number(FImage_SurfaceDesc.Width) + QStringLiteral("x") +
                            QString::number(FImage_SurfaceDesc.Height) + QStringLiteral("]) ") +
                            ExtractFileNameAny(image.Properties().RGBFileName);
                }
                // Here i is the stage, while the mask textures are stored from 0: stage 2 reads
                // FMaskTexture[0][1]. Stages without a source or a texture are left out of the
                // text, as are those whose description cannot be read.
                for (size_t i = 1; i < 3; ++i) {
                    gl::TTextureDesc d;
                    const gl::TTextureHandle t = FMaskTexture[0][i - 1];
                    if (!LevelHasSource(*values, int(i)) || t.IsNil() || !renderer->RenderDevice() ||
                        FAILED(renderer->RenderDevice()->GetTextureDesc(t, d)))
                        continue;
                    const QString size = QString::number(d.Width) + QStringLiteral("x") + QString::number(d.Height);
                    info += QStringLiteral("\n Stage ") + QString::number(i) + QStringLiteral(":");
                    if (values->RenderTarget[i]) {
                        info += QStringLiteral("  Rendertarget[") + size + QStringLiteral("]");
                    } else if (values->VideoPlayback[i] && values->StreamingMediaDataObject_PTR) {
                        info += QStringLiteral("  Videotexture[") + size + QStringLiteral("]");
                    } else {
                        const TZRL_Bitmap& mask = *values->Image[i];
                        info += QStringLiteral(" Image[") + QString::number(mask.Width()) + QStringLiteral("x") +
                                QString::number(mask.Height()) + QStringLiteral("] @Texture[") + size +
                                QStringLiteral("]) ") + ExtractFileNameAny(mask.Properties().RGBFileName);
                    }
                }
                info += QStringLiteral("\n OK in ") + QString::number(LoadingTimeTotal) +
                        QStringLiteral("ms  (Textures: ") + QString::number(FTexturesCount_LastLoading) +
                        QStringLiteral("  Triangles: ") + QString::number(FTriangleListCount) + QStringLiteral(")");
                FillLoadStatistics(*values);
            } catch (const std::exception& e) {
                RendererLog(QStringLiteral("TZRL_D3D_Image.LoadObject(Address[") + QString::number(Address()) +
                            QStringLiteral("]).UpdateStatistics exception: ") + QString::fromUtf8(e.what()));
            }
        }
        // Missing assigned data counts as a failure even if nothing reported an error. Resetting
        // the values and unloading by force brings failures of every stage to the same state.
        if (!result || !FHas_AssignedData.load()) {
            result = false;
            SetAssigned_Values(Image_Nil_Values);
            UnloadObject(true);
        }
        if (result) {
            // Must come before FObjectLoaded turns true. Once the object counts as loaded the
            // frame may draw from its textures, and their contents have to be complete by then.
            FinishUploads(FAssigned_Renderer);
            // The frame passed this object by while it loaded: its first
            // frame begins afresh.
            ResetFrameFlags();
            FObjectLoaded = true;
            FIsVeryFirstDraw = true;
            FNeedsFullPrepare = true;
            FPreparedForDrawing = false;
            info = QStringLiteral("Loading OK ") + info;
        } else {
            // The prefix is put in front of whatever was collected, so the text always starts with
            // the outcome. Failing because the other object has nothing to show is worded
            // differently from a load of its own that broke off.
            info = (drawsOtherObject ? QStringLiteral("Loading FAILED (Object to draw not ready) ")
                                     : QStringLiteral("Loading FAILED (aborted) ")) +
                   info;
        }
    } catch (...) {
        Leave_ObjectAccessArea();
        throw;
    }
    Leave_ObjectAccessArea();
    // A failure like the last one is not logged again (its pause grows).
    const bool worthALine = NoteLoadResult(result, FHas_AssignedData.load() ? tried : TValuesPtr(),
                                           drawsOtherObject || overtaken || Renderer_ShutdownInProgress());
    // The renderer gets the text after each full load, so its display shows the latest outcome.
    // The log gets it only when NoteLoadResult finds it worth a line.
    if (!info.isEmpty()) {
        if (FAssigned_Renderer)
            FAssigned_Renderer->SetLoadingTextureInfoStr(info);
        if (worthALine)
            RendererLog(info);
    }
    if (result)
        PrepareAfterLoad();
    return result;
}

// Loads everything the layout needs and returns false when the object cannot be shown. The order
// is aspect ratios, a model's mesh or the text font, masks 1 and 2, then level 0. Text returns
// early since it has no level textures. Video textures are only added to Videos here;
// LoadObject_Full starts their players.
bool TZRL_D3D_Image::LoadTextureLevels(const TZRL_D3D_ImageValues& Values, QString& Info, TVideoTextures& Videos) {
    const auto media = Media().MediaFacts(Values.StreamingMediaDataObject_PTR);
    auto isVideo = [&](size_t Level) {
        return Values.VideoPlayback[Level] && !Values.RenderTarget[Level] && Values.StreamingMediaDataObject_PTR;
    };
    // Aspect ratios of the three levels.
    FUsed_ImageWorldAspectRatio = Values.ImageWorldAspectRatio;
    // A ratio of 0 means not given, and each line fills it only if the lines before left it at 0.
    // A level 0 render target of 1920 x 1080 gets about 1.78; a mask without a picture takes over
    // the ratio of level 0, which is why level 0 must come first. The last step sets 1, so no
    // level ends with 0.
    for (int level = 0; level < 3; ++level) {
        float aspect = Values.ImageAspectRatio[level];
        if (aspect == 0.0f && isVideo(size_t(level)))
            aspect = float(media.VideoAspectRatio);
        if (aspect == 0.0f && Values.RenderTarget[level])
            aspect = level == 0 && Values.ImageRendertargetNonSquare_Height > 0
                         ? float(Values.ImageRendertargetNonSquare_Width) / Values.ImageRendertargetNonSquare_Height
                         : 1.0f;
        if (aspect == 0.0f && Values.Image[level])
            aspect = float(Values.Image[level]->AspectRatio());
        if (aspect == 0.0f && level > 0 && !Values.Image[level] && FUsed_AspectRatio[0] > 0)
            aspect = FUsed_AspectRatio[0];
        if (aspect == 0.0f)
            aspect = Values.ImageWorldAspectRatio;
        if (aspect == 0.0f)
            aspect = 1.0f;
        FUsed_AspectRatio[level] = aspect;
    }
    // Runs after the loop because it needs the final ratio of level 0, which cannot be 0.
    // BuildLevel0Grid later hands both ratios to GridWorldScale.
    if (FUsed_ImageWorldAspectRatio == 0.0f)
        FUsed_ImageWorldAspectRatio = FUsed_AspectRatio[0];

    // A model's mesh comes first; its levels follow as for an image.
    const bool model = Values.LayoutType == qvlt3DModel;
    if (model && FAILED(Load3DModel(Values, Info)))
        return false;
    if (Values.LayoutType == qvltText) {
        if (Values.SurfaceFontHeight == 0 || Values.SurfaceFontName.isEmpty())
            return false;
        LoadSurfaceFont(Values, Info);
        // Nothing of a text object lives in textures; the grid stays empty.
        FTextureCount = FNumTexturesX = FNumTexturesY = FNumTrianglesX = FNumTrianglesY = FTriangleListCount =
            FVertexListCount = 0;
        return true;
    }
    // The companions' formats of every level; levels that are no render
    // target hold none.
    for (size_t level = 0; level < 3; ++level) {
        FRendertargetMotionBlurFormat[level] = Values.RenderTarget_MotionBlurTextureFormat[level];
        FRendertargetDepthBufferFormat[level] = Values.RenderTarget_DepthBufferFormat[level];
        if (!Values.RenderTarget[level])
            for (size_t eye = 0; eye < 2; ++eye)
                ReleaseRenderTargetResources(eye, level);
    }
    // Masks 1 and 2, before level 0: a still image copied in, or a render
    // target with its companions.
    auto loadMaskLevels = [&]() -> bool {
        TZRL_D3D_Renderer& renderer = *FAssigned_Renderer;
        const TLevelDeviceLimits limits = LevelDeviceLimits(renderer);
        for (size_t i = 1; i < 3; ++i) {
            TZRL_Bitmap* image = LevelIsStillImage(Values, int(i)) ? Values.Image[i] : nullptr;
            const bool target = Values.RenderTarget[i];
            const bool video = isVideo(i);
            // A level marked for video but without a media object also ends here, since it counts
            // neither as video nor as a still image. Its old textures are released for both eyes,
            // so that no picture of an earlier load stays visible.
            if (!target && !image && !video) {
                for (auto& eye : FMaskTexture)
                    ReleaseTexture(eye[i - 1]);
                continue;
            }
            // A mask's picture that cannot be read fails the load: the object
            // would show without its mask.
            if (image) {
                // Made on first need and kept by the object. Whichever level with an image loads
                // first creates it, and later levels use the same one.
                if (!FTileDevice)
                    FTileDevice = std::make_unique<TZRL_BitmapTileDevice>(uint32_t(limits.MaxTexture),
                                                                          uint32_t(limits.MaxTexture));
                bool sourceError = false;
                const bool entered = image->EnterImageAccessArea(FTileDevice.get(), &sourceError);
                // Entering can succeed and still report an error. The scope object that normally
                // leaves the area does not exist yet at this point, so it has to be left by hand
                // before returning.
                if (entered && sourceError)
                    image->LeaveImageAccessArea();
                if (!entered || sourceError) {
                    for (auto& eye : FMaskTexture)
                        ReleaseTexture(eye[i - 1]);
                    return LevelFailed(Address(), QStringLiteral("the image source of stage %1 refused access").arg(i));
                }
            }
            TImageAreaScope area(image);

            D3DSURFACE_DESC desc{};
            int32_t square = Values.ImageTextureSize_Square[i];
            // The format the values ask for goes first, then the format of the image itself.
            // Render targets and videos have no image to ask and take the renderer's wanted
            // format.
            const D3DFORMAT format = Values.TextureFormat[i] != D3DFMT_UNKNOWN ? Values.TextureFormat[i]
                                     : image                                  ? image->Properties().Format
                                                                              : renderer.FTextureFormat_Wanted_RenderTargets.load();
            PrepareTextureDesc(desc, square, Values.ImageMipmapCount[i], FUsed_NumMipMaps[i], format, target || video,
                               limits.MaxTexture);
            FUsed_NumMipMaps[i] = Values.ImageMipmapCount[i];
            // The first step replaces the size outright, the later two only fill one that is still
            // below 2 x 2. With the flag set and a level 0 image of 800 x 600 the mask becomes 800
            // x 600, and the other steps no longer apply. A restricted device keeps the size from
            // PrepareTextureDesc.
            if (!limits.Restricted) {
                // Looks at the description anew at each call, so a size taken in one step stops
                // the next from replacing it.
                auto below2x2 = [&] { return desc.Width < 2 || desc.Height < 2; };
                auto take = [&](int32_t W, int32_t H) {
                    desc.Width = uint32_t(std::max(1, W));
                    desc.Height = uint32_t(std::max(1, H));
                };
                if (Values.MaskRenderTargetHasImageTexSize[i - 1] && LevelIsStillImage(Values, 0))
                    take(Values.Image[0]->Width(), Values.Image[0]->Height());
                if (Values.ImageTextureSizeX[i] > 0 && Values.ImageTextureSizeY[i] > 0 && below2x2())
                    take(Values.ImageTextureSizeX[i], Values.ImageTextureSizeY[i]);
                if (Values.ImageTextureSize_Square[i] < 2 && below2x2()) {
                    if (video && media.VideoWidth > 0 && media.VideoHeight > 0)
                        take(media.VideoWidth, media.VideoHeight);
                    else if (image)
                        take(image->Width(), image->Height());
                }
            }
            // Render targets and videos need at least two pixels each way; a still image may be
            // smaller, so a mask of 256 x 1 pixels passes. The check comes before a texture is
            // made, so nothing new has to be released here.
            if ((target || video) && (desc.Width < 2 || desc.Height < 2))
                return LevelFailed(Address(), QStringLiteral("the %1 of stage %2 has no size")
                                                  .arg(target ? QStringLiteral("render target") : QStringLiteral("video"))
                                                  .arg(i));

            // The stage's coordinates come from the mask-coordinate stage unless
            // a model brings its own textures and coordinates.
            NeedsToCalcTextureCoords[i] = !Values.ThreeDeeModelLoadOwnTextures;
            // No stereo output on this platform: one eye. A texture that cannot
            // be made leaves the mask empty.
            gl::TTextureHandle& texture = FMaskTexture[0][i - 1];
            if (!CreateOrReuseTexture(texture, desc, Values.ImageMipmapCount[i]))
                continue;
            if (target)
                SetupRenderTarget(0, i, texture, desc);
            else
                ReleaseRenderTargetResources(0, i);
            // Only noted here. The player starts after all levels have loaded, and the handle must
            // stay valid until then.
            if (video)
                Videos.Textures.push_back(texture);
            // The copy starts at 1, 1, past the one-pixel border that the image's prepared form
            // carries. Level 0 does the same through its source offset of 1. An image that cannot
            // be copied fails the load, unlike a mask texture that cannot be made.
            if (image && !renderer.TransferSurfaceData(texture, image, Values.ImageMipmapCount[i] > 0, 1, 1, -1, 0, 0, true))
                return LevelFailed(Address(), QStringLiteral("the pixels of stage %1 could not be copied").arg(i));
        }
        return true;
    };
    // Stored before level 0 is loaded, because LoadLevel0RenderTarget takes this size for a target
    // that follows the viewport.
    mViewportSize = RenderTargetViewportSize();
    if (!loadMaskLevels())
        return false;
    // A loaded level 0 has new coordinates on every stage.
    auto level0Loaded = [this](bool Loaded) {
        if (Loaded)
            NeedsToCalcTextureCoords = {true, true, true};
        return Loaded;
    };
    // Both cases use the same loader; passing Videos is what tells it to make a video texture.
    // They are limited to the image layout, the one drawn with the grid this loader builds.
    if (Values.RenderTarget[0] && FLayoutType == qvltImage)
        return level0Loaded(LoadLevel0RenderTarget(Values));
    if (isVideo(0) && FLayoutType == qvltImage)
        return level0Loaded(LoadLevel0RenderTarget(Values, &Videos));
    if (!Values.Image[0] && !Values.RenderTarget[0] && !Values.VideoPlayback[0] && media.StreamAudio &&
        media.UseLiveClock) {
        // Sound on the live clock is content of its own: nothing to draw.
        FTextureCount = FNumTexturesX = FNumTexturesY = FNumTrianglesX = FNumTrianglesY = FTriangleListCount =
            FVertexListCount = 0;
        return true;
    }
    // A model may do without a picture because its mesh is content enough. For other layouts that
    // reach this point, a level 0 without an image has nothing left to show.
    if (!Values.Image[0] && !model) {
        RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address()) +
                    QStringLiteral("]: no image to load"));
        return false;
    }
    // True at once for a model without a picture. With one, LoadLevel0Image makes its textures and
    // a grid as for an image; the block below then drops the grid's triangles again and keeps the
    // textures.
    const bool loaded = !Values.Image[0] || level0Loaded(LoadLevel0Image(Values, *Values.Image[0], Info));
    if (model) {
        // A model draws its mesh with the level textures: no grid.
        FNumTrianglesX = FNumTrianglesY = FTriangleListCount = FVertexListCount = 0;
        FObjectTriangleList.clear();
        FObjectTriangleList_AdditionalInfos.clear();
        FObjectTriangleList_YXSortedIndexes.clear();
    }
    return loaded;
}

namespace {

// The 104 characters every text font holds besides those of its text.
const QString& SurfaceFontStandardCharacters() {
    static const QString chars = QStringLiteral("\u00B0<>|^\\") + QChar(u'`') +
                                 QStringLiteral("@01234567890.,:=_+-*/%?~!") + QChar(u'"') +
                                 QStringLiteral("\u00A7$&()[]{}_abcdefghijklmnopqrstuvwxyz\u00E4\u00F6\u00FC"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C4\u00D6\u00DC#'") +
                                 QChar(u' ');
    return chars;
}

// The text of a file, or empty when it is missing, unreadable or above the
// size limit (logged).
QString ReadTextFileLimited(const QString& FileName, bool XML, const QString& TagList, int32_t Address) {
    const QFileInfo fi(FileName);
    // The size is checked before either reader opens the file, so an oversized one is not read
    // into memory first. A missing file passes this test and is left to the steps below.
    if (fi.exists() && fi.size() > TZRL_D3D_Image::MaxTextFileBytes) {
        RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address) + QStringLiteral("]: text file ") +
                    FileName + QStringLiteral(" of ") + QString::number(fi.size()) +
                    QStringLiteral(" bytes is above the limit of ") +
                    QString::number(TZRL_D3D_Image::MaxTextFileBytes) + QStringLiteral(" bytes and was skipped"));
        return {};
    }
    if (XML)
        return XMLFileToText(FileName, TagList);
    if (!IsDrivePath(FileName) || !FileExistsFollowLink(FileName))
        return {};
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Brings all line ends to one form. "a\nb\n" splits into "a", "b" and an empty rest; the rest
    // is dropped and the join gives "a\r\nb", without a line end after the last line. An empty
    // file stays empty.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// Refreshes the text and layout settings of a font that already exists. Both loads use it:
// LoadObject_UpdateOnly for a font in place, LoadSurfaceFont before the characters are made.
// Without a font it does nothing.
void TZRL_D3D_Image::UpdateSurfaceFontText() {
    if (!FZRLFont)
        return;
    const TValuesPtr own = Assigned_Values();
    // An object that draws another one shows the other's text, so file name, text and settings all
    // come from that object's assigned values. The address further down stays its own.
    const TValuesPtr drawn = own->ImageToDraw ? own->ImageToDraw->Assigned_Values() : own;
    const TZRL_D3D_ImageValues& v = *drawn;
    QString text;
    const bool networkClient = FAssigned_Renderer && FAssigned_Renderer->ScenePassHooks.NetworkClientEnabled &&
                               FAssigned_Renderer->ScenePassHooks.NetworkClientEnabled();
    // The first text that is not empty wins: the file, then the text of the values, then the text
    // data of the object being drawn. A network client skips the file and starts with the text of
    // the values.
    if (!v.SurfaceFont_TextSourceFileNameURL.isEmpty() && !networkClient)
        text = ReadTextFileLimited(v.SurfaceFont_TextSourceFileNameURL, v.SurfaceFont_XMLParserEnabled,
                                   v.SurfaceFont_XMLTagList, Address());
    if (text.isEmpty())
        text = v.SurfaceFont_Text;
    if (text.isEmpty() && own->ImageToDraw)
        text = own->ImageToDraw->SurfaceFont_TextData();
    SetSurfaceFont_TextData(text);
    FZRLFont->SetScalingType(v.SurfaceFontScalingType);
    FZRLFont->SetTextAlignment_X(v.SurfaceFontTextAlignment_X);
    FZRLFont->SetTextAlignment_Y(v.SurfaceFontTextAlignment_Y);
    FZRLFont->SetMaxLineWidth(v.SurfaceFont_MaxLineWidth);
    FZRLFont->SetLineSpacing(v.SurfaceFont_LineSpacing);
    FZRLFont->SetCharacterSpacing(v.SurfaceFont_CharacterSpacing);
    FZRLFont->SetBlankSpacing(v.SurfaceFont_BlankSpacing);
    FZRLFont->SetAutoscroller_AssignedDeviceAddress(Address());
    // With the parser off an empty list is assigned instead of none at all, so tags of earlier
    // values do not stay in the font.
    FZRLFont->AssignTagList(v.SurfaceFont_ParserEnabled ? v.SurfaceFont_XMLTagList : QString());
}

void TZRL_D3D_Image::LoadSurfaceFont(const TZRL_D3D_ImageValues& Values, QString& Info) {
    try {
        // A font that is already there keeps the name, height, style and depth it was constructed
        // with. Only its text and the settings from UpdateSurfaceFontText are renewed.
        if (!FZRLFont) {
            // Text objects are always laid out as meshes in space.
            FZRLFont = new TZRL_SurfaceFont(Values.SurfaceFontName, Values.SurfaceFontHeight, Values.SurfaceFontStyle,
                                            sft3DMesh, Values.SurfaceFont3DDepth, Values.SurfaceFontDeviation,
                                            Values.SurfaceFontCharactersOnly, &Values.Mesh_PostProcessingData);
            FZRLFont->SetRenderer(FAssigned_Renderer);
        }
        // The text must be settled before InitDeviceObjects, because its characters are part of
        // the set handed over there. Unless the values restrict the font to its text, the standard
        // characters are added to it.
        UpdateSurfaceFontText();
        const QString text = SurfaceFont_TextData();
        FZRLFont->InitDeviceObjects(FAssigned_Renderer->RenderDevice(), true,
                                    Values.SurfaceFontCharactersOnly ? text : text + SurfaceFontStandardCharacters());
        Info += QStringLiteral("\n Font [") + Values.SurfaceFontName + QStringLiteral("]");
    } catch (const std::exception& e) {
        RendererLogMessage(QStringLiteral("Init Surfacefont exception: ") + QString::fromUtf8(e.what()), true);
    }
}

// Turns a finished plan into the counts, lists and buffers of level 0. It must run before the
// tiles are made, since they are written into the slots it creates, and before BuildLevel0Grid,
// which fills the triangle lists. Failures are thrown, not returned; LoadObject_Full catches them,
// logs them and unloads the object.
void TZRL_D3D_Image::AllocateLevel0Grid(const TZRL_TextureGridPlan& Plan) {
    // Every count of the grid must fit the vertex indexes of one list.
    if (3 * Plan.TriangleCount() > INT32_MAX || Plan.TrianglesX() > INT32_MAX || Plan.TextureCount() > INT32_MAX)
        throw std::length_error("a grid of " + std::to_string(Plan.TriangleCount()) +
                                " triangles is more than one list can hold");
    FNumTexturesX = Plan.NumTexturesX;
    FNumTexturesY = Plan.NumTexturesY;
    FTextureCount = int32_t(Plan.TextureCount());
    // Each sub quad is two triangles with three vertexes of their own, none shared. With 4 x 4 sub
    // quads a texture has 16 quads, 32 triangles and 96 vertexes.
    const int32_t q = Plan.SubQuadsX * Plan.SubQuadsY;
    FNumSubQuadersPerTexture = q;
    FNumTrianglesPerTexture = 2 * q;
    FNumVertexesPerTexture = 6 * q;
    FNumTrianglesX = int32_t(Plan.TrianglesX());
    FNumTrianglesY = int32_t(Plan.TrianglesY());
    FTriangleListCount = int32_t(Plan.TriangleCount());
    FVertexListCount = 3 * FTriangleListCount;
    FModelVertexListSize = FTransformedVertexListSize = int32_t(sizeof(TZRL_D3D_Vertex)) * FVertexListCount;

    // The triangle list stays in system memory; both index lists point at
    // the per-triangle entries.
    FObjectTriangleList.assign(size_t(FTriangleListCount), TZRL_D3D_VertexTriangle{});
    FObjectTriangleList_AdditionalInfos.assign(size_t(FTriangleListCount), TZRL_D3D_VertexTriangle_AdditionalInfos{});
    // These are pointers into the storage of FObjectTriangleList_AdditionalInfos, so that list
    // must have its final size first. Resizing or clearing it later without this one would leave
    // them dangling; the model case in LoadTextureLevels clears both together.
    FObjectTriangleList_YXSortedIndexes.resize(size_t(FTriangleListCount));
    for (size_t k = 0; k < FObjectTriangleList_AdditionalInfos.size(); ++k)
        FObjectTriangleList_YXSortedIndexes[k] = &FObjectTriangleList_AdditionalInfos[k];
    FMask1To1Faktor = MaskOneToOneFactors(FUsed_AspectRatio[0]);
    FTextures[0].assign(size_t(FTextureCount), gl::TTextureHandle{});
    CreateGridVertexBuffers();
}

void TZRL_D3D_Image::CreateGridVertexBuffers() {
    // The buffers drawing fills from the triangle list: the transformed
    // vertices (in system memory; without it nothing can be drawn) and the
    // static buffer on the device (drawing falls back without it).
    if (FVertexListCount > 0 && FAssigned_Renderer) {
        // Both buffers get room for one vertex more than the list holds, while the vertex count
        // stored below leaves it out: 96 vertexes give a buffer for 97 and a count of 96.
        const uint32_t bytes = uint32_t(FVertexListCount + 1) * uint32_t(sizeof(TZRL_D3D_Vertex));
        FHWVertexBufferToDrawDataSize = bytes;
        FHWVertexBufferNumVertices = uint32_t(FVertexListCount);
        if (FAILED(FAssigned_Renderer->CreateNewVertexBuffer(bytes, 0, FVF_ZRL_D3D_TransformedVertex, D3DPOOL_SYSTEMMEM,
                                                             FTransformedVertexBufferVBuff)) ||
            FTransformedVertexBufferVBuff.IsNil())
            throw std::runtime_error("CreateVertexBuffer FTransformedVertexBufferVBuff failed");
        if (FAILED(FAssigned_Renderer->CreateNewVertexBuffer(bytes, VertexBufferUsage_WriteOnly, FVF_ZRL_D3D_Vertex,
                                                             D3DPOOL_DEFAULT, FHWVertexBufferToDrawVBuff_Static)) ||
            FHWVertexBufferToDrawVBuff_Static.IsNil())
            RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address()) +
                        QStringLiteral("]: CreateVertexBuffer(FHWVertexBufferToDrawVBuff_Static) failed"));
    }
}

// Collects what the tile loop and the plan decided into one layout and fills the triangle lists
// from it. The lists must already have the size AllocateLevel0Grid gave them, as only their raw
// pointers are passed on. Border, offset and compression must be those used to copy the pixels, or
// the texture coordinates would not meet the picture. False means that the Z image could not be
// read.
bool TZRL_D3D_Image::BuildLevel0Grid(const TZRL_D3D_ImageValues& Values, const TZRL_TextureGridPlan& Plan,
                                     int32_t Border, int32_t SourceOffset, bool BlockCompressed) {
    TZRL_GridLayout layout;
    layout.Width = FWidth;
    layout.Height = FHeight;
    layout.UsedSizeX = FTextureUsedSizeX;
    layout.UsedSizeY = FTextureUsedSizeY;
    layout.TextureWidth = int32_t(FImage_SurfaceDesc.Width);
    layout.TextureHeight = int32_t(FImage_SurfaceDesc.Height);
    layout.Border = Border;
    layout.SourceOffset = SourceOffset;
    layout.BlockCompressed = BlockCompressed;
    layout.SubQuadsX = Plan.SubQuadsX;
    layout.SubQuadsY = Plan.SubQuadsY;
    layout.Scale = GridWorldScale(FUsed_AspectRatio[0], FUsed_ImageWorldAspectRatio, FWidth, FHeight,
                                  Values.ImageTouchFromOutside);
    layout.Mask1To1 = FMask1To1Faktor;
    layout.Appearance = Values.Appearance;
    // Declared outside the block below because the layout only points at its data, which has to
    // live until BuildImageGrid is done. The pixels are copied, so the Z image's area can be left
    // before the grid is built.
    std::vector<uint32_t> relief;
    if (Values.ZImage) {
        if (!Values.ZImage->EnterImageAccessArea(nullptr)) {
            RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address()) +
                        QStringLiteral("]: the Z image refused access"));
            return false;
        }
        TImageAreaScope zArea(Values.ZImage);
        layout.ZWidth = Values.ZImage->TotalWidth();
        layout.ZHeight = Values.ZImage->TotalHeight();
        // Negative sizes are raised to 0 before the conversion, since -1 as size_t would ask for a
        // huge block. The pixels lie row by row: with a width of 10, pixel 3 of row 2 is at index
        // 23.
        relief.resize(size_t(std::max(0, layout.ZWidth)) * size_t(std::max(0, layout.ZHeight)));
        for (int32_t zy = 0; zy < layout.ZHeight; ++zy)
            for (int32_t zx = 0; zx < layout.ZWidth; ++zx)
                relief[size_t(zy) * size_t(layout.ZWidth) + size_t(zx)] = Values.ZImage->ImagePixelColorAt(zx, zy);
        layout.ZPixels = relief.empty() ? nullptr : relief.data();
    }
    BuildImageGrid(layout, FObjectTriangleList.data(), FObjectTriangleList_AdditionalInfos.data());
    return true;
}

// Cuts the picture into tiles, or keeps it whole, and builds the grid over them. All sizes are
// checked against the device before anything is allocated, so a picture that is too large fails
// early and with its reason in the log. The image source stays entered until the function returns.
bool TZRL_D3D_Image::LoadLevel0Image(const TZRL_D3D_ImageValues& Values, TZRL_Bitmap& Image, QString& /*Info*/) {
    TZRL_D3D_Renderer& renderer = *FAssigned_Renderer;
    const TLevelDeviceLimits limits = LevelDeviceLimits(renderer);
    const TZRL_DeviceCaps& caps = limits.Caps;
    const int32_t maxTexture = limits.MaxTexture;
    const bool restricted = limits.Restricted;
    auto fail = [&](const QString& Why) { return LevelFailed(Address(), Why); };

    // The image source's tiles are made within the device's texture limits.
    if (!FTileDevice)
        FTileDevice = std::make_unique<TZRL_BitmapTileDevice>(uint32_t(maxTexture), uint32_t(maxTexture));
    bool sourceError = false;
    if (!Image.EnterImageAccessArea(FTileDevice.get(), &sourceError))
        return fail(QStringLiteral("the image source refused access"));
    // Stands before the error check on purpose: the area has been entered even if the source
    // reported an error, and the scope leaves it on each return from here on.
    TImageAreaScope area(&Image);
    if (sourceError)
        return fail(QStringLiteral("the image source reported an error"));

    const bool bordered = Values.ImageBordered;
    // A square size above 1 asks for tiles. A restricted device gets them in any case, because it
    // cannot take one texture of the picture's own size.
    const bool tiled = Values.ImageTextureSize_Square[0] > 1 || restricted;
    const int32_t border = TileBorder(tiled, Image.Properties().Format);
    // The image source's Width x Height is the picture without the one-pixel
    // border its prepared form carries; a bordered object shows the border
    // too.
    FWidth = std::max(1, bordered ? Image.TotalWidth() : Image.Width());
    FHeight = std::max(1, bordered ? Image.TotalHeight() : Image.Height());

    TZRL_TextureGridPlan plan;
    if (tiled) {
        plan = PlanTextureGrid(Values.ImageTextureSize_Square[0], border, FWidth, FHeight,
                               Values.NumSubQuadersPerTextureX, Values.NumSubQuadersPerTextureY,
                               caps.MaxPrimitiveCount);
        if (!plan.Valid)
            return fail(plan.Error);
        if (maxTexture > 0 && plan.SquareSize > maxTexture)
            return fail(QStringLiteral("the picture of %1 x %2 needs textures of %3 pixels, above the device's %4")
                            .arg(FWidth)
                            .arg(FHeight)
                            .arg(plan.SquareSize)
                            .arg(maxTexture));
        // A tile's texture and the part of it that shows the picture are kept apart. The loop
        // below advances by the used size, so the border texels are not counted as picture.
        FTextureSizeX = FTextureSizeY = plan.SquareSize;
        FTextureUsedSizeX = FTextureUsedSizeY = plan.UsedSize;
    } else {
        // One texture of the picture's own size.
        FTextureSizeX = FTextureUsedSizeX = FWidth;
        FTextureSizeY = FTextureUsedSizeY = FHeight;
        if (maxTexture > 0 && (FWidth > maxTexture || FHeight > maxTexture))
            return fail(QStringLiteral("the picture of %1 x %2 is above the device's texture size of %3")
                            .arg(FWidth)
                            .arg(FHeight)
                            .arg(maxTexture));
        plan.NumTexturesX = plan.NumTexturesY = 1;
        plan.SubQuadsX = std::max(1, Values.NumSubQuadersPerTextureX);
        plan.SubQuadsY = std::max(1, Values.NumSubQuadersPerTextureY);
        // Lowers both counts in place until the single texture's triangles fit the device's
        // primitive limit. It fails when not even the smallest grid does.
        if (!ShrinkSubQuadsToLimit(plan.SubQuadsX, plan.SubQuadsY, 1, caps.MaxPrimitiveCount))
            return fail(QStringLiteral("the device allows no primitives"));
    }
    AllocateLevel0Grid(plan);

    // The tile description.
    int32_t square = tiled ? plan.SquareSize : std::max(FWidth, FHeight);
    const D3DFORMAT format = Values.TextureFormat[0] != D3DFMT_UNKNOWN ? Values.TextureFormat[0]
                                                                      : Image.Properties().Format;
    PrepareTextureDesc(FImage_SurfaceDesc, square, Values.ImageMipmapCount[0], FUsed_NumMipMaps[0], format, false,
                       maxTexture);
    FUsed_NumMipMaps[0] = Values.ImageMipmapCount[0];
    if (!tiled) {
        FImage_SurfaceDesc.Width = uint32_t(FTextureSizeX);
        FImage_SurfaceDesc.Height = uint32_t(FTextureSizeY);
    }
    // Where the picture starts in the prepared image: at 0 when the border is shown, else one
    // pixel in. It has to agree with the choice of FWidth and FHeight above.
    const int32_t offset = bordered ? 0 : 1;
    const bool blocks = IsDXTFormat(Image.Properties().Format);

    // The tiles, row by row; a copy that fails, a lost renderer or a newer
    // update end the level and fail the load, so tile indexes never shift.
    int32_t index = 0;
    // For a picture of 500 x 300 and a used size of 254, tiles start at x 0 and 254 and at y 0 and
    // 254, giving indexes 0 to 3 row by row. The last tile of a row or column may be only partly
    // covered by the picture.
    for (int32_t y = 0; y < FHeight; y += FTextureUsedSizeY) {
        for (int32_t x = 0; x < FWidth; x += FTextureUsedSizeX) {
            // Asked for each tile, so a large picture is given up soon after newer values arrive.
            // The comparison with FTextureCount keeps the index within the slots made by
            // AllocateLevel0Grid.
            if (!Renderer_Initialized() || index >= FTextureCount || !IDsEqual())
                return fail(QStringLiteral("the load was overtaken at tile %1").arg(index));
            if (!CreateOrReuseTexture(FTextures[0][size_t(index)], FImage_SurfaceDesc, Values.ImageMipmapCount[0]))
                return fail(QStringLiteral("texture %1 could not be made").arg(index));
            // The tile's pixels begin half its border inside the texture, the
            // texels before them holding the picture's neighbouring pixels;
            // the grid's texture coordinates start at the same texel.
            if (!renderer.TransferSurfaceData(FTextures[0][size_t(index)], &Image, Values.ImageMipmapCount[0] > 1,
                                              TileSourceStart(x, offset, border, blocks),
                                              TileSourceStart(y, offset, border, blocks), -1, 0, 0, true))
                return fail(QStringLiteral("the pixels of tile %1 could not be copied").arg(index));
            ++index;
        }
    }
    UsedTextureForTexLevel[0] = FTextures[0].empty() ? gl::TTextureHandle{} : FTextures[0][0];
    return BuildLevel0Grid(Values, plan, border, offset, blocks);
}

// Makes level 0 as one texture that is written later, by drawing or by a player. Videos decides
// which: null means a render target with its companions, otherwise a video texture that is added
// to the list. Both share the size checks and a plan of a single texture without border.
bool TZRL_D3D_Image::LoadLevel0RenderTarget(const TZRL_D3D_ImageValues& Values, TVideoTextures* Videos) {
    TZRL_D3D_Renderer& renderer = *FAssigned_Renderer;
    const TLevelDeviceLimits limits = LevelDeviceLimits(renderer);
    const TZRL_DeviceCaps& caps = limits.Caps;
    const int32_t maxTexture = limits.MaxTexture;
    const bool restricted = limits.Restricted;
    auto fail = [&](const QString& Why) { return LevelFailed(Address(), Why); };

    const bool video = Videos != nullptr;
    const QString what = video ? QStringLiteral("video texture") : QStringLiteral("render target");
    // The target's size: the viewport's when it follows the backbuffer (the
    // default size follows it too: there is no other default here), else
    // the values' own. A video's texture takes the size of its stream, else
    // the values' texture size, else at least their square size.
    QSize size = Values.ImageRenderTarget_DefaultSize || Values.ImageRenderTarget_BackbufferSize
                     ? mViewportSize
                     : QSize(Values.ImageRendertargetNonSquare_Width, Values.ImageRendertargetNonSquare_Height);
    if (video) {
        const auto media = Media().MediaFacts(Values.StreamingMediaDataObject_PTR);
        // Drops the render target size computed above. A default QSize is -1 x -1, so if neither
        // stream nor values give a size, both sides fall to the square size: 512 gives 512 x 512,
        // and 0 gives 1 x 1.
        size = QSize();
        if (media.VideoWidth > 0 && media.VideoHeight > 0)
            size = QSize(media.VideoWidth, media.VideoHeight);
        else if (Values.ImageTextureSizeX[0] > 0 && Values.ImageTextureSizeY[0] > 0)
            size = QSize(Values.ImageTextureSizeX[0], Values.ImageTextureSizeY[0]);
        if (size.width() < 1 || size.height() < 1) {
            const int32_t least = std::max(1, Values.ImageTextureSize_Square[0]);
            size = QSize(std::max(size.width(), least), std::max(size.height(), least));
        }
    }
    int32_t square = std::max(size.width(), size.height());
    if (restricted) {
        // A restricted device takes one square power-of-two texture.
        square = std::max(1, Values.ImageTextureSize_Square[0]);
        size = QSize(square, square);
    }
    // Meant for render targets on a device without restrictions. A video's size and a restricted
    // device's square were raised to at least 1 before.
    if (size.width() < 1 || size.height() < 1)
        return fail(QStringLiteral("the %1 has no size (%2 x %3)").arg(what).arg(size.width()).arg(size.height()));
    const D3DFORMAT format = Values.TextureFormat[0] != D3DFMT_UNKNOWN ? Values.TextureFormat[0]
                                                                      : renderer.FTextureFormat_Wanted_RenderTargets.load();
    PrepareTextureDesc(FImage_SurfaceDesc, square, Values.ImageMipmapCount[0], FUsed_NumMipMaps[0], format, true,
                       maxTexture);
    FUsed_NumMipMaps[0] = Values.ImageMipmapCount[0];
    if (!restricted) {
        if (maxTexture > 0 && (size.width() > maxTexture || size.height() > maxTexture))
            return fail(QStringLiteral("the %1 of %2 x %3 is above the device's texture size of %4")
                            .arg(what)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(maxTexture));
        // Replaces the size that PrepareTextureDesc derived from the larger side, so a target of
        // 1920 x 1080 does not become square.
        FImage_SurfaceDesc.Width = uint32_t(size.width());
        FImage_SurfaceDesc.Height = uint32_t(size.height());
        // The texture has the picture's own size: nothing to keep apart.
        if (video)
            Videos->DontStretchToTextureExtents = false;
    }
    // Read back from the description instead of from size, because on a restricted device the
    // texture has whatever size PrepareTextureDesc settled on. The picture fills the whole
    // texture, so all three pairs are equal.
    FWidth = FTextureSizeX = FTextureUsedSizeX = int32_t(FImage_SurfaceDesc.Width);
    FHeight = FTextureSizeY = FTextureUsedSizeY = int32_t(FImage_SurfaceDesc.Height);

    TZRL_TextureGridPlan plan;
    plan.NumTexturesX = plan.NumTexturesY = 1;
    plan.SubQuadsX = std::max(1, Values.NumSubQuadersPerTextureX);
    plan.SubQuadsY = std::max(1, Values.NumSubQuadersPerTextureY);
    if (!ShrinkSubQuadsToLimit(plan.SubQuadsX, plan.SubQuadsY, 1, caps.MaxPrimitiveCount))
        return fail(QStringLiteral("the device allows no primitives"));
    AllocateLevel0Grid(plan);

    // No stereo output on this platform: one eye.
    if (!Renderer_Initialized() || !IDsEqual())
        return fail(QStringLiteral("the load was overtaken before its ") + what);
    if (!CreateOrReuseTexture(FTextures[0][0], FImage_SurfaceDesc, 1))
        return fail(QStringLiteral("the texture of the ") + what + QStringLiteral(" could not be made"));
    if (video) {
        // A level that was a render target before may still hold surfaces and a depth buffer,
        // which a video does not use.
        ReleaseRenderTargetResources(0, 0);
        Videos->Textures.push_back(FTextures[0][0]);
    } else {
        SetupRenderTarget(0, 0, FTextures[0][0], FImage_SurfaceDesc);
    }
    UsedTextureForTexLevel[0] = FTextures[0][0];
    // Border and offset are 0 because the picture covers the texture from its first texel, unlike
    // the tiles of an image.
    return BuildLevel0Grid(Values, plan, 0, 0, false);
}

// Gives a level's texture all that drawing into it needs: a surface, a multisampled one where the
// renderer uses it, a motion blur texture and a depth buffer. The texture itself is the caller's.
// Companions that cannot be made are left out and do not fail the load.
void TZRL_D3D_Image::SetupRenderTarget(size_t Eye, size_t Level, gl::TTextureHandle Texture,
                                       const D3DSURFACE_DESC& Desc) {
    TZRL_D3D_Renderer& renderer = *FAssigned_Renderer;
    const auto device = renderer.RenderDevice();
    // Has to come first: it gives back the references of an earlier setup and also sets the
    // cleared flags to false, which would undo the lines below if it ran later.
    ReleaseRenderTargetResources(Eye, Level);
    // The surface holds a reference of its own, given back at release.
    device->AddRefTexture(Texture);
    FRendertargetSurface[Eye][Level] = gl::TSurfaceRef{Texture, 0, 0};
    FRendertargetSurfaceDesc[Level] = Desc;
    // Set ahead of the clearing itself, which follows in both cases: the multisampled surface is
    // cleared right after it is made, or else the target's own surface is.
    FRendertargetSurfaceNeedsInitialClear[Eye][Level] = false;
    FRendertargetSurfaceCleared[Eye][Level] = true;

    // Drawn multisampled when the renderer multisamples (masks only on the
    // API that resolves them), else into the target itself; either starts
    // cleared.
    const D3DMULTISAMPLE_TYPE msType = renderer.FUsed_MultisamplingType.load();
    const uint32_t msQuality = renderer.FUsed_MultisamplingQuality.load();
    bool multisampled = false;
    if (msType != D3DMULTISAMPLE_NONE && (Level == 0 || renderer.RenderAPI_IsD3D9())) {
        TZRL_Renderer_Surface ms;
        if (SUCCEEDED(renderer.CreateNewRenderTarget(Desc.Width, Desc.Height, Desc.Format, ms, false, msType,
                                                     msQuality)) &&
            !ms.Surface9.IsNil()) {
            FRendertargetSurfaceMultiSampled[Eye][Level] = ms.Surface9;
            renderer.ClearRenderTarget(ms, 0, nullptr, 1.0f, true);
            multisampled = true;
        } else {
            RendererLog(QStringLiteral("TZRL_D3D_Image[") + QString::number(Address()) +
                        QStringLiteral("]: the multisampled render target of stage ") + QString::number(Level) +
                        QStringLiteral(" could not be made; drawn without multisampling"));
        }
    }
    if (!multisampled) {
        TZRL_Renderer_Surface target;
        target.Surface9 = FRendertargetSurface[Eye][Level];
        renderer.ClearRenderTarget(target, 0, nullptr, 1.0f, true);
    }

    // Motion blur keeps the previous frames in a texture of its own format.
    if (FRendertargetMotionBlurFormat[Level] != D3DFMT_UNKNOWN) {
        // The same size as the target, only in another format. The surface takes a reference to
        // this texture too, since ReleaseRenderTargetResources gives back surface and texture
        // separately.
        D3DSURFACE_DESC blur = Desc;
        blur.Format = FRendertargetMotionBlurFormat[Level];
        if (CreateOrReuseTexture(FRendertargetMotionBlurTexture[Eye][Level], blur, 1)) {
            device->AddRefTexture(FRendertargetMotionBlurTexture[Eye][Level]);
            FRendertargetMotionBlurSurface[Eye][Level] = gl::TSurfaceRef{FRendertargetMotionBlurTexture[Eye][Level], 0, 0};
            FRendertargetMotionBlurSurfaceNeedsInitialClear[Eye][Level] = false;
            TZRL_Renderer_Surface target;
            target.Surface9 = FRendertargetMotionBlurSurface[Eye][Level];
            renderer.ClearRenderTarget(target, 0, nullptr, 1.0f, true);
        }
    }

    // The depth buffer, in a format the device has.
    if (Level > 0)
        FRendertargetDepthBufferSurfaceCleared[Eye][Level] = false;
    if (FRendertargetDepthBufferFormat[Level] != D3DFMT_UNKNOWN) {
        const D3DFORMAT wanted = FRendertargetDepthBufferFormat[Level];
        const D3DFORMAT used =
            renderer.FindSupportedFormat(wanted, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, renderer.FSupportedZBufferFormats);
        if (used != wanted)
            RendererLog(QStringLiteral("Object: RendertargetDepthbuffer[") + QString::number(Level) +
                        QStringLiteral("] format changed from ") + D3DFormatToStr(wanted) + QStringLiteral(" to ") +
                        D3DFormatToStr(used));
        TZRL_Renderer_DepthStencilSurface depth;
        // A depth buffer must have the same multisampling as the surface drawn with it. It
        // therefore follows what was really made: if the multisampled target failed above, the
        // depth buffer is made without multisampling too. If it cannot be made, the level simply
        // has none.
        if (SUCCEEDED(renderer.CreateNewDepthStencilSurface(Desc.Width, Desc.Height, used,
                                                            multisampled ? msType : D3DMULTISAMPLE_NONE,
                                                            multisampled ? msQuality : 0, false, depth)))
            FRendertargetDepthBufferSurface[Eye][Level] = depth.Surface9;
        // Nothing here clears the depth buffer, so it is marked as not cleared, in contrast to the
        // colour surfaces above.
        if (Level == 0)
            FRendertargetDepthBufferSurfaceCleared[Eye][Level] = false;
    }
}

// Gives back the companions of one level and eye, but not the level's own texture, of which only
// the surface's reference is dropped. Formats and description stay, so LoadTextureLevels can set
// the formats before this runs. Calling it again is harmless for surfaces, as each is nil after
// the first time.
void TZRL_D3D_Image::ReleaseRenderTargetResources(size_t Eye, size_t Level) {
    auto releaseSurface = [&](gl::TSurfaceRef& S) {
        if (!S.IsNil() && FAssigned_Renderer)
            FAssigned_Renderer->ReleaseSurface(S, false, false);
        S = {};
    };
    releaseSurface(FRendertargetSurface[Eye][Level]);
    releaseSurface(FRendertargetSurfaceMultiSampled[Eye][Level]);
    releaseSurface(FRendertargetMotionBlurSurface[Eye][Level]);
    releaseSurface(FRendertargetDepthBufferSurface[Eye][Level]);
    ReleaseTexture(FRendertargetMotionBlurTexture[Eye][Level]);
    FRendertargetSurfaceCleared[Eye][Level] = false;
    FRendertargetDepthBufferSurfaceCleared[Eye][Level] = false;
}

void TZRL_D3D_Image::FillLoadStatistics(const TZRL_D3D_ImageValues& Values) {
    if (!Values.Statistics_Pointer)
        return;
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    // Entered while LoadObject_Full still holds the object's own area, so the order is object
    // first, then drawer. Without a drawer the record is written without this area.
    const bool entered = drawer && drawer->ObjectAccessArea_Enter(ZRL_WaitInfinite);
    try {
        const double rate = FAssigned_Renderer && FAssigned_Renderer->ScenePassHooks.PlaybackRate
                                ? FAssigned_Renderer->ScenePassHooks.PlaybackRate()
                                : 1.0;
        // Times are scaled by the playback rate: 200 ms at a rate of 1.5 are stored as 300.
        // Negative results become 0, since a conversion to an unsigned type would make them huge.
        auto scaled = [rate](int64_t MS) { return uint32_t(std::max<int64_t>(0, std::llround(double(MS) * rate))); };
        TLoadObjectStatistics& s = *Values.Statistics_Pointer;
        // This time counts from LoadTickCountStamp, the next one from the start of LoadObject.
        s.Time_LastLoading_Complete = scaled(TimeLoadingFinishedEnd - LoadTickCountStamp.load());
        s.Time_LastLoading_LoadingOnly = scaled(LoadingTimeTotal);
        s.Time_LastLoading_HD_to_RAM = Values.Image[0] ? scaled(Values.Image[0]->Statistics_HDtoRAMTime_Last) : 0;
        // Set last, so a record whose figures could not all be written is not marked as updated.
        s.Updated = true;
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("LoadObject@Statistics_pointer exception: ") + QString::fromUtf8(e.what()));
        // After an exception the pointers are forgotten, so later loads do not write through them
        // again. The handler also lets the code reach the end, where the drawer's area is left.
        ClearStatisticsPointers();
    }
    if (entered)
        drawer->ObjectAccessArea_Leave();
}

} // namespace marlith
