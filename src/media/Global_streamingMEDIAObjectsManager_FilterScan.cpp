// The filter scan, the exclusions, the merits and the kept-open decoder, as
// far as the manager needs them before the filter scan with its cache files
// and crash guard takes their place: sources and splitters by element class,
// the user's unused-filter list as the only exclusion, no stored merits.

#include "media/Global_streamingMEDIAObjectsManager.h"

namespace marlith {

void TGlobal_streamingMEDIAObjectsManager::ScanDirectShowFilters(TZRL_SysDevEnum* DevEnum,
                                                                 TZRL_NamedIndexList* SourceList,
                                                                 TZRL_NamedIndexList* SplitterList, bool /*Refresh*/) {
    if (!DevEnum || !SourceList || !SplitterList)
        return;
    for (int32_t i = 0; i < DevEnum->CountFilters(); ++i) {
        const TZRL_FilterEntry* e = DevEnum->Entry(i);
        if (!e || e->Name.isEmpty() || !IsNotForbiddenFilter(e->Name, false))
            continue;
        const QStringList parts = e->Klass.split(QLatin1Char('/'));
        if (parts.contains(QLatin1String("Demuxer")) || parts.contains(QLatin1String("Parser")))
            SplitterList->Add(e->Name, i);
        if (parts.contains(QLatin1String("Source")) && !parts.contains(QLatin1String("Sink")))
            SourceList->Add(e->Name, i);
    }
}

bool TGlobal_streamingMEDIAObjectsManager::IsNotForbiddenFilter(const QString& FilterName,
                                                                bool /*CheckForNonUsableExportFilters*/) {
    std::lock_guard lock(FUnusedFiltersCS);
    return !FUnusedFilters.contains(FilterName, Qt::CaseInsensitive);
}

HRESULT TGlobal_streamingMEDIAObjectsManager::ReadFilterMerit(const QString& /*FriendlyCLSID*/, uint32_t& /*Merit*/) {
    return E_FAIL;
}

HRESULT TGlobal_streamingMEDIAObjectsManager::WriteFilterMerit(const QString& /*FriendlyCLSID*/, uint32_t /*Merit*/) {
    return E_FAIL;
}

void TGlobal_streamingMEDIAObjectsManager::KeepOpenDivX6Filter(gst::TPipeline* /*Graph*/, const QString& /*Filename*/) {
    std::lock_guard lock(FOpenedFilters_CS);
}

} // namespace marlith
