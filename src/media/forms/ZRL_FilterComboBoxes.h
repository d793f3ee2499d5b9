#pragma once

// The element lists of the configuration frames and the configurator: each
// entry's object (the item data) is an element's index in its category, or
// -1 for entries that stand for no element.

#include "media/Global_streamingMEDIAObjectsManager.h"

#include <QComboBox>

namespace marlith {

inline void AddToComboBox(QComboBox* List, const QString& Text, int32_t Object) {
    List->addItem(Text, Object);
}

inline void AddToComboBox(QComboBox* List, const TZRL_NamedIndexList& Items) {
    for (int32_t i = 0; i < Items.Count(); ++i)
        List->addItem(Items.Name(i), Items.Index(i));
}

// The object of an entry; -1 outside the list.
inline int32_t ComboBoxObject(const QComboBox* List, int Item) {
    return Item >= 0 && Item < List->count() ? List->itemData(Item).toInt() : -1;
}

// The first entry carrying the object; -1 when none does.
inline int IndexOfComboBoxObject(const QComboBox* List, int32_t Object) {
    for (int i = 0; i < List->count(); ++i)
        if (List->itemData(i).toInt() == Object)
            return i;
    return -1;
}

// Whether the entry is an indexed name ("3.  name") of its own object.
inline bool IsIndexedEntryOfObject(const QString& Text, int32_t Object) {
    return Object >= 0 && Text.startsWith(QString::number(Object) + QStringLiteral(".  "));
}

} // namespace marlith
