#pragma once

// The tracks configurator: a small stay-on-top window that adds tracks of a
// chosen type to the active timeline and removes tracks from it. Adding and
// removing hold the project's command-list lock exclusively, so the mixer
// and the renderer never see a half-changed track list.

#include "model/commands/ShowModel_Interfaces.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QPushButton;

namespace marlith {

// What the configurator asks of the rest of the program.
struct TConfigurateTracksHooks {
    // The media manager's current timeline; nullptr without.
    std::function<TMehrSpurControlView*()> Control;
    // The track class of that exact name; nullptr when the timeline adds no
    // tracks of it (its box is then not offered).
    std::function<TSpurControlClass(const QString& ClassName)> ClassByName;
    // The exclusive command-list lock of the timeline's project (bounded
    // wait); false when it was refused. Empty: always granted.
    std::function<bool(TMehrSpurControlView*)> EnterLock;
    std::function<void(TMehrSpurControlView*)> LeaveLock;
    // The dialog transparency (255: opaque).
    std::function<int()> Transparency;
    std::function<void(const QString&)> Log;
};

class TForm_ConfigurateTracks : public QWidget {
    Q_OBJECT
public:
    static constexpr int TypeCount = 7;
    // The track types in the order the type switch visits them.
    static const std::array<const char*, TypeCount>& TypeCaptions();
    static const std::array<const char*, TypeCount>& TypeClassNames();

    explicit TForm_ConfigurateTracks(const TConfigurateTracksHooks& Hooks, QWidget* Parent = nullptr);

    // The click handler of all type boxes.
    void Switch_Tracktype(QCheckBox* Sender);
    void Add_Track();
    void Remove_Track();

    QCheckBox* TypeBox(int Index) const { return FBoxes[size_t(Index)]; }
    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Remove = nullptr;
    QPushButton* Button_OK = nullptr;
    // The chosen type; nullptr when none is chosen.
    TSpurControlClass CurrentSpurControlClass = nullptr;

private:
    TSpurControlClass ClassOfType(int Index) const;
    bool Lock(TMehrSpurControlView* C);
    TConfigurateTracksHooks FHooks;
    std::array<QCheckBox*, TypeCount> FBoxes{};
};

// The one configurator of the program: opens the window or shows it again.
class TConfigurateTracksDLG {
public:
    explicit TConfigurateTracksDLG(TConfigurateTracksHooks Hooks);
    ~TConfigurateTracksDLG();
    // False when the timeline is locked for editing (nothing opens).
    bool Execute();
    bool FormShowing() const { return !FForm.isNull(); }
    TForm_ConfigurateTracks* Form_ConfigurateTracks() const { return FForm.data(); }
    TConfigurateTracksHooks& Hooks() { return FHooks; }

private:
    TConfigurateTracksHooks FHooks;
    QPointer<TForm_ConfigurateTracks> FForm;
};

} // namespace marlith
