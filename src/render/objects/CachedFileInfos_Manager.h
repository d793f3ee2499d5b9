#pragma once

#include <algorithm>

// File infos and thumbnails: a file cache whose entries hold, for every file
// the program asks about, its picture size, bit depth, description and
// thumbnail. Thumbnails live in three image lists (128, 32 and 16 pixels)
// and, as JPEG files of the large size, in the cache folder, so that after a
// restart only the small JPEG is read instead of the picture.

#include "core/CachedFile_Manager.h"
#include "core/ColorValues.h"
#include "core/Globale_Typen.h"
#include "render/objects/ZRL_ImageList.h"

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace marlith {

// Bit depth of an entry whose thumbnail comes from an external thumbnail.
inline constexpr int32_t ExternalThumbnailBitDepth = -12345;
// Opaque violet the large work bitmap is cleared to before a picture is
// drawn (the mask makes it transparent outside the picture).
inline constexpr uint32_t ThumbnailClearColor = 0xFFEE82EE;

// The extensions of picture files, lower case with their ".", sorted, each
// with an optional colour.
class TZRL_FileInfosWithThumbsExtensionsList {
public:
    // Lower case and a leading "." added; the index, or the existing one.
    int AddObject(const QString& S, uint32_t Colour = clNone);
    int IndexOf(const QString& S) const;
    // Items separated by ",", blanks around them dropped.
    void SetCommaText(const QString& Text);
    int AddColor(const QString& S, uint32_t AColor);
    void SetColors(int Index, uint32_t Value);
    uint32_t Colors(int Index) const;
    int Count() const { return int(FItems.size()); }
    QString Strings(int Index) const;
    void Clear() { FItems.clear(); }

private:
    static QString Normalised(const QString& S);
    struct TItem {
        QString Ext;
        uint32_t Colour;
    };
    std::vector<TItem> FItems;
};

enum TCachedFileInfosThumbnailType : uint8_t { cfitFileEndingThumbnail, cfitFileNameThumbnail };

class TCachedFileInfosWithThumbsManager;

class TCachedFileInfosWithThumb : public TCachedFileInfos {
public:
    TCachedFileInfosWithThumb(const QString& aFileName, TCachedFileAccessManager* aParentManager);
    ~TCachedFileInfosWithThumb() override;

    void LoadValues(TSectionItemDatei& Datei, const QString& Section) override;
    void SaveValues(TSectionItemDatei& Datei, const QString& Section) override;
    bool Update(bool Refresh) override;

    // Draws a picture into the manager's large work bitmap.
    void AssignToThumbnail(const QImage& aImage);
    // Draws the large thumbnail into DestRect; ClearColor clNone keeps the
    // canvas below as background. False when the lists hold no thumbnail.
    bool DrawThumb(QPainter& aCanvas, const QRect& DestRect, uint32_t ClearColor, uint32_t DrawStyle);

    TCachedFileInfosWithThumbsManager* Manager() const;
    int32_t ThumbnailIndex() const { return FThumbnailIndex; }
    QString ThumbnailName() const;
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t BitDepth() const { return FBitDepth; }
    bool KnownFileType() const { return FKnownFileType; }
    TCachedFileInfosThumbnailType ThumbnailType() const { return FThumbnailType; }
    const TRect& ThumbRect() const { return FThumbRect; }

private:
    friend class TCachedFileInfosWithThumbsManager;
    void AddThumbnailToLists(bool WriteJPEG);
    void BuildScaledThumbsAndMasks();
    void WriteThumbnailJPEG();
    TCachedFileInfosWithThumb* FindThumbnailOwner();
    void ResetThumbnailLists();
    void Rebuild(bool& Result);

    bool FKnownFileType = false;
    TCachedFileInfosThumbnailType FThumbnailType = cfitFileEndingThumbnail;
    int32_t FThumbnailIndex = -1;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBitDepth = 0;
    TRect FThumbRect;
};

class TCachedFileInfosWithThumbsManager : public TCachedFileAccessManager {
public:
    using TFillEnhancedFileInfosEvent = bool (*)(TCachedFileInfosWithThumb* Entry);

    TCachedFileInfosWithThumbsManager(const QString& aName, const QString& aCacheFilePrefix);
    ~TCachedFileInfosWithThumbsManager() override;

    int Version() const override { return 137; }
    void Update(bool Refresh) override;
    bool IsUsableFile(const QString& FileName) override;

    TCachedFileInfosWithThumb* GetFileInfosWithThumb(const QString& aFileName, bool ForceUseable = false);
    TCachedFileInfosWithThumb* GetFileInfosWithThumb_ByIndex(int Index);
    bool IsExternalThumbedFile(const QString& Filename);
    // The external thumbnail of a file: "KTR thumbnails/" beside it, named
    // after the whole file name with ".jpg", else ".bmp".
    bool GetExternalThumbedFile(const QString& Filename, QString& ExternalThumbnailFileName);
    void FillExtensionsList_ImageFiles(bool FillColors);
    // Empties the image lists so that every thumbnail is drawn anew at its
    // entry's next update.
    void WindowsColorsChanged();

    // Views that list entries are told before and after the cache changes.
    struct TListItemsHook {
        virtual ~TListItemsHook() = default;
        virtual void BeginUpdate() = 0;
        virtual void EndUpdate() = 0;
    };
    void RegisterListItems(TListItemsHook* aListItems);
    void UnRegisterListItems(TListItemsHook* aListItems);
    void BeginUpdate();
    void EndUpdate();

    TZRL_FileInfosWithThumbsExtensionsList& ExtensionsList_Images() { return FExtensionsList_Images; }
    TZRLImageListRGB8& ImageList_LargeThumbnails() { return *FImageListLargeThumbnails; }
    TZRLImageListRGB8& ImageList_MediumThumbnails() { return *FImageListMediumThumbnails; }
    TZRLImageListRGB8& ImageList_SmallThumbnails() { return *FImageListSmallThumbnails; }
    int32_t BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int32_t Value) { FBorderWidth = Value; }
    // The thumbnails the image lists hold in memory at most: a list that is
    // full is emptied, and each entry's thumbnail comes back from its JPEG
    // in the cache folder at its next update.
    int32_t MaxThumbnailsInLists() const { return FMaxThumbnailsInLists; }
    void SetMaxThumbnailsInLists(int32_t Value) { FMaxThumbnailsInLists = std::max(Value, 1); }
    TFillEnhancedFileInfosEvent OnFillEnhancedFileInfos() const { return EvFillEnhancedFileInfos; }
    void SetOnFillEnhancedFileInfos(TFillEnhancedFileInfosEvent Value) { EvFillEnhancedFileInfos = Value; }
    // The large work bitmap of the last thumbnail drawn (for views and tests).
    const QImage& LargeWorkBitmap() const { return ThumbnailToAdd_Large; }

protected:
    std::unique_ptr<TCachedFileInfos> NewElement(const QString& aFileName) override;

private:
    friend class TCachedFileInfosWithThumb;
    bool FillFileInfosWithThumb(TCachedFileInfosWithThumb* Entry);

    // Thumbnail names with the entry that owns each, sorted.
    std::vector<std::pair<QString, TCachedFileInfosWithThumb*>> ThumbnailNamesAndIndexList;
    TZRL_FileInfosWithThumbsExtensionsList FExtensionsList_Images;
    std::unique_ptr<TZRLImageListRGB8> FImageListLargeThumbnails;
    std::unique_ptr<TZRLImageListRGB8> FImageListMediumThumbnails;
    std::unique_ptr<TZRLImageListRGB8> FImageListSmallThumbnails;
    QImage ThumbnailToAdd_Large, ThumbnailToAdd_Medium, ThumbnailToAdd_Small;
    QImage ThumbMaskToAdd_Large, ThumbMaskToAdd_Medium, ThumbMaskToAdd_Small;
    int32_t FBorderWidth = 0;
    int32_t FMaxThumbnailsInLists = 1000;
    std::vector<TListItemsHook*> RegisteredListItems;
    TFillEnhancedFileInfosEvent EvFillEnhancedFileInfos = nullptr;
    bool FDestroying = false;
};

// Where a picture of w x h lies in a box of W x H with a border of b pixels.
TRect CalcThumbRectInBox(int32_t w, int32_t h, int32_t W, int32_t H, int32_t b);
// The colour of each picture extension (0x00BBGGRR), clNone for others.
uint32_t ImageExtensionColour(const QString& Ext);

// The thumbnails cache ("CachedFilesWithThumbs", prefix "KTR_CT_"), created by
// Initialize_ThumbnailsManager in the first instance.
extern TCachedFileInfosWithThumbsManager* ThumbnailsManager;
void Initialize_ThumbnailsManager();
void Finalize_ThumbnailsManager();

} // namespace marlith
