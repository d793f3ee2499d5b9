// The file-source frame in a real window after a real pipeline was built
// for a generated clip: what the operator sees on the clip editor's Codecs
// page, compared with a reference picture.

#include "MediaTestSupport.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "support/MediaClips.h"
#include "support/PictureCompare.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

QString ReferencePath() {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/media/file_source_frame.png");
}

class FileSourceFrameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(gst::InitializeGStreamer());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        font.setHintingPreference(QFont::PreferNoHinting);
        QApplication::setFont(font);
        SetEmptyMediaStreamInfos(&FEmpty);
        FManager = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(
            CreateGStreamerFilterCatalogue(nullptr), std::make_shared<TFakeMediaEnvironment>());
        const QString clip = MediaTestFile(QStringLiteral("x11/clip.avi"));
        TClipRecipe recipe;
        recipe.Container = TClipContainer::Avi;
        QString error;
        ASSERT_TRUE(MakeMediaClip(clip, recipe, &error)) << error.toStdString();
        FDescription = std::make_unique<TZRL_StreamingMediaDataObject>();
        FDescription->SetSourceName(clip);
        FDescription->SetVideoSourceIndex(0);
        FDescription->SetAudioSourceIndex(0);
        FDescription->CheckForUpdate();

        FSheet = std::make_unique<QWidget>();
        FSheet->setFixedSize(420, 300);
        auto* layout = new QVBoxLayout(FSheet.get());
        FFrame = new TFrame_ZRL_DSFilterConfiguration_FileSource(FSheet.get());
        layout->addWidget(FFrame);
        FFrame->SetAssigned_StreamingMediaData(FDescription.get());
        FSheet->show();
        QElapsedTimer t;
        t.start();
        while (!(FSheet->windowHandle() && FSheet->windowHandle()->isExposed()) && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(FSheet->windowHandle()->isExposed());
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void TearDown() override {
        FSheet.reset();
        FDescription.reset();
        FManager.reset();
        SetEmptyMediaStreamInfos(nullptr);
    }
    QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(FSheet->winId()).toImage(); }

    TZRL_MediaStreamInfos FEmpty{-1};
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> FManager;
    std::unique_ptr<TZRL_StreamingMediaDataObject> FDescription;
    std::unique_ptr<QWidget> FSheet;
    TFrame_ZRL_DSFilterConfiguration_FileSource* FFrame = nullptr;
};

} // namespace

TEST_F(FileSourceFrameWindow, TheUsedElementsOfTheClipMatchTheReference) {
    EXPECT_EQ(FFrame->ComboBox_StreamingMediaFile_FilterSource_Second->currentText(),
              QStringLiteral("- Used: avidemux"));
    QString report;
    EXPECT_TRUE(
        PicturesMatch(Screen(), QImage(ReferencePath()), QStringLiteral("file_source_frame"), &report))
        << report.toStdString();
}

TEST_F(FileSourceFrameWindow, DISABLED_WriteFrameReference) {
    ASSERT_TRUE(Screen().save(ReferencePath()));
}
