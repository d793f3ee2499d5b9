// The "Sound" page: the devices of the mixer's four wave players, how the
// mixer's channels reach each device, and the user channel matrices.

#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "core/MessageBox.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// Builds the tabs for four wave players, fills them from the mixer and writes each choice straight
// back to it. BuildSoundPage creates the widgets and connections, LoadSound and ShowAudioDevices
// copy mixer state into them, and the click and select handlers carry changes the other way. One
// grid panel serves all four matrix tabs: PageControl_SoundChange moves it to the tab in front and
// records that player in CurrentWaveplayerMatrixIndex, which the cell editor and both preset
// buttons then use. FSoundRekursion is true while code fills cells, so that only the operator's
// edits reach the mixer. Apart from LoadSound's fallback for the modes, a missing mixer leaves the
// page empty or zeroed and its edits without effect.
constexpr int SoundPlayerCount = 4;
// Label row and column plus the eleven channels of the matrix.
constexpr int MatrixGridSize = 12;

// Indexed by player number, 0 to 3; the letter ends up in captions as well as object names.
const char* const PlayerLetters = "ABCD";

// Takes a zero-based channel. The first six have speaker names, the others just their one-based
// number: 0 gives "1 Left", 6 gives "7" and 10 gives "11".
QString ChannelCaption(int Channel) {
    static const char* const names[] = {"1 Left", "2 Right",    "3 Center",
                                        "4 LFE",  "5 S/R-Left", "6 S/R-Right"};
    return Channel < 6 ? QLatin1String(names[Channel]) : QString::number(Channel + 1);
}

// Up to 5 decimals, trailing zeros stripped but one decimal kept.
QString FactorText(float Value) {
    // 0.5 starts as "0.50000" and ends as "0.5"; 1 starts as "1.00000" and stops at "1.0". The
    // text is rounded, so 0.000001 shows as "0.0", and reading a cell back need not give the exact
    // factor.
    QString s = QString::number(double(Value), 'f', 5);
    while (s.endsWith(QLatin1Char('0')) && !s.endsWith(QLatin1String(".0")))
        s.chop(1);
    return s;
}

} // namespace

