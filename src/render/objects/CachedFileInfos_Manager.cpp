#include "render/objects/CachedFileInfos_Manager.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Namespace.h"
#include "platform/os/SaveFileCommit.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace marlith {

TCachedFileInfosWithThumbsManager* ThumbnailsManager = nullptr;

namespace {

// Set while any entry's update runs: an update started meanwhile (from
// another thread, a hook or a caller inside an update) returns at once.
std::atomic<bool> EntryUpdateRunning{false};

constexpr int32_t LargeSize = 128;
constexpr int32_t MediumSize = 32;
constexpr int32_t SmallSize = 16;

QColor ColourOf(uint32_t BGR) {
    return QColor(int(BGR & 0xFF), int((BGR >> 8) & 0xFF), int((BGR >> 16) & 0xFF));
}

// libjpeg's error handler jumps back instead of ending the process.
struct TJpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Back;
};

[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Back, 1);
}

// A 24-bit picture as a quality-80 baseline JPEG; empty on failure.
QByteArray EncodeJPEG(const QImage& Picture) {
    const QImage rgb = Picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QByteArray();
    jpeg_compress_struct cinfo{};
    TJpegError error{};
    cinfo.err = jpeg_std_error(&error.Mgr);
    error.Mgr.error_exit = &JpegErrorExit;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    QByteArray result;
    if (setjmp(error.Back) == 0) {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out, &outSize);
        cinfo.image_width = JDIMENSION(rgb.width());
        cinfo.image_height = JDIMENSION(rgb.height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        cinfo.dct_method = JDCT_FASTEST;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        result = QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize));
    }
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

// Holds a cache manager's lock for a scope.
struct TManagerLock {
    explicit TManagerLock(TCachedFileAccessManager& M) : Manager(M) { Manager.Enter_Access_CS(); }
    ~TManagerLock() { Manager.Leave_Access_CS(); }
    TManagerLock(const TManagerLock&) = delete;
    TManagerLock& operator=(const TManagerLock&) = delete;
    TCachedFileAccessManager& Manager;
};

int CompareNames(const QString& A, const QString& B) {
    return QString::compare(A, B, Qt::CaseInsensitive);
}

} // namespace

// ---- Extension list --------------------------------------------------------------

QString TZRL_FileInfosWithThumbsExtensionsList::Normalised(const QString& S) {
    QString s = S.trimmed().toLower();
    if (!s.isEmpty() && !s.startsWith(QLatin1Char('.')))
        s.prepend(QLatin1Char('.'));
    return s;
}

int TZRL_FileInfosWithThumbsExtensionsList::IndexOf(const QString& S) const {
    const QString s = Normalised(S);
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), s,
                                     [](const TItem& I, const QString& V) { return I.Ext < V; });
    return it != FItems.end() && it->Ext == s ? int(it - FItems.begin()) : -1;
}

int TZRL_FileInfosWithThumbsExtensionsList::AddObject(const QString& S, uint32_t Colour) {
    const QString s = Normalised(S);
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), s,
                                     [](const TItem& I, const QString& V) { return I.Ext < V; });
    if (it != FItems.end() && it->Ext == s)
        return int(it - FItems.begin());
    return int(FItems.insert(it, TItem{s, Colour}) - FItems.begin());
}

void TZRL_FileInfosWithThumbsExtensionsList::SetCommaText(const QString& Text) {
    FItems.clear();
    for (const QString& part : Text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            AddObject(part);
}

int TZRL_FileInfosWithThumbsExtensionsList::AddColor(const QString& S, uint32_t AColor) {
    const int i = AddObject(S);
    if (i >= 0)
        SetColors(i, AColor);
    return i;
}

void TZRL_FileInfosWithThumbsExtensionsList::SetColors(int Index, uint32_t Value) {
    if (Index >= 0 && Index < Count())
        FItems[size_t(Index)].Colour = Value;
}

uint32_t TZRL_FileInfosWithThumbsExtensionsList::Colors(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].Colour : clNone;
}

QString TZRL_FileInfosWithThumbsExtensionsList::Strings(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].Ext : QString();
}

