// Every menu of the main window walked through the program started in this
// process on the X display, with a project open as the operator has one: each
// entry once, each with a caption, the check marks showing the states they
// stand for when the program changes those states, and each enabled entry,
// chosen, changing something the operator sees.

#include "app/QuovantaManagerSeed.h"
#include "control/Control_Commands.h"
#include "control/forms/Control_SpurControl.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "core/Global_Log.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Update.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "ui/forms/KTRDialogMessage.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QPushButton>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace marlith {
namespace programmenuwalk {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// One entry of a menu as the walk found it.
struct TWalkedEntry {
    QAction* Action = nullptr;
    QString Path; // "Playback > Start"
};

class TProgramMenuWalkTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString folder = ShowFolder(QStringLiteral("menuwalk"));
        const QString project = folder + QStringLiteral("/Walk.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TWaveSpurControl"), 80},
                                                       {QStringLiteral("TControlSpurControl"), 40}},
                                                      {}));
        QString error;
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }

    static QString Caption(const QAction* A) { return QString(A->text()).remove(QLatin1Char('&')); }

    // Every entry of the menu bar's menus and their submenus, in order; the
    // entries that open a submenu are walked into, not listed.
    std::vector<TWalkedEntry> Walk() const {
        std::vector<TWalkedEntry> entries;
        std::function<void(QMenu*, const QString&)> walk = [&](QMenu* Menu, const QString& Path) {
            // A menu filled when it opens is filled as it opens.
            Q_EMIT Menu->aboutToShow();
            for (QAction* a : Menu->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QString path = Path + QStringLiteral(" > ") + Caption(a);
                if (QMenu* sub = a->menu())
                    walk(sub, path);
                else
                    entries.push_back({a, path});
            }
            Q_EMIT Menu->aboutToHide();
        };
        for (QAction* top : Main->menuBar()->actions())
            if (QMenu* menu = top->menu())
                walk(menu, Caption(top));
        return entries;
    }
};

TEST_F(TProgramMenuWalkTest, EveryEntryOnceWithACaption) {
    const std::vector<TWalkedEntry> entries = Walk();
    ASSERT_GT(entries.size(), 100u);

    std::map<QAction*, QStringList> places;
    QStringList empty;
    for (const TWalkedEntry& e : entries) {
        places[e.Action] << e.Path;
        if (Caption(e.Action).trimmed().isEmpty())
            empty << e.Path + QStringLiteral("[") + e.Action->objectName() + QLatin1Char(']');
    }
    EXPECT_TRUE(empty.isEmpty()) << "entries without a caption: " << empty.join(QStringLiteral(", ")).toStdString();
    for (const auto& [action, paths] : places)
        EXPECT_EQ(paths.size(), 1) << action->objectName().toStdString() << " is an entry at "
                                   << paths.join(QStringLiteral(", ")).toStdString();
    // The families of the Tracks menu and the play and scroll modes open as
    // submenus of their own.
    for (const char* sub : {"Tracks > Zoom > Show entire project", "Tracks > Scroll > Scroll to locator",
                            "Tracks > Size > Big", "Tracks > Area > Entire project", "Playback > Area mode > Loop area",
                            "Playback > Scroll mode > Soft scrolling"})
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const TWalkedEntry& e) { return e.Path == QLatin1String(sub); }))
            << "no entry \"" << sub << "\"";
}

// States the program changes show in their entries' marks.
TEST_F(TProgramMenuWalkTest, StatesChangedByTheProgramShowInTheirMarks) {
    // The entries as the operator finds them, by their place in the menus.
    std::map<QString, QAction*> at;
    for (const TWalkedEntry& e : Walk())
        at[e.Path] = e.Action;
    auto mark = [&at](const char* Path) {
        auto it = at.find(QLatin1String(Path));
        EXPECT_NE(it, at.end()) << "no entry \"" << Path << "\"";
        return it != at.end() && it->second->isCheckable() && it->second->isChecked();
    };
    auto shows = [&](std::initializer_list<std::pair<const char*, bool>> Marks) {
        return TProgramHarness::RunUntil(
            [&] {
                for (const auto& [path, on] : Marks)
                    if (mark(path) != on)
                        return false;
                return true;
            },
            5000);
    };

    // The output on and off, as its manager switches it.
    TQuovantaManager* output = Harness.Program().QuovantaManager();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Enabled()) << "no output window on the X display";
    EXPECT_TRUE(shows({{"Screen > Enabled", true}})) << "the output is on, its entry unchecked";
    output->SetEnabled(false);
    EXPECT_TRUE(shows({{"Screen > Enabled", false}})) << "the output is off, its entry checked";
    output->SetEnabled(true);
    EXPECT_TRUE(shows({{"Screen > Enabled", true}}));

    // The transport: of Start, Pause and Stop the one it is in is checked.
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    gmm->SetStatus(msPaused);
    EXPECT_TRUE(shows({{"Playback > Start", false}, {"Playback > Pause", true}, {"Playback > Stop", false}}))
        << "paused";
    gmm->SetStatus(msStopped);
    EXPECT_TRUE(shows({{"Playback > Start", false}, {"Playback > Pause", false}, {"Playback > Stop", true}}))
        << "stopped";
}

