#pragma once

#include <QIcon>
#include <QList>
#include <QString>

class QAbstractButton;
class QAction;

namespace marlith {

// The pictures of the program's buttons and menu entries: one SVG drawn for
// each action, ":/images/actions/<Name>.svg", rendered once per size into a
// cached icon. Main thread only.
bool HasActionPicture(const QString& Name);
// A null icon when the action has no picture.
QIcon ActionPicture(const QString& Name);
// Gives each action whose object name has a picture that picture; returns how
// many got one. Menus and buttons showing the actions share the icons.
int SetActionPictures(const QList<QAction*>& Actions);
// A button that shows its picture only: the caption moves to its tool tip
// unless the button already has a hint there.
bool ShowPictureOnly(QAbstractButton* Button, const QString& PictureName);

} // namespace marlith
