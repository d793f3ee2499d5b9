/*
 * Lets the user copy a project with the files it uses to another folder. The wrapper's Execute
 * shows one reused form modally, which has its frame rebuild the file list at each opening, once
 * the form is visible. The frame holds one entry per file in FEntries and shows it as a checkable
 * row; the rows own the check state, and RecountBytesToCopy writes it back to the entries.
 * CopyFiles settles the destination, stores the settings and hands entries and callbacks to
 * RunCopyProject, whose callbacks drive the progress dialog, the questions and the cancelling.
 * Initialize_Export_CopyProjectDialog has to run before the dialog can be used, and
 * Finalize_Export_CopyProjectDialog destroys it.
 */
#include "model/project/forms/Export_CopyProject_DLG.h"

#include "core/CachedFile_Manager.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "core/ProcessMemory.h"
#include "core/ProgressDialog_Hook.h"
#include "model/project/CommandList_Manager_Projekt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace marlith {

namespace {

// Owns the wrapper; null before Initialize_Export_CopyProjectDialog and after
// Finalize_Export_CopyProjectDialog.
std::unique_ptr<TExport_CopyProjectDialog> CopyProjectDialogInstance;
// Item data role of column 0 that holds the row's index in FEntries, so a row finds its entry
// without relying on its position in the tree.
constexpr int CopyProjectEntryRole = Qt::UserRole + 1;
// Virtual-key code for the key state query in CopyFiles; it differs from Qt::Key_Escape, which
// keyPressEvent compares.
constexpr int CopyProjectEscapeKey = 0x1B;

// Cuts at the last "/", so "D:/Out/Show.x" gives "D:/Out". A text without "/" gives an empty
// string, which the callers take as "no folder named"; backslashes are not seen as separators.
QString CopyProjectFolderPart(const QString& Text) {
    const int at = Text.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : Text.left(at);
}

// Whole kilobytes, rounded down and grouped by the default locale: 1536 bytes show as 1 KB, 1023
// as 0 KB.
QString CopyProjectKB(int64_t Bytes) {
    return QLocale().toString(qlonglong(Bytes / 1024)) + QStringLiteral(" KB");
}

QString CopyProjectInfoText(const QString& FileName) {
    TFileInfoData data;
    QString text;
    GetFileInfoText(FileName, data, text);
    return text;
}

} // namespace

// ---- Frame -----------------------------------------------------------------------------------

