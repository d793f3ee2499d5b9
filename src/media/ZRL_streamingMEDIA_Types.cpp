/*
 * Converts GUIDs to and from text through the core helpers, copying the QUuid fields into a TGUID
 * one by one; an all-zero GUID counts as empty.
 */
#include "media/ZRL_streamingMEDIA_Types.h"

#include "core/Globale_Definitionen_System.h"

#include <QUuid>

namespace marlith {

QString GUIDToText(const TGUID& Guid) { return GUIDToString(Guid).toUpper(); }

TGUID TextToTGUID(const QString& Text) {
    const QUuid u = TextToGUID(Text);
    TGUID g;
    g.D1 = u.data1;
    g.D2 = u.data2;
    g.D3 = u.data3;
    for (int i = 0; i < 8; ++i)
        g.D4[i] = u.data4[i];
    return g;
}

bool IsEmptyGUID(const TGUID& Guid) { return Guid == TGUID{}; }


} // namespace marlith
