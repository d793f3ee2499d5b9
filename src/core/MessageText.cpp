#include "core/MessageText.h"

#include "core/Globale_Definitionen_Texts.h"

namespace marlith {

QString MessageEndTag() {
    return QStringLiteral(u"\u00B0||\u00B0");
}

bool ExtractMessageText(const QString& CommandStr, QString& InputStr, QString& ParamStr, bool HasEndTag) {
    if (!StartsWithKeyword(CommandStr, InputStr, true))
        return false;
    const qsizetype k = CommandStr.size();
    if (HasEndTag) {
        const QString endTag = MessageEndTag();
        const qsizetype p = InputStr.indexOf(endTag);
        // The end tag must follow the keyword; until it has arrived the
        // message waits in the buffer.
        if (p < k)
            return false;
        ParamStr = InputStr.mid(k, p - k);
        InputStr.remove(0, p + endTag.size());
        return true;
    }
    InputStr.remove(0, k);
    const qsizetype q = InputStr.indexOf(QLatin1Char('^'));
    if (q > 0) {
        ParamStr = InputStr.left(q);
        InputStr.remove(0, q);
    } else if (q == 0) {
        ParamStr.clear();
    } else {
        ParamStr = InputStr;
    }
    return true;
}

QString ExtractFieldText(QString& InputStr, const QString& Spacer, bool AllowCompleteDelete) {
    const qsizetype p = Spacer.isEmpty() ? -1 : InputStr.indexOf(Spacer);
    if (p > 0) {
        QString field = InputStr.left(p);
        InputStr.remove(0, p + Spacer.size());
        return field;
    }
    if (p == 0) {
        InputStr.remove(0, Spacer.size());
        return {};
    }
    QString field = InputStr;
    if (AllowCompleteDelete)
        InputStr.clear();
    return field;
}

} // namespace marlith