// Whether an entry made by a menu itself has a handler on its triggered
// signal (QObject keeps that count to itself: its member is reached through
// a derived class's name, and called on the action as it is).
struct TConnections : QAction {
    static bool Connected(QAction* A, const QMetaMethod& Signal) {
        constexpr bool (QObject::*connected)(const QMetaMethod&) const = &TConnections::isSignalConnected;
        return (A->*connected)(Signal);
    }
    static bool Triggered(QAction* A) { return Connected(A, QMetaMethod::fromSignal(&QAction::triggered)); }
    static bool Toggled(QAction* A) { return Connected(A, QMetaMethod::fromSignal(&QAction::toggled)); }
};

// Every entry the operator finds does something when chosen: its action
// has a handler (or the entry is a menu-made one with its own), or it is
// disabled and says why.
TEST_F(TProgramMenuWalkTest, EveryEntryHasAHandlerOrIsDisabledWithItsReason) {
    TMainActionRegistry& registry = Main->Actions();
    QStringList idle;
    for (const TWalkedEntry& e : Walk()) {
        QAction* a = e.Action;
        const QString name = a->objectName();
        const QString reason = TMainActionRegistry::DisabledReason(a);
        // A check mark the window follows through its toggled signal is a
        // handler too.
        const bool handled = registry.Action(name) == a
                                 ? registry.IsBound(name) || (a->isCheckable() && TConnections::Toggled(a))
                                 : TConnections::Triggered(a);
        if (handled)
            continue;
        if (!a->isEnabled() && !reason.isEmpty() && a->statusTip().contains(reason))
            continue;
        idle << e.Path + QStringLiteral(" [") + name + QLatin1Char(']');
    }
    EXPECT_TRUE(idle.isEmpty()) << idle.size() << " entries do nothing and give no reason:\n  "
                                << idle.join(QStringLiteral("\n  ")).toStdString();
}


// What the operator sees of the program, facet by facet: each facet a name
// and a text of its state, so that a change says what changed.
using TFacets = std::map<QString, QString>;

QString Hash(const QByteArray& Data) {
    return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Md5).toHex().left(12));
}

QString Described(const QObject* O) {
    return O ? QString::fromLatin1(O->metaObject()->className()) + QLatin1Char('/') + O->objectName()
             : QStringLiteral("-");
}

// The facets that differ between Before and After, with both texts.
QStringList Changes(const TFacets& Before, const TFacets& After) {
    QStringList changes;
    for (const auto& [name, value] : After) {
        auto it = Before.find(name);
        if (it == Before.end())
            changes << name + QStringLiteral(": (none) -> ") + value;
        else if (it->second != value)
            changes << name + QStringLiteral(": ") + it->second + QStringLiteral(" -> ") + value;
    }
    for (const auto& [name, value] : Before)
        if (!After.count(name))
            changes << name + QStringLiteral(": ") + value + QStringLiteral(" -> (gone)");
    return changes;
}

// Snapshots of what the operator sees: the windows and dialogs shown, the
// entries' marks and captions, the transport, the undo steps and the
// project's state, the timeline's picture, the main window's fields and
// status bar, the log, the files of the test's home, the clipboard, the
// output and its renderer. While it watches, every modal dialog that comes
// up is noted and closed (a question answered No, a dialog cancelled), and
// the window's file dialogs are noted and answered with no file.
class TOperatorView {
public:
    // The entries watched, each under its name (a menu may make its entries
    // anew as it opens: an entry that went is seen gone).
    using TEntries = std::vector<std::pair<QString, QPointer<QAction>>>;
    TOperatorView(TFormMehrspurEditor* Main, test::TProgramHarness& Harness, TEntries Entries)
        : FMain(Main), FHarness(Harness), FEntries(std::move(Entries)) {
        FOpenDialog = Main->OpenDialogHook;
        FSaveDialog = Main->SaveDialogHook;
        Main->OpenDialogHook = [this](const QString& Filter, const QString&) {
            FFileDialogs << QStringLiteral("open ") + Filter.section(QLatin1Char('|'), 0, 0);
            return QString();
        };
        Main->SaveDialogHook = [this](const QString& Filter, const QString&, int&) {
            FFileDialogs << QStringLiteral("save ") + Filter.section(QLatin1Char('|'), 0, 0);
            return QString();
        };
        FCloser.setInterval(20);
        QObject::connect(&FCloser, &QTimer::timeout, [this] { CloseModal(); });
        FCloser.start();
    }
    ~TOperatorView() {
        FCloser.stop();
        FMain->OpenDialogHook = FOpenDialog;
        FMain->SaveDialogHook = FSaveDialog;
    }

