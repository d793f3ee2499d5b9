#include "ui/GPGraphic.h"

#include "core/Global_StartupManager.h"
#include "platform/os/SaveFileCommit.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>

namespace marlith {

namespace {

std::vector<TPictureFileFormat>& GPGraphicRegistry() {
    static std::vector<TPictureFileFormat> Registry;
    return Registry;
}

QImage GPGraphicRead(QImageReader& Reader) {
    QImage image = Reader.read();
    // Pictures are shown as stored, without their embedded colour profile.
    if (!image.isNull())
        image.setColorSpace(QColorSpace());
    return image;
}

} // namespace

void TGPGraphic::Assign(const TGraphic* Source) {
    if (const auto* gp = dynamic_cast<const TGPGraphic*>(Source))
        FGPImage = gp->FGPImage.copy();
}

void TGPGraphic::Draw(QPainter& Canvas, const QRect& Rect) const {
    if (FGPImage.isNull())
        return;
    Canvas.drawImage(Rect, FGPImage);
}

bool TGPGraphic::LoadFromFile(const QString& FileName) {
    FGPImage = QImage();
    QImageReader reader(FileName);
    FGPImage = GPGraphicRead(reader);
    return !FGPImage.isNull();
}

bool TGPGraphic::LoadFromStream(QIODevice& Stream) {
    FGPImage = QImage();
    QImageReader reader(&Stream);
    FGPImage = GPGraphicRead(reader);
    return !FGPImage.isNull();
}

QString TGPGraphic::EncoderFormat() const {
    const QString ending = ImageFileEnding();
    if (ending.isEmpty())
        return QString();
    const QByteArray mime = QByteArrayLiteral("image/") + ending.toLower().toLatin1();
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mime);
    return formats.isEmpty() ? QString() : QString::fromLatin1(formats.first());
}

bool TGPGraphic::SaveToFile(const QString& FileName) const {
    const QString format = EncoderFormat();
    if (FGPImage.isNull() || format.isEmpty())
        return false;
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format.toLatin1());
    if (!writer.write(FGPImage)) {
        file.cancelWriting();
        return false;
    }
    return os::CommitSaveFile(file);
}

bool TGPGraphic::SaveToStream(QIODevice& Stream) const {
    const QString format = EncoderFormat();
    if (FGPImage.isNull() || format.isEmpty())
        return false;
    QImageWriter writer(&Stream, format.toLatin1());
    return writer.write(FGPImage);
}

void TGPGraphic::RegisterFileFormats() {
    static const struct {
        const char* Ending;
        const char* Description;
    } Table[] = {{"bmp", "Bitmaps"},
                 {"rle", "Bitmaps"},
                 {"emf", "Enhanced Metafiles"},
                 {"wmf", "Metafiles"},
                 {"jpg", "JPEG"},
                 {"jpeg", "JPEG"},
                 {"png", "Portable Network Graphic"},
                 {"gif", "GIF graphic"},
                 {"tif", "TIFF image"},
                 {"tiff", "TIFF image"}};
    for (const auto& entry : Table)
        TPictureFormats::RegisterFileFormat(QString::fromLatin1(entry.Ending),
                                            QString::fromLatin1(entry.Description), &TGPGraphic::Create);
}

void TGPGraphic::UnRegisterFileFormats() {
    TPictureFormats::UnregisterGraphicClass(&TGPGraphic::Create);
}

void TPictureFormats::RegisterFileFormat(const QString& Ending, const QString& Description,
                                         TGraphicFactory Factory) {
    const QString ending = Ending.toLower();
    auto& registry = GPGraphicRegistry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&](const TPictureFileFormat& f) { return f.Ending == ending; }),
                   registry.end());
    if (!ending.isEmpty() && Factory)
        registry.push_back(TPictureFileFormat{ending, Description, Factory});
}

void TPictureFormats::UnregisterGraphicClass(TGraphicFactory Factory) {
    auto& registry = GPGraphicRegistry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&](const TPictureFileFormat& f) { return f.Factory == Factory; }),
                   registry.end());
}

const TPictureFileFormat* TPictureFormats::Find(const QString& Ending) {
    const QString ending = Ending.toLower();
    for (const TPictureFileFormat& f : GPGraphicRegistry())
        if (f.Ending == ending)
            return &f;
    return nullptr;
}

const std::vector<TPictureFileFormat>& TPictureFormats::Formats() {
    return GPGraphicRegistry();
}

QStringList TPictureFormats::FileFilters() {
    QStringList filters;
    QStringList all;
    QStringList descriptions;
    QList<QStringList> patterns;
    for (const TPictureFileFormat& f : GPGraphicRegistry()) {
        const QString pattern = QStringLiteral("*.") + f.Ending;
        all << pattern;
        const qsizetype at = descriptions.indexOf(f.Description);
        if (at < 0) {
            descriptions << f.Description;
            patterns << QStringList{pattern};
        } else {
            patterns[at] << pattern;
        }
    }
    if (all.isEmpty())
        return filters;
    filters << QStringLiteral("All (") + all.join(QLatin1Char(' ')) + QLatin1Char(')');
    for (qsizetype i = 0; i < descriptions.size(); ++i)
        filters << descriptions[i] + QStringLiteral(" (") + patterns[i].join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

bool TPicture::LoadFromFile(const QString& FileName) {
    FGraphic.reset();
    const TPictureFileFormat* format = TPictureFormats::Find(QFileInfo(FileName).suffix());
    if (!format)
        return false;
    std::unique_ptr<TGraphic> graphic = format->Factory();
    if (!graphic || !graphic->LoadFromFile(FileName))
        return false;
    FGraphic = std::move(graphic);
    return true;
}

void Initialize_GPGraphic() {
    if (StartupManager_Enter(QStringLiteral("GPGraphic")) && IsFirstInstance())
        TGPGraphic::RegisterFileFormats();
}

void Finalize_GPGraphic() {
    if (IsFirstInstance())
        TGPGraphic::UnRegisterFileFormats();
    StartupManager_Leave(QStringLiteral("GPGraphic"));
}

} // namespace marlith