// Has to run before the other methods here, which use the widget pointers stored by it without
// checking them. The device and mode lists stay empty until LoadSound.
void TForm_GlobalSettingsDLG::BuildSoundPage() {
    PageControl_Sound = new QTabWidget(TabSheet_Sound);
    PageControl_Sound->setObjectName(QStringLiteral("PageControl_Sound"));
    (new QVBoxLayout(TabSheet_Sound))->addWidget(PageControl_Sound);
    QWidget* devices = AddPage(PageControl_Sound, "TabSheet_SoundDevices", QStringLiteral("Devices"));
    auto* layout = new QVBoxLayout(devices);
    Button_RefreshAudioDevices =
        new QPushButton(QStringLiteral("Update and refresh audio devices..."), devices);
    Button_RefreshAudioDevices->setObjectName(QStringLiteral("Button_RefreshAudioDevices"));
    layout->addWidget(Button_RefreshAudioDevices, 0, Qt::AlignLeft);
    connect(Button_RefreshAudioDevices, &QPushButton::clicked, this,
            [this] { Button_RefreshAudioDevicesClick(nullptr); });
    for (int n = 0; n < SoundPlayerCount; ++n) {
        const QChar letter = QLatin1Char(PlayerLetters[n]);
        const QString caption = n == 0 ? QStringLiteral("Waveplayer[A]  (Main output)")
                                       : QStringLiteral("Waveplayer[%1]").arg(letter);
        auto* group = new QGroupBox(caption, devices);
        group->setObjectName(QStringLiteral("GroupBox_Waveplayer_") + letter);
        auto* grid = new QGridLayout(group);
        auto* list = new QComboBox(group);
        list->setObjectName(QStringLiteral("ComboBox_WaveDevices_") + letter);
        list->setEditable(false);
        list->setToolTip(QStringLiteral("Assign the wave-device to use by the selected waveplayer"));
        auto* mode = new QComboBox(group);
        mode->setObjectName(QStringLiteral("ComboBox_WaveDevices_Mode_") + letter);
        mode->setToolTip(QStringLiteral("Select channel downmix-mode"));
        auto* info = new QLabel(group);
        info->setObjectName(QStringLiteral("Label_SoundDeviceInfo_") + letter);
        auto* modeInfo = new QLabel(group);
        modeInfo->setObjectName(QStringLiteral("Label_SoundDeviceInfo_OutputMode_") + letter);
        grid->addWidget(list, 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("output:"), group), 0, 1);
        grid->addWidget(mode, 0, 2);
        grid->addWidget(info, 1, 0);
        grid->addWidget(modeInfo, 1, 2);
        grid->setColumnStretch(0, 1);
        layout->addWidget(group);
        ComboBox_WaveDevices[size_t(n)] = list;
        ComboBox_WaveDevices_Mode[size_t(n)] = mode;
        Label_SoundDeviceInfo[size_t(n)] = info;
        Label_SoundDeviceInfo_OutputMode[size_t(n)] = modeInfo;
        // activated comes only from a choice by the operator, not from setCurrentIndex, so filling
        // the lists does not set off a device change. The list passed along tells this call apart
        // from the refresh button, which passes null.
        connect(list, &QComboBox::activated, this, [this, list] { Button_RefreshAudioDevicesClick(list); });
        connect(mode, &QComboBox::activated, this, [this] { ComboBox_WaveDevices_Mode_Select(); });
    }
    layout->addStretch(1);
    for (int n = 0; n < SoundPlayerCount; ++n) {
        const QByteArray name = QByteArrayLiteral("TabSheet_Matrix_") + PlayerLetters[n];
        TabSheet_Matrix[size_t(n)] = AddPage(PageControl_Sound, name.constData(),
                                             QStringLiteral("Matrix[%1]").arg(QLatin1Char(PlayerLetters[n])));
        // The layout is empty at first; PageControl_SoundChange finds it through layout() when it
        // moves the panel in.
        new QVBoxLayout(TabSheet_Matrix[size_t(n)]);
    }
    // The panel begins on the first matrix tab and is the only one; its buttons and grid work on
    // whichever player's tab holds it.
    Panel_MatrixMixing = new QWidget(TabSheet_Matrix[0]);
    Panel_MatrixMixing->setObjectName(QStringLiteral("Panel_MatrixMixing"));
    TabSheet_Matrix[0]->layout()->addWidget(Panel_MatrixMixing);
    auto* panel = new QVBoxLayout(Panel_MatrixMixing);
    auto* buttons = new QHBoxLayout;
    SpeedButton_AudioChannelMixer_OneToOne = new QToolButton(Panel_MatrixMixing);
    SpeedButton_AudioChannelMixer_OneToOne->setObjectName(
        QStringLiteral("SpeedButton_AudioChannelMixer_OneToOne"));
    SpeedButton_AudioChannelMixer_OneToOne->setText(QStringLiteral("1:1"));
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default = new QToolButton(Panel_MatrixMixing);
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default->setObjectName(
        QStringLiteral("SpeedButton_AudioChannelMixer_DownMix_Stereo_Default"));
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default->setText(QStringLiteral("Stereo downmix"));
    buttons->addWidget(SpeedButton_AudioChannelMixer_OneToOne);
    buttons->addWidget(SpeedButton_AudioChannelMixer_DownMix_Stereo_Default);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    StringGrid_AudioChannelMixer = new QTableWidget(Panel_MatrixMixing);
    StringGrid_AudioChannelMixer->setObjectName(QStringLiteral("StringGrid_AudioChannelMixer"));
    StringGrid_AudioChannelMixer->horizontalHeader()->hide();
    StringGrid_AudioChannelMixer->verticalHeader()->hide();
    panel->addWidget(StringGrid_AudioChannelMixer, 1);
    connect(SpeedButton_AudioChannelMixer_OneToOne, &QToolButton::clicked, this,
            [this] { SpeedButton_AudioChannelMixer_OneToOneClick(); });
    connect(SpeedButton_AudioChannelMixer_DownMix_Stereo_Default, &QToolButton::clicked, this,
            [this] { SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick(); });
    // cellChanged also fires when code sets an item, hence the guard. The signal gives row then
    // column, while the handler takes column then row.
    connect(StringGrid_AudioChannelMixer, &QTableWidget::cellChanged, this, [this](int Row, int Col) {
        if (!FSoundRekursion)
            if (QTableWidgetItem* item = StringGrid_AudioChannelMixer->item(Row, Col))
                StringGrid_AudioChannelMixerSetEditText(Col, Row, item->text());
    });
    // Connected last, when the tabs, panel and grid that the handler touches all exist.
    connect(PageControl_Sound, &QTabWidget::currentChanged, this, [this] { PageControl_SoundChange(); });
}

