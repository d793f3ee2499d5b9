/*
 * Checks window styles from the text of a style file to the pixels of a rendered window. Parsing
 * is tested on literals, then start-up with a folder of user styles, switching between styles, and
 * saving and reloading through the settings. The drawing tests activate one style after another,
 * grab real widgets and count pixels that differ from their surroundings. The style manager, the
 * application palette, the display colours and the settings are shared by the whole process, so a
 * test sets the style it needs, and the tests that loop over styles put Carbon back at the end.
 */
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "ui/ApplicationStyles.h"
#include "ui/ShadowSettings.h"
#include "ui/UiSettings.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/Form_KTR.h"
#include "ui/forms/WindowFramework_Install.h"
#include "support/StandingOut.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace marlith;

namespace {

// Kept at file level because the capture function has no object to write to. The list grows until
// a test clears it.
QStringList StyleLogLines;
void CaptureStyleLog(const QString& Line, bool) {
    StyleLogLines.append(Line);
}

const QString StylesFixtures = QStringLiteral(MARLITH_FIXTURES_DIR "/ui/styles");

// The colour seen most often in an image.
QRgb DominantColour(const QImage& Image) {
    // Looks at every second pixel in both directions, a quarter of the image, which is enough for
    // large areas. The mask drops the alpha byte, so results compare with plain 0xRRGGBB numbers.
    // Colours with equal counts are decided by the hash's order, which is not fixed. A null image
    // gives 0, the same as black, so check for that first.
    QHash<QRgb, int> counts;
    for (int y = 0; y < Image.height(); y += 2)
        for (int x = 0; x < Image.width(); x += 2)
            ++counts[Image.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    return best;
}

// A plain mean of the channels, 0 to 255: #2b2b2b gives 43.
int Brightness(QRgb C) {
    return (qRed(C) + qGreen(C) + qBlue(C)) / 3;
}

} // namespace

TEST(WindowStyles, StyleFilesAreCheckedBeforeTheyAreUsed) {
    // Name and PaletteEntries are compared only for valid texts and are mere fillers in the other
    // rows. A head comment may give the name and the palette; without one the name comes from the
    // file name, here plain. The word red is accepted inside a rule but refused as a palette
    // value. Nested, unclosed and selectorless blocks are refused, as are a text without any rule
    // and bytes that are not UTF-8.
    struct Case {
        const char* Text;
        bool Valid;
        const char* Name;
        size_t PaletteEntries;
    } cases[] = {
        {"/* Style: Dusk\n   Palette: window=#202020; text=#e0e0e0 */\nQWidget { color: #e0e0e0; }", true,
         "Dusk", 2},
        {"QLabel { color: red; }", true, "plain", 0},
        {"", false, "", 0},
        {"/* only a comment */", false, "", 0},
        {"QWidget { color: red;", false, "", 0},
        {"QWidget { QLabel { } }", false, "", 0},
        {"{ color: red; }", false, "", 0},
        {"/* unterminated QWidget { }", false, "", 0},
        {"/* Palette: window=red */\nQWidget { }", false, "", 0},
        {"\xff\xfe QWidget { }", false, "", 0},
    };
    for (const Case& c : cases) {
        TWindowStyle style;
        QString error;
        const bool valid =
            ParseWindowStyle(QByteArray(c.Text), QStringLiteral("/x/plain.qss"), style, &error);
        EXPECT_EQ(valid, c.Valid) << c.Text << " " << error.toStdString();
        if (valid) {
            EXPECT_EQ(style.Name, QString::fromLatin1(c.Name));
            EXPECT_EQ(style.Palette.size(), c.PaletteEntries);
        }
    }
    // A size check: the blanks alone are one byte more than 1 MiB, and the rule comes on top. The
    // error argument is left out here, so it is optional.
    TWindowStyle big;
    EXPECT_FALSE(
        ParseWindowStyle(QByteArray(1024 * 1024 + 1, ' ') + "QWidget{}", QStringLiteral("big.qss"), big));
}

TEST(WindowStyles, StartUpLoadsUserStylesAndActivatesCarbonByDefault) {
    InstallWindowFramework();
    // Both hooks have to be in place before the start-up call, because the lines checked below are
    // written during it. The display hook is taken out again straight afterwards, so that nothing
    // later lands in the list.
    SetLogHook(&LogMessage);
    SetLogDisplayHook(&CaptureStyleLog);
    InitializeApplicationStyles(StylesFixtures);
    SetLogDisplayHook(nullptr);

    const QStringList names = StyleManager().StyleNames();
    EXPECT_TRUE(names.contains(QStringLiteral("Carbon")));
    EXPECT_TRUE(names.contains(QStringLiteral("Windows")));
    // Of the user styles only this one joins the list. The broken file is refused, and the one
    // named Carbon loses to the built-in style.
    EXPECT_TRUE(names.contains(QStringLiteral("Neon Night")));
    EXPECT_FALSE(names.contains(QStringLiteral("Broken")));
    EXPECT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Carbon"));
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Carbon"));
    // The built-in style is not replaced by a user file of the same name.
    EXPECT_FALSE(
        StyleManager().FindStyle(QStringLiteral("Carbon"))->StyleSheet.contains(QStringLiteral("#000000;")));
    EXPECT_TRUE(StyleManager().FindStyle(QStringLiteral("Carbon"))->BuiltIn);

    // The count of 3 in the log is of files found, not of styles accepted: it includes the
    // duplicate and the invalid one. One bad file does not stop the others from loading.
    const QString log = StyleLogLines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("[KTR window manager]: Initializing Styles...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Styles... found 3 user styles in: ") + StylesFixtures +
                             QStringLiteral("...")));
    EXPECT_TRUE(log.contains(QStringLiteral(": (Carbon)...VALID but already installed -> ignoring")));
    EXPECT_TRUE(log.contains(QStringLiteral(": (Broken.qss)...INVALID -> ignoring")));
    EXPECT_TRUE(log.contains(QStringLiteral("Styles... loading style(") + StylesFixtures +
                             QStringLiteral("/Neon.qss)...DONE")));
    EXPECT_TRUE(log.contains(QStringLiteral("Styles... setting style: Carbon...DONE")));
    EXPECT_TRUE(log.contains(QStringLiteral("Initializing Styles...DONE")));

    // The system colours follow the style.
    const QColor carbonBase = QApplication::palette().color(QPalette::Base);
    EXPECT_EQ(carbonBase, QColor(0x1f, 0x1f, 0x1f));
    // System colours are stored as 0x00BBGGRR. A grey such as 1f1f1f reads the same either way, so
    // the highlight colour below is the one that proves the byte order.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x1F1F1Fu);
    EXPECT_EQ(ColorToRGBValue(SystemColor(COLOR_HIGHLIGHT)), 0xA86F2Fu); // #2f6fa8 as 0x00BBGGRR
}

