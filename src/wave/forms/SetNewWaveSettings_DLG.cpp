#include "wave/forms/SetNewWaveSettings_DLG.h"

#include "core/MainThread.h"
#include "ui/DialogTransparency.h"
#include "wave/WaveDatei_Manager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

namespace marlith {

namespace {

std::atomic<TDialogTransparencyProc> NewWaveSettingsTransparency{nullptr};

const char* const NewWaveSettingsTrackItems[] = {"Mono", "Stereo"};
const char* const NewWaveSettingsRateItems[] = {"48000", "44100", "32000", "22050", "11025"};

QGroupBox* NewWaveSettingsRadioGroup(QWidget* Parent, const QString& Name, const QString& Caption,
                                     const char* const* Items, int Count, int Selected,
                                     QButtonGroup*& Buttons) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* layout = new QVBoxLayout(box);
    Buttons = new QButtonGroup(box);
    for (int i = 0; i < Count; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(Items[i]), box);
        radio->setChecked(i == Selected);
        Buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    return box;
}

// The question as the wave file model asks it (main thread only).
bool NewWaveSettingsAsk(int& Spuren, int& SampleRate) {
    if (!IsMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    TSetNewWaveSettingsDialog dialog;
    dialog.SetSpuren(Spuren);
    dialog.SetSampleRate(SampleRate);
    if (!dialog.Execute())
        return false;
    Spuren = dialog.Spuren();
    SampleRate = dialog.SampleRate();
    return true;
}

} // namespace

void SetNewWaveSettingsTransparencyProc(TDialogTransparencyProc Proc) {
    NewWaveSettingsTransparency.store(Proc);
}

bool TSetNewWaveSettingsDialog::Execute() {
    // Created for this question and released afterwards in every case.
    auto form = std::make_unique<TForm_SetNewWaveSettingsDialog>(&FSpuren, &FSampleRate);
    for (int i = 0; i < int(std::size(NewWaveSettingsRateItems)); ++i)
        if (FSampleRate == QString::fromLatin1(NewWaveSettingsRateItems[i]).toInt())
            form->SetSamplerateItemIndex(i);
    if (FSpuren == 1 || FSpuren == 2)
        form->SetTracksItemIndex(FSpuren - 1);
    return form->ShowModal() == mrOk;
}

TForm_SetNewWaveSettingsDialog::TForm_SetNewWaveSettingsDialog(int* ASpuren, int* ASampleRate,
                                                               QWidget* Parent)
    : TFormKTRDialog(QStringLiteral("Form_SetNewWaveSettingsDialog"), Parent,
                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      pSpuren(ASpuren), pSampleRate(ASampleRate) {
    setWindowTitle(QStringLiteral("new Wave-file properties"));
    RadioGroup_Tracks =
        NewWaveSettingsRadioGroup(this, QStringLiteral("RadioGroup_Tracks"), QStringLiteral("Tracks"),
                                  NewWaveSettingsTrackItems, 2, 1, TracksButtons);
    RadioGroup_Samplerate =
        NewWaveSettingsRadioGroup(this, QStringLiteral("RadioGroup_Samplerate"), QStringLiteral("Samplerate"),
                                  NewWaveSettingsRateItems, 5, 1, SamplerateButtons);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    auto* groups = new QHBoxLayout;
    groups->addWidget(RadioGroup_Tracks, 0, Qt::AlignTop);
    groups->addWidget(RadioGroup_Samplerate, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    setCentralWidget(central);

    const TDialogTransparencyProc transparency = NewWaveSettingsTransparency.load();
    const int alpha = transparency ? transparency() : int(Transparency_Dialogs());
    if (alpha >= 0 && alpha < 255)
        setWindowOpacity(alpha / 255.0);
    adjustSize();
    setFixedSize(sizeHint());
    CenterOnScreen();
}

void TForm_SetNewWaveSettingsDialog::CenterOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

int TForm_SetNewWaveSettingsDialog::ShowModal() {
    CenterOnScreen();
    return TFormKTRDialog::ShowModal();
}

void TForm_SetNewWaveSettingsDialog::keyPressEvent(QKeyEvent* Event) {
    // "OK" is the default button, "Cancel" answers Escape.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        Event->modifiers() == Qt::NoModifier) {
        OKBtnClick();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TFormKTRDialog::keyPressEvent(Event);
}

TForm_SetNewWaveSettingsDialog::~TForm_SetNewWaveSettingsDialog() = default;

int TForm_SetNewWaveSettingsDialog::TracksItemIndex() const {
    return TracksButtons->checkedId();
}
int TForm_SetNewWaveSettingsDialog::SamplerateItemIndex() const {
    return SamplerateButtons->checkedId();
}

void TForm_SetNewWaveSettingsDialog::SetTracksItemIndex(int Index) {
    if (QAbstractButton* button = TracksButtons->button(Index))
        button->setChecked(true);
}

void TForm_SetNewWaveSettingsDialog::SetSamplerateItemIndex(int Index) {
    if (QAbstractButton* button = SamplerateButtons->button(Index))
        button->setChecked(true);
}

QString TForm_SetNewWaveSettingsDialog::SamplerateItemText(int Index) const {
    QAbstractButton* button = SamplerateButtons->button(Index);
    return button ? button->text() : QString();
}

void TForm_SetNewWaveSettingsDialog::OKBtnClick() {
    if (pSpuren)
        *pSpuren = TracksItemIndex() + 1;
    if (pSampleRate)
        *pSampleRate = SamplerateItemText(SamplerateItemIndex()).toInt();
    SetModalResult(mrOk);
}

void Initialize_SetNewWaveSettings_DLG() {
    SetNewWaveSettingsProc(&NewWaveSettingsAsk);
}

void Finalize_SetNewWaveSettings_DLG() {
    SetNewWaveSettingsProc(nullptr);
}

} // namespace marlith

#include "moc_SetNewWaveSettings_DLG.cpp"
