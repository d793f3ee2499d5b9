/*
 * Builds the on-screen information strings from plain record values and touches neither a device
 * nor global state, so the functions can be called in any order. Small number formatters at the
 * top fix widths, signs and grouping, and the longer composers below call them. Each composer
 * appends to one string in display order, and an optional part brings its own label and separator,
 * so leaving it out leaves no gap. Every function returns a new string and leaves its record
 * unchanged.
 */
#include "render/frame/ZRL_D3D_Renderer_InfoTexts.h"

#include "render/devices/ZRL_Renderer_Types.h"

#include <cmath>

namespace marlith {

// The sign is taken off first and put back last, so neither the zero padding nor the grouping
// counts it: -5 with 3 gives "-005", and -1234 with 3 gives "-1.234".
QString ZRL_InfoCountText(int64_t Value, int MinDigits) {
    const bool negative = Value < 0;
    QString digits = QString::number(negative ? -Value : Value);
    if (digits.size() < MinDigits)
        digits.prepend(QString(MinDigits - digits.size(), QLatin1Char('0')));
    QString out;
    // One dot per three digits is the upper bound, so the loop below needs no second allocation
    // for its dots.
    out.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A dot goes in where the count of digits still to come is a multiple of three. For
        // 1234567 that is i = 1 (6 left) and i = 4 (3 left). The test i > 0 keeps "123456" from
        // starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits[i];
    }
    return negative ? QStringLiteral("-") + out : out;
}

QString ZRL_InfoFixedText(double Value, int Decimals) { return QString::number(Value, 'f', Decimals); }

// Six characters are three integer digits, the point and two decimals: 59.94 becomes "059.94" and
// -5 becomes "-005.00". A longer number such as 1000 is not cut and gives "1000.00". The sign
// comes from Value before rounding, so -0.001 reads "-000.00".
QString ZRL_InfoRateText(double Value) {
    QString s = QString::number(std::fabs(Value), 'f', 2);
    if (s.size() < 6)
        s.prepend(QString(6 - s.size(), QLatin1Char('0')));
    return Value < 0 ? QStringLiteral("-") + s : s;
}

