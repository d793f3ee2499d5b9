/*
 * Keeps the program's windows in a list ordered by Tag and arranges, saves and restores them as
 * numbered configurations, with positions stored as fractions of a monitor's work area. Numbers 1
 * to 5 are user slots, whose name and Stored mark live in the global settings; negative numbers
 * are automatic arrangements. A save runs from SaveWindowSettings to WriteConfiguration under the
 * playback lock, a restore from RestoreWindowSettings through RestoreWindows to Activate_AForm.
 * They share WindowManagerRequest: 0 is idle, 1 a noted change, 4 a save or standard arrangement
 * at work, and 3 is left behind by a standard arrangement. Both saving and restoring refuse to
 * start while it is 4.
 */
#include "editor/forms/windows/WindowManager.h"

#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "ui/WindowPlacement.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace marlith {

namespace {

// Products of fractions are rounded to the nearest integer, halves to the
// even neighbour.
int WmRound(double Value) {
    // std::nearbyint follows the current rounding mode, by default to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(Value));
}

QRect WorkAreaOf(const TMonitorList& Monitors, int Index) {
    // An unknown index gives a 1 by 1 area, and the sizes below are raised to at least 1, because
    // WriteConfiguration divides by the width and height.
    if (Index < 0 || Index >= int(Monitors.size()))
        return QRect(0, 0, 1, 1);
    QRect wa = Monitors[size_t(Index)].WorkArea;
    if (wa.width() < 1)
        wa.setWidth(1);
    if (wa.height() < 1)
        wa.setHeight(1);
    return wa;
}

// The rectangle of stored fractions in a work area; a window whose border
// cannot be sized keeps its size.
QRect RectFromFractions(const QRect& Work, double L, double T, double R, double B, bool Sizeable,
                        const QSize& Keep) {
    // R and B are the right and bottom edges, not sizes. In a work area 1920 wide at x 0, L 0.6
    // and R 1.0 give the edges 1152 and 1920, so a width of 768. As each edge is rounded by
    // itself, two windows that share a fraction meet without a gap.
    const int left = Work.x() + WmRound(Work.width() * L);
    const int top = Work.y() + WmRound(Work.height() * T);
    if (!Sizeable)
        return QRect(left, top, Keep.width(), Keep.height());
    const int right = Work.x() + WmRound(Work.width() * R);
    const int bottom = Work.y() + WmRound(Work.height() * B);
    return QRect(left, top, right - left, bottom - top);
}

int ShowCommandOfState(int State, int Previous) {
    switch (State) {
    case wsNormal:
        return swShowNoActivate;
    case wsMinimized:
        return swMinimize;
    case wsMaximized:
        return swShowMaximized;
    default:
        // A state outside the three known ones, such as the -1 read when no State is stored, falls
        // back to the caller's command.
        return Previous;
    }
}

// Touching is enough: the first monitor that the rectangle overlaps is returned, even if most of
// it lies on another one. The result is -1 when it overlaps none.
int MonitorContaining(const TMonitorList& Monitors, const QRect& Rect) {
    for (size_t i = 0; i < Monitors.size(); ++i)
        if (Monitors[i].Bounds.intersects(Rect))
            return int(i);
    return -1;
}

// Stores the given value in WindowManagerRequest when the scope ends, so that no return or
// exception leaves the request at 4, which would block later saves and restores.
class TStateAtEnd {
public:
    explicit TStateAtEnd(uint8_t Value) : FValue(Value) {}
    ~TStateAtEnd() { WindowManagerRequest.store(FValue); }
    TStateAtEnd(const TStateAtEnd&) = delete;
    TStateAtEnd& operator=(const TStateAtEnd&) = delete;

private:
    uint8_t FValue;
};

} // namespace

// A window without a border counts as sizeable, so it takes its stored size as well as its place.
bool BorderIsSizeable(int BorderStyle) {
    return BorderStyle == bsNone || BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin;
}