TFrame_Export_CopyProject::TFrame_Export_CopyProject(QWidget* Parent)
    : QFrame(Parent), FMounts(std::make_shared<TMountPointSource>()), FCache(CachedFilesManager), FUseCache(true) {
    setObjectName(QStringLiteral("Frame_Export_CopyProject"));
    auto* layout = new QVBoxLayout(this);

    GroupBox_SourceFiles = new QGroupBox(QStringLiteral("Files to copy"), this);
    auto* sourceLayout = new QVBoxLayout(GroupBox_SourceFiles);
    TVirtualStringTree_FilesToCopy = new QTreeWidget(GroupBox_SourceFiles);
    TVirtualStringTree_FilesToCopy->setObjectName(QStringLiteral("TVirtualStringTree_FilesToCopy"));
    TVirtualStringTree_FilesToCopy->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size"),
                                                     QStringLiteral("Location"), QStringLiteral("Cache-file"),
                                                     QStringLiteral("Thumbnail-file")});
    TVirtualStringTree_FilesToCopy->setRootIsDecorated(false);
    TVirtualStringTree_FilesToCopy->setUniformRowHeights(true);
    sourceLayout->addWidget(TVirtualStringTree_FilesToCopy, 1);
    auto* sourceButtons = new QHBoxLayout;
    Button_Source_SelectAll = new QPushButton(QStringLiteral("Select all"), GroupBox_SourceFiles);
    Button_Unselect_all = new QPushButton(QStringLiteral("Unselect all"), GroupBox_SourceFiles);
    Panel_TotalBytes = new QLabel(QStringLiteral("Total: 0 KB"), GroupBox_SourceFiles);
    Panel_BytesToCopy = new QLabel(QStringLiteral("To copy: 0 KB"), GroupBox_SourceFiles);
    sourceButtons->addWidget(Button_Source_SelectAll);
    sourceButtons->addWidget(Button_Unselect_all);
    sourceButtons->addStretch(1);
    sourceButtons->addWidget(Panel_TotalBytes);
    sourceButtons->addWidget(Panel_BytesToCopy);
    sourceLayout->addLayout(sourceButtons);
    layout->addWidget(GroupBox_SourceFiles, 1);

    GroupBox_Destination = new QGroupBox(QStringLiteral("Destination"), this);
    // The edit and the browse button are in no layout, so the group cannot derive a height from
    // them and needs this minimum.
    GroupBox_Destination->setMinimumHeight(50);
    Edit_Destination = new QLineEdit(GroupBox_Destination);
    Button_Destination_Browse = new QPushButton(QStringLiteral("browse..."), GroupBox_Destination);
    layout->addWidget(GroupBox_Destination);

    GroupBox_Options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QVBoxLayout(GroupBox_Options);
    CheckBox_OverwriteAll = new QCheckBox(QStringLiteral("Overwrite all existing files without asking."), GroupBox_Options);
    CheckBox_IgnoreErrors = new QCheckBox(QStringLiteral("Ignore errors and continue"), GroupBox_Options);
    optionsLayout->addWidget(CheckBox_OverwriteAll);
    optionsLayout->addWidget(CheckBox_IgnoreErrors);
    layout->addWidget(GroupBox_Options);

    connect(Button_Source_SelectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(Button_Unselect_all, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(Button_Destination_Browse, &QPushButton::clicked, this, [this] { Button_Destination_BrowseClick(); });
    connect(Edit_Destination, &QLineEdit::editingFinished, this, [this] { Edit_DestinationExit(); });
    // itemChanged also comes for text and icon changes, hence the column test. FUpdatingChecks
    // silences it while rows are filled or switched together: each row would otherwise cause a
    // recount of the whole list, and a row being filled has no entry index yet, which would read
    // as 0 and change the first entry.
    connect(TVirtualStringTree_FilesToCopy, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int Column) {
        if (Column == 0 && !FUpdatingChecks)
            RecountBytesToCopy();
    });
}

TFrame_Export_CopyProject::~TFrame_Export_CopyProject() = default;

// Nothing but this and the call at the end of InitializeFromNames positions the destination
// controls.
void TFrame_Export_CopyProject::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    ArrangeDestination();
}

void TFrame_Export_CopyProject::ArrangeDestination() {
    // The browse button 4 pixels from the group's right edge, the edit up to
    // 1 pixel before it.
    const int w = GroupBox_Destination->width();
    // Example with a group of 400 x 50 and a button of 80 x 24: top is max(18, 13 + 4) = 18, the
    // button starts at x = 316, and the edit starts at 8 with a width of 307, so it ends at 315.
    const QSize button = Button_Destination_Browse->sizeHint();
    const int top = std::max(18, (GroupBox_Destination->height() - button.height()) / 2 + 4);
    Button_Destination_Browse->setGeometry(w - 4 - button.width(), top, button.width(), button.height());
    // The lower bound of 10 keeps the width positive when the group is too narrow for both
    // controls.
    Edit_Destination->setGeometry(8, top, std::max(10, Button_Destination_Browse->x() - 1 - 8), button.height());
}

// Asks a running copy to stop: the Progress callback reads Canceled and returns it to
// RunCopyProject. Outside a run the flag has no effect, because CopyFiles clears it before it
// starts.
void TFrame_Export_CopyProject::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape)
        Canceled = true;
    QFrame::keyPressEvent(Event);
}

// Without a project the list is still initialised, with no names, so that rows and totals of an
// earlier project do not stay on show.
void TFrame_Export_CopyProject::Initialize(TMehrSpurProjekt* Project) {
    if (!Project) {
        CopyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog: no project open"));
        InitializeFromNames(QString(), {});
        return;
    }
    InitializeFromNames(Project->DataFileName(), CollectProjectFileNames(*Project));
}

