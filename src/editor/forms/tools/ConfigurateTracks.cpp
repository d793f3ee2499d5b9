/*
 * Builds a tool window with one check box per track type and Add, Remove and OK buttons, and a
 * controller that keeps a single instance of it. Clicking a box runs the type switch, which leaves
 * at most one box checked and stores the class that Add and Remove then work with. Both actions
 * fetch the current timeline through the hooks, take the command-list lock, change the tracks,
 * release the lock and only then show a message. The window deletes itself on close, so the
 * controller holds it through a guarded pointer and creates a new one on the next Execute.
 */
#include "editor/forms/tools/ConfigurateTracks.h"

#include "core/MessageBox.h"
#include "core/Monitors.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace marlith {

const std::array<const char*, TForm_ConfigurateTracks::TypeCount>& TForm_ConfigurateTracks::TypeCaptions() {
    static const std::array<const char*, TypeCount> captions = {
        "Locator track", "Wave track", "D-VEX track", "DMX track", "Control track", "quovanta-Global track",
        "quovanta-Object track"};
    return captions;
}

// Parallel to TypeCaptions: the same index must name the same type in both arrays, as the index is
// also the box number and the argument of ClassOfType.
const std::array<const char*, TForm_ConfigurateTracks::TypeCount>& TForm_ConfigurateTracks::TypeClassNames() {
    static const std::array<const char*, TypeCount> names = {
        "TCustomSpurControl", "TWaveSpurControl", "TDVEXSpurControl", "TDMXSpurControl", "TControlSpurControl",
        "TQuovantaGlobalSpurControl", "TQuovantaObjectSpurControl"};
    return names;
}

namespace {
// Re-entry guard of the type switch, one for the whole program.
bool SwitchTracktypeRunning = false;
// Where each type's group stands on the window, top to bottom.
constexpr std::array<int, TForm_ConfigurateTracks::TypeCount> ConfigurateTracksWindowOrder = {0, 4, 1, 2, 3, 6, 5};
} // namespace

TForm_ConfigurateTracks::TForm_ConfigurateTracks(const TConfigurateTracksHooks& Hooks, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), FHooks(Hooks) {
    setObjectName(QStringLiteral("Form_ConfigurateTracks"));
    setWindowTitle(QStringLiteral("Configure tracks"));
    setToolTip(QStringLiteral(
        "Adds or Removes the (selected!) track of the given type with the highest possible track-number."));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(212);
    setMaximumHeight(347);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < TypeCount; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(TypeCaptions()[size_t(i)]), this);
        box->setObjectName(QStringLiteral("CheckBox_Type%1").arg(i));
        box->setToolTip(QStringLiteral("Add / remove tracks of this type if checked"));
        FBoxes[size_t(i)] = box;
        // clicked is emitted for user clicks and not for setChecked, so the type switch can set
        // the boxes without triggering itself through this connection.
        connect(box, &QCheckBox::clicked, this, [this, box] { Switch_Tracktype(box); });
    }
    // A type the timeline adds no tracks of is shown, but cannot be chosen.
    for (int i = 1; i < TypeCount; ++i)
        if (!ClassOfType(i)) {
            // The loop starts at 1 because type 0 gets its class without the ClassByName hook.
            // With that hook empty, all other boxes end up disabled.
            QCheckBox* box = FBoxes[size_t(i)];
            box->setEnabled(false);
            box->setToolTip(QStringLiteral("This program adds no tracks of this type"));
        }
    // The boxes were created in type order and only their place differs: the order 0, 4, 1 puts
    // the Control track second, while its index in FBoxes stays 4.
    for (int i : ConfigurateTracksWindowOrder)
        layout->addWidget(FBoxes[size_t(i)]);
    auto* row = new QHBoxLayout;
    Button_Add = new QPushButton(QStringLiteral("Add"), this);
    Button_Add->setToolTip(QStringLiteral("Add track of given type (below lowest selected track)"));
    Button_Remove = new QPushButton(QStringLiteral("Remove"), this);
    Button_Remove->setToolTip(QStringLiteral("Remove lowest / all selected track(s) (of given track type)"));
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    row->addWidget(Button_Add);
    row->addWidget(Button_Remove);
    row->addWidget(Button_OK);
    layout->addLayout(row);
    connect(Button_Add, &QPushButton::clicked, this, &TForm_ConfigurateTracks::Add_Track);
    connect(Button_Remove, &QPushButton::clicked, this, &TForm_ConfigurateTracks::Remove_Track);
    connect(Button_OK, &QPushButton::clicked, this, &QWidget::close);
    Button_Add->setEnabled(false);
}