void TWindowManager::Add(TWmWindow* Window) {
    if (!Window)
        return;
    // upper_bound puts a window behind those with the same Tag, so equal tags keep the order in
    // which they were added. The order matters: Find and FindByName return the first match, and
    // RestoreWindows uses it to choose between several active windows.
    auto at = std::upper_bound(FForms.begin(), FForms.end(), Window,
                               [](const TWmWindow* A, const TWmWindow* B) { return A->Tag() < B->Tag(); });
    FForms.insert(at, Window);
}

TWmWindow* TWindowManager::Find(TWmKind Kind) const {
    for (TWmWindow* w : FForms)
        if (w->Kind() == Kind)
            return w;
    return nullptr;
}

TWmWindow* TWindowManager::FindByName(const QString& Name) const {
    for (TWmWindow* w : FForms)
        if (w->Name() == Name)
            return w;
    return nullptr;
}

// Number 3 in the folder "conf" gives "conf/WindowConfiguration3.ini", and -2 gives
// "conf/WindowConfiguration-2.ini". An empty folder yields a bare file name.
QString TWindowManager::ConfigurationFileName(const QString& Folder, int Nr) {
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("WindowConfiguration") + QString::number(Nr) + QStringLiteral(".ini");
}

// The same section name is used in the configuration file and in the global settings, where a user
// slot's Comment and Stored entries are kept.
QString TWindowManager::SectionName(int Nr) {
    return QStringLiteral("WindowSettingsNr") + QString::number(Nr);
}

int TWindowManager::AutomaticNumber(int Nr) const {
    // Just -1 is translated, and only while the output is in full screen, so a fullscreen
    // arrangement never overwrites the windowed one. Other numbers pass through unchanged.
    if (Nr == -1 && OutputInFullScreen())
        return FHost.D3DMultiHead() ? -3 : -2;
    return Nr;
}

int TWindowManager::MonitorOf(const QRect& Rect) const {
    const TMonitorList monitors = FHost.Monitors();
    // The centre decides: a window at x 1800 that is 400 wide has its centre at 2000 and belongs
    // to a monitor that starts at 1920. Index 0 is also returned when there are no monitors, so a
    // caller must still check it against the list.
    const int i = MonitorIndexNearest(monitors, QPoint(Rect.x() + Rect.width() / 2, Rect.y() + Rect.height() / 2));
    return i < 0 ? 0 : i;
}

void TWindowManager::NoteArrangementChanged() {
    uint8_t idle = 0;
    // The request moves to 1 only from 0. A save or arrangement in progress (4) and the state
    // after a standard arrangement (3) are thus not overwritten by the window changes they cause.
    WindowManagerRequest.compare_exchange_strong(idle, 1);
}

// ----- arranging -----

void TWindowManager::ArrangeFormRelative(TWmWindow& Form, const QRect& Base, int WindowState, int FormStyle,
                                         double LF, double TF, double RF, double BF) {
    // A docked window has to float before its NormalRect is read and a placement is set; Base
    // serves as its first rectangle.
    if (!Form.Floating())
        Form.Float(Base);
    const QRect current = Form.NormalRect();
    const QRect rect = RectFromFractions(Base, LF, TF, RF, BF, BorderIsSizeable(Form.BorderStyle()), current.size());
    Form.SetPlacement(rect, ShowCommandOfState(WindowState, swShowNoActivate));
    Form.SetFormStyle(FormStyle);
    Form.SetVisible(true);
    if (Form.IsKTR())
        Form.SetHiddenByWindowManager(false);
}

