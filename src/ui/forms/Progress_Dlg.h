#pragma once

#include "core/ProgressDialog_Hook.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class QWidget;

namespace marlith {

class TForm_Progress_Dialog;

// The program's one progress window for all long operations. Any thread may
// show, hide and set it: the values are kept under the dialog's lock and
// handed to the main thread, which alone touches the window. Show requests
// nest; the window hides when the last one is taken back. Installed as the
// program core's progress dialog.
class TProgressDialog : public TProgressDialogHook {
public:
    // Creates the (hidden) window; on the main thread.
    TProgressDialog();
    ~TProgressDialog() override;
    TProgressDialog(const TProgressDialog&) = delete;
    TProgressDialog& operator=(const TProgressDialog&) = delete;

    void Show() override;
    void Hide() override { Hide(false); }
    void Hide(bool HideInAnyCase);
    bool Showing() const;

    QString Titel() const;
    void SetTitel(const QString& Value) override;
    QString Text1() const;
    void SetText1(const QString& Value) override;
    QString Text2() const;
    void SetText2(const QString& Value) override;
    int64_t MaxProgress() const;
    // Values below 1 become 1.
    void SetMaxProgress(int64_t Value) override;
    int64_t Progress() const;
    // Clamped to 0..MaxProgress.
    void SetProgress(int64_t Value) override;
    // Maps progress values onto the bar's 32-bit range.
    double ProgressFactor() const;

    // Hides a window left visible without show requests (main thread).
    void IdleAction(int64_t IdleTime);

    // The close box asks long operations to stop: it sets this flag (taken
    // by the operation: the key state reads it as Escape held once) and
    // sends an Escape key press to the window that was active when the
    // progress window was shown. A request not taken ends with the showing,
    // so it never stops the next operation.
    bool TakeCancelRequest() override;
    void RequestCancel();

    // The window (main thread). The view applies the current values when
    // the main thread gets to it; ApplyToView does it at once.
    TForm_Progress_Dialog* ProgressForm() const;
    QWidget* ProgressWindow() const;
    void ApplyToView();

    // Texts of the window, as functions of the values.
    static double FactorFor(int64_t MaxProgress);
    // "12.50% ": the done share with two decimals, cut: "100.00% " only
    // when all is done.
    static QString PercentText(int64_t Progress, int64_t MaxProgress);
    // "Time elapsed: 0:00:10   Remaining: 0:00:10" (no remaining time
    // below 0.00001 done).
    static QString TimeText(int64_t ElapsedMS, int64_t Progress, int64_t MaxProgress);

private:
    struct TData;
    void UpdateTimeDisplay(int64_t Now);
    void RequestViewUpdate();
    void SetTextField(QString TData::*Field, const QString& Value);

    std::unique_ptr<TData> FData;
};

// The program-wide progress dialog (none until its unit is initialised);
// the unit installs it as the core's progress dialog hook.
TProgressDialog* KTRProgressDialog();
void Initialize_Progress_Dlg();
void Finalize_Progress_Dlg();

} // namespace marlith
