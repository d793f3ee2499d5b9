// The picture class and the picture registry.

#include "ui/GPGraphic.h"

#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// A picture class for one format, as a descendant names its ending.
class TGPGraphicOfEnding : public TGPGraphic {
public:
    explicit TGPGraphicOfEnding(QString Ending) : FEnding(std::move(Ending)) {}
    QString ImageFileEnding() const override { return FEnding; }

private:
    QString FEnding;
};

QString WriteTestPicture(const QString& Name, int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QString file = test::TestHome() + QLatin1Char('/') + Name;
    EXPECT_TRUE(image.save(file));
    return file;
}

struct TRegistered {
    TRegistered() { TGPGraphic::RegisterFileFormats(); }
    ~TRegistered() { TGPGraphic::UnRegisterFileFormats(); }
};

} // namespace

TEST(GPGraphic, PictureLoadsThroughTheClassOfItsEnding) {
    const QString png = WriteTestPicture(QStringLiteral("p.PNG"), 37, 21);
    TPicture picture;
    EXPECT_FALSE(picture.LoadFromFile(png)); // nothing registered yet
    {
        TRegistered registered;
        ASSERT_TRUE(picture.LoadFromFile(png));
        auto* graphic = dynamic_cast<TGPGraphic*>(picture.Graphic());
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(picture.Width(), 37);
        EXPECT_EQ(picture.Height(), 21);
        EXPECT_FALSE(graphic->Transparent());
        // An unreadable file of a registered ending leaves the picture empty.
        QFile broken(test::TestHome() + QStringLiteral("/broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        EXPECT_FALSE(picture.LoadFromFile(broken.fileName()));
        EXPECT_EQ(picture.Graphic(), nullptr);
        EXPECT_FALSE(picture.LoadFromFile(test::TestHome() + QStringLiteral("/p.xyz")));
    }
    EXPECT_EQ(TPictureFormats::Find(QStringLiteral("png")), nullptr);
}

TEST(GPGraphic, RegistryTableAndFilters) {
    TRegistered registered;
    const struct {
        const char* Ending;
        const char* Description;
    } table[] = {{"bmp", "Bitmaps"},
                 {"rle", "Bitmaps"},
                 {"emf", "Enhanced Metafiles"},
                 {"wmf", "Metafiles"},
                 {"jpg", "JPEG"},
                 {"jpeg", "JPEG"},
                 {"png", "Portable Network Graphic"},
                 {"gif", "GIF graphic"},
                 {"tif", "TIFF image"},
                 {"tiff", "TIFF image"}};
    for (const auto& e : table) {
        const TPictureFileFormat* f = TPictureFormats::Find(QString::fromLatin1(e.Ending).toUpper());
        ASSERT_NE(f, nullptr) << e.Ending;
        EXPECT_EQ(f->Description, QString::fromLatin1(e.Description));
    }
    const QStringList filters = TPictureFormats::FileFilters();
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().startsWith(QStringLiteral("All (*.bmp *.rle *.emf")));
    EXPECT_TRUE(filters.contains(QStringLiteral("JPEG (*.jpg *.jpeg)")));
}

TEST(GPGraphic, AssignDrawAndEmptiness) {
    TGPGraphic empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        empty.Draw(p, QRect(0, 0, 8, 8));
    }
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(0, 0, 0)); // an empty graphic draws nothing

    TGPGraphic loaded;
    ASSERT_TRUE(loaded.LoadFromFile(WriteTestPicture(QStringLiteral("a.png"), 4, 2)));
    {
        QPainter p(&canvas);
        loaded.Draw(p, QRect(0, 0, 8, 8)); // stretched into the rectangle
    }
    EXPECT_EQ(canvas.pixel(7, 7), qRgb(10, 200, 30));

    // Another kind of graphic is not taken; a TGPGraphic is copied.
    struct TOtherGraphic : TGraphic {
        void Assign(const TGraphic*) override {}
        void Draw(QPainter&, const QRect&) const override {}
        bool Empty() const override { return false; }
        int Width() const override { return 99; }
        int Height() const override { return 99; }
        bool Transparent() const override { return true; }
        bool LoadFromFile(const QString&) override { return false; }
        bool SaveToFile(const QString&) const override { return false; }
        bool LoadFromStream(QIODevice&) override { return false; }
        bool SaveToStream(QIODevice&) const override { return false; }
    } other;
    loaded.Assign(&other);
    EXPECT_EQ(loaded.Width(), 4);
    empty.Assign(&loaded);
    EXPECT_EQ(empty.Width(), 4);
    EXPECT_EQ(empty.Height(), 2);
}

TEST(GPGraphic, SavesOnlyWithTheEncoderItsEndingNames) {
    const QString source = WriteTestPicture(QStringLiteral("s.png"), 5, 3);
    const struct {
        const char* Ending; // "" = the base class
        bool Saves;
    } cases[] = {{"", false}, {"png", true}, {"bmp", true}, {"jpg", false}, {"nonsense", false}};
    for (const auto& c : cases) {
        TGPGraphicOfEnding graphic{QString::fromLatin1(c.Ending)};
        ASSERT_TRUE(graphic.LoadFromFile(source));
        EXPECT_EQ(graphic.ImageFileEndingWithPoint(), QLatin1Char('.') + QString::fromLatin1(c.Ending));
        const QString target = test::TestHome() + QStringLiteral("/out_") + QString::fromLatin1(c.Ending);
        EXPECT_EQ(graphic.SaveToFile(target), c.Saves) << c.Ending;
        EXPECT_EQ(QFile::exists(target), c.Saves) << c.Ending;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        EXPECT_EQ(graphic.SaveToStream(buffer), c.Saves) << c.Ending;
        if (c.Saves) {
            buffer.seek(0);
            TGPGraphic back;
            ASSERT_TRUE(back.LoadFromStream(buffer));
            EXPECT_EQ(back.Width(), 5);
        }
    }
    TGPGraphicOfEnding none{QStringLiteral("png")};
    EXPECT_FALSE(none.SaveToFile(test::TestHome() + QStringLiteral("/empty.png"))); // no image
}