void TWindowManager::ArrangeWindowsStandard() {
    if (WindowManagerRequest.load() == 4)
        return;
    // The request is set only after the check above, so a nested call returns without touching the
    // state of the running one. On leaving, atEnd replaces the 4 with 3.
    WindowManagerRequest.store(4);
    TStateAtEnd atEnd(3);

    const TMonitorList monitors = FHost.Monitors();
    TWmWindow* main = Find(TWmKind::Main);
    TWmWindow* output = Find(TWmKind::Output);
    TWmWindow* container = Find(TWmKind::ToolsContainer);
    QRect base = WorkAreaOf(monitors, main ? MonitorOf(main->NormalRect()) : 0);
    if (OutputInFullScreen() && output) {
        const int outMonitor = MonitorOf(output->Bounds());
        // If the output covers the primary monitor, the windows go to the first other monitor.
        // With a single monitor the base stays as it is.
        if (outMonitor >= 0 && outMonitor < int(monitors.size()) && monitors[size_t(outMonitor)].Primary) {
            for (size_t i = 0; i < monitors.size(); ++i)
                if (int(i) != outMonitor) {
                    base = WorkAreaOf(monitors, int(i));
                    break;
                }
        }
    }
    // On a 1920 by 1040 work area at the origin the main window gets 1152 by 1040 on the left, the
    // output 768 by 416 at the top right, and the tools container 768 by 624 below it. Windows
    // that cannot be sized take just the position.
    if (main)
        ArrangeFormRelative(*main, base, wsNormal, fsNormal, 0, 0, 0.6, 1.0);
    if (output && !OutputInFullScreen())
        ArrangeFormRelative(*output, base, wsNormal, output->FormStyle(), 0.6, 0, 1.0, 0.4);
    if (container)
        ArrangeFormRelative(*container, base, wsNormal, fsNormal, 0.6, 0.4, 1.0, 1.0);
    // These two go over the lower part of the main window's area. If a tools container exists and
    // their kind is dockable, the loop below docks them again.
    for (const char* name : {"FormWaveEditor", "FormCurveEditor"})
        if (TWmWindow* editor = FindByName(QLatin1String(name)))
            ArrangeFormRelative(*editor, base, wsNormal, fsNormal, 0, 0.6, 0.6, 1.0);

    for (TWmWindow* w : FForms) {
        const bool dockable = w->Kind() == TWmKind::ToolWindow || w->Kind() == TWmKind::Editor;
        if (dockable && !container) {
            // Nowhere to dock: the window keeps its place and visibility.
            continue;
        }
        // Windows already in the tools pages are left there; the others return to the normal state
        // before they are docked.
        if (dockable && w->DockedTo() != ToolsPageControlName()) {
            w->SetWindowState(wsNormal);
            w->DockIntoTools();
        }
        if (w->IsKTR()) {
            const bool hidden = w->Name() == QLatin1String("FormMediaPlayer") ||
                                w->Name() == QLatin1String("FormCurveEditor");
            // This comes after ArrangeFormRelative, which shows what it places, so the curve
            // editor ends up hidden although it was arranged above.
            w->SetHiddenByWindowManager(hidden);
            w->SetVisible(!hidden);
        } else {
            w->SetVisible(true);
        }
        w->Repaint();
    }
    if (container) {
        // Sorting has to wait until the loop has docked the windows; only then does index 0 name
        // the first page of the final order.
        container->SortPages();
        container->SetActivePageIndex(0);
    }
    if (main)
        main->SetVisible(true);
    ScreenOnlyUpdate();
}

// ----- saving -----

