// Modifier images acting on the vertices of a grid object: each used slot
// samples its grey-scale image for every vertex (or triangle, or cell) and
// moves, blends or scales the components its target drives; components no
// modifier drives any more go back to their reference values.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"

#include <cmath>
#include <numbers>

namespace marlith {

namespace {
// Per target: the driven vertex components (float numbers of the vertex),
// their reference float numbers in the triangle data and the stride between
// vertices there.
struct TTargetMap {
    // Rows are indexed by the modifier target. DoCalcModifiers loops over this count, so a row
    // with 0 makes its loops do nothing.
    int Count; // 0: drives nothing
    int Components[3];
    int References[3];
    // The reference of corner V lies at V * Stride + References[pos]. For texture stage 0, V
    // component, corner 2, that is 2 * 2 + 10 = 14; positions use three floats per corner, texture
    // coordinates two.
    int Stride;
};
// The row order has to follow the target enumeration, because the target value itself is the
// index. The components must also agree with the table that marks targets for the frame
// preparation, or a component would be moved without being marked.
constexpr std::array<TTargetMap, 16> TargetMaps{{
    {1, {0}, {0}, 3},
    {1, {1}, {1}, 3},
    {1, {2}, {2}, 3},
    {2, {0, 1}, {0, 1}, 3},
    {2, {0, 2}, {0, 2}, 3},
    {2, {1, 2}, {1, 2}, 3},
    {3, {0, 1, 2}, {0, 1, 2}, 3},
    {1, {6}, {9}, 2},
    {1, {7}, {10}, 2},
    {2, {6, 7}, {9, 10}, 2},
    {1, {8}, {15}, 2},
    {1, {9}, {16}, 2},
    {2, {8, 9}, {15, 16}, 2},
    // Stage 2 has no reference set of its own: it starts from stage 1's.
    {1, {10}, {15}, 2},
    {1, {11}, {16}, 2},
    {0, {}, {}, 0},
}};

// Turns a float number of the vertex into the index used by the nine target flag arrays.
// Components 0 to 2 keep their number, 6 to 11 become 3 to 8, so component 8 gives 5. Components 3
// to 5 appear in no row of the table and must not be passed.
TObjectTarget ComponentTarget(int Component) {
    return static_cast<TObjectTarget>(Component < 3 ? Component : 3 + (Component - 6));
}

// Single targets take their index from TriangleListIndex and DataIndex, the others from the
// per-position arrays. PrepareModifierData fills both forms.
bool IsSingleTarget(TModifierImageTarget T) {
    return TargetMaps[T].Count == 1;
}
} // namespace

// Brings any pixel index into 0 to N - 1, so that the result can be used to read a picture of N
// pixels. An empty picture gives 0.
int32_t AddressModifierIndex(int32_t I, int32_t N, TZRL_ImageAddressing Mode) {
    if (N <= 0)
        return 0;
    switch (Mode) {
    case iaWrap: {
        // The C++ remainder keeps the sign of I, so negative indexes need N added: with N = 4,
        // index -1 gives remainder -1 and ends as 3, and index 5 gives 1.
        int32_t r = I % N;
        return r < 0 ? r + N : r;
    }
    case iaMirror: {
        // The mirrored pattern repeats after 2 * N pixels, with the edge pixel appearing twice.
        // With N = 4, index 4 gives 7 - 4 = 3, and index -1 becomes 7 and then 0.
        int32_t r = I % (2 * N);
        if (r < 0)
            r += 2 * N;
        return r > N - 1 ? 2 * N - 1 - r : r;
    }
    default:
        // The remaining modes repeat the edge pixel: anything left of the picture reads index 0,
        // anything right of it N - 1.
        return std::clamp(I, 0, N - 1);
    }
}

namespace {
// Most samples fall inside the picture: their index needs no addressing.
inline int32_t AddressModifierIndexFast(int32_t I, int32_t N, TZRL_ImageAddressing Mode) {
    return N > 0 && I >= 0 && I < N ? I : AddressModifierIndex(I, N, Mode);
}
} // namespace

// Maps an object coordinate to a pixel position in four steps: shift, rotate about the shifted
// origin, scale, and move to the picture centre. It then blends four pixels by their distance. The
// data set must have been filled by PrepareModifierData with a bitmap present.
float SampleModifierImage(const TZRL_DoCalcModifiers_DataSet& D, float u, float v) {
    float x = u + D.ImageXPos, y = v + D.ImageYPos;
    if (D.bImageRotation) {
        const float rx = x * D.ImageRot_Cos - y * D.ImageRot_Sin;
        const float ry = x * D.ImageRot_Sin + y * D.ImageRot_Cos;
        x = rx;
        y = ry;
    }
    // Both axes use the shorter picture side as unit, which keeps the picture's proportions. For a
    // picture of 8 by 4 pixels the factor is 4, so x = 0.5 at scale 1 lands at 0.5 * 4 + 4 = 6.
    const float px = x * D.UsedWidthHeightFactor * D.ImageXScale + D.UsedWidthCenter;
    const float py = y * D.UsedWidthHeightFactor * D.ImageYScale + D.UsedHeightCenter;
    // The conversion to a 32-bit integer below is undefined for values out of its range, and NaN
    // has no integer at all. The limit also leaves room for the neighbour one pixel further. Such
    // samples count as 0.
    if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 2.0e9f || std::fabs(py) > 2.0e9f)
        return 0.0f;
    // Whole pixel and the neighbour towards which the sample leans, with
    // weights that make a pixel centre (fraction 0.5) that pixel alone.
    auto split = [](float p, int32_t& m, int32_t& n, float& wn) {
        // The cast cuts towards zero, which is one pixel too high for negative fractions. For p =
        // -0.25 it gives m = 0 and f = -0.25; the correction makes that m = -1 and f = 0.75. Whole
        // negative numbers are already right.
        m = static_cast<int32_t>(p);
        float f = p - static_cast<float>(m);
        if (p < 0.0f && f != 0.0f) {
            m -= 1;
            f += 1.0f;
        }
        // At p = 3.75 the neighbour is pixel 4 with weight 0.25, at p = 3.25 it is pixel 2 with
        // weight 0.25. The weight of the neighbour never exceeds one half.
        if (f >= 0.5f) {
            n = m + 1;
            wn = f - 0.5f;
        } else {
            n = m - 1;
            wn = 0.5f - f;
        }
    };
    int32_t mx, nx, my, ny;
    float wx, wy;
    split(px, mx, nx, wx);
    split(py, my, ny, wy);
    // Pixel and neighbour are addressed separately and only after the weights are known, so a
    // sample on the picture's edge blends with whatever the addressing mode puts beyond it, for
    // example the opposite edge when wrapping.
    mx = AddressModifierIndexFast(mx, D.UsedWidth, D.ModifierImageAddressing[0]);
    nx = AddressModifierIndexFast(nx, D.UsedWidth, D.ModifierImageAddressing[0]);
    my = AddressModifierIndexFast(my, D.UsedHeight, D.ModifierImageAddressing[1]);
    ny = AddressModifierIndexFast(ny, D.UsedHeight, D.ModifierImageAddressing[1]);
    auto brightness = [&](int32_t X, int32_t Y) {
        const uint32_t c = D.Pixels.At(X + 1, Y + 1);
        // The three colour bytes are added without weighting and the top byte is ignored, giving 0
        // to 765. Dividing by 765 later brings this to 0 to 1.
        return static_cast<float>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF));
    };
    const float top = brightness(mx, my) * (1.0f - wx) + brightness(nx, my) * wx;
    const float bottom = brightness(mx, ny) * (1.0f - wx) + brightness(nx, ny) * wx;
    // The offset is taken off before the factor is applied, so it chooses the brightness that has
    // no effect. With offset 0.5 and factor 2, black gives -1, mid grey 0 and white 1.
    const float result = ((top * (1.0f - wy) + bottom * wy) / 765.0f - D.ImageEffectOffset) * D.ImageEffectFactor;
    return std::isfinite(result) ? result : 0.0f;
}

