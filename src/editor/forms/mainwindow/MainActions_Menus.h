#pragma once

// The state of the context menus before they show: the command menus'
// title line and their common entries, the tool-button drop-downs that
// mirror main-menu sections, and the camera menu of the scene tool panel.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace marlith {

// What the common entries of a command or track menu depend on.
struct TCommandMenuState {
    // The menu belongs to a command: its title becomes "- " + Title + " -".
    bool ForCommand = false;
    QString Title;
    bool HasCurrent = false;
    bool CurrentSelected = false;
    bool CanGroup = false;
    bool CanUnGroup = false;
    // Commands are selected.
    bool CanCopy = false;
    // The commands clipboard file exists.
    bool CanPaste = false;
};

// The common preparation of a command or track menu: the title line and
// the entries "Edit...", "Group", "Save as macro...", "Copy", "Cut",
// "Delete" and "Paste" by caption (without case; other entries, "Edit.."
// among them, keep their state).
void UpdateCommandPopupMenu(QMenu* Menu, const TCommandMenuState& State);

// Fills Target with the entries of Source. Once: only while Target was
// never filled (its entries with a non-zero "Tag" property are kept);
// otherwise Target is cleared and filled on every opening.
void CopyMenuItems(QMenu* Source, QMenu* Target, bool Once);

// One output device of the scene manager for the camera menu: its address
// and the state of the scene device of that address.
struct TCameraDevice {
    int32_t Address = 0;
    bool FreeCamera = false;
    bool DrawsObject = false;
};

// Rebuilds the camera menu: the camera actions, then "Cameras free: " and
// "Cameras in sync:" with one "  Dev[address]" entry per device; a click
// on an entry activates the scene device of its address.
void BuildCameraMenu(QMenu* Menu, const QList<QAction*>& CameraActions, const std::vector<TCameraDevice>& Devices,
                     const std::function<void(int32_t Device)>& Activate);
// The device number of a camera entry: the number between "Dev[" and the
// next "]"; -1 unless it is 0..299.
int32_t CameraEntryDevice(const QString& Caption);

} // namespace marlith
