// Files dropped on the main window.

#include "editor/forms/mainwindow/MainActions_Drops.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"

#include <exception>

namespace marlith {

// An IsProjectFile hook replaces the program's own test completely.
bool TMainDrops::IsProject(const QString& Name) const {
    return Hooks.IsProjectFile ? Hooks.IsProjectFile(Name) : IsProjectFile(Name, true);
}

void TMainDrops::ProcessDroppedFiles(const QStringList& FileNames, QPoint Point) {
    auto ext = [](const QString& Name, const char* E) {
        return SafeCompareText(ExtractFileExtAny(Name), QLatin1String(E)) == 0;
    };
    // An empty list does not count as documents and goes straight to the track part.
    bool allDocuments = !FileNames.isEmpty();
    for (const QString& n : FileNames)
        if (!IsProject(n) && !ext(n, ".WAV") && !ext(n, ".CRV")) {
            // One other file sends the whole list to the track: with a.wav and b.jpg nothing is
            // opened as a document.
            allDocuments = false;
            break;
        }
    if (allDocuments) {
        bool projectOpened = false;
        for (const QString& n : FileNames) {
            if (IsProject(n)) {
                if (Hooks.OpenProject)
                    Hooks.OpenProject(n);
                projectOpened = true;
            } else if (ext(n, ".WAV")) {
                if (Hooks.OpenWave)
                    Hooks.OpenWave(n);
            } else if (Hooks.OpenCurve) {
                // Only .CRV names are left here, as the check above admits no other kind.
                Hooks.OpenCurve(n);
            }
        }
        // Only a project ends the drop here; a list of just wave and curve files goes on to the
        // track as well.
        if (projectOpened)
            return;
    }
    if (!Hooks.CanInsert || !Hooks.CanInsert() || !Hooks.DropOnTrack)
        return;
    // Standard exceptions from the track end in the log and do not reach the caller.
    try {
        Hooks.DropOnTrack(FileNames, Point);
    } catch (const std::exception& e) {
        if (Hooks.Log)
            Hooks.Log(QStringLiteral("TFormMehrspurEditor.ProcessDroppedFiles() exception: ") +
                      QString::fromUtf8(e.what()));
    }
}

void TMainDrops::DropOnTabs(const QStringList& FileNames) {
    // Other names in a mixed drop are passed over, matching AcceptOnTabs, which one project is
    // enough to satisfy.
    for (const QString& n : FileNames)
        if (IsProject(n) && Hooks.OpenProject)
            Hooks.OpenProject(n);
}

bool TMainDrops::AcceptOnTabs(const QStringList& FileNames) const {
    for (const QString& n : FileNames)
        if (IsProject(n))
            return true;
    return false;
}

} // namespace marlith
