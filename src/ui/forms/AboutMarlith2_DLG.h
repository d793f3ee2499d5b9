#pragma once

// One window serves as the about box and as the splash shown during
// start-up: a frameless 840 x 560 window showing our own picture with its
// alpha channel and the version, compilation date, an info text and the
// latest log line over it. It fades in and out (on a timer, so the main
// thread keeps running), can be dragged, and before start-up has finished
// clicks and keys do not close it. Translucency shows only with a
// compositing window manager. Main thread only.

#include "ui/forms/Form_KTRDialog.h"

#include <QImage>
#include <QPoint>

#include <functional>

class QLabel;
class QTimer;

namespace marlith {

class TForm_AboutDialog_Marlith2 : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_AboutDialog_Marlith2(QWidget* Owner = nullptr);
    ~TForm_AboutDialog_Marlith2() override;

    bool NoSizeRestoring() const override { return true; }
    bool MoveDialogToCursor() const override { return false; }

    // Opacity 0..255.
    int FormAlphaValue() const { return FFormAlphaValue; }
    // Starts fading in to TargetAlpha (+10 per step) when fully transparent;
    // shows the window.
    void FadeIn(int TargetAlpha);
    // Starts fading out (-15 per step) a visible window; hides it at the end.
    void FadeOut();
    // One step of the running fade (the fade timer calls it every 10 ms);
    // false when no fade runs (any more).
    bool FadeStep();
    bool Fading() const { return FFadeDirection != 0; }
    static constexpr int FadeIntervalMS = 10;

    // Closes the window by a fade-out: only after start-up has finished,
    // while it shows and is not being dragged.
    void ExitAboutDialog();

    // The info line after start-up: the operating system, its kernel and
    // architecture, and the Qt version the program runs with.
    static QString AboutSystemText();
    QString InfoText() const;
    QString HintText() const;
    void SetHintText(const QString& Text);
    QString VersionText() const;
    QString CompilationText() const;
    bool WebAddressVisible() const;
    QString WebAddress() const { return FWebAddress; }
    bool MoveWindow() const { return FMoveWindow; }

    QTimer* Timer_FreeDLG() const { return FTimer_FreeDLG; }
    QTimer* Timer_FadeIn() const { return FTimer_FadeIn; }

    // The picture with the hint line as the window shows it.
    QImage RenderContent() const;

    // Whether the renderer shows full-screen output on the monitor holding
    // Bounds; installed by the renderer. A fade-out there hides at once.
    using TFullScreenAtProc = std::function<bool(const QRect& Bounds)>;
    static void SetFullScreenAtHook(TFullScreenAtProc Proc);

    // The setting that holds the web address shown in the box (section
    // "Global Settings"); the label hides while it is empty.
    static constexpr const char* WebAddressKey = "AboutDialog_WebAddress";

protected:
    bool FormClose() override;
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    // "starting..." in the info and hint lines only while the program starts.
    void ShowStateTexts();
    void ApplyAlpha();
    void FinishFadeOut();

    QImage FPicture;
    QWidget* Panel_Background = nullptr;
    QLabel* Label_Version = nullptr;
    QLabel* Label_Compilation = nullptr;
    QLabel* Label_InfoText = nullptr;
    QLabel* Label_HintText = nullptr;
    QLabel* Label_WebAddress = nullptr;
    QTimer* FTimer_FreeDLG = nullptr;
    QTimer* FTimer_FadeIn = nullptr;
    QTimer* FFadeTimer = nullptr;
    QString FWebAddress;
    bool FMoveWindow = false;
    bool FPressed = false;
    QPoint FOldMausPos;
    int FFormAlphaValue = 0;
    int FFadeTarget = 0;
    int FFadeDirection = 0; // +1 in, -1 out, 0 none
};

class TAboutMarlith2Dialog {
public:
    TAboutMarlith2Dialog();
    // Forgets the window (it belongs to the application and is deleted later).
    ~TAboutMarlith2Dialog();
    TAboutMarlith2Dialog(const TAboutMarlith2Dialog&) = delete;
    TAboutMarlith2Dialog& operator=(const TAboutMarlith2Dialog&) = delete;

    // Shows the window without modality at Left, Top (-1 keeps each);
    // a window that already shows is left as it is.
    void NoModalShow(int Left, int Top);
    // Shows the window modally as the about box; true.
    bool Execute();
    void Close();
    bool IsActuallyShowing() const;
    void RecreateWindow();
    // Takes the text into the hint line while the window shows.
    void UpdateHintText(const QString& HintText);
    void Update() {}

    TForm_AboutDialog_Marlith2* Form() const { return FForm_Dialog; }
    bool Initialize() const { return FInitialize; }

    // The start-up splash exists and shows.
    static bool Showing();

private:
    void EnsureForm();

    TForm_AboutDialog_Marlith2* FForm_Dialog = nullptr;
    bool FirstUpdate = true;
    bool FInitialize = false;
};

// The start-up splash: created once and, unless the start is silent, shown
// without modality; while it exists the log lines of the start-up reach its
// hint line and the media manager's close request reaches it.
TAboutMarlith2Dialog* StartupSplash();
void ShowStartupSplash();
void FreeStartupSplash();
// Closes the splash when it shows (after start-up has finished).
void CloseStartupSplashIfShowing();

} // namespace marlith