uint32_t ImageExtensionColour(const QString& Ext) {
    static const struct {
        const char* Exts;
        uint32_t Colour;
    } table[] = {
        {".jpg .jpeg .jif .jfif .jpe", 0xBADDDD},
        {".bmp .rle .dib", 0xEFD3D3},
        {".emf .wmf", 0x7DC7B0},
        {".gif", 0xCCDBCC},
        {".png", 0xDAB6DA},
        {".tif .tiff .fax .eps", 0xDBB5B0},
        {".pcx .dcx .pcc .scr", 0xD6D6DB},
        {".tga .vst .vda .win .icb .afi", 0xEFEFD6},
        {".psd .pdd", 0xD3EFEF},
        {".psp", 0x93C0DD},
        {".sgi .rgba .rgb .bw", 0xC2BBE3},
        {".rla .rpf", 0xD3EFEF},
        {".ppm .pgm .pbm", 0x95D4DD},
        {".cel .pic .cut .pcd", 0xAFEFEE},
    };
    const QString e = Ext.toLower();
    for (const auto& row : table)
        if (QString::fromLatin1(row.Exts).split(QLatin1Char(' ')).contains(e))
            return row.Colour;
    return clNone;
}

// ---- Thumbnail rectangle -------------------------------------------------------

TRect CalcThumbRectInBox(int32_t w, int32_t h, int32_t W, int32_t H, int32_t b) {
    if (w < W && h < H) {
        TRect r{(W - w) / 2, (H - h) / 2, 0, 0};
        r.Right = r.Left + w;
        r.Bottom = r.Top + h;
        if (b > 0 && r.Left >= b && r.Top >= b)
            r = {r.Left - b, r.Top - b, r.Right + b, r.Bottom + b};
        return r;
    }
    TRect r{0, 0, W, H};
    if (w == h || h <= 0)
        return r;
    const float ratio = float(w) / float(h);
    if (ratio > 1) {
        const auto d = int32_t(std::trunc((H - H / ratio) / 2));
        r.Top += d, r.Bottom -= d;
    } else {
        const auto d = int32_t(std::trunc((W - W * ratio) / 2));
        r.Left += d, r.Right -= d;
    }
    return r;
}

// ---- Entry -------------------------------------------------------------------

TCachedFileInfosWithThumb::TCachedFileInfosWithThumb(const QString& aFileName,
                                                     TCachedFileAccessManager* aParentManager)
    : TCachedFileInfos(aFileName, aParentManager) {
    FDescription = QStringLiteral("Unknown filetype");
}

TCachedFileInfosWithThumb::~TCachedFileInfosWithThumb() {
    if (TCachedFileInfosWithThumbsManager* m = Manager()) {
        if (!m->FDestroying) {
            auto& names = m->ThumbnailNamesAndIndexList;
            const QString name = ThumbnailName();
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [&](const auto& e) { return CompareNames(e.first, name) == 0; }),
                        names.end());
        }
    }
}

TCachedFileInfosWithThumbsManager* TCachedFileInfosWithThumb::Manager() const {
    return dynamic_cast<TCachedFileInfosWithThumbsManager*>(FParentManager);
}

QString TCachedFileInfosWithThumb::ThumbnailName() const {
    return FThumbnailType == cfitFileNameThumbnail ? FFileName : ExtractFileExtAny(FFileName);
}

void TCachedFileInfosWithThumb::LoadValues(TSectionItemDatei& Datei, const QString& Section) {
    TCachedFileInfos::LoadValues(Datei, Section);
    FKnownFileType = Datei.ReadBoolean(Section, QStringLiteral("KnownFileType"), FKnownFileType);
    FThumbnailType = Datei.ReadInteger(Section, QStringLiteral("Type"), int(FThumbnailType)) == 1
                         ? cfitFileNameThumbnail
                         : cfitFileEndingThumbnail;
    FWidth = int32_t(Datei.ReadInteger(Section, QStringLiteral("Width"), FWidth));
    FHeight = int32_t(Datei.ReadInteger(Section, QStringLiteral("Height"), FHeight));
    FBitDepth = int32_t(Datei.ReadInteger(Section, QStringLiteral("BitDepth"), FBitDepth));
    FThumbRect = Datei.ReadTRect(Section, QStringLiteral("ThumbRect"), FThumbRect);
}

