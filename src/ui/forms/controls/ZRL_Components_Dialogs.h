#pragma once

// The program's file, picture and font dialogs: they come up in front of
// the program's stay-on-top windows, start in the folder of the preselected
// file, count as a modal phase of the program, and while open take the
// activation back every second when another of the program's windows got it
// (not while the mouse button is held, not while another application is
// active).

#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace marlith {

class TPicture;

// What the four dialogs share.
class TZRLCommonDialog : public QObject {
    Q_OBJECT
public:
    explicit TZRLCommonDialog(QObject* Owner = nullptr);
    ~TZRLCommonDialog() override;

    // The keep-in-front timer (1000 ms, running while the dialog is open).
    QTimer* Timer() const { return FTimer; }
    // The open dialog's window, or none.
    QWidget* CapturedWindowHandle() const { return FCapturedWindowHandle; }
    // The timer's tick; true when it activated the dialog.
    bool KeepInFrontCheck();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Runs a dialog window modally inside the program's modal phase, above
    // ParentWindow; true when the user confirmed.
    bool RunModal(QWidget* Dialog, QWidget* ParentWindow);

    QTimer* FTimer = nullptr;
    QPointer<QWidget> FCapturedWindowHandle;
};

// The common part of the open, save and picture dialogs.
class TZRLFileDialog : public TZRLCommonDialog {
    Q_OBJECT
public:
    explicit TZRLFileDialog(QObject* Owner = nullptr);
    ~TZRLFileDialog() override;

    QString Title;
    // The preselected file; after Execute the chosen one.
    QString FileName;
    QStringList Files;
    // "Description|*.ext;*.ext2|..." as the stored filters are written.
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString DefaultExt;
    bool AllowMultiSelect = false;

    // Starts in the folder of FileName; true when the user confirmed.
    virtual bool Execute(QWidget* ParentWindow);
    // The dialog window while Execute runs.
    QFileDialog* Dialog() const { return FDialog; }
    // The directory the dialog opens in for the current settings.
    QString StartDirectory() const;

    // "Bitmaps|*.bmp;*.rle|All|*.*" to the dialog's name filters.
    static QStringList NameFiltersOf(const QString& Filter);

protected:
    virtual bool IsSaveDialog() const { return false; }
    virtual bool StartsInCurrentFolder() const { return false; }
    virtual void PrepareDialog(QFileDialog*) {}

    QPointer<QFileDialog> FDialog;
};

class TZRLOpenDialog : public TZRLFileDialog {
    Q_OBJECT
public:
    explicit TZRLOpenDialog(QObject* Owner = nullptr);
    ~TZRLOpenDialog() override;

protected:
    // A dialog without an initial folder starts in the current folder.
    bool StartsInCurrentFolder() const override { return true; }
};

class TZRLSaveDialog : public TZRLFileDialog {
    Q_OBJECT
public:
    explicit TZRLSaveDialog(QObject* Owner = nullptr);
    ~TZRLSaveDialog() override;

protected:
    bool IsSaveDialog() const override { return true; }
};

// The open dialog with a preview of the picture under the selection.
class TZRLOpenPictureDialog : public TZRLFileDialog {
    Q_OBJECT
public:
    explicit TZRLOpenPictureDialog(QObject* Owner = nullptr);
    ~TZRLOpenPictureDialog() override;

    bool Execute(QWidget* ParentWindow) override;
    // The same, then the previewed picture is released.
    bool Execute();

    // The picture shown in the preview.
    TPicture& PreviewPicture() const { return *FPreviewPicture; }
    QLabel* PreviewImage() const { return FPreviewImage; }
    // Shows a file in the preview (what a selection change does).
    void ShowPreview(const QString& File);

protected:
    void PrepareDialog(QFileDialog* Dialog) override;

private:
    std::unique_ptr<TPicture> FPreviewPicture;
    QPointer<QLabel> FPreviewImage;
};

class TZRLFontDialog : public TZRLCommonDialog {
    Q_OBJECT
public:
    explicit TZRLFontDialog(QObject* Owner = nullptr);
    ~TZRLFontDialog() override;

    QFont Font;
    QString Title;
    // With a handler the dialog has an Apply button, which hands it the
    // font shown then; the dialog stays open.
    std::function<void(const QFont& Font)> OnApply;
    bool Execute(QWidget* ParentWindow);
    QFontDialog* Dialog() const { return FDialog; }

private:
    QPointer<QFontDialog> FDialog;
};

} // namespace marlith
