#pragma once

// What a person looking at a window would see cut: a shown child reaching out
// of the parent that holds it (where that parent does not scroll it), a
// one-line label or button text wider than its room, a tab bar whose tabs do
// not fit and that has no arrows to reach the others. Each finding names the
// widget by its path of object (or class) names and says what is cut.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace marlith::test {

inline QString WidgetPath(const QWidget* W, const QWidget* Top) {
    QStringList names;
    for (const QWidget* w = W; w && w != Top; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names.join(QLatin1Char('/'));
}

// The widest line of Text in Metrics, the mnemonic marks left out.
inline int TextWidth(const QFontMetrics& Metrics, QString Text) {
    Text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : Text.split(QLatin1Char('\n')))
        widest = std::max(widest, Metrics.horizontalAdvance(line));
    return widest;
}

// A parent whose children may lie partly outside it by design: a scroll
// area's view, a page stack, a tab bar's tab buttons.
inline bool ScrollsItsChildren(const QWidget* Parent) {
    if (!Parent)
        return true;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(Parent->parentWidget()); area && area->viewport() == Parent)
        return true;
    return qobject_cast<const QStackedWidget*>(Parent) || qobject_cast<const QTabBar*>(Parent) ||
           qobject_cast<const QAbstractScrollArea*>(Parent);
}

inline QStringList ClippedWidgets(QWidget* Window) {
    QStringList found;
    for (QWidget* w : Window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(Window) || w->isWindow() || w->width() <= 0 || w->height() <= 0)
            continue;
        QWidget* parent = w->parentWidget();
        const QString path = WidgetPath(w, Window);
        // Reaching out of the parent by more than a pixel.
        if (parent && !parent->isWindow() && !ScrollsItsChildren(parent) &&
            !parent->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
            found << path + QStringLiteral(": (%1,%2 %3x%4) outside its parent's %5x%6")
                                .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                                .arg(parent->width()).arg(parent->height());
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                continue;
            const int need = TextWidth(fm, label->text());
            const int room = label->contentsRect().width() - 2 * label->margin();
            if (need > room + 1)
                found << path + QStringLiteral(": \"%1\" needs %2 px, has %3").arg(label->text()).arg(need).arg(room);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A field shows its text from the start: what is wider is cut. A
            // path may be longer than any field and scrolls in it, as in
            // every file field.
            const int need = TextWidth(fm, edit->text());
            const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
            if (!edit->text().isEmpty() && !edit->text().contains(QLatin1Char('/')) && need > room + 1 &&
                !qobject_cast<QComboBox*>(w->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                found << path + QStringLiteral(": \"%1\" needs %2 px, has %3").arg(edit->text()).arg(need).arg(room);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            // The field less the margins the text is drawn within.
            const int room =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width() -
                4;
            // The program's own text shown while nothing is chosen; a chosen
            // entry (a path, a name the operator gave) may be longer than
            // any room, as in a text field.
            const QString shown = combo->currentIndex() < 0 ? combo->placeholderText() : QString();
            const int need = TextWidth(fm, shown);
            if (!shown.isEmpty() && need > room + 1)
                found << path + QStringLiteral(": \"%1\" needs %2 px, has %3").arg(shown).arg(need).arg(room);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            if (tabs->usesScrollButtons() || tabs->elideMode() != Qt::ElideNone)
                continue;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i) && tabs->tabRect(i).right() > tabs->width())
                    found << path + QStringLiteral(": tab \"%1\" beyond the bar's %2 px without arrows")
                                        .arg(tabs->tabText(i)).arg(tabs->width());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A tool button showing its picture only keeps its caption for
            // the hint.
            auto* tool = qobject_cast<QToolButton*>(w);
            if (button->text().isEmpty() ||
                (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
                continue;
            int need = TextWidth(fm, button->text());
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                // The mark and its gap come first.
                const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
                need += w->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                nullptr, w) +
                        w->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                                      : QStyle::PM_RadioButtonLabelSpacing,
                                                nullptr, w);
            } else if (!button->icon().isNull()) {
                need += button->iconSize().width() + 2;
            }
            if (need > button->width())
                found << path + QStringLiteral(": \"%1\" needs %2 px, has %3")
                                    .arg(button->text()).arg(need).arg(button->width());
        }
    }
    return found;
}

} // namespace marlith::test
