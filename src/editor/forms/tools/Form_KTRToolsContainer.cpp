/*
 * Collects tool windows as pages of one tab control. DockToolWindow moves a form into a page of
 * its own and UndockToolWindow makes it a top-level window again; a form counts as docked exactly
 * when its parent is one of the pages. An event filter on the tab bar turns a dragged tab into a
 * dock drag, and the same filter on each docked form keeps its tab shown or hidden with it.
 * Docking and page changes raise WindowManagerRequest, while sorting is left to the idle pass. The
 * TWm classes at the end offer all this to the window manager.
 */
#include "editor/forms/tools/Form_KTRToolsContainer.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "ui/WindowFramework.h"
#include "ui/forms/WindowRoutines.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <vector>

namespace marlith {

namespace {


// The first form among a page's controls.
TFormKTR* FirstFormOf(QWidget* Page) {
    // QTabWidget::widget gives null for an index out of range, so FormOfPage may be asked for page
    // -1.
    if (!Page)
        return nullptr;
    for (QObject* o : Page->children())
        if (auto* f = qobject_cast<TFormKTR*>(o))
            return f;
    return nullptr;
}

// The page's controls (widgets only; the layout is no control).
int ControlCount(QWidget* Page) {
    // Page must not be null; FormShortCut checks that before it calls.
    int n = 0;
    for (QObject* o : Page->children())
        if (o->isWidgetType())
            ++n;
    return n;
}

} // namespace

TFormKTRToolsContainer::TFormKTRToolsContainer(QWidget* Owner)
    : TFormKTR(QStringLiteral("FormKTRToolsContainer"), Owner) {
    LogTools(QStringLiteral("Creating Tools window"));
    setWindowTitle(QStringLiteral("Tools"));
    FPageControl = new QTabWidget(this);
    FPageControl->setObjectName(ToolsPageControlName());
    FPageControl->setDocumentMode(true);
    // More docked windows than the bar has room for: arrows reach the rest.
    FPageControl->setUsesScrollButtons(true);
    FPageControl->tabBar()->setExpanding(false);
    // The filter sees the mouse events before the tab bar does, which lets eventFilter swallow the
    // moves of a running drag.
    FPageControl->tabBar()->installEventFilter(this);
    setCentralWidget(FPageControl);
    connect(FPageControl, &QTabWidget::currentChanged, this,
            &TFormKTRToolsContainer::PageControl_ToolsWindowChange);
    Needs_SortPages = true;
    FormCloseQueryRekursion = false;
    // The first container becomes the dock site and a further one does not replace it; the
    // destructor clears the entry only if it is its own.
    if (!DockSiteSource())
        SetDockSiteSource(this);
    LogTools(QStringLiteral("Creating Tools window OK"));
}

TFormKTRToolsContainer::~TFormKTRToolsContainer() {
    if (DockSiteSource() == this)
        SetDockSiteSource(nullptr);
    // Docked windows belong to the container's owner, not to the
    // container: they float again under that owner.
    for (int i = FPageControl->count() - 1; i >= 0; --i)
        if (TFormKTR* f = FormOfPage(i)) {
            // Left in its page, the form would be deleted together with it. The filter goes first,
            // so the hide that comes with the new parent does not call back into a container being
            // destroyed.
            f->removeEventFilter(this);
            f->setParent(parentWidget(), Qt::Tool);
        }
}

void TFormKTRToolsContainer::LogTools(const QString& Text) {
    LogMessage(Text, true, QStringLiteral("KTR Tools"), false);
}

bool TFormKTRToolsContainer::TabsVisible() const {
    // isHidden looks only at the page control's own state, so the tabs count as visible even while
    // the container itself is hidden.
    return FPageControl->isVisible() || !FPageControl->isHidden();
}

void TFormKTRToolsContainer::SetTabsVisible(bool Value) {
    FPageControl->setVisible(Value);
}

int TFormKTRToolsContainer::PageOf(const QWidget* Form) const {
    if (!Form)
        return -1;
    // The form must be a direct child of the page. A form nested deeper would count as not docked.
    for (int i = 0; i < FPageControl->count(); ++i)
        if (Form->parentWidget() == FPageControl->widget(i))
            return i;
    return -1;
}

TFormKTR* TFormKTRToolsContainer::FormOfPage(int Index) const {
    return FirstFormOf(FPageControl->widget(Index));
}

bool TFormKTRToolsContainer::SelectPageOf(const QWidget* Form) {
    const int i = PageOf(Form);
    if (i < 0)
        return false;
    // The tab of a hidden window is hidden as well. If it stayed so, the next IdleAction would
    // switch to another page.
    FPageControl->setTabVisible(i, true);
    FPageControl->setCurrentIndex(i);
    return true;
}

void TFormKTRToolsContainer::SortPages() {
    if (FSorting)
        return;
    FSorting = true;
    // Taken from isHidden, not isVisible: in a hidden container isVisible is false, and restoring
    // that would leave the tabs switched off.
    const bool wasVisible = !FPageControl->isHidden();
    FPageControl->setVisible(false);
    QWidget* selected = FPageControl->currentWidget();
    // Blocks only the page control's own signals. The tab bar must go on emitting, because its
    // tabMoved signal makes the pages follow their tabs.
    const QSignalBlocker block(FPageControl);
    try {
        struct TEntry {
            QString Caption;
            QWidget* Page;
        };
        std::vector<TEntry> entries;
        for (int i = 0; i < FPageControl->count(); ++i) {
            QWidget* page = FPageControl->widget(i);
            const TFormKTR* form = FirstFormOf(page);
            const QString caption = form ? form->windowTitle() : QString();
            // Captions are read afresh, as a window title may have changed since docking. A page
            // without a form gets an empty caption and sorts to the front.
            FPageControl->setTabText(i, caption);
            entries.push_back({caption, page});
        }
        // Case-sensitive order; equal captions keep their order.
        std::stable_sort(entries.begin(), entries.end(), [](const TEntry& A, const TEntry& B) {
            // Compares by character code, so "Zoom" comes before "audio".
            return QString::compare(A.Caption, B.Caption) < 0;
        });
        for (int target = 0; target < int(entries.size()); ++target) {
            // Tabs before target are already final. From C, A, B the first step moves A from 1 to
            // 0, giving A, C, B; the second moves B from 2 to 1, giving A, B, C; the third finds C
            // in place.
            const int from = FPageControl->indexOf(entries[size_t(target)].Page);
            if (from != target)
                FPageControl->tabBar()->moveTab(from, target);
        }
        // Selected again by widget, since its index may have changed in the moves.
        if (selected)
            FPageControl->setCurrentWidget(selected);
    } catch (...) {
        // Without this reset a failed sort would leave FSorting set, which blocks every later sort
        // and the handling of page changes.
        FPageControl->setVisible(wasVisible);
        FSorting = false;
        throw;
    }
    FPageControl->setVisible(wasVisible);
    FSorting = false;
}

void TFormKTRToolsContainer::IdleAction(int64_t IdleTime) {
    TFormKTR::IdleAction(IdleTime);
    if (!isVisible())
        return;
    try {
        if (Needs_SortPages && StartupFinished.load()) {
            // Cleared before the sort, so a sort that throws is logged once and not tried again on
            // each pass. While the container is hidden the flag stays set.
            Needs_SortPages = false;
            SortPages();
        }
        const int count = FPageControl->count();
        const int selected = FPageControl->currentIndex();
        if (count > 0 && StartupFinished.load() && (selected < 0 || !FPageControl->isTabVisible(selected))) {
            for (int i = 0; i < count; ++i) {
                TFormKTR* form = FormOfPage(i);
                // isHidden is the form's own state. isVisible would be false for every form on a
                // page that is not selected, and none would be found here.
                if (form && !form->isHidden() && !form->IsHiddenByWindowManager()) {
                    FPageControl->setTabVisible(i, true);
                    FPageControl->setCurrentIndex(i);
                    break;
                }
            }
        }
    } catch (const std::exception& E) {
        LogTools(QStringLiteral("TFormKTRToolsContainer.IdleAction exception: ") +
                 QString::fromUtf8(E.what()));
    }
}

void TFormKTRToolsContainer::DockToolWindow(TFormKTR* Form) {
    if (!Form || Form == this)
        return;
    // Docking a form twice only brings its page to the front.
    if (PageOf(Form) >= 0) {
        SelectPageOf(Form);
        return;
    }
    // The form leaves another dock site first, so it is never listed in two of them.
    if (TToolWindowDockSite* other = TFormKTRToolsWindow::DockSiteOf(Form); other && other != this)
        other->UndockToolWindow(Form, Form->geometry());
    // Read before setParent, which hides a widget; the state is put back after the page is added.
    const bool shown = !Form->isHidden() && !Form->IsHiddenByWindowManager();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Form->setParent(page, Qt::Widget);
    layout->addWidget(Form);
    Form->installEventFilter(this);
    const int index = FPageControl->addTab(page, Form->windowTitle());
    Form->setVisible(shown);
    // Set explicitly, because a form that stays hidden sends no event from which eventFilter could
    // hide the new tab.
    FPageControl->setTabVisible(index, shown);
    PageControl_ToolsWindowDockDrop();
}

void TFormKTRToolsContainer::UndockToolWindow(TFormKTR* Form, const QRect& Rect) {
    const int index = PageOf(Form);
    if (index < 0)
        return;
    QWidget* page = FPageControl->widget(index);
    // A form on a page in the background is not visible but also not hidden, so isHidden gives the
    // state to carry over.
    const bool shown = !Form->isHidden();
    // Removed before the form changes its parent, so the hide this causes is not taken for the
    // user hiding the window.
    Form->removeEventFilter(this);
    FPageControl->removeTab(index);
    Form->setParent(nullptr, Qt::Tool);
    Form->setGeometry(Rect);
    // removeTab does not delete the page. It may go only after the form has left it, as it would
    // take its children along.
    page->deleteLater();
    Form->setVisible(shown);
    FormDockDrop();
}

void TFormKTRToolsContainer::PageControl_ToolsWindowDockDrop() {
    if (ProgramNotReady())
        return;
    Needs_SortPages = true;
    // Hiding and showing the selected tab again shows a new page's tab at once.
    const int selected = FPageControl->currentIndex();
    if (selected >= 0) {
        FPageControl->setTabVisible(selected, false);
        FPageControl->setTabVisible(selected, true);
        // Hiding the selected tab makes Qt select another one, so the old selection is set again.
        FPageControl->setCurrentIndex(selected);
    }
    FormDockDrop();
}

void TFormKTRToolsContainer::FormDockDrop() {
    uint8_t idle = 0;
    // Raises the request only from 0 to 1; a different request that is already pending is not
    // overwritten.
    WindowManagerRequest.compare_exchange_strong(idle, 1);
}

void TFormKTRToolsContainer::PageControl_ToolsWindowChange(int) {
    // Moving tabs while sorting is not a page change by the user and must not lock dragging.
    if (FSorting)
        return;
    FormDockDrop();
    // A click on a tab does not start undocking its window for a second.
    ToolWindowDragLockedUntil.store(ProgramClockMS() + 1000);
}

QObject* TFormKTRToolsContainer::DockTargetAt(const QPoint& ScreenPos, QRect& DockRect) const {
    if (!isVisible() || !FPageControl->isVisible())
        return nullptr;
    // Measured in screen coordinates to match ScreenPos. When the point lies outside, DockRect is
    // left untouched.
    const QRect site(FPageControl->mapToGlobal(QPoint(0, 0)), FPageControl->size());
    if (!site.contains(ScreenPos))
        return nullptr;
    DockRect = site;
    return const_cast<TFormKTRToolsContainer*>(this);
}

bool TFormKTRToolsContainer::FormShortCut(int Key, Qt::KeyboardModifiers Modifiers) {
    QWidget* page = FPageControl->currentWidget();
    // Keys are passed on only when the page holds exactly one widget, the docked form itself.
    if (!page || ControlCount(page) != 1)
        return false;
    TFormKTR* form = FirstFormOf(page);
    if (!form)
        return false;
    // Other modifiers, such as the keypad flag, are masked out; otherwise Ctrl+5 on the keypad
    // would not match a shortcut set as Ctrl+5.
    const QKeySequence key(QKeyCombination(
        Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), Qt::Key(Key)));
    bool handled = false;
    if (auto* bar = qobject_cast<QMenuBar*>(form->menuWidget()))
        handled = ExecuteMenuShortCut(bar->actions(), key);
    // The window's pop-up menu: the actions it shows on a right click.
    if (!handled && form->contextMenuPolicy() == Qt::ActionsContextMenu)
        handled = ExecuteMenuShortCut(form->actions(), key);
    return handled;
}

