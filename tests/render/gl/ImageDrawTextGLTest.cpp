// A text object drawn by the renderer's scene pass on llvmpipe: its letters
// come from its surface font through the fixed-function effect, and a
// letter its font has not built asks for an update of the object.

#include "ImageDrawGLFixture.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/objects/ZRL_XML_Parser.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

const QString TextFont = QStringLiteral(MARLITH_FIXTURES_DIR "/render/DejaVuSans.ttf");

class ImageDrawTextGL : public ImageDrawGL {
public:
    void LoadText(const QString& Text) {
        AdjustValues = [Text](TZRL_D3D_ImageValues& V) {
            V.LayoutType = qvltText;
            V.SurfaceFontName = TextFont;
            V.SurfaceFontHeight = 16;
            V.SurfaceFontCharactersOnly = true;
            V.SurfaceFont_Text = Text;
            V.SurfaceFontScalingType = 0; // the whole text one unit high
        };
        Load();
        ASSERT_EQ(Image().FLayoutType, qvltText);
        ASSERT_NE(Image().FZRLFont, nullptr);
        // In front of an identity camera: clip space is the object space.
        for (auto& m : Drawer->GetPerHeadData(0).Actual_Camera_View_Matrix)
            D3DMatrixIdentity(m);
        for (auto& m : Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix)
            D3DMatrixIdentity(m);
    }
    QImage TextFrame() {
        D3DMatrixTranslation(ObjectStatus.Actual_WorldMatrix, 0, 0, 0.5f);
        return Frame();
    }
    static int WhitePixels(const QImage& Img) {
        int n = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x) {
                const QRgb c = Img.pixel(x, y);
                n += qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240 ? 1 : 0;
            }
        return n;
    }
};

TEST_F(ImageDrawTextGL, ATextObjectDrawsItsLettersAndAMissingLetterAsksForAnUpdate) {
    LoadText(QStringLiteral("AB"));
    const int32_t trianglesBefore = Renderer->TotalTrianglesCount;
    const QImage img = TextFrame();
    const uint32_t faces = Image().FZRLFont->LastDraw_NumFaces();
    EXPECT_GT(faces, 0u);
    EXPECT_GE(Renderer->TotalTrianglesCount - trianglesBefore, int32_t(faces));
    EXPECT_GT(WhitePixels(img), 200);
    EXPECT_TRUE(Image().IDsEqual());
    // "Z" is not among the font's letters (only those of the text were
    // built): drawn without it, the object asks to be loaded again.
    Image().SetSurfaceFont_TextData(QStringLiteral("ABZ"));
    EXPECT_GT(WhitePixels(TextFrame()), 200);
    EXPECT_NE(Image().ForcedObjectID(), Image().ActualObjectID());
}

// Where a text object's text comes from: its file (plain, or through the
// XML reader with the tag list), else the text of its values. A URL is not
// read as a file; a file above the size limit or nested deeper than the XML
// reader takes is skipped with a log line; a show-network client reads no
// file at all.
TEST_F(ImageDrawTextGL, TheTextComesFromItsFileOrElseFromItsValues) {
    const QString plain = Dir.path() + QStringLiteral("/plain.txt");
    const QString xml = Dir.path() + QStringLiteral("/feed.xml");
    const QString big = Dir.path() + QStringLiteral("/big.txt");
    auto write = [](const QString& File, const QByteArray& Bytes) {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(Bytes), Bytes.size());
    };
    write(plain, "First line\nSecond line\n");
    write(xml, "<feed><item><title>Hello</title></item></feed>");
    // Nested one level deeper than the XML reader takes.
    const QString deep = Dir.path() + QStringLiteral("/deep.xml");
    write(deep, QByteArray("<item>").repeated(XMLMaxNestingDepth) + "<title>Deep</title>" +
                    QByteArray("</item>").repeated(XMLMaxNestingDepth));
    // Read whole (no tags) in the encoding the file names.
    const QString latin = Dir.path() + QStringLiteral("/latin.xml");
    write(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<feed>Caf\xE9</feed>");
    write(big, "Big");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(TZRL_D3D_Image::MaxTextFileBytes + 1));
    }
    const QString fallback = QStringLiteral("Values");
    const QString tags = QStringLiteral("item.title");
    struct TCase {
        const char* Name;
        QString File;
        bool XML;
        bool NetworkClient;
        QString Expected;
        QString Tags = QStringLiteral("item.title");
    } cases[] = {
        {"plain file", plain, false, false, QStringLiteral("First line\r\nSecond line")},
        {"XML file", xml, true, false, XMLFileToText(xml, tags)},
        {"XML file nested too deep", deep, true, false, fallback},
        {"XML file in Latin-1 without tags", latin, true, false,
         QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<feed>Caf\u00e9</feed>\r\n"), QString()},
        {"URL without the XML reader", QStringLiteral("http://127.0.0.1:9/text.txt"), false, false, fallback},
        {"missing file", Dir.path() + QStringLiteral("/none.txt"), false, false, fallback},
        {"file above the limit", big, false, false, fallback},
        {"show-network client", plain, false, true, fallback},
    };
    ASSERT_FALSE(cases[1].Expected.isEmpty());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Renderer->ScenePassHooks.NetworkClientEnabled = [client = c.NetworkClient] { return client; };
        AdjustValues = [&](TZRL_D3D_ImageValues& V) {
            V.LayoutType = qvltText;
            V.SurfaceFontName = TextFont;
            V.SurfaceFontHeight = 16;
            V.SurfaceFontCharactersOnly = true;
            V.SurfaceFont_Text = fallback;
            V.SurfaceFont_TextSourceFileNameURL = c.File;
            V.SurfaceFont_XMLParserEnabled = c.XML;
            V.SurfaceFont_XMLTagList = c.Tags;
        };
        Load();
        ASSERT_NE(Image().FZRLFont, nullptr);
        EXPECT_EQ(Image().SurfaceFont_TextData(), c.Expected);
    }
    Renderer->ScenePassHooks.NetworkClientEnabled = nullptr;
}

// A show-network client asks its server once per load for the text the
// server's object shows, and only while its own text is still the stored one
// (compared without case): a text the server delivered is not asked again.
TEST_F(ImageDrawTextGL, AShowNetworkClientAsksItsServerOnceForTheStoredText) {
    struct TCase {
        const char* Name;
        bool NetworkClient;
        QString Shown; // empty: the stored text as loaded
        int Expected;
    } cases[] = {
        {"client showing the stored text", true, QString(), 1},
        {"client, stored text in other case", true, QStringLiteral("stored"), 1},
        {"client showing a delivered text", true, QStringLiteral("Delivered"), 0},
        {"no client", false, QString(), 0},
    };
    std::vector<int32_t> requests;
    Renderer->ScenePassHooks.RequestSurfaceFontText = [&requests](int32_t Address) { requests.push_back(Address); };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        requests.clear();
        Renderer->ScenePassHooks.NetworkClientEnabled = [client = c.NetworkClient] { return client; };
        LoadText(QStringLiteral("STORED"));
        if (!c.Shown.isEmpty())
            Image().SetSurfaceFont_TextData(c.Shown);
        TextFrame();
        TextFrame();
        EXPECT_EQ(requests, std::vector<int32_t>(size_t(c.Expected), Address));
    }
    Renderer->ScenePassHooks.NetworkClientEnabled = nullptr;
    Renderer->ScenePassHooks.RequestSurfaceFontText = nullptr;
}

} // namespace
