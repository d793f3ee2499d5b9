// The head configuration a server hands its client and the client's
// fullscreen messages.

#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include "core/Global_Log.h"
#include "core/SearchPath_Manager.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace marlith {

namespace ktrnet_heads {

// Sends this unit's messages to the shared log hook under the "KTR-NET" tag.
void Log(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR-NET"), false);
}

// The name with its extension (after the last "." of the file part)
// replaced by Ext.
QString WithExtension(const QString& Name, const QString& Ext) {
    // The later separator bounds the file part, so a dot in a folder name is not taken for an
    // extension: "a.b/mask" has its dot at 1 and its separator at 3, so Ext is appended and
    // nothing is cut. With neither dot nor separator both are -1 and Ext is appended as well.
    const qsizetype sep = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return (dot > sep ? Name.left(dot) : Name) + Ext;
}

// Maps one file of a head into its local folder and searches it, once per
// name and list.
void MakeLocal(const QString& Name, const QString& Ext, QStringList& Seen, TKTRLANClientHost& Host) {
    // The head form carries bare names; rooted, the mapping puts a warp or
    // mask name into its kind's folder (and still refuses a climbing one).
    QString file = WithExtension(Name, Ext);
    if (!file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char('\\')))
        file.prepend(QLatin1Char('/'));
    file = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(file, true, true);
    // Seen holds mapped names, so two heads that share a file are matched here even when their
    // strings carried it with different extensions or case.
    if (file.isEmpty() || Seen.contains(file, Qt::CaseInsensitive))
        return; // refused (logged by the mapping) or searched already
    // Recorded before the search, which takes the name by reference and may change it; the list
    // has to keep the mapped form that later names are compared with.
    Seen << file;
    Host.SearchHeadConfigurationFile(file);
}

// Clears the re-entry guard however the evaluation ends.
class TGuard {
public:
    // Sets the flag without looking at its old value, so the caller has to test it first. A nested
    // guard would clear the flag while the outer evaluation is still running.
    explicit TGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TGuard() { FFlag = false; }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

private:
    bool& FFlag;
};

} // namespace ktrnet_heads

// Empty when the host has no modes to report, so a caller has to expect that there is nothing to
// send.
QString TKTRLANClientHost::FullscreenResolutionsText() const {
    TKTRNETFullscreenModes modes;
    if (!FullscreenModes(modes))
        return QString();
    return TKTR_LANConnectionManager::BuildFullscreenResolutionString(modes);
}

// Without a search path manager the file counts as found. MakeLocal ignores the result, so a
// missing warp or mask does not stop the configuration from being applied.
bool TKTRLANClientHost::SearchHeadConfigurationFile(QString& FileName) {
    TSearchPathManager* spm = SearchPathManager();
    return !spm || spm->SearchFile(FileName, false, false, false, true);
}

// Puts two messages into one string, each closed by its own end tag. With UsedIndex 3 and two
// modes A and B in the used format, the first reads "^DeliverFullscreenResolutions=3;A;B;" plus
// the end tag. Modes of another format are left out.
QString TKTR_LANConnectionManager::BuildFullscreenResolutionString(const TKTRNETFullscreenModes& Modes) {
    QString text = QStringLiteral("^DeliverFullscreenResolutions=") + QString::number(Modes.UsedIndex) +
                   QLatin1Char(';');
    for (const TKTRNETFullscreenModes::TMode& m : Modes.Modes)
        if (m.Format == Modes.UsedFormat)
            text += m.Description + QLatin1Char(';');
    text += KTRNETEndTag();
    text += QStringLiteral("^DeliverFullscreenRefreshrate=") + QString::number(Modes.RefreshRate) +
            KTRNETEndTag();
    return text;
}

// Writes the text that EvaluateMultiheadConfigurationString takes apart: name, head count, main
// configuration, then one section per head. The tags and their order have to stay the same in both
// methods. A null preset gives an empty string.
QString TKTR_LANConnectionManager::BuildMultiheadConfigurationString(
    const TZRL_MultiAdapterPresentationConfiguration_Preset* Preset, const TKTRLANServerCustomClientsListItem& Client) {
    if (!Preset)
        return QString();
    // Limits the client's head count to what the preset has: 6 wanted heads on a preset of 4 give
    // 4. The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered
    // bounds.
    const int n = std::clamp(Client.GetHeadsCount(), 0, std::max(0, int(Preset->AdaptersCount())));
    QString text = QStringLiteral("^SendHeadConfig=[#Name:(") + Client.GetHeadsModeDescr(false) +
                   QStringLiteral(") of ") + Preset->Name() + QStringLiteral("#NumHeads:") + QString::number(n) +
                   QLatin1Char('#') + Preset->PresetMainConfigToString();
    // Sections follow the client's own order. If its heads are 2 and 3 of the preset, they are
    // written first and second, and the reader stores them as its adapters 0 and 1.
    for (int i = 0; i < n; ++i)
        text += Preset->AdapterConfigToString(Client.GetHeadsNr(i));
    return text + QLatin1Char(']') + KTRNETEndTag();
}

