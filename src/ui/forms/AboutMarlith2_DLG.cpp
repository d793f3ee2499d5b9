#include "ui/forms/AboutMarlith2_DLG.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "platform/os/SystemInfo.h"
#include "ui/UiSettings.h"
#include "ui/WindowFramework.h"
#include "ui/ZRLSysColorHooks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace marlith {

namespace {

TForm_AboutDialog_Marlith2::TFullScreenAtProc& AboutFullScreenAtHook()
{
    static TForm_AboutDialog_Marlith2::TFullScreenAtProc Hook;
    return Hook;
}

QLabel* MakeAboutLabel(QWidget* Parent, const QString& Name, const QRect& Rect, const QString& Caption)
{
    auto* Label = new QLabel(Caption, Parent);
    Label->setObjectName(Name);
    Label->setGeometry(Rect);
    Label->setAttribute(Qt::WA_TranslucentBackground);
    Label->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label->setStyleSheet(QStringLiteral("background: transparent; color: #e8e8e8;"));
    QFont Font = Label->font();
    Font.setPixelSize(12);
    Label->setFont(Font);
    return Label;
}

// Clicks on the web address open it; everything else of the box closes it.
class TAboutWebAddressLabel : public QLabel {
public:
    using QLabel::QLabel;
    QString Address;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        if (Event->button() == Qt::LeftButton && !Address.isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(Address));
        Event->accept();
    }
};

TAboutMarlith2Dialog* TheStartupSplash = nullptr;

void StartupSplashHint(const QString& Text)
{
    if (TheStartupSplash)
        TheStartupSplash->UpdateHintText(Text);
}

} // namespace

void TForm_AboutDialog_Marlith2::SetFullScreenAtHook(TFullScreenAtProc Proc)
{
    AboutFullScreenAtHook() = std::move(Proc);
}

TForm_AboutDialog_Marlith2::TForm_AboutDialog_Marlith2(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_AboutDialog_Marlith2"), Owner,
                     Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    DisableShadow();
    setWindowTitle(QStringLiteral("About"));
    setToolTip(QStringLiteral("About this software (Left-click to close) ..."));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(840, 560);
    setMouseTracking(true);
    FPicture.load(QStringLiteral(":/images/ApplicationInfo.png"));
    if (!FPicture.isNull())
        FPicture = FPicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    auto* Central = new QWidget(this);
    Central->setAttribute(Qt::WA_TranslucentBackground);
    Central->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCentralWidget(Central);
    Panel_Background = new QWidget(Central);
    Panel_Background->setObjectName(QStringLiteral("Panel_Background"));
    Panel_Background->setGeometry(101, 318, 637, 150);
    Panel_Background->setAttribute(Qt::WA_TranslucentBackground);
    Label_Version = MakeAboutLabel(Panel_Background, QStringLiteral("Label_Version"), QRect(116, 3, 400, 14),
                                   QStringLiteral("Version: 5.30"));
    Label_Compilation = MakeAboutLabel(Panel_Background, QStringLiteral("Label_Compilation"), QRect(116, 16, 400, 14),
                                       QStringLiteral("Compilation date: ") + GetCompilationDateStr());
    // As wide as the lines above it: the system's name and versions fit.
    Label_InfoText = MakeAboutLabel(Panel_Background, QStringLiteral("Label_InfoText"), QRect(116, 39, 400, 44),
                                    QString());
    Label_InfoText->setWordWrap(true);
    Label_InfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_HintText = MakeAboutLabel(Panel_Background, QStringLiteral("Label_HintText"), QRect(6, 102, 623, 23),
                                    QString());
    ShowStateTexts();

    FWebAddress = UiSettings()
                      .ReadString(QLatin1String(GlobalSettingsSection), QLatin1String(WebAddressKey), QString())
                      .trimmed();
    auto* Web = new TAboutWebAddressLabel(FWebAddress, Panel_Background);
    Web->Address = FWebAddress;
    Web->setObjectName(QStringLiteral("Label_WebAddress"));
    Web->setGeometry(126, 124, 390, 23);
    Web->setCursor(Qt::PointingHandCursor);
    Web->setToolTip(FWebAddress);
    Web->setStyleSheet(QStringLiteral("background: transparent; color: #9fc8f0;"));
    Web->setVisible(!FWebAddress.isEmpty());
    Label_WebAddress = Web;

    FTimer_FreeDLG = new QTimer(this);
    FTimer_FreeDLG->setInterval(10000);
    connect(FTimer_FreeDLG, &QTimer::timeout, this, [this] {
        // Never closes a showing window; only ends itself once it is hidden.
        FTimer_FreeDLG->setInterval(500);
        if (!isVisible())
            FTimer_FreeDLG->stop();
    });
    FTimer_FadeIn = new QTimer(this);
    FTimer_FadeIn->setInterval(1);
    FTimer_FadeIn->setSingleShot(true);
    connect(FTimer_FadeIn, &QTimer::timeout, this, [this] { FadeIn(255); });
    FFadeTimer = new QTimer(this);
    FFadeTimer->setInterval(FadeIntervalMS);
    connect(FFadeTimer, &QTimer::timeout, this, [this] {
        if (!FadeStep())
            FFadeTimer->stop();
    });
}

