/*
 * Runs the global settings window: one object keeps the hooks to the program's managers and
 * creates the form at the first Execute, then reuses it. Execute loads the owners' values into the
 * pages and shows the window without waiting for it. OK and Set go through ApplySettings, which
 * checks the input before it writes anything; Cancel puts back what controls changed at once. A
 * snapshot of all control values, taken after each load and apply, tells whether edits are
 * pending, and a refocus reloads only when there are none.
 */
#include "editor/forms/settings/GlobalSettings_DLG.h"

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "core/CachedFile_Manager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/SearchPath_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/WindowFramework.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <QVBoxLayout>
#include <exception>

namespace marlith {

namespace {

// The installed dialog object, not owned here. It is null before the installation and again after
// that object's destruction.
TGlobalSettingsDLG* TheDialog = nullptr;
// Execute is not entered again from the change events and the refocus
// reload it causes.
bool ExecuteRekursion = false;

QString DialogSection() {
    return QLatin1String(GlobalSettingsDialogSection);
}

// Null without a media manager and also when its sound manager is of another class, so callers
// have to test the result.
TDirectSoundManager* ProgramSoundManager(TGlobalMediaManager* Media) {
    return Media ? dynamic_cast<TDirectSoundManager*>(Media->DirectSoundManager()) : nullptr;
}

} // namespace

TGlobalSettingsDLG* GlobalSettingsDLG() {
    return TheDialog;
}

// Stores the pointer only: an object installed before is neither deleted nor told.
void InstallGlobalSettingsDLG(TGlobalSettingsDLG* Dialog) {
    TheDialog = Dialog;
}

void LogSettingsDialogMessage(const QString& Text) {
    LogMessage(Text, true, QLatin1String(GlobalSettingsDialogLogSource), false);
}

// ----------------------------------------------------------- the dialog object

TGlobalSettingsDLG::TGlobalSettingsDLG(TGlobalSettingsDialogHooks AHooks) : FHooks(std::move(AHooks)) {
    // The program's owners for every hook left empty.
    if (!FHooks.ShuttingDown)
        FHooks.ShuttingDown = [] { return ApplicationClosing(); };
    // The defaults ask for the owner at each call and do not keep the pointer, so a manager
    // created later than this dialog is still found.
    if (!FHooks.MediaManager)
        FHooks.MediaManager = [] { return GlobalMediaManager(); };
    if (!FHooks.Mixer)
        FHooks.Mixer = [] { return GlobalWaveMixer.load(); };
    if (!FHooks.SearchPath)
        FHooks.SearchPath = [] { return SearchPathManager(); };
    if (!FHooks.Registry)
        FHooks.Registry = [] { return GlobalRegistryManager(); };
    // A copy of the hook, taken after its default was filled in; taken earlier it could be empty.
    // The sound hooks below capture this copy and not the dialog, and so follow a MediaManager
    // hook supplied by the caller.
    auto media = FHooks.MediaManager;
    if (!FHooks.SoundDevices)
        FHooks.SoundDevices = [media] {
            // Without a usable sound manager the answer is an empty list.
            QStringList list;
            if (TDirectSoundManager* s = ProgramSoundManager(media()))
                for (int32_t i = 0; i < s->DirectSoundDevicesCount(); ++i)
                    list << s->GetDirectSoundDeviceDescr(i).Description;
            return list;
        };
    if (!FHooks.ReleaseSoundDevices)
        FHooks.ReleaseSoundDevices = [media] {
            if (TDirectSoundManager* s = ProgramSoundManager(media()))
                s->DeInitializeDirectSound();
        };
    // Copied after its default was set, for the same reason as the media hook above.
    auto mixer = FHooks.Mixer;
    if (!FHooks.PlayerDeviceInfo)
        FHooks.PlayerDeviceInfo = [mixer](int32_t n) {
            // Either the mixer or the player with this number may be missing; both cases end in an
            // empty text.
            TWaveMixer* m = mixer();
            TWavePlayer* p = m ? m->GetWavePlayer(n) : nullptr;
            return p ? p->Actual_DevDescr() : QString();
        };
    if (!FHooks.PlayerSpeakerInfo)
        FHooks.PlayerSpeakerInfo = [mixer](int32_t n) {
            TWaveMixer* m = mixer();
            // A dynamic_cast of a null pointer gives null, so a missing player and a player of
            // another class both lead to the empty text.
            auto* p = m ? dynamic_cast<TDirectSoundWavePlayer*>(m->GetWavePlayer(n)) : nullptr;
            return p ? p->Actual_DevSpeakerConfigInfoStr() : QString();
        };
    // Only page 0 has a cache manager by default; other page numbers give null.
    if (!FHooks.CacheManager)
        FHooks.CacheManager = [](int Page) { return Page == 0 ? CachedFilesManager : nullptr; };
    if (!FHooks.ProjectsFolder)
        FHooks.ProjectsFolder = [] { return Path_Projects(); };
}

// Clears the installed pointer only if it is this object, so destroying an older dialog does not
// remove a newer one. Deleting a null form does nothing.
TGlobalSettingsDLG::~TGlobalSettingsDLG() {
    if (TheDialog == this)
        TheDialog = nullptr;
    delete Form_GlobalSettingsDLG.data();
}

// This and the next three getters ask their hook each time. The result may change between calls or
// be null, so it should not be kept.
TGlobalMediaManager* TGlobalSettingsDLG::MediaManager() const {
    return FHooks.MediaManager();
}

TWaveMixer* TGlobalSettingsDLG::Mixer() const {
    return FHooks.Mixer();
}

TSearchPathManager* TGlobalSettingsDLG::SearchPath() const {
    return FHooks.SearchPath();
}

TGlobalRegistryManager* TGlobalSettingsDLG::Registry() const {
    return FHooks.Registry();
}

bool TGlobalSettingsDLG::Execute(const QString& Name_Main_TabSheet,
                                 const QString& Name_Quovanta_Settings_TabSheet) {
    // The recursion flag covers calls that come from loading itself, such as change events or the
    // refocus handler. During shutdown no window is built or shown. The result is false on every
    // path and tells nothing about success.
    if (ExecuteRekursion || FHooks.ShuttingDown())
        return false;
    ExecuteRekursion = true;
    // Its destructor lowers the flag on each way out, also when an exception passes through that
    // the handler below does not catch. A flag left up would block the dialog for the rest of the
    // run.
    struct TClear {
        ~TClear() { ExecuteRekursion = false; }
    } clear;
    Refresh_AudioGraphiData = true;
    Refresh_CachedThumbnails = true;
    Refresh_CachedTextures = true;
    FSelectName_Rekursion = false;
    bool cursorPushed = false;
    try {
        // Built once and kept: OK and Cancel only hide the form. The Owner hook has no default, so
        // it is tested here.
        if (!Form_GlobalSettingsDLG)
            Form_GlobalSettingsDLG =
                new TForm_GlobalSettingsDLG(this, FHooks.Owner ? FHooks.Owner() : nullptr);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Creating the form can throw before the wait cursor is set. Qt stacks override cursors,
        // so restoring one that was not set here could take away somebody else's.
        cursorPushed = true;
        // The visibility is read before the window is shown: false means it opens now, true means
        // it is only being refreshed.
        LoadSettings(Form_GlobalSettingsDLG->isVisible(), Name_Main_TabSheet,
                     Name_Quovanta_Settings_TabSheet);
    } catch (const std::exception& e) {
        LogSettingsDialogMessage(QStringLiteral("Global settings dialog: Read settings exception: ") +
                                 QString::fromUtf8(e.what()));
    }
    if (cursorPushed)
        QApplication::restoreOverrideCursor();
    // Fetched again because its creation may have failed above. If only the loading failed, the
    // window still opens with what was read.
    if (TForm_GlobalSettingsDLG* f = Form_GlobalSettingsDLG.data()) {
        if (!f->isVisible()) {
            f->show();
            // A cache page in front reads its cache now that it shows.
            if (f->ActiveMainPage() == f->TabSheet_FileCaching)
                f->ShowCachePage();
        }
        f->raise();
        f->activateWindow();
    }
    return false;
}

// Showing is true for a reload of a visible window; size and chosen pages are then left as the
// operator has them and only the values are read. Form_GlobalSettingsDLG must exist, since it is
// dereferenced without a test.
void TGlobalSettingsDLG::LoadSettings(bool Showing, const QString& MainPage, const QString& ScreenPage) {
    TForm_GlobalSettingsDLG& f = *Form_GlobalSettingsDLG;
    if (!Showing) {
        // The form's present size is the fallback when nothing is stored.
        const int w = GlobalSettings_ReadInteger(DialogSection(), QStringLiteral("Width"), f.width());
        const int h = GlobalSettings_ReadInteger(DialogSection(), QStringLiteral("Height"), f.height());
        // A stored size never cuts the pages (a size from an older run).
        f.resize(QSize(w, h).expandedTo(f.ContentSize()));
    }
    // The projector page belongs to devices this program does not have.
    QTabWidget& pages = *f.PageControl_GlobalSettings;
    // This has to come before the page selection below, which tests the visibility. The tab is
    // hidden and not removed, so the indexes of the pages behind it stay the same.
    pages.setTabVisible(pages.indexOf(f.TabSheet_DVEXSettings), false);
    if (!Showing) {
        // Has its own handler, so a failed page restore is logged and the values are still loaded.
        try {
            const int active = GlobalSettings_ReadInteger(DialogSection(), QStringLiteral("ActivePage"), 0);
            // A stored index is used only if it exists and its tab is visible. The constructor
            // adds the D-VEX page as index 6, so a stored 6 leaves the current page in place.
            if (active >= 0 && active < pages.count() && pages.isTabVisible(active))
                pages.setCurrentIndex(active);
            // Comes after the stored page, so a page named by the caller wins; an unknown name
            // leaves the stored one.
            if (!MainPage.isEmpty())
                f.SelectMainPage(MainPage);
            const int caching =
                GlobalSettings_ReadInteger(DialogSection(), QStringLiteral("Caching_ActivePage"), 0);
            if (caching >= 0 && caching < f.PageControl_Caching->count())
                f.PageControl_Caching->setCurrentIndex(caching);
            const int screen = GlobalSettings_ReadInteger(DialogSection(),
                                                          QStringLiteral("Quovanta_Settings_ActivePage"), 0);
            if (screen >= 0 && screen < f.PageControl_Quovanta_Settings->count())
                f.PageControl_Quovanta_Settings->setCurrentIndex(screen);
            if (!ScreenPage.isEmpty())
                f.SelectScreenPage(ScreenPage);
        } catch (const std::exception& e) {
            LogSettingsDialogMessage(QStringLiteral("Global settings dialog: Restore Tabsheets exception: ") +
                                     QString::fromUtf8(e.what()));
        }
    }
    f.LoadEditorPages(Showing);
    f.LoadFilePages(Showing);
    f.ShowFilterLists(false);
    UnusedFiltersChanged = false;
    f.LoadSound(Showing);
    f.LoadAppearance(Showing);
    // One handler for these four steps: when one throws, the rest of them are skipped, but the
    // drives list and the snapshot below still follow.
    try {
        f.ShowColorManagementValues();
        f.LoadDevicePage();
        f.LoadPerformancePages();
        f.LoadSystemPage();
    } catch (const std::exception& e) {
        LogSettingsDialogMessage(
            QStringLiteral("Global settings dialog: Reading Screen settings exception: ") +
            QString::fromUtf8(e.what()));
    }
    f.ShowDrivesList();
    // Must come after all pages are loaded; a value loaded later would look like an edit by the
    // operator and stop the reload on refocus.
    f.FLoadedValues = f.ControlValues();
    // A window that opens keeps what "Cancel" goes back to; a reload while
    // it shows (a refocus) keeps the values of its opening.
    if (!Showing || !f.FImmediateValues)
        f.KeepImmediateValues();
}

// True only when everything was applied. False means that there is no form or that an entry was
// refused, and in both cases nothing has been written.
bool TGlobalSettingsDLG::ApplySettings() {
    TForm_GlobalSettingsDLG* f = Form_GlobalSettingsDLG.data();
    if (!f)
        return false;
    // Nothing is applied while an entry is refused: the operator corrects
    // it, or cancels.
    if (!f->CheckInput())
        return false;
    f->ApplyEditorPages();
    f->ApplyFilePages();
    f->ApplyFilters();
    f->ApplySound();
    f->ApplyDevicePage(false);
    f->ApplyDevicePage(true);
    f->ApplyPerformancePages();
    f->ApplySystemPage();
    // Optional and without a default; it runs after the pages were applied, so the displays can
    // pick up the new values.
    if (FHooks.RefreshTimeDisplays)
        FHooks.RefreshTimeDisplays();
    f->WriteDialogKeys();
    // Taken after the apply steps, so the values now in the controls count as loaded and
    // EditsPending answers false until the next edit.
    f->FLoadedValues = f->ControlValues();
    // What was applied is what "Cancel" goes back to from now on.
    f->KeepImmediateValues();
    return true;
}

void TGlobalSettingsDLG::ApplicationStyleChanged() {
    if (TForm_GlobalSettingsDLG* f = Form_GlobalSettingsDLG.data())
        f->ApplicationStyleChanged();
}

// ------------------------------------------------------------------- the form

TForm_GlobalSettingsDLG::TForm_GlobalSettingsDLG(TGlobalSettingsDLG* Dialog, QWidget* Owner)
    : TForm_StandardDLG(QStringLiteral("Form_GlobalSettingsDLG"), Owner), FDialog(Dialog) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Global settings"));
    // "Cancel" closes without applying the values that wait for OK or Set,
    // and what the controls that act at once changed since the window
    // opened or was last applied goes back (the multi-head preset too: its
    // edits show on the output at once as a preview and go back to the
    // preset in use when the page was read or last set). The next opening
    // reads the owners' values anew.
    Button_CANCEL->setText(QStringLiteral("Cancel"));
    Button_Set = new QPushButton(QStringLiteral("Set"), Panel_BottomButtons);
    Button_Set->setObjectName(QStringLiteral("Button_Set"));
    Panel_BottomButtons->layout()->addWidget(Button_Set);

