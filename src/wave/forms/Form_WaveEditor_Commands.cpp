// The zoom, scroll, area and edit commands of the wave editor window, on the
// active tab's edit control and its wave file.

#include "core/MessageBox.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "wave/forms/Form_WaveEditor.h"
#include "wave/forms/WaveEditControl.h"
#include "wave/forms/WaveEditor_Dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>
#include <limits>

namespace marlith {

namespace {

// Stands for "as far as the file goes" wherever a position or a width is set. The commands pass it
// without comparing it with the file's length, so they rely on the edit control and the wave file
// to limit it.
constexpr int32_t Largest = std::numeric_limits<int32_t>::max();

// Rounds to the nearest whole number, in the default rounding mode with halves going to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. The clamp comes before the cast because converting a
// double outside the int32_t range is undefined; 2.4e9 samples become 2147483647.
int32_t RoundEvenInt32(double V) {
    return int32_t(std::clamp<double>(std::nearbyint(V), INT32_MIN, INT32_MAX));
}

// True only when the box returns the one wanted button. Whatever else it returns counts as a
// refusal, so the caller leaves the file untouched.
bool Confirmed(const QString& Text, const QString& Caption, uint32_t Flags, int Wanted) {
    return KTRMessageBox(Text, Caption, Flags, DefaultMessageBoxTimeOutMS) == Wanted;
}

// Tells the operator that an edit of a file did not come through, and
// whether the file is as it was before.
void TellEditFailed(const QString& What, const TWaveDatei& Datei, const QString& DateiName) {
    // Call this directly after the failed edit, because EditRestored() is asked only here. When it
    // is false the text merely says nothing about the state of the file. The three values go into
    // one arg() call, which fills the places in a single pass, so a "%1" or "%3" inside a file
    // name is not taken for a placeholder.
    KTRMessageBox(QStringLiteral("%1 failed: the file [%2] could not be read or written completely.%3")
                      .arg(What, DateiName,
                           Datei.EditRestored() ? QStringLiteral(" It is as it was before.") : QString()),
                  QStringLiteral("Error editing wave-data"), MB_OK | MB_ICONERROR,
                  DefaultMessageBoxTimeOutMS);
}

} // namespace

// Searches the popup menu and its descendants by object name and returns null when there is no
// such action. It relies on CreateCommandMenus giving each action its name and making it a child
// of the popup.
QAction* TFormWaveEditor::MenuItem(const char* Name) const {
    return PopupMenu_WaveEditor->findChild<QAction*>(QString::fromLatin1(Name));
}

// Needs PopupMenu_WaveEditor and Panel_Oben with its layout to exist already, and is meant to run
// once: a second run would append every entry again. The popup's items and the tool bar's entries
// are separate actions that lead to the same methods.
void TFormWaveEditor::CreateCommandMenus() {
    // Builds one menu entry for a command without arguments. An empty key sequence, written {}
    // below, makes an entry without a shortcut.
    auto item = [this](QMenu* Menu, const char* Name, const QString& Text, const QKeySequence& Key,
                       void (TFormWaveEditor::*Run)()) {
        QAction* a = Menu->addAction(Text);
        // The submenu goes on showing the action, but the popup owns it, whichever submenu it
        // stands in. MenuItem searches from the popup for that reason.
        a->setParent(PopupMenu_WaveEditor);
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            a->setShortcutContext(Qt::WindowShortcut);
            // Adding the action to the window as well ties its key to the window, so the shortcut
            // does not depend on the menu being open.
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, Run] { (this->*Run)(); });
        return a;
    };
    QMenu* area = PopupMenu_WaveEditor->addMenu(QStringLiteral("Area"));
    area->setObjectName(QStringLiteral("Menu_Area"));
    item(area, "Menu_AreaMarkNew", QStringLiteral("Create new..."), {}, &TFormWaveEditor::Area_MarkNew);
    item(area, "Markall1", QStringLiteral("Mark all"), {}, &TFormWaveEditor::Area_MarkAll);
    item(area, "Starttozero1", QStringLiteral("Start to zero"), {}, &TFormWaveEditor::Area_StartToZero);
    item(area, "Endtoendoffile1", QStringLiteral("End to end of file"), {},
         &TFormWaveEditor::Area_EndToEndOfFile);
    item(area, "Starttolocator1", QStringLiteral("Start to locator"), {},
         &TFormWaveEditor::Area_StartToLocator);
    item(area, "Endtolocator1", QStringLiteral("End to locator"), {}, &TFormWaveEditor::Area_EndToLocator);
    item(area, "Menu_AreaUnmark", QStringLiteral("Unmark"), QKeySequence(Qt::CTRL | Qt::Key_Y),
         &TFormWaveEditor::Area_Unmark);
    item(area, "Menu_AreaGraphicRefresh", QStringLiteral("Graphic refresh"), {},
         &TFormWaveEditor::Area_GraphicRefresh);
    QMenu* edit = PopupMenu_WaveEditor->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("Menu_Edit"));
    item(edit, "Menu_AreaNormalize", QStringLiteral("Normalize..."), QKeySequence(Qt::CTRL | Qt::Key_N),
         &TFormWaveEditor::Menu_AreaNormalize);
    item(edit, "Menu_AreaFade", QStringLiteral("Fade..."), QKeySequence(Qt::CTRL | Qt::Key_F),
         &TFormWaveEditor::Menu_AreaFade);
    item(edit, "Menu_AreaSilent", QStringLiteral("Silence..."), QKeySequence(Qt::CTRL | Qt::Key_S),
         &TFormWaveEditor::Edit_Silence);
    item(edit, "Menu_Cut", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X),
         &TFormWaveEditor::Edit_Cut);
    item(edit, "Menu_Copy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
         &TFormWaveEditor::Edit_Copy);
    // The three paste entries are built by hand because Edit_Paste takes the kind as an argument,
    // while the item helper accepts only methods without one. Of the three only the insert gets a
    // key.
    QAction* paste = edit->addAction(QStringLiteral("Paste Insert"));
    paste->setParent(PopupMenu_WaveEditor);
    paste->setObjectName(QStringLiteral("Menu_Insert"));
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    paste->setShortcutContext(Qt::WindowShortcut);
    addAction(paste);
    connect(paste, &QAction::triggered, this, [this] { Edit_Paste(PasteInsert); });
    QAction* overwrite = edit->addAction(QStringLiteral("Paste Overwrite"));
    overwrite->setParent(PopupMenu_WaveEditor);
    overwrite->setObjectName(QStringLiteral("Menu_PasteMergeIn_OverwriteOldSamples"));
    connect(overwrite, &QAction::triggered, this, [this] { Edit_Paste(PasteOverwrite); });
    QAction* mix = edit->addAction(QStringLiteral("Paste Mix in"));
    mix->setParent(PopupMenu_WaveEditor);
    mix->setObjectName(QStringLiteral("Menu_PasteMixIn"));
    connect(mix, &QAction::triggered, this, [this] { Edit_Paste(PasteMixIn); });
    item(edit, "Menu_AreaDelete", QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete),
         &TFormWaveEditor::Edit_Delete);
    item(PopupMenu_WaveEditor, "Menu_Properties", QStringLiteral("Settings..."), {},
         &TFormWaveEditor::Menu_Properties);
    // Hidden items that carry the transport key (Space) and the zoom keys
    // ("<" and Shift+"<").
    QAction* startStop = item(PopupMenu_WaveEditor, "Menu_StartStop", QStringLiteral("[Start / Stop]"),
                              QKeySequence(Qt::Key_Space), &TFormWaveEditor::StartStop);
    startStop->setVisible(false);
    QAction* zoomIn = item(PopupMenu_WaveEditor, "Menu_ZoomIn", QStringLiteral("[Zoom in]"),
                           QKeySequence(Qt::Key_Less), &TFormWaveEditor::ZoomIn);
    zoomIn->setVisible(false);
    QAction* zoomOut = item(PopupMenu_WaveEditor, "Menu_ZoomOut", QStringLiteral("[Zoom out]"),
                            QKeySequence(Qt::SHIFT | Qt::Key_Less), &TFormWaveEditor::ZoomOut);
    zoomOut->setVisible(false);

    // The tool bar's drop-down buttons.
    auto dropDown = [this](const char* Name, const QString& Text) {
        // The button belongs to the tool bar panel and the menu to the button, so both go when the
        // panel goes. InstantPopup opens the menu on a plain click, as the button has no action of
        // its own.
        auto* b = new QToolButton(Panel_Oben);
        b->setObjectName(QString::fromLatin1(Name));
        b->setText(Text);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setMenu(new QMenu(b));
        Panel_Oben->layout()->addWidget(b);
        return b->menu();
    };
    // These actions stay children of their drop-down menu, so MenuItem does not find them and
    // PopupMenu_WaveEditorPopup does not grey them out. The commands behind them must therefore
    // check for themselves that a tab is open.
    auto tool = [this](QMenu* Menu, const char* Name, const QString& Hint, void (TFormWaveEditor::*Run)()) {
        QAction* a = Menu->addAction(Hint);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(Hint);
        connect(a, &QAction::triggered, this, [this, Run] { (this->*Run)(); });
    };
    QMenu* zoom = dropDown("DropDownButton_Zoom", QStringLiteral("Zoom"));
    tool(zoom, "RepeatButton_ZoomIn", QStringLiteral("Zoom IN (<)"), &TFormWaveEditor::ZoomIn);
    tool(zoom, "RepeatButton_ZoomOut", QStringLiteral("Zoom OUT (>)"), &TFormWaveEditor::ZoomOut);
    tool(zoom, "SpeedButton_Zoom_Bereich", QStringLiteral("Show marked area"),
         &TFormWaveEditor::Zoom_Bereich);
    tool(zoom, "SpeedButton_Zoom_alles", QStringLiteral("Display all"), &TFormWaveEditor::Zoom_alles);
    const struct {
        const char* Name;
        const char* Hint;
        int32_t MS;
    } times[] = {{"SpeedButton_1min", "Zoom to 1 minute", 60000},
                 {"SpeedButton_10s", "Zoom to 10 seconds", 10000},
                 {"SpeedButton_1s", "Zoom to 1 second", 1000},
                 {"SpeedButton_1zs", "Zoom to 0,1 second", 100}};
    // The time is copied into the lambda. A reference to t would dangle, since the table is a
    // local that is gone by the time the entry is clicked.
    for (const auto& t : times) {
        QAction* a = zoom->addAction(QString::fromLatin1(t.Hint));
        a->setObjectName(QString::fromLatin1(t.Name));
        connect(a, &QAction::triggered, this, [this, ms = t.MS] { Zoom_Milliseconds(ms); });
    }
    QAction* px = zoom->addAction(QStringLiteral("Zoom to 1 Sample = 3 Pixel"));
    px->setObjectName(QStringLiteral("SpeedButton_1zu10"));
    connect(px, &QAction::triggered, this, [this] { Zoom_PixelsPerSample(3); });
    QMenu* scroll = dropDown("DropDownButton_Scroll", QStringLiteral("Scroll"));
    tool(scroll, "SpeedButton_Locator", QStringLiteral("Scroll to locator"),
         &TFormWaveEditor::Scroll_Locator);
    tool(scroll, "SpeedButton_Anfang", QStringLiteral("Scroll to start"), &TFormWaveEditor::Scroll_Anfang);
    tool(scroll, "SpeedButton_Ende", QStringLiteral("Scroll to end"), &TFormWaveEditor::Scroll_Ende);
    tool(scroll, "SpeedButton_MarkedSampleStart", QStringLiteral("Scroll to area-start"),
         &TFormWaveEditor::Scroll_MarkedSampleStart);
    tool(scroll, "SpeedButton_MarkedSampleStop", QStringLiteral("Scroll to area-end"),
         &TFormWaveEditor::Scroll_MarkedSampleStop);
    QMenu* areaTools = dropDown("DropDownButton_Area", QStringLiteral("Area"));
    tool(areaTools, "SpeedButton_Bereich_unmarkieren", QStringLiteral("unmark area"),
         &TFormWaveEditor::Area_Unmark);
    tool(areaTools, "SpeedButton_Bereich_alles", QStringLiteral("Mark all"), &TFormWaveEditor::Area_MarkAll);
    tool(areaTools, "SpeedButton_Bereich_Neu", QStringLiteral("Create a new area with the mouse"),
         &TFormWaveEditor::Area_MarkNew);
    tool(areaTools, "SpeedButton_Bereich_Anfang", QStringLiteral("Area-start to 0"),
         &TFormWaveEditor::Area_StartToZero);
    tool(areaTools, "SpeedButton_Bereich_Ende", QStringLiteral("Area-end to end of file"),
         &TFormWaveEditor::Area_EndToEndOfFile);
    tool(areaTools, "SpeedButton_BereichAnfang_Locator", QStringLiteral("Area-start to Locator"),
         &TFormWaveEditor::Area_StartToLocator);
    tool(areaTools, "SpeedButton_BereichEnde_Locator", QStringLiteral("Area-end to Locator"),
         &TFormWaveEditor::Area_EndToLocator);
    QMenu* editTools = dropDown("DropDownButton_Edit", QStringLiteral("Edit"));
    tool(editTools, "SpeedButton_NormalizeArea", QStringLiteral("Normalize marked area"),
         &TFormWaveEditor::Menu_AreaNormalize);
    tool(editTools, "SpeedButton_FadeArea", QStringLiteral("Fade marked area"),
         &TFormWaveEditor::Menu_AreaFade);
    tool(editTools, "SpeedButton_SilenceArea", QStringLiteral("Marked area becomes silent"),
         &TFormWaveEditor::Edit_Silence);
    tool(editTools, "SpeedButton_DeleteSamplesInArea", QStringLiteral("Delete samples in marked area"),
         &TFormWaveEditor::Edit_Delete);
}

