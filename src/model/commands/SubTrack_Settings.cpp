/*
 * Keeps one layout record per command class and turns the row settings into pixel positions inside
 * a track. The constructor takes the class order from the host and derives captions and groups;
 * setters then change single rows, and two layout passes compute the row tops. One pass grows or
 * shrinks the total to what the rows need and resizes the host, the other fits the rows into a
 * given total. Heights and bottoms are not stored but read from the next row's top. BeginUpdate
 * and EndUpdate bracket several changes so that the layout runs once.
 */
#include "model/commands/SubTrack_Settings.h"

#include <cmath>

namespace marlith {

// The order is read only here, so the number of rows is fixed for the life of the object. Without
// a host there are no rows. The host is not owned and must outlive the calls made on this object.
TSubTrackSettings::TSubTrackSettings(TSubTrackHost* AssignedSpurControl) : FHost(AssignedSpurControl) {
    const std::vector<TCommandClass> order = FHost ? FHost->SubTrackOrderList() : std::vector<TCommandClass>();
    FSubTrackData.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        FSubTrackData[i].Index = static_cast<int32_t>(i);
        FSubTrackData[i].SubTrackCommandClass = order[i];
    }
    Initialize();
}

// Rebuilds captions and groups from the class names and overwrites captions set by hand. Classes
// named "Light:Color", "Light:Dimmer" and "Sound" get the captions "Light:Color", " -Dimmer" and
// "Sound" and the group IDs 1, 1 and -1.
void TSubTrackSettings::Initialize() {
    FSubtrackGroups.clear();
    QString current;
    int32_t counter = 0;
    for (TSubTrackData& d : FSubTrackData) {
        d.SubTrackThemeGroupID = -1;
        d.SubTrackThemeGroupName.clear();
        d.Caption = d.SubTrackCommandClass ? d.SubTrackCommandClass->CommandName() : QString();
        const int colon = d.Caption.indexOf(QLatin1Char(':'));
        const QString prefix = colon >= 0 ? d.Caption.left(colon) : QString();
        // Permanently visible rows and rows without a prefix stay outside the groups with ID -1.
        // They leave current as it is, so a group is opened only by a prefix that differs from the
        // last grouped one.
        if (d.PermanentlyVisible || prefix.isEmpty())
            continue;
        if (prefix.compare(current, Qt::CaseInsensitive) != 0) {
            current = prefix;
            // The ID stored in the rows counts from 1 while the group list counts from 0: the
            // group with ID 1 is entry 0.
            FSubtrackGroups.push_back({current, d.Index});
            ++counter;
        } else {
            d.Caption = QStringLiteral(" -") + d.Caption.mid(colon + 1);
        }
        d.SubTrackThemeGroupID = counter;
        d.SubTrackThemeGroupName = current;
    }
    // Begin and end marks come from comparing neighbouring IDs, so they need the finished first
    // loop. A run of ungrouped rows shares the ID -1 and is marked like a block, except that a run
    // at the very top gets no begin mark because previous starts at -1.
    int32_t previous = -1;
    for (size_t i = 0; i < FSubTrackData.size(); ++i) {
        TSubTrackData& d = FSubTrackData[i];
        d.SubTrackThemeGroupBegin = previous != d.SubTrackThemeGroupID;
        d.SubTrackThemeGroupEnd =
            !(i + 1 < FSubTrackData.size() && FSubTrackData[i + 1].SubTrackThemeGroupID == d.SubTrackThemeGroupID);
        previous = d.SubTrackThemeGroupID;
    }
}

void TSubTrackSettings::BeginUpdate() { ++FUpdate_Count; }

// Only the outermost call lays out; inner ones just lower the count. True lets the track follow
// the rows, false lets the rows follow the current total.
void TSubTrackSettings::EndUpdate(bool FitTrackHeight) {
    if (FUpdate_Count > 0)
        --FUpdate_Count;
    if (FUpdate_Count > 0)
        return;
    if (FitTrackHeight)
        Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
    else
        Adjust_SubTrackYandHeight_to_TotalHeight();
}

int32_t TSubTrackSettings::GetSubTracks_Visible() const {
    int32_t n = 0;
    for (const TSubTrackData& d : FSubTrackData)
        n += d.Visible ? 1 : 0;
    return n;
}

QString TSubTrackSettings::GetSubTrackCaption(int32_t SubTrack) const {
    return InRange(SubTrack) ? FSubTrackData[size_t(SubTrack)].Caption : QString();
}

