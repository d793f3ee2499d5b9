/*
 * Turns each BGRA frame into blobs that keep their IDs while they move, then writes them out as
 * messages and display lines. ProcessFrameBGRA sends each lit pixel through FindObjectAt, which
 * finds or founds a blob; Processing_End filters by size, hands IDs over from the previous frame's
 * blobs and drops those. In between both generations share one vector, told apart by
 * BelongsToThisFrame. Processing_Begin locks and Processing_End unlocks, so they go in pairs on
 * one thread, with a recursive mutex because methods called between them lock again.
 */
#include "interactivity/ZRL_CapturedObjects.h"

#include "core/Globale_Definitionen_Designtime.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Floats of the messages: general form with up to 15 significant digits.
QString MessageFloat(double Value) {
    // A float widened to double shows its own rounding here: 0.1f gives 0.100000001490116.
    return QString::number(Value, 'g', 15);
}

// Floats of the display lines: five decimals, trailing zeros removed down to
// one decimal.
QString InfoFloat(double Value) {
    return FloatToStrDot(float(Value), true, 5, true);
}

} // namespace

float CapturePictureX(int32_t Column, int32_t Width) {
    return float(double(Column) / double(Width) - 0.5);
}

float CapturePictureY(int32_t Row, int32_t Height) {
    // Rows count downwards but Y grows upwards: of 480 rows, 0 gives 0.5 and 360 gives -0.25.
    return float(0.5 - double(Row) / double(Height));
}

// The founding pixel is already counted, as NumPixels starts at 1; passing it to AddPixel too
// would count it twice.
TCapturedObject::TCapturedObject(float X, float Y)
    : MinX(X), MaxX(X), MinY(Y), MaxY(Y), CenterX(X), CenterY(Y) {}

// Widens the bounds alone; size and centre stay stale until Processing_End derives them.
void TCapturedObject::AddPixel(float X, float Y) {
    ++NumPixels;
    MinX = std::min(MinX, X);
    MaxX = std::max(MaxX, X);
    MinY = std::min(MinY, Y);
    MaxY = std::max(MaxY, Y);
}

void TCapturedObjectList::Processing_Begin() {
    FLock.lock();
    // Last frame's blobs stay in the list as donors of IDs; clearing the flag hides them from
    // FindObjectAt.
    for (auto& o : FItems)
        o->BelongsToThisFrame = false;
    FThisFrameCount = 0;
    FNumber_LeftOut_TooMany = 0;
}

TCapturedObject* TCapturedObjectList::FindObjectAt(float X, float Y, float Delta, bool CreateIfNotFound) {
    std::lock_guard g(FLock);
    // The first blob in list order whose box, widened by Delta, holds the point wins. Boxes are
    // compared, not pixels, and blobs that grow into each other are not merged.
    for (auto& o : FItems)
        if (o->BelongsToThisFrame && o->MinX - Delta <= X && X <= o->MaxX + Delta && o->MinY - Delta <= Y &&
            Y <= o->MaxY + Delta)
            return o.get();
    if (!CreateIfNotFound || FThisFrameCount >= CaptureMaxBlobs)
        return nullptr;
    ++FThisFrameCount;
    FItems.push_back(std::make_unique<TCapturedObject>(X, Y));
    return FItems.back().get();
}