bool TWindowManager::SaveWindowSettings(int Nr) {
    // Zero is no configuration and 5 is the last user slot; negative numbers pass as automatic
    // saves.
    if (!FHost.MediaManagerPresent() || WindowManagerRequest.load() == 4 || Nr == 0 || Nr > 5)
        return false;
    // Marked as saving from the question on: the idle pass's automatic save
    // waits for it.
    WindowManagerRequest.store(4);
    // Every exit from here on, a cancelled question included, returns the request to 0, which also
    // drops a change noted before the save.
    TStateAtEnd atEnd(0);

    // A user slot's name is asked before the playback lock is taken: the
    // output and the mixer wait on that lock, and no lock is held while the
    // operator answers.
    QString comment;
    if (Nr > 0) {
        const QString nr = QString::number(Nr);
        FHost.Log(QStringLiteral("KTR windowmanager: Saving window positions(") + nr + QStringLiteral(")..."));
        comment = QStringLiteral("User ") + nr;
        // The question offers the slot's stored name, or "User 3" for a slot 3 that has none.
        FHost.WithGlobalSettings([&](TZRLIniFile& Ini) {
            comment = Ini.ReadString(SectionName(Nr), QStringLiteral("Comment"), comment);
        });
        if (!FHost.InputQuery(QStringLiteral("Saving window-arrangement"),
                              QStringLiteral("Enter name for window-arrangement"), comment)) {
            FHost.Log(QStringLiteral("KTR windowmanager: Saving window positions(") + nr + QStringLiteral(") cancelled"));
            return false;
        }
    }

    // If the lock is not granted, the save is given up without a message.
    if (!FHost.TryEnterPlaybackShared())
        return false;
    // The guard is made only once the lock is held, so LeavePlayback is called exactly once for
    // each successful entry. It is destroyed before atEnd, so the lock is released before the
    // request returns to 0.
    struct TLeave {
        TWmHost& H;
        ~TLeave() { H.LeavePlayback(); }
    } leave{FHost};
    if (Nr < 0) {
        // With nothing but the output showing, an automatic save would replace the remembered
        // arrangement with one whose windows are minimised or hidden.
        if (ScreenOnlyUpdate())
            return false;
        Nr = AutomaticNumber(Nr);
        FHost.Log(QStringLiteral("KTR windowmanager: Saving window positions(") + QString::number(Nr) +
                  QStringLiteral(")..."));
    }
    if (Nr > 0) {
        const QString section = SectionName(Nr);
        const QString file = ConfigurationFileName(FHost.ConfigurationFolder(), Nr);
        if (!WriteConfiguration(Nr, file)) {
            // The slot keeps its name and its arrangement: only a written
            // arrangement is marked as stored.
            KTRMessageBoxWithoutLocks(QStringLiteral("The window-arrangement [") + comment +
                                          QStringLiteral("] could not be saved to:\r\n") + file,
                                      QStringLiteral("Saving window-arrangement failed"),
                                      MB_OK | MB_ICONERROR);
            return false;
        }
        FHost.WithGlobalSettings([&](TZRLIniFile& Ini) {
            Ini.WriteBool(section, QStringLiteral("Stored"), true);
            Ini.WriteString(section, QStringLiteral("Comment"), comment);
        });
        RefreshUserSlotCaptions();
        return true;
    }
    // An automatic save has no name or Stored mark in the global settings, and its failure is only
    // logged, without a message box.
    return WriteConfiguration(Nr, ConfigurationFileName(FHost.ConfigurationFolder(), Nr));
}

