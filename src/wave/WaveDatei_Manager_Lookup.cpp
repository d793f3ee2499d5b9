// Finding, asking for, creating and opening a wave file by name.

#include "core/HeldProgramLocks.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "wave/WaveDatei_Internal.h"
#include "wave/WaveDatei_Manager.h"

#include <QFileInfo>

namespace marlith {

namespace {

std::mutex WaveLookupHooksMutex;
TWaveDateiLookupHooks WaveLookupHooks;

// Returns a copy so that the hooks run without the mutex held; a hook may then call
// SetWaveDateiLookupHooks without deadlocking.
TWaveDateiLookupHooks WaveLookupCurrentHooks() {
    std::lock_guard lock(WaveLookupHooksMutex);
    return WaveLookupHooks;
}

} // namespace

void SetWaveDateiLookupHooks(TWaveDateiLookupHooks Hooks) {
    std::lock_guard lock(WaveLookupHooksMutex);
    WaveLookupHooks = std::move(Hooks);
}

// Runs as a small state machine. Spuren decides how far it goes: 1 or 2 creates a missing file
// with that many channels, 0 may ask the operator, and a negative value returns only a file that
// is already open. The steps run forward, except that a No in the message box leads back to
// CreateOrAsk.
TWaveDatei* TGlobalWaveDateiManager::Get_WaveDatei(QString& DateiName, int Spuren, int SampleRate,
                                                   bool ExactPath) {
    const TWaveDateiLookupHooks hooks = WaveLookupCurrentHooks();
    enum class TStep { Exists, CreateOrAsk, FindOpen, OpenInEditor };
    TStep step = TStep::Exists;
    for (;;) {
        switch (step) {
        case TStep::Exists:
            if (QFileInfo::exists(DateiName)) {
                step = TStep::FindOpen;
            } else if (!ExactPath && hooks.SearchFile && hooks.SearchFile(DateiName)) {
                step = TStep::FindOpen;
            } else {
                WaveDateiLog(QStringLiteral("Wave-file [") + DateiName + QStringLiteral("] not found."));
                step = TStep::CreateOrAsk;
            }
            break;

        case TStep::CreateOrAsk:
            if (Spuren == 1 || Spuren == 2) {
                // The creator lives only for this block and is gone before the lookup goes on. Its
                // outcome is not examined here; the later steps decide whether there is a file to
                // return.
                TWaveDatei creator(this);
                creator.CreateWaveDatei(DateiName, Spuren, SampleRate, false);
                step = TStep::FindOpen;
            } else if (Spuren == 0) {
                // Without a FileNotFound hook, or when it returns false, the search ends with no
                // file.
                if (!hooks.FileNotFound || !hooks.FileNotFound(DateiName, !ExactPath))
                    return nullptr;
                step = TStep::FindOpen;
            } else {
                return nullptr;
            }
            break;

        case TStep::FindOpen:
            // Checked before opening, so a file that is already open is shared instead of being
            // opened a second time.
            if (TWaveDatei* open = FindOpenWaveDatei(DateiName))
                return open;
            step = TStep::OpenInEditor;
            break;

        case TStep::OpenInEditor: {
            if (Spuren < 0)
                return nullptr;
            if (hooks.OpenInWaveEditor)
                if (TWaveDatei* opened = hooks.OpenInWaveEditor(DateiName))
                    return opened;
            // After a create request nobody is asked. This also keeps a file that cannot be opened
            // from being created over and over.
            if (Spuren != 0)
                return nullptr;
            WaveDateiLog(
                QStringLiteral("Wave-file [") + DateiName +
                QStringLiteral("] could not be found/created/opened -> Please select another path or "
                               "file (or cancel)..."));
            // Under the program's locks (a project's open reads its clips
            // with them held) nobody is asked: the clip stays without its
            // wave file, as when the operator cancels, and the operator is
            // told which files once the locks are given back.
            if (IsMainThread() && ProgramLocksHeldByThisThread() > 0) {
                WaveDateiTellOperator(QStringLiteral("Wave-file"),
                                      QStringLiteral("Wave-file [") + DateiName +
                                          QStringLiteral("] could not be found/created/opened..."));
                return nullptr;
            }
            const int answer =
                KTRMessageBox(QStringLiteral("Wave-file [") + DateiName +
                                  QStringLiteral("] could not be found/created/opened..."),
                              QStringLiteral("Cancel ??"), MB_YESNO, DefaultMessageBoxTimeOutMS);
            // Any answer but No gives up. With No, Spuren is known to be 0, so CreateOrAsk calls
            // the FileNotFound hook again.
            if (answer != IDNO)
                return nullptr;
            step = TStep::CreateOrAsk;
            break;
        }
        }
    }
}

} // namespace marlith