    auto* layout = new QVBoxLayout(Panel_All_Settings);
    layout->setContentsMargins(0, 0, 0, 0);
    // The scroll area lets the pages be reached when the window is smaller than they are. With
    // setWidgetResizable the tab control grows with the window.
    ScrollBox_Content = new QScrollArea(Panel_All_Settings);
    ScrollBox_Content->setObjectName(QStringLiteral("ScrollBox_Content"));
    ScrollBox_Content->setWidgetResizable(true);
    ScrollBox_Content->setFrameShape(QFrame::NoFrame);
    layout->addWidget(ScrollBox_Content);
    // Created without a parent because setWidget below makes the scroll area its owner.
    PageControl_GlobalSettings = new QTabWidget;
    PageControl_GlobalSettings->setObjectName(QStringLiteral("PageControl_GlobalSettings"));
    ScrollBox_Content->setWidget(PageControl_GlobalSettings);

    QTabWidget* p = PageControl_GlobalSettings;
    // The order of these calls decides the indexes that WriteDialogKeys stores as "ActivePage". A
    // page put in between would make stored indexes open its neighbour.
    TabSheet_FileAssociations = AddPage(p, "TabSheet_FileAssociations", QStringLiteral("Associations"));
    TabSheet_SearchPath = AddPage(p, "TabSheet_SearchPath", QStringLiteral("Search-path"));
    TabSheet_FileCaching = AddPage(p, "TabSheet_FileCaching", QStringLiteral("Caching"));
    TabSheet_EditorSettings_UndoBackup =
        AddPage(p, "TabSheet_EditorSettings_UndoBackup", QStringLiteral("Editor / Tools"));
    TabSheet_QuovantaSettings = AddPage(p, "TabSheet_QuovantaSettings", QStringLiteral("Screen"));
    TabSheet_Sound = AddPage(p, "TabSheet_Sound", QStringLiteral("Sound"));
    TabSheet_DVEXSettings = AddPage(p, "TabSheet_DVEXSettings", QStringLiteral("D-VEX"));
    TabSheet_DirectShow_Settings =
        AddPage(p, "TabSheet_DirectShow_Settings", QStringLiteral("Filters and codecs"));
    TabSheet_System = AddPage(p, "TabSheet_System", QStringLiteral("System"));
    TabSheet_EditorSettings_Appearance =
        AddPage(p, "TabSheet_EditorSettings_Appearance", QStringLiteral("Theme / Appearance"));
    TabSheet_EditorSettings_Presenter =
        AddPage(p, "TabSheet_EditorSettings_Presenter", QStringLiteral("Presenter"));

