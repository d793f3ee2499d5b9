// The file, picture and font dialogs: start folder, modal phase and the
// keep-in-front check.

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "support/TestEnv.h"
#include "ui/GPGraphic.h"
#include "ui/WindowFramework.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

bool DialogsTestLeftHeld = false;
int16_t DialogsTestKeyState(int Key) {
    return Key == LeftMouseButtonKey() && DialogsTestLeftHeld ? int16_t(-32768) : int16_t(0);
}

QString MakeFile(const QString& Relative) {
    const QString file = test::TestHome() + QLatin1Char('/') + Relative;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return file;
}

template <typename TDialog> void WhileOpen(TDialog& Dialog, std::function<void(QDialog*)> Action) {
    QTimer::singleShot(0, [&Dialog, Action] {
        QDialog* d = Dialog.Dialog();
        ASSERT_NE(d, nullptr);
        Action(d);
    });
}

} // namespace

TEST(CommonDialogs, FileDialogStartsInTheFolderOfItsFile) {
    const QString file = MakeFile(QStringLiteral("pictures/show/scene.txt"));
    TZRLOpenDialog open;
    open.FileName = file;
    open.Filter = QStringLiteral("Text (*.txt)|*.txt|All|*.*");
    const int modalBefore = ModalDialogCount.load();
    WhileOpen(open, [&](QDialog* d) {
        auto* fd = static_cast<QFileDialog*>(d);
        EXPECT_EQ(ModalDialogCount.load(), modalBefore + 1);
        EXPECT_EQ(fd->directory().absolutePath(), QFileInfo(file).absolutePath());
        EXPECT_EQ(fd->nameFilters(), (QStringList{"Text (*.txt)", "All (*.*)"}));
        EXPECT_TRUE(fd->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(open.Timer()->isActive());
        EXPECT_EQ(open.CapturedWindowHandle(), fd);
        static_cast<QDialog*>(fd)->accept();
    });
    ASSERT_TRUE(open.Execute(nullptr));
    EXPECT_EQ(open.FileName, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(open.InitialDir, QFileInfo(file).path());
    EXPECT_EQ(ModalDialogCount.load(), modalBefore);
    EXPECT_FALSE(open.Timer()->isActive());
    EXPECT_EQ(open.CapturedWindowHandle(), nullptr);

    // Without a file the open dialog starts in the current folder.
    open.FileName.clear();
    open.InitialDir = QStringLiteral("/somewhere");
    WhileOpen(open, [](QDialog* d) {
        EXPECT_EQ(static_cast<QFileDialog*>(d)->directory().absolutePath(), QDir::currentPath());
        d->reject();
    });
    EXPECT_FALSE(open.Execute(nullptr));
    EXPECT_TRUE(open.InitialDir.isEmpty());

    // The save dialog saves, with its default ending.
    TZRLSaveDialog save;
    save.FileName = test::TestHome() + QStringLiteral("/out/new");
    save.DefaultExt = QStringLiteral("ktr");
    WhileOpen(save, [](QDialog* d) {
        auto* fd = static_cast<QFileDialog*>(d);
        EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(fd->defaultSuffix(), QStringLiteral("ktr"));
        d->reject();
    });
    EXPECT_FALSE(save.Execute(nullptr));
    EXPECT_EQ(save.InitialDir, test::TestHome() + QStringLiteral("/out"));
}

TEST(CommonDialogs, FilterTexts) {
    const struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"Bitmaps|*.bmp;*.rle|All files|*.*", {"Bitmaps (*.bmp *.rle)", "All files (*.*)"}},
        {"Projects (*.ktr)|*.ktr", {"Projects (*.ktr)"}},
        {"", {}},
        {"odd|", {"odd ()"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TZRLFileDialog::NameFiltersOf(QString::fromLatin1(c.Filter)), c.Expected) << c.Filter;
}

TEST(CommonDialogs, KeepInFrontOnlyWhenItMayTakeTheActivation) {
    SetAsyncKeyStateHook(&DialogsTestKeyState);
    QWidget other;
    other.show();
    TZRLOpenDialog open;
    WhileOpen(open, [&](QDialog* d) {
        QApplication::setActiveWindow(&other);
        ApplicationActive.store(true);
        DialogsTestLeftHeld = true; // a drag inside the dialog is never interrupted
        EXPECT_FALSE(open.KeepInFrontCheck());
        DialogsTestLeftHeld = false;
        ApplicationActive.store(false); // another application is in front
        EXPECT_FALSE(open.KeepInFrontCheck());
        ApplicationActive.store(true);
        EXPECT_TRUE(open.KeepInFrontCheck());
        QApplication::setActiveWindow(d);
        EXPECT_FALSE(open.KeepInFrontCheck()); // already in front
        d->reject();
    });
    EXPECT_FALSE(open.Execute(&other));
    EXPECT_FALSE(open.KeepInFrontCheck()); // closed: nothing to keep
    SetAsyncKeyStateHook(nullptr);
}

TEST(CommonDialogs, PictureDialogReleasesItsPreviewAndFontDialogReturnsTheFont) {
    TGPGraphic::RegisterFileFormats();
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString png = test::TestHome() + QStringLiteral("/preview.png");
    ASSERT_TRUE(image.save(png));
    TZRLOpenPictureDialog picture;
    picture.FileName = png;
    WhileOpen(picture, [&](QDialog* d) {
        auto* fd = static_cast<QFileDialog*>(d);
        EXPECT_TRUE(fd->nameFilters().first().startsWith(QStringLiteral("All (")));
        picture.ShowPreview(png);
        EXPECT_EQ(picture.PreviewPicture().Width(), 12);
        ASSERT_NE(picture.PreviewImage(), nullptr);
        EXPECT_FALSE(picture.PreviewImage()->pixmap().isNull());
        d->reject();
    });
    EXPECT_FALSE(picture.Execute());
    EXPECT_EQ(picture.PreviewPicture().Graphic(), nullptr);
    TGPGraphic::UnRegisterFileFormats();

    TZRLFontDialog font;
    QFont wanted(QStringLiteral("DejaVu Sans"));
    wanted.setPointSize(13);
    font.Font = wanted;
    WhileOpen(font, [](QDialog* d) {
        EXPECT_EQ(static_cast<QFontDialog*>(d)->currentFont().pointSize(), 13);
        d->accept();
    });
    EXPECT_TRUE(font.Execute(nullptr));
    EXPECT_EQ(font.Font.pointSize(), 13);
}