// Works out three conditions, an open tab, a marked area and something to paste, and switches the
// items in groups. The same actions carry the shortcuts, and a disabled action ignores its key, so
// the states set here hold for Ctrl+X or Delete too.
void TFormWaveEditor::PopupMenu_WaveEditorPopup() {
    TWaveEditControl* c = nullptr;
    const bool open = AssignedWaveEditControl(c);
    const bool area = HasArea();
    const bool paste = CanPaste();
    auto enable = [this](const char* Name, bool On) {
        // A name without an action is passed over, so an item may be left out of the menu without
        // breaking this method.
        if (QAction* a = MenuItem(Name))
            a->setEnabled(On);
    };
    // The control pointer is valid only when a tab is open; the && keeps it from being used
    // otherwise.
    enable("Menu_CloseWaveFile", open && c->WaveDatei().CanClose());
    for (const char* n : {"Menu_Closeall", "Menu_Reopen", "Menu_Graphicrefresh"})
        enable(n, open);
    for (const char* n : {"Menu_Cut", "Menu_Copy", "Menu_AreaUnmark", "Menu_AreaNormalize", "Menu_AreaFade",
                          "Menu_AreaSilent", "Menu_AreaDelete", "Menu_AreaGraphicRefresh"})
        enable(n, area);
    for (const char* n : {"Menu_Insert", "Menu_PasteMergeIn_OverwriteOldSamples", "Menu_PasteMixIn"})
        enable(n, paste);
}

