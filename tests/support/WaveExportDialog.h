#pragma once

// The WAVE export as the operator runs it: its menu entry chosen, and its
// dialog, once it shows, answered with a new file of the given name (and
// whatever Adjust sets besides) and OK.

#include "export/forms/TrackbounceToWave_DLG.h"
#include "support/ProgramHarness.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace marlith::test {

// True once the dialog was answered and has gone within TimeOutMS.
inline bool RunWaveExportFromMenu(QAction* Entry, const QString& File,
                                  const std::function<void(TForm_TrackbounceToWave_Dialog&)>& Adjust = {},
                                  int TimeOutMS = 60000) {
    if (!Entry || !Entry->isEnabled())
        return false;
    bool answered = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TForm_TrackbounceToWave_Dialog*>(QApplication::activeModalWidget());
        if (!form || answered)
            return;
        answered = true;
        form->SetWaveFileName(File);
        form->SetMethod(form->RadioButton_CreateNewFile);
        if (Adjust)
            Adjust(*form);
        form->Button_OK->click();
    });
    answer.start();
    Entry->trigger();
    return TProgramHarness::RunUntil([&] { return answered && !QApplication::activeModalWidget(); }, TimeOutMS);
}

} // namespace marlith::test