void TFormKTRToolsContainer::keyPressEvent(QKeyEvent* Event) {
    if (FormShortCut(Event->key(), Event->modifiers())) {
        Event->accept();
        return;
    }
    TFormKTR::keyPressEvent(Event);
}

bool TFormKTRToolsContainer::FormMouseWheel(QWheelEvent* Event) {
    // If the form ignores the copy sent below, Qt passes it up the parents and back to this
    // container. FInWheel ends that loop at the second entry.
    if (FInWheel || Event->isAccepted() || ActiveControlTakesMouseWheel())
        return false;
    const int selected = FPageControl->currentIndex();
    for (int i = FPageControl->count() - 1; i >= 0; --i) {
        if (i != selected)
            continue;
        TFormKTR* form = FormOfPage(i);
        if (!form)
            return false;
        FInWheel = true;
        // The copy carries the position in the form's own coordinates; the original's is relative
        // to the container.
        QWheelEvent copy(form->mapFromGlobal(Event->globalPosition()), Event->globalPosition(),
                         Event->pixelDelta(), Event->angleDelta(), Event->buttons(), Event->modifiers(),
                         Event->phase(), Event->inverted(), Event->source());
        copy.setAccepted(false);
        QCoreApplication::sendEvent(form, &copy);
        FInWheel = false;
        return copy.isAccepted();
    }
    return false;
}