// Type 0 always maps to the custom track class. The other types are looked up by class name, and
// an empty hook counts as an unknown class.
TSpurControlClass TForm_ConfigurateTracks::ClassOfType(int Index) const {
    if (Index == 0)
        return CustomSpurControlClass();
    return FHooks.ClassByName ? FHooks.ClassByName(QString::fromLatin1(TypeClassNames()[size_t(Index)]))
                              : nullptr;
}

// Clears the choice first and then sets every box anew, so the boxes behave like radio buttons
// that can also all be off. Unchecking the chosen box therefore leaves no class and a disabled Add
// button.
void TForm_ConfigurateTracks::Switch_Tracktype(QCheckBox* Sender) {
    if (SwitchTracktypeRunning)
        return;
    SwitchTracktypeRunning = true;
    CurrentSpurControlClass = nullptr;
    Button_Add->setEnabled(false);
    // A box counts as chosen only if it is checked and has the keyboard focus. Any other sender,
    // null included, clears the whole choice.
    const bool chosen = Sender && Sender->isChecked() && Sender->hasFocus();
    for (int i = 0; i < TypeCount; ++i) {
        QCheckBox* box = FBoxes[size_t(i)];
        const bool on = chosen && box == Sender;
        box->setChecked(on);
        if (on) {
            CurrentSpurControlClass = ClassOfType(i);
            Button_Add->setEnabled(CurrentSpurControlClass != nullptr);
        }
    }
    SwitchTracktypeRunning = false;
}

// A true result obliges the caller to call LeaveLock on every later path. Add_Track and
// Remove_Track therefore test Lock last in their condition, so an early return never leaves the
// lock held.
bool TForm_ConfigurateTracks::Lock(TMehrSpurControlView* C) {
    if (!FHooks.EnterLock || FHooks.EnterLock(C))
        return true;
    if (FHooks.Log)
        FHooks.Log(QStringLiteral("Configure tracks: command-list access refused, tracks not changed"));
    return false;
}

// Works out a position from the selection or the chosen type, creates the track there and makes it
// the only selected one.
void TForm_ConfigurateTracks::Add_Track() {
    TMehrSpurControlView* c = FHooks.Control ? FHooks.Control() : nullptr;
    if (!c || !CurrentSpurControlClass || !Lock(c))
        return;
    int32_t n = -1;
    const int32_t count = c->GetTrackCount();
    const int32_t selected = c->SelectedTrackCount();
    if (selected == 0) {
        // Searches from the bottom up, so the last track of the type is found first: with matches
        // at 1 and 3, n becomes 3 and the loop ends.
        for (int32_t i = count - 1; i >= 0 && n < 0; --i)
            if (c->GetTrack(i) && c->GetTrack(i)->SpurControlClass() == CurrentSpurControlClass)
                n = i;
    } else if (TSpurControlView* last = c->SelectedTrack(selected - 1)) {
        // The selection hands out track objects while AddTrack takes an index, so the object is
        // looked up in the list.
        for (int32_t i = 0; i < count; ++i)
            if (c->GetTrack(i) == last)
                n = i;
    }
    // Neither search found a position, so the track count serves as the index.
    if (n < 0)
        n = count;
    TSpurControlView* created = c->AddTrack(n, CurrentSpurControlClass, true, true);
    if (created) {
        c->CheckTrackList(true);
        // The count is read again because the list now holds the new track.
        for (int32_t i = 0; i < c->GetTrackCount(); ++i)
            if (TSpurControlView* t = c->GetTrack(i); t && t != created)
                t->SetTrackSelected(false);
        Button_Remove->setEnabled(true);
    }
    // Remembers the class for the message, which is built after the lock is released. It stays
    // null when a track was created.
    const TSpurControlClass refused = created ? nullptr : CurrentSpurControlClass;
    if (FHooks.LeaveLock)
        FHooks.LeaveLock(c);
    // Told once the command lists are given back.
    if (refused)
        KTRMessageBoxWithoutLocks(
            QStringLiteral("No %1 track was added there: the addresses of these tracks (%2..%3) end above it.")
                .arg(refused->SpurTypeDescription())
                .arg(refused->MinAddress())
                .arg(refused->MaxAddress()),
            QStringLiteral("Configure tracks"), MB_OK | MB_ICONWARNING);
}