TForm_AboutDialog_Marlith2::~TForm_AboutDialog_Marlith2() = default;

void TForm_AboutDialog_Marlith2::ShowStateTexts()
{
    // While the program starts, both lines say so (the hint line then
    // follows the start-up's log lines); afterwards the info text names the
    // system and versions the program runs on, and the hint line is empty
    // until a hint is given.
    const QString Starting = QStringLiteral("starting...");
    if (!StartupFinished.load()) {
        Label_InfoText->setText(Starting);
        if (Label_HintText->text().isEmpty())
            Label_HintText->setText(Starting);
        return;
    }
    Label_InfoText->setText(AboutSystemText());
    if (Label_HintText->text() == Starting)
        Label_HintText->clear();
}

QString TForm_AboutDialog_Marlith2::AboutSystemText()
{
    return os::OperatingSystemText() + QStringLiteral("\nQt ") + QString::fromLatin1(qVersion());
}

QString TForm_AboutDialog_Marlith2::InfoText() const
{
    return Label_InfoText->text();
}

QString TForm_AboutDialog_Marlith2::HintText() const
{
    return Label_HintText->text();
}

void TForm_AboutDialog_Marlith2::SetHintText(const QString& Text)
{
    Label_HintText->setText(Text);
}

QString TForm_AboutDialog_Marlith2::VersionText() const
{
    return Label_Version->text();
}

QString TForm_AboutDialog_Marlith2::CompilationText() const
{
    return Label_Compilation->text();
}

bool TForm_AboutDialog_Marlith2::WebAddressVisible() const
{
    return !Label_WebAddress->isHidden();
}

void TForm_AboutDialog_Marlith2::ApplyAlpha()
{
    setWindowOpacity(static_cast<qreal>(FFormAlphaValue) / 255.0);
}

void TForm_AboutDialog_Marlith2::FadeIn(int TargetAlpha)
{
    if (FFormAlphaValue > 0)
        return;
    FFadeTarget = std::clamp(TargetAlpha, 0, 255);
    FFadeDirection = +1;
    ApplyAlpha();
    if (!isVisible())
        show();
    FFadeTimer->start();
}

void TForm_AboutDialog_Marlith2::FadeOut()
{
    if (!isVisible() || FFormAlphaValue <= 0) {
        FinishFadeOut();
        return;
    }
    FFadeDirection = -1;
    FFadeTimer->start();
}

bool TForm_AboutDialog_Marlith2::FadeStep()
{
    if (FFadeDirection > 0) {
        if (FFormAlphaValue >= FFadeTarget) {
            FFadeDirection = 0;
            return false;
        }
        FFormAlphaValue = std::min(255, FFormAlphaValue + 10);
        ApplyAlpha();
        if (FFormAlphaValue >= FFadeTarget) {
            FFadeDirection = 0;
            return false;
        }
        return true;
    }
    if (FFadeDirection < 0) {
        const auto& FullScreenAt = AboutFullScreenAtHook();
        if (FFormAlphaValue > 1 && FullScreenAt && FullScreenAt(frameGeometry())) {
            // The renderer shows full screen here: no fade over its output.
            FinishFadeOut();
            return false;
        }
        if (FFormAlphaValue > 1) {
            FFormAlphaValue = std::max(0, FFormAlphaValue - 15);
            ApplyAlpha();
        }
        if (FFormAlphaValue <= 1) {
            FinishFadeOut();
            return false;
        }
        return true;
    }
    return false;
}

void TForm_AboutDialog_Marlith2::FinishFadeOut()
{
    FFadeDirection = 0;
    FFadeTimer->stop();
    SetModalResult(mrOk);
    hide();
    if (!Label_HintText->text().isEmpty()) {
        Label_HintText->clear();
        update();
    }
}

void TForm_AboutDialog_Marlith2::ExitAboutDialog()
{
    if (!StartupFinished.load() || !isVisible() || FMoveWindow || FFadeDirection < 0)
        return;
    FTimer_FreeDLG->stop();
    FTimer_FadeIn->stop();
    FadeOut();
}

bool TForm_AboutDialog_Marlith2::FormClose()
{
    ExitAboutDialog();
    return false;
}

QImage TForm_AboutDialog_Marlith2::RenderContent() const
{
    QImage Image(size(), QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!FPicture.isNull())
        Painter.drawImage(rect(), FPicture);
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!StartupFinished.load()) {
        // A thin line over the hint line while the program starts.
        const QRect Hint = Label_HintText->geometry().translated(Panel_Background->pos());
        Painter.setPen(QColor(0x10, 0x10, 0x10, 0x30));
        Painter.drawLine(Hint.left(), Hint.top() - 2, Hint.right(), Hint.top() - 2);
    }
    return Image;
}

void TForm_AboutDialog_Marlith2::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(0, 0, RenderContent());
}