void TSubTrackSettings::SetSubTrackCaption(int32_t SubTrack, const QString& Value) {
    if (InRange(SubTrack))
        FSubTrackData[size_t(SubTrack)].Caption = Value;
}

int32_t TSubTrackSettings::GetSubTrackChannelCount(int32_t SubTrack) const {
    return InRange(SubTrack) ? FSubTrackData[size_t(SubTrack)].ChannelCount : -1;
}

void TSubTrackSettings::SetSubTrackChannelCount(int32_t SubTrack, int32_t Value) {
    if (InRange(SubTrack))
        FSubTrackData[size_t(SubTrack)].ChannelCount = Value;
}

QString TSubTrackSettings::GetSubTrackChannelCaption(int32_t SubTrack, int32_t ChannelNr) const {
    if (!InRange(SubTrack))
        return QString();
    const QStringList* list = FSubTrackData[size_t(SubTrack)].ChannelCaptions.get();
    if (!list || ChannelNr < 0 || ChannelNr >= list->size())
        return QString();
    return list->at(ChannelNr);
}

// The list is created on first use and padded with empty captions: setting channel 3 of a fresh
// list leaves four entries. The channel count of the row is neither checked nor changed.
void TSubTrackSettings::SetSubTrackChannelCaption(int32_t SubTrack, int32_t ChannelNr, const QString& Value) {
    if (!InRange(SubTrack) || ChannelNr < 0)
        return;
    std::unique_ptr<QStringList>& list = FSubTrackData[size_t(SubTrack)].ChannelCaptions;
    if (!list)
        list = std::make_unique<QStringList>();
    while (list->size() <= ChannelNr)
        list->append(QString());
    (*list)[ChannelNr] = Value;
}

TCommandClass TSubTrackSettings::GetSubTrackCommandClass(int32_t SubTrack) const {
    return InRange(SubTrack) ? FSubTrackData[size_t(SubTrack)].SubTrackCommandClass : nullptr;
}

// The pointer refers into the row vector, which is not resized after construction; the fields
// behind it change with each setter and layout pass.
const TSubTrackData* TSubTrackSettings::GetSubtrackData(int32_t Index) const {
    return InRange(Index) ? &FSubTrackData[size_t(Index)] : nullptr;
}

bool TSubTrackSettings::GetSubTrackVisible(int32_t SubTrack) const {
    return InRange(SubTrack) && FSubTrackData[size_t(SubTrack)].Visible;
}

// Hiding a permanently visible row has no effect. A real change lays the rows out and resizes the
// host at once, unless a batch is open, in which case EndUpdate does it.
void TSubTrackSettings::SetSubTrackVisible(int32_t SubTrack, bool Value) {
    if (!InRange(SubTrack))
        return;
    TSubTrackData& d = FSubTrackData[size_t(SubTrack)];
    const bool state = Value || d.PermanentlyVisible;
    if (state == d.Visible)
        return;
    d.Visible = state;
    if (FUpdate_Count == 0)
        Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
}

bool TSubTrackSettings::GetSubTrackPermanentlyVisible(int32_t SubTrack) const {
    return InRange(SubTrack) && FSubTrackData[size_t(SubTrack)].PermanentlyVisible;
}

// Setting the flag also shows the row; clearing it leaves the row as it is. Grouping reads the
// flag too, but only at the next Initialize.
void TSubTrackSettings::SetSubTrackPermanentlyVisible(int32_t SubTrack, bool Value) {
    if (!InRange(SubTrack))
        return;
    FSubTrackData[size_t(SubTrack)].PermanentlyVisible = Value;
    if (Value)
        SetSubTrackVisible(SubTrack, true);
}

bool TSubTrackSettings::GetSubTrackFixedHeight(int32_t SubTrack) const {
    return InRange(SubTrack) && FSubTrackData[size_t(SubTrack)].FixedHeight;
}

void TSubTrackSettings::SetSubTrackFixedHeight(int32_t SubTrack, bool Value) {
    if (InRange(SubTrack))
        FSubTrackData[size_t(SubTrack)].FixedHeight = Value;
}

float TSubTrackSettings::GetSubTrackHeightFactor(int32_t SubTrack) const {
    if (!InRange(SubTrack) || FSubTrackData[size_t(SubTrack)].FixedHeight)
        return 0.0f;
    return FSubTrackData[size_t(SubTrack)].HeightFactor;
}

