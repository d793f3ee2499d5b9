// The gallery: every control of the set in fixed states, rendered with a
// fixed size, font, style and palette on the offscreen platform, compared
// with the reference picture tests/fixtures/ui/controls_gallery.png within a
// tolerance. The hidden test DISABLED_ControlGallery.WriteReference writes
// the reference again (run it with --gtest_also_run_disabled_tests).

#include "SyntheticInput.h"
#include "support/PictureCompare.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/WindowFramework_Install.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/Frame_TransparencyControl.h"
#include "ui/forms/controls/OfficeColorPickers.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"
#include "ui/forms/controls/mbOfficeColorDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using namespace marlith::test;

namespace {

TSystemColorTable GalleryColors;
TColor GallerySystemColor(int Index) {
    return Index >= 0 && Index < SystemColorCount ? GalleryColors[size_t(Index)] : 0;
}

QString GalleryReferenceFile() {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/ui/controls_gallery.png");
}

// The same look on every machine: Fusion with its own palette, DejaVu Sans
// 11 pixels, system colours from that palette.
void FixTheLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    GalleryColors = SysColorsFromPalette(QApplication::palette());
    SetSystemColorResolver(&GallerySystemColor);
    UpdateHighlightColor();
}

// Every widget below Root in the fixed font family (sizes stay).
void FixFonts(QWidget* Root) {
    QList<QWidget*> all = Root->findChildren<QWidget*>();
    all.prepend(Root);
    for (QWidget* w : all) {
        QFont f = w->font();
        f.setFamily(QStringLiteral("DejaVu Sans"));
        f.setHintingPreference(QFont::PreferNoHinting);
        w->setFont(f);
    }
}

QPixmap GallerySolid(const QColor& Color) {
    QPixmap p(12, 12);
    p.fill(Color);
    return p;
}

struct TGallery {
    QWidget Window;
    std::unique_ptr<TOfficeMoreColorsWin> Dialog;
    TImageList Images;