// Hours are not wrapped and have no padding, while minutes, seconds and milliseconds are
// remainders of fixed width. 3723004 splits into 1 h, 62 % 60 = 2 min, 3723 % 60 = 3 s and 4 ms,
// which gives "1:02:03.004".
QString ZRL_PlayPositionText(int64_t PositionMS) {
    const bool negative = PositionMS < 0;
    const int64_t p = negative ? -PositionMS : PositionMS;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(p / 3600000)
        .arg((p / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((p / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(p % 1000, 3, 10, QLatin1Char('0'));
}

QString ZRL_InfoStatisticsText(const TZRL_InfoStatistics& S) {
    QString t = QStringLiteral("Objects: ") + ZRL_InfoCountText(S.Objects, 3);
    // Without objects the rest of the first line is dropped; the light line below is written
    // regardless.
    if (S.Objects > 0)
        t += QStringLiteral("  Triangles: ") + ZRL_InfoCountText(S.Triangles, 7) + QStringLiteral("  Textures: ") +
             ZRL_InfoCountText(S.Textures, 3) + QStringLiteral("  Vertexbuffers: ") +
             ZRL_InfoCountText(S.Vertexbuffers, 3) + QStringLiteral("  Stateblocks: ") +
             ZRL_InfoCountText(S.Stateblocks, 3) + QStringLiteral("  Cameras/Views: ") +
             ZRL_InfoCountText(S.CamerasOrViews, 3);
    t += QStringLiteral("\nLights: ") + ZRL_InfoCountText(S.Lights, 2) + QStringLiteral(" on ") +
         ZRL_InfoCountText(S.LitTriangles, 7) + QStringLiteral(" triangles  Masks: ") + ZRL_InfoCountText(S.Masks, 3) +
         QStringLiteral("  Modifiers: ") + ZRL_InfoCountText(S.Modifiers, 3) + QStringLiteral("  Normals: ") +
         ZRL_InfoCountText(S.Normals, 3) + QStringLiteral("  Sorted: ") + ZRL_InfoCountText(S.Sorted, 3);
    // The draw order list decides for the whole block: when it is empty, the render-target lists
    // are left out even if they hold text.
    if (!S.DrawOrderList.isEmpty()) {
        t += QStringLiteral("\nDraworder [") + S.DrawOrderList + QStringLiteral("]\nRT\u00B4s [") + S.RendertargetsSet +
             QStringLiteral("]");
        if (!S.RendertargetsUnfilled.isEmpty())
            t += QStringLiteral("  Empty-RT\u00B4s [") + S.RendertargetsUnfilled + QStringLiteral("]");
        if (!S.RendertargetsUncleared.isEmpty())
            t += QStringLiteral("  Uncleared-RT\u00B4s [") + S.RendertargetsUncleared + QStringLiteral("]");
        if (!S.RendertargetsBlurred.isEmpty())
            t += QStringLiteral("  Blurred-RT\u00B4s [") + S.RendertargetsBlurred + QStringLiteral("]");
    }
    t += QStringLiteral("\n") + S.TexMemInfo;
    t += QStringLiteral("\nUPS: ") + S.IdleFrequency + QStringLiteral("  FPS: ") + ZRL_InfoRateText(S.AverageFPS) +
         QStringLiteral(" (Min: ") + ZRL_InfoRateText(S.MinFPS) + QStringLiteral("  Max: ") +
         ZRL_InfoRateText(S.MaxFPS) + QStringLiteral(") ") + S.TimeForNextFrame;
    // Dividing by 1000.0 keeps the fraction of the microsecond count: 16683 is shown as "16.7ms".
    // An integer divisor would cut it to 16 first.
    t += S.PrepareFrameTime + QStringLiteral(" RT: ") + ZRL_InfoFixedText(S.DrawingSceneUS / 1000.0, 1) +
         QStringLiteral("ms  FT: ") + ZRL_InfoFixedText(S.DrawingSceneTotalUS / 1000.0, 1) + QStringLiteral("ms");
    if (S.RasterSync) {
        t += QStringLiteral(" SVR[");
        if (S.RasterOffset != 0)
            t += QStringLiteral("O:") + QStringLiteral("%1").arg(S.RasterOffset, 2, 10, QLatin1Char('0')) +
                 QStringLiteral(" ");
        t += QStringLiteral(" SL:") + QStringLiteral("%1").arg(S.ScanLine, 3, 10, QLatin1Char('0'));
        if (S.InVBlank)
            t += QStringLiteral(" @Blank");
        t += QStringLiteral("]");
    }
    return t;
}

QString ZRL_InfoDeviceText(const TZRL_InfoDevice& D) {
    // The adapter name needs a separator in both cases; a manually chosen adapter carries it
    // inside "(manual) ".
    QString t = D.RenderAPIName + QStringLiteral(" ") + D.AdapterName +
                (D.AdapterAutomatic ? QStringLiteral(" ") : QStringLiteral("(manual) "));
    if (D.Fullscreen)
        t += D.FullscreenModeText;
    else
        t += QString::number(D.BackbufferWidth) + QStringLiteral("x") + QString::number(D.BackbufferHeight) +
             QStringLiteral(" ") + D.DisplayModeText + QStringLiteral(" @") + QString::number(D.RefreshRate) +
             QStringLiteral("Hz");
    // This comparison runs in fullscreen too, where the back-buffer size is not printed itself. A
    // caller has to fill both sizes in either mode, or the "Used" part appears.
    if (D.UsedWidth != D.BackbufferWidth || D.UsedHeight != D.BackbufferHeight)
        t += QStringLiteral(" (Used: ") + QString::number(D.UsedWidth) + QStringLiteral("x") +
             QString::number(D.UsedHeight) + QStringLiteral(")");
    if (!D.BackbufferTextureFormat.isEmpty())
        t += QStringLiteral(" BT@") + D.BackbufferTextureFormat;
    if (!D.MultisampleName.isEmpty()) {
        t += QStringLiteral(" ") + D.MultisampleName;
        if (D.MultisampleQuality > 0)
            t += QStringLiteral("[") + QString::number(D.MultisampleQuality) + QStringLiteral("]");
    }
    t += D.VSyncOff ? QStringLiteral(" VSync-OFF") : QStringLiteral(" VSync");
    // Multihead is tested first because it outranks plain fullscreen; with both flags set only the
    // multihead text appears.
    t += D.FullscreenMultihead ? QStringLiteral(" Fullscreen D3D-Multihead")
         : D.Fullscreen        ? QStringLiteral(" Fullscreen")
                               : QStringLiteral(" Windowed");
    if (D.Curvilinear)
        t += QStringLiteral(" Curvi");
    if (!D.NvAPIText.isEmpty())
        t += QStringLiteral("\n") + D.NvAPIText;
    if (D.Brightness != 255)
        t += QStringLiteral("\nBrightness: ") + QString::number(D.Brightness);
    if (D.Multihead) {
        if (D.SoftedgeOffset != 0)
            t += QStringLiteral("\nSoftedge mask-brightness: ") + ZRL_InfoFixedText(D.SoftedgeOffset, 7);
        if (D.CenterBrightness > 0)
            t += QStringLiteral("\nSoftedge center-brightness: ") + QString::number(D.CenterBrightness);
    }
    t += QStringLiteral("\nAspect ratio: (") + D.AspectText + QStringLiteral(")");
    return t;
}

// Each entry starts with its own line break, so the result is empty when there is nothing to
// report and otherwise begins with "\n".
QString ZRL_InfoLoadingText(const TZRL_InfoLoading& L) {
    QString t;
    if (!L.LoadingTexture.isEmpty())
        t += QStringLiteral("\n") + L.LoadingTexture;
    // Appends to t by reference and skips a count of zero, so the order of the calls below is the
    // order of the lines.
    const auto count = [&t](const char* Label, int32_t N) {
        if (N != 0)
            t += QStringLiteral("\n") + QLatin1String(Label) + QString::number(N);
    };
    count("Objects to load: ", L.ObjectsToLoad);
    count("To release: ", L.ToRelease);
    count("To create: ", L.ToCreate);
    count("To prepare: ", L.ToPrepare);
    if (L.BlendOutAlpha > 0)
        t += QStringLiteral("\nBLACK SCREEN mode (") + ZRL_InfoFixedText(L.BlendOutAlpha, 3) + QStringLiteral("  in ") +
             QString::number(L.BlendOutDuration) + QStringLiteral("ms)");
    if (L.FreezeInProgress) {
        // Manual mode is tested before the factor, so it is named as such even while the factor is
        // below 1. For the other modes a factor below 1 means fading, shown for example as 0.250,
        // and from 1 on the freeze stands.
        if (L.FreezeMode == frmFreezeUntilManualOFF)
            t += QStringLiteral("\nFREEZE SCREEN @Manual mode");
        else if (L.FreezeFactor < 1.0f)
            t += QStringLiteral("\nFREEZE SCREEN @Fade mode (") + QString::number(L.FreezeFadeMS) +
                 QStringLiteral("ms fade time) (fading: ") + ZRL_InfoFixedText(L.FreezeFactor, 3) +
                 QStringLiteral(")");
        else {
            t += QStringLiteral("\nFREEZE SCREEN @Stand mode (") + QString::number(L.FreezeStandMS) +
                 QStringLiteral("ms stand time)");
            if (L.FreezeMode == rfmWaitUntilLoaded)
                t += QStringLiteral(" (Wait for objects loaded)");
        }
    }
    if (!L.FreeCameras.isEmpty())
        t += QStringLiteral("\n\nFree cameras: ") + L.FreeCameras;
    // Address 0 is a valid camera and is shown; negative values mean that there is none.
    if (L.UserCameraAddress >= 0)
        t += QStringLiteral("\nUser-Controlled-Camera: ") + QString::number(L.UserCameraAddress);
    return t;
}

} // namespace marlith
