#include "ui/forms/Form_Editor.h"

#include "core/Global_StartupManager.h"
#include "ui/WindowFramework.h"

#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace marlith {

TDateiSheet::TDateiSheet(TForm_Editor* Owner)
    : QWidget(Owner ? Owner->PageControl_Dateien : nullptr), FOwner(Owner) {
    if (Owner && Owner->PopupMenu) {
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                [Owner, this](const QPoint& P) { Owner->PopupMenu->popup(mapToGlobal(P)); });
    }
}

TDateiSheet::~TDateiSheet() = default;

void TDateiSheet::SetDateiName(const QString& Value) {
    if (Value == FDateiName)
        return;
    FDateiName = Value;
    if (FOwner && FOwner->PageControl_Dateien) {
        const int index = FOwner->PageControl_Dateien->indexOf(this);
        if (index >= 0) {
            FOwner->PageControl_Dateien->setTabText(index, QFileInfo(Value).fileName());
            FOwner->PageControl_DateienChange();
        }
    }
}

void TDateiSheet::CloseQuery(QObject* Sender, bool& CanClose) {
    if (OnCloseQuery)
        OnCloseQuery(Sender, CanClose);
}

TForm_Editor::TForm_Editor(const QString& Name, QWidget* Owner, Qt::WindowFlags Flags)
    : TFormKTR(Name, Owner, Flags) {
    setWindowTitle(QStringLiteral("Editor"));
    Panel_BaseContent = new QWidget(this);
    Panel_BaseContent->setObjectName(QStringLiteral("Panel_BaseContent"));
    Panel_BaseContent->setEnabled(false); // descendants enable it
    auto* outer = new QVBoxLayout(Panel_BaseContent);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel_EditorBase = new QWidget(Panel_BaseContent);
    Panel_EditorBase->setObjectName(QStringLiteral("Panel_EditorBase"));
    auto* inner = new QVBoxLayout(Panel_EditorBase);
    inner->setContentsMargins(0, 0, 0, 0);
    PageControl_Dateien = new QTabWidget(Panel_EditorBase);
    PageControl_Dateien->setObjectName(QStringLiteral("PageControl_Dateien"));
    inner->addWidget(PageControl_Dateien);
    outer->addWidget(Panel_EditorBase);
    setCentralWidget(Panel_BaseContent);
    connect(PageControl_Dateien, &QTabWidget::currentChanged, this,
            [this](int) { PageControl_DateienChange(); });
    TitelVorspann = windowTitle();
}

TForm_Editor::~TForm_Editor() {
    FDestroying = true;
    while (PageControl_Dateien->count() > 0) {
        const int before = PageControl_Dateien->count();
        Close_ActiveSheet();
        if (PageControl_Dateien->count() == before)
            break; // a file keeps refusing: its page goes with the window
    }
}

QString TForm_Editor::TabCaptionOf(const QString& DName, const QString& Extra) {
    QString name = QFileInfo(DName).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name + QLatin1Char(' ') + Extra;
}

TDateiSheet* TForm_Editor::FindDateiSheet(const QString& DName) const {
    for (int i = PageControl_Dateien->count() - 1; i >= 0; --i)
        if (auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i)))
            if (sheet->DateiName().compare(DName, Qt::CaseInsensitive) == 0)
                return sheet;
    return nullptr;
}

bool TForm_Editor::SelectDatei(const QString& DName) {
    TDateiSheet* sheet = FindDateiSheet(DName);
    if (!sheet)
        return false;
    if (PageControl_Dateien->currentWidget() != sheet)
        PageControl_Dateien->setCurrentWidget(sheet); // runs PageControl_DateienChange
    return true;
}

int TForm_Editor::DateiSheetCount() const {
    return PageControl_Dateien->count();
}

TDateiSheet* TForm_Editor::DateiSheet(int Index) const {
    if (Index < 0 || Index >= PageControl_Dateien->count())
        return nullptr;
    return qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(Index));
}

void TForm_Editor::SortIntoPlace(TDateiSheet* Sheet) {
    int index = PageControl_Dateien->indexOf(Sheet);
    if (index < 0)
        return;
    const QString caption = PageControl_Dateien->tabText(index);
    const bool wasCurrent = PageControl_Dateien->currentWidget() == Sheet;
    QTabBar* bar = PageControl_Dateien->tabBar();
    int target = 0;
    for (int i = 0; i < PageControl_Dateien->count(); ++i) {
        if (i == index)
            continue;
        if (PageControl_Dateien->tabText(i).compare(caption, Qt::CaseInsensitive) >= 0)
            break;
        ++target;
    }
    if (target != index) {
        const QSignalBlocker block(PageControl_Dateien);
        bar->moveTab(index, target);
        if (wasCurrent)
            PageControl_Dateien->setCurrentIndex(target);
    }
}

