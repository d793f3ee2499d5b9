#pragma once

// Files dropped on the main window: projects, wave files and curve files
// open as documents; anything else goes to the track under the mouse,
// which turns the files into commands.

#include <QPoint>
#include <QStringList>
#include <functional>

namespace marlith {

struct TDropHooks {
    // Empty: the program's file kinds (backups count as projects).
    std::function<bool(const QString&)> IsProjectFile;
    std::function<void(const QString&)> OpenProject;
    std::function<void(const QString&)> OpenWave;
    std::function<void(const QString&)> OpenCurve;
    // A project is open and editing is not locked.
    std::function<bool()> CanInsert;
    // Hands the names to the track under Point (window coordinates) under
    // the exclusive command-list lock; may throw.
    std::function<void(const QStringList&, QPoint)> DropOnTrack;
    std::function<void(const QString&)> Log;
};

class TMainDrops {
public:
    TDropHooks Hooks;
    void ProcessDroppedFiles(const QStringList& FileNames, QPoint Point);
    // The drop on the project tabs: only projects open.
    void DropOnTabs(const QStringList& FileNames);
    // The drag over the project tabs is accepted with a project among the names.
    bool AcceptOnTabs(const QStringList& FileNames) const;

private:
    bool IsProject(const QString& Name) const;
};

} // namespace marlith