// With Showing false the mode lists are filled first; with true they are taken as filled and only
// the selections are renewed. The device lists keep their entries unless ShowAudioDevices finds
// the first one empty.
void TForm_GlobalSettingsDLG::LoadSound(bool Showing) {
    TWaveMixer* mixer = FDialog->Mixer();
    if (!Showing) {
        // The order matters: a list index is cast to the mode's enum value and back, here and in
        // ComboBox_WaveDevices_Mode_Select, so each entry must stand at the position of its enum
        // value.
        const QStringList modes{AudioChannelMixingModeName(acmmOneToOne),
                                AudioChannelMixingModeName(acmmUserMatrix),
                                AudioChannelMixingModeName(acmmDownmixStereo)};
        for (QComboBox* list : ComboBox_WaveDevices_Mode) {
            list->clear();
            list->addItems(modes);
        }
    }
    for (int n = 0; n < SoundPlayerCount; ++n)
        ComboBox_WaveDevices_Mode[size_t(n)]->setCurrentIndex(
            mixer ? int(mixer->GetAudioChannelModeForWavePlayerNr(n)) : 0);
    ShowAudioDevices(false);
}

// Reset releases the devices and reads the device list anew; without it only selections, info
// labels and the visibility of the matrix tabs are renewed. The release comes before
// CheckInitialize and before the list is read.
void TForm_GlobalSettingsDLG::ShowAudioDevices(bool Reset) {
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    if (Reset && h.ReleaseSoundDevices)
        h.ReleaseSoundDevices();
    TWaveMixer* mixer = FDialog->Mixer();
    if (mixer)
        mixer->CheckInitialize();
    // The first list has no blank entry, so a count of 0 means that it was not filled yet or that
    // no device was found; in both cases the devices are asked for again.
    if (Reset || ComboBox_WaveDevices[0]->count() == 0) {
        const QStringList devices = h.SoundDevices ? h.SoundDevices() : QStringList();
        // Only players B to D can be left without a device.
        for (int n = 0; n < SoundPlayerCount; ++n) {
            QComboBox* list = ComboBox_WaveDevices[size_t(n)];
            list->clear();
            if (n > 0)
                list->addItem(QString());
            list->addItems(devices);
        }
    }
    for (int n = 0; n < SoundPlayerCount; ++n) {
        QComboBox* list = ComboBox_WaveDevices[size_t(n)];
        const QString name = mixer ? mixer->GetDevNAMEForWavePlayerNr(n) : QString();
        // MatchFixedString compares whole names without regard to case. For players B to D an
        // empty name finds the blank entry at index 0; for player A it finds nothing and falls to
        // the -1 branch below.
        const int index = list->findText(name, Qt::MatchFixedString);
        if (index >= 0) {
            list->setCurrentIndex(index);
        } else if (name.isEmpty()) {
            list->setCurrentIndex(-1);
        } else {
            // A stored device that is not there now still shows its name.
            list->addItem(name);
            list->setCurrentIndex(list->count() - 1);
        }
        Label_SoundDeviceInfo[size_t(n)]->setText(QStringLiteral("= ") +
                                                  (h.PlayerDeviceInfo ? h.PlayerDeviceInfo(n) : QString()));
        Label_SoundDeviceInfo_OutputMode[size_t(n)]->setText(h.PlayerSpeakerInfo ? h.PlayerSpeakerInfo(n)
                                                                                 : QString());
        // A player's matrix tab is visible only while its mode is the user matrix, so each mode
        // change has to come through here again.
        const bool matrix = mixer && mixer->GetAudioChannelModeForWavePlayerNr(n) == acmmUserMatrix;
        PageControl_Sound->setTabVisible(PageControl_Sound->indexOf(TabSheet_Matrix[size_t(n)]), matrix);
    }
}

