#pragma once

// The sub-track layout of a track: one horizontal row per command class of
// the track type, with captions and named groups derived from the class
// names ("Prefix:Name"), visibility, fixed or relative heights and channel
// rows, laid out either into the track's height or growing the track to what
// the rows need. It draws nothing; the track control paints from it.

#include "model/commands/CommandList_Manager_Class.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

// What the layout needs of the track that owns it.
class TSubTrackHost {
public:
    virtual ~TSubTrackHost() = default;
    // The command class of sub-track i, in sub-track order (entries may be
    // nullptr).
    virtual std::vector<TCommandClass> SubTrackOrderList() const = 0;
    virtual int32_t SubTrackHostHeight() const = 0;
    // Resizes the track (the layout holds its batch open meanwhile).
    virtual void SetSpurHeight(int32_t /*Value*/) {}
    virtual void InvalidateSubTracks() {}
    virtual void NeedsRebuildTrackBackground() {}
};

struct TSubTrackData {
    int32_t Index = 0;
    bool PermanentlyVisible = false;
    TCommandClass SubTrackCommandClass = nullptr;
    QString Caption;
    int32_t SubTrackThemeGroupID = -1;
    QString SubTrackThemeGroupName;
    bool SubTrackThemeGroupBegin = false;
    bool SubTrackThemeGroupEnd = false;
    int32_t Y = 0;
    int32_t ChannelCount = 0;
    std::unique_ptr<QStringList> ChannelCaptions;
    bool FixedHeight = false;
    bool Visible = true;
    // Two fields: the relative factor of a relative row and the pixel height
    // of a fixed row (one reading as the other gave nonsense heights).
    float HeightFactor = 1.0f;
    int32_t HeightFixed = 0;
};

struct TSubtrackGroupData {
    QString GroupName;
    int32_t FirstSubtrackNr = 0;
};

// The pixel rows of a command row (a sub-track or one channel row of it).
struct TSubTrackRow {
    int32_t Top = 0;
    int32_t Bottom = 0;
    int32_t Height = 0;
    int32_t TopInner = 0;
    int32_t BottomInner = 0;
};

class TSubTrackSettings {
public:
    explicit TSubTrackSettings(TSubTrackHost* AssignedSpurControl);
    TSubTrackSettings(const TSubTrackSettings&) = delete;
    TSubTrackSettings& operator=(const TSubTrackSettings&) = delete;

    void Initialize();
    void BeginUpdate();
    void EndUpdate(bool FitTrackHeight);

    int32_t GetSubTracks_Total() const { return static_cast<int32_t>(FSubTrackData.size()); }
    int32_t GetSubTracks_Visible() const;
    int32_t GetSubTracks_Hidden() const { return GetSubTracks_Total() - GetSubTracks_Visible(); }

    QString GetSubTrackCaption(int32_t SubTrack) const;
    void SetSubTrackCaption(int32_t SubTrack, const QString& Value);
    int32_t GetSubTrackChannelCount(int32_t SubTrack) const;
    void SetSubTrackChannelCount(int32_t SubTrack, int32_t Value);
    QString GetSubTrackChannelCaption(int32_t SubTrack, int32_t ChannelNr) const;
    void SetSubTrackChannelCaption(int32_t SubTrack, int32_t ChannelNr, const QString& Value);
    TCommandClass GetSubTrackCommandClass(int32_t SubTrack) const;
    const TSubTrackData* GetSubtrackData(int32_t Index) const;

    bool GetSubTrackVisible(int32_t SubTrack) const;
    void SetSubTrackVisible(int32_t SubTrack, bool Value);
    bool GetSubTrackPermanentlyVisible(int32_t SubTrack) const;
    void SetSubTrackPermanentlyVisible(int32_t SubTrack, bool Value);
    bool GetSubTrackFixedHeight(int32_t SubTrack) const;
    void SetSubTrackFixedHeight(int32_t SubTrack, bool Value);
    float GetSubTrackHeightFactor(int32_t SubTrack) const;
    void SetSubTrackHeightFactor(int32_t SubTrack, float Value);

    int32_t GetSubTrackY(int32_t SubTrack) const;
    int32_t GetSubTrackHeight(int32_t SubTrack) const;
    int32_t GetSubTrackBottom(int32_t SubTrack) const;
    void SetSubTrackHeight(int32_t SubTrack, int32_t Value);

    int32_t GetHeight_Total() const { return FTotalHeight; }
    void SetHeight_Total(int32_t Value);
    float Height_SubTrack() const { return FSubTrackHeight; }
    void AdjustSpurHeightToTotalHeight();
    void ShowAllSubTracks(bool FitTrackHeight);
    void HideAllSubTracks(bool FitTrackHeight);

    int32_t GetSubTrackGroupCount() const { return static_cast<int32_t>(FSubtrackGroups.size()); }
    TSubtrackGroupData GetSubtrackGroup(int32_t Index) const;
    bool GetSubTrackGroupVisibleI(int32_t Index) const;
    bool GetSubTrackGroupPermanentlyVisibleI(int32_t Index) const;
    void SetSubTrackGroupVisibleI(int32_t Index, bool Value);
    bool GetSubTrackGroupVisible(const QString& GroupName) const;
    void SetSubTrackGroupVisible(const QString& GroupName, bool Value);

    int32_t CalcSubtrackNrAtY(int32_t Y, int32_t Default) const;
    int32_t CalcChannelNrForSubtrackNrAtY(int32_t Y, int32_t SubtrackNr, int32_t Default) const;
    int32_t CalcNewTrackHeight(int32_t NewSubTrackHeight) const;
    // The row of a command: the sub-track, or its channel row when ChannelNr
    // lies inside the sub-track's channel count.
    TSubTrackRow CalcSubtrackRow(int32_t SubTrack, int32_t ChannelNr) const;

    void Adjust_SubtrackYandTotalHeight_to_SubtrackHeight();
    void Adjust_SubTrackYandHeight_to_TotalHeight();

    int32_t UsedFixedHeight() const { return FUsedFixedHeight; }
    int32_t Update_Count() const { return FUpdate_Count; }

    static constexpr int32_t MinSubtrackHeight = 5;
    static constexpr int32_t MaxSubtrackHeight = 5000;

private:
    bool InRange(int32_t SubTrack) const { return SubTrack >= 0 && SubTrack < GetSubTracks_Total(); }
    static int32_t Rows(const TSubTrackData& D) { return D.ChannelCount > 1 ? D.ChannelCount : 1; }
    void CalcUsedFixedHeight();

    TSubTrackHost* FHost;
    std::vector<TSubTrackData> FSubTrackData;
    std::vector<TSubtrackGroupData> FSubtrackGroups;
    int32_t FTotalHeight = 0;
    float FSubTrackHeight = 25.0f;
    int32_t FUsedFixedHeight = 0;
    int32_t FUpdate_Count = 0;
};

} // namespace marlith
