/*
 * Splits buffered peer bytes at CR or LF and converts the pieces to text. Add, TakeDue and
 * TakeRest share one pending buffer, so a line may arrive over several reads; SplitDatagram cuts a
 * copy of its own and leaves that state alone.
 */
#include "network/links/TextLineCollector.h"

#include "network/links/Network_TextHelpers.h"

namespace marlith {

namespace linecollect {

bool IsLineEnd(char C) {
    return C == '\r' || C == '\n';
}

// Moves every complete line of Buffer to Lines; Buffer keeps the rest.
void CutLines(QByteArray& Buffer, QStringList& Lines) {
    // With "ab\r\ncd" the CR yields "ab", the LF directly behind it finds i == start and adds
    // nothing, and "cd" stays.
    qsizetype start = 0;
    for (qsizetype i = 0; i < Buffer.size(); ++i)
        if (IsLineEnd(Buffer[i])) {
            if (i > start)
                Lines.append(nethelp::AnsiToText(Buffer.constData() + start, i - start));
            start = i + 1;
        }
    Buffer.remove(0, start);
}

} // namespace linecollect

bool TTextLineCollector::Add(const QByteArray& Data, int64_t Now, QStringList& Lines) {
    FLastAdd = Now;
    FPending.append(Data);
    linecollect::CutLines(FPending, Lines);
    // Checked after cutting, so just the unfinished remainder counts: a large read made of
    // complete lines passes.
    if (FPending.size() > MaxCollectedBytes) {
        FPending.clear();
        return false;
    }
    return true;
}

bool TTextLineCollector::TakeDue(int64_t Now, QString& Text, int64_t UnreadBytes) {
    if (FPending.isEmpty() || UnreadBytes > 0 || Now - FLastAdd < WaitForLineEndMS)
        return false;
    Text = nethelp::AnsiToText(FPending);
    FPending.clear();
    return true;
}

bool TTextLineCollector::TakeRest(QString& Text) {
    if (FPending.isEmpty())
        return false;
    Text = nethelp::AnsiToText(FPending);
    FPending.clear();
    return true;
}

QStringList TTextLineCollector::SplitDatagram(const QByteArray& Data) {
    QByteArray buffer = Data;
    QStringList lines;
    linecollect::CutLines(buffer, lines);
    if (!buffer.isEmpty())
        lines.append(nethelp::AnsiToText(buffer));
    return lines;
}

} // namespace marlith
