#include "support/MediaClips.h"

#include "platform/gst/GstPlatform.h"

namespace marlith::test {

bool MakeMediaClip(const QString& FileName, const TClipRecipe& Recipe, QString* Error) {
    const char* mux = Recipe.Container == TClipContainer::Matroska ? "matroskamux"
                      : Recipe.Container == TClipContainer::Avi    ? "avimux"
                                                                 : "mp4mux";
    QString d = QStringLiteral("%1 name=mux ! filesink location=\"%2\" ").arg(QLatin1String(mux), FileName);
    if (Recipe.Video)
        d += QStringLiteral("videotestsrc num-buffers=%1 pattern=ball ! "
                            "video/x-raw,format=I420,width=%2,height=%3,framerate=25/1 ! "
                            "x264enc key-int-max=5 bframes=0 ! video/x-h264,profile=constrained-baseline ! "
                            "h264parse ! mux. ")
                 .arg(Recipe.Frames)
                 .arg(Recipe.Width)
                 .arg(Recipe.Height);
    if (Recipe.Audio && Recipe.Container != TClipContainer::Mp4) {
        // 1764 samples at 44.1 kHz per frame of 25 frames/s.
        d += QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=1764 ! "
                            "audio/x-raw,rate=44100,channels=2 ! audioconvert ! ")
                 .arg(Recipe.Frames);
        d += Recipe.Container == TClipContainer::Matroska ? QStringLiteral("vorbisenc ! mux. ")
                                                        : QStringLiteral("audio/x-raw,format=S16LE ! mux. ");
    }
    return gst::RunPipelineToEnd(d, 30000, Error);
}

} // namespace marlith::test