// The configuration is written to a temporary file beside the old one and
// then renamed over it, so a failed save keeps the previous arrangement.
bool TWindowManager::WriteConfiguration(int Nr, const QString& FileName) {
    const QString nr = QString::number(Nr);
    const QString temp = FileName + QStringLiteral(".tmp");
    try {
        // A leftover temporary file must go first, because QFile::copy does not overwrite an
        // existing file. Copying the old configuration keeps the entries of windows that are not
        // in the list now.
        QFile::remove(temp);
        if (QFileInfo::exists(FileName) && !QFile::copy(FileName, temp))
            throw std::runtime_error("cannot copy the configuration to " + temp.toStdString());
        {
            TZRLIniFile ini(temp);
            const QString section = SectionName(Nr);
            const TMonitorList monitors = FHost.Monitors();
            TWmWindow* lastActive = FHost.LastActiveForm();
            for (TWmWindow* w : FForms) {
                const QString p = w->Name();
                w->Repaint();
                ini.WriteBool(section, p + QStringLiteral("Stored"), true);
                ini.WriteInteger(section, p + QStringLiteral("State"), w->WindowState());
                // For an IsKTR window the mark is stored, not the current visibility, so one that
                // is out of sight for another reason is still restored as visible.
                ini.WriteBool(section, p + QStringLiteral("IsVisible"),
                              w->IsKTR() ? !w->HiddenByWindowManager() : w->Visible());
                ini.WriteInteger(section, p + QStringLiteral("Borderstyle"), w->BorderStyle());
                ini.WriteBool(section, p + QStringLiteral("Maximized_Horizontal"), false);
                ini.WriteBool(section, p + QStringLiteral("Maximized_Vertical"), false);
                if (w->IsKTR())
                    w->SetMerkerWindowState(w->WindowState());
                // The monitor and the fractions are taken from the normal rectangle, so a
                // maximised window keeps the place it returns to.
                const QRect n = w->NormalRect();
                const int monitor = MonitorOf(n);
                const QRect wa = WorkAreaOf(monitors, monitor);
                ini.WriteInteger(section, p + QStringLiteral("Monitor"), monitor);
                ini.WriteFloat(section, p + QStringLiteral("Left"), double(n.x() - wa.x()) / wa.width());
                ini.WriteFloat(section, p + QStringLiteral("Top"), double(n.y() - wa.y()) / wa.height());
                // The entries named Width and Height hold the right and bottom edges as fractions,
                // and RestoreWindows reads them that way. On a work area 1280 wide at x 1920, a
                // window at 2240 that is 640 wide stores Left 0.25 and Width 0.75. Changing either
                // side alone would distort existing configurations.
                ini.WriteFloat(section, p + QStringLiteral("Width"),
                               double(n.x() + n.width() - wa.x()) / wa.width());
                ini.WriteFloat(section, p + QStringLiteral("Height"),
                               double(n.y() + n.height() - wa.y()) / wa.height());
                ini.WriteInteger(section, p + QStringLiteral("FormStyle"), w->FormStyle());
                ini.WriteString(section, p + QStringLiteral("DockedTo"), w->DockedTo());
                ini.WriteBool(section, p + QStringLiteral("Active"), w == lastActive);
            }
            if (TWmWindow* container = Find(TWmKind::ToolsContainer))
                ini.WriteInteger(section, container->Name() + QStringLiteral("ActivePageIndex"),
                                 container->ActivePageIndex());
            // The file is written explicitly so that a failure is noticed and goes to the catch
            // block before the rename can replace the good configuration.
            if (!ini.UpdateFile())
                throw std::runtime_error("cannot write " + temp.toStdString());
        }
        // On POSIX systems std::rename replaces an existing target in one step, while
        // QFile::rename would refuse to. Both files lie in the same folder, hence on the same file
        // system.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(FileName).constData()) != 0)
            throw std::runtime_error("cannot rename " + temp.toStdString() + " to " + FileName.toStdString());
    } catch (const std::exception& E) {
        FHost.Log(QStringLiteral("KTR windowmanager: Saving window positions(") + nr + QStringLiteral(") Exception: ") +
                  QString::fromStdString(E.what()));
        // A temporary file that was never created counts as removed, so the log reports OK for it.
        const bool removed = !QFileInfo::exists(temp) || QFile::remove(temp);
        FHost.Log(QStringLiteral("KTR windowmanager: -> Deleting file: ") + temp +
                  (removed ? QStringLiteral(" OK") : QStringLiteral(" FAILED")));
        FHost.Log(QStringLiteral("KTR windowmanager: Saving window positions(") + nr + QStringLiteral(") FAILED"));
        return false;
    }
    FHost.Log(QStringLiteral("KTR windowmanager: Saving window positions(") + nr + QStringLiteral(") OK"));
    return true;
}

// The range check keeps 0 and the negative automatic numbers from being reached through a user
// slot.
bool TWindowManager::SaveUserWindows(int Tag) {
    return Tag >= 1 && Tag <= 5 && SaveWindowSettings(Tag);
}

