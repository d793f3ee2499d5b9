#pragma once

// The tool-window container: a window "Tools" whose page control holds the
// docked tool windows, one per page, the pages in the alphabetical order of
// the windows' captions. It hands shortcuts and wheel turns to the tool
// window in front, keeps a visible page in front and tells the window
// manager when the docking changed.

#include "core/forms/DragDockObjectEx_AlphaBlend.h"
#include "editor/forms/windows/WindowManager_Widgets.h"
#include "ui/forms/Form_KTR.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QPointer>
#include <functional>

class QKeyEvent;
class QTabWidget;
class QWheelEvent;

namespace marlith {

class TFormKTRToolsContainer : public TFormKTR, public TToolWindowDockSite, public TDockSiteSource {
    Q_OBJECT
public:
    explicit TFormKTRToolsContainer(QWidget* Owner = nullptr);
    ~TFormKTRToolsContainer() override;

    QTabWidget* PageControl_ToolsWindow() const { return FPageControl; }

    // Sorts the pages by the captions of their windows (case-sensitive,
    // duplicates kept); the selected page stays selected.
    void SortPages();
    bool TabsVisible() const;
    void SetTabsVisible(bool Value);
    bool NeedsSortPages() const { return Needs_SortPages; }

    void IdleAction(int64_t IdleTime) override;

    // Docking: Form becomes the control of a new page (the drop on the page
    // control); undocking makes it a floating window with Rect again.
    void DockToolWindow(TFormKTR* Form) override;
    void UndockToolWindow(TFormKTR* Form, const QRect& Rect) override;
    // The page whose control is Form; -1 when Form is not docked here.
    int PageOf(const QWidget* Form) const;
    TFormKTR* FormOfPage(int Index) const;
    // Makes Form's page the selected one; false when it is not docked here.
    bool SelectPageOf(const QWidget* Form);

    // The page control takes a dragged tool window anywhere over it.
    QObject* DockTargetAt(const QPoint& ScreenPos, QRect& DockRect) const override;

    // A key pressed while the container has the focus: the menu item of the
    // front tool window's main menu, then of its pop-up actions, with that
    // shortcut runs. True when one ran.
    bool FormShortCut(int Key, Qt::KeyboardModifiers Modifiers);
    // A wheel turn the container's controls left alone goes to the tool
    // window on the selected page. True when that window took it.
    bool FormMouseWheel(QWheelEvent* Event);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool FormCloseQuery() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PageControl_ToolsWindowChange(int Index);
    void PageControl_ToolsWindowDockDrop();
    void FormDockDrop();
    void StartTabDrag(int Index, const QPoint& Global);
    void LogTools(const QString& Text);

    QTabWidget* FPageControl = nullptr;
    bool FormCloseQueryRekursion = false;
    bool Needs_SortPages = true;
    bool FInWheel = false;
    bool FSorting = false;
    // A tab pressed on: dragging it far enough undocks its tool window.
    int FTabPressIndex = -1;
    QPoint FTabPressPos;
    QPointer<TFormKTRToolsWindow> FTabDragForm;
};

// The window manager's view of the container: its page control's selected
// page, sorting and tab visibility.
class TWmToolsContainerWindow : public TWmWidgetWindow {
public:
    TWmToolsContainerWindow(TFormKTRToolsContainer* Container, int Tag = 3);
    int ActivePageIndex() const override;
    void SetActivePageIndex(int Index) override;
    void SortPages() override;
    void SetTabsVisible(bool Value) override;

private:
    QPointer<TFormKTRToolsContainer> FContainer;
};

// The window manager's view of a tool window the container can dock.
class TWmDockableWindow : public TWmWidgetWindow {
public:
    TWmDockableWindow(TFormKTR* Form, TFormKTRToolsContainer* Container, TWmKind Kind, int Tag);
    QString DockedTo() const override;
    void DockIntoTools() override;
    void Float(const QRect& Rect) override;
    bool SelectOwnPage() override;
    bool Visible() const override;
    void SetVisible(bool Value) override;

private:
    bool Docked() const;
    QPointer<TFormKTR> FForm;
    QPointer<TFormKTRToolsContainer> FContainer;
};

} // namespace marlith
