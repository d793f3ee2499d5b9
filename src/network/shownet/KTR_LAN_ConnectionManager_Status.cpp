// The fullscreen-resolution list and the device-status text of the show
// network.

#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include "core/Global_Log.h"
#include "network/shownet/KTR_LAN_ClientHost.h"

#include <exception>

namespace marlith {

namespace ktrnet_status {

// The leading decimal index of a mode description ("3: 1920x1080"), -1
// without one.
int LeadingIndex(const QString& Item) {
    // Leading white space is skipped, so " 3: 1920x1080" gives 3, while "1920x1080" gives 1920
    // because nothing asks for a colon. Digits too large for an int make toInt fail and give -1.
    qsizetype i = 0;
    while (i < Item.size() && Item.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    while (i < Item.size() && Item.at(i).isDigit())
        ++i;
    if (i == start)
        return -1;
    bool ok = false;
    const int v = Item.mid(start, i - start).toInt(&ok);
    return ok ? v : -1;
}

} // namespace ktrnet_status

void TKTR_LANConnectionManager::EvaluateFullscreenResolutionString(QString ParamStr2, QStringList& Items,
                                                                   int& ItemIndex) {
    Items.clear();
    ItemIndex = -1;
    bool ok = false;
    // The first field is the announced mode number. When it is no number, the caller gets an empty
    // list and the index -1.
    const int announced = ExtractToNextSpacer(ParamStr2).trimmed().toInt(&ok);
    if (!ok)
        return;
    while (!ParamStr2.isEmpty()) {
        // Whether a separator is left has to be asked before the next call takes the item and its
        // separator out of the text.
        const bool last = !ParamStr2.contains(QLatin1Char(';'));
        const QString item = ExtractToNextSpacer_A(ParamStr2, true);
        if (item.isEmpty())
            break;
        Items << item;
        if (last)
            break;
    }
    // The announced number is looked up among the numbers written in the items, not used as a
    // position: "2;1: a;2: b" gives ItemIndex 1.
    for (int i = 0; i < Items.size(); ++i)
        if (ktrnet_status::LeadingIndex(Items.at(i)) == announced) {
            ItemIndex = i;
            break;
        }
}

void TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(QString ParamStr2, TKTRLANClientHost& Host) {
    try {
        for (int field = 0; field < KTRNETDeviceStatusFieldCount && !ParamStr2.isEmpty(); ++field) {
            const QString text = ExtractToNextSpacer_A(ParamStr2, true).trimmed();
            bool ok = false;
            const int v = text.toInt(&ok);
            // The continue still advances the field counter, so an unreadable value skips its own
            // device and the values after it keep their places.
            if (!ok || (v != 0 && v != -1 && v != 1))
                continue; // keeps the current state
            Host.SetDeviceStatusField(field, v != 0);
        }
    } catch (const std::exception& e) {
        CallLogHook(QStringLiteral("EvaluateSendDevicesONOFFStatusString error: ") + QString::fromUtf8(e.what()), true,
                    QStringLiteral("KTR-NET"), false);
    }
}

QString TKTR_LANConnectionManager::BuildDevicesONOFFStatusFields(const std::function<bool(int Field)>& Field) {
    QString text;
    text.reserve(KTRNETDeviceStatusFieldCount * 3);
    // An empty function counts as off for all fields. The longest entry, "-1;", has three
    // characters, which is what the reserve above counts on.
    for (int field = 0; field < KTRNETDeviceStatusFieldCount; ++field)
        text += (Field && Field(field) ? QStringLiteral("-1;") : QStringLiteral("0;"));
    return text;
}

QString TKTR_LANConnectionManager::BuildSendDevicesONOFFStatusString(const std::function<bool(int Field)>& Field) {
    return QStringLiteral("^DeliverDeviceEnabledStatus=") + BuildDevicesONOFFStatusFields(Field) + KTRNETEndTag();
}

} // namespace marlith
