/*
 * Turns a remote-control text into one projector command plus the projector numbers it is meant
 * for, then resolves those numbers against the connection states. PJLinkRouteRemoteText runs
 * first; its Targets go to PJLinkDeliveryOrder, where an empty list or a lone -1 selects every
 * connected projector. Neither function sends anything or keeps state between calls.
 */
#include "network/links/KTR_PJLinkRouting.h"

#include "core/Globale_Definitionen_Texts.h"

namespace marlith {

namespace {

struct TPJLinkRemoteRow {
    const char* Name;
    const char* Command;
    bool TakesInput;
};

// The AV rows stand before the A rows because the search takes the first match and
// ".PJLINK_MUTE_A" is also the start of ".PJLINK_MUTE_AV".
const TPJLinkRemoteRow PJLinkRemoteRows[] = {
    {".PJLINK_POWER_ON", "%1POWR 1", false},
    {".PJLINK_POWER_OFF", "%1POWR 0", false},
    {".PJLINK_INPUT_RGB=", "%1INPT 1", true},
    {".PJLINK_INPUT_VIDEO=", "%1INPT 2", true},
    {".PJLINK_INPUT_DIGITAL=", "%1INPT 3", true},
    {".PJLINK_INPUT_STORAGE=", "%1INPT 4", true},
    {".PJLINK_INPUT_NETWORK=", "%1INPT 5", true},
    {".PJLINK_MUTE_AV", "%1AVMT 31", false},
    {".PJLINK_MUTE_V", "%1AVMT 11", false},
    {".PJLINK_MUTE_A", "%1AVMT 21", false},
    {".PJLINK_UNMUTE_AV", "%1AVMT 30", false},
    {".PJLINK_UNMUTE_V", "%1AVMT 10", false},
    {".PJLINK_UNMUTE_A", "%1AVMT 20", false},
};

} // namespace

TPJLinkRoutedCommand PJLinkRouteRemoteText(const QString& Data)
{
    TPJLinkRoutedCommand Result;
    if (Data.isEmpty())
        return Result;
    QString Text = Data;
    const qsizetype Open = Text.indexOf(QLatin1Char('['));
    const qsizetype Close = Text.indexOf(QLatin1Char(']'));
    if (Open >= 0 && Close >= 0 && Open < Close) {
        const QString List = Text.mid(Open + 1, Close - Open - 1);
        Text.remove(Open, Close - Open + 1);
        QString Digits;
        auto Flush = [&] {
            if (!Digits.isEmpty()) {
                bool Ok = false;
                const int N = Digits.toInt(&Ok);
                Result.Targets << (Ok ? N : -1);
                Digits.clear();
            }
        };
        // Any non-digit ends a number, so "[1,3]" and "[1 3]" both give 1 and 3.
        for (QChar C : List) {
            if (C >= QLatin1Char('0') && C <= QLatin1Char('9'))
                Digits += C;
            else
                Flush();
        }
        // The last number has no separator after it inside the brackets.
        Flush();
        if (Result.Targets.isEmpty())
            Result.Targets << -1;
    }
    // Text that matches no row goes out as it stands, which lets raw commands through.
    QString Command = Text;
    for (const TPJLinkRemoteRow& Row : PJLinkRemoteRows) {
        const QString Name = QLatin1String(Row.Name);
        if (!Text.startsWith(Name))
            continue;
        if (Row.TakesInput) {
            if (Text.size() <= Name.size())
                continue;
            // Just one character after the "=" is used: ".PJLINK_INPUT_RGB=2" becomes "%1INPT 12".
            Command = QLatin1String(Row.Command) + Text.at(Name.size());
            break;
        }
        if (Text.size() == Name.size() || StartsWithKeyword(Name, Text, true)) {
            Command = QLatin1String(Row.Command);
            break;
        }
    }
    if (!Command.endsWith(QLatin1Char('\r')))
        Command += QLatin1Char('\r');
    Result.Text = Command;
    return Result;
}

QList<int> PJLinkDeliveryOrder(const QList<int>& Targets, const std::vector<bool>& Connected)
{
    QList<int> Order;
    const int Count = static_cast<int>(Connected.size());
    if (Targets.isEmpty() || (Targets.size() == 1 && Targets.front() < 0)) {
        for (int i = 0; i < Count; ++i)
            if (Connected[static_cast<size_t>(i)])
                Order << i;
        return Order;
    }
    // Keeps the order and any duplicates of Targets; numbers count from 0, and those out of range
    // or not connected are dropped.
    for (int N : Targets)
        if (N >= 0 && N < Count && Connected[static_cast<size_t>(N)])
            Order << N;
    return Order;
}

} // namespace marlith