void TCapturedObjectList::Processing_End() {
    // Size filter and centres of this frame's blobs.
    FNumber_FilteredOut_ToSmall = 0;
    FNumber_FilteredOut_ToBig = 0;
    // Backwards, so that an erase shifts just the items already visited.
    for (size_t i = FItems.size(); i-- > 0;) {
        TCapturedObject& o = *FItems[i];
        if (!o.BelongsToThisFrame)
            continue;
        o.SizeX = o.MaxX - o.MinX;
        o.SizeY = o.MaxY - o.MinY;
        // One side out of range is enough. Sizes are distances between pixel positions, so a
        // single pixel has size 0 and passes a minimum of 0.
        if (Settings.ObjectSize_Min > o.SizeX || Settings.ObjectSize_Min > o.SizeY) {
            ++FNumber_FilteredOut_ToSmall;
            FItems.erase(FItems.begin() + std::ptrdiff_t(i));
        } else if (o.SizeX > Settings.ObjectSize_Max || o.SizeY > Settings.ObjectSize_Max) {
            ++FNumber_FilteredOut_ToBig;
            FItems.erase(FItems.begin() + std::ptrdiff_t(i));
        } else {
            o.CenterX = o.MinX + o.SizeX / 2;
            o.CenterY = o.MinY + o.SizeY / 2;
        }
    }
    // The blobs of the previous frame hand their IDs to the blobs of this
    // frame that lie near enough.
    const bool nearest = FItems.size() >= 4;
    // The count behind nearest takes in the blobs of both frames: two before and two now make
    // four. Below that the first blob in reach is taken.
    for (auto& p : FItems) {
        if (p->BelongsToThisFrame || p->ID < 0)
            continue;
        TCapturedObject* chosen = nullptr;
        float bestX = 10.0f, bestY = 10.0f;
        for (auto& r : FItems) {
            if (!r->BelongsToThisFrame || r->ID != -1)
                continue;
            const float dx = std::fabs(r->CenterX - p->CenterX);
            const float dy = std::fabs(r->CenterY - p->CenterY);
            if (!(Settings.MaxDelta_Distance > dx && Settings.MaxDelta_Distance > dy))
                continue;
            if (!nearest) {
                chosen = r.get();
                break;
            }
            // A rival must be nearer on both axes: after (0.05, 0.02), one at (0.01, 0.03) does
            // not replace it.
            if (dx < bestX && dy < bestY) {
                chosen = r.get();
                bestX = dx;
                bestY = dy;
            }
        }
        if (chosen) {
            // LiveTime goes along with the ID and is raised below, so it counts the frames a blob
            // was followed; a new one starts at 1.
            chosen->ID = p->ID;
            chosen->LiveTime = p->LiveTime;
        }
    }
    for (size_t i = FItems.size(); i-- > 0;) {
        if (!FItems[i]->BelongsToThisFrame)
            FItems.erase(FItems.begin() + std::ptrdiff_t(i));
        else
            ++FItems[i]->LiveTime;
    }
    const int32_t count = int32_t(FItems.size());
    // Runs after the removal, so the IDs of vanished blobs are free. With ReAssignIDs, two blobs
    // holding 0 and 5 become 0 and 1, since 5 is not below the count of 2.
    for (auto& o : FItems)
        if (o->ID == -1 || (Settings.ReAssignIDs && o->ID >= count))
            o->ID = GetNextFreeID();
    FLock.unlock();
}

bool TCapturedObjectList::ProcessFrameBGRA(const uint8_t* Bits, int32_t Width, int32_t Height,
                                           int32_t BytesPerLine) {
    // Checked before Processing_Begin, so a refused picture leaves no lock held. The 64-bit
    // product cannot overflow; a width of 640 needs lines of at least 2560 bytes.
    if (!Bits || Width <= 0 || Height <= 0 || BytesPerLine < int64_t(Width) * 4)
        return false;
    Processing_Begin();
    const float delta = Settings.MaxDelta_Object;
    for (int32_t r = 0; r < Height; ++r) {
        const uint8_t* line = Bits + int64_t(r) * BytesPerLine;
        for (int32_t c = 0; c < Width; ++c) {
            if (line[int64_t(c) * 4] == 0)
                continue;
            const float x = CapturePictureX(c, Width);
            const float y = CapturePictureY(r, Height);
            // An unchanged list size tells a found blob from a new one, whose constructor has
            // counted this pixel.
            const size_t before = FItems.size();
            TCapturedObject* o = FindObjectAt(x, y, delta, true);
            if (!o)
                ++FNumber_LeftOut_TooMany;
            else if (FItems.size() == before)
                o->AddPixel(x, y);
        }
    }
    Processing_End();
    return true;
}

