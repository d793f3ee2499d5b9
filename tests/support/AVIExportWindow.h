#pragma once

// The audio/video export window as the operator opens it from the Project
// menu, and what its runs told in its list of reasons.

#include "export/forms/TrackbounceToAVI_DLG.h"
#include "support/ProgramHarness.h"

#include <QAction>
#include <QListWidget>

#include <string>

namespace marlith::test {

// The window Entry opens (the one already open is kept); nullptr when none
// showed within 10 s.
inline TForm_TrackbounceToAVI_DLG* OpenAVIExportWindow(QAction& Entry) {
    if (!TTrackbounceToAVIDialog::Form())
        Entry.trigger();
    TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() != nullptr; }, 10000);
    return TTrackbounceToAVIDialog::Form();
}

// The lines of the window's list of reasons, newest first, one a line: why a
// run did not finish.
inline std::string AVIExportRunInfo(const TForm_TrackbounceToAVI_DLG& Form) {
    std::string text;
    for (int i = 0; i < Form.ListBox_EscapeInfo->count(); ++i)
        text += Form.ListBox_EscapeInfo->item(i)->text().toStdString() + "\n";
    return text;
}

} // namespace marlith::test