    PageControl_Quovanta_Settings = new QTabWidget(TabSheet_QuovantaSettings);
    PageControl_Quovanta_Settings->setObjectName(QStringLiteral("PageControl_Quovanta_Settings"));
    (new QVBoxLayout(TabSheet_QuovantaSettings))->addWidget(PageControl_Quovanta_Settings);
    QTabWidget* s = PageControl_Quovanta_Settings;
    // These pages are not kept in members here; their object names identify them, as in
    // SelectScreenPage, so the names must stay unique within this control.
    AddPage(s, "TabSheet_Quovanta_Devices", QStringLiteral("Device"));
    AddPage(s, "TabSheet_Quovanta_Performance", QStringLiteral("Performance"));
    AddPage(s, "TabSheet_Quovanta_Viewing", QStringLiteral("View"));
    AddPage(s, "TabSheet_Quovanta_GlobalColorManagement", QStringLiteral("Color-management"));
    AddPage(s, "TabSheet_Multihead", QStringLiteral("Multihead"));

    // The builders run after both tab controls and their pages exist.
    BuildFilePages();
    BuildEditorPages();
    BuildSoundPage();
    BuildAppearancePage();
    BuildFiltersPage();
    BuildDevicePage();
    BuildPerformancePages();
    BuildColorManagementPage();

