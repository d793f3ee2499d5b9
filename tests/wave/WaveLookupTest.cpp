#include "WaveTestSupport.h"
#include "wave/WaveDatei_Manager.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using namespace marlith::test;

// A stand-in for the wave editor: opens the file in a wave file object of
// the manager, as a tab's wave edit control would.
class WaveLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Manager = std::make_unique<TGlobalWaveDateiManager>();
        Hooks.OpenInWaveEditor = [this](const QString& Name) -> TWaveDatei* {
            EditorOpened << Name;
            auto* wave = new TWaveDatei(Manager.get());
            wave->SetWaveDateiName(Name);
            if (!wave->IsOpen()) {
                delete wave;
                return nullptr;
            }
            return wave;
        };
        Hooks.FileNotFound = [this](QString& Name, bool SearchTheFile) {
            Asked << Name;
            LastSearchTheFile = SearchTheFile;
            if (Replacement.isEmpty())
                return false;
            Name = Replacement;
            return true;
        };
        Hooks.SearchFile = [this](QString& Name) {
            Searched << Name;
            if (Found.isEmpty())
                return false;
            Name = Found;
            return true;
        };
        SetWaveDateiLookupHooks(Hooks);
    }
    void TearDown() override {
        SetWaveDateiLookupHooks({});
        Manager.reset();
    }
    static QString Path(const QString& Name) { return WaveTestDir() + QLatin1Char('/') + Name; }

    std::unique_ptr<TGlobalWaveDateiManager> Manager;
    TWaveDateiLookupHooks Hooks;
    QStringList EditorOpened, Asked, Searched;
    QString Replacement, Found;
    bool LastSearchTheFile = false;
};

TEST_F(WaveLookupTest, OpenFilesAreFoundByTheirExactName) {
    const QString file = Path(QStringLiteral("Open.wav"));
    SoxSynthWave(file, 44100, 2, 1000);
    QString name = file;
    TWaveDatei* first = Manager->Get_WaveDatei(name, 0, 0, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EditorOpened, QStringList{file});
    // Asked again: the open one, without the editor.
    name = file;
    EXPECT_EQ(Manager->Get_WaveDatei(name, 0, 0, true), first);
    EXPECT_EQ(Manager->Get_WaveDatei(name, -1, 0, true), first);
    EXPECT_EQ(EditorOpened.size(), 1);
    // Another letter case names another file here.
    const QString other = Path(QStringLiteral("open.wav"));
    SoxSynthWave(other, 44100, 1, 500);
    name = other;
    TWaveDatei* second = Manager->Get_WaveDatei(name, 0, 0, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->IsStereo());
}

TEST_F(WaveLookupTest, OnlyOpenFilesForTheShowNetwork) {
    const QString file = Path(QStringLiteral("net.wav"));
    SoxSynthWave(file, 44100, 2, 1000);
    QString name = file;
    EXPECT_EQ(Manager->Get_WaveDatei(name, -1, 0, true), nullptr);
    name = Path(QStringLiteral("missing_net.wav"));
    EXPECT_EQ(Manager->Get_WaveDatei(name, -1, 0, true), nullptr);
    EXPECT_TRUE(EditorOpened.isEmpty());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST_F(WaveLookupTest, MissingFilesAreCreatedWithTheGivenFormat) {
    TLogAndBoxCatcher catcher;
    QString name = Path(QStringLiteral("export.wav"));
    TWaveDatei* wave = Manager->Get_WaveDatei(name, 2, 48000, true);
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(catcher.Logged(QStringLiteral("[KTR Wavefile manager] Wave-file [") + name +
                               QStringLiteral("] not found.")));
    EXPECT_TRUE(wave->IsStereo());
    EXPECT_EQ(wave->SampleRate(), 48000u);
    EXPECT_EQ(wave->WaveDateiSamples(), 200);
    EXPECT_EQ(EditorOpened, QStringList{name});
    EXPECT_TRUE(Asked.isEmpty());
    // The object that created it is gone again.
    EXPECT_EQ(Manager->WaveDateiCount(), 1);
}

TEST_F(WaveLookupTest, MissingFilesAreSearchedUnlessTheExactPathIsAsked) {
    const QString real = Path(QStringLiteral("found.wav"));
    SoxSynthWave(real, 44100, 1, 300);
    Found = real;
    QString name = Path(QStringLiteral("moved/found.wav"));
    TWaveDatei* wave = Manager->Get_WaveDatei(name, 0, 0, false);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(name, real);
    EXPECT_EQ(Searched.size(), 1);
    EXPECT_TRUE(Asked.isEmpty());

    // With the exact path no search: the operator is asked, and may cancel.
    name = Path(QStringLiteral("moved/other.wav"));
    EXPECT_EQ(Manager->Get_WaveDatei(name, 0, 0, true), nullptr);
    EXPECT_EQ(Searched.size(), 1);
    EXPECT_EQ(Asked, QStringList{name});
    EXPECT_FALSE(LastSearchTheFile);
    // The operator picks another file.
    Replacement = real;
    name = Path(QStringLiteral("moved/third.wav"));
    EXPECT_EQ(Manager->Get_WaveDatei(name, 0, 0, true), wave);
    EXPECT_EQ(name, real);
}

TEST_F(WaveLookupTest, AFileTheEditorCannotOpenEndsWithTheQuestion) {
    const QString bad = Path(QStringLiteral("bad.wav"));
    RunTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-b"), QStringLiteral("24"), QStringLiteral("-r"),
             QStringLiteral("8000"), bad, QStringLiteral("synth"), QStringLiteral("100s"),
             QStringLiteral("sine"), QStringLiteral("300")});
    TLogAndBoxCatcher catcher;
    catcher.BoxAnswer = IDYES;
    QString name = bad;
    EXPECT_EQ(Manager->Get_WaveDatei(name, 0, 0, true), nullptr);
    EXPECT_TRUE(catcher.Boxes().contains(QStringLiteral("Cancel ??: Wave-file [") + bad +
                                         QStringLiteral("] could not be found/created/opened...")));
    EXPECT_TRUE(
        catcher.Logged(QStringLiteral("could not be found/created/opened -> Please select another path")));

    // "No" goes back to the missing-file dialog, where another file is chosen.
    const QString good = Path(QStringLiteral("good.wav"));
    SoxSynthWave(good, 8000, 1, 100);
    catcher.BoxAnswer = IDNO;
    Replacement = good;
    name = bad;
    TWaveDatei* wave = Manager->Get_WaveDatei(name, 0, 0, true);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->WaveDateiName(), good);
    EXPECT_EQ(Asked.last(), bad);
}