void TCapturedObjectList::BuildSendingStringList(QStringList& CommandStrings, QStringList& InfoStrings,
                                                 int64_t PixelsPerFrame) const {
    std::lock_guard g(FLock);
    CommandStrings.clear();
    InfoStrings.clear();
    for (const auto& p : FItems) {
        const TCapturedObject& o = *p;
        const double share = PixelsPerFrame > 0 ? double(o.NumPixels) / double(PixelsPerFrame) : 0.0;
        const QChar sep = QLatin1Char(';');
        CommandStrings << QStringLiteral("^CaptureMotionData=") + QString::number(o.ID) + sep +
                              QString::number(o.LiveTime) + sep + MessageFloat(share) + sep +
                              MessageFloat(o.CenterX) + sep + MessageFloat(o.CenterY) + sep + MessageFloat(o.SizeX) +
                              sep + MessageFloat(o.SizeY) + sep + MessageFloat(o.MinX) + sep + MessageFloat(o.MinY) +
                              sep + MessageFloat(o.MaxX) + sep + MessageFloat(o.MaxY) + QStringLiteral("\u00B0||\u00B0");
        InfoStrings << QStringLiteral("ID: ") + QString::asprintf("%4d", o.ID) + QStringLiteral("  Livetime: ") +
                           QString::number(o.LiveTime) + QStringLiteral("  nPixels(") + QString::number(o.NumPixels) +
                           QStringLiteral(" = ") + InfoFloat(share) + QStringLiteral(")  Center(") +
                           InfoFloat(o.CenterX) + QStringLiteral(", ") + InfoFloat(o.CenterY) +
                           QStringLiteral(")  Size(") + InfoFloat(o.SizeX) + QStringLiteral(", ") + InfoFloat(o.SizeY) +
                           QStringLiteral(")  Min(") + InfoFloat(o.MinX) + QStringLiteral(", ") + InfoFloat(o.MinY) +
                           QStringLiteral(")  Max(") + InfoFloat(o.MaxX) + QStringLiteral(", ") + InfoFloat(o.MaxY) +
                           QLatin1Char(')');
    }
}

int32_t TCapturedObjectList::GetNextFreeID() const {
    std::lock_guard g(FLock);
    // The smallest ID no blob holds: the IDs in order, up to the first gap.
    std::vector<int32_t> ids;
    ids.reserve(FItems.size());
    for (const auto& o : FItems)
        if (o->ID >= 0)
            ids.push_back(o->ID);
    std::sort(ids.begin(), ids.end());
    // IDs 0, 1, 3 raise n to 2 and stop at 3; a duplicate lies below n and is passed over. No IDs
    // give 0.
    int32_t n = 0;
    for (int32_t id : ids) {
        if (id > n)
            break;
        if (id == n)
            ++n;
    }
    return n;
}

int32_t TCapturedObjectList::Count() const {
    std::lock_guard g(FLock);
    return int32_t(FItems.size());
}

TCapturedObject TCapturedObjectList::Object(int32_t Index) const {
    std::lock_guard g(FLock);
    // The default blob has NumPixels 1 like a real one; its ID of -1 tells it apart.
    if (Index < 0 || Index >= int32_t(FItems.size()))
        return TCapturedObject(0, 0);
    return *FItems[size_t(Index)];
}

int32_t TCapturedObjectList::FilteredOut_ToSmall() const {
    std::lock_guard g(FLock);
    return FNumber_FilteredOut_ToSmall;
}

int32_t TCapturedObjectList::FilteredOut_ToBig() const {
    std::lock_guard g(FLock);
    return FNumber_FilteredOut_ToBig;
}

int32_t TCapturedObjectList::LeftOut_TooMany() const {
    std::lock_guard g(FLock);
    return FNumber_LeftOut_TooMany;
}

} // namespace marlith