// Null means the refresh button. Any list as Sender leads to the same work, as all four players
// are compared and written together.
void TForm_GlobalSettingsDLG::Button_RefreshAudioDevicesClick(QComboBox* Sender) {
    if (!Sender) {
        ShowAudioDevices(true);
        return;
    }
    TWaveMixer* mixer = FDialog->Mixer();
    if (!mixer)
        return;
    // activated also fires when the entry already selected is picked again. If all four texts
    // equal the mixer's names, ignoring case, playback is not interrupted. A list at index -1 has
    // empty text and so matches an empty device name.
    bool same = true;
    for (int n = 0; n < SoundPlayerCount; ++n)
        same = same && ComboBox_WaveDevices[size_t(n)]->currentText().compare(
                           mixer->GetDevNAMEForWavePlayerNr(n), Qt::CaseInsensitive) == 0;
    if (same)
        return;
    // Playback stops around the change and goes on as it was.
    TGlobalMediaManager* media = FDialog->MediaManager();
    // Read before the stop below, otherwise msStopped would be what gets restored.
    const TMediaStatus status = media ? media->Status() : msStopped;
    if (media)
        media->SetStatus(msStopped);
    // An exception ends the loop at the player that failed: names set before it stay set, and the
    // update flag is not raised. It is logged and not passed on, so the playback status is still
    // restored below.
    try {
        ImmediateChanged(igSoundDevices);
        for (int n = 0; n < SoundPlayerCount; ++n)
            mixer->SetDevNAMEForWavePlayerNr(n, ComboBox_WaveDevices[size_t(n)]->currentText());
        FNeedsUpdate_UpdateAudioDevicesList = true;
    } catch (const std::exception& e) {
        LogSettingsDialogMessage(
            QStringLiteral("Global settings dialog: assigning the audio devices failed: ") +
            QString::fromUtf8(e.what()));
    }
    if (media)
        media->SetStatus(status);
}

// Writes the modes of all four players, whichever list was used. An index of -1, nothing selected,
// is raised to 0, the first entry. The closing ShowAudioDevices(false) then shows or hides the
// matrix tabs to suit.
void TForm_GlobalSettingsDLG::ComboBox_WaveDevices_Mode_Select() {
    ImmediateChanged(igSoundModes);
    if (TWaveMixer* mixer = FDialog->Mixer())
        for (int n = 0; n < SoundPlayerCount; ++n)
            mixer->SetAudioChannelModeForWavePlayerNr(
                n, TZRL_AudioChannelMixingMode(
                       std::max(0, ComboBox_WaveDevices_Mode[size_t(n)]->currentIndex())));
    ShowAudioDevices(false);
}

// Writes all four device names without comparing them first and without stopping playback, unlike
// Button_RefreshAudioDevicesClick.
void TForm_GlobalSettingsDLG::ApplySound() {
    if (TWaveMixer* mixer = FDialog->Mixer())
        for (int n = 0; n < SoundPlayerCount; ++n)
            mixer->SetDevNAMEForWavePlayerNr(n, ComboBox_WaveDevices[size_t(n)]->currentText());
}

// Runs on a tab change and is also called by the preset buttons to redraw the grid after the
// factors have changed.
void TForm_GlobalSettingsDLG::PageControl_SoundChange() {
    const int page =
        int(std::find(TabSheet_Matrix.begin(), TabSheet_Matrix.end(), PageControl_Sound->currentWidget()) -
            TabSheet_Matrix.begin());
    // The Devices tab is not among the matrix tabs, so the search ends at 4 and the method
    // returns, leaving the player index and grid as they were.
    if (page >= SoundPlayerCount)
        return;
    if (Panel_MatrixMixing->parentWidget() != TabSheet_Matrix[size_t(page)]) {
        Panel_MatrixMixing->setParent(TabSheet_Matrix[size_t(page)]);
        TabSheet_Matrix[size_t(page)]->layout()->addWidget(Panel_MatrixMixing);
        // setParent hides a widget, so without this call the panel would stay invisible on its new
        // tab.
        Panel_MatrixMixing->show();
    }
    FDialog->CurrentWaveplayerMatrixIndex = page;
    // Each setItem below raises cellChanged. Without the guard the rounded text would be written
    // back as the factor, turning 0.7071068 into 0.70711 just by opening the tab.
    FSoundRekursion = true;
    QTableWidget& grid = *StringGrid_AudioChannelMixer;
    grid.clear();
    grid.setRowCount(MatrixGridSize);
    grid.setColumnCount(MatrixGridSize);
    // The table takes ownership of the item. Fixed cells keep only the enabled flag, so captions
    // can be neither edited nor selected.
    auto cell = [&grid](int Row, int Col, const QString& Text, bool Fixed) {
        auto* item = new QTableWidgetItem(Text);
        if (Fixed)
            item->setFlags(Qt::ItemIsEnabled);
        grid.setItem(Row, Col, item);
    };
    cell(0, 0, QStringLiteral("In \\ Out"), true);
    for (int i = 1; i < MatrixGridSize; ++i) {
        cell(0, i, ChannelCaption(i - 1), true);
        cell(i, 0, ChannelCaption(i - 1), true);
    }
    TWaveMixer* mixer = FDialog->Mixer();
    const TZRL_AudioChannelMixerFactors* factors =
        mixer ? mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(page) : nullptr;
    // Rows are inputs and columns outputs, shifted by one for the captions: the cell at row 1,
    // column 3 shows Factor[0][2], the share of "1 Left" sent to "3 Center".
    for (int r = 0; r < MatrixGridSize - 1; ++r)
        for (int c = 0; c < MatrixGridSize - 1; ++c)
            cell(r + 1, c + 1, factors ? FactorText(factors->Factor[r][c]) : QStringLiteral("0.0000000"),
                 false);
    FSoundRekursion = false;
}