void TCachedFileInfosWithThumb::SaveValues(TSectionItemDatei& Datei, const QString& Section) {
    TCachedFileInfos::SaveValues(Datei, Section);
    Datei.WriteBoolean(Section, QStringLiteral("KnownFileType"), FKnownFileType);
    Datei.WriteInteger(Section, QStringLiteral("Width"), FWidth);
    Datei.WriteInteger(Section, QStringLiteral("Height"), FHeight);
    Datei.WriteInteger(Section, QStringLiteral("BitDepth"), FBitDepth);
    Datei.WriteInteger(Section, QStringLiteral("Type"), int(FThumbnailType));
    Datei.WriteTRect(Section, QStringLiteral("ThumbRect"), FThumbRect);
}

void TCachedFileInfosWithThumb::AssignToThumbnail(const QImage& aImage) {
    TCachedFileInfosWithThumbsManager* m = Manager();
    if (!m || aImage.isNull())
        return;
    const int32_t b = m->FBorderWidth;
    FThumbRect = CalcThumbRectInBox(aImage.width(), aImage.height(), LargeSize, LargeSize, b);
    QImage& large = m->ThumbnailToAdd_Large;
    large.fill(QColor::fromRgba(ThumbnailClearColor));
    QPainter p(&large);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QRect r(QPoint(FThumbRect.Left, FThumbRect.Top), QPoint(FThumbRect.Right - 1, FThumbRect.Bottom - 1));
    if (b != 0)
        r = r.adjusted(b, b, -b, -b);
    p.drawImage(r, aImage);
}

void TCachedFileInfosWithThumb::BuildScaledThumbsAndMasks() {
    TCachedFileInfosWithThumbsManager* m = Manager();
    m->ThumbnailToAdd_Medium = m->ThumbnailToAdd_Large.scaled(MediumSize, MediumSize);
    m->ThumbnailToAdd_Small = m->ThumbnailToAdd_Large.scaled(SmallSize, SmallSize);
    QImage& mask = m->ThumbMaskToAdd_Large;
    mask.fill(255);
    {
        QPainter p(&mask);
        p.fillRect(QRect(QPoint(FThumbRect.Left, FThumbRect.Top),
                         QPoint(FThumbRect.Right - 1, FThumbRect.Bottom - 1)),
                   Qt::black);
    }
    m->ThumbMaskToAdd_Medium = mask.scaled(MediumSize, MediumSize);
    m->ThumbMaskToAdd_Small = mask.scaled(SmallSize, SmallSize);
}

void TCachedFileInfosWithThumb::WriteThumbnailJPEG() {
    TCachedFileInfosWithThumbsManager* m = Manager();
    const QByteArray jpeg = EncodeJPEG(m->ThumbnailToAdd_Large);
    if (jpeg.isEmpty())
        return;
    // The new picture replaces the old one in one step.
    QSaveFile file(m->CacheLocation() + FSourceFileName);
    if (file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() && os::CommitSaveFile(file))
        return;
    GlobalLog(QStringLiteral("Thumbnail cache: cannot write ") + file.fileName() + QStringLiteral(": ") +
              file.errorString());
}

TCachedFileInfosWithThumb* TCachedFileInfosWithThumb::FindThumbnailOwner() {
    TCachedFileInfosWithThumbsManager* m = Manager();
    const QString name = ThumbnailName();
    for (const auto& e : m->ThumbnailNamesAndIndexList)
        if (CompareNames(e.first, name) == 0)
            return e.second;
    return nullptr;
}

void TCachedFileInfosWithThumb::ResetThumbnailLists() {
    TCachedFileInfosWithThumbsManager* m = Manager();
    m->FImageListLargeThumbnails->Clear();
    m->FImageListMediumThumbnails->Clear();
    m->FImageListSmallThumbnails->Clear();
    for (const auto& e : m->ThumbnailNamesAndIndexList)
        e.second->FThumbnailIndex = -1;
}