// Fills the frame from plain names, without needing a project object. The wait cursor set here is
// taken off at the end; Qt stacks override cursors, so a return added in between would leave it
// on.
void TFrame_Export_CopyProject::InitializeFromNames(const QString& ProjectFileName, const QStringList& Names) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FProjectFileName = ProjectFileName;
    Panel_BytesToCopy->setText(QStringLiteral("Init..."));
    RefreshWindowsIfDueFromCore();
    CopyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog..."));

    const QString section = QLatin1String(CopyProjectSettingsSection);
    const QString stored = GlobalSettings_ReadString(section, QStringLiteral("Destination"), QString());
    // A stored destination counts only when it names both a folder and a file with an ending.
    // "D:/Out/Show.x" is taken over, while "D:/Out" has no ending and gives way to the default
    // built from the project's name.
    if (!stored.isEmpty() && !QFileInfo(stored).suffix().isEmpty() && !CopyProjectFolderPart(stored).isEmpty())
        Edit_Destination->setText(stored);
    else
        Edit_Destination->setText(CopyProjectDefaultDestination(Path_Projects(), ProjectFileName));
    // Both options are on until the user has stored another choice; CopyFiles writes them.
    CheckBox_OverwriteAll->setChecked(GlobalSettings_ReadBool(section, QStringLiteral("OverwriteAll"), true));
    CheckBox_IgnoreErrors->setChecked(GlobalSettings_ReadBool(section, QStringLiteral("IgnoreErrors"), true));

    CopyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog, reading file infos..."));
    Panel_TotalBytes->setText(QStringLiteral("Build filelist..."));
    CopyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog, analyzing file infos..."));
    // Stays set until the last row is complete; the recount after the loop makes up for the
    // suppressed ones.
    FUpdatingChecks = true;
    // The rows go before FEntries is replaced, since their stored indexes refer to the old
    // entries.
    TVirtualStringTree_FilesToCopy->clear();
    // A null cache is passed when FUseCache is off.
    FEntries = BuildCopyProjectEntries(Names, FUseCache ? FCache : nullptr);
    BytesTotal = 0;
    QFileIconProvider icons;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TCopyProjectEntry& e = FEntries[i];
        BytesTotal += e.Size;
        auto* item = new QTreeWidgetItem(TVirtualStringTree_FilesToCopy);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        // RecountBytesToCopy relies on this index, so FEntries must not be reordered or shortened
        // while the rows exist.
        item->setData(0, CopyProjectEntryRole, int(i));
        item->setText(0, QFileInfo(e.FileName).fileName());
        // A missing file keeps its row and is marked in the size column.
        item->setText(1, e.Exists ? SizeKBText(e.Size) : QStringLiteral("not found!"));
        item->setText(2, CopyProjectFolderPart(e.FileName));
        item->setText(3, e.SourceFileName);
        item->setText(4, e.ThumbnailName);
        // FThumbnail, when set, supplies the picture; otherwise the system's file icon is used.
        item->setIcon(0, FThumbnail ? FThumbnail(e) : icons.icon(QFileInfo(e.FileName)));
        Panel_TotalBytes->setText(QStringLiteral("Scan: ") + QString::number(i) + QLatin1Char('/') +
                                  QString::number(Names.size()) + QStringLiteral(" = ") + CopyProjectKB(BytesTotal));
        RefreshWindowsIfDueFromCore();
    }
    FUpdatingChecks = false;
    Panel_TotalBytes->setText(QStringLiteral("Total: ") + QString::number(Names.size()) + QStringLiteral(" = ") +
                              CopyProjectKB(BytesTotal));
    CopyProjectLog(QStringLiteral("Initializing [Export: Copy project] dialog, analyzing file infos [") +
                   Panel_TotalBytes->text() + QStringLiteral("], READY..."));
    // Must follow the reset of FUpdatingChecks and the filling: it writes the initial checks into
    // the entries and replaces the "Init..." text.
    RecountBytesToCopy();
    ArrangeDestination();
    QApplication::restoreOverrideCursor();
}