    connect(Button_OK, &QPushButton::clicked, this, [this] {
        // Marks the time during which OK applies values. It has to be lowered on the refused path
        // as well, because the window then stays open.
        FClosingWithOK = true;
        // A refused entry keeps the window open on it.
        if (!FDialog->ApplySettings()) {
            FClosingWithOK = false;
            return;
        }
        if (MultiheadEditor)
            MultiheadEditor->ApplyOK();
        FClosingWithOK = false;
        hide();
    });
    connect(Button_Set, &QPushButton::clicked, this, [this] {
        FDialog->ApplySettings();
        if (MultiheadEditor)
            MultiheadEditor->ApplyOK();
    });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] {
        if (MultiheadEditor)
            MultiheadEditor->Cancel();
        // Puts back the values kept when the window opened or was last applied; hiding afterwards
        // keeps the form for the next Execute.
        RestoreImmediateValues();
        hide();
    });
    // Focused again: the values are read anew (the pages stay), unless the
    // operator has edits not yet applied.
    OnDialogRefocused = [this] {
        // A reload would overwrite what the operator has typed but not applied, so it happens only
        // when the controls still match the snapshot. Execute finds the window visible and
        // therefore keeps its size and pages.
        if (!EditsPending())
            FDialog->Execute();
    };
    PageControl_GlobalSettings->setUsesScrollButtons(true);
    PageControl_Quovanta_Settings->setUsesScrollButtons(true);
    // Comes last because ContentSize measures the pages, which must be filled by then.
    resize(ContentSize());
}