void TCachedFileInfosWithThumb::AddThumbnailToLists(bool WriteJPEG) {
    TCachedFileInfosWithThumbsManager* m = Manager();
    TManagerLock guard(*m);
    TCachedFileInfosWithThumb* owner = FindThumbnailOwner();
    if (owner && owner->FThumbnailIndex >= 0) {
        FSourceFileName = owner->FSourceFileName;
        FThumbnailIndex = owner->FThumbnailIndex;
        if (WriteJPEG)
            WriteThumbnailJPEG();
        BuildScaledThumbsAndMasks();
        m->FImageListLargeThumbnails->ReplaceBitmap_pf24(FThumbnailIndex, &m->ThumbnailToAdd_Large,
                                                         &m->ThumbMaskToAdd_Large);
        m->FImageListMediumThumbnails->ReplaceBitmap_pf24(FThumbnailIndex, &m->ThumbnailToAdd_Medium,
                                                          &m->ThumbMaskToAdd_Medium);
        m->FImageListSmallThumbnails->ReplaceBitmap_pf24(FThumbnailIndex, &m->ThumbnailToAdd_Small,
                                                         &m->ThumbMaskToAdd_Small);
        return;
    }
    const QString source = FThumbnailType == cfitFileNameThumbnail ? FFileName : ExtractFileExtAny(FFileName);
    FSourceFileName = m->CacheFilePrefix() + m->CreateUniqueCachedFileID(source) + QStringLiteral(".jpg");
    if (WriteJPEG)
        WriteThumbnailJPEG();
    BuildScaledThumbsAndMasks();
    // Memory is bounded: full lists start again (every thumbnail is kept in
    // its JPEG and comes back from it).
    if (m->FImageListLargeThumbnails->Count() >= m->FMaxThumbnailsInLists)
        ResetThumbnailLists();
    int32_t index =
        m->FImageListLargeThumbnails->AddBitmap_pf24(&m->ThumbnailToAdd_Large, &m->ThumbMaskToAdd_Large);
    if (index < 0) {
        ResetThumbnailLists();
        index =
            m->FImageListLargeThumbnails->AddBitmap_pf24(&m->ThumbnailToAdd_Large, &m->ThumbMaskToAdd_Large);
    }
    FThumbnailIndex = index;
    if (index >= 0) {
        m->FImageListMediumThumbnails->AddBitmap_pf24(&m->ThumbnailToAdd_Medium, &m->ThumbMaskToAdd_Medium);
        m->FImageListSmallThumbnails->AddBitmap_pf24(&m->ThumbnailToAdd_Small, &m->ThumbMaskToAdd_Small);
    }
    auto& names = m->ThumbnailNamesAndIndexList;
    const QString name = ThumbnailName();
    const auto it = std::lower_bound(names.begin(), names.end(), name, [](const auto& e, const QString& n) {
        return CompareNames(e.first, n) < 0;
    });
    if (it == names.end() || CompareNames(it->first, name) != 0)
        names.insert(it, {name, this});
}

void TCachedFileInfosWithThumb::Rebuild(bool& Result) {
    Result = Manager()->FillFileInfosWithThumb(this);
    AddThumbnailToLists(true);
}

bool TCachedFileInfosWithThumb::Update(bool Refresh) {
    if (EntryUpdateRunning.load())
        return false;
    bool result = TCachedFileInfos::Update(Refresh);
    TCachedFileInfosWithThumbsManager* m = Manager();
    if (!m)
        return result;
    TManagerLock guard(*m);
    if (EntryUpdateRunning.exchange(true))
        return false;
    try {
        const bool rebuild = Refresh || result || !Infos_UpToDate();
        if (!File_Exists()) {
            result = false;
        } else {
            if (rebuild) {
                Rebuild(result);
            } else if (FThumbnailIndex == -1) {
                const QString stored = m->CacheLocation() + FSourceFileName;
                QImage picture;
                if (FSourceFileName.isEmpty() || !QFile::exists(stored) || !picture.load(stored)) {
                    Rebuild(result);
                } else {
                    QImage& large = m->ThumbnailToAdd_Large;
                    large.fill(Qt::black);
                    {
                        QPainter p(&large);
                        p.drawImage(0, 0, picture);
                    }
                    AddThumbnailToLists(false);
                }
            }
            RegisterFileAccess();
        }
    } catch (...) {
        EntryUpdateRunning.store(false);
        throw;
    }
    EntryUpdateRunning.store(false);
    return result;
}