// Switches the rows with the signal handler silenced and recounts once at the end, so the work
// grows with the number of rows and not with its square.
void TFrame_Export_CopyProject::SelectAll(bool Checked) {
    FUpdatingChecks = true;
    for (int i = 0; i < TVirtualStringTree_FilesToCopy->topLevelItemCount(); ++i)
        TVirtualStringTree_FilesToCopy->topLevelItem(i)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
    FUpdatingChecks = false;
    RecountBytesToCopy();
}

// Brings FEntries, BytesToCopy and the label in line with the check boxes. Example: files of 1024,
// 2048 and 512 bytes with the second unchecked give a count of 2 and 1536 bytes, shown as "To
// copy: 2 = 1 KB".
void TFrame_Export_CopyProject::RecountBytesToCopy() {
    int count = 0;
    BytesToCopy = 0;
    for (int i = 0; i < TVirtualStringTree_FilesToCopy->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = TVirtualStringTree_FilesToCopy->topLevelItem(i);
        // The cast turns a negative index into a huge one, so the single test against
        // FEntries.size() rejects both directions.
        const size_t at = size_t(item->data(0, CopyProjectEntryRole).toInt());
        const bool checked = item->checkState(0) == Qt::Checked;
        if (at < FEntries.size())
            FEntries[at].Checked = checked;
        if (checked && at < FEntries.size()) {
            ++count;
            BytesToCopy += FEntries[at].Size;
        }
    }
    Panel_BytesToCopy->setText(QStringLiteral("To copy: ") + QString::number(count) + QStringLiteral(" = ") +
                               CopyProjectKB(BytesToCopy));
}