    TFacets Snapshot() {
        TFacets f;
        f[QStringLiteral("dialogs shown")] =
            QString::number(FDialogs.size()) + QStringLiteral(", the last: ") + FDialogs.value(FDialogs.size() - 1);
        f[QStringLiteral("file dialogs asked")] =
            QString::number(FFileDialogs.size()) + QStringLiteral(", the last: ") + FFileDialogs.value(FFileDialogs.size() - 1);
        Windows(f);
        Entries(f);
        Program(f);
        Fields(f);
        Files(f);
        return f;
    }

private:
    void CloseModal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // A dialog of the program's own that waits in a loop of its own.
            if (ModalLoopRunning() && !QApplication::activePopupWidget()) {
                FDialogs << QStringLiteral("modal loop");
                EndModalLoops();
            }
            return;
        }
        FDialogs << Described(modal) + QStringLiteral(" \"") + modal->windowTitle() + QLatin1Char('"');
        if (auto* told = qobject_cast<TFormKTRDialogWithTimeOut*>(modal)) {
            // The program's own box shuts only by a button while it counts
            // down: its safe answer, No, else Cancel, else OK.
            for (QPushButton* b : {told->Button_NoCancel, told->Button_IgnoreCancel, told->Button_YesOK})
                if (b && !b->isHidden()) {
                    b->click();
                    return;
                }
            modal->close();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The question's safe answer: No, else the rejecting button.
            for (QMessageBox::ButtonRole role : {QMessageBox::NoRole, QMessageBox::RejectRole})
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == role) {
                        b->click();
                        return;
                    }
            box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    // Every window shown on the screen: where, how and whether it is active.
    static void Windows(TFacets& F) {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (!w->isVisible() || w->type() == Qt::Popup || w->type() == Qt::ToolTip)
                continue;
            QWidget* widget = nullptr;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->windowHandle() == w)
                    widget = t;
            const QRect g = w->geometry();
            F[QStringLiteral("window ") + Described(widget ? static_cast<QObject*>(widget) : w)] =
                QStringLiteral("\"%1\" %2,%3 %4x%5 state %6 flags %7")
                    .arg(w->title())
                    .arg(g.x())
                    .arg(g.y())
                    .arg(g.width())
                    .arg(g.height())
                    .arg(int(w->windowStates()))
                    .arg(uint(w->flags()), 0, 16);
        }
        // The program's windows wherever they are: on their own or docked in
        // another.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName().startsWith(QLatin1String("Form")) && w->window() != w)
                F[QStringLiteral("docked ") + Described(w)] =
                    Described(w->window()) + (w->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
        F[QStringLiteral("active window")] = Described(QApplication::activeWindow());
        F[QStringLiteral("focus")] = Described(QApplication::focusWidget());
    }

    // Every entry's mark, caption and whether it can be chosen.
    void Entries(TFacets& F) const {
        for (const auto& [name, a] : FEntries)
            if (a)
                F[QStringLiteral("entry ") + name] =
                QStringLiteral("%1 %2 \"%3\"")
                    .arg(a->isCheckable() ? (a->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]"))
                                          : QString())
                    .arg(a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"))
                    .arg(a->text());
    }

    void Program(TFacets& F) {
        app::TProgram& program = FHarness.Program();
        if (TGlobalMediaManager* gmm = program.MediaManager())
            F[QStringLiteral("transport")] = QStringLiteral("status %1 at %2 rate %3 edit-parameters mode %4")
                                                 .arg(int(gmm->Status()))
                                                 .arg(gmm->GetPlayPosition())
                                                 .arg(gmm->GetPlaybackRate())
                                                 .arg(int(gmm->GetEditParametersMode()));
        if (TMehrSpurProjekt* project = FMain->ActiveProjekt()) {
            const TUndo_Manager* undo = project->UndoManager();
            F[QStringLiteral("project")] = QStringLiteral("%1 dirty %2 undo %3 of %4")
                                               .arg(project->ProjectFileName())
                                               .arg(project->FileDirty())
                                               .arg(undo ? undo->UndoCount() : -1)
                                               .arg(undo ? undo->TotalUndoCount() : -1);
        } else {
            F[QStringLiteral("project")] = QStringLiteral("none");
        }
        const auto& s = FMain->Settings;
        F[QStringLiteral("window settings")] = QStringLiteral("values %1 info %2/%3 single %4 snap %5 fine %6/%7 "
                                                              "grid %8 absolute %9 presenter %10/%11")
                                                   .arg(s.InsertValuesMode)
                                                   .arg(s.InformationsMode_Headerpanel)
                                                   .arg(s.InformationsMode_Track)
                                                   .arg(s.SingleMode)
                                                   .arg(s.SnapMode)
                                                   .arg(s.XFineMode)
                                                   .arg(s.YFineMode)
                                                   .arg(s.GridMode)
                                                   .arg(s.AbsoluteConnection)
                                                   .arg(s.PresenterMode)
                                                   .arg(s.PresenterModeAlwaysToggleESCF5);
        if (TQuovantaManager* scene = program.QuovantaManager()) {
            F[QStringLiteral("output")] =
                QStringLiteral("enabled %1 fullscreen %2 stretch %3 aspect %4 borderless %5 cameras %6/%7/%8 "
                               "freeze %9")
                    .arg(scene->Enabled())
                    .arg(scene->FullScreen())
                    .arg(scene->StretchOutputToScreen())
                    .arg(scene->KeepAspectRatioInWindowMode())
                    .arg(scene->NoBordersIfWindowed())
                    .arg(scene->CameraModeChangedTag())
                    .arg(scene->CamerasInFreeMode())
                    .arg(scene->UserCameraControlActive())
                    .arg(scene->GlobalFreezeScreenEnabled());
            if (TZRL_D3D_Renderer* r = scene->Renderer())
                F[QStringLiteral("renderer")] = QStringLiteral("info %1 brightness %2 multihead %3 screen %4")
                                                    .arg(r->InfoMode.load())
                                                    .arg(r->FBrightness_FullScreen.load())
                                                    .arg(r->FUseD3DMultiheadMode.load())
                                                    .arg(r->BlackFreezeScreenToStr());
        }
        // The log's last line, but for the running time the window logs of
        // itself now and then.
        QStringList lines = MemoryLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Neither the sound devices released a while after a stop, nor the
        // renderer's priority set as the transport changes: what an earlier
        // entry started.
        lines.removeIf([](const QString& L) {
            return L.contains(QLatin1String("] Software running time: ")) ||
                   L.contains(QLatin1String("Releasing Sound devices")) ||
                   L.contains(QLatin1String("KTR Renderer: Renderer priority")) ||
                   L.contains(QLatin1String("KTR windowmanager: Saving window positions")) ||
                   L.contains(QLatin1String("Idle in stopped mode"));
        });
        F[QStringLiteral("log")] = lines.isEmpty() ? QString() : lines.back();
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        QByteArray clipData;
        for (const QString& format : clip ? clip->formats() : QStringList())
            clipData += format.toUtf8() + '=' + clip->data(format) + ';';
        F[QStringLiteral("clipboard")] = Hash(clipData);
    }

    // The timeline's picture, the texts and settings of the main window's
    // fields and its status bar.
    void Fields(TFacets& F) const {
        TMehrSpurControlView* view = nullptr;
        if (FMain->AssignedMehrSpurControl(view))
            if (auto* timeline = dynamic_cast<TMehrSpurControl*>(view)) {
                const QImage picture = timeline->grab().toImage();
                F[QStringLiteral("timeline")] =
                    QStringLiteral("mode %1 view %2+%3 locator %4 area %5..%6 picture %7")
                        .arg(int(timeline->SpurBearbeitungsModus()))
                        .arg(timeline->Position())
                        .arg(timeline->Bereich())
                        .arg(timeline->Locator())
                        .arg(timeline->AreaStart())
                        .arg(timeline->AreaStop())
                        .arg(Hash(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                                             qsizetype(picture.sizeInBytes()))));
            }
        for (QWidget* w : FMain->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(FMain))
                continue;
            QString value;
            if (auto* l = qobject_cast<QLabel*>(w))
                value = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                value = e->text();
            else if (auto* b = qobject_cast<QAbstractSpinBox*>(w))
                value = b->text();
            else if (auto* c = qobject_cast<QComboBox*>(w))
                value = c->currentText();
            else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
                value = b->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
            else
                continue;
            F[QStringLiteral("field ") + Described(w->parentWidget()) + QLatin1Char('>') + Described(w) +
              QLatin1Char(' ') + QString::number(quintptr(w), 16)] = value;
        }
        if (auto* bar = FMain->findChild<QStatusBar*>())
            F[QStringLiteral("status bar")] = bar->currentMessage();
    }

    // The files of the test's home: what the program wrote.
    static void Files(TFacets& F) {
        QStringList files;
        QDirIterator it(test::TestHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // What the log gains is the log's facet.
            if (info.absoluteFilePath() == QFileInfo(test::TProgramHarness::LogFile()).absoluteFilePath())
                continue;
            files << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                         QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        files.sort();
        F[QStringLiteral("files")] = Hash(files.join(QLatin1Char('\n')).toUtf8());
    }

    TFormMehrspurEditor* FMain;
    test::TProgramHarness& FHarness;
    TEntries FEntries;
    QTimer FCloser;
    QStringList FDialogs;
    QStringList FFileDialogs;
    std::function<QString(const QString&, const QString&)> FOpenDialog;
    std::function<QString(const QString&, const QString&, int&)> FSaveDialog;
};