TEST(WindowStyles, SystemStyleGivesThePlatformColours) {
    InstallWindowFramework();
    // The yardstick for the comparison below, so it has to be read before Carbon replaces the
    // application's palette.
    const QPalette platform = QApplication::palette();
    const TSystemColorTable platformColours = SysColorsFromPalette(platform);
    QString error;
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Carbon"), error));
    EXPECT_FALSE(IsSystemStyleActive());
    // Style names are found whatever their letter case, while ActiveStyleName further down reports
    // the registered spelling.
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("windows"), error)) << error.toStdString();
    EXPECT_TRUE(IsSystemStyleActive());
    for (int i = 0; i < SystemColorCount; ++i)
        EXPECT_EQ(GetSysColor(i), platformColours[size_t(i)]) << i;
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // An unknown name is refused and leaves the active style as it was.
    EXPECT_FALSE(StyleManager().SetActiveStyle(QStringLiteral("No such style"), error));
    EXPECT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Windows"));
}

TEST(WindowStyles, ColoursAndShadowValuesSurviveARestart) {
    // Written before the start-up call, which reads the style to activate from this key.
    UiSettings().WriteString(QStringLiteral("Global Settings"), QStringLiteral("Application_Style"),
                             QStringLiteral("Windows"));
    InitializeApplicationStyles(QString());
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Windows"));
    EXPECT_EQ(clAudioGraphicData_Master, 0x808080u);
    EXPECT_EQ(clStreamingMedia_Duration, SystemColor(COLOR_HIGHLIGHT));
    clAudioGraphicData_Master = 0x0000FF;
    clAudioGraphicData_Channels = 0x00FF00;
    SetGlobalShadowWidth(12);
    SaveApplicationStyleSettings();
    // Plays the restart: the values in memory are put back to their defaults, so the colours and
    // the width of 12 found after the next start-up can only come from the settings.
    ResetDisplayColors();
    SetGlobalShadowWidth(8);
    EXPECT_EQ(clAudioGraphicData_Master, 0x808080u);
    InitializeApplicationStyles(QString());
    EXPECT_EQ(clAudioGraphicData_Master, 0x0000FFu);
    EXPECT_EQ(clAudioGraphicData_Channels, 0x00FF00u);
    EXPECT_EQ(GetGlobalShadowWidth(), 12);
    EXPECT_EQ(LocatorWindowAlpha, 255);
    // The default of 0 would show up here if the key had not been stored. Colours left at their
    // defaults are written as well, not just the changed ones.
    EXPECT_EQ(UiSettings().ReadInteger(QStringLiteral("Global Settings"),
                                       QStringLiteral("clStreamingMedia_Duration"), 0),
              int(SystemColor(COLOR_HIGHLIGHT)));
}

