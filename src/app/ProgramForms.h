#pragma once

#include <QList>

class QWidget;

namespace marlith {
class TFormMehrspurEditor;
class TFormInfos;
} // namespace marlith

namespace marlith::app {

// The program's windows, created once at start and kept until the end. The
// list of windows lives here only: a new window adds its member, its creation
// and its place in the arrangement.
struct TProgramForms {
    TFormMehrspurEditor* FormMehrspurEditor = nullptr;
    TFormInfos* FormInfos = nullptr;

    // Creates the windows in their order, logging "Created " + caption.
    void CreateForms();
    // The windows in the order of the window manager's list.
    QList<QWidget*> ArrangedForms() const;
    void DestroyForms();
};

TProgramForms& ProgramForms();

} // namespace marlith::app
