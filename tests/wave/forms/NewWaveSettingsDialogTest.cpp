#include "core/MainThread.h"
#include "support/TestEnv.h"
#include "ui/DialogTransparency.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/forms/SetNewWaveSettings_DLG.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Runs Action on the modal form once it shows.
void OnForm(std::function<void(TForm_SetNewWaveSettingsDialog*)> Action) {
    QTimer::singleShot(0, [Action] {
        auto* form = qobject_cast<TForm_SetNewWaveSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Action(form);
    });
}

void Click(TForm_SetNewWaveSettingsDialog* Form, const char* Button) {
    auto* button = Form->findChild<QPushButton*>(QString::fromLatin1(Button));
    ASSERT_NE(button, nullptr);
    button->click();
}

} // namespace

TEST(NewWaveSettingsDialog, OpensWithDesignedChoicesAndTakesTheSelection) {
    TSetNewWaveSettingsDialog dialog;
    EXPECT_EQ(dialog.Spuren(), 0);
    EXPECT_EQ(dialog.SampleRate(), 0);
    OnForm([](TForm_SetNewWaveSettingsDialog* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("new Wave-file properties"));
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        auto* tracks = form->findChild<QGroupBox*>(QStringLiteral("RadioGroup_Tracks"));
        auto* rates = form->findChild<QGroupBox*>(QStringLiteral("RadioGroup_Samplerate"));
        ASSERT_TRUE(tracks && rates);
        EXPECT_EQ(tracks->title(), QStringLiteral("Tracks"));
        EXPECT_EQ(rates->title(), QStringLiteral("Samplerate"));
        QStringList items;
        for (QRadioButton* r : rates->findChildren<QRadioButton*>())
            items << r->text();
        EXPECT_EQ(items, (QStringList{"48000", "44100", "32000", "22050", "11025"}));
        EXPECT_EQ(form->TracksItemIndex(), 1);     // Stereo
        EXPECT_EQ(form->SamplerateItemIndex(), 1); // 44100
        form->SetTracksItemIndex(0);
        form->SetSamplerateItemIndex(3);
        Click(form, "OKBtn");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Spuren(), 1);
    EXPECT_EQ(dialog.SampleRate(), 22050);
}

TEST(NewWaveSettingsDialog, PreselectsKnownValuesOnly) {
    struct Case {
        int Spuren, Rate;
        int TrackIndex, RateIndex;
    } cases[] = {{1, 11025, 0, 4}, {2, 48000, 1, 0}, {3, 96000, 1, 1}, {1, 0, 0, 1}};
    for (const Case& c : cases) {
        TSetNewWaveSettingsDialog dialog;
        dialog.SetSpuren(c.Spuren);
        dialog.SetSampleRate(c.Rate);
        OnForm([c](TForm_SetNewWaveSettingsDialog* form) {
            EXPECT_EQ(form->TracksItemIndex(), c.TrackIndex) << c.Spuren;
            EXPECT_EQ(form->SamplerateItemIndex(), c.RateIndex) << c.Rate;
            Click(form, "CancelBtn");
        });
        EXPECT_FALSE(dialog.Execute());
        // Cancel changes nothing.
        EXPECT_EQ(dialog.Spuren(), c.Spuren);
        EXPECT_EQ(dialog.SampleRate(), c.Rate);
    }
}

// A wave file created without a format asks the operator.
TEST(NewWaveSettingsDialog, CreatingAWaveFileWithoutAFormatAsks) {
    RegisterMainThread();
    Initialize_SetNewWaveSettings_DLG();
    TGlobalWaveDateiManager manager;
    auto* wave = new TWaveDatei(&manager);
    const QString file = test::TestHome() + QStringLiteral("/asked.wav");

    OnForm([](TForm_SetNewWaveSettingsDialog* form) { Click(form, "CancelBtn"); });
    EXPECT_FALSE(wave->CreateWaveDatei(file, 0, 0, false));
    EXPECT_FALSE(QFileInfo::exists(file));

    OnForm([](TForm_SetNewWaveSettingsDialog* form) {
        form->SetTracksItemIndex(0);
        form->SetSamplerateItemIndex(2);
        Click(form, "OKBtn");
    });
    ASSERT_TRUE(wave->CreateWaveDatei(file, 0, 0, false));
    EXPECT_FALSE(wave->IsStereo());
    EXPECT_EQ(wave->SampleRate(), 32000u);
    Finalize_SetNewWaveSettings_DLG();
}

// The form is a dialog of the window framework and takes the shared dialog
// transparency when no procedure of its own is installed.
TEST(NewWaveSettingsDialog, IsAFrameworkDialogWithTheSharedTransparency) {
    SetNewWaveSettingsTransparencyProc(nullptr);
    SetTransparency_Dialogs(204);
    int spuren = 0, rate = 0;
    {
        TForm_SetNewWaveSettingsDialog form(&spuren, &rate);
        const auto& dialogs = KTRDialogsList();
        EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), &form), dialogs.end());
        EXPECT_FALSE(form.MoveDialogToCursor());
        EXPECT_NEAR(form.windowOpacity(), 204 / 255.0, 0.01);
        // Escape answers Cancel, Enter OK with the selection.
        QTimer::singleShot(0, [&form] {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&form, &esc);
        });
        EXPECT_EQ(form.ShowModal(), mrCancel);
        QTimer::singleShot(0, [&form] {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&form, &enter);
        });
        EXPECT_EQ(form.ShowModal(), mrOk);
        EXPECT_EQ(spuren, 2);
        EXPECT_EQ(rate, 44100);
    }
    SetTransparency_Dialogs(255);
}