// Runs in three passes: refresh the data set of each slot that needs work, queue the slots as cell
// stages and run them, then put back components that lost their last modifier. It expects the
// target flags and change marks that PrepareDrawing has just set.
void TZRL_D3D_Image::PrepareModifierData() {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!drawer || drawer->Address() < 0 || !drawer->Used_Object_Status) {
        // Stages may already have been queued before this call. They must run even when there is
        // nothing to modify, because PrepareDrawing empties the queue at its end.
        RunQueuedCellStages();
        return;
    }
    TQuovanta_CompleteObjectDeviceStatus& status = *drawer->Used_Object_Status;
    const TZRL_ModifiersArray& used = status.S.SetParametersStatus.UsedModifiers;
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    // The number of slots comes from the device status, so it is limited both to the data sets
    // that exist and to the fixed size of the modifier array.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(FDoCalcModifiers_DataSet.size()),
                                            std::clamp(used.ModifiersCount, 0, ZRL_ModifiersArray_MAX));
    // The modifier images read by this frame's tasks stay loaded until the
    // tasks are done.
    std::vector<TZRL_D3D_ImageServer_ModifierImage*> entered;
    // Leaves the access areas on every way out of the function, including an exception from a
    // stage. An image used by two slots is entered twice and stands in the list twice, so enters
    // and leaves stay balanced.
    struct TLeave {
        std::vector<TZRL_D3D_ImageServer_ModifierImage*>& List;
        ~TLeave() {
            for (TZRL_D3D_ImageServer_ModifierImage* m : List)
                m->Leave_ObjectAccessArea();
        }
    } leave{entered};

    for (int32_t i = 0; i < count; ++i) {
        TZRL_DoCalcModifiers_DataSet& ds = FDoCalcModifiers_DataSet[static_cast<size_t>(i)];
        ds.NeedsToCalculateThisTime = false;
        TQuovanta_CompleteModifierDeviceStatus* ms = nullptr;
        TZRL_D3D_ImageServer_ModifierImage* mi = nullptr;
        const int32_t nr = used.Modifiers[static_cast<size_t>(i)].Nr;
        // With its flag false, MarkTargetComponents asks whether a component of this slot is
        // already marked and spreads the mark to its others. This second pass catches earlier
        // slots: if slot 0 drives X, slot 1 drives X and Y and only slot 1 changed, slot 0 is
        // recalculated too, as slot 1 builds on its result.
        if (nr >= 0 && nr <= 299 && devices && devices->ModifierDevice(nr, ms, mi) && ms &&
            FLayoutType == qvltImage && MarkTargetComponents(ms->S.Target, NeedsToUpdateTarget, false)) {
            TZRL_Bitmap* bitmap = nullptr;
            // A modifier image being loaded counts as not loaded this frame.
            if (mi && mi->Enter_ObjectAccessArea_ForFrame()) {
                // Noted before the loaded test, because the area has been entered even when the
                // image turns out not to be loaded.
                entered.push_back(mi);
                if (mi->ObjectLoaded())
                    bitmap = mi->Actual_ModifierImage();
            }
            // Without a bitmap the slot is still queued, but DoCalcModifiers returns at once for
            // it, and the lookup values below keep their old contents.
            ds.ModifierObjectLoaded = bitmap != nullptr;
            ds.SourceBitmap = bitmap;
            ds.NeedsToCalculateThisTime = true;
            FVertexData_Modified = true;

            // The slot's lookup from the device's status.
            const TQuovanta_ModifierDeviceStatus& m = ms->S;
            if (ds.SourceBitmap) {
                if (renderer)
                    ZRL_AtomicAdd(renderer->TotalModificationsCount, FVertexListCount);
                ds.CachedCalcedIndex = 0;
                ds.CachedCalcedPositions = 0;
                ds.ModifierTarget = m.Target;
                ds.ModifierSourcePos = m.Source;
                ds.ModifierImageAddressing = m.ImageAddressing;
                ds.ColorIndex = 2;
                ds.ImageEffectFactor = m.EffectFactor;
                ds.ImageEffectOffset = m.EffectOffset;
                // Samples are looked up from the object towards the picture, so the settings are
                // applied inversely: position and rotation change sign and the scale becomes its
                // reciprocal. A picture at scale 2 is read with factor 0.5 and looks twice as
                // large; its centre sits where u equals Pos.u.
                ds.ImageXPos = -m.Pos.u;
                ds.ImageYPos = -m.Pos.v;
                // A scale of zero gets a large finite factor instead of a division by zero, which
                // would carry infinity into the pixel position.
                ds.ImageXScale = m.Scale.u != 0.0f ? 1.0f / m.Scale.u : 1000000.0f;
                ds.ImageYScale = m.Scale.v != 0.0f ? 1.0f / m.Scale.v : 1000000.0f;
                ds.ImageRotation = -m.Rotation;
                ds.Pixels = {};
                ds.SourceBitmap->BitmapPixels(ds.Pixels.Bits, ds.Pixels.Width, ds.Pixels.Height,
                                              ds.Pixels.BytesPerLine);
                // The addressed area is four pixels smaller than the bitmap in each direction. For
                // a bitmap of four pixels or fewer the result is not positive, and the index
                // functions then return 0.
                ds.UsedWidth = ds.SourceBitmap->TotalWidth() - 4;
                ds.UsedHeight = ds.SourceBitmap->TotalHeight() - 4;
                ds.UsedWidthP1 = ds.UsedWidth + 1;
                ds.UsedHeightP1 = ds.UsedHeight + 1;
                ds.UsedWidthM1 = ds.UsedWidth - 1;
                ds.UsedHeightM1 = ds.UsedHeight - 1;
                ds.UsedWidthCenter = static_cast<float>(ds.UsedWidth) / 2.0f;
                ds.UsedHeightCenter = static_cast<float>(ds.UsedHeight) / 2.0f;
                ds.UsedWidthHeightFactor = static_cast<float>(std::min(ds.UsedWidth, ds.UsedHeight));
                ds.bImageRotation = ds.ImageRotation != 0.0f;
                if (ds.bImageRotation) {
                    // The status gives degrees: 90 becomes -90 after the sign change and so minus
                    // half of pi here. The sine and cosine are worked out once per slot instead of
                    // once per sample.
                    const double a = static_cast<double>(ds.ImageRotation) * std::numbers::pi / 180.0;
                    ds.ImageRot_Cos = static_cast<float>(std::cos(a));
                    ds.ImageRot_Sin = static_cast<float>(std::sin(a));
                } else {
                    ds.ImageRot_Cos = 1.0f;
                    ds.ImageRot_Sin = 0.0f;
                }
                const TTargetMap& map = TargetMaps[m.Target];
                // Holds the highest position, not the number: a target with three components gives
                // 2, one with a single component gives 0.
                ds.CoordCount = map.Count > 0 ? map.Count - 1 : 0;
                ds.Q_Offset = map.Stride;
                ds.TriangleListIndex = map.Count > 0 ? map.Components[0] : 0;
                ds.DataIndex = map.Count > 0 ? map.References[0] : 0;
                ds.TriangleListIndexes = {};
                ds.DataIndexes = {};
                ds.ManipulatedCoord = {};
                for (int pos = 0; pos < map.Count; ++pos) {
                    ds.TriangleListIndexes[static_cast<size_t>(pos)] = map.Components[pos];
                    ds.DataIndexes[static_cast<size_t>(pos)] = map.References[pos];
                    const TObjectTarget t = ComponentTarget(map.Components[pos]);
                    // Remembers whether something earlier in this preparation has already written
                    // the component. If slot 0 drives X and slot 1 drives X and Y, slot 1 gets
                    // true for X and false for Y, so it adds to the moved X but starts Y from the
                    // reference. The flag must be read before it is set.
                    ds.ManipulatedCoord[static_cast<size_t>(pos)] = Updated_Target[t];
                    Updated_Target[t] = true;
                }
            }
            // PrepareDrawing copied SourceBitmap to SourceBitmap_Last before this function chose
            // the new one. After a picture change the two differ, so the change mark survives this
            // frame and is cleared in the next, once both name the same bitmap.
            if (ds.SourceBitmap == ds.SourceBitmap_Last && ds.ModifierObjectLoaded == ds.ModifierObjectLoaded_Last)
                status.Actual_ModifiersStatusChanged[static_cast<size_t>(i)] = false;
        }
        // Stands outside the branch above so that slots without a usable device or without pending
        // work also lose their change mark when they had no bitmap before and have none now.
        if (!ds.SourceBitmap && !ds.SourceBitmap_Last && ds.ModifierObjectLoaded == ds.ModifierObjectLoaded_Last)
            status.Actual_ModifiersStatusChanged[static_cast<size_t>(i)] = false;
    }

    // Later slots build on what earlier ones (and the texture coordinates)
    // wrote for the same cell: queued behind them, they run on each block
    // after them.
    for (int32_t i = 0; i < count; ++i)
        if (FDoCalcModifiers_DataSet[static_cast<size_t>(i)].NeedsToCalculateThisTime)
            QueueCellStage([this, i](const TZRL_CellRange& Range) { DoCalcModifiers(i, Range); });
    // Returns only when the stages are done. The data sets, which the threads read without a lock,
    // and the entered modifier images must stay unchanged until then.
    RunQueuedCellStages();

    for (int t = 0; t < 9; ++t) {
        // A component goes back only if it was moved in an earlier frame and now nothing wrote it,
        // no used modifier names it and no update is pending. A modifier whose image is not loaded
        // still names its target, so its component is left as it is.
        if (IsActuallyManipulatedTarget[t] && !Updated_Target[t] && !IsModificatedTarget[t] && !NeedsToUpdateTarget[t]) {
            RestoreTargetFromReference(static_cast<TObjectTarget>(t));
            IsActuallyManipulatedTarget[t] = Updated_Target[t] = IsModificatedTarget[t] = NeedsToUpdateTarget[t] = false;
        } else if (Updated_Target[t] && IsModificatedTarget[t]) {
            // This flag outlives the frame, unlike the other three, and lets a later frame notice
            // that the last modifier of the component has gone.
            IsActuallyManipulatedTarget[t] = true;
        }
    }
}