bool TCachedFileInfosWithThumb::DrawThumb(QPainter& aCanvas, const QRect& DestRect, uint32_t ClearColor,
                                          uint32_t DrawStyle) {
    TCachedFileInfosWithThumbsManager* m = Manager();
    if (!m)
        return false;
    TZRLImageListRGB8& large = *m->FImageListLargeThumbnails;
    if (DestRect.width() == LargeSize && DestRect.height() == LargeSize)
        return large.Draw(aCanvas, DestRect.topLeft(), FThumbnailIndex, DrawStyle);
    QImage picture(LargeSize, LargeSize, QImage::Format_ARGB32);
    if (ClearColor == clNone)
        picture.fill(Qt::transparent);
    else
        picture.fill(ColourOf(ClearColor));
    bool drawn = false;
    {
        QPainter p(&picture);
        drawn = large.Draw(p, QPoint(0, 0), FThumbnailIndex, DrawStyle & ~ILD_OVERLAYMASK);
        if (DrawStyle & ILD_OVERLAYMASK)
            p.drawImage(0, 0, ZRL_LinkMarkPicture());
    }
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    aCanvas.drawImage(DestRect, picture);
    aCanvas.restore();
    return drawn;
}

// ---- Manager -----------------------------------------------------------------

TCachedFileInfosWithThumbsManager::TCachedFileInfosWithThumbsManager(const QString& aName,
                                                                     const QString& aCacheFilePrefix)
    : TCachedFileAccessManager(aName, aCacheFilePrefix),
      FImageListLargeThumbnails(std::make_unique<TZRLImageListRGB8>(LargeSize, 32, true)),
      FImageListMediumThumbnails(std::make_unique<TZRLImageListRGB8>(MediumSize, 32, true)),
      FImageListSmallThumbnails(std::make_unique<TZRLImageListRGB8>(SmallSize, 32, true)),
      ThumbnailToAdd_Large(LargeSize, LargeSize, QImage::Format_RGB888),
      ThumbnailToAdd_Medium(MediumSize, MediumSize, QImage::Format_RGB888),
      ThumbnailToAdd_Small(SmallSize, SmallSize, QImage::Format_RGB888),
      ThumbMaskToAdd_Large(LargeSize, LargeSize, QImage::Format_Grayscale8),
      ThumbMaskToAdd_Medium(MediumSize, MediumSize, QImage::Format_Grayscale8),
      ThumbMaskToAdd_Small(SmallSize, SmallSize, QImage::Format_Grayscale8) {
    FillExtensionsList_ImageFiles(true);
}

TCachedFileInfosWithThumbsManager::~TCachedFileInfosWithThumbsManager() {
    // The list is saved while this class still answers for the version and
    // the entries; the base frees the entries after this class is gone, and
    // they must not reach the names list any more. The entries' file sizes
    // are learnt first: learning them marks the list changed, and the base
    // would then save it once more under its own older version, which the
    // next load discards.
    if (StartupFinished.load() && !ApplicationTerminating.load()) {
        for (int i = 0; i < GetFileInfosCount(); ++i)
            if (TCachedFileInfos* e = GetFileInfos_ByIndex(i))
                e->SourceFile_Size();
        Save();
    }
    FDestroying = true;
    ThumbnailNamesAndIndexList.clear();
}

std::unique_ptr<TCachedFileInfos> TCachedFileInfosWithThumbsManager::NewElement(const QString& aFileName) {
    return std::make_unique<TCachedFileInfosWithThumb>(aFileName, this);
}

void TCachedFileInfosWithThumbsManager::FillExtensionsList_ImageFiles(bool FillColors) {
    QStringList exts;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        if (QString::compare(QString::fromLatin1(format), QStringLiteral("ico"), Qt::CaseInsensitive) != 0)
            exts << QString::fromLatin1(format);
    FExtensionsList_Images.SetCommaText(exts.join(QStringLiteral(", ")));
    if (!FillColors)
        return;
    for (int i = 0; i < FExtensionsList_Images.Count(); ++i)
        FExtensionsList_Images.SetColors(i, ImageExtensionColour(FExtensionsList_Images.Strings(i)));
}

