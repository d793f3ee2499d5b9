/*
 * Lays out the header of the control track, keeps its text buttons across sessions and refreshes
 * what it shows. The constructor creates the buttons and the comment label, and ArrangeHeaderPanel
 * places them then and again at each resize. DisplayStatus brings the current markers into the
 * channel captions and the comment into the label, then calls DisplaySettings for the enable
 * button. Whether the track is enabled is not stored here but read from and written to the control
 * manager. The down states of the text buttons are the track's own and go through WriteData and
 * LoadData.
 */
#include "control/forms/Control_SpurControl.h"

#include "control/Control_Manager.h"
#include "core/Datei_SectionItem.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QLabel>
#include <algorithm>

namespace marlith {

namespace ctltrack {

struct TButtonText {
    const char* Caption;
    const char* Hint;
    bool Down;
};

// The position in this table is the button's identity: it forms the stored key, the tag, the group
// number and the index passed to ControlTextButtonDown. Inserting or reordering entries would
// attach stored states to other buttons. Down is the state that remains when nothing has been
// stored yet.
const TButtonText Buttons[TControlSpurControl::ButtonCount] = {
    {"ID", "Show/hide command [ID]", true},
    {"C", "Show/hide command [Comment]", true},
    {">", "Show/hide command [On passing vorwards]", false},
    {"<", "Show/hide command [On passing backwards]", false},
    {"-|", "Show/hide command [On goto/jump to here]", false},
    {"|>", "Show/hide command [On start from here]", false},
    {"|-", "Show/hide command [On goto/jump from here]", false},
    {"FS", "Show/hide command [Freeze screen]", false},
    {"W", "Show/hide command [KTR Web]", false},
};

constexpr int EnableLeft = 2;
constexpr int EnableWidth = 20;
constexpr int EnableHeight = 16;

// DisplayStatus addresses the sub-tracks by number, 0 for the control markers and 1 for the web
// control-state markers, so this order and those numbers belong together.
std::vector<TCommandClass> Order() { return {TControlCommand::Class(), TKTRWebControlStateCommand::Class()}; }

// ID "12" with the comment "Intro" gives "ID[12] Intro"; an empty ID leaves the bare comment. Null
// or a command of another kind gives an empty text.
QString MarkerText(TCustomCommand* C) {
    if (auto* m = dynamic_cast<TControlCommand*>(C))
        return m->ID().isEmpty() ? m->Comment() : QStringLiteral("ID[") + m->ID() + QStringLiteral("] ") + m->Comment();
    if (auto* s = dynamic_cast<TKTRWebControlStateCommand*>(C))
        return s->ControlStateID().isEmpty()
                   ? s->Comment()
                   : QStringLiteral("ID[") + s->ControlStateID() + QStringLiteral("] ") + s->Comment();
    return QString();
}

} // namespace ctltrack

using namespace ctltrack;

// The nine buttons share the left half of the header, less the enable button, within 13 to 20
// pixels each. With the enable button at 2 and 20 wide, a header of 400 gives (200 - 2 - 20) / 9 =
// 19; a header of 200 would give 8 and is raised to 13.
int32_t ControlTrackButtonWidth(int32_t HeaderWidth, int32_t EnableLeft_, int32_t EnableWidth_) {
    const int32_t w = (HeaderWidth / 2 - EnableLeft_ - EnableWidth_) / TControlSpurControl::ButtonCount;
    return std::clamp(w, 13, 20);
}

TControlSpurControl::TControlSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TCustomSubTracksSpurControl(Timeline, SpurPanel, Order(), Order()) {
    QWidget* header = HeaderPanel();
    // The control track shows no address; its enable button takes the left.
    if (AddressField)
        AddressField->setVisible(false);
    FEnableButton = EnabledButton;
    if (FEnableButton)
        FEnableButton->setGeometry(EnableLeft, 0, EnableWidth, EnableHeight);

    FCommentField = new QLabel(header);
    FCommentField->setWordWrap(true);
    FCommentField->setAttribute(Qt::WA_TranslucentBackground);
    QFont f = FCommentField->font();
    f.setPointSize(10);
    FCommentField->setFont(f);
    FCommentField->setGeometry(0, 16, 10, 10);
    FCommentField->setToolTip(QStringLiteral("Comment at locator-position@Channel[0]"));
    FCommentField->hide();

    int left = EnableLeft + EnableWidth;
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new TZRLSpeedButtonNoSubClassing(header);
        b->SetFlat(true);
        b->SetAutoUnBorder(true);
        // A group number of its own, together with AllowAllUp, makes each button an independent
        // switch: pressing one does not release another, and it can be released again.
        b->SetGroupIndex(i + 1);
        b->SetAllowAllUp(true);
        b->setText(QString::fromLatin1(Buttons[i].Caption));
        b->setToolTip(QString::fromLatin1(Buttons[i].Hint));
        b->setContextMenuPolicy(Qt::NoContextMenu);
        // A provisional place and width; ArrangeHeaderPanel computes the real ones from the
        // header's width.
        b->setGeometry(left, 0, 10, EnableHeight);
        b->SetDown(Buttons[i].Down);
        b->setProperty("Tag", i);
        connect(b, &QAbstractButton::clicked, this, [this] { InvalidateTrack(); });
        if (SubTrackSettings()->GetSubTrackGroupPermanentlyVisibleI(i))
            b->hide();
        else
            left += b->width();
        // Hidden buttons are stored as well, because WriteData, LoadData and ArrangeHeaderPanel
        // use every slot without a null test.
        FSubtrackButton[size_t(i)] = b;
    }
    ArrangeHeaderPanel();
}