// The entries not chosen by the walk (by name, or by place for the entries
// a menu makes): what each would end cannot be put back in the session the
// walk runs in, or what it acts on the session has none of.
const std::map<QString, const char*>& EntriesNotChosen() {
    static const std::map<QString, const char*> table = {
        {QStringLiteral("Action_Project_Exit"), "ends the program"},
        {QStringLiteral("Action_CloseProject"), "closes the project the walk works in"},
        {QStringLiteral("Action_Project_CloseAllProjects"), "closes the project the walk works in"},
        // What these act on the walk's project has none of.
        {QStringLiteral("Action_Project_UpdateFiles"), "reloads the media files changed on disk: the project uses none"},
        {QStringLiteral("Action_Edit_ClearUndoRedo"), "clears the undo steps: the project as opened has none"},
        {QStringLiteral("Action_SpeedINC_AV_LoopePlayer"), "changes the looping video players' speed: the project has none"},
        {QStringLiteral("Action_SpeedDEC_AV_LoopePlayer"), "changes the looping video players' speed: the project has none"},
        {QStringLiteral("Action_Modes_DVEX_StandBy"), "switches the slide projectors' devices: none is connected"},
        {QStringLiteral("Action_Modes_DVEX_StandbyZero"), "switches the slide projectors' devices: none is connected"},
        {QStringLiteral("Action_Modes_DVEX_AutomaticStandby"),
         "switches the slide projectors' devices: none is connected"},
        {QStringLiteral("Action_Modes_DVEX_LBE"), "switches the slide projectors' devices: none is connected"},
        // The output's entries that act in fullscreen, on several heads or
        // from another state of the output: the walk's output is windowed,
        // on one head, with its camera and settings as they start.
        {QStringLiteral("Screen > Fullscreen (1920x1080@60Hz) > 0: 1920x1080"),
         "the fullscreen mode the output has already"},
        {QStringLiteral("Screen > Antialiasing: NONE (Off) > NONE (Off)"), "the antialiasing the output has already"},
        {QStringLiteral("Action_quovanta_BrightnessFullscreen_Default"), "the brightness in fullscreen only"},
        {QStringLiteral("Action_quovanta_StayonTop"), "keeps the output on top in fullscreen only"},
        {QStringLiteral("Action_Screen_NoBorders_Maximized"), "the borders of the maximised output only"},
        {QStringLiteral("Action_quovanta_ActualCamera_ToInitialPosition"), "the camera is at its initial position"},
        {QStringLiteral("Action_quovanta_Reload"), "reloads the output's objects: the project shows none"},
        {QStringLiteral("Action_quovanta_ActualCamera_EnabledSyncronizedToProject"),
         "the camera follows the project already"},
        {QStringLiteral("MI_SoftedgeMasks_DefaultBrightness"), "the soft edges of several heads: the output has one"},
        {QStringLiteral("MI_SoftedgeMasks_Brighter"), "the soft edges of several heads: the output has one"},
        {QStringLiteral("MI_SoftedgeMasks_Darker"), "the soft edges of several heads: the output has one"},
        {QStringLiteral("MI_Softedge_Nonoverlappedareatodefaultbrightness"),
         "the soft edges of several heads: the output has one"},
        {QStringLiteral("MI_Softedge_Nonoverlappedareabrighter"), "the soft edges of several heads: the output has one"},
        {QStringLiteral("MI_Softedge_Nonoverlappedareadarker"), "the soft edges of several heads: the output has one"},
        {QStringLiteral("Screen > [ user warp ] > user warp"), "the warp the output has already"},
        {QStringLiteral("Action_Commands_Select_AllInProgress"),
         "selects the commands in progress at the locator: the project's control commands last no time"},
    };
    return table;
}