// FBrowse, when set, replaces the file dialog. An empty answer from either means the user gave up,
// and the destination stays as it was.
void TFrame_Export_CopyProject::Button_Destination_BrowseClick() {
    QString chosen;
    if (FBrowse) {
        chosen = FBrowse(Edit_Destination->text());
    } else {
        const QString ending = CopyProjectEnding();
        // The ending carries its dot: with ".x" the filter becomes "(*.x)" and the default suffix,
        // cut by one character, "x".
        QFileDialog dialog(this, QStringLiteral("Select a destination directory"), Edit_Destination->text(),
                           ProjectFileType().Descr + QStringLiteral(" (*") + ending + QLatin1Char(')'));
        dialog.setDefaultSuffix(ending.mid(1));
        // AnyFile accepts a name that does not exist yet, which is the usual case for a copy.
        dialog.setFileMode(QFileDialog::AnyFile);
        // CopyFiles asks about an existing destination project itself, so the dialog does not ask
        // as well.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    Edit_Destination->setText(chosen);
    // setText does not emit editingFinished, so the checks made on leaving the edit are called
    // here.
    Edit_DestinationExit();
}

// Completes the typed destination: resolves wildcards, offers to create the folder, then offers
// the default ending. It runs after editing, after browsing and again at the start of CopyFiles.
// It returns no result; when the folder is declined or cannot be created the text stays and the
// ending is not checked, so callers have to test the folder themselves.
void TFrame_Export_CopyProject::Edit_DestinationExit() {
    QString text = ResolveWildcardDestination(Edit_Destination->text(), FProjectFileName, Path_Export());
    Edit_Destination->setText(text);
    const QString folder = CopyProjectFolderPart(text);
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        if (KTRMessageBox(QStringLiteral("Directory [") + folder + QStringLiteral("] doesn´t exist. Create it?"),
                          QStringLiteral("Create new directory?"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // mkpath also creates missing parent folders.
        if (!QDir().mkpath(folder))
            return;
    }
    if (!IsProjectFile(text, true) &&
        KTRMessageBox(QStringLiteral("Change to default project file-ending?"),
                      QStringLiteral("Destination has no compatible file-ending"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // Only the last ending is exchanged: with the default ".x", "Show.v2.txt" becomes
        // "Show.v2.x", and "Show", which has none, becomes "Show.x".
        const QFileInfo info(text);
        text = folder + QLatin1Char('/') + (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) +
               CopyProjectEnding();
        Edit_Destination->setText(text);
    }
}

// Returns false when the copy did not start, was refused or was stopped, each time with a log line
// or a message. True means that RunCopyProject ran to its report or was canceled, so it does not
// prove that every file was copied.
bool TFrame_Export_CopyProject::CopyFiles(bool ProjectModified) {
    // Taken before Edit_DestinationExit can change the text; the folder tests below and the titles
    // of the progress dialog use this value.
    const QString D = CopyProjectFolderPart(Edit_Destination->text());
    if (D.isEmpty()) {
        CopyProjectLog(QStringLiteral("Copy project failed: Destination path and filename empty"));
        return false;
    }
    Edit_DestinationExit();
    // The run goes on only if the folder is still the one read above, apart from upper and lower
    // case; a resolved wildcard that leads elsewhere ends it here.
    if (QString::compare(CopyProjectFolderPart(Edit_Destination->text()), D, Qt::CaseInsensitive) != 0) {
        CopyProjectLog(QStringLiteral("Copy project canceled: User didn´t allow to create directory: ") + D);
        return false;
    }
    // Catches a folder the user declined to create as well as a failed mkpath, since both leave
    // the text unchanged.
    if (!QFileInfo(D).isDir()) {
        CopyProjectLog(QStringLiteral("Copy project failed: Could not create directory: ") + D);
        return false;
    }
    const QString destination = Edit_Destination->text();
    const QString section = QLatin1String(CopyProjectSettingsSection);
    // Stored before the overwrite question, so the choices are kept for the next opening even if
    // the user backs out there.
    GlobalSettings_WriteString(section, QStringLiteral("Destination"), destination);
    GlobalSettings_WriteBool(section, QStringLiteral("OverwriteAll"), CheckBox_OverwriteAll->isChecked());
    GlobalSettings_WriteBool(section, QStringLiteral("IgnoreErrors"), CheckBox_IgnoreErrors->isChecked());
    // Asked even when "Overwrite all" is checked: that option is not consulted for the destination
    // project here.
    if (QFileInfo::exists(destination) &&
        KTRMessageBox(QStringLiteral("Destination project already exists"), QStringLiteral("Overwrite and proceed?"),
                      MB_OKCANCEL | MessageBoxSafeAnswer(IDCANCEL)) != IDOK) {
        CopyProjectLog(QStringLiteral("Copy project canceled: Destination project already exists!"));
        return false;
    }
    // Has to come before the progress maximum is set and before the run: it refreshes BytesToCopy
    // and the Checked flags that go to RunCopyProject with the entries.
    RecountBytesToCopy();
    const QString F = D + QLatin1Char('/');
    BytesCopied = 0;
    // An Escape from before this run would otherwise end it at the first Progress call.
    Canceled = false;
    TProgressDialogHook& progress = ProgressDialog();
    progress.SetTitel(QStringLiteral("Copying to: ") + F);
    progress.SetText1(QString());
    progress.SetText2(QString());
    // Progress is counted in bytes, matching the value the Progress callback receives.
    progress.SetMaxProgress(BytesToCopy);
    progress.SetProgress(0);
    progress.Show();

    // Some callbacks hold F and progress by reference, so they must not be kept beyond this call.
    TCopyProjectCallbacks callbacks;
    callbacks.FileStarted = [&](int N, int Count, const QString& Source, const QString& Target) {
        ActualSource = Source;
        ActualDestination = Target;
        // The callback gets names but no size, so the size is looked up by the source's exact
        // name.
        for (const TCopyProjectEntry& e : FEntries)
            if (e.FileName == Source)
                ActualFile_Size = e.Size;
        progress.SetTitel(QLatin1Char('(') + QString::number(N) + QStringLiteral(" / ") + QString::number(Count) +
                          QLatin1Char(')') + QStringLiteral(" Copying to: ") + F);
        progress.SetText1(QStringLiteral("Source: ") + QFileInfo(Source).fileName());
        progress.SetText2(QStringLiteral("Dest.:") + Target);
    };
    // True overwrites the target, false keeps it. The question shows the file information of both
    // sides for comparison.
    callbacks.AskOverwrite = [](const QString& Target, const QString& Source) {
        const QString crlf = QStringLiteral("\r\n");
        const QString text = QStringLiteral("Overwrite") + crlf + crlf + Target + crlf + CopyProjectInfoText(Target) +
                             crlf + crlf + QStringLiteral("with") + crlf + crlf + Source + crlf +
                             CopyProjectInfoText(Source) + crlf + crlf +
                             QStringLiteral("? (YES overwrites existing file, NO keeps it)");
        return KTRMessageBox(text, QStringLiteral("File already exists"),
                             MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(IDNO)) == IDYES;
    };
    // True continues with the copy, false cancels it. The file information is left blank when the
    // target does not exist.
    callbacks.AskContinueAfterError = [](const QString& Target) {
        const QString crlf = QStringLiteral("\r\n");
        const QString info = QFileInfo::exists(Target) ? CopyProjectInfoText(Target) : QString();
        const QString text = QStringLiteral("Destination may be write-protected:") + crlf + crlf + Target + crlf +
                             info + crlf + crlf + QStringLiteral("YES = continue, NO = cancel copy");
        return KTRMessageBox(text, QStringLiteral("Unable to copy file, continue?"), MB_YESNO | MB_ICONQUESTION) ==
               IDYES;
    };
    // Called while the copy runs, this both reports and polls for a stop. The key state's bit
    // 0x8000 means the key is down now; the cast to an unsigned type keeps the mask test free of
    // sign extension.
    callbacks.Progress = [&](int64_t Copied) {
        BytesCopied = Copied;
        progress.SetProgress(Copied);
        RefreshWindowsIfDueFromCore();
        // Escape held down (while the program is active) ends the run.
        if ((uint16_t(GetAsyncKeyStateIfAppActive(CopyProjectEscapeKey)) & 0x8000u) != 0)
            Canceled = true;
        // False asks RunCopyProject to stop. Canceled is not cleared during the run, so a short
        // press noticed once is enough.
        return !Canceled;
    };
    const TCopyProjectResult result = RunCopyProject(FEntries, destination, CheckBox_OverwriteAll->isChecked(),
                                                     CheckBox_IgnoreErrors->isChecked(), *FMounts, callbacks);
    // Hidden before any result message, so that the progress window is not left standing behind
    // it.
    progress.Hide();
    // Refused carries the reason as text and is tested first; an empty text means the copy was not
    // refused.
    if (!result.Refused.isEmpty()) {
        KTRMessageBox(result.Refused, QStringLiteral("Copy project FAILED"), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (result.Stopped) {
        KTRMessageBox(QStringLiteral("Could not create directory\r\n") + D, QStringLiteral("Copy project FAILED"), MB_OK);
        return false;
    }
    // From here on the flag holds what the run reported, not what was merely requested by the key.
    Canceled = result.Canceled;
    if (Canceled)
        KTRMessageBox(QStringLiteral("There was an error copying files!"), QStringLiteral("Canceled copying files"),
                      MB_OK | MB_ICONINFORMATION);
    else {
        // ProjectModified goes into the report because the copy is made from the file on disk,
        // without unsaved changes.
        const TCopyProjectReport report = CopyProjectReport(result, ProjectModified);
        KTRMessageBox(report.Text, QStringLiteral("Copying files"),
                      MB_OK | (report.Warning ? MB_ICONWARNING : MB_ICONINFORMATION));
    }
    return true;
}

// ---- Form -----------------------------------------------------------------------------------

TForm_Export_CopyProject::TForm_Export_CopyProject(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_Export_CopyProject"), Owner) {
    setWindowTitle(QStringLiteral("Export: Copy project..."));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    Frame_Export_CopyProject = new TFrame_Export_CopyProject(central);
    layout->addWidget(Frame_Export_CopyProject, 1);
    auto* buttons = new QHBoxLayout;
    Button_OK = new QPushButton(QStringLiteral("Copy files..."), central);
    Button_Cancel = new QPushButton(QStringLiteral("EXIT"), central);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    setCentralWidget(central);
    resize(760, 520);
    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TForm_Export_CopyProject::~TForm_Export_CopyProject() = default;

// Idle passes are one of two ways to the first filling; the timer started in Execute is the other,
// and whichever comes first does the work.
void TForm_Export_CopyProject::IdleAction(int64_t IdleTime) {
    TFormKTRDialog::IdleAction(IdleTime);
    InitializeIfNeeded();
}

// Does nothing until the form is visible and Execute has asked for a new list, so the window
// appears before the possibly long scan.
void TForm_Export_CopyProject::InitializeIfNeeded() {
    if (FNeedsToInitialize && isVisible()) {
        // Cleared before the work: the scan refreshes windows, and a nested or later call must not
        // build the list again.
        FNeedsToInitialize = false;
        // A style sheet's least width would let the layout squeeze a button
        // below its caption: each keeps the width its caption needs in the
        // style it shows in.
        for (QPushButton* b : findChildren<QPushButton*>())
            b->setMinimumWidth(b->sizeHint().width());
        Frame_Export_CopyProject->Initialize(ProjectSource ? ProjectSource() : nullptr);
    }
}

void TForm_Export_CopyProject::Button_OKClick() {
    // The project file is copied as last saved: the report tells when the
    // project has changes that are not in it.
    TMehrSpurProjekt* project = ProjectSource ? ProjectSource() : nullptr;
    // Without an open project the second operand is not evaluated and the copy counts as
    // unmodified.
    Frame_Export_CopyProject->CopyFiles(project && project->FileDirty());
    // The copy keeps the window open.
    SetModalResult(mrNone);
}

// ---- Wrapper ----------------------------------------------------------------------------------

TExport_CopyProjectDialog::TExport_CopyProjectDialog() = default;

// Deleting a null pointer does nothing, so this also holds when the form was never created.
TExport_CopyProjectDialog::~TExport_CopyProjectDialog() {
    delete Form_Export_CopyProject.data();
}

// Creates the form on first demand and then hands out the same one; with Create false the result
// is null as long as there is none.
TForm_Export_CopyProject* TExport_CopyProjectDialog::Form(bool Create) {
    if (!Form_Export_CopyProject && Create)
        Form_Export_CopyProject = new TForm_Export_CopyProject(Owner);
    return Form_Export_CopyProject.data();
}

// Opens the dialog and blocks until it is closed. ProjectSource is passed on at each call, so a
// source changed between two openings takes effect.
bool TExport_CopyProjectDialog::Execute() {
    TForm_Export_CopyProject* form = Form(true);
    form->ProjectSource = ProjectSource;
    bool result = false;
    // A form already on screen is not shown modally a second time; the result then stays false.
    if (!form->isVisible()) {
        // Set for each opening, since the form is reused and its list may belong to another
        // project or an older state.
        form->FNeedsToInitialize = true;
        // The list is built once the dialog shows (also without an idle pass).
        QTimer::singleShot(0, form, [form] { form->InitializeIfNeeded(); });
        result = form->ShowModal() == mrOk;
    }
    form->hide();
    return result;
}

// Gives null outside the span between initialising and finalising, so callers have to test it;
// ownership stays here.
TExport_CopyProjectDialog* Export_CopyProjectDialog() {
    return CopyProjectDialogInstance.get();
}

// Creates the wrapper alone; the form with its widgets follows at the first Execute. When
// StartupManager_Enter answers false nothing is created.
void Initialize_Export_CopyProjectDialog() {
    if (!StartupManager_Enter(QStringLiteral("Export_CopyProjectDialog")))
        return;
    CopyProjectDialogInstance = std::make_unique<TExport_CopyProjectDialog>();
}

// Destroys the wrapper and with it the form, then signs off with the name used to enter. If a form
// was created, this has to run while the QApplication still exists, as Qt requires for widgets.
void Finalize_Export_CopyProjectDialog() {
    CopyProjectDialogInstance.reset();
    StartupManager_Leave(QStringLiteral("Export_CopyProjectDialog"));
}

} // namespace marlith

#include "moc_Export_CopyProject_DLG.cpp"
