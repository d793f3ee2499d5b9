#include "render/devices/ZRL_Renderer_Types_Log.h"

#include "core/Global_Log.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"

#include <cmath>
#include <cstdio>

namespace marlith {

namespace {

struct TDXErrorEntry {
    uint32_t Code;
    const char* Name;
    const char* Description;
};

// Names and descriptions of the result codes of the render, sound and media
// interfaces the program's logs speak of. Codes several interfaces share
// name all of them.
const TDXErrorEntry DXErrorTable[] = {
    {0x00000001, "S_FALSE", "Success but nonstandard completion"},
    {0x80004001, "E_NOTIMPL", "The function called is not supported at this time"},
    {0x80004002, "E_NOINTERFACE", "The requested COM interface is not available"},
    {0x80004003, "E_POINTER", "Invalid pointer"},
    {0x80004004, "E_ABORT", "Operation aborted"},
    {0x80004005, "E_FAIL & DSERR_GENERIC", "An undetermined error occurred"},
    {0x8000FFFF, "E_UNEXPECTED", "Catastrophic failure"},
    {0x80070005, "E_ACCESSDENIED & DSERR_ACCESSDENIED", "Access is denied"},
    {0x80070006, "E_HANDLE", "Invalid handle"},
    {0x8007000E, "E_OUTOFMEMORY & D3DERR_OUTOFMEMORY & DSERR_OUTOFMEMORY", "Ran out of memory"},
    {0x80070057, "E_INVALIDARG & DSERR_INVALIDPARAM",
     "An invalid parameter was passed to the returning function"},
    {0x88760818, "D3DERR_WRONGTEXTUREFORMAT", "Wrong texture format"},
    {0x88760819, "D3DERR_UNSUPPORTEDCOLOROPERATION", "Unsupported color operation"},
    {0x8876081A, "D3DERR_UNSUPPORTEDCOLORARG", "Unsupported color argument"},
    {0x8876081B, "D3DERR_UNSUPPORTEDALPHAOPERATION", "Unsupported alpha operation"},
    {0x8876081C, "D3DERR_UNSUPPORTEDALPHAARG", "Unsupported alpha argument"},
    {0x8876081D, "D3DERR_TOOMANYOPERATIONS", "Too many operations"},
    {0x8876081E, "D3DERR_CONFLICTINGTEXTUREFILTER", "Conflicting texture filter"},
    {0x8876081F, "D3DERR_UNSUPPORTEDFACTORVALUE", "Unsupported factor value"},
    {0x88760821, "D3DERR_CONFLICTINGRENDERSTATE", "Conflicting render state"},
    {0x88760822, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "Unsupported texture filter"},
    {0x88760826, "D3DERR_CONFLICTINGTEXTUREPALETTE", "Conflicting texture palette"},
    {0x88760827, "D3DERR_DRIVERINTERNALERROR", "Driver internal error"},
    {0x88760866, "D3DERR_NOTFOUND", "Not found"},
    {0x88760867, "D3DERR_MOREDATA", "More data"},
    {0x88760868, "D3DERR_DEVICELOST", "Device lost"},
    {0x88760869, "D3DERR_DEVICENOTRESET", "Device not reset"},
    {0x8876086A, "D3DERR_NOTAVAILABLE", "Not available"},
    {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory"},
    {0x8876086B, "D3DERR_INVALIDDEVICE", "Invalid device"},
    {0x8876086C, "D3DERR_INVALIDCALL", "Invalid call"},
    {0x8876086D, "D3DERR_DRIVERINVALIDCALL", "Driver invalid call"},
    {0x8876021C, "D3DERR_WASSTILLDRAWING", "Was still drawing"},
    {0x88760870, "D3DERR_DEVICEREMOVED", "Device removed"},
    {0x88760874, "D3DERR_DEVICEHUNG", "Device hung"},
    {0x8876087B, "D3DERR_UNSUPPORTEDOVERLAY", "Overlay is not supported"},
    {0x8876087C, "D3DERR_UNSUPPORTEDOVERLAYFORMAT", "Overlay format is not supported"},
    {0x8876087D, "D3DERR_CANNOTPROTECTCONTENT", "Content cannot be protected"},
    {0x8876087E, "D3DERR_UNSUPPORTEDCRYPTO", "Unsupported cryptographic function"},
    {0x88760884, "D3DERR_PRESENT_STATISTICS_DISJOINT", "Presentation statistics are disjoint"},
    {0x0876086F, "D3DOK_NOAUTOGEN", "Mipmaps are not generated automatically for this format"},
    {0x08760875, "S_NOT_RESIDENT", "The resource is not resident in memory"},
    {0x08760876, "S_RESIDENT_IN_SHARED_MEMORY", "The resource is resident in shared memory"},
    {0x08760877, "S_PRESENT_MODE_CHANGED", "The display mode has changed"},
    {0x08760878, "S_PRESENT_OCCLUDED", "The presentation area is occluded"},
    {0x88760B54, "D3DXERR_CANNOTMODIFYINDEXBUFFER", "Index buffer cannot be modified"},
    {0x88760B55, "D3DXERR_INVALIDMESH", "Mesh is invalid"},
    {0x88760B56, "D3DXERR_CANNOTATTRSORT", "Attribute sort is not supported as an optimization technique"},
    {0x88760B57, "D3DXERR_SKINNINGNOTSUPPORTED", "Skinning is not supported"},
    {0x88760B58, "D3DXERR_TOOMANYINFLUENCES", "Too many influences specified"},
    {0x88760B59, "D3DXERR_INVALIDDATA", "The data is invalid"},
    {0x88760B5A, "D3DXERR_LOADEDMESHASNODATA", "The mesh has no data"},
    {0x88760B5B, "D3DXERR_DUPLICATENAMEDFRAGMENT", "A fragment with that name already exists"},
    {0x88760B5C, "D3DXERR_CANNOTREMOVELASTITEM", "The last item cannot be deleted"},
    {0x887A0001, "DXGI_ERROR_INVALID_CALL", "The application made a call that is invalid"},
    {0x887A0002, "DXGI_ERROR_NOT_FOUND", "The object was not found"},
    {0x887A0003, "DXGI_ERROR_MORE_DATA", "The buffer supplied is not big enough"},
    {0x887A0004, "DXGI_ERROR_UNSUPPORTED", "The requested functionality is not supported"},
    {0x887A0005, "DXGI_ERROR_DEVICE_REMOVED", "The video card has been removed or its driver upgraded"},
    {0x887A0006, "DXGI_ERROR_DEVICE_HUNG", "The device failed due to a badly formed command"},
    {0x887A0007, "DXGI_ERROR_DEVICE_RESET", "The device was reset and must be made again"},
    {0x887A000A, "DXGI_ERROR_WAS_STILL_DRAWING", "The GPU was busy"},
    {0x887A000B, "DXGI_ERROR_FRAME_STATISTICS_DISJOINT", "Frame statistics are disjoint"},
    {0x887A000C, "DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE", "The output is in use by another device"},
    {0x887A0020, "DXGI_ERROR_DRIVER_INTERNAL_ERROR", "The driver encountered a problem"},
    {0x887A0021, "DXGI_ERROR_NONEXCLUSIVE", "A global counter resource was in use"},
    {0x887A0022, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE", "The resource or request is not currently available"},
    {0x887A0023, "DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED", "The remote client disconnected"},
    {0x887A0024, "DXGI_ERROR_REMOTE_OUTOFMEMORY", "The remote side ran out of memory"},
    {0x887A0026, "DXGI_ERROR_ACCESS_LOST", "The desktop duplication interface is invalid"},
    {0x887A0027, "DXGI_ERROR_WAIT_TIMEOUT", "The time-out interval elapsed"},
    {0x887A0028, "DXGI_ERROR_SESSION_DISCONNECTED", "The session was disconnected"},
    {0x887A0029, "DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE", "The output restriction is stale"},
    {0x887A002A, "DXGI_ERROR_CANNOT_PROTECT_CONTENT", "Content cannot be protected"},
    {0x887A002B, "DXGI_ERROR_ACCESS_DENIED", "Access to the resource was denied"},
    {0x887A002C, "DXGI_ERROR_NAME_ALREADY_EXISTS", "The name already exists"},
    {0x887A002D, "DXGI_ERROR_SDK_COMPONENT_MISSING", "An optional component is missing"},
    {0x087A0001, "DXGI_STATUS_OCCLUDED", "The window content is not visible"},
    {0x8878000A, "DSERR_ALLOCATED", "The call failed because resources were already allocated"},
    {0x8878001E, "DSERR_CONTROLUNAVAIL", "The control requested is not available"},
    {0x88780032, "DSERR_INVALIDCALL", "This call is not valid for the current state of this object"},
    {0x88780046, "DSERR_PRIOLEVELNEEDED", "The caller does not have the priority level required"},
    {0x88780064, "DSERR_BADFORMAT", "The specified wave format is not supported"},
    {0x88780078, "DSERR_NODRIVER", "No sound driver is available for use"},
    {0x88780082, "DSERR_ALREADYINITIALIZED", "This object is already initialized"},
    {0x88780096, "DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored"},
    {0x887800A0, "DSERR_OTHERAPPHASPRIO", "Another application has a higher priority level"},
    {0x887800AA, "DSERR_UNINITIALIZED", "This object has not been initialized"},
    {0x80040200, "VFW_E_INVALIDMEDIATYPE", "An invalid media type was specified"},
    {0x80040201, "VFW_E_INVALIDSUBTYPE", "An invalid media subtype was specified"},
    {0x80040203, "VFW_E_NOT_CONNECTED",
     "The operation cannot be performed because the pins are not connected"},
    {0x80040207, "VFW_E_NO_ACCEPTABLE_TYPES", "There is no common media type between these pins"},
    {0x8004020B, "VFW_E_RUNTIME_ERROR", "A run-time error occurred"},
    {0x80040217, "VFW_E_CANNOT_CONNECT",
     "No combination of intermediate filters could be found to make the connection"},
    {0x80040218, "VFW_E_CANNOT_RENDER", "No combination of filters could be found to render the stream"},
    {0x8004022E, "VFW_E_TIMEOUT", "A time-out has expired"},
    {0x80040227, "VFW_E_WRONG_STATE",
     "The operation could not be performed because the filter is in the wrong state"},
    {0x80040241, "VFW_E_CANNOT_LOAD_SOURCE_FILTER", "The source filter for this file could not be loaded"},
    {0x80040265, "VFW_E_UNSUPPORTED_STREAM", "Cannot play back the file: the format is not supported"},
    {0x00040237, "VFW_S_PARTIAL_RENDER", "Some of the streams in this movie are in an unsupported format"},
    {0x00040242, "VFW_S_AUDIO_NOT_RENDERED", "The audio stream could not be played"},
    {0x00040257, "VFW_S_VIDEO_NOT_RENDERED", "The video stream could not be played"},
};

QString RendererHex8(HRESULT Result) {
    return QStringLiteral("%1").arg(static_cast<uint32_t>(Result), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

EDirectX::EDirectX(const QString& Message) : std::runtime_error(Message.toStdString()), FMessage(Message) {}

QString RendererTimeText_HMSZ(int64_t Milliseconds) {
    const bool negative = Milliseconds < 0;
    const uint64_t ms =
        negative ? static_cast<uint64_t>(-(Milliseconds + 1)) + 1 : static_cast<uint64_t>(Milliseconds);
    char buffer[64];
    std::snprintf(
        buffer, sizeof(buffer), "%s%llu:%.2llu:%.2llu.%.3llu", negative ? "-" : "",
        static_cast<unsigned long long>(ms / 3600000), static_cast<unsigned long long>(ms / 60000 % 60),
        static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
    return QString::fromLatin1(buffer);
}

QString RendererFloatText_ZeroPadded(float Value, int Precision, int Digits) {
    double v = std::fabs(static_cast<double>(Value));
    if (!std::isfinite(v))
        v = 0.0;
    // Round to the significant digits first, then show the decimals.
    if (v > 0.0 && Precision > 0) {
        const int magnitude = static_cast<int>(std::floor(std::log10(v))) + 1;
        if (magnitude <= Precision) {
            const double scale = std::pow(10.0, Precision - magnitude);
            v = std::round(v * scale) / scale;
        }
    }
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*f", std::max(Digits, 0), v);
    QString text = QString::fromLatin1(buffer);
    int integerDigits = text.indexOf(QLatin1Char('.'));
    if (integerDigits < 0)
        integerDigits = text.size();
    while (integerDigits < Precision) {
        text.prepend(QLatin1Char('0'));
        ++integerDigits;
    }
    if (Value < 0.0f)
        text.prepend(QLatin1Char('-'));
    return text;
}

void RendererLog(const QString& Text, bool RefreshNow, const QString& Source) {
    QString tag = Source;
    if (tag.isEmpty()) {
        int64_t position = 0, frame = 0;
        float minFPS = 0.0f;
        if (RendererLogTagValues(position, frame, minFPS))
            tag = QStringLiteral("KTR-Renderer[") + RendererTimeText_HMSZ(position) + QStringLiteral("  #") +
                  QString::number(frame) + QStringLiteral("  Min-FPS: ") +
                  RendererFloatText_ZeroPadded(minFPS, 3, 2) + QLatin1Char(']');
        else
            tag = QStringLiteral("KTR-Renderer");
    }
    CallLogHook(Text, true, tag, RefreshNow || Renderer_ShutdownInProgress());
}

void RendererLogMessage(const QString& Text, bool UseRendererLog, bool RefreshNow, const QString& Source) {
    const bool refresh = RefreshNow || Renderer_ShutdownInProgress();
    if (UseRendererLog)
        RendererLog(Text, refresh, Source);
    else
        LogMessage(Text, false, Source, refresh);
}

QString DXErrorToStr(HRESULT Result) {
    if (Result == 0)
        return QStringLiteral("OK");
    QString text = QStringLiteral("ERROR [") + RendererHex8(Result);
    const auto code = static_cast<uint32_t>(Result);
    QString found;
    for (const auto& e : DXErrorTable)
        if (e.Code == code) {
            found = QString::fromLatin1(e.Name) + QStringLiteral(", \"") +
                    QString::fromLatin1(e.Description) + QLatin1Char('"');
            break;
        }
    text += found.isEmpty() ? QStringLiteral(": unknown") : QStringLiteral(": ") + found;
    return text + QLatin1Char(']');
}

HRESULT CheckDXResult(HRESULT Result, bool ShowMessageBox, bool RaiseException, const QString& CallerText,
                      bool LogSuccess, const QString& Source) {
    if (FAILED(Result)) {
        const QString line = CallerText + QStringLiteral(": FAILED[0x") + RendererHex8(Result) +
                             QStringLiteral(": ") + DXErrorToStr(Result) + QLatin1Char(']');
        RendererLog(line, false, Source);
        if (ShowMessageBox && IsMainThread())
            KTRMessageBox(line, QStringLiteral("DX-Error: "), MB_OK, 20000);
        if (RaiseException)
            throw EDirectX(CallerText + line);
        return Result;
    }
    if (LogSuccess && !CallerText.isEmpty())
        RendererLog(CallerText + QStringLiteral(": OK"), false, Source);
    return Result;
}

} // namespace marlith