// Reads the whole string into a preset of its own and touches the current one only after each head
// was readable, so a refused string leaves the running configuration as it was. True means that
// the heads, or the switch back from multihead, were applied.
bool TKTR_LANConnectionManager::EvaluateMultiheadConfigurationString(QString ParamStr2,
                                                                     bool UpdateGlobalRendererARSettings,
                                                                     bool CalledFromClient,
                                                                     TKTRLANClientHost& Host) {
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
    // The file searches further down may run events, and those can bring in another configuration.
    // Such a nested call is refused instead of starting over in the middle of this one.
    if (Host.ProgramNotRunning() || EvaluateMultiheadConfigurationString_Rekursion)
        return false;
    // Stands outside the try block, so the flag is still set while the handlers log and is cleared
    // on each way out.
    ktrnet_heads::TGuard guard(EvaluateMultiheadConfigurationString_Rekursion);
    try {
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* manager = Host.MultiheadPresetManager();
        if (ParamStr2.indexOf(QLatin1Char(']')) < 1 || !manager || !manager->CurrentPreset())
            return false;

        const QString nameTag = QStringLiteral("#Name:");
        const QString countTag = QStringLiteral("#NumHeads:");
        const qsizetype namePos = ParamStr2.indexOf(nameTag);
        const qsizetype countPos = ParamStr2.indexOf(countTag);
        // Refuses an empty name too: with "#Name:" at 1 the name starts at 7, so "#NumHeads:" has
        // to start at 8 or later.
        if (namePos < 0 || countPos < 0 || namePos + nameTag.size() >= countPos)
            return false;
        const QString name = ParamStr2.mid(namePos + nameTag.size(), countPos - namePos - nameTag.size());

        QString rest = ParamStr2.mid(countPos + countTag.size());
        const qsizetype hash = rest.indexOf(QLatin1Char('#'));
        if (hash < 1)
            return false;
        bool ok = false;
        int count = rest.left(hash).trimmed().toInt(&ok);
        if (!ok) {
            ktrnet_heads::Log(QStringLiteral("Head configuration refused: unreadable head count"));
            return false;
        }
        // A negative count is handled like 0, which switches multihead off.
        if (count < 0)
            count = 0;
        rest.remove(0, hash + 1);

        auto preset = std::make_unique<TPreset>(nullptr);
        // The mode is set before the main configuration is read into the preset.
        if (CalledFromClient)
            preset->SetKTRLANClientMode(true);
        else
            preset->SetKTRLANServerMode(true);
        if (!preset->StringToPresetMainConfig(rest))
            return false;
        // No heads means leaving multihead. The main configuration had to be readable even so, and
        // the current preset stays untouched.
        if (count == 0) {
            Host.SetMultiheadMode(false);
            return true;
        }

        // The preset gets a fixed local name; the name sent by the server is kept as its
        // description.
        preset->SetName(QStringLiteral("KTR-NET client head"));
        preset->SetDescription(QStringList{name});
        preset->SetAdaptersCount(count);
        QStringList warps;
        QStringList masks;
        for (int i = 0; i < count; ++i) {
            if (!preset->StringToAdapterConfig(i, rest))
                return false;
            const TPreset::THead head = preset->AdapterConfigCopy(i);
            if (head.WarpEnabled && !head.WarpName.isEmpty())
                ktrnet_heads::MakeLocal(head.WarpName, QStringLiteral(".KTR_Warp"), warps, Host);
            // Files are looked up just for softedge areas in use, so names left over in unused
            // areas cause no search. Softedge warps share the list with head warps; their
            // different extensions keep the entries apart.
            for (int a = 0; a < ZRL_ViewportSoftedgeAreaCount; ++a)
                if (head.ActuallyUsingSoftedgeArea[a] && head.SoftedgeMaskWarpEnabled[a] &&
                    !head.SoftedgeMaskWarpName[a].isEmpty())
                    ktrnet_heads::MakeLocal(head.SoftedgeMaskWarpName[a],
                                            QStringLiteral(".KTR_Softedge_warp"), warps, Host);
            for (int a = 0; a < ZRL_ViewportSoftedgeAreaCount; ++a)
                if (head.ActuallyUsingSoftedgeArea[a] && !head.SoftedgeMaskName[a].isEmpty())
                    ktrnet_heads::MakeLocal(head.SoftedgeMaskName[a], QStringLiteral(".KTR_Softedge_mask"),
                                            masks, Host);
        }

        // The searches may have run events: the renderer may be gone.
        manager = Host.MultiheadPresetManager();
        if (!manager || !manager->CurrentPreset())
            return false;
        manager->CurrentPreset()->SetKTRLANClientMode(true);
        manager->SetCurrentPreset(preset.get());
        // Multihead is switched on after the new preset was handed over, and left alone when it is
        // already on.
        if (!Host.MultiheadModeOn())
            Host.SetMultiheadMode(true);
        Host.SetWindowedMultihead(true);
        if (UpdateGlobalRendererARSettings)
            Host.RequestGlobalViewportUpdate();
        return true;
    } catch (const EKTRNETPathException& e) {
        ktrnet_heads::Log(QStringLiteral("EvaluateMultiheadConfigurationString error: ") + e.Message());
    } catch (const std::exception& e) {
        ktrnet_heads::Log(QStringLiteral("EvaluateMultiheadConfigurationString error: ") +
                          QString::fromUtf8(e.what()));
    }
    // Reached only after one of the handlers above has logged an exception.
    return false;
}

} // namespace marlith