// ------------------------------------------------------------------- zoom

void TFormWaveEditor::Zoom_Samples(int32_t N) {
    // Puts the anchor in the middle of the new view. With a view from 1000 to 2000, the locator at
    // 1200 and N = 400, the left edge becomes 1200 - 200 = 1000. With no anchor in view the centre
    // 1500 stays and the left edge becomes 1300.
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    const int32_t sb = c->SampleBereich();
    if (N == sb)
        return;
    // 64 bits, because the left edge plus the width can exceed int32_t when the view is very wide.
    // Both edges of the view count as inside here.
    const int64_t left0 = c->SamplePos_links();
    auto inView = [&](int64_t S) { return left0 <= S && S <= left0 + sb; };
    const bool area = c->MarkedSampleStart() != c->MarkedSampleStop();
    int64_t left = left0 + sb / 2 - N / 2;
    if (inView(c->Locator()))
        left = c->Locator() - N / 2;
    else if (area && inView(c->MarkedSampleStart()))
        left = c->MarkedSampleStart() - N / 2;
    else if (area && inView(c->MarkedSampleStop()))
        left = c->MarkedSampleStop() - N / 2;
    const int32_t l = int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    // The left edge is set again after the width, so the position that remains is the one applied
    // with the new width in force.
    c->SetSamplePos_links(l);
    c->SetSampleBereich(N);
    c->SetSamplePos_links(l);
}