void TFormKTRToolsContainer::wheelEvent(QWheelEvent* Event) {
    // Qt marks the event accepted on delivery; the container's own turn
    // comes only when no control below took it.
    Event->setAccepted(false);
    if (FormMouseWheel(Event))
        Event->accept();
    else
        TFormKTR::wheelEvent(Event);
}

bool TFormKTRToolsContainer::FormCloseQuery() {
    // A query that arrives while one is still running is answered with no, which ends the
    // recursion.
    if (FormCloseQueryRekursion)
        return false;
    FormCloseQueryRekursion = true;
    const bool result = TFormKTR::FormCloseQuery();
    FormCloseQueryRekursion = false;
    return result;
}

void TFormKTRToolsContainer::StartTabDrag(int Index, const QPoint& Global) {
    auto* tool = qobject_cast<TFormKTRToolsWindow*>(FormOfPage(Index));
    // The form may refuse the drag. FTabDragForm then stays null and the mouse move goes on to the
    // tab bar.
    if (tool && tool->FormStartDock(Global))
        FTabDragForm = tool;
}

bool TFormKTRToolsContainer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FPageControl->tabBar()) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(Event);
            // tabAt gives -1 beside the tabs, and other buttons store -1 too, so neither can start
            // a drag. The press itself is passed on and still selects the tab.
            FTabPressIndex =
                e->button() == Qt::LeftButton ? FPageControl->tabBar()->tabAt(e->position().toPoint()) : -1;
            FTabPressPos = e->globalPosition().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(Event);
            const QPoint global = e->globalPosition().toPoint();
            if (FTabDragForm) {
                FTabDragForm->FormDockMove(global);
                return true;
            }
            // The distance is the sum of both axes: with a start distance of 10, a move of 6
            // across and 5 down gives 11 and starts the drag.
            if (FTabPressIndex >= 0 &&
                (global - FTabPressPos).manhattanLength() >= QApplication::startDragDistance()) {
                const int index = FTabPressIndex;
                // Cleared before the attempt, so a refused drag is not tried again with every move
                // until the next press.
                FTabPressIndex = -1;
                StartTabDrag(index, global);
                return FTabDragForm != nullptr;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            FTabPressIndex = -1;
            if (FTabDragForm) {
                QPointer<TFormKTRToolsWindow> form = FTabDragForm;
                // Cleared before FormEndDock, so events that arrive during that call no longer
                // find a drag running.
                FTabDragForm = nullptr;
                form->FormEndDock();
                return true;
            }
            break;
        default:
            break;
        }
    } else if (auto* form = qobject_cast<TFormKTR*>(Watched)) {
        // A docked window shown or hidden shows or hides its tab.
        if (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent) {
            const int i = PageOf(form);
            if (i >= 0)
                FPageControl->setTabVisible(i, Event->type() == QEvent::ShowToParent);
        }
    }
    return TFormKTR::eventFilter(Watched, Event);
}