// The entries that act only from another state than the session's as
// opened (a volume at its top): the entry chosen first, which the walk
// leaves as it finds it.
const std::map<QString, std::vector<const char*>>& EntriesChosenAfter() {
    static const std::map<QString, std::vector<const char*>> table = {
        {QStringLiteral("Action_PlaybackVolumeUP"), {"Action_PlaybackVolumeDOWN"}},
        {QStringLiteral("Action_ApplicationVolumeUp"), {"Action_ApplicationVolumeDown"}},
        {QStringLiteral("Action_Playback_Stop_NoIcon"), {"Action_Playback_Start_NoIcon"}},
        // The control command of the ID typed (the digits' keys).
        {QStringLiteral("Action_Goto_ID"), {"Action_ID_Add_0"}},
        // The project as opened is shown whole, as at the zooms of a minute
        // and more: these are chosen zoomed to a second.
        {QStringLiteral("Action_Tracks_Zoom_DoLastZoom"), {"Action_View_Zoom_1s"}},
        {QStringLiteral("Action_View_Zoom_All"), {"Action_View_Zoom_1s"}},
        {QStringLiteral("Action_View_Zoom_10min"), {"Action_View_Zoom_1s"}},
        {QStringLiteral("Action_View_Zoom_1min"), {"Action_View_Zoom_1s"}},
        // The last scroll made the one to 0, away from it.
        {QStringLiteral("Action_Tracks_Scroll_DoLastScroll"), {"Action_View_Scroll_ScrollTo0", "Action_View_Zoom_1s"}},
        {QStringLiteral("Action_InformationsMode_Headerpanel_OFF"), {"Action_InformationsMode_Headerpanel_Toggler"}},
        // Each mode's entry from another mode than its own.
        {QStringLiteral("Action_InformationsMode_Headerpanel_Data"), {"Action_InformationsMode_Headerpanel_OFF"}},
        {QStringLiteral("Action_InformationsMode_Headerpanel_Comments"), {"Action_InformationsMode_Headerpanel_OFF"}},
        {QStringLiteral("Action_InformationsMode_Track_OFF"), {"Action_InformationsMode_Track_Data"}},
        {QStringLiteral("Action_InformationsMode_Track_Data"), {"Action_InformationsMode_Track_OFF"}},
        {QStringLiteral("Action_Modes_InsertValuesInterpolationMode_Hermite_PrevNext"),
         {"Action_Modes_InsertValuesInterpolationMode_Linear"}},
        // The area as opened is empty, at 0, and no command is selected.
        {QStringLiteral("Action_Area_OverSelectedCommands"), {"Action_Commands_Select_All"}},
        {QStringLiteral("Action_Area_StartTo0"), {"Action_Area_StartToLocator"}},
        {QStringLiteral("Action_Area_EndToEndOfProject"), {"Action_Area_EndToLocator"}},
    };
    return table;
}