// Works like Zoom_Samples but derives the width from the control's pixels: 900 pixels at 3 per
// sample show 300 samples. It differs in three ways: an anchor exactly on an edge of the view does
// not count, without an anchor the left edge stays where it is, and an unchanged width is still
// applied.
void TFormWaveEditor::Zoom_PixelsPerSample(int32_t P) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    // At least 1, as P is the divisor in the next step.
    P = std::max(1, P);
    // At least one sample, even when the control is narrower than P pixels.
    const int32_t n = std::max(1, c->width() / P);
    const int64_t left0 = c->SamplePos_links();
    const int64_t sb = c->SampleBereich();
    auto inside = [&](int64_t S) { return left0 < S && S < left0 + sb; };
    const bool area = c->MarkedSampleStart() != c->MarkedSampleStop();
    int64_t left = left0;
    if (inside(c->Locator()))
        left = c->Locator() - n / 2;
    else if (area && inside(c->MarkedSampleStart()))
        left = c->MarkedSampleStart() - n / 2;
    else if (area && inside(c->MarkedSampleStop()))
        left = c->MarkedSampleStop() - n / 2;
    const int32_t l = int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    c->SetSamplePos_links(l);
    c->SetSampleBereich(n);
    c->SetSamplePos_links(l);
}

// At 44100 samples per second 100 ms are 4410 samples. The sum is done in double, since 48000 *
// 60000 for one minute would overflow int32_t before the division by 1000.
void TFormWaveEditor::Zoom_Milliseconds(int32_t MS) {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        Zoom_Samples(RoundEvenInt32(double(c->WaveDatei().SampleRate()) / 1000.0 * MS));
}

