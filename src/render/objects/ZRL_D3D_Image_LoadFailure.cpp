// A picture that cannot be loaded (no image, a damaged file, a size no
// texture takes) is tried again after a pause, not on every pass of the
// object loader: each pass would read and decode the file once more, and
// log it, for as long as the show runs. A change of the object's values or
// of one of its files ends the pause at once.

#include "render/objects/ZRL_D3D_Image.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/HighPerformanceTimer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <QFileInfo>
#include <algorithm>

namespace marlith {

namespace {
constexpr int64_t LoadRetryFirstMS = 1000;
constexpr int64_t LoadRetryLongestMS = 60000;
constexpr int64_t LoadFilesCheckMS = 1000;

// The files an object's values load from.
QStringList LoadedFileNames(const TZRL_D3D_ImageValues& Values) {
    QStringList names;
    for (const TZRL_Bitmap* source : {Values.Image[0], Values.Image[1], Values.Image[2], Values.ZImage})
        if (source)
            names << source->Properties().RGBFileName << source->Properties().AlphaFileName;
    names << Values.ThreeDeeModelFile << Values.ShaderFile;
    names.removeAll(QString());
    return names;
}

// The values of a failed load are kept past the life of the media
// descriptions they point at: they are told apart by those pointers, never
// read through them.
bool SameFailedValues(const TZRL_D3D_ImageValues& Failed, const TZRL_D3D_ImageValues& Values) {
    return SameImageValues(Failed, Values, false) && Failed.VideoPlayback == Values.VideoPlayback &&
           Failed.StreamingMediaDataObject_PTR == Values.StreamingMediaDataObject_PTR;
}
} // namespace

QString TZRL_D3D_Image::LoadFilesStamp(const TZRL_D3D_ImageValues& Values) {
    QString stamp;
    for (const QString& name : LoadedFileNames(Values)) {
        const QFileInfo info(name);
        stamp += name + QLatin1Char('|') + QString::number(info.exists() ? info.size() : -1) + QLatin1Char('|') +
                 QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0) + QLatin1Char('\n');
    }
    return stamp;
}

bool TZRL_D3D_Image::NoteLoadResult(bool OK, const TValuesPtr& Tried, bool Transient) {
    std::lock_guard guard(FLoadFailure.Lock);
    if (OK || Transient || !Tried) {
        const bool wasFailing = FLoadFailure.Failures > 0;
        FLoadFailure.Failures = 0;
        FLoadFailure.Values.reset();
        if (OK && wasFailing)
            RendererLog(QStringLiteral("Image object [") + QString::number(Address()) +
                        QStringLiteral("] loaded after its earlier failure"));
        return true;
    }
    const QString stamp = LoadFilesStamp(*Tried);
    const bool again =
        FLoadFailure.Values && SameFailedValues(*FLoadFailure.Values, *Tried) && stamp == FLoadFailure.FilesStamp;
    FLoadFailure.Failures = again ? FLoadFailure.Failures + 1 : 1;
    FLoadFailure.Values = Tried;
    FLoadFailure.FilesStamp = stamp;
    const int64_t now = ProgramClockMS();
    const int64_t pause =
        std::min(LoadRetryLongestMS, LoadRetryFirstMS << std::min(FLoadFailure.Failures - 1, 16));
    FLoadFailure.RetryAt = now + pause;
    FLoadFailure.NextFileCheck = now + LoadFilesCheckMS;
    if (again)
        return false;
    // Once for the operator (the status bar shows the log's lines), with
    // what happens next.
    QStringList names = LoadedFileNames(*Tried);
    for (QString& name : names)
        name = ExtractFileNameAny(name);
    const QString files = names.join(QStringLiteral(", "));
    RendererLog(QStringLiteral("Image object [") + QString::number(Address()) +
                QStringLiteral("] could not be loaded") +
                (files.isEmpty() ? QString() : QStringLiteral(" (") + files + QLatin1Char(')')) +
                QStringLiteral(": tried again after a pause and when its file changes"));
    return true;
}

bool TZRL_D3D_Image::LoadBackingOff() {
    std::lock_guard guard(FLoadFailure.Lock);
    if (FLoadFailure.Failures == 0 || !FLoadFailure.Values)
        return false;
    const int64_t now = ProgramClockMS();
    if (now - FLoadFailure.RetryAt >= 0)
        return false;
    const TValuesPtr next = Next_Values();
    if (!next || !SameFailedValues(*FLoadFailure.Values, *next))
        return false;
    if (now - FLoadFailure.NextFileCheck >= 0) {
        FLoadFailure.NextFileCheck = now + LoadFilesCheckMS;
        if (LoadFilesStamp(*next) != FLoadFailure.FilesStamp)
            return false;
    }
    return true;
}

} // namespace marlith