void TSubTrackSettings::SetSubTrackHeightFactor(int32_t SubTrack, float Value) {
    if (!InRange(SubTrack))
        return;
    TSubTrackData& d = FSubTrackData[size_t(SubTrack)];
    if (!d.FixedHeight && d.HeightFactor != Value)
        d.HeightFactor = Value;
}

int32_t TSubTrackSettings::GetSubTrackY(int32_t SubTrack) const {
    return InRange(SubTrack) ? FSubTrackData[size_t(SubTrack)].Y : -1;
}

// The next row's top gives the height even when that row is hidden, because the layout passes
// assign a top to hidden rows as well. Tops of 0 and 25 give the first row 25 pixels. The last row
// reaches down to the host's height, or to the stored total without a host.
int32_t TSubTrackSettings::GetSubTrackHeight(int32_t SubTrack) const {
    if (!InRange(SubTrack))
        return 0;
    const TSubTrackData& d = FSubTrackData[size_t(SubTrack)];
    if (!d.Visible)
        return 0;
    if (SubTrack < GetSubTracks_Total() - 1)
        return FSubTrackData[size_t(SubTrack) + 1].Y - d.Y;
    return (FHost ? FHost->SubTrackHostHeight() : FTotalHeight) - d.Y;
}

int32_t TSubTrackSettings::GetSubTrackBottom(int32_t SubTrack) const {
    if (!InRange(SubTrack))
        return -1;
    const TSubTrackData& d = FSubTrackData[size_t(SubTrack)];
    if (!d.Visible)
        return d.Y;
    if (SubTrack < GetSubTracks_Total() - 1)
        return FSubTrackData[size_t(SubTrack) + 1].Y;
    return FHost ? FHost->SubTrackHostHeight() : FTotalHeight;
}

// A relative row is scaled through its factor: 1.0 at 25 pixels, set to 50, becomes 2.0. No layout
// runs here, so the tops change only with the next pass.
void TSubTrackSettings::SetSubTrackHeight(int32_t SubTrack, int32_t Value) {
    if (!InRange(SubTrack))
        return;
    TSubTrackData& d = FSubTrackData[size_t(SubTrack)];
    if (d.FixedHeight) {
        if (d.HeightFixed != Value)
            d.HeightFixed = Value;
    } else {
        // A hidden row has no height to scale from: nothing to do.
        const int32_t current = GetSubTrackHeight(SubTrack);
        if (current > 0 && Value != current)
            d.HeightFactor = d.HeightFactor * (float(Value) / float(current));
    }
    if (FHost)
        FHost->NeedsRebuildTrackBackground();
}

// The fixed height must be recounted first because it is the lower limit: with fixed rows using
// 120 pixels, a Value of 100 becomes 120. The host is not resized; AdjustSpurHeightToTotalHeight
// does that.
void TSubTrackSettings::SetHeight_Total(int32_t Value) {
    CalcUsedFixedHeight();
    FTotalHeight = std::max(Value, FUsedFixedHeight);
    Adjust_SubTrackYandHeight_to_TotalHeight();
}

void TSubTrackSettings::AdjustSpurHeightToTotalHeight() {
    if (FHost)
        FHost->SetSpurHeight(FTotalHeight);
}

void TSubTrackSettings::ShowAllSubTracks(bool FitTrackHeight) {
    BeginUpdate();
    for (int32_t i = 0; i < GetSubTracks_Total(); ++i)
        SetSubTrackVisible(i, true);
    EndUpdate(FitTrackHeight);
}

void TSubTrackSettings::HideAllSubTracks(bool FitTrackHeight) {
    BeginUpdate();
    for (int32_t i = 0; i < GetSubTracks_Total(); ++i)
        SetSubTrackVisible(i, false);
    EndUpdate(FitTrackHeight);
}

TSubtrackGroupData TSubTrackSettings::GetSubtrackGroup(int32_t Index) const {
    if (Index < 0 || Index >= GetSubTrackGroupCount())
        return {};
    return FSubtrackGroups[size_t(Index)];
}

bool TSubTrackSettings::GetSubTrackGroupVisibleI(int32_t Index) const {
    if (Index < 0 || Index >= GetSubTrackGroupCount())
        return false;
    return GetSubTrackVisible(FSubtrackGroups[size_t(Index)].FirstSubtrackNr);
}