void TForm_GlobalSettingsDLG::StringGrid_AudioChannelMixerSetEditText(int Col, int Row, const QString& Text) {
    const int n = FDialog->CurrentWaveplayerMatrixIndex;
    // Keeps out the caption cells and any player index outside 0 to 3, so the indices lowered by
    // one stay within 0 to 10.
    if (Col < 1 || Row < 1 || Col >= MatrixGridSize || Row >= MatrixGridSize || n < 0 ||
        n >= SoundPlayerCount)
        return;
    TWaveMixer* mixer = FDialog->Mixer();
    TZRL_AudioChannelMixerFactors* factors =
        mixer ? mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(n) : nullptr;
    // "nan" and "inf" read as numbers: no factor of the mixer, whose every
    // sample they would spoil.
    bool ok = false;
    // The C locale makes the point the decimal separator whatever the system's language; " 0.25 "
    // is trimmed and read as 0.25.
    const float value = QLocale::c().toFloat(Text.trimmed(), &ok);
    if (!factors)
        return;
    // Being finite is the only condition, so -0.5 and 2 are stored as they are. The factor is
    // written in place through the mixer's pointer, and the cell keeps the text as typed until the
    // grid is next rebuilt.
    if (ok && std::isfinite(value)) {
        ImmediateChanged(igSoundMatrices);
        factors->Factor[Row - 1][Col - 1] = value;
        return;
    }
    // Refused: the cell shows the factor in force again, and the operator
    // learns why.
    if (QTableWidgetItem* item = StringGrid_AudioChannelMixer->item(Row, Col)) {
        // setText raises cellChanged too; unguarded, it would call this method again and store the
        // rounded text over the exact factor.
        FSoundRekursion = true;
        item->setText(FactorText(factors->Factor[Row - 1][Col - 1]));
        FSoundRekursion = false;
    }
    KTRMessageBox(QStringLiteral("The factor \"") + Text.trimmed() +
                      QStringLiteral("\" is no number (with \".\" as decimal separator); the factor stays ") +
                      FactorText(factors->Factor[Row - 1][Col - 1]) + QLatin1Char('.'),
                  QStringLiteral("Invalid setting"), MB_OK | MB_ICONERROR);
}

// Overwrites the whole user matrix of the player last shown in the grid, in place. The preset
// changes only the factors, so the grid is rebuilt afterwards to show them.
void TForm_GlobalSettingsDLG::SpeedButton_AudioChannelMixer_OneToOneClick() {
    TWaveMixer* mixer = FDialog->Mixer();
    if (TZRL_AudioChannelMixerFactors* f = mixer ? mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(
                                                       FDialog->CurrentWaveplayerMatrixIndex)
                                                 : nullptr) {
        ImmediateChanged(igSoundMatrices);
        TDirectSoundManager::AudioChannelMixerFactors_Make_OneToOne(f);
    }
    PageControl_SoundChange();
}

// Same course as the one-to-one button, with the stereo downmix as the preset. It fills the user
// matrix and leaves the player's mode alone, so the result can still be edited cell by cell.
void TForm_GlobalSettingsDLG::SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick() {
    TWaveMixer* mixer = FDialog->Mixer();
    if (TZRL_AudioChannelMixerFactors* f = mixer ? mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(
                                                       FDialog->CurrentWaveplayerMatrixIndex)
                                                 : nullptr) {
        ImmediateChanged(igSoundMatrices);
        TDirectSoundManager::AudioChannelMixerFactors_Make_Downmix_Stereo(f);
    }
    PageControl_SoundChange();
}

} // namespace marlith
