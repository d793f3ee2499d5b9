#pragma once

#include <QString>
#include <cstdint>

namespace marlith {

// The shared progress window as the program core sees it. The window
// framework installs the real, thread-safe dialog at start-up; until then
// (and in tests) every call goes to a default that does nothing.
//
// Show counts a show request and Hide counts one down; the window disappears
// when no request is left. SetMaxProgress keeps at least 1, SetProgress is
// clamped to 0..maximum by the dialog.
class TProgressDialogHook {
public:
    virtual ~TProgressDialogHook() = default;
    virtual void Show() {}
    virtual void Hide() {}
    virtual void SetTitel(const QString& /*Value*/) {}
    virtual void SetText1(const QString& /*Value*/) {}
    virtual void SetText2(const QString& /*Value*/) {}
    virtual void SetMaxProgress(int64_t /*Value*/) {}
    virtual void SetProgress(int64_t /*Value*/) {}
    // The operator's request to stop the shown operation (the window's
    // close box): true once per request; a request ends with the operation.
    virtual bool TakeCancelRequest() { return false; }
};

// Installs the dialog (not owned; it must stay alive until it is replaced);
// nullptr goes back to the default that does nothing.
void SetProgressDialogHook(TProgressDialogHook* Hook);

// The installed dialog, or the default.
TProgressDialogHook& ProgressDialog();

} // namespace marlith
