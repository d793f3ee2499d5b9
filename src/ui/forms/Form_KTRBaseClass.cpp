#include "ui/forms/Form_KTRBaseClass.h"

#include "core/Global_Log.h"
#include "core/forms/Globale_Definitionen_Widgets.h"
#include "ui/UiSettings.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTR_Shadowed.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>

#if defined(MARLITH_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define MARLITH_HAS_XCB 1
#endif

namespace marlith {

namespace {

std::vector<TFormKTRBaseClass*> BaseFormWindowsList;
std::vector<TFormKTRBaseClass*> BaseFormDialogsList;
TFormKTRBaseClass* BaseFormLastActivated = nullptr;
TFormKTRBaseClass* BaseFormMainEditor = nullptr;
bool BaseFormShadowSwitchRead = false;
bool BaseFormShadowSwitch = true;

void BaseFormForget(std::vector<TFormKTRBaseClass*>& List, TFormKTRBaseClass* Form) {
    List.erase(std::remove(List.begin(), List.end(), Form), List.end());
}

int BaseFormKeyState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    return int(Modifiers) ^ int(Buttons);
}

} // namespace

std::vector<TFormKTRBaseClass*>& KTRWindowsList() {
    return BaseFormWindowsList;
}
std::vector<TFormKTRBaseClass*>& KTRDialogsList() {
    return BaseFormDialogsList;
}
TFormKTRBaseClass* LastActivatedKTRForm() {
    return BaseFormLastActivated;
}
TFormKTRBaseClass* MainEditorWindow() {
    return BaseFormMainEditor;
}
void SetMainEditorWindow(TFormKTRBaseClass* Form) {
    BaseFormMainEditor = Form;
}

bool ShowKTRFormWindowShadows() {
    if (!BaseFormShadowSwitchRead) {
        BaseFormShadowSwitchRead = true;
        BaseFormShadowSwitch = UiSettings().ReadBool(QString::fromLatin1(GlobalSettingsSection),
                                                     QStringLiteral("ShowKTRFormWindowShadows"), true);
    }
    return BaseFormShadowSwitch;
}

void SetShowKTRFormWindowShadows(bool Value) {
    if (ShowKTRFormWindowShadows() == Value)
        return;
    BaseFormShadowSwitch = Value;
    UiSettings().WriteBool(QString::fromLatin1(GlobalSettingsSection),
                           QStringLiteral("ShowKTRFormWindowShadows"), Value);
    for (TFormKTRBaseClass* f : KTRWindowsList())
        f->SetShowWindowShadow(Value);
    for (TFormKTRBaseClass* f : KTRDialogsList())
        f->SetShowWindowShadow(Value);
}

void AdaptAllFormShadows() {
    for (TFormKTRBaseClass* f : KTRWindowsList())
        f->AdaptShadowForm();
    for (TFormKTRBaseClass* f : KTRDialogsList())
        f->AdaptShadowForm();
}

bool PlatformShowsShadowWindows() {
    static int known = -1;
    if (known >= 0)
        return known == 1;
    known = 0;
#ifdef MARLITH_HAS_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (c) {
            // A compositing manager owns the selection "_NET_WM_CM_S<screen>".
            const QByteArray name = "_NET_WM_CM_S0";
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
            if (atom && atom->atom != XCB_NONE) {
                xcb_get_selection_owner_reply_t* owner =
                    xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
                if (owner && owner->owner != XCB_NONE)
                    known = 1;
                free(owner);
            }
            free(atom);
        }
    }
#endif
    return known == 1;
}

TFormKTRBaseClass::TFormKTRBaseClass(const QString& Name, QWidget* Owner, Qt::WindowFlags Flags)
    : QMainWindow(Owner, Flags) {
    setObjectName(Name);
    FShowWindowShadow = ShowKTRFormWindowShadows();
    FLocal_Shadow_Settings = GlobalShadowSettings();
}

TFormKTRBaseClass::~TFormKTRBaseClass() {
    BaseFormForget(BaseFormWindowsList, this);
    BaseFormForget(BaseFormDialogsList, this);
    if (BaseFormLastActivated == this)
        BaseFormLastActivated = nullptr;
    if (BaseFormMainEditor == this)
        BaseFormMainEditor = nullptr;
    delete FFormShadow;
    FFormShadow = nullptr;
}

void TFormKTRBaseClass::SetOnDragDrop(TDragDropEvent Event) {
    FOnDragDrop = std::move(Event);
    FNeedsUpdateOLERegistration = true;
    UpdateDragDropRegistration(true);
}