// Each step shows four fifths of the samples, so 1000 become 800. It is not the exact opposite of
// ZoomOut: one step in and one step out lead from 1000 over 800 to 960.
void TFormWaveEditor::ZoomIn() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        Zoom_Samples(RoundEvenInt32(c->SampleBereich() * 0.8));
}

void TFormWaveEditor::ZoomOut() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        Zoom_Samples(RoundEvenInt32(c->SampleBereich() * 1.2));
}

// Goes to the start first and then asks for the widest view, leaving it to the control to settle
// on the real width.
void TFormWaveEditor::Zoom_alles() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->SetSamplePos_links(0);
    c->SetSampleBereich(Largest);
}

// The area shall fill what is left of the view after a share f on each side, so the width is area
// / (1 - 2f). With f = 0.1 an area of 8000 samples gives a view of 10000 that begins 1000 samples
// before the area. f has to stay below 0.5, or the divisor is zero or negative.
void TFormWaveEditor::Zoom_Bereich() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->MarkedSampleStart() == c->MarkedSampleStop())
        return;
    const double f = c->ScrollFaktor();
    c->SetSampleBereich(
        RoundEvenInt32(double(c->MarkedSampleStop() - c->MarkedSampleStart()) / (1.0 - 2.0 * f)));
    // Reads the width back instead of using the computed one, so the left margin matches what the
    // control really took.
    c->SetSamplePos_links(c->MarkedSampleStart() - RoundEvenInt32(c->SampleBereich() * f));
}

// ----------------------------------------------------------------- scroll

void TFormWaveEditor::Scroll_Locator() {
    // Centres the view on the locator without moving it. Close to the start of the file the value
    // goes negative, for example 100 - 1000 / 2 = -400, and is handed to the control like that.
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        c->SetSamplePos_links(c->Locator() - c->SampleBereich() / 2);
}

// Moves the locator along with the view, unlike Scroll_Locator; the next zoom is then anchored at
// the start of the file.
void TFormWaveEditor::Scroll_Anfang() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->SetSamplePos_links(0);
    c->SetLocator(0);
}

void TFormWaveEditor::Scroll_Ende() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->SetSamplePos_links(Largest);
    c->SetLocator(Largest);
}