TCachedFileInfosWithThumb* TCachedFileInfosWithThumbsManager::GetFileInfosWithThumb(const QString& aFileName,
                                                                                    bool ForceUseable) {
    TManagerLock guard(*this);
    auto* entry = dynamic_cast<TCachedFileInfosWithThumb*>(GetFileInfos(aFileName, ForceUseable));
    // An entry made before its file was written over holds the old picture
    // and its size: a file whose size or times differ from the stored ones
    // is read again.
    TFileInfoData now;
    if (entry && GetFileInfoData(entry->FileName(), now) && !entry->SameByHandleInfosAs(now))
        entry->Update(false);
    return entry;
}

TCachedFileInfosWithThumb* TCachedFileInfosWithThumbsManager::GetFileInfosWithThumb_ByIndex(int Index) {
    return dynamic_cast<TCachedFileInfosWithThumb*>(GetFileInfos_ByIndex(Index));
}

bool TCachedFileInfosWithThumbsManager::IsUsableFile(const QString& FileName) {
    if (FileName.isEmpty())
        return false;
    if (FExtensionsList_Images.IndexOf(ExtractFileExtAny(FileName)) >= 0)
        return true;
    return IsExternalThumbedFile(FileName);
}

bool TCachedFileInfosWithThumbsManager::IsExternalThumbedFile(const QString& Filename) {
    QString external;
    return GetExternalThumbedFile(Filename, external);
}

bool TCachedFileInfosWithThumbsManager::GetExternalThumbedFile(const QString& Filename,
                                                               QString& ExternalThumbnailFileName) {
    const int sep =
        int(std::max(Filename.lastIndexOf(QLatin1Char('/')), Filename.lastIndexOf(QLatin1Char('\\'))));
    const QString folder = Filename.left(sep + 1);
    // Network paths never have one.
    if (folder.isEmpty() || folder.startsWith(QLatin1Char('\\')) || folder.startsWith(QStringLiteral("//")))
        return false;
    ExternalThumbnailFileName =
        folder + QStringLiteral("KTR thumbnails/") + ExtractFileNameAny(Filename) + QStringLiteral(".jpg");
    if (FileExistsFollowLink(ExternalThumbnailFileName))
        return true;
    ExternalThumbnailFileName.chop(4);
    ExternalThumbnailFileName += QStringLiteral(".bmp");
    return FileExistsFollowLink(ExternalThumbnailFileName);
}

bool TCachedFileInfosWithThumbsManager::FillFileInfosWithThumb(TCachedFileInfosWithThumb* Entry) {
    TManagerLock guard(*this);
    Entry->FKnownFileType = false;
    ThumbnailToAdd_Large.fill(Qt::black);
    bool result = true;
    TFileInfoData data;
    const QString name = Entry->FFileName;
    const bool haveData = GetFileInfoData(name, data);
    if (!haveData) {
        result = false;
    } else {
        Entry->FFileInfos = data;
        if (IsImageFile(name)) {
            Entry->FKnownFileType = true;
            QImageReader reader(name);
            const QImage picture = reader.read();
            if (!picture.isNull()) {
                Entry->FWidth = picture.width();
                Entry->FHeight = picture.height();
                Entry->FBitDepth = picture.depth();
                Entry->FDescription =
                    QString::number(picture.width()) + QLatin1Char('x') + QString::number(picture.height());
                Entry->FThumbnailType = cfitFileNameThumbnail;
                Entry->AssignToThumbnail(picture);
            }
        } else {
            Entry->FKnownFileType = IsKnownFileType(name, true);
            const std::unique_ptr<TNamespace> item = TNamespace::CreateFromFileName(name);
            if (item) {
                Entry->FWidth = Entry->FHeight = MediumSize;
                Entry->FBitDepth = 0;
                Entry->FDescription = item->FileType();
                Entry->FThumbnailType = cfitFileNameThumbnail;
                bool drawnExternal = false;
                QString external;
                if (GetExternalThumbedFile(name, external)) {
                    const QImage picture(external);
                    if (!picture.isNull()) {
                        Entry->FWidth = picture.width();
                        Entry->FHeight = picture.height();
                        Entry->FBitDepth = ExternalThumbnailBitDepth;
                        Entry->AssignToThumbnail(picture);
                        Entry->FDescription = item->FileType();
                        drawnExternal = true;
                    }
                }
                // The icon of the file's type, where a graphical session
                // offers the icon theme.
                if (!drawnExternal && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                    const QMimeType mime =
                        QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
                    const QIcon icon =
                        QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
                    if (!icon.isNull())
                        Entry->AssignToThumbnail(icon.pixmap(MediumSize, MediumSize).toImage());
                }
            }
        }
    }
    if (haveData && EvFillEnhancedFileInfos)
        result = EvFillEnhancedFileInfos(Entry);
    NeedsToSave = true;
    return result;
}

