#pragma once

// What a person looking at a window would see cut: a shown child reaching out
// of the parent that holds it (where that parent does not scroll it), a
// field, box or button lower than its text needs, a scroll area's content
// larger than its view in a direction it does not scroll, a one-line label, field or
// button text (or a field's hint) wider than its room, a tab bar whose tabs
// do not fit and that has no arrows to reach the others. Each finding names the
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
#include <QScrollArea>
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
// area's view, a page stack, a tab bar's tab buttons, the timeline, which
// scrolls its panel of tracks itself.
inline bool ScrollsItsChildren(const QWidget* Parent) {
    if (!Parent)
        return true;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(Parent->parentWidget()); area && area->viewport() == Parent)
        return true;
    return qobject_cast<const QStackedWidget*>(Parent) || qobject_cast<const QTabBar*>(Parent) ||
           qobject_cast<const QAbstractScrollArea*>(Parent) || Parent->inherits("marlith::TBaseCustomMehrSpurControl");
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
        // A scroll area that cannot scroll a way its content is larger than
        // its view: what lies beyond is out of reach.
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isVisibleTo(Window)) {
            const QWidget* content = area->widget();
            const QWidget* view = area->viewport();
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && content->width() > view->width() + 1)
                found << path + QStringLiteral(": content %1 px wide in a view of %2 that does not scroll sideways")
                                    .arg(content->width()).arg(view->width());
            if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && content->height() > view->height() + 1)
                found << path + QStringLiteral(": content %1 px high in a view of %2 that does not scroll")
                                    .arg(content->height()).arg(view->height());
        }
        // A field, box or button squeezed below the height its text needs:
        // its text and frame are cut at the top and bottom.
        if ((qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
             qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) &&
            !qobject_cast<QAbstractSpinBox*>(parent) && !qobject_cast<QComboBox*>(parent)) {
            const int need = w->minimumSizeHint().height();
            if (need > 0 && w->height() < need - 1)
                found << path + QStringLiteral(": %1 px high, needs %2").arg(w->height()).arg(need);
        }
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
            // An empty field shows its hint in its place.
            const QString shown = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            const int need = TextWidth(fm, shown);
            const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
            if (!shown.isEmpty() && !shown.contains(QLatin1Char('/')) && need > room + 1 &&
                !qobject_cast<QComboBox*>(w->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                found << path + QStringLiteral(": \"%1\" needs %2 px, has %3").arg(shown).arg(need).arg(room);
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
            // A push button draws its text within its frame and padding (a
            // style sheet's too).
            int room = button->width();
            if (auto* push = qobject_cast<QPushButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(push);
                option.text = push->text();
                option.icon = push->icon();
                option.iconSize = push->iconSize();
                if (push->isFlat())
                    option.features |= QStyleOptionButton::Flat;
                room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
            }
            if (need > room + 1)
                found << path + QStringLiteral(": \"%1\" needs %2 px, has %3")
                                    .arg(button->text()).arg(need).arg(room);
        }
    }
    return found;
}

} // namespace marlith::test