void TFormKTRBaseClass::SetAcceptOLEDragDrop(bool Value) {
    if (Value == FAcceptOLEDragDrop)
        return;
    FAcceptOLEDragDrop = Value;
    if (Value)
        FAcceptOLE_WM_DropFiles = false;
    FNeedsUpdateOLERegistration = true;
    UpdateDragDropRegistration(true);
}

void TFormKTRBaseClass::SetAcceptOLE_WM_DropFiles(bool Value) {
    if (Value == FAcceptOLE_WM_DropFiles)
        return;
    FAcceptOLE_WM_DropFiles = Value;
    if (Value)
        FAcceptOLEDragDrop = false;
    FNeedsUpdateOLERegistration = true;
    UpdateDragDropRegistration(true);
}

void TFormKTRBaseClass::UpdateDragDropRegistration(bool TrueINIT_FalseUNREGISTER) {
    const bool accept =
        TrueINIT_FalseUNREGISTER && FOnDragDrop && (FAcceptOLEDragDrop || FAcceptOLE_WM_DropFiles);
    setAcceptDrops(accept);
    FNeedsUpdateOLERegistration = false;
}

QStringList TFormKTRBaseClass::ResolveDroppedFiles(const QList<QUrl>& Urls) {
    QStringList files;
    for (const QUrl& url : Urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo fi(path);
        QString name;
        if (fi.isSymLink() && !fi.isDir()) {
            name = fi.canonicalFilePath(); // empty for a broken link
        } else if (fi.exists()) {
            name = fi.absoluteFilePath();
        }
        if (!name.isEmpty() && !files.contains(name))
            files.append(name);
    }
    return files;
}

QWidget* TFormKTRBaseClass::ControlAt(const QPoint& FormPoint) const {
    QWidget* w = childAt(FormPoint);
    while (w && w != this && !w->isEnabled())
        w = w->parentWidget();
    return w ? w : const_cast<TFormKTRBaseClass*>(this);
}

void TFormKTRBaseClass::ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) {
    if (!FOnDragDrop || FileNames.isEmpty())
        return;
    QWidget* control = ControlAt(DropPoint);
    const QPoint p = control == this ? DropPoint : control->mapFrom(this, DropPoint);
    FOnDragDrop(control, FileNames, p.x(), p.y());
}

bool TFormKTRBaseClass::DragEnterOLE(const QStringList& Files, int KeyState, const QPoint& Point) {
    FDragOverControl = nullptr;
    FDropFiles = Files;
    DragOverMerker_grfKeyState = KeyState;
    DragOverMerker_Point = Point;
    DragOverMerker_Result = false;
    if (FDropFiles.isEmpty()) {
        WindowManagerLog(QStringLiteral("TFormKTRBaseClass.DragEnterOLE: (ShellIDList.PIDLCount = 0)"));
        return false;
    }
    FDragOverControl = ControlAt(Point);
    bool accept = false;
    if (FOnDragOver) {
        const QPoint p = FDragOverControl == this ? Point : FDragOverControl->mapFrom(this, Point);
        FOnDragOver(FDragOverControl, FDropFiles, p.x(), p.y(), TKTRDragState::dsDragEnter, accept);
    }
    DragOverMerker_Result = accept;
    return accept;
}

bool TFormKTRBaseClass::DragOverOLE(int KeyState, const QPoint& Point) {
    if (KeyState == DragOverMerker_grfKeyState && Point == DragOverMerker_Point)
        return DragOverMerker_Result;
    DragOverMerker_grfKeyState = KeyState;
    DragOverMerker_Point = Point;
    bool accept = false;
    if (!FDropFiles.isEmpty()) {
        FDragOverControl = ControlAt(Point);
        if (FOnDragOver) {
            const QPoint p = FDragOverControl == this ? Point : FDragOverControl->mapFrom(this, Point);
            FOnDragOver(FDragOverControl, FDropFiles, p.x(), p.y(), TKTRDragState::dsDragMove, accept);
        }
    }
    DragOverMerker_Result = accept;
    return accept;
}

void TFormKTRBaseClass::DragLeaveOLE() {
    if (!FDropFiles.isEmpty() && FDragOverControl && FOnDragOver) {
        bool accept = false;
        FOnDragOver(FDragOverControl, FDropFiles, 0, 0, TKTRDragState::dsDragLeave, accept);
    }
    FDropFiles.clear();
    FDragOverControl = nullptr;
}

bool TFormKTRBaseClass::DropOLE(const QPoint& Point) {
    bool done = false;
    if (FDragOverControl && !FDropFiles.isEmpty() && FOnDragDrop) {
        FOnDragDrop(FDragOverControl, FDropFiles, Point.x(), Point.y());
        done = true;
    }
    FDropFiles.clear();
    FDragOverControl = nullptr;
    return done;
}