// Centres the view on the area's start and puts the locator there. As the zoom commands try the
// locator first, the next zoom stays on this edge.
void TFormWaveEditor::Scroll_MarkedSampleStart() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->MarkedSampleStart() == c->MarkedSampleStop())
        return;
    c->SetSamplePos_links(c->MarkedSampleStart() - c->SampleBereich() / 2);
    c->SetLocator(c->MarkedSampleStart());
}

void TFormWaveEditor::Scroll_MarkedSampleStop() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->MarkedSampleStart() == c->MarkedSampleStop())
        return;
    c->SetSamplePos_links(c->MarkedSampleStop() - c->SampleBereich() / 2);
    c->SetLocator(c->MarkedSampleStop());
}

// ------------------------------------------------------------------- area

void TFormWaveEditor::Area_MarkNew() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        c->MarkNewArea = true;
}

void TFormWaveEditor::Area_MarkAll() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(Largest);
    c->update();
}

// An area counts as unmarked when its start equals its stop; there is no separate flag. The stop
// is pulled back to the start, so the start's position survives.
void TFormWaveEditor::Area_Unmark() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    // update() only queues a repaint for the event loop. It may therefore come before the change
    // and the painting still sees the new area; the methods below use the same order.
    c->update();
    c->SetMarkedSampleStop(c->MarkedSampleStart());
}

// Also works with nothing marked: if start and stop both lie at 500, the area becomes 0 to 500.
void TFormWaveEditor::Area_StartToZero() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->update();
    c->SetMarkedSampleStart(0);
}

void TFormWaveEditor::Area_EndToEndOfFile() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->update();
    c->SetMarkedSampleStop(Largest);
}

// With nothing marked the stop goes to the end of the file first, giving an area from the locator
// to the end. Otherwise the area would lie between the locator and the place where start and stop
// happened to coincide.
void TFormWaveEditor::Area_StartToLocator() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->update();
    if (c->MarkedSampleStart() == c->MarkedSampleStop())
        c->SetMarkedSampleStop(Largest);
    c->SetMarkedSampleStart(c->Locator());
}

// The mirror of Area_StartToLocator: with nothing marked the area runs from 0 to the locator. The
// test has to come before the stop is moved, because afterwards start and stop differ and the
// empty area can no longer be recognised.
void TFormWaveEditor::Area_EndToLocator() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->update();
    if (c->MarkedSampleStart() == c->MarkedSampleStop())
        c->SetMarkedSampleStart(0);
    c->SetMarkedSampleStop(c->Locator());
}

void TFormWaveEditor::Area_GraphicRefresh() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    // The graphic data comes first, so that the redraw after it shows the new values.
    c->WaveDatei().Berechne_Grafikdaten(c->MarkedSampleStart(), c->MarkedSampleStop(), true);
    c->Neuzeichnen(c->MarkedSampleStart(), c->MarkedSampleStop());
}

// ------------------------------------------------------------------- edit

void TFormWaveEditor::StopDevicesForEdit() {
    // The recorder writes the file at its own position on its data thread
    // and the player reads it: an edit that moves or rewrites the frames
    // runs with both stopped (a recording keeps its take).
    if ((WaveRecorder && (WaveRecorder->Status() == msRecording || WaveRecorder->Status() == msPaused)) ||
        (WavePlayer && (WavePlayer->Status() == msPlaying || WavePlayer->Status() == msPaused)))
        Stop_All();
}

// Without an area it returns before asking anything. Edit_Silence follows the same steps.
void TFormWaveEditor::Edit_Delete() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->MarkedSampleStart() == c->MarkedSampleStop())
        return;
    if (!Confirmed(QStringLiteral("Deleting WAVE data in marked area"), QStringLiteral("Are you sure?"),
                   MB_OKCANCEL | MB_ICONWARNING, IDOK))
        return;
    // Only after the confirmation, so that a cancelled question leaves playing or recording
    // undisturbed.
    StopDevicesForEdit();
    if (!c->DeleteMarkedSamples())
        TellEditFailed(QStringLiteral("Deleting"), c->WaveDatei(), c->DateiName());
}