// Applies one slot to one block of cells. Several threads run it at the same time on different
// blocks, so it may write only triangles inside Range and must treat the data set as read-only.
void TZRL_D3D_Image::DoCalcModifiers(int32_t Slot, const TZRL_CellRange& Range) {
    if (Slot < 0 || Slot >= static_cast<int32_t>(FDoCalcModifiers_DataSet.size()))
        return;
    const TZRL_DoCalcModifiers_DataSet& D = FDoCalcModifiers_DataSet[static_cast<size_t>(Slot)];
    if (!D.SourceBitmap || D.ModifierTarget == mitTex2UV)
        return;
    const TModifierImageSourceData& src = ModifierImageSourceTable[D.ModifierSourcePos];
    const TTargetMap& map = TargetMaps[D.ModifierTarget];
    const bool single = IsSingleTarget(D.ModifierTarget);
    TZRL_D3D_VertexTriangle* list = FObjectTriangleList.data();
    const TZRL_D3D_VertexTriangle_AdditionalInfos* infos = FObjectTriangleList_AdditionalInfos.data();

    auto component = [&](int pos) { return single ? D.TriangleListIndex : D.TriangleListIndexes[static_cast<size_t>(pos)]; };
    // Yields the value a modifier starts from: the vertex itself if something earlier in this
    // frame wrote the component, otherwise the reference. Starting from the reference keeps the
    // effect from adding up frame after frame.
    auto base = [&](int32_t Tri, int V, int pos) -> float {
        const bool manipulated = D.ManipulatedCoord[static_cast<size_t>(single ? 0 : pos)];
        if (manipulated)
            return list[Tri].V[V].V[component(pos)];
        const int ref = single ? D.DataIndex : D.DataIndexes[static_cast<size_t>(pos)];
        return infos[Tri].Data.Sources[V * D.Q_Offset + ref];
    };
    // Reads the point of the second shape towards which a transformation blends. The offsets come
    // from the source table and not from the target.
    auto shape = [&](int32_t Tri, int V, int pos) -> float {
        const int idx = src.Q_Offset2[V] + (single ? src.DataIndex2 : src.DataIndexes2[pos]);
        return infos[Tri].Data.Sources[idx];
    };
    auto sampleAt = [&](int32_t Tri, int Pair) {
        const TZRL_D3D_TexCoord c = infos[Tri].RefData.Sources[Pair];
        return SampleModifierImage(D, c.u, c.v);
    };
    // Pairs 0 to 2 are the corners, 3 belongs to the triangle and 4 to the cell. A RefDataIndex of
    // 0 therefore means each corner's own pair, any other value one common pair for all three
    // corners.
    auto vertexSample = [&](int32_t Tri, int V) { return sampleAt(Tri, src.RefDataIndex == 0 ? V : src.RefDataIndex); };

    const TModifierImageSource kind = D.ModifierSourcePos;
    // These two work on single triangles and use the triangle range, which also covers a last
    // triangle without a partner when the total is odd.
    if (kind == misXYZExplodeVertexes || kind == misXYZExplodeTriangles) {
        for (int32_t tri = Range.FirstTriangle; tri < Range.EndTriangle; ++tri) {
            if (kind == misXYZExplodeVertexes) {
                for (int v = 0; v < 3; ++v) {
                    // The sample scales the value about zero: t = 0 leaves it alone, t = 0.5 makes
                    // it one and a half times as large.
                    const float t = vertexSample(tri, v);
                    for (int pos = 0; pos < map.Count; ++pos)
                        list[tri].V[v].V[component(pos)] = base(tri, v, pos) * (t + 1.0f);
                }
            } else {
                const float t = sampleAt(tri, 3);
                for (int pos = 0; pos < map.Count; ++pos) {
                    // All three corners are read before one is written, because the sum needs the
                    // unmoved values. Corner values 0, 1 and 2 with t = 0.5 give s = 3, so each
                    // corner moves by 3 * 0.5 / 3 = 0.5, the mean times t.
                    float b[3], s = 0.0f;
                    for (int v = 0; v < 3; ++v)
                        s += b[v] = base(tri, v, pos);
                    for (int v = 0; v < 3; ++v)
                        list[tri].V[v].V[component(pos)] = b[v] + s * t / 3.0f;
                }
            }
        }
        return;
    }
    for (int32_t k = Range.FirstCell; k < Range.EndCell; ++k) {
        // Triangles 2k and 2k + 1 form cell k, so neighbouring blocks never share a triangle and
        // need no lock.
        const int32_t a = 2 * k, b = a + 1;
        if (kind == misXYZExplodeQuaders) {
            const float t = sampleAt(a, 4);
            for (int pos = 0; pos < map.Count; ++pos) {
                float ba[3], bb[3];
                for (int v = 0; v < 3; ++v) {
                    ba[v] = base(a, v, pos);
                    bb[v] = base(b, v, pos);
                }
                const float s = ba[0] + ba[1] + ba[2] + bb[2];
                for (int v = 0; v < 3; ++v) {
                    list[a].V[v].V[component(pos)] = ba[v] + s * t / 3.0f;
                    list[b].V[v].V[component(pos)] = bb[v] + s * t / 3.0f;
                }
            }
            continue;
        }
        // One sample is added to all corners of a triangle, which shifts it without changing its
        // shape. PrepareDrawing relies on this when it leaves the normals alone for these two
        // sources.
        if (kind == misTriangleCenterPos || kind == misQuaderCenterPos) {
            const int pair = kind == misTriangleCenterPos ? 3 : 4;
            for (const int32_t tri : {a, b}) {
                const float t = sampleAt(tri, pair);
                for (int pos = 0; pos < map.Count; ++pos)
                    for (int v = 0; v < 3; ++v)
                        list[tri].V[v].V[component(pos)] = base(tri, v, pos) + t;
            }
            continue;
        }
        // Per grid point: the second triangle's corners 1 and 2 are the
        // first's corners 2 and 1.
        float ta[3], tb[3];
        for (int v = 0; v < 3; ++v)
            ta[v] = vertexSample(a, v);
        tb[0] = vertexSample(b, 0);
        tb[1] = ta[2];
        tb[2] = ta[1];
        // A transformation blends towards the second shape, other types add the sample. With a
        // start value of 4, a shape value of 8 and t = 0.25, the first gives 3 + 2 = 5 and the
        // second 4.25.
        const bool transform = src.ModType == mtTransformation;
        for (const int32_t tri : {a, b}) {
            const float* t = tri == a ? ta : tb;
            for (int pos = 0; pos < map.Count; ++pos)
                for (int v = 0; v < 3; ++v) {
                    const float bv = base(tri, v, pos);
                    list[tri].V[v].V[component(pos)] =
                        transform ? bv * (1.0f - t[v]) + shape(tri, v, pos) * t[v] : bv + t[v];
                }
        }
    }
}