QSize TForm_GlobalSettingsDLG::ContentSize() const {
    // Every page whole and every tab of both page rows side by side, inside
    // the work area of the monitor the dialog opens on; measured in the
    // style the dialog shows in.
    ensurePolished();
    // Takes the largest width and the largest height separately: pages of 400 x 300 and 300 x 500
    // need 400 x 500. Hidden pages do not count.
    auto pagesNeed = [](const QTabWidget& Pages) {
        QSize need;
        for (int i = 0; i < Pages.count(); ++i)
            if (Pages.isTabVisible(i))
                need = need.expandedTo(Pages.widget(i)->sizeHint()).expandedTo(Pages.widget(i)->minimumSizeHint());
        return need;
    };
    constexpr int PageFrame = 12;
    const QTabWidget& screenPages = *PageControl_Quovanta_Settings;
    QSize screenNeed = pagesNeed(screenPages);
    // The tab row can be wider than the widest page, so the larger of the two counts.
    screenNeed.setWidth(std::max(screenNeed.width(), screenPages.tabBar()->sizeHint().width()) + PageFrame);
    screenNeed.setHeight(screenNeed.height() + screenPages.tabBar()->sizeHint().height() + PageFrame);
    const QTabWidget& pages = *PageControl_GlobalSettings;
    // The inner tab control sits on a page of the outer one, so its need, including its own tab
    // row, is compared with that of the other pages before the outer tab row is added.
    QSize need = pagesNeed(pages).expandedTo(screenNeed + QSize(PageFrame, PageFrame));
    need.setWidth(std::max(need.width(), pages.tabBar()->sizeHint().width()) + PageFrame);
    need.setHeight(need.height() + pages.tabBar()->sizeHint().height() + PageFrame +
                   Panel_BottomButtons->height());
    // Room for the window's title bar and borders.
    const QRect area = GetWorkAreaAtPoint(CurrentMonitors(), geometry().center());
    // A work area of 1920 x 1040 limits the size to 1904 x 1000; beyond that the scroll area takes
    // over. An empty area sets no limit.
    if (!area.isEmpty())
        need = need.boundedTo(area.size() - QSize(16, 40));
    return need;
}

// addTab hands the page over to Control. Name becomes the object name by which the select methods
// find the page, so renaming it breaks callers that pass the old name.
QWidget* TForm_GlobalSettingsDLG::AddPage(QTabWidget* Control, const char* Name, const QString& Caption) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(Name));
    Control->addTab(page, Caption);
    return page;
}