// The entries whose change another entry puts back, not the entry itself
// chosen again.
const std::map<QString, const char*>& EntriesPutBackBy() {
    static const std::map<QString, const char*> table = {
        {QStringLiteral("Action_EditMode_UnLock"), "Action_EditMode_Lock"},
        {QStringLiteral("Action_EditMode_Lock"), "Action_EditMode_UnLock"},
        {QStringLiteral("Action_Modes_ActualEditMode"), "Action_EditMode_UnLock"},
        // Each of these steps to the next of its modes.
        {QStringLiteral("Action_Modes_Grid"), "Action_Modes_Grid_Off"},
        {QStringLiteral("Action_Modes_InsertValuesMode"), "Action_Modes_InsertValuesMode_Default"},
    };
    return table;
}

class TProgramMenuChoiceTest : public TProgramMenuWalkTest {
protected:
    // Every enabled entry of the menu Menu, chosen as the operator chooses
    // it, changes something the operator sees: a window or dialog comes up,
    // a mark or caption changes, the transport, the project, the timeline, a
    // field, the status bar, the log, a file, the clipboard or the output
    // changes. What it changed is put back before the next (the dialog
    // closed, the window hidden, the mark set back, the edit undone, the
    // play position), so each entry starts from the session as opened.
    void ChooseEveryEnabledEntryOf(const QString& Menu) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        ASSERT_NE(gmm, nullptr);
        // Control commands on both sides of the play position, for the
        // entries that go to them.
        TCommandListmanager* commands = gmm->CommandListManager();
        ASSERT_NE(commands, nullptr);
        {
            TCommandListAccessGuard access(commands, true);
            for (const int64_t at : {10 * Second, 20 * Second, 40 * Second}) {
                TControlCommand* c = NewCommand<TControlCommand>(commands);
                c->SetAddress(0);
                c->SetStartZeit(at);
            }
        }
        commands->UpdateLists(true, true);
        gmm->SetPlayPosition(15 * Second);
        // Editing unlocked, as the operator edits.
        ASSERT_NE(UnlockedTrack<TControlSpurControl>(), nullptr);