// Puts one component back for the whole list. It runs on the calling thread after the cell stages
// have finished, so nothing else is writing the vertices.
void TZRL_D3D_Image::RestoreTargetFromReference(TObjectTarget Target) {
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    const int32_t triangles = std::min<int32_t>(FTriangleListCount, static_cast<int32_t>(FObjectTriangleList.size()));
    switch (Target) {
    case otPosX:
    case otPosY:
    case otPosZ:
        for (int32_t i = 0; i < triangles; ++i)
            for (int v = 0; v < 3; ++v)
                FObjectTriangleList[static_cast<size_t>(i)].V[v].V[Target] =
                    FObjectTriangleList_AdditionalInfos[static_cast<size_t>(i)].Data.ReferencePos.C[v].C[Target];
        if (renderer)
            ZRL_AtomicAdd(renderer->TotalModificationsCount, FVertexListCount);
        break;
    case otTex0U:
    case otTex0V:
        for (int32_t i = 0; i < triangles; ++i)
            for (int v = 0; v < 3; ++v)
                FObjectTriangleList[static_cast<size_t>(i)].V[v].Tex[0].C[Target - otTex0U] =
                    FObjectTriangleList_AdditionalInfos[static_cast<size_t>(i)].Data.Tex0Coords.C[v].C[Target - otTex0U];
        // CalcMaskCoords has already run in this preparation, so the mark is meant for its next
        // run; until then the copied reference values are in place.
        NeedsToCalcTextureCoords[0] = true;
        if (renderer)
            ZRL_AtomicAdd(renderer->TotalModificationsCount, FVertexListCount);
        break;
    case otTex1U:
    case otTex1V:
        // Nothing is copied for stages 1 and 2; their coordinates are only marked for a new
        // calculation.
        NeedsToCalcTextureCoords[1] = true;
        break;
    case otTex2U:
    case otTex2V:
        NeedsToCalcTextureCoords[2] = true;
        break;
    }
    // PrepareDrawing tests this mark after the modifier pass, so a restore also makes it mark the
    // render state block as modified.
    FVertexData_Modified = true;
}

} // namespace marlith