void TCachedFileInfosWithThumbsManager::Update(bool Refresh) {
    BeginUpdate();
    try {
        TCachedFileAccessManager::Update(Refresh);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCachedFileInfosWithThumbsManager::WindowsColorsChanged() {
    BeginUpdate();
    {
        TManagerLock guard(*this);
        ThumbnailNamesAndIndexList.clear();
        for (int i = 0; i < GetFileInfosCount(); ++i)
            if (TCachedFileInfosWithThumb* e = GetFileInfosWithThumb_ByIndex(i))
                e->FThumbnailIndex = -1;
        FImageListLargeThumbnails->Clear();
        FImageListMediumThumbnails->Clear();
        FImageListSmallThumbnails->Clear();
    }
    EndUpdate();
}

void TCachedFileInfosWithThumbsManager::RegisterListItems(TListItemsHook* aListItems) {
    if (aListItems && std::find(RegisteredListItems.begin(), RegisteredListItems.end(), aListItems) ==
                          RegisteredListItems.end())
        RegisteredListItems.push_back(aListItems);
}

void TCachedFileInfosWithThumbsManager::UnRegisterListItems(TListItemsHook* aListItems) {
    RegisteredListItems.erase(std::remove(RegisteredListItems.begin(), RegisteredListItems.end(), aListItems),
                              RegisteredListItems.end());
}

void TCachedFileInfosWithThumbsManager::BeginUpdate() {
    for (TListItemsHook* h : RegisteredListItems)
        h->BeginUpdate();
}

void TCachedFileInfosWithThumbsManager::EndUpdate() {
    for (auto it = RegisteredListItems.rbegin(); it != RegisteredListItems.rend(); ++it)
        (*it)->EndUpdate();
}

namespace {
// How long the cache's end waits for a reading under way on another thread.
constexpr int ThumbnailsManagerFreeWaitMS = 1000;
} // namespace

void Initialize_ThumbnailsManager() {
    if (!StartupManager_Enter(QStringLiteral("CachedFileInfosWithThumbsManager")))
        return;
    ThumbnailsManager = new TCachedFileInfosWithThumbsManager(QStringLiteral("CachedFilesWithThumbs"),
                                                              QStringLiteral("KTR_CT_"));
    ThumbnailsManager->Load();
}

void Finalize_ThumbnailsManager() {
    // A reading still under way on another thread (the explorer's thumbnail
    // fetch on a file that stalls) holds the cache: the cache is then left
    // to the program's exit instead of being freed under that reading.
    if (ThumbnailsManager && !ThumbnailsManager->TryEnter_Access_CS(ThumbnailsManagerFreeWaitMS)) {
        GlobalLog(QStringLiteral("Thumbnail cache: still in use after %1 ms; left to the program's exit")
                      .arg(ThumbnailsManagerFreeWaitMS));
    } else if (ThumbnailsManager) {
        ThumbnailsManager->Leave_Access_CS();
        delete ThumbnailsManager;
    }
    ThumbnailsManager = nullptr;
    StartupManager_Leave(QStringLiteral("CachedFileInfosWithThumbsManager"));
}

} // namespace marlith