        const QString prefix = Menu + QStringLiteral(" > ");
        // Held so that an entry a menu made anew is seen gone.
        std::vector<std::pair<QString, QPointer<QAction>>> entries;
        for (const TWalkedEntry& e : Walk())
            if (e.Path.startsWith(prefix))
                entries.emplace_back(e.Path, e.Action);
        ASSERT_FALSE(entries.empty()) << "no menu " << Menu.toStdString();
        TOperatorView::TEntries watched;
        for (QAction* a : Main->Actions().Actions())
            watched.emplace_back(a->objectName(), a);
        for (const TWalkedEntry& e : Walk())
            if (Main->Actions().Action(e.Action->objectName()) != e.Action)
                watched.emplace_back(e.Path, e.Action);
        TOperatorView view(Main, Harness, watched);

        // The window's idle passes update the entries and fields; a change
        // is taken once one of them has run after it. The entries' update
        // runs at most every 200 ms; asked for at the next pass instead (a
        // pass comes every 100 ms at rest), the walk waits less for each of
        // its hundreds of updates and sees the same.
        auto settled = [&] {
            const int64_t passes = Main->FinishedIdleActions;
            if (TMainActionUpdater* updater = Main->ActionUpdater())
                updater->NextIdleAction = 0;
            return TProgramHarness::RunUntil([&] { return Main->FinishedIdleActions > passes; }, 5000);
        };
        // Chosen from the event loop, as a menu chooses it: a dialog it
        // opens runs its loop inside the wait, where the view closes it.
        auto choose = [](QAction* A) { QMetaObject::invokeMethod(A, &QAction::trigger, Qt::QueuedConnection); };