bool TSubTrackSettings::GetSubTrackGroupPermanentlyVisibleI(int32_t Index) const {
    if (Index < 0 || Index >= GetSubTrackGroupCount())
        return false;
    return GetSubTrackPermanentlyVisible(FSubtrackGroups[size_t(Index)].FirstSubtrackNr);
}

// The group runs from its first row to the next begin mark. The first row's own mark is skipped,
// or the loop would stop before changing anything.
void TSubTrackSettings::SetSubTrackGroupVisibleI(int32_t Index, bool Value) {
    if (Index < 0 || Index >= GetSubTrackGroupCount())
        return;
    BeginUpdate();
    const int32_t first = FSubtrackGroups[size_t(Index)].FirstSubtrackNr;
    for (int32_t i = first; i < GetSubTracks_Total(); ++i) {
        if (i > first && FSubTrackData[size_t(i)].SubTrackThemeGroupBegin)
            break;
        SetSubTrackVisible(i, Value);
    }
    EndUpdate(true);
}

// Matches any group name that contains GroupName, and the first matching row answers for all.
bool TSubTrackSettings::GetSubTrackGroupVisible(const QString& GroupName) const {
    for (const TSubTrackData& d : FSubTrackData)
        if (d.SubTrackThemeGroupName.contains(GroupName, Qt::CaseSensitive))
            return d.Visible;
    return false;
}

void TSubTrackSettings::SetSubTrackGroupVisible(const QString& GroupName, bool Value) {
    BeginUpdate();
    for (int32_t i = 0; i < GetSubTracks_Total(); ++i)
        if (FSubTrackData[size_t(i)].SubTrackThemeGroupName.contains(GroupName, Qt::CaseSensitive))
            SetSubTrackVisible(i, Value);
    EndUpdate(true);
}

// Both edges are excluded: with tops at 0 and 25, a Y of 25 does not hit the first or the second
// row.
int32_t TSubTrackSettings::CalcSubtrackNrAtY(int32_t Y, int32_t Default) const {
    for (int32_t i = GetSubTracks_Total() - 1; i >= 0; --i)
        if (FSubTrackData[size_t(i)].Visible && GetSubTrackY(i) < Y && Y < GetSubTrackBottom(i))
            return i;
    return Default;
}

int32_t TSubTrackSettings::CalcChannelNrForSubtrackNrAtY(int32_t Y, int32_t SubtrackNr, int32_t Default) const {
    if (CalcSubtrackNrAtY(Y, -1) != SubtrackNr || !GetSubTrackVisible(SubtrackNr))
        return Default;
    const int32_t height = GetSubTrackHeight(SubtrackNr);
    if (height <= 0)
        return Default;
    // With a top of 50, a height of 60 and 3 channels, a Y of 75 gives 25 / 60 * 3 = 1.25, so
    // channel 1. Y lies strictly inside the row, so the result stays below the channel count.
    return static_cast<int32_t>(std::trunc(double(Y - GetSubTrackY(SubtrackNr)) / double(height) *
                                           double(FSubTrackData[size_t(SubtrackNr)].ChannelCount)));
}

// Only predicts a height and changes nothing. Fixed rows count with their current height, relative
// ones with factor times channel rows: 30 with factors 1 and 2 gives 90. The minimum and maximum
// row heights are not applied.
int32_t TSubTrackSettings::CalcNewTrackHeight(int32_t NewSubTrackHeight) const {
    float total = 0.0f;
    for (int32_t i = 0; i < GetSubTracks_Total(); ++i) {
        const TSubTrackData& d = FSubTrackData[size_t(i)];
        if (!d.Visible)
            continue;
        if (d.FixedHeight)
            total += float(GetSubTrackHeight(i));
        else
            total += float(NewSubTrackHeight) * d.HeightFactor * float(Rows(d));
    }
    return static_cast<int32_t>(std::trunc(total));
}

