#include "ui/forms/controls/ZRL_Components_Dialogs.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "ui/GPGraphic.h"
#include "ui/WindowFramework.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace marlith {

namespace {
// The program's modal phase around a common dialog.
struct TCommonDialogModalPhase {
    TCommonDialogModalPhase() { ModalDialogCount.fetch_add(1); }
    ~TCommonDialogModalPhase() { ModalDialogCount.fetch_sub(1); }
    TCommonDialogModalPhase(const TCommonDialogModalPhase&) = delete;
    TCommonDialogModalPhase& operator=(const TCommonDialogModalPhase&) = delete;
};
} // namespace

// ---- TZRLCommonDialog -----------------------------------------------------------

TZRLCommonDialog::TZRLCommonDialog(QObject* Owner) : QObject(Owner) {
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, [this] { KeepInFrontCheck(); });
}

TZRLCommonDialog::~TZRLCommonDialog() {
    FTimer->stop();
}

bool TZRLCommonDialog::KeepInFrontCheck() {
    // Never while the user drags inside the dialog, nor when another
    // application is in front.
    if (GetAsyncKeyStateIfAppActive(LeftMouseButtonKey()) < 0)
        return false;
    QWidget* dialog = FCapturedWindowHandle;
    if (!dialog || !ApplicationActive.load())
        return false;
    if (QApplication::activeWindow() == dialog)
        return false;
    dialog->raise();
    dialog->activateWindow();
    return true;
}

