/*
 * Shows hints in two stages, driven by regular idle calls. SetHintText stores a text and marks it
 * as new; UpdateHintWindow then measures and places its first paragraph and, 2 s later, the whole
 * text. IdleAction watches the mouse: a movement puts off the second stage, or clears the hint
 * once that stage is done. Visibility is kept as a wanted and an actual flag, and the window is
 * shown or hidden only when the two differ. Direct updates pass ProgramClockMS where idle passes
 * give IdleTime, so both must run on the same millisecond clock.
 */
#include "editor/forms/tools/Form_HintText.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "ui/UiSettings.h"
#include "ui/WindowFramework.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>
#include <atomic>

namespace marlith {

namespace {

// One value for the whole program, which can be set before a hint window exists. Atomic, so a
// setter on another thread does not race with the pass that reads it.
std::atomic<uint8_t> HintWindowTransparency{255};
QString HintWindowSection() {
    return QStringLiteral("FormHintText");
}

void HintWindowLog(const QString& Text) {
    LogMessage(Text, true, QStringLiteral("KTR Hint window"), false);
}

int HintWindowLineCount(const QString& Text) {
    return Text.isEmpty() ? 0 : int(Text.count(QLatin1Char('\n'))) + 1;
}

} // namespace

void TFormHintText::SetHintTransparency(uint8_t Value) {
    HintWindowTransparency.store(Value);
}
uint8_t TFormHintText::HintTransparency() {
    return HintWindowTransparency.load();
}

TFormHintText::TFormHintText(QWidget* Owner)
    : TFormKTRBaseClass(QStringLiteral("FormHintText"), Owner,
                        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    HintWindowLog(QStringLiteral("Creating Hint window"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setBackgroundRole(QPalette::ToolTipBase);
    Memo_HintText = new QPlainTextEdit(this);
    Memo_HintText->setObjectName(QStringLiteral("Memo_HintText"));
    Memo_HintText->setReadOnly(true);
    Memo_HintText->setFrameShape(QFrame::NoFrame);
    Memo_HintText->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_HintText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo_HintText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo_HintText->setFocusPolicy(Qt::NoFocus);
    Memo_HintText->setAttribute(Qt::WA_TransparentForMouseEvents);
    Memo_HintText->setBackgroundRole(QPalette::ToolTipBase);
    Memo_HintText->setForegroundRole(QPalette::ToolTipText);
    Memo_HintText->document()->setDocumentMargin(2);
    Memo_HintText->setMinimumSize(1, 1);
    setCentralWidget(Memo_HintText);
    // The tiny minimum lets setGeometry shrink the window down to a one-line hint.
    setMinimumSize(1, 1);
    CursorPos = [] { return QCursor::pos(); };

    TUiSettingsStore& settings = UiSettings();
    TKTRFormShadowSettings shadow = Local_Shadow_Settings();
    SetShowWindowShadow(
        settings.ReadBool(HintWindowSection(), QStringLiteral("HintShadow"), ShowWindowShadow()));
    ReadShadowSettings(HintWindowSection(), QStringLiteral("Shadow_"), shadow);
    SetLocal_Shadow_Settings(shadow);
    SetUseLocalShadowSettings(true);
    HintWindowLog(QStringLiteral("Creating Hint window OK"));
}

TFormHintText::~TFormHintText() {
    WriteShadowSettings(HintWindowSection(), QStringLiteral("Shadow_"), Local_Shadow_Settings());
}

QString TFormHintText::PrepareHintText(const QString& Text, bool FirstParagraphOnly) {
    QString out;
    out.reserve(Text.size() + 8);
    int lineLength = 0;
    bool lineEmpty = true;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // CR LF counts as one line end, taken at the CR. With FirstParagraphOnly, "A", CR LF, CR
        // LF, "B" stops at the second CR because that line is still empty; the trim at the end
        // then leaves "A".
        const bool lineEnd = c == QLatin1Char('\r') ||
                             (c == QLatin1Char('\n') && (i == 0 || Text[i - 1] != QLatin1Char('\r')));
        if (lineEnd) {
            if (lineEmpty && FirstParagraphOnly)
                break; // only the first paragraph is shown first
            out += c;
            lineLength = 0;
            lineEmpty = true;
            continue;
        }
        out += c;
        if (c == QLatin1Char('\n'))
            continue; // the LF of a CR LF
        ++lineLength;
        if (c == QLatin1Char(' ')) {
            // A ". " whose space is character 60 of its line stays as it is; one whose space is
            // character 105 gets a break after it, and counting starts again. Spaces never clear
            // lineEmpty, so a line of blanks counts as empty too.
            if (i > 0 && Text[i - 1] == QLatin1Char('.') && lineLength > 100) {
                out += QStringLiteral("\r\n");
                lineLength = 0;
                lineEmpty = true;
            }
            continue;
        }
        lineEmpty = false;
    }
    while (out.endsWith(QLatin1Char('\n')) || out.endsWith(QLatin1Char('\r')))
        out.chop(1);
    return out;
}

void TFormHintText::SetHintText(const QString& aNext_HintText, bool aDirectUpdate) {
    // A repeated text is dropped, as it would otherwise restart both stages and the hide time on
    // every call. A direct update skips this check.
    if (!aDirectUpdate && (!StartupFinished.load() || aNext_HintText == Next_HintText))
        return;
    Next_HintText = aNext_HintText;
    RebuilItemsNeeded = true;
    // An empty text, or one set while the left or right mouse button is down, takes effect at
    // once; others wait for an idle pass.
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (aDirectUpdate || (buttons & (Qt::LeftButton | Qt::RightButton)) || aNext_HintText.isEmpty())
        UpdateHintWindow(ProgramClockMS(), true);
}

void TFormHintText::IdleAction(int64_t IdleTime) {
    TFormKTRBaseClass::IdleAction(IdleTime);
    try {
        FLastCursorPos = FActualCursorPos;
        FActualCursorPos = CursorPos ? CursorPos() : QCursor::pos();
        // The first pass has no earlier position. Without this the default (0, 0) would count as a
        // movement and could clear the hint.
        if (!FCursorKnown) {
            FCursorKnown = true;
            FLastCursorPos = FActualCursorPos;
        }
        if (FActualCursorPos != FLastCursorPos) {
            // A time above 0 means the whole text is still to come, so moving only restarts the 2
            // s wait. At 0 both stages are done and moving clears the hint.
            if (NextUpdateHintTextFullTime > 0)
                NextUpdateHintTextFullTime = IdleTime + 2000;
            else
                SetHintText(QString(), false);
        }
        UpdateHintWindow(IdleTime, false);
    } catch (const std::exception& e) {
        HintWindowLog(QStringLiteral("TFormHintText.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

void TFormHintText::UpdateHintWindow(int64_t IdleTime, bool DirectUpdate) {
    if (!DirectUpdate && IdleTime < NextIdleTime)
        return;
    const bool minimised = !qApp || (MainEditorWindow() && MainEditorWindow()->isMinimized());
    // RebuilItemsNeeded stays set on this path, so a text that arrived meanwhile is prepared by a
    // later pass.
    if ((!DirectUpdate && !StartupFinished.load()) || minimised) {
        WindowVisible_Soll = false;
    } else {
        // The mutex is not recursive: nothing in this block may call UpdateHintWindow again on the
        // same thread. It is released before show and hide.
        std::lock_guard guard(FPrepareLock);
        // A new text at 10000 shows its first paragraph, with the whole text due at 12000 and
        // hiding at 70000. The pass at 12000 moves hiding to 72000 and sets the full-text time to
        // 0, so no third stage follows.
        if (RebuilItemsNeeded || (NextUpdateHintTextFullTime > 0 && IdleTime >= NextUpdateHintTextFullTime)) {
            if (RebuilItemsNeeded || Next_HintText.size() > 150 || HintWindowLineCount(Next_HintText) >= 3) {
                Actual_HintText = PrepareHintText(Next_HintText, RebuilItemsNeeded);
            } else {
                Actual_HintText = Next_HintText;
            }
            Memo_HintText->setPlainText(Actual_HintText);
            Next_HideTime = IdleTime + 60000;

            const QPoint cursor = CursorPos ? CursorPos() : QCursor::pos();
            QScreen* screen = QGuiApplication::screenAt(cursor);
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
            const QFontMetrics fm(Memo_HintText->font());
            int width = 0;
            const QStringList lines = Actual_HintText.split(QLatin1Char('\n'));
            for (QString line : lines) {
                line.remove(QLatin1Char('\r'));
                if (!line.isEmpty())
                    width = std::max(width, fm.horizontalAdvance(line) + 10);
            }
            // Three lines of 15 pixels give 3 * 15 + 5 = 50, and 54 with the margin added below.
            // An empty text still splits into one line, so the size never becomes zero.
            const int height = int(lines.size()) * fm.boundingRect(QStringLiteral("|")).height() + 5;
            const QSize size(std::min(width + 4, monitor.width()), std::min(height + 4, monitor.height()));
            const QRect target(PlaceHintWindow(size, cursor, monitor), size);
            if (geometry() != target)
                setGeometry(target);
            WindowVisible_Soll = !Actual_HintText.isEmpty() || StayVisible;
            NextUpdateHintTextFullTime = RebuilItemsNeeded ? IdleTime + 2000 : 0;
            RebuilItemsNeeded = false;
        }
    }
    if (Next_HideTime > 0 && IdleTime >= Next_HideTime) {
        Next_HideTime = 0;
        WindowVisible_Soll = false;
    }
    if (WindowVisible_Soll != WindowVisible_Ist) {
        WindowVisible_Ist = WindowVisible_Soll;
        if (WindowVisible_Soll) {
            show();
            FirstHint = false;
        } else {
            hide();
        }
    }
    // Set on every pass that finds the window visible, so a changed transparency reaches a hint
    // already on screen.
    if (isVisible()) {
        // Kept above other windows by its stay-on-top flag.
        const uint8_t alpha = HintTransparency();
        setWindowOpacity(alpha < 255 ? alpha / 255.0 : 1.0);
    }
    NextIdleTime = IdleTime + 500;
}

} // namespace marlith

#include "moc_Form_HintText.cpp"