// A stored style that is no longer there (its file removed, or a name the
// settings file was given by hand) starts the default style, under its own
// name, and the log says why.
TEST(WindowStyles, AStoredStyleThatIsGoneStartsTheDefaultStyle) {
    InstallWindowFramework();
    SetLogHook(&LogMessage);
    QString error;
    // Another style is made active first, so that finding Carbon afterwards proves the fallback
    // ran and is not a leftover of an earlier test.
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Windows"), error));
    UiSettings().WriteString(QStringLiteral("Global Settings"), QStringLiteral("Application_Style"),
                             QStringLiteral("Gone style"));
    // Lines of earlier tests may still be in the list and could satisfy the checks below.
    StyleLogLines.clear();
    SetLogDisplayHook(&CaptureStyleLog);
    InitializeApplicationStyles(QString());
    SetLogDisplayHook(nullptr);
    EXPECT_EQ(StyleManager().ActiveStyleName(), QStringLiteral("Carbon"));
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Carbon"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    const QString log = StyleLogLines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Styles... setting style: Gone style failed: Style 'Gone style' not found")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Styles... setting style: Gone style failed -> default style Carbon set")))
        << log.toStdString();
    // Stored again, the name in force is stored.
    SaveApplicationStyleSettings();
    // The fallback replaces the unusable name in the settings too, so the next start-up no longer
    // looks for it.
    EXPECT_EQ(UiSettings().ReadString(QStringLiteral("Global Settings"), QStringLiteral("Application_Style"), QString()),
              QStringLiteral("Carbon"));
}

TEST(WindowStyles, AWindowRendersInTheCarbonStyle) {
    InstallWindowFramework();
    QString error;
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Carbon"), error));
    TFormKTR form(QStringLiteral("FormStyled"));
    auto* label = new QLabel(QStringLiteral("Styled"), &form);
    // The label fills the form, and its short text covers few pixels, so the most frequent colour
    // is the style's background.
    form.setCentralWidget(label);
    form.resize(320, 200);
    form.show();
    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // grab() works in device pixels, so on a scaled screen the picture is larger than the form by
    // the pixel ratio.
    ASSERT_EQ(shot.size(), QSize(320, 200) * shot.devicePixelRatio());
    const QRgb dominant = DominantColour(shot);
    EXPECT_EQ(dominant, QRgb(0x2b2b2b)) << std::hex << dominant;

    // The same window in the system style is not dark: the style made the difference.
    ASSERT_TRUE(StyleManager().SetActiveStyle(QStringLiteral("Windows"), error));
    // The same form is grabbed again, so the new style has to reach a window that is already open.
    EXPECT_GT(Brightness(DominantColour(form.grab().toImage())), 0x80);
}