bool TWindowManager::ActivateUser(int Tag) {
    return Tag >= 1 && Tag <= 5 && RestoreWindowSettings(Tag);
}

void TWindowManager::RefreshUserSlotCaptions() {
    for (int n = 1; n <= 5; ++n) {
        // An unnamed slot 2 is captioned "- [User 2]"; a slot with a stored name shows that name
        // without brackets.
        QString comment = QStringLiteral("[User ") + QString::number(n) + QLatin1Char(']');
        bool stored = false;
        FHost.WithGlobalSettings([&](TZRLIniFile& Ini) {
            comment = Ini.ReadString(SectionName(n), QStringLiteral("Comment"), comment);
            stored = Ini.ReadBool(SectionName(n), QStringLiteral("Stored"), false);
        });
        FHost.UserSlotChanged(n, QStringLiteral("- ") + comment, stored);
    }
}

// ----- restoring -----

bool TWindowManager::RestoreWindowSettings(int Nr) {
    if (!FHost.MediaManagerPresent() || WindowManagerRequest.load() == 4)
        return false;
    if (Nr == -1 && OutputInFullScreen()) {
        Nr = AutomaticNumber(Nr);
        // With Direct3D 11 the fullscreen arrangement is not restored at all; the request is still
        // set to 0, as after a finished restore.
        if (FHost.RenderApiIsD3D11()) {
            WindowManagerRequest.store(0);
            return false;
        }
    }
    const QString nr = QString::number(Nr);
    FHost.Log(QStringLiteral("KTR windowmanager: Restoring window positions(") + nr + QStringLiteral(")..."));
    bool askMaximize = false, askOnly = false, askHide = false;
    // The switches count only while the program is starting, so a later restore is not bound by
    // the command line. ".SCREEN_ONLY" and ".SCREEN_ONLY=1" both turn the option on,
    // ".SCREEN_ONLY=0" does not.
    if (FHost.ProgramNotReady()) {
        for (const QString& p : FHost.CommandLine()) {
            if (p.compare(QLatin1String(".SCREEN_MAXIMIZE"), Qt::CaseInsensitive) == 0)
                askMaximize = true;
            if (p.startsWith(QLatin1String(".SCREEN_ONLY=1")) || p == QLatin1String(".SCREEN_ONLY"))
                askOnly = true;
            if (p.startsWith(QLatin1String(".SCREEN_HIDE=1")) || p == QLatin1String(".SCREEN_HIDE"))
                askHide = true;
        }
    }
    bool ok = false;
    try {
        const QString file = ConfigurationFileName(FHost.ConfigurationFolder(), Nr);
        const QString section = SectionName(Nr);
        // The same steps serve both sources: the configuration file if it exists, otherwise the
        // section of the same name in the global settings. The container's tabs are hidden while
        // windows are docked into it.
        auto work = [&](TZRLIniFile& Ini) {
            TWmWindow* container = Find(TWmKind::ToolsContainer);
            if (container)
                container->SetTabsVisible(false);
            RestoreWindows(Ini, section, askMaximize, askOnly, askHide);
            if (container) {
                // The pages are sorted before the stored index is applied, since sorting
                // afterwards could put a different page at that index.
                container->SortPages();
                container->SetActivePageIndex(
                    Ini.ReadInteger(section, container->Name() + QStringLiteral("ActivePageIndex"), 0));
                container->SetTabsVisible(true);
                if (container->Visible())
                    container->Repaint();
            }
        };
        if (QFileInfo::exists(file)) {
            TZRLIniFile ini(file);
            work(ini);
        } else {
            FHost.WithGlobalSettings(work);
        }
        TWmWindow* output = Find(TWmKind::Output);
        TWmWindow* main = Find(TWmKind::Main);
        // The output takes the focus if it was asked for alone or if there is no visible main
        // window to hold it.
        if (output && output->Visible() && (askOnly || !main || !main->Visible()))
            output->Focus();
        ScreenOnlyUpdate();
        ok = true;
    } catch (const std::exception& E) {
        // An exception ends the restore but undoes nothing: windows that were already placed keep
        // their new places.
        FHost.Log(QStringLiteral("KTR windowmanager: Restoring window positions(") + nr +
                  QStringLiteral(") Exception: ") + QString::fromStdString(E.what()));
    }
    FHost.Log(QStringLiteral("KTR windowmanager: Restoring window positions(") + nr +
              (ok ? QStringLiteral(") OK") : QStringLiteral(") FAILED")));
    // The activations during the restore call NoteArrangementChanged, which may have set the
    // request to 1. Storing 0 drops that, so the restore is not taken for a new change.
    WindowManagerRequest.store(0);
    return ok;
}