// ----- the window manager's views -----

TWmToolsContainerWindow::TWmToolsContainerWindow(TFormKTRToolsContainer* Container, int Tag)
    : TWmWidgetWindow(Container, TWmKind::ToolsContainer, Tag), FContainer(Container) {}

int TWmToolsContainerWindow::ActivePageIndex() const {
    // Gives -1 when the container has no pages, and 0 when there is no container.
    return FContainer ? FContainer->PageControl_ToolsWindow()->currentIndex() : 0;
}

void TWmToolsContainerWindow::SetActivePageIndex(int Index) {
    if (!FContainer)
        return;
    QTabWidget* pages = FContainer->PageControl_ToolsWindow();
    if (Index >= 0 && Index < pages->count())
        pages->setCurrentIndex(Index);
}

void TWmToolsContainerWindow::SortPages() {
    if (FContainer)
        FContainer->SortPages();
}

void TWmToolsContainerWindow::SetTabsVisible(bool Value) {
    if (FContainer)
        FContainer->SetTabsVisible(Value);
}

TWmDockableWindow::TWmDockableWindow(TFormKTR* Form, TFormKTRToolsContainer* Container, TWmKind Kind, int Tag)
    : TWmWidgetWindow(Form, Kind, Tag), FForm(Form), FContainer(Container) {}

