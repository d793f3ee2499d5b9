// The element settings dialog on real elements: what it offers, what OK
// stores for the element's factory, and that the stored values reach the
// elements of that factory in later pipelines, also after a restart and
// also when an element appears inside a bin; places are never taken over.

#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "media/ZRL_ElementSettings.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"
#include "platform/gst/GstElementProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class ElementSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        // The configuration folder the program makes at start-up.
        QDir().mkpath(QFileInfo(GlobalSettings_FileName()).absolutePath());
        for (const char* f : {"audiotestsrc", "filesrc", "videotestsrc"})
            GlobalElementSettings().StoreFactorySettings(QLatin1String(f), {});
        InstallElementSettings();
    }
    void TearDown() override {
        for (const char* f : {"audiotestsrc", "filesrc", "videotestsrc"})
            GlobalElementSettings().StoreFactorySettings(QLatin1String(f), {});
        UninstallElementSettings();
    }
    static QString Property(const gst::TElementPtr& E, const char* Name) {
        QString v;
        EXPECT_TRUE(gst::GetElementProperty(E, QLatin1String(Name), v)) << Name;
        return v;
    }
    // Runs Action on the settings dialog once it shows modally.
    static void WhenShown(std::function<void(TForm_ZRL_ElementSettingsDLG&)> Action) {
        QTimer::singleShot(0, [Action] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TForm_ZRL_ElementSettingsDLG*>(w); d && d->InModalLoop()) {
                    Action(*d);
                    return;
                }
            WhenShown(Action);
        });
    }
};

} // namespace

TEST_F(ElementSettings, OffersTheWritableSettingsOfEachKindButNoPlaces) {
    TForm_ZRL_ElementSettingsDLG dialog;
    dialog.SetElement(gst::CreateElement(QStringLiteral("audiotestsrc")));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("audiotestsrc"));
    EXPECT_NE(qobject_cast<QDoubleSpinBox*>(dialog.PropertyEdit(QStringLiteral("freq"))), nullptr);
    EXPECT_NE(qobject_cast<QComboBox*>(dialog.PropertyEdit(QStringLiteral("wave"))), nullptr);
    EXPECT_NE(qobject_cast<QCheckBox*>(dialog.PropertyEdit(QStringLiteral("is-live"))), nullptr);
    EXPECT_NE(qobject_cast<QSpinBox*>(dialog.PropertyEdit(QStringLiteral("samplesperbuffer"))), nullptr);
    // Every object's name and parent are no settings.
    EXPECT_EQ(dialog.PropertyEdit(QStringLiteral("name")), nullptr);
    EXPECT_EQ(dialog.EditedValues().value(QStringLiteral("wave")), QStringLiteral("sine"));

    // Where a source reads from belongs to the clip: not offered.
    dialog.SetElement(gst::CreateElement(QStringLiteral("filesrc")));
    EXPECT_EQ(dialog.PropertyEdit(QStringLiteral("location")), nullptr);
    EXPECT_NE(dialog.PropertyEdit(QStringLiteral("blocksize")), nullptr);
    // Flag sets show one box per flag; construct-only settings none.
    dialog.SetElement(gst::CreateElement(QStringLiteral("playbin")));
    QWidget* flags = dialog.PropertyEdit(QStringLiteral("flags"));
    ASSERT_NE(flags, nullptr);
    EXPECT_NE(flags->findChild<QCheckBox*>(QStringLiteral("Flag_audio")), nullptr);
    EXPECT_EQ(dialog.PropertyEdit(QStringLiteral("uri")), nullptr);
    for (const gst::TElementPropertyInfo& p : gst::ElementProperties(dialog.Element()))
        if (p.ConstructOnly) {
            EXPECT_EQ(dialog.PropertyEdit(p.Name), nullptr) << p.Name.toStdString();
        }
}

