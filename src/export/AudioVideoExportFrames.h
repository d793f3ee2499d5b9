#pragma once

// The program's renderer as the audio/video export's frame source: frame by
// frame, each frame rendered at the play position the export gives the
// scene manager and read back from the output.

#include "export/AudioVideoExportRun.h"

namespace marlith {

class TRendererExportFrameSource : public TAVExportFrameSource {
public:
    // ContentOnly: the scene content without the output's overlays;
    // PreferBackbuffer: the back buffer rather than the presented picture.
    TRendererExportFrameSource(bool ContentOnly, bool PreferBackbuffer);
    // Whether a renderer lives to export from.
    static bool Available();

    void SetFrameByFrame(bool On) override;
    void SetPresenting(bool On) override;
    void SetPlayPosition(int64_t Position) override;
    bool WaitForFrame(int TimeoutMS, int64_t& FrameNr, int64_t& Position, bool& Complete) override;
    bool Capture(const QSize& Size, uint32_t Format, TAVExportFrame& Frame) override;
    void Release() override;

private:
    bool FContentOnly, FPreferBackbuffer;
};

} // namespace marlith
