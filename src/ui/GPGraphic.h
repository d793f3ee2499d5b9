#pragma once

// Pictures by file ending: the abstract graphic of the window library
// (TGraphic), the program's graphic class for the common picture formats
// (TGPGraphic, one QImage), the registry of endings with their descriptions
// and classes, and the picture object (TPicture) that loads a file through
// the class registered for its ending. Main thread only.

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QRect;

namespace marlith {

class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual void Assign(const TGraphic* Source) = 0;
    // Stretches the picture into Rect; an empty graphic draws nothing.
    virtual void Draw(QPainter& Canvas, const QRect& Rect) const = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Transparent() const = 0;
    virtual bool LoadFromFile(const QString& FileName) = 0;
    virtual bool SaveToFile(const QString& FileName) const = 0;
    virtual bool LoadFromStream(QIODevice& Stream) = 0;
    virtual bool SaveToStream(QIODevice& Stream) const = 0;
};

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

// The image a TGPGraphic holds.
using TCustomGPImage = QImage;

class TGPGraphic : public TGraphic {
public:
    TGPGraphic() = default;
    ~TGPGraphic() override = default;

    // Only a TGPGraphic source is taken (a copy of its image); other
    // sources leave the graphic unchanged.
    void Assign(const TGraphic* Source) override;
    void Draw(QPainter& Canvas, const QRect& Rect) const override;
    bool Empty() const override { return FGPImage.isNull(); }
    int Width() const override { return FGPImage.width(); }
    int Height() const override { return FGPImage.height(); }
    bool Transparent() const override { return false; }
    // Replaces the held image with the file's (without its embedded colour
    // profile); a file that cannot be read leaves the graphic empty.
    bool LoadFromFile(const QString& FileName) override;
    // Writes with the encoder of the MIME type "image/" + ImageFileEnding
    // (through a temporary file renamed over the target); nothing without an
    // image or without such an encoder.
    bool SaveToFile(const QString& FileName) const override;
    bool LoadFromStream(QIODevice& Stream) override;
    bool SaveToStream(QIODevice& Stream) const override;

    // The ending (without the point) that names the encoder. This class
    // names none, so it saves nothing; a descendant for one format names it.
    virtual QString ImageFileEnding() const { return QString(); }
    QString ImageFileEndingWithPoint() const { return QLatin1Char('.') + ImageFileEnding(); }

    const TCustomGPImage& GPImage() const { return FGPImage; }

    static std::unique_ptr<TGraphic> Create() { return std::make_unique<TGPGraphic>(); }
    // Registers this class for bmp, rle, emf, wmf, jpg, jpeg, png, gif, tif
    // and tiff in place of the classes registered before for them.
    static void RegisterFileFormats();
    static void UnRegisterFileFormats();

private:
    QString EncoderFormat() const;

    TCustomGPImage FGPImage;
};

// One registered ending.
struct TPictureFileFormat {
    QString Ending; // lower case, without the point
    QString Description;
    TGraphicFactory Factory = nullptr;
};

// The registry of picture endings (the last registration of an ending wins).
class TPictureFormats {
public:
    static void RegisterFileFormat(const QString& Ending, const QString& Description,
                                   TGraphicFactory Factory);
    // Removes every ending registered for the class.
    static void UnregisterGraphicClass(TGraphicFactory Factory);
    static const TPictureFileFormat* Find(const QString& Ending);
    static const std::vector<TPictureFileFormat>& Formats();
    // The name filters of the registered formats for the file dialogs:
    // "All (*.bmp *.jpg ...)", then one per description.
    static QStringList FileFilters();
};

// The picture object: holds the graphic of the class registered for the
// ending of the file it loaded.
class TPicture {
public:
    // False (and an empty picture) for an unregistered ending or an
    // unreadable file.
    bool LoadFromFile(const QString& FileName);
    void Clear() { FGraphic.reset(); }
    TGraphic* Graphic() const { return FGraphic.get(); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// The unit's start-up and shut-down (registration in the first instance).
void Initialize_GPGraphic();
void Finalize_GPGraphic();

} // namespace marlith