TControlSpurControl::~TControlSpurControl() = default;

// The static local runs its initialiser once, so further calls have no effect. The creator lambda
// is what lets the timeline build this track knowing just its class.
void TControlSpurControl::RegisterClass() {
    static const bool done = [] {
        RegisterControlCommandClasses();
        RegisterSpurControlClass(ControlSpurControlClass());
        RegisterSpurControlCreator(ControlSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            return static_cast<TCustomSpurControl*>(new TControlSpurControl(T, P));
        });
        return true;
    }();
    (void)done;
}

// An index outside 0 to 8 gives nullptr, which ControlTextButtonDown in turn reports as not down.
TZRLSpeedButtonNoSubClassing* TControlSpurControl::SubtrackButton(int32_t Index) const {
    return Index >= 0 && Index < ButtonCount ? FSubtrackButton[size_t(Index)] : nullptr;
}

bool TControlSpurControl::ControlTextButtonDown(int32_t Index) const {
    const auto* b = SubtrackButton(Index);
    return b && b->GetDown();
}

TControlManager* TControlSpurControl::Manager() const {
    return FControlManager ? FControlManager : GlobalControlManager();
}

int32_t TControlSpurControl::CalcSubTrackInfoSectionXPos() { return SubTrackInfoSectionXPos(); }

void TControlSpurControl::TrackResized() {
    TCustomSubTracksSpurControl::TrackResized();
    ArrangeHeaderPanel();
}

void TControlSpurControl::ArrangeHeaderPanel() {
    QWidget* header = HeaderPanel();
    if (!header || !FEnableButton)
        return;
    const int32_t wh = header->width();
    const int32_t hh = header->height();
    const int32_t eRight = FEnableButton->x() + FEnableButton->width();
    if (TZRLSpeedButtonNoSubClassing* name = TrackNameField()) {
        name->move(eRight + 1, name->y());
        name->resize(std::max(0, SubTrackInfoSectionXPos() - (eRight + 1)), name->height());
    }
    const int32_t w = ControlTrackButtonWidth(wh, FEnableButton->x(), FEnableButton->width());
    int32_t lastRight = eRight;
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = FSubtrackButton[size_t(i)];
        b->setGeometry(eRight + i * w, 0, w, FEnableButton->height());
        lastRight = b->x() + b->width();
    }
    // The info section begins at two thirds of the header, but never over the buttons. A header of
    // 400 ends its buttons at 22 + 9 * 19 = 193 and gets 267; one of 150 ends them at 22 + 9 * 13
    // = 139, beyond 100, and gets 139.
    SetSubTrackInfoSectionXPos(std::max(lastRight, wh - wh / 3));
    const int32_t h = std::min(1000, hh - 19);
    FCommentField->setGeometry(3, 19, std::max(0, SubTrackInfoSectionXPos() - 3), std::max(0, h));
    // The comment starts 19 pixels down, so a header up to 24 pixels high hides it and one of 25
    // shows it.
    FCommentField->setVisible(h > 5);
}