// The row starts one pixel below its top edge. For edges 0 and 81 with 4 channels, channel 1 gets
// Top 21, Height 20 and Bottom 41, and a margin of 2 gives the inner rows 23 to 39.
TSubTrackRow TSubTrackSettings::CalcSubtrackRow(int32_t SubTrack, int32_t ChannelNr) const {
    TSubTrackRow r;
    r.Top = GetSubTrackY(SubTrack) + 1;
    r.Bottom = GetSubTrackBottom(SubTrack);
    r.Height = r.Bottom - r.Top;
    const int32_t count = GetSubTrackChannelCount(SubTrack);
    if (ChannelNr >= 0 && ChannelNr < count) {
        // The offset is taken from the whole height before that is divided, so rounding losses do
        // not add up: channel 3 of 4 in 82 pixels starts at 61, not at 3 * 20 = 60.
        r.Top += static_cast<int32_t>(std::trunc(double(ChannelNr) / double(count) * double(r.Height)));
        r.Height = r.Height / count;
        r.Bottom = r.Top + r.Height;
    }
    const int32_t margin = std::max(r.Height / 9, 1);
    r.TopInner = r.Top + margin;
    r.BottomInner = r.Bottom - margin;
    return r;
}

// HeightFixed applies to one channel row, so a fixed row of 20 with 3 channels uses 60 pixels.
// Hidden rows use none.
void TSubTrackSettings::CalcUsedFixedHeight() {
    int32_t used = 0;
    for (const TSubTrackData& d : FSubTrackData)
        if (d.Visible && d.FixedHeight)
            used += d.HeightFixed * Rows(d);
    FUsedFixedHeight = used;
}

// Stacks the rows from FSubTrackHeight and makes their sum the total. Hidden rows receive the
// running position as their top but do not advance it.
void TSubTrackSettings::Adjust_SubtrackYandTotalHeight_to_SubtrackHeight() {
    double a = 0.0;
    for (TSubTrackData& d : FSubTrackData) {
        const int32_t y = static_cast<int32_t>(std::trunc(a));
        d.Y = y;
        if (!d.Visible)
            continue;
        if (d.FixedHeight) {
            a += double(d.HeightFixed) * Rows(d);
            continue;
        }
        // One channel row is rounded to whole pixels before it is multiplied, so all channel rows
        // of a sub-track match. The limits below apply to the sub-track as a whole, not to one
        // channel row.
        a += std::nearbyint(double(d.HeightFactor) * double(FSubTrackHeight)) * Rows(d);
        if (a - y < MinSubtrackHeight)
            a = y + MinSubtrackHeight;
        else if (a - y > MaxSubtrackHeight)
            a = y + MaxSubtrackHeight;
    }
    FTotalHeight = static_cast<int32_t>(std::trunc(a));
    if (FUpdate_Count == 0 && FHost) {
        // Holding the count at 1 keeps the host from starting another layout when it changes
        // visibility or runs its own batch from inside SetSpurHeight.
        FUpdate_Count = 1;
        FHost->SetSpurHeight(FTotalHeight);
        FUpdate_Count = 0;
    }
}

// Shares what the fixed rows leave over among the relative rows by factor. A total of 200 with 50
// fixed and factors 1 and 2 gives 150 / 3 = 50, so heights of 50 and 100. The host is asked to
// repaint, not to resize.
void TSubTrackSettings::Adjust_SubTrackYandHeight_to_TotalHeight() {
    CalcUsedFixedHeight();
    int32_t available = FTotalHeight - FUsedFixedHeight;
    if (available < 2)
        available = 2;
    int32_t rows = 0;
    double weight = 0.0;
    for (const TSubTrackData& d : FSubTrackData)
        if (d.Visible && !d.FixedHeight) {
            rows += Rows(d);
            weight += double(d.HeightFactor) * Rows(d);
        }
    if (rows > 0 && weight > 0.0) {
        FSubTrackHeight = static_cast<float>(available / weight);
        // The limits apply to the height for factor 1. Once they take effect, the rows no longer
        // add up to the total.
        if (FSubTrackHeight < MinSubtrackHeight)
            FSubTrackHeight = MinSubtrackHeight;
        else if (FSubTrackHeight > MaxSubtrackHeight)
            FSubTrackHeight = MaxSubtrackHeight;
        double a = 0.0;
        for (TSubTrackData& d : FSubTrackData) {
            d.Y = static_cast<int32_t>(std::trunc(a));
            if (!d.Visible)
                continue;
            if (d.FixedHeight)
                a += double(d.HeightFixed) * Rows(d);
            else
                a += double(d.HeightFactor) * double(FSubTrackHeight) * Rows(d);
        }
    }
    if (FUpdate_Count == 0 && FHost)
        FHost->InvalidateSubTracks();
}

} // namespace marlith