        // Opening the show froze the output until it was loaded; under load
        // the freeze can outlast the idle passes below, and its end would
        // then read as a change the program made on its own.
        if (TQuovantaManager* scene = Harness.Program().QuovantaManager()) {
            if (TZRL_D3D_Renderer* r = scene->Renderer()) {
                ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !r->FFreezeScreenInProgress.load(); }, 30000));
            }
        }

        // Once the project's opening has run its course, the program left
        // alone shows the same: a change seen after an entry is the entry's.
        {
            TFacets last = view.Snapshot();
            QStringList changes;
            TProgramHarness::RunUntil(
                [&] {
                    if (!settled() || !settled())
                        return false;
                    TFacets now = view.Snapshot();
                    changes = Changes(last, now);
                    last = std::move(now);
                    return changes.isEmpty();
                },
                30000);
            ASSERT_TRUE(changes.isEmpty()) << "the program keeps changing on its own:\n  "
                                           << changes.join(QStringLiteral("\n  ")).toStdString();
            for (int i = 0; i < 4; ++i)
                settled();
            changes = Changes(last, view.Snapshot());
            ASSERT_TRUE(changes.isEmpty()) << "the program changes on its own:\n  "
                                           << changes.join(QStringLiteral("\n  ")).toStdString();
        }

        QStringList idle;
        QStringList notPutBack;
        for (const auto& [path, held] : entries) {
            // An entry a menu made anew since the walk is found again at
            // its place.
            QPointer<QAction> a = held;
            if (!a)
                for (const TWalkedEntry& again : Walk())
                    if (again.Path == path)
                        a = again.Action;
            // An entry whose caption shows a state (a menu of the output's
            // modes) is not found again once an earlier entry changed it.
            if (!a)
                continue;
            if (!a->isEnabled() || EntriesNotChosen().count(a->objectName()) || EntriesNotChosen().count(path))
                continue;
            const int64_t position = gmm->GetPlayPosition();
            // A radio entry checked already is chosen from another of its
            // group; an entry that acts from another state, from that.
            std::vector<QPointer<QAction>> first;
            if (QActionGroup* group = a->actionGroup(); group && group->isExclusive() && a->isChecked())
                for (QAction* g : group->actions())
                    if (g != a && g->isEnabled() && first.empty())
                        first.emplace_back(g);
            if (auto it = EntriesChosenAfter().find(a->objectName()); it != EntriesChosenAfter().end())
                for (const char* name : it->second)
                    first.emplace_back(Main->Actions().Action(QLatin1String(name)));
            // A tool docked already is docked once it is undocked.
            static const QRegularExpression dock(QStringLiteral("^(.*) > Dock \\[(.*)\\] to Tools$"));
            if (const QRegularExpressionMatch m = dock.match(path); m.hasMatch()) {
                const QString undock =
                    m.captured(1) + QStringLiteral(" > Un-Dock [") + m.captured(2) + QStringLiteral("] from Tools");
                for (const TWalkedEntry& w : Walk())
                    if (w.Path == undock && w.Action->isEnabled())
                        first.emplace_back(w.Action);
            }
            for (const QPointer<QAction>& f : first) {
                ASSERT_TRUE(f);
                choose(f);
                settled();
                settled();
            }

            const TFacets before = view.Snapshot();
            std::vector<QPointer<QWidget>> shownBefore;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    shownBefore.emplace_back(w);
            std::map<QAction*, bool> marksBefore;
            for (const auto& [name, w] : watched)
                if (w && w->isCheckable())
                    marksBefore[w] = w->isChecked();

            // Chosen, an entry may go (its menu made anew).
            const QString name = a->objectName();
            choose(a);
            QStringList changes;
            TProgramHarness::RunUntil(
                [&] {
                    changes = Changes(before, view.Snapshot());
                    return !changes.isEmpty();
                },
                2000);
            settled();
            changes = Changes(before, view.Snapshot());
            if (changes.isEmpty())
                idle << path + QStringLiteral(" [") + name + QLatin1Char(']');

            // Put back what it changed.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != Main &&
                    std::find(shownBefore.begin(), shownBefore.end(), w) == shownBefore.end())
                    w->close();
            for (const QPointer<QWidget>& w : shownBefore)
                if (w && !w->isVisible())
                    w->show();
            // The transport the walk puts back itself, and with it the
            // marks of Start, Pause and Stop.
            const bool transport = std::any_of(changes.begin(), changes.end(), [](const QString& C) {
                return C.startsWith(QLatin1String("transport:"));
            });
            const bool markFlipped = !transport && a && a->isCheckable() && a->isChecked() != marksBefore[a];
            if (auto it = EntriesPutBackBy().find(name); it != EntriesPutBackBy().end()) {
                if (QAction* back = Main->Actions().Action(QLatin1String(it->second)); back && back->isEnabled())
                    choose(back);
            } else if (markFlipped) {
                // A radio entry (in a group of its own, or one that clears
                // the mark of another) is put back by the entry whose mark
                // it cleared; any other by itself chosen again.
                QPointer<QAction> back = a;
                if (a->isChecked())
                    for (const auto& [name, w] : watched)
                        if (w && w != a && marksBefore.count(w) && marksBefore[w] && !w->isChecked() &&
                            w->isEnabled())
                            back = w;
                choose(back);
            }
            TMehrSpurProjekt* project = Main->ActiveProjekt();
            TUndo_Manager* undo = project ? project->UndoManager() : nullptr;
            if (undo && undo->UndoCount() > 0 &&
                before.at(QStringLiteral("project")) != view.Snapshot().at(QStringLiteral("project"))) {
                QAction* undoEntry = Main->Actions().Action(QStringLiteral("Action_Edit_Undo"));
                if (undoEntry->isEnabled())
                    choose(undoEntry);
            }
            settled();
            if (gmm->GetPlayPosition() != position)
                gmm->SetPlayPosition(position);
            if (gmm->Status() != msStopped)
                gmm->SetStatus(msStopped);
            TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000);
            settled();
            settled();
            if (markFlipped &&
                !TProgramHarness::RunUntil([&] { return !a || a->isChecked() == marksBefore[a]; }, 5000))
                notPutBack << path;
        }
        EXPECT_TRUE(idle.isEmpty()) << idle.size() << " enabled entries change nothing the operator sees:\n  "
                                    << idle.join(QStringLiteral("\n  ")).toStdString();
        EXPECT_TRUE(notPutBack.isEmpty()) << "marks not put back by choosing their entries again:\n  "
                                          << notPutBack.join(QStringLiteral("\n  ")).toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
};

TEST_F(TProgramMenuChoiceTest, ProjectEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Project"));
}
TEST_F(TProgramMenuChoiceTest, EditEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Edit"));
}
TEST_F(TProgramMenuChoiceTest, PlaybackEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Playback"));
}
TEST_F(TProgramMenuChoiceTest, TracksEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Tracks"));
}
TEST_F(TProgramMenuChoiceTest, ModesEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Modes"));
}
TEST_F(TProgramMenuChoiceTest, ScreenEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Screen"));
}
TEST_F(TProgramMenuChoiceTest, WindowEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Window"));
}
TEST_F(TProgramMenuChoiceTest, StyleEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Style"));
}
TEST_F(TProgramMenuChoiceTest, ThemeEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Theme"));
}
TEST_F(TProgramMenuChoiceTest, HelpEntriesChangeWhatTheOperatorSees) {
    ChooseEveryEnabledEntryOf(QStringLiteral("Help"));
}

} // namespace programmenuwalk
} // namespace marlith