void TFormKTRBaseClass::dragEnterEvent(QDragEnterEvent* Event) {
    const QStringList files =
        Event->mimeData() ? ResolveDroppedFiles(Event->mimeData()->urls()) : QStringList();
    FDragActive = true;
    FDragIsPlainDrop = ForceWMDropFiles.load() || !FAcceptOLEDragDrop;
    if (FDragIsPlainDrop) {
        FDropFiles = files;
        if (!files.isEmpty()) {
            Event->setDropAction(Qt::LinkAction);
            Event->accept();
        } else {
            Event->ignore();
        }
        return;
    }
    const QPoint p = Event->position().toPoint();
    if (DragEnterOLE(files, BaseFormKeyState(Event->modifiers(), Event->buttons()), p)) {
        Event->setDropAction(Qt::LinkAction);
        Event->accept();
    } else {
        // Keep receiving moves: the answer may change over another control.
        Event->setDropAction(Qt::IgnoreAction);
        Event->accept();
    }
}

void TFormKTRBaseClass::dragMoveEvent(QDragMoveEvent* Event) {
    if (FDragIsPlainDrop) {
        Event->setAccepted(!FDropFiles.isEmpty());
        return;
    }
    if (DragOverOLE(BaseFormKeyState(Event->modifiers(), Event->buttons()), Event->position().toPoint())) {
        Event->setDropAction(Qt::LinkAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TFormKTRBaseClass::dragLeaveEvent(QDragLeaveEvent* Event) {
    Q_UNUSED(Event);
    FDragActive = false;
    if (FDragIsPlainDrop) {
        FDropFiles.clear();
        return;
    }
    DragLeaveOLE();
}

void TFormKTRBaseClass::dropEvent(QDropEvent* Event) {
    FDragActive = false;
    const QPoint p = Event->position().toPoint();
    if (FDragIsPlainDrop) {
        const QStringList files = FDropFiles;
        FDropFiles.clear();
        ProcessDroppedFiles(files, p);
        Event->acceptProposedAction();
        return;
    }
    if (DropOLE(p)) {
        Event->setDropAction(Qt::LinkAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

TKTRFormShadowSettings TFormKTRBaseClass::ShadowSettingsInForce() const {
    return FUseLocalShadowSettings ? FLocal_Shadow_Settings : GlobalShadowSettings();
}

void TFormKTRBaseClass::SetShowWindowShadow(bool Value) {
    if (Value == FShowWindowShadow)
        return;
    FShowWindowShadow = Value;
    AdaptShadowForm();
}

void TFormKTRBaseClass::DisableShadow() {
    FDisableShadow = true;
    AdaptShadowForm();
}

void TFormKTRBaseClass::EnableShadow() {
    FDisableShadow = false;
    AdaptShadowForm();
}

void TFormKTRBaseClass::AdaptShadowForm() {
    const bool wanted = !FDisableShadow && FShowWindowShadow && !ApplicationClosing() && isVisible() &&
                        isWindow() && !parentWidget() && windowState() == Qt::WindowNoState &&
                        PlatformShowsShadowWindows();
    if (!wanted) {
        delete FFormShadow;
        FFormShadow = nullptr;
        return;
    }
    if (!FFormShadow)
        FFormShadow = new TKTRForm_Shadow(this);
    const int w = ShadowSettingsInForce().Width;
    const QRect target = frameGeometry().adjusted(-w, -w, w, w);
    if (FFormShadow->geometry() != target || !FFormShadow->ActiveSettingsUpToDate()) {
        FFormShadow->setGeometry(target);
        FFormShadow->update();
    }
    if (!FFormShadow->isVisible())
        FFormShadow->show();
    FFormShadow->lower();
}

TRect TFormKTRBaseClass::GSReadBoundsRect() {
    TRect result = mBoundsRect;
    if (!NoSizeRestoring() && !objectName().isEmpty()) {
        UiSettings().ReadRect(QString::fromLatin1(GlobalSettingsSection), objectName(), mBoundsRect);
        result = mBoundsRect;
        if (mBoundsRect.Left < mBoundsRect.Right && mBoundsRect.Top < mBoundsRect.Bottom)
            setGeometry(QRectFromBoundsRect(mBoundsRect));
    }
    mBoundsRect = BoundsRectFromQRect(geometry());
    return result;
}

void TFormKTRBaseClass::GSWriteBoundsRect() {
    mBoundsRect = BoundsRectFromQRect(geometry());
    if (!NoSizeRestoring() && !objectName().isEmpty())
        UiSettings().WriteRect(QString::fromLatin1(GlobalSettingsSection), objectName(), mBoundsRect);
}

void TFormKTRBaseClass::RestoreStoredBounds(const TMonitorList& Monitors) {
    if (NoSizeRestoring() || objectName().isEmpty())
        return;
    TRect stored = BoundsRectFromQRect(geometry());
    UiSettings().ReadRect(QString::fromLatin1(GlobalSettingsSection), objectName(), stored);
    const QRect fitted = FitStoredBounds(stored, geometry(), Monitors);
    if (fitted != geometry())
        setGeometry(fitted);
    mBoundsRect = BoundsRectFromQRect(geometry());
}

void TFormKTRBaseClass::CalcNeededSizeForControl(QWidget* CheckControl, QRect& Rect) {
    if (!CheckControl)
        return;
    int neededWidth = 0;
    int neededHeight = 0;
    std::function<void(QWidget*)> walk = [&](QWidget* Parent) {
        QList<QWidget*> children;
        if (auto* tabs = qobject_cast<QTabWidget*>(Parent)) {
            if (tabs->currentWidget())
                children.append(tabs->currentWidget());
        } else if (auto* stack = qobject_cast<QStackedWidget*>(Parent)) {
            if (stack->currentWidget())
                children.append(stack->currentWidget());
        } else {
            children = Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        }
        for (QWidget* c : children) {
            if (c->isWindow() || !c->isVisibleTo(CheckControl))
                continue;
            if (c->objectName() == QLatin1String("TFrame_CustomSubtrackValueEdit") ||
                QLatin1String(c->metaObject()->className())
                    .endsWith(QLatin1String("TFrame_CustomSubtrackValueEdit")))
                continue;
            const QPoint topLeft = c->mapTo(CheckControl, QPoint(0, 0));
            const int minH = std::max(c->minimumHeight(), 0);
            const int minW = std::max(c->minimumWidth(), 0);
            neededHeight = std::max(neededHeight, topLeft.y() + (minH > 0 ? minH : c->height()));
            if (minW > 0 && c->parentWidget() != CheckControl)
                neededWidth = std::max(neededWidth, topLeft.x() + minW);
            const bool container = qobject_cast<QTabWidget*>(c) || qobject_cast<QStackedWidget*>(c) ||
                                   qobject_cast<QGroupBox*>(c) || !c->findChildren<QWidget*>().isEmpty();
            if (container && !qobject_cast<QAbstractScrollArea*>(c))
                walk(c);
        }
    };
    walk(CheckControl);
    if (neededWidth > Rect.width())
        Rect.setWidth(neededWidth);
    if (neededHeight > Rect.height())
        Rect.setHeight(neededHeight);
}

void TFormKTRBaseClass::SortTabOrderByPosition(QWidget* Container) {
    if (!Container)
        return;
    QList<QWidget*> focusable;
    for (QWidget* w : Container->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == Container->window() &&
            !IsPartOfCompoundControl(w, Container))
            focusable.append(w);
    std::stable_sort(focusable.begin(), focusable.end(), [Container](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(Container, QPoint(0, 0));
        const QPoint pb = b->mapTo(Container, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (int i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1], focusable[i]);
}

void TFormKTRBaseClass::IdleAction(int64_t IdleTime) {
    Q_UNUSED(IdleTime);
    try {
        if (!ProgramNotReady() && FNeedsUpdateOLERegistration)
            UpdateDragDropRegistration(true);
    } catch (const std::exception& e) {
        WindowManagerLog(QStringLiteral("TFormKTRBaseClass.IdleAction exception: ") +
                         QString::fromUtf8(e.what()));
    }
}

void TFormKTRBaseClass::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
        BaseFormLastActivated = this;
    } else if (Event->type() == QEvent::WindowStateChange) {
        AdaptShadowForm();
    }
    QMainWindow::changeEvent(Event);
}

void TFormKTRBaseClass::moveEvent(QMoveEvent* Event) {
    QMainWindow::moveEvent(Event);
    if (FFormShadow)
        AdaptShadowForm();
}

void TFormKTRBaseClass::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    if (FFormShadow)
        AdaptShadowForm();
}

void TFormKTRBaseClass::KeepOnScreen() {
    if (!isWindow() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect inner = geometry();
    const QRect frame = frameGeometry();
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                          frame.bottom() - inner.bottom());
    const QRect placed = PlaceWindowOnScreen(frame, CurrentMonitors());
    if (placed != frame)
        setGeometry(placed.marginsRemoved(border));
}

void TFormKTRBaseClass::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (!Event->spontaneous() && OpensWithinScreen())
        KeepOnScreen();
    AdaptShadowForm();
}

void TFormKTRBaseClass::hideEvent(QHideEvent* Event) {
    QMainWindow::hideEvent(Event);
    AdaptShadowForm();
}

} // namespace marlith

#include "moc_Form_KTRBaseClass.cpp"