// Compares object names, not captions, and ignores case. A hidden page is not selected; without a
// match the current page stays and the answer is false.
bool TForm_GlobalSettingsDLG::SelectMainPage(const QString& Name) {
    bool found = false;
    QTabWidget& pages = *PageControl_GlobalSettings;
    // The last page of that name wins.
    for (int i = 0; i < pages.count(); ++i)
        if (pages.widget(i)->objectName().compare(Name, Qt::CaseInsensitive) == 0 && pages.isTabVisible(i)) {
            pages.setCurrentIndex(i);
            found = true;
        }
    return found;
}

// Works like SelectMainPage, but stops at the first match.
bool TForm_GlobalSettingsDLG::SelectScreenPage(const QString& Name) {
    QTabWidget& pages = *PageControl_Quovanta_Settings;
    for (int i = 0; i < pages.count(); ++i)
        if (pages.widget(i)->objectName().compare(Name, Qt::CaseInsensitive) == 0 && pages.isTabVisible(i)) {
            pages.setCurrentIndex(i);
            return true;
        }
    return false;
}

// Reads the controls on all pages, nested ones included, as one flat list of texts without names.
// Two lists can be compared only position by position, so a control added or removed after the
// snapshot also makes them differ.
QStringList TForm_GlobalSettingsDLG::ControlValues() const {
    QStringList values;
    for (QWidget* w : PageControl_GlobalSettings->findChildren<QWidget*>()) {
        // Checkable buttons count by their state. A plain push button has none and matches no
        // later branch either, so it adds nothing.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
            values << QString::number(button->isChecked());
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            values << QString::number(spin->value());
        else if (auto* list = qobject_cast<QComboBox*>(w))
            values << QString::number(list->currentIndex());
        // (The editors inside number fields and lists are read through those.)
        else if (auto* edit = qobject_cast<QLineEdit*>(w);
                 edit && !qobject_cast<QComboBox*>(w->parentWidget()) &&
                 !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            values << edit->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            values << memo->toPlainText();
    }
    return values;
}

bool TForm_GlobalSettingsDLG::EditsPending() const {
    // An empty snapshot means that no load has finished yet, and then nothing counts as an edit.
    return !FLoadedValues.isEmpty() && ControlValues() != FLoadedValues;
}

QWidget* TForm_GlobalSettingsDLG::ActiveMainPage() const {
    return PageControl_GlobalSettings->currentWidget();
}

// Writes the keys that LoadSettings reads when the window opens. ApplySettings calls it after the
// pages were applied, so size and page are not stored on Cancel.
void TForm_GlobalSettingsDLG::WriteDialogKeys() {
    GlobalSettings_WriteInteger(DialogSection(), QStringLiteral("Width"), width());
    GlobalSettings_WriteInteger(DialogSection(), QStringLiteral("Height"), height());
    GlobalSettings_WriteInteger(DialogSection(), QStringLiteral("ActivePage"),
                                PageControl_GlobalSettings->currentIndex());
    GlobalSettings_WriteInteger(DialogSection(), QStringLiteral("Caching_ActivePage"),
                                PageControl_Caching->currentIndex());
    GlobalSettings_WriteInteger(DialogSection(), QStringLiteral("Quovanta_Settings_ActivePage"),
                                PageControl_Quovanta_Settings->currentIndex());
}

void TForm_GlobalSettingsDLG::showEvent(QShowEvent* Event) {
    TForm_StandardDLG::showEvent(Event);
    // A spontaneous event comes from the window system, for example when the window is restored
    // after being minimised; it must not jump to the cursor then.
    if (Event->spontaneous())
        return;
    // At the cursor, inside the work area of its monitor.
    setGeometry(QRect(PlaceStandardDialog(size(), QCursor::pos(), Monitors()), size()));
    Button_OK->setFocus();
}

void TForm_GlobalSettingsDLG::IdleAction(int64_t IdleTime) {
    TForm_StandardDLG::IdleAction(IdleTime);
    if (MultiheadEditor && isVisible())
        MultiheadEditor->IdleAction(IdleTime);
    // Device list updates are only marked by this flag and done here in idle time. It is lowered
    // before the work, so a request that arrives during ShowAudioDevices is kept for the next idle
    // call.
    if (FNeedsUpdate_UpdateAudioDevicesList) {
        FNeedsUpdate_UpdateAudioDevicesList = false;
        Button_RefreshAudioDevices->setFocus();
        ShowAudioDevices(false);
    }
}

} // namespace marlith

#include "moc_GlobalSettings_DLG.cpp"