bool TZRLCommonDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(Watched);
        if (Event->type() == QEvent::Show) {
            // The dialog is up: watch it.
            FCapturedWindowHandle = w;
            FTimer->start();
        } else if (Event->type() == QEvent::Hide || Event->type() == QEvent::Destroy) {
            FTimer->stop();
            FCapturedWindowHandle = nullptr;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

bool TZRLCommonDialog::RunModal(QWidget* Dialog, QWidget* ParentWindow) {
    const TCommonDialogModalPhase phase;
    auto* dialog = qobject_cast<QDialog*>(Dialog);
    if (!dialog)
        return false;
    // Work nobody at the screen asked for never waits for a choice here.
    if (const QString cause = UnattendedQuestionsCause(); !cause.isEmpty()) {
        GlobalLog(QStringLiteral("Dialog [") + dialog->windowTitle() + QStringLiteral("] not shown (") + cause +
                  QStringLiteral(")"));
        return false;
    }
    // Above the program's stay-on-top windows: the dialog stays on top
    // itself and belongs to the given window.
    Qt::WindowFlags flags = dialog->windowFlags() | Qt::WindowStaysOnTopHint;
    if (ParentWindow)
        dialog->setParent(ParentWindow, flags);
    else
        dialog->setWindowFlags(flags);
    dialog->installEventFilter(this);
    const int result = dialog->exec();
    FTimer->stop();
    FCapturedWindowHandle = nullptr;
    return result == QDialog::Accepted;
}

// ---- TZRLFileDialog -------------------------------------------------------------

TZRLFileDialog::TZRLFileDialog(QObject* Owner) : TZRLCommonDialog(Owner) {}

TZRLFileDialog::~TZRLFileDialog() {
    delete FDialog.data();
}

QStringList TZRLFileDialog::NameFiltersOf(const QString& Filter) {
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that names its patterns already keeps only its text.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        result << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

QString TZRLFileDialog::StartDirectory() const {
    if (!InitialDir.isEmpty())
        return InitialDir;
    return StartsInCurrentFolder() ? QDir::currentPath() : QString();
}

bool TZRLFileDialog::Execute(QWidget* ParentWindow) {
    // A preselected file opens the dialog in its folder.
    const QFileInfo file(FileName);
    InitialDir = FileName.contains(QLatin1Char('/')) ? file.path() : QString();
    delete FDialog.data();
    auto* dialog = new QFileDialog(nullptr, Title, StartDirectory());
    FDialog = dialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(IsSaveDialog()     ? QFileDialog::AnyFile
                        : AllowMultiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    if (!DefaultExt.isEmpty())
        dialog->setDefaultSuffix(DefaultExt);
    const QStringList filters = NameFiltersOf(Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size())
            dialog->selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!FileName.isEmpty())
        dialog->selectFile(file.fileName());
    PrepareDialog(dialog);
    const bool ok = RunModal(dialog, ParentWindow);
    if (ok) {
        Files = dialog->selectedFiles();
        FileName = Files.isEmpty() ? QString() : Files.first();
        const qsizetype index = filters.indexOf(dialog->selectedNameFilter());
        if (index >= 0)
            FilterIndex = int(index) + 1;
    }
    FDialog = nullptr;
    dialog->deleteLater();
    return ok;
}

TZRLOpenDialog::TZRLOpenDialog(QObject* Owner) : TZRLFileDialog(Owner) {}
TZRLOpenDialog::~TZRLOpenDialog() = default;

TZRLSaveDialog::TZRLSaveDialog(QObject* Owner) : TZRLFileDialog(Owner) {}
TZRLSaveDialog::~TZRLSaveDialog() = default;

// ---- TZRLOpenPictureDialog ------------------------------------------------------

TZRLOpenPictureDialog::TZRLOpenPictureDialog(QObject* Owner)
    : TZRLFileDialog(Owner), FPreviewPicture(std::make_unique<TPicture>()) {}

TZRLOpenPictureDialog::~TZRLOpenPictureDialog() = default;

void TZRLOpenPictureDialog::PrepareDialog(QFileDialog* Dialog) {
    if (Filter.isEmpty())
        Dialog->setNameFilters(TPictureFormats::FileFilters());
    auto* preview = new QLabel(Dialog);
    preview->setObjectName(QStringLiteral("ImageCtrl"));
    preview->setFixedSize(150, 150);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (auto* grid = qobject_cast<QGridLayout*>(Dialog->layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    FPreviewImage = preview;
    connect(Dialog, &QFileDialog::currentChanged, preview,
            [this](const QString& File) { ShowPreview(File); });
}

void TZRLOpenPictureDialog::ShowPreview(const QString& File) {
    FPreviewPicture->Clear();
    QPixmap shown;
    if (QFileInfo(File).isFile() && FPreviewPicture->LoadFromFile(File) && FPreviewImage) {
        const QSize size = QSize(FPreviewPicture->Width(), FPreviewPicture->Height())
                               .scaled(FPreviewImage->contentsRect().size(), Qt::KeepAspectRatio);
        if (!size.isEmpty()) {
            shown = QPixmap(size);
            shown.fill(Qt::white);
            QPainter p(&shown);
            FPreviewPicture->Graphic()->Draw(p, QRect(QPoint(0, 0), size));
        }
    }
    if (FPreviewImage)
        FPreviewImage->setPixmap(shown);
}

bool TZRLOpenPictureDialog::Execute(QWidget* ParentWindow) {
    return TZRLFileDialog::Execute(ParentWindow);
}

bool TZRLOpenPictureDialog::Execute() {
    const TCommonDialogModalPhase phase;
    const bool ok = Execute(nullptr);
    FPreviewPicture->Clear(); // the last previewed picture is released
    return ok;
}

// ---- TZRLFontDialog -------------------------------------------------------------

TZRLFontDialog::TZRLFontDialog(QObject* Owner) : TZRLCommonDialog(Owner) {}

TZRLFontDialog::~TZRLFontDialog() {
    delete FDialog.data();
}

bool TZRLFontDialog::Execute(QWidget* ParentWindow) {
    delete FDialog.data();
    auto* dialog = new QFontDialog(Font);
    FDialog = dialog;
    dialog->setOption(QFontDialog::DontUseNativeDialog, true);
    if (!Title.isEmpty())
        dialog->setWindowTitle(Title);
    if (OnApply)
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
            QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
            connect(apply, &QPushButton::clicked, dialog, [this, dialog] {
                if (OnApply)
                    OnApply(dialog->currentFont());
            });
        }
    const bool ok = RunModal(dialog, ParentWindow);
    if (ok)
        Font = dialog->selectedFont();
    FDialog = nullptr;
    dialog->deleteLater();
    return ok;
}

} // namespace marlith

#include "moc_ZRL_Components_Dialogs.cpp"
