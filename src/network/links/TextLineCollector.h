#pragma once

// Cuts the single-byte text that a peer sends into lines. A peer may split a
// line over several reads or send several lines in one read; each complete
// line is handed on alone. Text without a line end waits for the rest and is
// handed on as it stands once no more came for a short while, so peers that
// send no line end at all still work. The text waiting is limited.
//
// "No more came" is judged by the program's side of the connection, never
// by the time of the last read alone: a program busy running the lines of a
// flood reads late, and the rest of a line may have arrived long before it
// looks. So the wait counts from the moment the lines of the last read had
// run (ReadHandled), and text is due only while the connection holds no
// received byte that has not been read.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace marlith {

class TTextLineCollector {
public:
    // Text without a line end runs after this many ms of the program clock.
    static constexpr int64_t WaitForLineEndMS = 100;
    // More text waiting than this is refused.
    static constexpr int MaxCollectedBytes = 64 * 1024;

    // Adds a read at the program clock Now and appends the complete lines
    // (without line ends; empty lines left out) to Lines. False when the text
    // waiting grew beyond the limit: it is dropped and the caller should
    // close the connection.
    bool Add(const QByteArray& Data, int64_t Now, QStringList& Lines);
    // The lines of the last read have run: the wait for the rest of a line
    // counts from Now.
    void ReadHandled(int64_t Now) { FLastAdd = Now; }
    // The text waiting without line end once WaitForLineEndMS have passed
    // since the last read was handled and no received byte waits unread
    // (UnreadBytes: what the connection holds that was not read yet); false
    // (and nothing taken) otherwise.
    bool TakeDue(int64_t Now, QString& Text, int64_t UnreadBytes = 0);
    // The text waiting without line end, at once: the connection closed,
    // no rest comes. False when nothing waits.
    bool TakeRest(QString& Text);
    bool HasPending() const { return !FPending.isEmpty(); }
    void Clear() { FPending.clear(); }

    // One datagram on its own: its lines, the last one with or without line
    // end.
    static QStringList SplitDatagram(const QByteArray& Data);

private:
    QByteArray FPending;
    int64_t FLastAdd = 0;
};

} // namespace marlith
