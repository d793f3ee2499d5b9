/*
 * Builds two flat markup texts for browsers and tells the owner or caller when they have changed.
 * The web commands live in a map keyed by object ID behind a re-entrant lock. Additions and the
 * devices' reports go through the same update path, which compares an entry before and after and
 * raises the owner's change tag only on a difference. GetWebCommands first pulls in the devices'
 * reports, then writes out the entries that have commands. The control states keep no entries:
 * each idle pass rebuilds the text from the markers at the play position and compares it with the
 * last reported one.
 */
#include "control/KTRWeb_Managers.h"

#include "control/Control_Commands.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <exception>

namespace marlith {

namespace ktrwebmgr {

// Line breaks become blanks.
QString Cleaned(const QString& Text) { return StripLineBreaks(Text, false); }

} // namespace ktrwebmgr

QString KTRWebEscape(const QString& Text) {
    QString out = Text.toHtmlEscaped();
    // Must come after toHtmlEscaped, which escapes ampersands: done first, the entity for the
    // apostrophe would itself be escaped. Apostrophes matter here because the tags wrap their
    // values in single quotes.
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

QString TKTRWebCommand::SendString() const {
    // Without commands there is nothing to offer, and GetWebCommands drops the object from the
    // list on this empty answer.
    if (Commands.isEmpty())
        return QString();
    // Commands goes in unescaped because it is markup itself, while the other values are escaped
    // so that they cannot end their quotes.
    return QStringLiteral("<ID='") + KTRWebEscape(ID) + QStringLiteral("'>") + QStringLiteral("<MediaType='") +
           KTRWebEscape(MediaType) + QStringLiteral("'>") + Commands + QStringLiteral("<Comment_Object='") +
           KTRWebEscape(Comment_Object) + QStringLiteral("'>") + QStringLiteral("<Comment_IA='") +
           KTRWebEscape(Comment_Dataset) + QStringLiteral("'>");
}

// ---------------------------------------------------------------------------
// Web commands

TKTRWebCommands_Manager::TKTRWebCommands_Manager(TKTRWebManagersOwner* Owner) : FOwner(Owner) {}

TKTRWebCommands_Manager::~TKTRWebCommands_Manager() { ClearAllWebCommands(); }

// Taken under the list's lock because RefreshWebObjectsFromDevices calls the source while holding
// it, so the source is not exchanged in the middle of a call.
void TKTRWebCommands_Manager::SetObjectDevicesSource(TKTRWebObjectDevicesSource Source) {
    std::lock_guard guard(FAccess_CS);
    FDevices = std::move(Source);
}

int TKTRWebCommands_Manager::Count() {
    std::lock_guard guard(FAccess_CS);
    return static_cast<int>(FWebCommands.size());
}

// The caller must hold the lock. Keys compare without regard to case, so "Lamp1" and "LAMP1" reach
// one entry, whose ID keeps the spelling that came first. The pointer stays valid until the entry
// is erased.
TKTRWebCommand* TKTRWebCommands_Manager::FindOrAdd(const QString& aID) {
    auto it = FWebCommands.find(aID);
    if (it == FWebCommands.end()) {
        auto c = std::make_unique<TKTRWebCommand>();
        c->ID = ktrwebmgr::Cleaned(aID);
        it = FWebCommands.emplace(aID, std::move(c)).first;
    }
    return it->second.get();
}

// Reads C.MediaType, so a caller that changes the media type must set it before this call.
// Commands is rebuilt from aCommands each time, so the prefix never piles up over repeated
// updates. A triggered object with empty commands still gets the prefix and is therefore listed.
void TKTRWebCommands_Manager::ApplyCommands(TKTRWebCommand& C, const QString& aCommands) {
    C.Commands = ktrwebmgr::Cleaned(aCommands);
    if (C.MediaType.contains(QLatin1String("[Triggered]")))
        C.Commands = QStringLiteral("<Command Type='IA_Object_TriggerStart'></Command>") + C.Commands;
}

int TKTRWebCommands_Manager::AddOrUpdateObjectByID(const QString& aID, const QString& aMediaType,
                                                   const QString& aCommands, const QString& aComment) {
    if ((FOwner && FOwner->KTRWebClosing()) || aID.isEmpty())
        return 0;
    bool changed = false;
    {
        std::lock_guard guard(FAccess_CS);
        // Noted before FindOrAdd creates the entry: a new object whose texts are all empty would
        // equal its own copy below and pass as unchanged.
        const bool added = !FWebCommands.count(aID);
        TKTRWebCommand* c = FindOrAdd(aID);
        const TKTRWebCommand before = *c;
        c->MediaType = ktrwebmgr::Cleaned(aMediaType);
        ApplyCommands(*c, aCommands);
        c->Comment_Object = ktrwebmgr::Cleaned(aComment);
        changed = added || !c->SameAs(before);
    }
    // Browsers are sent the list again only when it changed: the send itself
    // updates every listed object, which must not count as a change.
    if (changed && FOwner)
        FOwner->KTRWebCommands_LastChangedTag_INC();
    return 0;
}

// Leaves the media type and Comment_Object as they are and writes Comment_Dataset instead. The
// stored media type still decides whether the trigger prefix is added.
int TKTRWebCommands_Manager::AddOrUpdateCommandsForObjectByID(const QString& aID, const QString& aCommands,
                                                              const QString& aComment) {
    if ((FOwner && FOwner->KTRWebClosing()) || aID.isEmpty())
        return 0;
    bool changed = false;
    {
        std::lock_guard guard(FAccess_CS);
        const bool added = !FWebCommands.count(aID);
        TKTRWebCommand* c = FindOrAdd(aID);
        const TKTRWebCommand before = *c;
        ApplyCommands(*c, aCommands);
        c->Comment_Dataset = ktrwebmgr::Cleaned(aComment);
        changed = added || !c->SameAs(before);
    }
    if (changed && FOwner)
        FOwner->KTRWebCommands_LastChangedTag_INC();
    return 0;
}

// Answers whether an entry was there but does not raise the change tag;
// RefreshWebObjectsFromDevices does that itself on true.
bool TKTRWebCommands_Manager::RemoveCommandByID(const QString& aID) {
    std::lock_guard guard(FAccess_CS);
    return FWebCommands.erase(aID) > 0;
}

void TKTRWebCommands_Manager::ClearAllWebCommands() {
    std::lock_guard guard(FAccess_CS);
    FWebCommands.clear();
}

// Holds the lock over the whole pass, and the methods called inside lock again, which needs the
// recursive mutex. The device source and the owner's change tag are also called with the lock
// held.
void TKTRWebCommands_Manager::RefreshWebObjectsFromDevices() {
    std::lock_guard guard(FAccess_CS);
    if (!FDevices)
        return;
    for (const TKTRWebObjectData& d : FDevices()) {
        if (d.ID.isEmpty())
            continue;
        if (d.InList)
            AddOrUpdateObjectByID(d.ID, d.MediaType, d.Commands, d.Comment);
        else if (RemoveCommandByID(d.ID) && FOwner)
            FOwner->KTRWebCommands_LastChangedTag_INC();
    }
}

QString TKTRWebCommands_Manager::GetWebCommands() {
    std::lock_guard guard(FAccess_CS);
    QString out = QStringLiteral("<KTRWebCommands_Dynamic>");
    try {
        RefreshWebObjectsFromDevices();
        // Counts only the objects written out: of three entries whose second has no commands, the
        // others get Nr 0 and 1.
        int n = 0;
        for (const auto& [id, c] : FWebCommands) {
            const QString s = c->SendString();
            if (s.isEmpty())
                continue;
            out += QStringLiteral("<KTRWebObject Nr='") + QString::number(n++) + QStringLiteral("'>") + s +
                   QStringLiteral("</KTRWebObject>");
        }
    } catch (const std::exception& e) {
        // The objects gathered before the exception stay in the text, and the closing tag still
        // follows.
        if (FOwner)
            FOwner->WebServerLog(QStringLiteral("TKTRWebCommands_Manager.GetWebCommands exception: ") +
                                 QString::fromUtf8(e.what()));
    }
    out += QStringLiteral("</KTRWebCommands_Dynamic>");
    return out;
}

// ---------------------------------------------------------------------------
// Web control states

TKTRWebControlStates_Manager::TKTRWebControlStates_Manager(TKTRWebManagersOwner* Owner, TGlobalMediaManager* Media)
    : FOwner(Owner), FMedia(Media) {}

// Index is the channel number. A channel without a state in the last rebuild gives an empty
// string, as does an index out of range.
QString TKTRWebControlStates_Manager::KTRWebControlStateName(int Index) const {
    if (Index < 0 || Index >= KTRWebControlStateCount())
        return QString();
    return FKTRWebControlStateName[static_cast<size_t>(Index)];
}

bool TKTRWebControlStates_Manager::Build(QString& Text) {
    TGlobalMediaManager* g = FMedia ? FMedia : GlobalMediaManager();
    if (!g || !g->MehrSpurProjekt() || g->GetIsLoading())
        return true;
    TCommandListmanager* m = g->CommandListManager();
    if (!m)
        return true;
    // The lists busy beyond the lock's wait: the states are unknown, not none.
    if (!m->Enter_CS_CommandListManager(false))
        return false;
    // Gives the lock back on every way out below, exceptions included.
    struct TLeave {
        TCommandListmanager* M;
        ~TLeave() { M->Leave_CS_CommandListManager(false); }
    } leave{m};
    TCommandList* l = m->GetCommandList(TKTRWebControlStateCommand::Class(), 0, false);
    if (!l || !l->CommandsByChannelInUse() || l->CommandCount() == 0)
        return true;
    const int32_t channels = l->CommandsByChannelChannelCount();
    // Sized before the loop so that every channel has a slot; channels skipped below keep an empty
    // name.
    FKTRWebControlStateName.assign(static_cast<size_t>(std::max(channels, 0)), QString());
    // Read once, so all channels are judged at the same position even while playback moves on.
    const int64_t play = g->GetPlayPosition();
    int k = 0;
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t i = l->IndexOfLastCommandInPosition(play, c);
        auto* s = dynamic_cast<TKTRWebControlStateCommand*>(i >= 0 ? l->GetCommandsByChannel(c, i) : nullptr);
        if (!s || s->StartZeit() > play)
            continue;
        // A marker with no colour, ID, command or comment shows nothing. Since only the channel's
        // last marker is looked at, an earlier one does not show through.
        if (s->ControlStateColor() == ControlColorNone && s->ControlStateID().isEmpty() &&
            s->ControlStateCommand().isEmpty() && s->Comment().isEmpty())
            continue;
        const QString id = KTRWebEscape(s->ControlStateID());
        const QString comment = KTRWebEscape(s->Comment());
        const QString head = QStringLiteral("<Channel='") + QString::number(c) + QStringLiteral("'>") +
                             QStringLiteral("<ID='") + id + QStringLiteral("'>") + QStringLiteral("<Color='") +
                             s->ControlStateColorHEXStr() + QStringLiteral("'>");
        FKTRWebControlStateName[static_cast<size_t>(c)] = head + QStringLiteral("\r\n") + comment;
        // k numbers the states written, not the channels: with states on channels 0 and 2 only,
        // the objects are 0 and 1 while their Channel values stay 0 and 2.
        Text += QStringLiteral("<KTRWebStateObject='") + QString::number(k++) + QStringLiteral("'>") + head +
                QStringLiteral("<Command>") + s->ControlStateCommand() + QStringLiteral("</Command>") +
                QStringLiteral("<Comment>") + comment + QStringLiteral("</Comment>") +
                QStringLiteral("</KTRWebStateObject>");
    }
    return true;
}

bool TKTRWebControlStates_Manager::IdleAction(void* /*Sender*/, int64_t /*IdleTime*/) {
    QString text = QStringLiteral("<KTRWebStateCommands_Dynamic>");
    try {
        // Unread, the text browsers have stays theirs until the next pass.
        if (!Build(text))
            return false;
    } catch (const std::exception& e) {
        if (FOwner)
            FOwner->WebServerLog(QStringLiteral("TKTRWebControlStates_Manager.IdleAction exception: ") +
                                 QString::fromUtf8(e.what()));
    }
    text += QStringLiteral("</KTRWebStateCommands_Dynamic>");
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    // Line feeds go first and carriage returns then become the break, so a CR LF pair yields one
    // break rather than two.
    text.remove(QLatin1Char('\n'));
    text.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    FKTRWebControlStates = text;
    // Compared exactly: a case-only edit is a change browsers must see.
    if (text == FKTRWebControlStates_Old)
        return false;
    FKTRWebControlStates_Old = text;
    return true;
}

} // namespace marlith
