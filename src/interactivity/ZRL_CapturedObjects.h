#pragma once

// The capture server's blob detection: every pixel of a BGRA picture whose
// first byte (blue) is not zero belongs to a blob; blobs grow pixel by pixel,
// are filtered by size and keep their IDs from frame to frame while they move
// less than the settings allow. Each frame gives one "^CaptureMotionData="
// message per blob for the show server and one display line per blob.
//
// A frame holds the list's lock from its begin to its end, so the window's
// idle action may read the counts between frames from the main thread.
//
// A frame makes at most CaptureMaxBlobs blobs: a noisy picture would else
// give one blob per speck, every pixel and every new ID would search all of
// them, and the frame's datagrams (one a blob, sent at once) would overrun
// the show server's socket buffer. Lit pixels that would start a further
// blob are left out and counted.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

inline constexpr int32_t CaptureMaxBlobs = 64;

// The settings the detection reads ("Max distance:", "Object delta:", "Min
// size:", "Max size:", "Re-assign ID´s").
struct TCaptureBlobSettings {
    float MaxDelta_Distance = 0.1f;
    float MaxDelta_Object = 0.01f;
    float ObjectSize_Min = 0.0f;
    float ObjectSize_Max = 1.0f;
    bool ReAssignIDs = false;
};

class TCapturedObject {
public:
    TCapturedObject(float X, float Y);
    void AddPixel(float X, float Y);

    int32_t ID = -1;
    int32_t LiveTime = 0;
    int32_t NumPixels = 1;
    float MinX, MaxX, MinY, MaxY;
    float SizeX = 0, SizeY = 0;
    float CenterX, CenterY;
    bool BelongsToThisFrame = true;
};

class TCapturedObjectList {
public:
    TCapturedObjectList() = default;
    TCapturedObjectList(const TCapturedObjectList&) = delete;
    TCapturedObjectList& operator=(const TCapturedObjectList&) = delete;

    TCaptureBlobSettings Settings;

    void Processing_Begin();
    // The blob of this frame within Delta of (X, Y); with CreateIfNotFound
    // a new one there, or nullptr when the frame has CaptureMaxBlobs.
    TCapturedObject* FindObjectAt(float X, float Y, float Delta, bool CreateIfNotFound);
    void Processing_End();
    // One frame of a 32-bit picture (4 bytes a pixel, BytesPerLine apart):
    // begin, every lit pixel, end. False (and nothing changed) for a
    // picture without pixels or a line shorter than its width.
    bool ProcessFrameBGRA(const uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerLine);
    // The messages and display lines of the blobs, in list order, with the
    // pixel shares of a picture of PixelsPerFrame pixels.
    void BuildSendingStringList(QStringList& CommandStrings, QStringList& InfoStrings,
                                int64_t PixelsPerFrame) const;
    int32_t GetNextFreeID() const;

    int32_t Count() const;
    // A copy of blob Index (a default blob outside the list).
    TCapturedObject Object(int32_t Index) const;
    int32_t FilteredOut_ToSmall() const;
    int32_t FilteredOut_ToBig() const;
    // The lit pixels of the last frame left out because it had
    // CaptureMaxBlobs blobs.
    int32_t LeftOut_TooMany() const;

private:
    mutable std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TCapturedObject>> FItems;
    int32_t FNumber_FilteredOut_ToSmall = 0;
    int32_t FNumber_FilteredOut_ToBig = 0;
    int32_t FNumber_LeftOut_TooMany = 0;
    int32_t FThisFrameCount = 0;
};

// Picture coordinates of pixel (Column, Row) of a Width × Height picture:
// X grows to the right in [−0.5, 0.5), Y upwards in (−0.5, 0.5].
float CapturePictureX(int32_t Column, int32_t Width);
float CapturePictureY(int32_t Row, int32_t Height);

} // namespace marlith