TDateiSheet* TForm_Editor::Sheet_Open(const QString& DName) {
    if (SelectDatei(DName))
        return nullptr;
    TDateiSheet* sheet = nullptr;
    try {
        sheet = new TDateiSheet(this);
        {
            const QSignalBlocker block(PageControl_Dateien);
            PageControl_Dateien->addTab(sheet, QFileInfo(DName).fileName());
        }
        sheet->SetDateiName(DName);
        SortIntoPlace(sheet);
        PageControl_Dateien->setCurrentWidget(sheet);
        DisplayTitel(this);
        return sheet;
    } catch (...) {
        delete sheet;
        return nullptr;
    }
}

void TForm_Editor::ActivateLastVisibleTab() {
    for (int i = PageControl_Dateien->count() - 1; i >= 0; --i)
        if (PageControl_Dateien->isTabVisible(i)) {
            PageControl_Dateien->setCurrentIndex(i);
            return;
        }
}

bool TForm_Editor::CloseSheet(TDateiSheet*& Sheet) {
    if (!Sheet)
        return false;
    bool canClose = true;
    Sheet->CloseQuery(this, canClose);
    if (!canClose)
        return false;
    {
        const QSignalBlocker block(PageControl_Dateien);
        PageControl_Dateien->removeTab(PageControl_Dateien->indexOf(Sheet));
    }
    delete Sheet;
    Sheet = nullptr;
    ActivateLastVisibleTab();
    if (!ProgramNotReady() && !FDestroying)
        DisplayTitel(this);
    return true;
}

bool TForm_Editor::Sheet_Close(const QString& DName) {
    TDateiSheet* sheet = FindDateiSheet(DName);
    return CloseSheet(sheet);
}

bool TForm_Editor::Close_ActiveSheet() {
    if (PageControl_Dateien->currentIndex() < 0 && PageControl_Dateien->count() > 0)
        PageControl_Dateien->setCurrentIndex(0);
    QWidget* active = PageControl_Dateien->currentWidget();
    auto* sheet = qobject_cast<TDateiSheet*>(active);
    const bool result = sheet && CloseSheet(sheet);
    if (!result && active && !sheet && (ProgramNotReady() || FDestroying)) {
        // An additional page of a descendant goes with the window.
        PageControl_Dateien->removeTab(PageControl_Dateien->indexOf(active));
        delete active;
        ActivateLastVisibleTab();
        return false;
    }
    if (PageControl_Dateien->currentIndex() < 0)
        ActivateLastVisibleTab();
    return result;
}

bool TForm_Editor::Close_AllSheets() {
    while (PageControl_Dateien->currentWidget()) {
        if (!Close_ActiveSheet())
            return false;
    }
    return true;
}

bool TForm_Editor::Rename_Sheet(const QString& DName, const QString& NewName) {
    if (FindDateiSheet(NewName))
        return false;
    TDateiSheet* sheet = FindDateiSheet(DName);
    if (!sheet)
        return false;
    sheet->SetDateiName(NewName);
    SortIntoPlace(sheet);
    return true;
}

void TForm_Editor::DisplayTitel(QObject* Sender) {
    QString extra;
    if (OnModifyTitel)
        OnModifyTitel(Sender, extra);
    auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget());
    if (!sheet || sheet->Tag == -1) {
        PageControl_Dateien->setToolTip(QString());
        return;
    }
    PageControl_Dateien->setToolTip(QStringLiteral("Active: [") + sheet->DateiName() + QStringLiteral("] ") +
                                    extra);
    PageControl_Dateien->setTabText(PageControl_Dateien->indexOf(sheet),
                                    TabCaptionOf(sheet->DateiName(), extra));
}

void TForm_Editor::PageControl_DateienChange() {
    Verbinde();
    DisplayTitel(this);
}

void TForm_Editor::FormWillBeClosed() {
    TFormKTR::FormWillBeClosed();
    Close_AllSheets();
}

bool TForm_Editor::FormCloseQuery() {
    if (!TFormKTR::FormCloseQuery())
        return false;
    for (int i = 0; i < PageControl_Dateien->count(); ++i)
        if (TDateiSheet* sheet = DateiSheet(i)) {
            bool canClose = true;
            sheet->CloseQuery(this, canClose);
            if (!canClose)
                return false;
        }
    return true;
}

void TForm_Editor::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::RightButton && StartupFinished.load() && Panel_BaseContent->isEnabled() &&
        PopupMenu) {
        ChangeBusyCount(true);
        PopupMenu->exec(Event->globalPosition().toPoint());
        ChangeBusyCount(false);
        return;
    }
    TFormKTR::mouseReleaseEvent(Event);
}

} // namespace marlith

#include "moc_Form_Editor.cpp"