// The key is part of the stored project format and is spelled the same in LoadData; altering
// either one alone would lose the saved states.
void TControlSpurControl::WriteData(TSectionItemDatei& D, const QString& S) {
    TCustomSubTracksSpurControl::WriteData(D, S);
    for (int i = 0; i < ButtonCount; ++i)
        D.WriteBoolean(S, QStringLiteral("TarvelCmdText_%1").arg(i), FSubtrackButton[size_t(i)]->GetDown());
}

void TControlSpurControl::LoadData(TSectionItemDatei& D, const QString& S) {
    TCustomSubTracksSpurControl::LoadData(D, S);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = FSubtrackButton[size_t(i)];
        // The current state serves as the default, so a key that is absent leaves the button as it
        // was.
        b->SetDown(D.ReadBoolean(S, QStringLiteral("TarvelCmdText_%1").arg(i), b->GetDown()));
    }
}

// Acts on a real change alone, and without a manager does nothing.
void TControlSpurControl::Enable_Track(bool Wert) {
    TControlManager* m = Manager();
    if (m && Wert != m->Enabled()) {
        m->SetEnabled(Wert);
        DisplaySettings();
    }
}

bool TControlSpurControl::GetTrackEnabled() const {
    TControlManager* m = Manager();
    return m && m->Enabled();
}

void TControlSpurControl::DisplaySettings() {
    TCustomSubTracksSpurControl::DisplaySettings();
    const int glyph = GetTrackEnabled() ? 1 : 0;
    // FEnableGlyphShown starts at -1, which matches neither state, so the first call draws. After
    // that the picture is built again when the state flips, not at every DisplayStatus.
    if (glyph != FEnableGlyphShown) {
        FEnableGlyphShown = glyph;
        // A lit or dark square stands for the enabled and disabled glyph.
        QPixmap p(12, 12);
        p.fill(glyph ? QColor(0x20, 0xC0, 0x40) : QColor(0x60, 0x60, 0x60));
        FEnableButton->SetGlyph(p);
        FEnableButton->update();
    }
}

void TControlSpurControl::UpdateChannelCaptions(int32_t SubTrack, TCommandClass Class, int64_t Position) {
    TSubTrackSettings* s = SubTrackSettings();
    TCommandListmanager* m = CommandListManager();
    TCommandList* l = m ? m->GetCommandList(Class, Address(), false) : nullptr;
    bool changed = false;
    for (int32_t i = 0; i < s->GetSubTrackChannelCount(SubTrack); ++i) {
        QString t;
        if (l) {
            // The index counts within channel i and is therefore looked up in that same channel's
            // list, not in the whole list.
            const int32_t idx = l->IndexOfLastCommandInPosition(Position, i);
            if (TCustomCommand* c = idx >= 0 ? l->GetCommandsByChannel(i, idx) : nullptr)
                t = CRLFToBlanks(MarkerText(c));
        }
        // Channel 0 without text shows the class's command name and " [0]". Otherwise the number
        // leads: channel 2 with "ID[12] Intro" reads " - [2]: ID[12] Intro", and an empty channel
        // 2 keeps its prefix.
        const QString caption = (i > 0 || !t.isEmpty()) ? QStringLiteral(" - [%1]: ").arg(i) + t
                                                        : Class->CommandName() + QStringLiteral(" [%1]").arg(i);
        if (QString::compare(caption, s->GetSubTrackChannelCaption(SubTrack, i), Qt::CaseInsensitive) != 0) {
            s->SetSubTrackChannelCaption(SubTrack, i, caption);
            changed = true;
        }
    }
    if (changed && HeaderPanel())
        HeaderPanel()->update();
}

// The captions follow the play position, while the comment follows the timeline's locator. Without
// a media manager both use the locator.
void TControlSpurControl::DisplayStatus() {
    if (IsBusy())
        return;
    TGlobalMediaManager* g = GlobalMediaManager();
    const int64_t play = g ? g->GetPlayPosition() : FBaseMSControl->Locator();
    UpdateChannelCaptions(0, TControlCommand::Class(), play);
    UpdateChannelCaptions(1, TKTRWebControlStateCommand::Class(), play);
    if (TControlManager* m = Manager()) {
        const QString comment = m->GetCommentAtPos(FBaseMSControl->Locator());
        // The label is touched when the text differs, which spares a repaint at each status pass.
        if (FCommentField->text() != comment)
            FCommentField->setText(comment);
    }
    TCustomSubTracksSpurControl::DisplayStatus();
    DisplaySettings();
}

} // namespace marlith