// Collects candidates, sets aside those whose commands would no longer be shown, and removes the
// rest. With a selection, the selected tracks go, limited to the chosen type if there is one.
// Without a selection it is the lowest track of the chosen type, or the very last track if no type
// is chosen.
void TForm_ConfigurateTracks::Remove_Track() {
    TMehrSpurControlView* c = FHooks.Control ? FHooks.Control() : nullptr;
    if (!c || !Lock(c))
        return;
    const int32_t s = c->SelectedTrackCount();
    const TSpurControlClass type = CurrentSpurControlClass;
    // The tracks to go, from the bottom up.
    std::vector<TSpurControlView*> targets;
    if (s > 0 || type) {
        for (int32_t i = c->GetTrackCount() - 1; i >= 0; --i) {
            TSpurControlView* t = c->GetTrack(i);
            if (!t)
                continue;
            if (s > 0) {
                if (t->TrackSelected() && (!type || t->SpurControlClass() == type))
                    targets.push_back(t);
            } else if (t->SpurControlClass() == type) {
                targets.push_back(t);
                break;
            }
        }
    } else if (c->GetTrackCount() > 0) {
        targets.push_back(c->GetTrack(c->GetTrackCount() - 1));
    }
    // A track whose commands no remaining track shows stays: without it
    // they would play on unseen and unreachable, kept in every save.
    const auto shownElsewhere = [&](TSpurControlView* T) {
        // Tracks that are targets themselves do not count as showing the commands. If two tracks
        // of one type and address are the only ones and both are selected, neither covers the
        // other and both are kept if they hold commands.
        for (int32_t i = 0; i < c->GetTrackCount(); ++i)
            if (TSpurControlView* o = c->GetTrack(i);
                o && o != T && o->SpurControlClass() == T->SpurControlClass() && o->Address() == T->Address() &&
                std::find(targets.begin(), targets.end(), o) == targets.end())
                return true;
        return false;
    };
    QStringList kept;
    std::vector<TSpurControlView*> removable;
    for (TSpurControlView* t : targets)
        if (t && t->ContainsCommands(t->Address()) && !shownElsewhere(t))
            kept << QStringLiteral("%1 track %2")
                        .arg(t->SpurControlClass() ? t->SpurControlClass()->SpurTypeDescription() : QString())
                        .arg(t->Address());
        else
            removable.push_back(t);
    // Each track's index is looked up right before its removal, because every removal can shift
    // the indexes of the others.
    for (TSpurControlView* t : removable)
        for (int32_t i = c->GetTrackCount() - 1; i >= 0; --i)
            if (c->GetTrack(i) == t) {
                c->RemoveTrack(i);
                break;
            }
    Button_Remove->setEnabled(c->GetTrackCount() > 0);
    if (FHooks.LeaveLock)
        FHooks.LeaveLock(c);
    if (!kept.isEmpty()) {
        if (FHooks.Log)
            FHooks.Log(QStringLiteral("Configure tracks: kept, holding commands: ") + kept.join(QStringLiteral(", ")));
        // Told once the command lists are given back.
        KTRMessageBoxWithoutLocks(QStringLiteral("Not removed, as they hold commands: %1.\r\n"
                                                 "Delete their commands first to remove them.")
                                      .arg(kept.join(QStringLiteral(", "))),
                                  QStringLiteral("Configure tracks"), MB_OK | MB_ICONWARNING);
    }
}

TConfigurateTracksDLG::TConfigurateTracksDLG(TConfigurateTracksHooks Hooks) : FHooks(std::move(Hooks)) {}

// The guarded pointer is null if the window has already deleted itself on closing, and deleting
// null does nothing.
TConfigurateTracksDLG::~TConfigurateTracksDLG() {
    delete FForm.data();
}

// Reuses an open window or creates one, fits it to the monitor work area and brings it to the
// front. A locked timeline stops this before a window is made, while having no timeline at all
// does not.
bool TConfigurateTracksDLG::Execute() {
    TMehrSpurControlView* c = FHooks.Control ? FHooks.Control() : nullptr;
    if (c && c->SpurBearbeitungsModus() == SBM_Locked)
        return false;
    if (!FForm)
        FForm = new TForm_ConfigurateTracks(FHooks);
    TForm_ConfigurateTracks* f = FForm.data();
    f->adjustSize();
    const QRect placed = FitFormToMonitorWorkArea(CurrentMonitors(), f->frameGeometry(), true, QCursor::pos());
    f->move(placed.topLeft());
    const int alpha = FHooks.Transparency ? FHooks.Transparency() : 255;
    // Converts 0..255 to an opacity of 0..1: 51 gives 0.2, negative values give 0, and 255 or more
    // is opaque.
    f->setWindowOpacity(alpha < 255 ? std::max(0, alpha) / 255.0 : 1.0);
    // Shown again, a type still chosen can be added at once.
    f->Button_Add->setEnabled(f->CurrentSpurControlClass != nullptr);
    if (c && c->ContextMenuTrack())
        f->Switch_Tracktype(f->TypeBox(0));
    f->show();
    f->raise();
    return true;
}

} // namespace marlith