bool TWmDockableWindow::Docked() const {
    // Asked from the page control each time, so there is no second docked state that could get out
    // of step.
    return FForm && FContainer && FContainer->PageOf(FForm) >= 0;
}

QString TWmDockableWindow::DockedTo() const {
    return Docked() ? ToolsPageControlName() : TWmWidgetWindow::DockedTo();
}

void TWmDockableWindow::DockIntoTools() {
    if (FForm && FContainer)
        FContainer->DockToolWindow(FForm);
}

void TWmDockableWindow::Float(const QRect& Rect) {
    // Docked() is true only with both a form and a container, so the docked branches here and
    // below use them without another check.
    if (Docked())
        FContainer->UndockToolWindow(FForm, Rect);
    else
        TWmWidgetWindow::Float(Rect);
}

bool TWmDockableWindow::SelectOwnPage() {
    return Docked() && FContainer->SelectPageOf(FForm);
}

// A docked window counts as shown while its page may be shown; the
// container's own visibility is the container's entry.
bool TWmDockableWindow::Visible() const {
    if (Docked())
        return !FForm->isHidden();
    return TWmWidgetWindow::Visible();
}

void TWmDockableWindow::SetVisible(bool Value) {
    if (Docked()) {
        // The container's event filter sees this change and shows or hides the tab along with the
        // form.
        FForm->setVisible(Value);
        return;
    }
    TWmWidgetWindow::SetVisible(Value);
}

} // namespace marlith

#include "moc_Form_KTRToolsContainer.cpp"