TEST_F(ElementSettings, AChangedFrequencySurvivesARestartAndReachesEveryLaterElement) {
    // The operator changes the frequency and the wave form and presses OK.
    WhenShown([](TForm_ZRL_ElementSettingsDLG& D) {
        qobject_cast<QDoubleSpinBox*>(D.PropertyEdit(QStringLiteral("freq")))->setValue(880.5);
        auto* wave = qobject_cast<QComboBox*>(D.PropertyEdit(QStringLiteral("wave")));
        wave->setCurrentIndex(wave->findData(QStringLiteral("square")));
        D.Button_OK->click();
    });
    gst::TElementPtr shown = gst::CreateElement(QStringLiteral("audiotestsrc"));
    ASSERT_TRUE(TForm_ZRL_ElementSettingsDLG::Execute(shown, nullptr));
    EXPECT_EQ(Property(shown, "freq"), QStringLiteral("880.5"));
    // Only what differs from the defaults is stored.
    const TZRL_ElementPropertyValues stored =
        GlobalElementSettings().FactorySettings(QStringLiteral("audiotestsrc"));
    EXPECT_EQ(stored, (TZRL_ElementPropertyValues{{QStringLiteral("freq"), QStringLiteral("880.5")},
                                                  {QStringLiteral("wave"), QStringLiteral("square")}}));

    // A restart: the settings file is written and read again.
    UninstallElementSettings();
    GlobalSettings_Close();
    InstallElementSettings();
    EXPECT_EQ(GlobalElementSettings().FactorySettings(QStringLiteral("audiotestsrc")), stored);

    // An element the program makes, one in a pipeline from a description
    // and one that appears later inside a bin all get the values.
    EXPECT_EQ(Property(gst::CreateElement(QStringLiteral("audiotestsrc")), "freq"), QStringLiteral("880.5"));
    QString error;
    std::unique_ptr<gst::TPipeline> p =
        gst::TPipeline::FromLaunch(QStringLiteral("audiotestsrc name=tone num-buffers=2 ! fakesink"), &error);
    ASSERT_TRUE(p) << error.toStdString();
    EXPECT_EQ(Property(p->ElementByName(QStringLiteral("tone")), "wave"), QStringLiteral("square"));
    ASSERT_TRUE(p->SetStateAndWait(gst::TPipelineState::Paused, 10000));
    EXPECT_EQ(Property(p->ElementByName(QStringLiteral("tone")), "freq"), QStringLiteral("880.5"));
    p->SetStateAndWait(gst::TPipelineState::Null, 5000);

    gst::TPipeline built;
    gst::TElementPtr bin = gst::CreateElement(QStringLiteral("bin"));
    ASSERT_TRUE(built.AddElement(bin));
    GstElement* inner = gst_element_factory_make("audiotestsrc", "inner");
    ASSERT_TRUE(gst_bin_add(GST_BIN(bin->Native()), inner));
    EXPECT_EQ(Property(built.ElementByName(QStringLiteral("inner")), "freq"), QStringLiteral("880.5"));
    // Other factories keep their defaults.
    EXPECT_EQ(Property(gst::CreateElement(QStringLiteral("videotestsrc")), "pattern"),
              QStringLiteral("smpte"));
}

TEST_F(ElementSettings, CancelStoresNothingAndAPlaceInTheFileIsNeverApplied) {
    WhenShown([](TForm_ZRL_ElementSettingsDLG& D) {
        qobject_cast<QDoubleSpinBox*>(D.PropertyEdit(QStringLiteral("freq")))->setValue(1000);
        D.Button_CANCEL->click();
    });
    EXPECT_FALSE(
        TForm_ZRL_ElementSettingsDLG::Execute(gst::CreateElement(QStringLiteral("audiotestsrc")), nullptr));
    EXPECT_TRUE(GlobalElementSettings().FactorySettings(QStringLiteral("audiotestsrc")).isEmpty());

    // A settings file edited by hand may name a file to read: it is not
    // taken, the other values are.
    {
        TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
        ini->WriteString(QStringLiteral("ElementSettings_filesrc"), QStringLiteral("location"),
                         QStringLiteral("/etc/passwd"));
        ini->WriteString(QStringLiteral("ElementSettings_filesrc"), QStringLiteral("blocksize"),
                         QStringLiteral("8192"));
    }
    InstallElementSettings();
    gst::TElementPtr src = gst::CreateElement(QStringLiteral("filesrc"));
    EXPECT_EQ(Property(src, "location"), QString());
    EXPECT_EQ(Property(src, "blocksize"), QStringLiteral("8192"));
}