void TFormWaveEditor::Edit_Silence() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->MarkedSampleStart() == c->MarkedSampleStop())
        return;
    if (!Confirmed(QStringLiteral("Overwriting WAVE data in marked area with silence"),
                   QStringLiteral("Are you sure?"), MB_OKCANCEL | MB_ICONWARNING, IDOK))
        return;
    StopDevicesForEdit();
    if (!c->SilentMarkedSamples())
        TellEditFailed(QStringLiteral("Making silence"), c->WaveDatei(), c->DateiName());
}

void TFormWaveEditor::Edit_Cut() {
    CutOrCopy(true);
}

void TFormWaveEditor::Edit_Copy() {
    CutOrCopy(false);
}

// Cut and copy share the handling of the clipboard's tab: it is closed for the transfer and opened
// again afterwards. The name of the edited file is kept as text, because the active tab and with
// it the control pointer can change on the way.
void TFormWaveEditor::CutOrCopy(bool Cut) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->MarkedSampleStart() == c->MarkedSampleStop())
        return;
    const QString clip = GetWaveClipboardFileName();
    const QString edited = c->DateiName();
    // The clipboard file must not be held open by its own tab meanwhile.
    const bool clipShown = IsSheet_Open(clip);
    if (clipShown) {
        Sheet_Close(clip);
        // Closing a tab can make another one active or leave none. The control is fetched anew
        // and, if it shows a different file, the edited one is selected again; with no tab left
        // nothing is cut or copied.
        if (!AssignedWaveEditControl(c) || c->DateiName() != edited) {
            SelectDatei(edited);
            if (!AssignedWaveEditControl(c))
                return;
        }
    }
    bool ok;
    if (Cut) {
        // Only the cut stops the devices. A copy merely reads the file, so playing may go on.
        StopDevicesForEdit();
        ok = c->WaveDatei().MoveSamplesToNewFile(c->MarkedSampleStart(), c->MarkedSampleStop(), clip);
        c->SetSampleBereich(c->SampleBereich() + 1); // the shorter file
        // Redraws everything rather than just the area, since all frames behind the cut have moved
        // forward.
        c->Neuzeichnen(0, Largest);
    } else {
        ok = c->WaveDatei().CopySamplesToNewFile(c->MarkedSampleStart(), c->MarkedSampleStop(), clip);
    }
    if (clipShown) {
        // The clipboard's tab comes back whether or not the transfer succeeded, and the edited
        // file is selected after it so that the operator ends up on the same tab as before.
        Sheet_Open(clip);
        SelectDatei(edited);
    }
    // A cut whose copy failed leaves the file alone; one whose delete failed
    // leaves the frames in the file and in the clipboard.
    if (!ok)
        TellEditFailed(Cut ? QStringLiteral("Cutting to the clipboard [%1]").arg(clip)
                           : QStringLiteral("Copying to the clipboard [%1]").arg(clip),
                       c->WaveDatei(), edited);
}

// Pastes at the locator and leaves the pasted frames as the marked area. A missing clipboard file
// ends it silently, a different format with a message, and both are settled before the operator is
// asked to confirm.
void TFormWaveEditor::Edit_Paste(TPasteKind Kind) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    const QString clip = GetWaveClipboardFileName();
    if (!QFileInfo::exists(clip))
        return;
    if (!c->WaveDatei().HasSameWaveFormat(clip)) {
        KTRMessageBox(
            QStringLiteral("The clipboard [%1] cannot be opened or differs from the file [%2] in its number "
                           "of channels or samplerate: nothing was pasted.")
                .arg(clip, c->DateiName()),
            QStringLiteral("Error inserting wave-data"), MB_OK | MB_ICONERROR, DefaultMessageBoxTimeOutMS);
        return;
    }
    // Indexed by Kind, so the order must match TPasteKind: insert, overwrite, mix in. A new kind
    // needs its text here and its case in the switch below.
    static const char* const Texts[] = {"Pasting clipboard-data to locator position.",
                                        "Overwriting wave-data at locator position with clipboard-data.",
                                        "Mixing in clipboard-data at locator position."};
    if (!Confirmed(QString::fromLatin1(Texts[Kind]), QStringLiteral("Are you sure ?"),
                   MB_YESNO | MB_ICONQUESTION, IDYES))
        return;
    StopDevicesForEdit();
    // Taken before the edit, because the view is set from these values once the file has changed.
    const int32_t left = c->SamplePos_links();
    const int32_t sb = c->SampleBereich();
    // Empties the area at the locator before the file changes. After the edit only the stop has to
    // move: with the locator at 5000 and 2000 pasted frames the area is 5000 to 7000, and with 0
    // frames it stays empty.
    c->SetMarkedSampleStart(c->Locator());
    c->SetMarkedSampleStop(c->Locator());
    TWaveDatei& w = c->WaveDatei();
    // The number of frames pasted. Zero or less is reported as a failure at the end, after the
    // view has been refreshed.
    int n = 0;
    switch (Kind) {
    case PasteInsert:
        n = w.InsertWaveFile(c->Locator(), clip);
        break;
    case PasteOverwrite:
        n = w.ReplaceByWaveFile(c->Locator(), clip);
        break;
    case PasteMixIn:
        n = w.MixInWaveFile(c->Locator(), clip);
        break;
    }
    c->SetMarkedSampleStop(c->MarkedSampleStart() + n);
    c->Neuzeichnen(0, Kind == PasteInsert ? w.WaveDateiSamples() : Largest);
    // Moving the view makes it read its peaks again.
    c->SetSamplePos_links(left + 1);
    c->SetSampleBereich(sb + 1);
    if (n <= 0)
        TellEditFailed(QStringLiteral("Pasting the clipboard [%1]").arg(clip), w, c->DateiName());
}

