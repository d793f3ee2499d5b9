#pragma once

// A small modal chooser of one of the mixer's four wave players, or all of
// them, each listed with its current sound device.

#include "ui/forms/Form_KTRDialog.h"

#include <functional>

class QListWidget;

namespace marlith {

class TWaveMixer;

class TForm_SelectWaveplayerDLG : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_SelectWaveplayerDLG(QWidget* Owner = nullptr);
    void ListBox_AvailableWavePlayersClick();
    QListWidget* ListBox_AvailableWavePlayers = nullptr;
};

class TSelectWaveplayerDLG {
public:
    // -1 for all wave players, 0..3 for wave player A..D; AWPNr is the
    // preselection and the answer when the dialog is cancelled. The players
    // are those of Mixer (the program's mixer when nullptr).
    int Execute(int AWPNr, TWaveMixer* Mixer = nullptr);
    // Runs once the form shows (tests work the form from here).
    std::function<void(TForm_SelectWaveplayerDLG& Form)> OnShown;
};

} // namespace marlith
