// The layout computation of a preset (Update_Preset): from the mode, the
// number of heads and lines and the aspect ratios, every head's place on the
// view plane, its zoom, its soft-edge sides in use and the automatic camera
// steps, and for the preset the resulting aspect ratio and correction
// factors.
//
// All values are single precision. Every expression is evaluated in double
// precision and rounded to single precision where it is stored, also in the
// named intermediates (ratio, excess, step, start, zoom); the renderer and
// other peers compute the same digits.

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace marlith {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

namespace {

// Rounds a double-precision result to a stored single.
inline float PresetLayoutF(double Value) {
    return float(Value);
}

inline bool PresetLayoutOverlapInRange(float Value) {
    return Value > 0 && Value < 1;
}

} // namespace

bool TPreset::Update_Preset() {
    TWriteAccess w(*this, "Update_Preset");
    if (!w || Update_Preset_Rekursion)
        return false;
    Update_Preset_Rekursion = true;
    // Cleared however the computation ends, before the lock is released.
    struct TClearRekursion {
        bool& Flag;
        ~TClearRekursion() { Flag = false; }
    } clearRekursion{Update_Preset_Rekursion};

    const int32_t n = int32_t(FAdapterConfigs.size());

    // A network client's preset carries the server's results; a suspended
    // preset (a subset of heads) only refreshes its resulting aspect ratio.
    if (FNoUpdateMode.load() || FKTRLANClientMode.load() || FKTRLANServerMode.load()) {
        if (FKTRLANClientMode.load() || FNoUpdateMode.load()) {
            FAspectratio_Resulting = PresetLayoutF(double(FAspectratio_Head) * n);
            if (FAspectratio_Resulting < 0.001)
                FAspectratio_Resulting = FAspectratio_Preset;
        }
        return false;
    }
    if (WithinUpdate() || n == 0)
        return false;

    // The state before, to tell whether the computation changed anything.
    TPreset snapshot(nullptr);
    snapshot.CopyDataFrom(this, true, false);

    int32_t headsPerLine = 1;
    TZRL_MultiheadRenderer* renderer = Renderer();
    const TMultiheadProjectFacts project = MultiheadProjectFacts();
    if (FAssigned_Manager && project.GlobalMediaManagerExists && renderer) {
        // Aspect ratios from the headset, the project or the screen.
        const QSize headSize = renderer->VirtualHeadSize();
        const bool fromVR = FVR_Enabled && renderer->OpenVR_Active() && headSize.height() > 0;
        const float vrRatio =
            fromVR ? PresetLayoutF(double(headSize.width()) / double(headSize.height())) : 0;
        if (FAspectratio_Preset_From_Project) {
            if (fromVR)
                FAspectratio_Preset = vrRatio;
            else if (project.ProjectOpen)
                FAspectratio_Preset = project.AspectRatio_Screen;
            else
                FAspectratio_Preset = renderer->AspectRatio_Screen();
        }
        if (FAspectratio_Head_From_Project) {
            if (fromVR)
                FAspectratio_Head = vrRatio;
            else if (project.ProjectOpen)
                FAspectratio_Head = project.AspectRatio_Screen;
            else
                FAspectratio_Head = FAspectratio_Preset;
        }

        // Clamps and resets. A ratio that is no number counts as the smallest.
        if (std::isnan(FAspectratio_Preset) || FAspectratio_Preset < 0.00001)
            FAspectratio_Preset = PresetLayoutF(0.00001);
        if (FAspectratio_Preset > 100000)
            FAspectratio_Preset = 100000;
        if (std::isnan(FAspectratio_Head) || FAspectratio_Head < 0.001)
            FAspectratio_Head = PresetLayoutF(0.001);
        if (FAspectratio_Head > 1000)
            FAspectratio_Head = 1000;
        FViewportZoomCorrectionFactor = 1;
        FAspectratio_CorrectionFactor = 1;
        if (FExpandView_From_Project)
            FExpandView = renderer->ExpandView();
        if (FNumLines < 1)
            FNumLines = 1;
        else if (FNumLines > n)
            FNumLines = n;

        LayoutHeads_Locked(headsPerLine);
    }

    // The found mask and warp objects are looked up again when next needed.
    for (THead& head : FAdapterConfigs) {
        head.ActuallyUsingSoftedgeArea.fill(false);
        head.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
        head.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
    }
    if (FDrawSoftedgeMasks)
        SoftedgeAreas_Locked(headsPerLine);
    AutomaticSteps_Locked();

    if (!SameDataAs(&snapshot))
        IncChangeTag();

    // The rendered preset follows with the current one (lock order: rendered
    // preset, then current preset).
    if (renderer && renderer->ActuallyUsingMultiheadMode() && IsRenderedPresetOfManager()) {
        renderer->SetNeedsCameraAndViewUpdate(true);
        if (TPreset* current = FAssigned_Manager->CurrentPreset())
            current->Update_Preset();
    }
    return false;
}

// Heads per line, then the single-row, grid or direct layout.
void TPreset::LayoutHeads_Locked(int32_t& HeadsPerLine) {
    const int32_t n = int32_t(FAdapterConfigs.size());
    const int32_t L = FNumLines;
    const bool automaticMode = FMode == pmLeftToRight || FMode == pmRightToLeft;
    float& P = FAspectratio_Preset;
    float& H = FAspectratio_Head;
    float& R = FAspectratio_Resulting;
    float& CF = FAspectratio_CorrectionFactor;
    float& VZ = FViewportZoomCorrectionFactor;
    float& X = FAutoOffset_ViewPlanePosition.X;
    float& Y = FAutoOffset_ViewPlanePosition.Y;
    const bool autoPos = FAutomatic_ViewPlanePosition;
    const bool fit = FFitAspectRatioCF;
    const bool mirrored = FMode == pmRightToLeft;

    if (L > 1 && n > 2 && automaticMode) {
        HeadsPerLine = std::max(1, (n - 1) / L + 1);
        if (double(P) > double(H) * HeadsPerLine)
            P = PresetLayoutF(double(H) * HeadsPerLine);
        if (double(H) / L > double(P))
            P = PresetLayoutF(double(H) / L);
    }
    if (P < 0.01)
        P = PresetLayoutF(0.01);
    if (H < 0.01)
        H = PresetLayoutF(0.01);

    if (automaticMode && HeadsPerLine == 1) {
        // One row (or one column) of heads.
        if (autoPos) {
            X = 0;
            Y = 0;
        }
        float ratio = PresetLayoutF(double(P) / double(H));
        float zoom = 1;
        float start = 0;
        if (ratio >= 1.0) {
            R = PresetLayoutF(double(H) * n);
            const float excess = PresetLayoutF(double(ratio) - 1);
            if (n >= 2) {
                zoom = ratio;
                if (autoPos) {
                    X = PresetLayoutF(double(excess) / (n - 1));
                    if (X > 1.0 && fit) {
                        CF = PresetLayoutF(double(P) / (double(H) * n));
                        zoom = PresetLayoutF(double(n) * double(CF));
                        X = 1.0f;
                    }
                    start = PresetLayoutF(-((double(ratio) / double(CF) - 1) / 2));
                } else {
                    start = PresetLayoutF(-(double(X) * (n - 1) / 2));
                }
            } else {
                if (autoPos)
                    X = 0;
                CF = ratio;
                zoom = ratio;
                start = 0;
            }
            for (int32_t i = 0; i < n; ++i) {
                THead& head = FAdapterConfigs[size_t(i)];
                float x = PresetLayoutF(double(start) + double(X) * i);
                if (mirrored)
                    x = -x;
                head.Offset_ViewPlanePosition = {x, 0};
                head.Offset_ViewZoom = {zoom, zoom};
            }
        } else {
            R = PresetLayoutF(double(H) / n);
            ratio = PresetLayoutF(1.0 / double(ratio));
            const float excess = PresetLayoutF(double(ratio) - 1);
            if (n >= 2) {
                zoom = 1.0f;
                if (autoPos) {
                    Y = PresetLayoutF(double(excess) / (n - 1));
                    if (Y > 1.0 && fit) {
                        CF = PresetLayoutF(double(P) / (double(H) / n));
                        zoom = CF;
                        ratio = PresetLayoutF(double(n) * double(CF));
                        Y = 1.0f;
                    }
                    start = PresetLayoutF(-((double(ratio) / double(CF) - 1) / 2));
                } else {
                    start = PresetLayoutF(-(double(Y) * (n - 1) / 2));
                }
            } else {
                if (autoPos)
                    Y = 0;
                CF = PresetLayoutF(1.0 / double(ratio));
                zoom = ratio;
                start = 0;
            }
            for (int32_t i = 0; i < n; ++i) {
                THead& head = FAdapterConfigs[size_t(i)];
                float y = PresetLayoutF(double(start) + double(Y) * i);
                if (mirrored)
                    y = PresetLayoutF(double(y) * -1);
                head.Offset_ViewPlanePosition = {0, y};
                head.Offset_ViewZoom = {zoom, zoom};
            }
        }
    } else if (automaticMode) {
        // A grid of L lines with k heads each.
        const int32_t k = HeadsPerLine;
        if (autoPos) {
            if (X < 0)
                X = 0;
            if (Y < 0)
                Y = 0;
        }
        // Without a usable screen ratio the preset's own ratio stands in.
        float S = FAssigned_Manager && FAssigned_Manager->Assigned_Renderer()
                      ? FAssigned_Manager->Assigned_Renderer()->AspectRatio_Screen()
                      : P;
        if (!(S > 0.00001f) || !std::isfinite(S))
            S = P;
        float ratio = PresetLayoutF(double(P) / double(H));
        R = PresetLayoutF(double(H) * k / L);
        float startX = 0;
        float startY = 0;
        float zoom = 1;
        if (ratio > 0.999999) {
            const float excess = PresetLayoutF(double(ratio) - 1);
            const float step = PresetLayoutF(double(excess) / (k - 1));
            if (autoPos) {
                if (step > X)
                    X = step;
                if (X > 10.0)
                    X = 10.0f;
            }
            startX = PresetLayoutF(-(double(X) * (k - 1) / 2));
            if (autoPos) {
                Y = PresetLayoutF((double(X) - double(step)) * (k - 1) * double(H) / (L - 1) / double(P));
                Y = std::clamp(Y, 0.0f, 10.0f);
            }
            startY = PresetLayoutF(-(double(Y) * (L - 1) / 2));
            if (P > S)
                zoom = PresetLayoutF((double(Y) * (L - 1) + 1) * (double(step) * (k - 1) + 1) *
                                     ((double(S) / double(P)) * (double(H) / double(S))));
            else
                zoom = PresetLayoutF(double(X) * (k - 1) * (double(H) / double(S)) + 1);
        } else {
            ratio = PresetLayoutF(1.0 / double(ratio));
            const float excess = PresetLayoutF(double(ratio) - 1);
            const float step = PresetLayoutF(double(excess) / (L - 1));
            if (autoPos) {
                if (step > Y)
                    Y = step;
                if (Y > 10.0)
                    Y = 10.0f;
            }
            startY = PresetLayoutF(-(double(Y) * (L - 1) / 2));
            if (autoPos) {
                X = PresetLayoutF((double(Y) - double(step)) * (L - 1) / double(H) / (k - 1) * double(P));
                X = std::clamp(X, 0.0f, 10.0f);
            }
            startX = PresetLayoutF(-(double(X) * (k - 1) / 2));
            if (S > P)
                zoom = PresetLayoutF((double(step) * (L - 1) + 1) * (double(X) * (k - 1) + 1) *
                                     (double(P) / double(S)));
            else
                zoom = PresetLayoutF(double(Y) * (L - 1) + 1);
        }
        // Offsets entered by hand can make a divisor 0: the correction then
        // stays neutral.
        const double rows = double(Y) * (L - 1) + 1;
        if (P >= H)
            VZ = rows != 0 ? PresetLayoutF(((double(H) + double(H) * double(X) * (k - 1)) / rows) / double(P))
                           : 1.0f;
        else
            VZ = zoom != 0 ? PresetLayoutF(rows / double(zoom)) : 1.0f;
        if (VZ < 1.0 && VZ > 0)
            VZ = PresetLayoutF(1.0 / double(VZ));
        if (!(VZ > 0) || !std::isfinite(VZ))
            VZ = 1.0f;
        for (int32_t i = 0; i < n; ++i) {
            THead& head = FAdapterConfigs[size_t(i)];
            float x = PresetLayoutF(double(startX) + double(X) * (i % k));
            const float y = PresetLayoutF(double(startY) + double(Y) * (i / k));
            if (mirrored)
                x = PresetLayoutF(double(x) * -1);
            head.Offset_ViewPlanePosition = {x, y};
            head.Offset_ViewZoom = {zoom, zoom};
        }
    } else {
        // Direct: the heads keep their own offsets; only the resulting ratio
        // of the head grid is derived.
        FFitAspectRatioCF = false;
        FAutomatic_ViewPlanePosition = false;
        FAutomatic_SoftedgeMaskCalculation = false;
        int32_t columns = 1;
        if (L >= 2) {
            columns = n / L;
            if (columns < 1 || n % L != 0)
                columns += 1;
        }
        int32_t rows = L;
        while (rows > 1 && columns * rows - n >= columns)
            --rows;
        if (rows < 1)
            rows = 1;
        R = PresetLayoutF(double(H) * columns / rows);
    }
}

// Which sides of each head overlap a neighbour.
void TPreset::SoftedgeAreas_Locked(int32_t HeadsPerLine) {
    const int32_t n = int32_t(FAdapterConfigs.size());
    const int32_t L = FNumLines;
    const int32_t k = HeadsPerLine;
    if (FAutomatic_SoftedgeMaskCalculation) {
        float maxX = 0;
        float maxY = 0;
        for (const THead& head : FAdapterConfigs) {
            maxX = std::max(maxX, std::fabs(head.Offset_ViewPlanePosition.X));
            maxY = std::max(maxY, std::fabs(head.Offset_ViewPlanePosition.Y));
        }
        FResulting_SoftedgeOverlapping = {
            maxX > 0 ? PresetLayoutF(1.0 - double(FAutoOffset_ViewPlanePosition.X)) : 0.0f,
            maxY > 0 ? PresetLayoutF(1.0 - double(FAutoOffset_ViewPlanePosition.Y)) : 0.0f};
        const bool xIn = PresetLayoutOverlapInRange(FResulting_SoftedgeOverlapping.X);
        const bool yIn = PresetLayoutOverlapInRange(FResulting_SoftedgeOverlapping.Y);
        for (int32_t i = 0; i < n; ++i) {
            bool firstInRow;
            bool lastInRow;
            bool inFirstRow;
            bool inLastRow;
            if (L > 1 && k > 0) {
                firstInRow = i % k == 0;
                lastInRow = i % k == k - 1;
                if (FMode == pmRightToLeft)
                    std::swap(firstInRow, lastInRow);
                inFirstRow = i / k == 0;
                inLastRow = i / k == L - 1;
            } else {
                firstInRow = i == 0;
                lastInRow = i == n - 1;
                if (FMode == pmRightToLeft)
                    std::swap(firstInRow, lastInRow);
                inFirstRow = firstInRow;
                inLastRow = lastInRow;
            }
            THead& head = FAdapterConfigs[size_t(i)];
            TZRL_SoftedgeAreaBoolArray& area = head.Resulting_SoftedgeArea;
            area[vsaLeft] = !firstInRow && xIn;
            area[vsaRight] = !lastInRow && xIn;
            area[vsaTop] = !inFirstRow && yIn;
            area[vsaBottom] = !inLastRow && yIn;
            area[vsaCenter] = area[vsaLeft] || area[vsaRight] || area[vsaTop] || area[vsaBottom];
            head.ActuallyUsingSoftedgeArea = area;
        }
    } else {
        const bool xIn = PresetLayoutOverlapInRange(FResulting_SoftedgeOverlapping.X);
        const bool yIn = PresetLayoutOverlapInRange(FResulting_SoftedgeOverlapping.Y);
        for (THead& head : FAdapterConfigs) {
            const TZRL_SoftedgeAreaBoolArray& area = head.Resulting_SoftedgeArea;
            TZRL_SoftedgeAreaBoolArray& used = head.ActuallyUsingSoftedgeArea;
            used[vsaLeft] = area[vsaLeft] && xIn;
            used[vsaRight] = area[vsaRight] && xIn;
            used[vsaTop] = area[vsaTop] && yIn;
            used[vsaBottom] = area[vsaBottom] && yIn;
            used[vsaCenter] = area[vsaCenter];
        }
    }
}

// Zoom and camera steps from head 0 on.
void TPreset::AutomaticSteps_Locked() {
    const size_t n = FAdapterConfigs.size();
    if (n < 2)
        return;
    const THead& first = FAdapterConfigs[0];
    for (size_t i = 1; i < n; ++i) {
        THead& head = FAdapterConfigs[i];
        const double f = double(i);
        if (FAutomatic_Zoom)
            head.Offset_ViewZoom = {
                PresetLayoutF(double(first.Offset_ViewZoom.X) + f * double(FAutoOffset_Zoom.X)),
                PresetLayoutF(double(first.Offset_ViewZoom.Y) + f * double(FAutoOffset_Zoom.Y))};
        if (FAutomatic_CamDirection) {
            head.Offset_CamDirection.x =
                PresetLayoutF(double(first.Offset_CamDirection.x) + f * double(FAutoOffset_CamDirection.x));
            head.Offset_CamDirection.y =
                PresetLayoutF(double(first.Offset_CamDirection.y) + f * double(FAutoOffset_CamDirection.y));
        }
        if (FAutomatic_CamPosition) {
            head.Offset_CamPosition.x =
                PresetLayoutF(double(first.Offset_CamPosition.x) + f * double(FAutoOffset_CamPosition.x));
            head.Offset_CamPosition.y =
                PresetLayoutF(double(first.Offset_CamPosition.y) + f * double(FAutoOffset_CamPosition.y));
        }
    }
}

} // namespace marlith
