#pragma once

// Two small pickers a track's header opens at the mouse pointer: the
// track's address out of every address its class allows, and the text of
// its name field. A single click, Enter or a double-click accepts.

#include "ui/forms/Form_KTRDialog.h"

#include <QPoint>
#include <QRect>

class QListWidget;
class QLineEdit;

namespace marlith {

class TCustomSpurControl;

class TForm_SelectTrackAddressDLG : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_SelectTrackAddressDLG(QWidget* Owner = nullptr);
    // Lists Min..Max (Current marked " *" and selected), sized to hold every
    // item up to a third of WorkArea's height, placed at Cursor inside it.
    void Prepare(int32_t Min, int32_t Max, int32_t Current, QPoint Cursor, const QRect& WorkArea);
    bool MoveDialogToCursor() const override { return false; }
    QListWidget* ListBox_AvailableAddresses;
};

class TForm_SelectTrackNameDLG : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_SelectTrackNameDLG(QWidget* Owner = nullptr);
    bool MoveDialogToCursor() const override { return false; }
    QLineEdit* Edit_TrackName;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TSelectTrackAddressDLG {
public:
    // The chosen address; the track's own when closed without a choice.
    int32_t Execute(TCustomSpurControl* ASpur);
    int32_t Execute(TCustomSpurControl* ASpur, QPoint Cursor);
};

class TSelectTrackNameDLG {
public:
    // True when confirmed (the name field then holds the new text); false,
    // showing nothing, for a track without a name field, and false when the
    // track went while the picker was open (the track must not be used).
    bool Execute(TCustomSpurControl* ASpur);
    bool Execute(TCustomSpurControl* ASpur, QPoint Cursor);
};

// The program's two pickers.
TSelectTrackAddressDLG& SelectTrackAddressDLG();
TSelectTrackNameDLG& SelectTrackNameDLG();

} // namespace marlith