// Asks nothing itself; on the menu path the OK of the dialog in Menu_AreaNormalize is the
// confirmation. The limit is given in thousandths.
void TFormWaveEditor::Edit_Normalize(int Promille, bool PromilleAsMaxValue) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    StopDevicesForEdit();
    // Passed by reference: NormalizeSamples can change it, and the locator is then set to whatever
    // it holds.
    int pos = c->Locator();
    const bool ok = c->WaveDatei().NormalizeSamples(c->MarkedSampleStart(), c->MarkedSampleStop(), Promille,
                                                    PromilleAsMaxValue, pos);
    c->SetLocator(pos);
    // Done even after a failure, since the file need not be as it was before the edit.
    c->Neuzeichnen(0, Largest);
    // Without an area there is nothing to normalise.
    if (!ok && c->MarkedSampleStart() != c->MarkedSampleStop())
        TellEditFailed(QStringLiteral("Normalizing"), c->WaveDatei(), c->DateiName());
}

// Runs like Edit_Normalize, but hands over no position, so the locator is not set. A false result
// with nothing marked is no error and stays without a message.
void TFormWaveEditor::Edit_Fade(int FromPromille, int ToPromille) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    StopDevicesForEdit();
    const bool ok =
        c->WaveDatei().FadeSamples(c->MarkedSampleStart(), c->MarkedSampleStop(), FromPromille, ToPromille);
    c->Neuzeichnen(0, Largest);
    if (!ok && c->MarkedSampleStart() != c->MarkedSampleStop())
        TellEditFailed(QStringLiteral("Fading"), c->WaveDatei(), c->DateiName());
}

// The dialog works on this window, so the pointer is set before it is executed. Playing and
// recording stop only after OK; a cancelled dialog leaves them running.
void TFormWaveEditor::Menu_Properties() {
    TWaveEditor_PropertiesDialog dialog;
    dialog.Form_WaveEditor = this;
    if (dialog.Execute())
        Stop_All();
}

// Checks for an open tab first, so the dialog does not appear without a file. The control itself
// is not handed on: Edit_Normalize looks up the active tab again once the dialog has closed.
void TFormWaveEditor::Menu_AreaNormalize() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    TNormalizeSettingsDialog& dialog = NormalizeSettingsDialog();
    if (dialog.Execute())
        Edit_Normalize(dialog.SelectedValue, dialog.MaxValueSelected);
}

void TFormWaveEditor::Menu_AreaFade() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    // A reference to a dialog that outlives this call, unlike the local one in Menu_Properties.
    // Its two values are read only after OK.
    TFadeSettingsDialog& dialog = FadeSettingsDialog();
    if (dialog.Execute())
        Edit_Fade(dialog.FromPromille, dialog.ToPromille);
}

} // namespace marlith
