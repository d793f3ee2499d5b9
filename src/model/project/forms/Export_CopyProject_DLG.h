#pragma once

// The dialog "Export: Copy project...": lists every file of the open project
// with its size, lets the user uncheck files, choose the destination project
// file and the options, and copies the checked files with the progress
// window.

#include "model/project/Export_CopyProject.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace marlith {

class TMehrSpurProjekt;

class TFrame_Export_CopyProject : public QFrame {
    Q_OBJECT
public:
    explicit TFrame_Export_CopyProject(QWidget* Parent = nullptr);
    ~TFrame_Export_CopyProject() override;

    QGroupBox* GroupBox_SourceFiles = nullptr;
    QTreeWidget* TVirtualStringTree_FilesToCopy = nullptr;
    QPushButton* Button_Source_SelectAll = nullptr;
    QPushButton* Button_Unselect_all = nullptr;
    QLabel* Panel_TotalBytes = nullptr;
    QLabel* Panel_BytesToCopy = nullptr;
    QGroupBox* GroupBox_Destination = nullptr;
    QLineEdit* Edit_Destination = nullptr;
    QPushButton* Button_Destination_Browse = nullptr;
    QGroupBox* GroupBox_Options = nullptr;
    QCheckBox* CheckBox_OverwriteAll = nullptr;
    QCheckBox* CheckBox_IgnoreErrors = nullptr;

    int64_t BytesTotal = 0;
    int64_t BytesToCopy = 0;
    int64_t BytesCopied = 0;
    int64_t ActualFile_Size = 0;
    QString ActualSource;
    QString ActualDestination;
    bool Canceled = false;

    // Rebuilds the list from the project (its file and every file its
    // commands use) and reads the stored destination and options.
    void Initialize(TMehrSpurProjekt* Project);
    // The same from a project file name and the names it uses.
    void InitializeFromNames(const QString& ProjectFileName, const QStringList& Names);
    // Normalises the typed destination (wildcards, a missing folder after a
    // question, a foreign ending after a question).
    void Edit_DestinationExit();
    // Copies the checked files; true when the run ended with its report.
    // ProjectModified: the project has unsaved changes, which the copied
    // project file does not hold.
    bool CopyFiles(bool ProjectModified = false);
    void SelectAll(bool Checked);
    void RecountBytesToCopy();

    const std::vector<TCopyProjectEntry>& Entries() const { return FEntries; }
    // The volumes' mount points (tests install a fixed table).
    void SetMountPoints(std::shared_ptr<TMountPointSource> Mounts) { FMounts = std::move(Mounts); }
    // The file cache entries come from (nullptr: the files themselves);
    // by default the program's general cache.
    void SetCache(TCachedFileAccessManager* Cache, bool Use) {
        FCache = Cache;
        FUseCache = Use;
    }
    // The icon of a listed file; until thumbnails exist a file-type icon.
    using TThumbnailProc = std::function<QIcon(const TCopyProjectEntry& Entry)>;
    void SetThumbnailProc(TThumbnailProc Proc) { FThumbnail = std::move(Proc); }
    // The destination browse dialog (tests answer it).
    using TBrowseProc = std::function<QString(const QString& Current)>;
    void SetBrowseProc(TBrowseProc Proc) { FBrowse = std::move(Proc); }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Button_Destination_BrowseClick();
    void ArrangeDestination();
    QString ProjectFileName() const { return FProjectFileName; }

    std::vector<TCopyProjectEntry> FEntries;
    QString FProjectFileName;
    std::shared_ptr<TMountPointSource> FMounts;
    TCachedFileAccessManager* FCache = nullptr;
    bool FUseCache = false;
    TThumbnailProc FThumbnail;
    TBrowseProc FBrowse;
    bool FUpdatingChecks = false;
};

class TForm_Export_CopyProject : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_Export_CopyProject(QWidget* Owner = nullptr);
    ~TForm_Export_CopyProject() override;

    TFrame_Export_CopyProject* Frame_Export_CopyProject = nullptr;
    QPushButton* Button_OK = nullptr;     // "Copy files..."
    QPushButton* Button_Cancel = nullptr; // "EXIT"
    bool FNeedsToInitialize = false;
    // The project the next initialisation reads.
    std::function<TMehrSpurProjekt*()> ProjectSource;

    void IdleAction(int64_t IdleTime) override;
    // Builds the list once after each showing.
    void InitializeIfNeeded();
    void Button_OKClick();
};

// Owns the dialog window (created on first use, kept hidden between uses).
class TExport_CopyProjectDialog {
public:
    TExport_CopyProjectDialog();
    ~TExport_CopyProjectDialog();
    // Shows the dialog modally; true when it was closed with OK (the copy
    // button keeps it open, so in practice false).
    bool Execute();
    TForm_Export_CopyProject* Form(bool Create);
    // The open project (installed by the main window).
    std::function<TMehrSpurProjekt*()> ProjectSource;
    // The owner of the dialog window.
    QWidget* Owner = nullptr;

private:
    QPointer<TForm_Export_CopyProject> Form_Export_CopyProject;
};

TExport_CopyProjectDialog* Export_CopyProjectDialog();
void Initialize_Export_CopyProjectDialog();
void Finalize_Export_CopyProjectDialog();

} // namespace marlith
