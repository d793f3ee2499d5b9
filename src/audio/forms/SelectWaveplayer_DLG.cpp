/*
 * Builds the form anew for each request, fills its list with one row for all players and one for
 * each of the mixer's, runs it modally at the mouse cursor and turns the chosen row back into a
 * player number. A click on a row is itself the acceptance. Row and player number differ by one
 * throughout, because row 0 stands for all players.
 */
#include "audio/forms/SelectWaveplayer_DLG.h"

#include "audio/WaveMixer.h"
#include "ui/DialogTransparency.h"

#include <QCursor>
#include <QListWidget>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

TForm_SelectWaveplayerDLG::TForm_SelectWaveplayerDLG(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_SelectWaveplayerDLG"), Owner) {
    setWindowTitle(QStringLiteral("Select waveplayer"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    ListBox_AvailableWavePlayers = new QListWidget(central);
    ListBox_AvailableWavePlayers->setObjectName(QStringLiteral("ListBox_AvailableWavePlayers"));
    layout->addWidget(ListBox_AvailableWavePlayers);
    setCentralWidget(central);
    const uint8_t alpha = Transparency_Dialogs();
    // 255 is fully opaque and needs no call; 128 gives an opacity of about 0.5.
    if (alpha < 255)
        setWindowOpacity(alpha / 255.0);
    connect(ListBox_AvailableWavePlayers, &QListWidget::itemClicked, this,
            [this] { ListBox_AvailableWavePlayersClick(); });
}

void TForm_SelectWaveplayerDLG::ListBox_AvailableWavePlayersClick() {
    if (ListBox_AvailableWavePlayers->currentRow() >= 0)
        SetModalResult(mrOk);
}

int TSelectWaveplayerDLG::Execute(int AWPNr, TWaveMixer* Mixer) {
    if (!Mixer)
        Mixer = GlobalWaveMixer.load();
    auto form = std::make_unique<TForm_SelectWaveplayerDLG>();
    form->move(QCursor::pos());
    QListWidget* list = form->ListBox_AvailableWavePlayers;
    list->addItem(QStringLiteral("ALL waveplayers (A...D)"));
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        const TWavePlayer* player = Mixer ? Mixer->GetWavePlayer(n) : nullptr;
        list->addItem(QStringLiteral("Waveplayer ") + QChar(u'A' + n) + QStringLiteral(": ") +
                      (player ? player->Actual_DevDescr() : QString()));
    }
    // An AWPNr of -1 selects row 0 and 3 selects row 4; a number outside the list leaves no row
    // selected.
    list->setCurrentRow(AWPNr + 1 >= 0 && AWPNr + 1 < list->count() ? AWPNr + 1 : -1);
    // Queued on the form, so it runs when events are processed, after this method has gone on to
    // ShowModal.
    if (OnShown)
        QMetaObject::invokeMethod(
            form.get(), [this, f = form.get()] { OnShown(*f); }, Qt::QueuedConnection);
    // Row 2 gives player 1; a cancelled dialog, or one without a current row, gives AWPNr back.
    const int result = form->ShowModal() == mrOk && list->currentRow() >= 0 ? list->currentRow() - 1 : AWPNr;
    return result;
}

} // namespace marlith