TEST(WindowStyles, EveryBuiltInStyleDrawsCheckBoxesAndRadioButtonsOnAndOff) {
    InstallWindowFramework();
    // The number of pixels of a picture that stand out from Background.
    const auto standingOut = [](const QImage& Image, QRgb Background) {
        int count = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) {
                const QRgb c = Image.pixel(x, y);
                // The differences of the three channels are added up. Against #2b2b2b the grey
                // #5f5f5f gives 3 * 52 = 156 and counts, while #4b4b4b gives 3 * 32 = 96 and does
                // not, so faint shades are not taken for a visible mark.
                if (std::abs(qRed(c) - qRed(Background)) + std::abs(qGreen(c) - qGreen(Background)) +
                        std::abs(qBlue(c) - qBlue(Background)) > 120)
                    ++count;
            }
        return count;
    };
    for (const QString& name : StyleManager().StyleNames()) {
        const TWindowStyle* style = StyleManager().FindStyle(name);
        // The system style has an empty style sheet and is left out with the user styles: only
        // indicators drawn by a built-in sheet are measured.
        if (!style || !style->BuiltIn || style->StyleSheet.isEmpty())
            continue;
        SCOPED_TRACE(name.toStdString());
        QString error;
        ASSERT_TRUE(StyleManager().SetActiveStyle(name, error)) << error.toStdString();
        TFormKTR form(QStringLiteral("FormIndicators"));
        auto* panel = new QWidget(&form);
        // Indicators alone: no text beside them.
        auto* offBox = new QCheckBox(panel);
        auto* onBox = new QCheckBox(panel);
        auto* offRadio = new QRadioButton(panel);
        auto* onRadio = new QRadioButton(panel);
        onBox->setChecked(true);
        onRadio->setChecked(true);
        // Radio buttons with the same parent exclude each other by default. Switched off, each
        // keeps its own state whatever happens to its neighbour.
        offRadio->setAutoExclusive(false);
        onRadio->setAutoExclusive(false);
        int x = 4;
        for (QWidget* w : {static_cast<QWidget*>(offBox), static_cast<QWidget*>(onBox),
                           static_cast<QWidget*>(offRadio), static_cast<QWidget*>(onRadio)}) {
            // The four cells start at x = 4, 36, 68 and 100. The last ends at 124, inside the
            // form's width of 140, so none is cut off.
            w->setGeometry(x, 4, 24, 24);
            x += 32;
        }
        form.setCentralWidget(panel);
        form.resize(140, 40);
        form.show();
        // Lets the pending show and layout events run before pictures are taken.
        QCoreApplication::processEvents();
        // Taken from the whole form: the indicator cells cover less than half of it, so the
        // background wins the count.
        const QRgb background = DominantColour(form.grab().toImage());
        const auto picture = [](QWidget* W) { return W->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // An unchecked indicator needs at least an outline, and 12 differing pixels are asked for.
        // The checked ones below must exceed their unchecked twins by a margin, because merely
        // being visible would not tell the two states apart.
        for (QWidget* off : {static_cast<QWidget*>(offBox), static_cast<QWidget*>(offRadio)})
            EXPECT_GE(standingOut(picture(off), background), 12) << "an unchecked indicator is not seen";
        EXPECT_GT(standingOut(picture(onBox), background), standingOut(picture(offBox), background) + 20)
            << "a checked box looks like an unchecked one";
        EXPECT_GT(standingOut(picture(onRadio), background), standingOut(picture(offRadio), background) + 10)
            << "a checked radio button looks like an unchecked one";
    }
    QString error;
    // The loop ends on whichever style came last in the list, so a known one is set for the tests
    // that follow.
    StyleManager().SetActiveStyle(QStringLiteral("Carbon"), error);
}

// The arrows of a spin box's buttons are seen in every built-in style, as
// they are in the system style: a style sheet that frames the field leaves
// the buttons without them unless it draws them itself.
TEST(WindowStyles, EveryStyleDrawsTheArrowsOfSpinBoxes) {
    InstallWindowFramework();
    for (const QString& name : StyleManager().StyleNames()) {
        const TWindowStyle* style = StyleManager().FindStyle(name);
        // Unlike the indicator test, this one keeps the system style in the loop, as its arrows
        // have to be visible too.
        if (!style || !style->BuiltIn)
            continue;
        SCOPED_TRACE(name.toStdString());
        QString error;
        ASSERT_TRUE(StyleManager().SetActiveStyle(name, error)) << error.toStdString();
        TFormKTR form(QStringLiteral("FormSpinBox"));
        auto* panel = new QWidget(&form);
        auto* box = new QSpinBox(panel);
        box->setRange(0, 10);
        // In the middle of the range both steps are possible. At 0 or 10 one arrow could be drawn
        // as disabled and stand out less.
        box->setValue(5);
        box->setGeometry(4, 4, 80, 26);
        form.setCentralWidget(panel);
        form.resize(100, 40);
        form.show();
        QCoreApplication::processEvents();
        const QImage shot = box->grab().toImage();
        // Filled by hand because the spin box's own initStyleOption is protected. The active style
        // then tells where it puts each button for this rectangle and frame.
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.rect = box->rect();
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.frame = true;
        for (const auto button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect rect = box->style()->subControlRect(QStyle::CC_SpinBox, &option, button, box);
            // Checked before the pixels are counted, since a button area outside the widget has no
            // pixels in the picture.
            ASSERT_TRUE(rect.isValid() && box->rect().contains(rect)) << "no room for the button";
            EXPECT_GE(test::StandingOut(shot, rect), 4)
                << (button == QStyle::SC_SpinBoxUp ? "the up" : "the down") << " arrow is not seen";
        }
    }
    QString error;
    StyleManager().SetActiveStyle(QStringLiteral("Carbon"), error);
}