void TForm_AboutDialog_Marlith2::showEvent(QShowEvent* Event)
{
    TFormKTRDialog::showEvent(Event);
    ShowStateTexts();
    if (FFadeDirection == 0 && FFormAlphaValue == 0)
        ApplyAlpha();
}

void TForm_AboutDialog_Marlith2::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        ExitAboutDialog();
        Event->accept();
        return;
    default:
        TFormKTRDialog::keyPressEvent(Event);
    }
}

void TForm_AboutDialog_Marlith2::mousePressEvent(QMouseEvent* Event)
{
    FOldMausPos = Event->globalPosition().toPoint();
    FPressed = Event->button() == Qt::LeftButton;
    FMoveWindow = false;
    Event->accept();
}

void TForm_AboutDialog_Marlith2::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->globalPosition().toPoint();
    if (FPressed && (Event->buttons() & Qt::LeftButton)) {
        const QPoint Delta = Pos - FOldMausPos;
        if (!Delta.isNull()) {
            move(pos() + Delta);
            FMoveWindow = true;
        }
    } else {
        FMoveWindow = false;
    }
    FOldMausPos = Pos;
    Event->accept();
}

void TForm_AboutDialog_Marlith2::mouseReleaseEvent(QMouseEvent* Event)
{
    const bool Click = FPressed && !FMoveWindow && Event->button() == Qt::LeftButton;
    FPressed = false;
    FMoveWindow = false;
    Event->accept();
    if (Click)
        ExitAboutDialog();
}

// ---------------------------------------------------------------------------

TAboutMarlith2Dialog::TAboutMarlith2Dialog() = default;

TAboutMarlith2Dialog::~TAboutMarlith2Dialog()
{
    // The window belongs to the application; it is deleted with the event
    // loop's next turn.
    if (FForm_Dialog) {
        FForm_Dialog->hide();
        FForm_Dialog->deleteLater();
        FForm_Dialog = nullptr;
    }
}

void TAboutMarlith2Dialog::EnsureForm()
{
    if (!FForm_Dialog)
        FForm_Dialog = new TForm_AboutDialog_Marlith2();
}

void TAboutMarlith2Dialog::NoModalShow(int Left, int Top)
{
    EnsureForm();
    QPoint Pos = FForm_Dialog->pos();
    if (Left != -1)
        Pos.setX(Left);
    if (Top != -1)
        Pos.setY(Top);
    if (Left != -1 || Top != -1)
        FForm_Dialog->move(Pos);
    if (FForm_Dialog->isVisible())
        return;
    FInitialize = true;
    FForm_Dialog->Timer_FadeIn()->stop();
    FForm_Dialog->FadeIn(255);
    FForm_Dialog->Timer_FreeDLG()->setInterval(10000);
    FForm_Dialog->Timer_FreeDLG()->start();
}

bool TAboutMarlith2Dialog::Execute()
{
    EnsureForm();
    if (QWidget* Grabber = QWidget::mouseGrabber())
        Grabber->releaseMouse();
    FForm_Dialog->Timer_FreeDLG()->stop();
    FForm_Dialog->Timer_FadeIn()->start();
    FForm_Dialog->ShowModal();
    return true;
}

void TAboutMarlith2Dialog::Close()
{
    if (FForm_Dialog)
        FForm_Dialog->ExitAboutDialog();
}

bool TAboutMarlith2Dialog::IsActuallyShowing() const
{
    return FForm_Dialog && FForm_Dialog->isVisible();
}

void TAboutMarlith2Dialog::RecreateWindow()
{
    if (!IsActuallyShowing())
        return;
    const QPoint Pos = FForm_Dialog->pos();
    const QString Hint = FForm_Dialog->HintText();
    FForm_Dialog->hide();
    FForm_Dialog->deleteLater();
    FForm_Dialog = nullptr;
    NoModalShow(Pos.x(), Pos.y());
    FForm_Dialog->SetHintText(Hint);
}

void TAboutMarlith2Dialog::UpdateHintText(const QString& HintText)
{
    if (!IsActuallyShowing())
        return;
    FForm_Dialog->SetHintText(HintText);
    FForm_Dialog->repaint();
}

bool TAboutMarlith2Dialog::Showing()
{
    return TheStartupSplash && TheStartupSplash->IsActuallyShowing();
}

TAboutMarlith2Dialog* StartupSplash()
{
    return TheStartupSplash;
}

void ShowStartupSplash()
{
    if (!TheStartupSplash) {
        TheStartupSplash = new TAboutMarlith2Dialog();
        SetSplashHintProc(&StartupSplashHint);
        SetSplashCloseProc(&CloseStartupSplashIfShowing);
    }
    if (!SilentStart.load())
        TheStartupSplash->NoModalShow(-1, -1);
}

void FreeStartupSplash()
{
    if (!TheStartupSplash)
        return;
    SetSplashHintProc(nullptr);
    SetSplashCloseProc(nullptr);
    delete TheStartupSplash;
    TheStartupSplash = nullptr;
}

void CloseStartupSplashIfShowing()
{
    if (TAboutMarlith2Dialog::Showing())
        TheStartupSplash->Close();
}

} // namespace marlith

#include "moc_AboutMarlith2_DLG.cpp"