void TWindowManager::RestoreWindows(TZRLIniFile& Ini, const QString& S, bool AskMaximize, bool AskOnly,
                                    bool AskHide) {
    const TMonitorList monitors = FHost.Monitors();
    const int monitorCount = int(monitors.size());
    TWmWindow* output = Find(TWmKind::Output);
    TWmWindow* container = Find(TWmKind::ToolsContainer);
    const bool fullscreen = OutputInFullScreen();
    struct TActivation {
        TWmWindow* W;
        bool Visible;
        bool Active;
    };
    std::vector<TActivation> activations;

    for (TWmWindow* w : FForms) {
        if (w->Kind() == TWmKind::About)
            continue;
        const QString p = w->Name();
        bool stored = Ini.ReadBool(S, p + QStringLiteral("Stored"), false);
        // A fullscreen output is treated as not stored, so the restore neither moves it nor
        // changes its state.
        if (w == output && fullscreen)
            stored = false;
        if (!stored)
            continue;
        int state = Ini.ReadInteger(S, p + QStringLiteral("State"), -1);
        if (w == output && AskMaximize)
            state = wsMaximized;
        bool visible = Ini.ReadBool(S, p + QStringLiteral("IsVisible"), w->IsKTR() ? !w->HiddenByWindowManager() : true);
        if (w->IsKTR())
            w->SetHiddenByWindowManager(!visible);
        const int border = Ini.ReadInteger(S, p + QStringLiteral("Borderstyle"), w->BorderStyle());
        int monitor = Ini.ReadInteger(S, p + QStringLiteral("Monitor"), 0);
        // A monitor that no longer exists is replaced by the first one; the fractions then apply
        // to that monitor's work area.
        if (monitor < 0 || monitor >= monitorCount)
            monitor = 0;

        // A window stored on a rendered monitor is only hidden, not placed. Its
        // HiddenByWindowManager mark was already set from the stored value above, so a later save
        // still records it as visible.
        if (fullscreen && FHost.MonitorIsRendered(monitor)) {
            visible = false;
        } else {
            // Missing entries give 0, 0, 1, 1, which is the whole work area.
            const double L = Ini.ReadFloat(S, p + QStringLiteral("Left"), 0);
            const double T = Ini.ReadFloat(S, p + QStringLiteral("Top"), 0);
            const double R = Ini.ReadFloat(S, p + QStringLiteral("Width"), 1);
            const double B = Ini.ReadFloat(S, p + QStringLiteral("Height"), 1);
            const QSize keep = w->NormalRect().size();
            QRect area = WorkAreaOf(monitors, monitor);
            QRect rect = RectFromFractions(area, L, T, R, B, BorderIsSizeable(w->BorderStyle()), keep);
            w->SetFormStyle(Ini.ReadInteger(S, p + QStringLiteral("FormStyle"), w->FormStyle()));
            // Without an entry a tool window is docked if there is a container, and other windows
            // float. Further down it only matters whether this text is empty: whatever name is
            // stored, the window goes into the tools pages.
            const QString docked =
                Ini.ReadString(S, p + QStringLiteral("DockedTo"),
                               w->Kind() == TWmKind::ToolWindow && container ? ToolsPageControlName() : QString());
            if (FHost.MediaManagerInitialized() && fullscreen && w != output) {
                const int lands = MonitorContaining(monitors, rect);
                const int outMonitor = output ? MonitorOf(output->Bounds()) : -1;
                // The rectangle is tested once more, since it may overlap the output's monitor or
                // none at all. The same fractions are then applied to the first free monitor: a
                // left edge of 0.25 that was 480 on a width of 1920 becomes 320 on 1280. If no
                // monitor is free, the window is hidden.
                if (lands < 0 || lands == outMonitor) {
                    int free = -1;
                    for (int m = 0; m < monitorCount; ++m)
                        if (!FHost.MonitorIsRendered(m)) {
                            free = m;
                            break;
                        }
                    if (free >= 0) {
                        area = WorkAreaOf(monitors, free);
                        rect = RectFromFractions(area, L, T, R, B, BorderIsSizeable(border), keep);
                    } else {
                        visible = false;
                    }
                }
            }
            // A damaged entry (no width or height left) keeps the window's
            // own rectangle; either is kept whole inside the work area, so
            // that a place stored for a larger or a vanished monitor, or
            // fractions outside it, never leave the window off the screen.
            if (rect.width() <= 0 || rect.height() <= 0)
                rect = w->NormalRect();
            if (!monitors.empty())
                rect = FitRectIntoArea(rect, area);
            if (docked.isEmpty()) {
                if (AskOnly) {
                    visible = w == output;
                    if (w->IsKTR())
                        w->SetHiddenByWindowManager(!visible);
                }
                // This is tested after AskOnly and wins for the output: with both switches no
                // floating window handled here remains visible.
                if (AskHide && w == output) {
                    visible = false;
                    w->SetHiddenByWindowManager(true);
                }
                if (!w->Floating())
                    w->Float(rect);
            }
            w->SetBorderStyle(border);
            if (docked.isEmpty()) {
                const int show = visible ? ShowCommandOfState(state, swShowNoActivate) : swHide;
                // A visible window is first shown in the normal state at its rectangle and only
                // then given its stored state. A hidden one gets its rectangle along with swHide,
                // so it has its place when it is shown later.
                if (visible) {
                    w->SetPlacement(rect, swShowNoActivate);
                    w->SetVisible(true);
                    w->Repaint();
                }
                w->SetPlacement(rect, show);
                // A window whose minimum size is larger than its stored
                // size grew past the work area's edge: moved back inside.
                const QRect placed = w->NormalRect();
                if (!monitors.empty() && placed != rect && !area.contains(placed))
                    w->SetPlacement(FitRectIntoArea(placed, area), show);
            } else if (w != container && w->DockedTo() != ToolsPageControlName()) {
                w->SetWindowState(wsNormal);
                w->DockIntoTools();
            }
        }
        if (w->IsKTR())
            w->SetNeedsCheckBoundsRect();
        // This also covers the paths above that set no visibility themselves: docked windows and
        // those on a rendered monitor.
        if (w->Visible() != visible)
            w->SetVisible(visible);
        // If no Active entry is stored, the main window counts as the active one.
        activations.push_back({w, visible, Ini.ReadBool(S, p + QStringLiteral("Active"), w->Kind() == TWmKind::Main)});
    }
    // The activation runs from the last window back: the last active one
    // in list order wins.
    for (auto it = activations.rbegin(); it != activations.rend(); ++it) {
        if (!it->Visible)
            continue;
        if (AskOnly) {
            if (it->W == output) {
                // Both flags are false, so a window that already counts as shown is left alone and
                // is never hidden by this call.
                Activate_AForm(it->W, false, false);
                break;
            }
        } else if (it->Active) {
            Activate_AForm(it->W, false, false);
            break;
        }
    }
}

} // namespace marlith
