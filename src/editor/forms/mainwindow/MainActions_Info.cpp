// The information modes of the track headers and tracks.

#include "editor/forms/mainwindow/MainActions_Info.h"

#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>

namespace marlith {

// Keeps each information mode as the tag of a main action and lets the fixed and the toggling
// actions change it through SetMode, which updates tag, check mark and display together. The
// toggling actions read the tag when they fire, so they continue from whatever mode was set last.
// The next-mode functions also accept values outside their range, a negative header mode counting
// as 0 and so leading to 1.
int NextHeaderInformationMode(int Mode) {
    return (Mode < 0 ? 0 : Mode + 1) % 3;
}

// Any mode other than 0 goes back to 0, so a stray 2 switches the tracks off.
int NextTrackInformationMode(int Mode) {
    return Mode == 0 ? 1 : 0;
}

namespace infomodes {
const QString HeaderMain = QStringLiteral("Action_InformationsMode_Headerpanel_Main");
const QString TrackMain = QStringLiteral("Action_InformationsMode_Track_Main");

void SetMode(TMainActionRegistry& A, const QString& Main, int Mode, const std::function<void()>& Repaint) {
    // The tag is written before Repaint runs, because the painting reads the mode from it.
    A.SetTag(Main, Mode);
    if (QAction* a = A.Action(Main)) {
        a->setCheckable(true);
        a->setChecked(Mode != 0);
    }
    if (Repaint)
        Repaint();
}
} // namespace infomodes

using namespace infomodes;

void BindInformationModeActions(TMainActionRegistry& A, std::function<void()> Repaint) {
    const struct {
        const char* Name;
        bool Header;
        int Mode;
    } fixed[] = {
        {"Action_InformationsMode_Headerpanel_OFF", true, 0},  {"Action_InformationsMode_Headerpanel_Data", true, 1},
        {"Action_InformationsMode_Headerpanel_Comments", true, 2}, {"Action_InformationsMode_Track_OFF", false, 0},
        {"Action_InformationsMode_Track_Data", false, 1},
    };
    for (const auto& f : fixed) {
        const QString main = f.Header ? HeaderMain : TrackMain;
        const int mode = f.Mode;
        // The name, mode and Repaint are copied into the binding; the registry is held by
        // reference.
        A.Bind(QLatin1String(f.Name), [&A, main, mode, Repaint] { SetMode(A, main, mode, Repaint); });
    }
    auto header = [&A, Repaint] { SetMode(A, HeaderMain, NextHeaderInformationMode(int(A.Tag(HeaderMain))), Repaint); };
    auto track = [&A, Repaint] { SetMode(A, TrackMain, NextTrackInformationMode(int(A.Tag(TrackMain))), Repaint); };
    A.Bind(QStringLiteral("Action_InformationsMode_Headerpanel_Toggler"), header);
    A.Bind(HeaderMain, header);
    A.Bind(QStringLiteral("Action_InformationsMode_Tracks_Toggler"), track);
    A.Bind(TrackMain, track);
    const QString toggler = QStringLiteral("Action_InformationsMode_Headerpanel_Toggler");
    // The key is given only if the toggler has none and no other action owns it, so an existing
    // assignment is never taken away.
    if (A.ShortCutText(toggler).isEmpty() && !A.ShortCutOwner(QKeySequence(Qt::Key_I)))
        A.SetShortCutText(toggler, QStringLiteral("I"));
}

} // namespace marlith
