// Pipeline teardown and the two connection routines.

#include "media/Global_streamingMEDIAObjectsManager.h"

#include "media/ZRL_streamingMEDIA_Base.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"

#include <exception>

namespace marlith {

namespace graph_detail {

constexpr int MaxWalkSteps = 1024; // bounds every walk of a pipeline

QString ExceptionText(const std::exception& E) { return QString::fromLocal8Bit(E.what()); }

void UnlinkAllPads(const gst::TElementPtr& Element) {
    for (const gst::TPadPtr& pad : gst::ElementPads(Element))
        gst::UnlinkPad(pad);
}

bool IsPlayerSink(const gst::TElementPtr& E, const gst::TElementPtr& Video, const gst::TElementPtr& Audio) {
    return gst::SameElement(E, Video) || gst::SameElement(E, Audio);
}

// A sink that still has a parent passes through CheckAddFilterToGraph unchanged, so this works
// whether or not the teardown took it out.
void PutPlayerSinksBack(TGlobal_streamingMEDIAObjectsManager& M, gst::TPipeline* Graph,
                        TZRL_streamingMEDIA_Player_BaseClass* aPlayer) {
    if (!aPlayer || !Graph)
        return;
    M.CheckAddFilterToGraph(Graph, aPlayer->GetVideoRenderfilter(), QStringLiteral("KTR ZRL_VideoRenderer"));
    M.CheckAddFilterToGraph(Graph, aPlayer->GetAudioRenderfilter(), QStringLiteral("KTR AudioRenderer"));
}

bool IsRawCaps(const QString& Caps) {
    return Caps.startsWith(QLatin1String("video/x-raw")) || Caps.startsWith(QLatin1String("audio/x-raw"));
}

} // namespace graph_detail

using namespace graph_detail;

HRESULT TGlobal_streamingMEDIAObjectsManager::CheckAddFilterToGraph(gst::TPipeline* aGraph,
                                                                    const gst::TElementPtr& aFilter,
                                                                    const QString& aFilterNameDescr) {
    if (!aGraph || !aFilter)
        return E_NOINTERFACE;
    if (gst::ElementParent(aFilter))
        return S_OK;
    // The name is set before adding because GStreamer does not rename an object that has a parent.
    aFilter->SetName(aFilterNameDescr);
    return aGraph->AddElement(aFilter) ? S_OK : E_FAIL;
}

// Links are cut first, then elements are taken out one at a time. The player's sinks lose their
// links but are skipped by the removal loop. An exception in either phase is logged and the walk
// goes on with the next element.
void TGlobal_streamingMEDIAObjectsManager::DisconnectAndRemoveAllFiltersFromGraph(
    gst::TPipeline* Graph, TZRL_streamingMEDIA_Player_BaseClass* aPlayer) {
    if (!Graph || !Graph->IsValid())
        return;
    for (const gst::TElementPtr& e : Graph->Elements()) {
        try {
            UnlinkAllPads(e);
        } catch (const std::exception& ex) {
            StreamingMediaBaseLog(QStringLiteral("Graph.Disconnect Exception: ") + ExceptionText(ex));
        }
    }
    const gst::TElementPtr video = aPlayer ? aPlayer->GetVideoRenderfilter() : nullptr;
    const gst::TElementPtr audio = aPlayer ? aPlayer->GetAudioRenderfilter() : nullptr;
    // Every removal starts the walk again; a pass without one ends it.
    for (int step = 0; step < MaxWalkSteps; ++step) {
        bool removed = false;
        // With a source, a player sink and a decoder, pass 1 removes the source, pass 2 skips the
        // sink and removes the decoder, and pass 3 removes nothing and ends the loop. A pass
        // removes at most one element, so MaxWalkSteps also caps the number of removals.
        for (const gst::TElementPtr& e : Graph->Elements()) {
            if (IsPlayerSink(e, video, audio))
                continue;
            try {
                if (Graph->RemoveElement(e)) {
                    removed = true;
                    break;
                }
                // After a refusal the pass pauses and moves on; the refused element gets another
                // try only if a later one in this pass can be removed.
                FEnvironment->SleepMS(100);
            } catch (const std::exception& ex) {
                StreamingMediaBaseLog(QStringLiteral("Graph.RemoveFilter Exception: ") + ExceptionText(ex));
            }
        }
        if (!removed)
            break;
    }
    PutPlayerSinksBack(*this, Graph, aPlayer);
}

// Tears down what is connected to StartFilter in both directions, since the walk follows input and
// output pads alike. Player sinks it reaches are removed with the rest and added to the player's
// graph at the end.
void TGlobal_streamingMEDIAObjectsManager::DisconnectAndRemoveAllFiltersFromFilter(
    const gst::TElementPtr& StartFilter, TZRL_streamingMEDIA_Player_BaseClass* aPlayer) {
    if (!StartFilter || !gst::ElementParent(StartFilter))
        return;
    std::vector<gst::TElementPtr> pending{StartFilter};
    for (int step = 0; step < MaxWalkSteps && !pending.empty(); ++step) {
        gst::TElementPtr f = pending.back();
        pending.pop_back();
        // An element reached over two links can be pending twice; its second turn finds no parent
        // and is skipped.
        if (!gst::ElementParent(f))
            continue;
        try {
            for (const gst::TPadPtr& pad : gst::ElementPads(f)) {
                // The peer has to be read before the unlink, which cuts the route to the
                // neighbour.
                gst::TPadPtr peer = gst::PadPeer(pad);
                if (!peer)
                    continue;
                gst::UnlinkPad(pad);
                if (gst::TElementPtr other = gst::PadElement(peer))
                    pending.push_back(other);
            }
        } catch (...) {
        }
        gst::RemoveElementFromParent(f);
    }
    if (aPlayer)
        PutPlayerSinksBack(*this, aPlayer->GetGraph(), aPlayer);
}

// ---------------------------------------------------------------------------
// Connection routines

HRESULT IntelligentConnect(gst::TPipeline* Graph, const gst::TPadPtr& Source, const gst::TPadPtr& Sink) {
    if (!Graph || !Source || !Sink)
        return E_POINTER;
    // A direct link comes first. Failing that, one helper element goes in between, chosen by the
    // first caps structure of Source: videoconvert for raw video, audioconvert for raw sound,
    // decodebin for the rest, including a pad that reports no caps.
    if (gst::LinkPads(Source, Sink, true))
        return S_OK;
    const QStringList caps = gst::PadQueryCapsStructures(Source);
    const QString first = caps.isEmpty() ? QString() : caps.first();
    QString via = QStringLiteral("decodebin");
    if (IsRawCaps(first)) {
        via = first.startsWith(QLatin1String("video/")) ? QStringLiteral("videoconvert") : QStringLiteral("audioconvert");
    } else {
        // A decoding bin gives decoded media of the stream's own kind only:
        // an input that takes none (another decoder, or a sink of the other
        // kind, as sound never becomes pictures) cannot be reached through
        // it, and the link would only fail later, when data flows and a
        // sink that waits for it never prerolls.
        QString decoded = first.section(QLatin1Char('/'), 0, 0);
        // Still pictures decode to raw video, so "image/jpeg" is matched against "video/" inputs.
        // A type such as "application/ogg" names neither kind, and then a raw input of either kind
        // will do.
        if (decoded == QLatin1String("image"))
            decoded = QStringLiteral("video");
        const bool knownKind = decoded == QLatin1String("audio") || decoded == QLatin1String("video");
        const QStringList takes = gst::PadQueryCapsStructures(Sink);
        bool raw = takes.isEmpty(); // takes anything
        for (const QString& c : takes)
            raw = raw || (IsRawCaps(c) && (!knownKind || c.startsWith(decoded + QLatin1Char('/'))));
        if (!raw)
            return E_FAIL;
    }
    return gst::ConnectThroughElement(*Graph, Source, Sink, via) ? S_OK : E_FAIL;
}

// S_OK means that DestFilter was linked or already sat further down the chain. S_FALSE, a success
// code in COM terms, covers a missing argument or no usable input, so callers have to compare with
// S_OK.
HRESULT DS_ConnectPinToFilter(gst::TPipeline* Graph, const gst::TPadPtr& OutPin, const gst::TElementPtr& DestFilter,
                              bool Direct, bool RemoveOthers) {
    if (!Graph || !OutPin || !DestFilter)
        return S_FALSE;
    HRESULT result = S_FALSE;
    gst::TPadPtr current = OutPin;
    if (gst::TPadPtr connected = gst::PadPeer(OutPin)) {
        if (RemoveOthers) {
            gst::TElementPtr other = gst::PadElement(connected);
            if (!gst::SameElement(other, DestFilter))
                Graph->RemoveElement(other);
            gst::UnlinkPad(OutPin);
        } else {
            // Follow the chain downstream; DestFilter on it: nothing to do.
            gst::TElementPtr f = gst::PadElement(connected);
            for (int step = 0; f && step < MaxWalkSteps; ++step) {
                if (gst::SameElement(f, DestFilter))
                    return S_OK;
                gst::TElementPtr next;
                for (const gst::TPadPtr& pad : gst::ElementPads(f)) {
                    if (!pad->IsSource())
                        continue;
                    // The walk follows the first linked source pad of f; if none is linked, the
                    // last one listed stays in current as the place to append.
                    current = pad;
                    if (gst::TPadPtr peer = gst::PadPeer(pad)) {
                        next = gst::PadElement(peer);
                        break;
                    }
                }
                // A null next ends the walk. If f had no source pad, current is still the linked
                // pad before it: for OutPin to queue to sink it is the queue's output, which is
                // taken, so the check below returns E_FAIL.
                f = next;
            }
            // The end of the chain: DestFilter is appended there.
            if (gst::PadPeer(current))
                return E_FAIL;
        }
    }
    for (const gst::TPadPtr& in : gst::ElementPads(DestFilter)) {
        if (result == S_OK)
            break;
        if (in->IsSource())
            continue;
        if (gst::TPadPtr peer = gst::PadPeer(in)) {
            if (peer->Native() != current->Native())
                continue;
            if (!gst::UnlinkPad(in))
                continue;
        }
        // When the attempt throws, result keeps its earlier value, S_FALSE or the previous input's
        // E_FAIL, and the next input is tried.
        try {
            result = Direct ? (gst::LinkPads(current, in, true) ? S_OK : E_FAIL) : IntelligentConnect(Graph, current, in);
        } catch (...) {
            if (result == S_OK)
                result = E_FAIL;
        }
    }
    return result;
}

// Matches one caps structure of an input at a time with a free output. The first pair with both
// ends free is the only one attempted, and its outcome is returned. Graph is used only when Direct
// is false.
HRESULT DS_ConnectFilters(gst::TPipeline* Graph, const gst::TElementPtr& UpFilter, const gst::TElementPtr& DownFilter,
                          bool Direct) {
    if (!UpFilter || !DownFilter)
        return S_FALSE;
    HRESULT result = E_FAIL;
    int32_t startPin = 0, typeIndex = 0;
    bool exhausted = false;
    const std::vector<gst::TPadPtr> downPads = gst::ElementPads(DownFilter);
    const int32_t last = int32_t(downPads.size()) - 1;
    for (int pass = 0; pass < MaxWalkSteps; ++pass) {
        QString type;
        gst::TPadPtr in;
        for (int32_t j = startPin; j <= last; ++j) {
            if (exhausted) {
                startPin = j + 1;
                typeIndex = 0;
            }
            if (downPads[size_t(j)]->IsSource())
                continue;
            in = downPads[size_t(j)];
            const QStringList types = gst::PadQueryCapsStructures(in);
            if (typeIndex < types.size()) {
                type = types[typeIndex];
                // For a single input that lists two structures and finds no free output, pass 0
                // tries the first and pass 1 the second; exhausted is then true and, with startPin
                // and last both 0, lastRound ends the search.
                ++typeIndex;
            } else {
                typeIndex = 0;
            }
            exhausted = typeIndex >= types.size();
            break;
        }
        const bool lastRound = exhausted && startPin >= last;
        if (!in)
            break;
        gst::TPadPtr out;
        // An empty type comes from an input that lists no caps; it accepts the first free output.
        for (const gst::TPadPtr& p : gst::ElementPads(UpFilter))
            if (p->IsSource() && !gst::PadPeer(p) && (type.isEmpty() || gst::PadCanProduce(p, type))) {
                out = p;
                break;
            }
        if (!out) {
            if (lastRound)
                break;
            continue;
        }
        if (!gst::PadPeer(in)) {
            // Set before the attempt, so a throw while linking returns S_FALSE, while a search
            // without a match returns E_FAIL.
            result = S_FALSE;
            try {
                result = Direct ? (gst::LinkPads(out, in, true) ? S_OK : E_FAIL) : IntelligentConnect(Graph, out, in);
            } catch (...) {
                if (result == S_OK)
                    result = E_FAIL;
            }
            break;
        }
        if (lastRound)
            break;
    }
    return result;
}

} // namespace marlith