    TGallery() {
        Window.setFixedSize(640, 510);
        Window.setAutoFillBackground(true);
        Images.Add(GallerySolid(QColor(200, 40, 40)));
        Images.Add(GallerySolid(QColor(40, 160, 40)));

        // Buttons.
        auto* flat = new TZRLSpeedButton(&Window);
        flat->setGeometry(10, 10, 70, 24);
        flat->setText(QStringLiteral("Flat"));
        auto* hovered = new TZRLSpeedButton(&Window);
        hovered->setGeometry(85, 10, 70, 24);
        hovered->setText(QStringLiteral("Hover"));
        Enter(hovered);
        auto* down = new TZRLSpeedButton(&Window);
        down->setGeometry(160, 10, 70, 24);
        down->setText(QStringLiteral("Down"));
        down->SetImageList(&Images);
        down->SetImageIndex(0);
        down->SetImageIndexDown(1);
        down->SetGroupIndex(1);
        down->SetDown(true);
        auto* raised = new TSpeedButton(&Window);
        raised->setGeometry(235, 10, 70, 24);
        raised->setText(QStringLiteral("Raised"));
        auto* repeat = new TRepeatButton(&Window);
        repeat->setGeometry(310, 10, 24, 24);
        repeat->setText(QStringLiteral("+"));
        auto* dropDown = new TDropDownButton(&Window);
        dropDown->setGeometry(340, 10, 60, 24);
        dropDown->setText(QStringLiteral("Zoom"));
        auto* handle = new TPanelDisableGray(&Window);
        handle->setGeometry(405, 10, 24, 24);
        handle->SetGlyph(GallerySolid(QColor(60, 60, 200)));
        auto* disabled = new TSpeedButton(&Window);
        disabled->setGeometry(435, 10, 70, 24);
        disabled->setText(QStringLiteral("Disabled"));
        disabled->setEnabled(false);

        // Numeric entry fields and panels.
        auto* time = new TMouseUpDownEdit(&Window);
        time->setGeometry(10, 44, 110, 22);
        time->setText(QStringLiteral("00:01:23.456"));
        auto* number = new TMouseUpDownEdit(&Window);
        number->setGeometry(125, 44, 80, 22);
        number->setText(QStringLiteral("-12.50"));
        const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        for (int i = 0; i < 3; ++i) {
            auto* panel = new TZRLPanel(&Window);
            panel->setGeometry(215 + i * 110, 44, 100, 22);
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->SetColor(i == 1 ? 0x80FFFF : SystemColor(COLOR_BTNFACE));
            panel->SetCaption(QStringLiteral("Panel %1").arg(i + 1));
            panel->SetAlignment(alignments[i]);
        }

        // Faders.
        auto* fader = new TSchiebeRegler(&Window);
        fader->setGeometry(10, 80, 200, 16);
        fader->UpdateValue(40);
        auto* vertical = new TSchiebeRegler(&Window);
        vertical->setGeometry(220, 76, 16, 90);
        vertical->SetVertical(true);
        vertical->UpdateValue(70);
        auto* volume = new TVolumeRegler(&Window);
        volume->setGeometry(10, 104, 200, 16);
        volume->SetMaxValue(200);
        volume->SetStandardValue(100);
        volume->UpdateValue(150);
        auto* quiet = new TVolumeRegler(&Window);
        quiet->setGeometry(10, 128, 200, 16);
        quiet->SetMaxValue(200);
        quiet->SetStandardValue(100);
        quiet->UpdateValue(60);
        auto* brightness = new TBrightnessRegler(&Window);
        brightness->setGeometry(10, 152, 200, 16);
        brightness->UpdateValue(60);
        brightness->SetOutputLimit(80);

        // Level meters.
        auto* meter = new TFrame_AudioSamplePeakDataViewer(&Window);
        meter->setGeometry(250, 76, 250, 40);
        meter->Label_Info->setText(QStringLiteral("A"));
        TSample64 peak;
        peak.F[0] = 0.5;
        peak.F[1] = 0.97;
        peak.F[2] = 0.02;
        meter->Ausschlag(peak, 3, 0);
        auto* strip = new TFrame_MultiAudioSamplePeakDataViewer(&Window);
        strip->setGeometry(250, 120, 380, 81);
        strip->UpdateViewerVisibility(2, false);
        strip->UpdateViewerVisibility(3, false);
        strip->UpdateVisibility();
        TSample64 stereo;
        stereo.F[0] = 0.8;
        stereo.F[1] = 0.3;
        strip->GetViewer(0)->Ausschlag(stereo, 2, 0);
        stereo.F[0] = 1.0;
        strip->GetViewer(1)->Ausschlag(stereo, 2, 0);

        // Colour box, transparency slider, splitters, sizer.
        auto* colorBox = new TFrame_KTR_ColorBox(&Window);
        colorBox->setGeometry(10, 210, 216, 23);
        colorBox->SetSelectedColor(0xF0CAA6); // sky blue
        auto* transparency = new TFrame_TransparencyControl(&Window);
        transparency->setGeometry(240, 210, 200, 30);
        transparency->TrackBar_Transparency->setValue(160);
        auto* splitter = new TNotifySplitter(Qt::Horizontal, &Window);
        splitter->setGeometry(10, 250, 200, 60);
        splitter->setHandleWidth(5);
        splitter->addWidget(new QLabel(QStringLiteral("left"), splitter));
        splitter->addWidget(new QLabel(QStringLiteral("right"), splitter));
        auto* bordered = new TZRL_TransparentSplitter(Qt::Horizontal, &Window);
        bordered->setGeometry(220, 250, 200, 60);
        bordered->setHandleWidth(6);
        bordered->SetBorder(true);
        bordered->addWidget(new QLabel(QStringLiteral("one"), bordered));
        bordered->addWidget(new QLabel(QStringLiteral("two"), bordered));
        auto* track = new TZRL_TransparentPanel(&Window);
        track->setGeometry(430, 250, 200, 60);
        track->setFrameStyle(QFrame::Box | QFrame::Plain);
        new THeightSizer(track);

        // The pickers of the colour dialog.
        auto* hexa = new THexaColorPicker(&Window);
        hexa->setGeometry(10, 320, 160, 180);
        hexa->SetSelectedColor(hexa->CellColor(0));
        auto* hsl = new THSLColorPicker(&Window);
        hsl->setGeometry(180, 320, 180, 120);
        hsl->SetSelectedColor(0x3060C0);
        auto* swatch = new TColorSwatch(&Window);
        swatch->setGeometry(370, 320, 40, 24);
        swatch->SetColor(0x3060C0);

        // The more-colours dialog itself.
        Dialog = std::make_unique<TOfficeMoreColorsWin>();
        Dialog->OldSwatch->SetColor(0x2080FF);
        Dialog->SetNewColorQuietly(0x20C040);

        FixFonts(&Window);
        FixFonts(Dialog.get());
    }

    QImage Render() {
        Window.move(1000, 1000); // away from the pointer
        Window.show();
        Dialog->move(1000, 1000);
        Dialog->show();
        QApplication::processEvents();
        const QImage controls = Window.grab().toImage();
        const QImage dialog = Dialog->grab().toImage();
        QImage result(controls.width() + dialog.width() + 10, std::max(controls.height(), dialog.height()),
                      QImage::Format_RGB32);
        result.fill(Qt::white);
        QPainter p(&result);
        p.drawImage(0, 0, controls);
        p.drawImage(controls.width() + 10, 0, dialog);
        p.end();
        Dialog->hide();
        return result;
    }
};

} // namespace

TEST(ControlGallery, RendersLikeTheReference) {
    FixTheLook();
    TGallery gallery;
    const QImage actual = gallery.Render();
    const QImage reference(GalleryReferenceFile());
    ASSERT_FALSE(reference.isNull()) << "missing " << GalleryReferenceFile().toStdString();
    QString report;
    EXPECT_TRUE(PicturesMatch(actual, reference, QStringLiteral("controls_gallery"), &report))
        << report.toStdString();
}

TEST(ControlGallery, DISABLED_WriteReference) {
    FixTheLook();
    TGallery gallery;
    const QImage image = gallery.Render();
    ASSERT_TRUE(image.save(GalleryReferenceFile()));
}
