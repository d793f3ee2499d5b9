/*
 * Shows one D-VEX device as a timeline track: a header with live device controls above the painted
 * lists of its commands. Operator input in the header goes through the hooks to the device, and
 * for most controls also to the other selected devices. Device state comes back the other way: the
 * hooks raise display flags, which DisplayStatus consumes to refresh the header, calling
 * DisplaySettings when the setup changed. UpdateHeaderControls must run before either fills in
 * values, because it creates and deletes the fields that fit the device class. In the track area,
 * mouse gestures edit or insert commands under the command list manager's access guards, and
 * curves can be dropped on lamp commands.
 */
#include "devices/forms/DVex_SpurControl.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "devices/forms/DVex_SelectAddressDLG.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/Curve_DragData.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/MehrSpur_Modes.h"
#include "timeline/forms/TrackDialogs.h"
#include "ui/forms/controls/SchiebeRegler_Component.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace marlith {

namespace dvextrack {

const QString CRLF = QStringLiteral("\r\n");

TDVEXDeviceHooks& Hooks() { return DVEXDeviceHooks(); }

// The pictures of the command drawing, made once.
struct TPictures {
    // Indexed directly by TDVEXPicture, so the enum's values must stay within 0 to 3.
    std::array<QImage, 4> Images;
    TPictures() {
        // Relay open: a hollow square; closed: a filled one; the RS-232 and
        // IR pictures: a small plug and a small lens.
        for (int i = 0; i < 4; ++i) {
            QImage img(i < 2 ? 10 : 16, i < 2 ? 10 : 12, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter g(&img);
            g.setPen(QColor(255, 255, 255));
            if (i == dpRelaisOpen) {
                // A one pixel pen draws one pixel beyond the given width and height, so this
                // outline covers 6 by 6 pixels, the same area as the filled square of the closed
                // relay.
                g.drawRect(2, 2, 5, 5);
            } else if (i == dpRelaisClose) {
                g.fillRect(2, 2, 6, 6, QColor(255, 255, 255));
            } else if (i == dpRS232Command) {
                g.fillRect(1, 2, 14, 8, QColor(64, 64, 160));
                g.drawRect(1, 2, 13, 7);
            } else {
                g.setBrush(QColor(160, 32, 32));
                g.drawEllipse(2, 1, 11, 9);
            }
            Images[size_t(i)] = img;
        }
    }
};

// The pictures are made on the first call and live until the program ends, so the pointers
// DVEXPicture returns stay valid.
const TPictures& Pictures() {
    static const TPictures p;
    return p;
}

bool Playing() {
    TGlobalMediaManager* g = GlobalMediaManager();
    return g && g->Status() == msPlaying;
}

// For adapters the class alone decides. For a projector the first matching state wins, from most
// to least severe, so a jammed projector that is also in standby shows the fatal error.
QString IconSuffix(TDVEXDeviceClass Class, const TDVEXDeviceState& S) {
    switch (Class) {
    case DVEXDeviceClass_0to10V_Adapter:
        return QStringLiteral("0TO10V_ADAPTER");
    case DVEXDeviceClass_Relais_Adapter:
        return QStringLiteral("RELAIS_ADAPTER");
    case DVEXDeviceClass_RS232_MIDI_Adapter:
        return QStringLiteral("RS232_ADAPTER");
    case DVEXDeviceClass_IR_Adapter:
        return QStringLiteral("IRA_ADAPTER");
    case DVEXDeviceClass_Projector:
        break;
    }
    if (S.Scan_FatalError)
        return QStringLiteral("PROJEKTOR_FATALERROR");
    if (S.Scan_DeviceOFF)
        return QStringLiteral("PROJEKTOR_OFF");
    if (S.Scan_Standby)
        return QStringLiteral("PROJEKTOR_STANDBYACTIVE");
    if (S.Scan_Lamp1Defect && S.Scan_Lamp2Defect)
        return QStringLiteral("PROJEKTOR_L12DEF");
    // At most one lamp is defect here, since both together returned above. The suffix combines
    // with the light mode: a defect lamp 1 with highlight gives PROJEKTOR_L1DEF_HIGHLIGHT.
    const QString lamp = S.Scan_Lamp1Defect ? QStringLiteral("_L1DEF") : (S.Scan_Lamp2Defect ? QStringLiteral("_L2DEF") : QString());
    if (S.Scan_HighLight)
        return QStringLiteral("PROJEKTOR") + lamp + QStringLiteral("_HIGHLIGHT");
    if (S.Scan_EconomyLight)
        return QStringLiteral("PROJEKTOR") + lamp + QStringLiteral("_ECONOMYLIGHT");
    return QStringLiteral("PROJEKTOR") + lamp;
}

// Unlike the icon, the text can report several states at once. Each entry starts with its own line
// break because the result is appended to a tooltip; with nothing to report it is empty.
QString StatusText(const TDVEXDeviceState& S) {
    QString t;
    if (S.Scan_FatalError)
        t += CRLF + QStringLiteral(" FATAL ERROR: Projector indicates JAM. Turn it off and check the tray!");
    else if (S.Scan_DeviceOFF)
        t += CRLF + QStringLiteral(" ERROR: No projector connected or connected projector is switched off.");
    if (S.Scan_Lamp1Defect && S.Scan_Lamp2Defect)
        t += CRLF + QStringLiteral(" FATAL ERROR: Both lamps are defect. Change lamps!");
    else if (S.Scan_Lamp1Defect)
        t += CRLF + QStringLiteral(" Lamp1 is defect.");
    else if (S.Scan_Lamp2Defect)
        t += CRLF + QStringLiteral(" Lamp2 is defect.");
    if (S.Scan_Standby)
        t += CRLF + QStringLiteral(" Standby-mode is on.");
    if (S.Scan_HighLight)
        t += CRLF + QStringLiteral(" HighLight is on.");
    if (S.Scan_EconomyLight)
        t += CRLF + QStringLiteral(" LowLight is active (Economy-mode).");
    return t;
}

// The undo texts of the insert modes.
struct TInsertMode {
    // One row per insert mode. Answer is the mouse mode the track enters right after the insert,
    // so the same press goes on as a drag; Cursor belongs to that drag, and Undo names the undo
    // step.
    TSBMModus Mode;
    TMehrSpurmodus Answer;
    int32_t Cursor;
    const char* Undo;
};
// Fades and flashes are dragged by end brightness and duration, shutter and standby by duration
// alone, and the other commands are moved as a whole.
const TInsertMode InsertModes[] = {
    {SBM_InsertDVEXFadeCommands, msmDCMoveEndHelligkeitAndDauer, crDVEXMoveXY,
     "D-VEX track: Created (Grouped) new fade commands"},
    {SBM_InsertDVEXFadeCommandsWithTransport, msmDCMoveEndHelligkeitAndDauer, crDVEXMoveXY,
     "D-VEX track: Created (Grouped) new fade with transport commands"},
    {SBM_InsertDVEXFlashCommands, msmDCMoveEndHelligkeitAndDauer, crDVEXMoveXY,
     "D-VEX track: Created (Grouped) new flash commands"},
    {SBM_InsertDVEXTransportCommands, msmMoveCommand, crDVEXMoveX,
     "D-VEX track: Created (Grouped) new transport commands"},
    {SBM_InsertDVEXShutterCommands, msmMoveDauer, crDVEXMoveDuration,
     "D-VEX track: Created (Grouped) new shutter commands"},
    {SBM_InsertDVEXStandbyCommands, msmMoveDauer, crDVEXMoveDuration,
     "D-VEX track: Created (Grouped) new standby commands"},
    {SBM_InsertDVEXRelaisCommands, msmMoveCommand, crDVEXMoveX, "D-VEX track: Created (Grouped) new relay commands"},
    {SBM_InsertDVEXRS232Commands, msmMoveCommand, crDVEXMoveX, "D-VEX track: Created (Grouped) new RS232 commands"},
    {SBM_InsertDVEXIRCommands, msmMoveCommand, crDVEXMoveX, "D-VEX track: Created (Grouped) new IR commands"},
};

// Null means that the mode inserts nothing, which CalcNextMehrSpurModus uses as its test for an
// insert mode.
const TInsertMode* InsertModeOf(TSBMModus Mode) {
    for (const TInsertMode& k : InsertModes)
        if (k.Mode == Mode)
            return &k;
    return nullptr;
}

// Times count in units of 100 nanoseconds, so one millisecond is 10'000.
constexpr int64_t OneSecond = 10'000'000;

} // namespace dvextrack

using namespace dvextrack;

// Builds just the header parts that every device class has. The class-dependent ones come later
// from UpdateHeaderControls, once the device's class is asked for. The header panel is the Qt
// parent of the widgets made here and deletes them.
TDVEXSpurControl::TDVEXSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TCustomSpurControl(Timeline, SpurPanel) {
    QWidget* header = HeaderPanel();
    TrackIconName = QStringLiteral("PROJEKTOR");
    if (TrackSymbol)
        TrackSymbol->setToolTip(QStringLiteral("D-VEX"));
    if (AddressField) {
        AddressField->setVisible(true);
        AddressField->resize(26, AddressField->height());
        AddressField->setToolTip(QStringLiteral("Number of displayed D-VEX device"));
    }
    if (TZRLSpeedButtonNoSubClassing* name = CreateTrackNameField())
        connect(name, &QAbstractButton::clicked, this, [this] { InputNewTrackName(); });
    // AddressField and the name field may be missing, so positions are derived from what exists;
    // without an address field the row starts at 0.
    const int left = AddressField ? AddressField->x() + AddressField->width() + 1 : 0;
    DVEXAddressField = new TZRLSpeedButtonNoSubClassing(header);
    DVEXAddressField->SetFlat(true);
    DVEXAddressField->setGeometry(left, 0, 26, 16);
    connect(DVEXAddressField, &QAbstractButton::clicked, this, [this] { DVEXAddressFieldClick(); });
    EnabledButton = new TZRLSpeedButtonNoSubClassing(header);
    EnabledButton->setObjectName(QStringLiteral("EnabledButton"));
    EnabledButton->SetFlat(true);
    EnabledButton->setGeometry(left + 27, 0, 20, 16);
    EnabledButton->setToolTip(QStringLiteral("Enable or disable this device"));
    connect(EnabledButton, &QAbstractButton::clicked, this, [this] { Swap_EnableAssignedDevice(); });
    DevTypeField = new QLabel(header);
    DevTypeField->setAttribute(Qt::WA_TranslucentBackground);
    DevTypeField->setWordWrap(false);
    // The second header row takes 17 to 32, so the type text starts at 33. Its size here is
    // provisional and is set by ArrangeHeaderPanel.
    DevTypeField->setGeometry(0, 33, 10, 10);
    DevTypeField->setToolTip(QStringLiteral("Type of device"));
    ArrangeHeaderPanel();
}

TDVEXSpurControl::~TDVEXSpurControl() = default;

void TDVEXSpurControl::RegisterClass() {
    // The static initializer makes repeated calls harmless: the registration runs once, with the
    // command classes before the track class that uses them.
    static const bool done = [] {
        RegisterDVEXCommandClasses();
        // The timeline adds no D-VEX track of its own: only the class is
        // known to the registry of track classes.
        RegisterSpurControlClass(DVEXSpurControlClass());
        return true;
    }();
    (void)done;
}

// These index numbers are the ones used by the painting order, the hit test and the curve drop, so
// a change here must be carried into those lists. Flash commands have no index of their own
// because they derive from the lamp command.
TCommandClass TDVEXSpurControl::UsedCommandClass(int32_t Index) {
    switch (Index) {
    case 0:
        return TDVEXLampCommand::Class();
    case 1:
        return TDVEXTransportCommand::Class();
    case 2:
        return TDVEXShutterCommand::Class();
    case 3:
        return TDVEXStandbyCommand::Class();
    case 4:
        return TDVEXRelaisCommand::Class();
    case 5:
        return TDVEXRS232Command::Class();
    case 6:
        return TDVEXIRCommand::Class();
    default:
        return nullptr;
    }
}

// Null for an unknown index or without a command list manager.
TCommandList* TDVEXSpurControl::UsedCommandList(int32_t Index, int32_t Address) const {
    const TCommandClass c = UsedCommandClass(Index);
    TCommandListmanager* m = CommandListManager();
    return c && m ? m->GetCommandList(c, Address, false) : nullptr;
}

const QImage* TDVEXSpurControl::DVEXPicture(TDVEXPicture Picture) const {
    return &Pictures().Images[size_t(Picture)];
}

// The track's own device always takes part; another one does so when both it and this track's
// device are selected. With devices 2 and 5 selected, a control on track 2 acts on both, while a
// control on the unselected track 3 acts on 3 alone.
bool TDVEXSpurControl::DoActionForDevice(int32_t DevNr) const {
    if (DevNr == Address())
        return true;
    TDVEXDeviceHooks& h = Hooks();
    return h.DeviceState(Address()).Selected && h.DeviceState(DevNr).Selected;
}

void TDVEXSpurControl::SetAddress(int32_t Value) {
    const TSpurControlClass cls = SpurControlClass();
    // std::clamp is undefined when the upper bound is below the lower one, so the upper bound is
    // raised to at least the minimum.
    const int32_t v = std::clamp(Value, cls->MinAddress(), std::max(cls->MinAddress(), cls->MaxAddress()));
    // Marks the new device for display, so that the next DisplayStatus replaces what the header
    // still shows of the former one.
    Hooks().SetNeedsDisplay(v);
    TCustomSpurControl::SetAddress(v);
}

// The selection is held twice, in the track and in the device state, and both are written here.
// Readers go by the device state.
void TDVEXSpurControl::SetTrackSelected(bool Value) {
    TCustomSpurControl::SetTrackSelected(Value);
    Hooks().SetSelected(Address(), Value);
}

bool TDVEXSpurControl::TrackSelected() const { return Hooks().DeviceState(Address()).Selected; }

// Pulls the track's own flag into line when the device was selected elsewhere. SetTrackSelected
// then writes the same value back to the device, so nothing changes there.
bool TDVEXSpurControl::GetTrackSelected() {
    const bool device = Hooks().DeviceState(Address()).Selected;
    if (device != TCustomSpurControl::TrackSelected())
        SetTrackSelected(device);
    return device;
}

void TDVEXSpurControl::Enable_Track(bool Value) { Hooks().SetEnabled(Address(), Value); }

bool TDVEXSpurControl::GetTrackEnabled() const { return Hooks().DeviceState(Address()).Enabled; }

void TDVEXSpurControl::InputNewTrackName() {
    // The name is read from the track's name field after the dialog succeeded; a cancelled dialog
    // leaves the device's name alone.
    if (SelectTrackNameDLG().Execute(this))
        if (TZRLSpeedButtonNoSubClassing* name = TrackNameField())
            Hooks().SetDevName(Address(), name->text());
}

void TDVEXSpurControl::TrackResized() {
    TCustomSpurControl::TrackResized();
    ArrangeHeaderPanel();
}

// Lays out the first row from left to right, each field starting one pixel after the one before,
// so the order of the moves matters. The name and the brightness control take the width that
// remains, and the lower bound of 0 keeps a narrow header from producing negative widths.
void TDVEXSpurControl::ArrangeHeaderPanel() {
    QWidget* header = HeaderPanel();
    if (!header || !DVEXAddressField || !EnabledButton)
        return;
    const int right = header->width();
    const int left = AddressField ? AddressField->x() + AddressField->width() + 1 : 0;
    DVEXAddressField->move(left, 0);
    EnabledButton->move(DVEXAddressField->x() + DVEXAddressField->width() + 1, 0);
    const int nameLeft = EnabledButton->x() + EnabledButton->width() + 1;
    if (TZRLSpeedButtonNoSubClassing* name = TrackNameField())
        name->setGeometry(nameLeft, 0, std::max(0, right - nameLeft), 16);
    if (BrightnessRegler)
        BrightnessRegler->resize(std::max(0, right - BrightnessRegler->x()), BrightnessRegler->height());
    // The type text gets the height left below its top edge and is hidden when that is 4 pixels or
    // less: a header 48 high leaves 15, one 36 high leaves 3 and hides it.
    const int h = std::min(1000, header->height() - DevTypeField->y());
    DevTypeField->setGeometry(0, DevTypeField->y(), std::max(0, right), std::max(0, h));
    DevTypeField->setVisible(h > 4);
}

// Creates the fields the device class needs and deletes the rest. Deleted pointers are set to null
// because the other methods test them to learn which fields exist.
void TDVEXSpurControl::UpdateHeaderControls() {
    TDVEXDeviceHooks& h = Hooks();
    const TDVEXDeviceClass cls = h.DeviceClass(Address());
    // DisplayStatus calls this on each pass, so an unchanged class must cost nothing and must not
    // disturb a field being edited.
    if (int(cls) == FActualDVEXDeviceClass)
        return;
    FActualDVEXDeviceClass = int(cls);
    QWidget* header = HeaderPanel();
    const bool lamp = cls == DVEXDeviceClass_Projector || cls == DVEXDeviceClass_0to10V_Adapter;
    if (lamp) {
        const TDVEXDeviceState s = h.DeviceState(Address());
        // The focus button needs a projector whose type has remote focus and which is not scanned
        // as switched off.
        const bool focus = cls == DVEXDeviceClass_Projector && TDVEXDeviceHooks::HasRemoteFocus(s.DevTyp) && !s.Scan_DeviceOFF;
        if (!focus) {
            delete ControlFocusButton;
            ControlFocusButton = nullptr;
        } else if (!ControlFocusButton) {
            ControlFocusButton = new QFrame(header);
            ControlFocusButton->setFrameStyle(QFrame::Box | QFrame::Plain);
            ControlFocusButton->setGeometry(0, 17, 17, 16);
            ControlFocusButton->setToolTip(QStringLiteral("Adjust the focus: Move-left=forward, Move-right=backward"));
            ControlFocusButton->setContextMenuPolicy(Qt::NoContextMenu);
            auto* caption = new QLabel(QStringLiteral("<>"), ControlFocusButton);
            caption->setObjectName(QStringLiteral("FocusCaption"));
            caption->setAlignment(Qt::AlignCenter);
            caption->setGeometry(0, 0, 17, 16);
            // Lets the mouse pass through the caption to the frame, whose events the filter
            // handles; otherwise the label would be the one receiving the press.
            caption->setAttribute(Qt::WA_TransparentForMouseEvents);
            ControlFocusButton->setAutoFillBackground(true);
            ControlFocusButton->installEventFilter(this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            ControlFocusButton->show();
        }
        if (!MaxBrightnessField) {
            MaxBrightnessField = new TMouseUpDownEdit(header);
            MaxBrightnessField->setGeometry(0, 17, 32, 16);
            MaxBrightnessField->setToolTip(QStringLiteral("Maximum brightness / max-output / max-power"));
            MaxBrightnessField->OnMouseUpDown = [this](TMouseUpDownEdit*, bool Up) { MaxBrightnessFieldUpDown(Up); };
            MaxBrightnessField->OnExit = [this](QObject*) { MaxBrightnessFieldExit(); };
            MaxBrightnessField->show();
        }
        if (cls != DVEXDeviceClass_Projector) {
            delete SlideNrField;
            SlideNrField = nullptr;
        } else if (!SlideNrField) {
            SlideNrField = new TMouseUpDownEdit(header);
            // Placed relative to the brightness field created just above; DisplaySettings moves
            // the row again when it is filled.
            SlideNrField->setGeometry(MaxBrightnessField->x() + MaxBrightnessField->width(), MaxBrightnessField->y(), 32,
                                      16);
            SlideNrField->setToolTip(QStringLiteral("Tray-position / slide-number"));
            QFont f = SlideNrField->font();
            f.setBold(true);
            SlideNrField->setFont(f);
            SlideNrField->OnMouseUpDown = [this](TMouseUpDownEdit*, bool Up) { SlideNrFieldUpDown(Up); };
            SlideNrField->OnExit = [this](QObject*) { SlideNrFieldExit(); };
            SlideNrField->show();
        }
        if (!BrightnessRegler) {
            BrightnessRegler = new TBrightnessRegler(header);
            // The control follows the slide field on a projector and the brightness field on a
            // 0-10 V adapter, which has no slide field.
            QWidget* before = SlideNrField ? static_cast<QWidget*>(SlideNrField) : MaxBrightnessField;
            BrightnessRegler->setGeometry(before->x() + before->width(), before->y(), 40, 16);
            BrightnessRegler->SetTransparent(true);
            BrightnessRegler->OnValueChanged = [this](QObject*, bool ByMouse) { BrightnessReglerValueChanged(ByMouse); };
            BrightnessRegler->show();
        }
    } else {
        // Deleting a null pointer does nothing, so this also holds when the former class had none
        // of these fields.
        delete ControlFocusButton;
        ControlFocusButton = nullptr;
        delete MaxBrightnessField;
        MaxBrightnessField = nullptr;
        delete SlideNrField;
        SlideNrField = nullptr;
        delete BrightnessRegler;
        BrightnessRegler = nullptr;
    }
    if (cls == DVEXDeviceClass_Relais_Adapter) {
        for (int i = 0; i < 4; ++i) {
            if (RelaisField[size_t(i)])
                continue;
            auto* b = new TZRLSpeedButtonNoSubClassing(header);
            b->SetFlat(true);
            // A pitch of 33 pixels puts the four buttons at 0, 33, 66 and 99.
            b->setGeometry(i * 33, 17, 32, 16);
            b->setToolTip(QStringLiteral("State of relays ") + QString::number(i + 1));
            b->SetAllowAllUp(true);
            // Each button is a group of its own that may be all up, so the four switch
            // independently instead of releasing one another.
            b->SetGroupIndex(i + 1);
            b->setText(QString::number(i + 1));
            connect(b, &QAbstractButton::clicked, this, [this] { RelaisFieldClick(); });
            b->show();
            RelaisField[size_t(i)] = b;
        }
    } else {
        // The loop variable is a reference to the pointer, so setting it to null clears the array
        // entry itself.
        for (auto*& b : RelaisField) {
            delete b;
            b = nullptr;
        }
    }
    if (cls == DVEXDeviceClass_RS232_MIDI_Adapter || cls == DVEXDeviceClass_IR_Adapter) {
        if (!InfoByteField) {
            InfoByteField = new QLabel(header);
            InfoByteField->setAttribute(Qt::WA_TranslucentBackground);
            InfoByteField->setGeometry(1, 17, 100, 16);
            InfoByteField->show();
        }
    } else {
        delete InfoByteField;
        InfoByteField = nullptr;
    }
    ArrangeHeaderPanel();
}

// Shows the setup side of the device: address, type, name, icon and output limit. It runs when
// DisplayStatus finds the settings flag set, and directly after an edit in the header that changed
// the output.
void TDVEXSpurControl::DisplaySettings() {
    TCustomSpurControl::DisplaySettings();
    // Must come before the fields are filled, since the class may have changed and with it the set
    // of fields.
    UpdateHeaderControls();
    TDVEXDeviceHooks& h = Hooks();
    const int32_t dev = Address();
    const TDVEXDeviceState s = h.DeviceState(dev);
    const TDVEXDeviceClass cls = h.DeviceClass(dev);
    const int32_t vAddress = h.GetvDVEXAddressForDevNr(dev);
    const QString address = StringFromVDVexAddress(vAddress);
    DVEXAddressField->setText(address);
    DVEXAddressField->setToolTip(QStringLiteral("Assigned D-VEX address for this device: ") + address +
                                 QStringLiteral("  --> ") + h.StringRS232NrForVDVEXAddress(vAddress));
    const QString status = cls == DVEXDeviceClass_Projector ? StatusText(s) : QString();
    const QString icon = IconSuffix(cls, s);
    // Compared before TrackIconName is overwritten; afterwards the change could no longer be seen.
    const bool iconChanged = icon != TrackIconName;
    TrackIconName = icon;
    if (TrackSymbol && iconChanged)
        TrackSymbol->setToolTip(QStringLiteral("IC_TRACK_DVEXDEVICE_") + icon);
    if (cls == DVEXDeviceClass_Projector) {
        // The fields close up from the left. With the focus button the brightness field sits at
        // 17, the slide field at 49 and the control at 81; without it they sit at 0, 32 and 64.
        int x = ControlFocusButton ? ControlFocusButton->x() + ControlFocusButton->width() : 0;
        if (MaxBrightnessField) {
            MaxBrightnessField->move(x, MaxBrightnessField->y());
            x += MaxBrightnessField->width();
        }
        if (SlideNrField) {
            SlideNrField->move(x, SlideNrField->y());
            x += SlideNrField->width();
        }
        if (BrightnessRegler)
            BrightnessRegler->move(x, BrightnessRegler->y());
    } else if (cls == DVEXDeviceClass_0to10V_Adapter && iconChanged && MaxBrightnessField) {
        MaxBrightnessField->move(0, MaxBrightnessField->y());
        if (BrightnessRegler)
            BrightnessRegler->move(MaxBrightnessField->width(), BrightnessRegler->y());
    }
    // Needed again after the moves, because the brightness control's width depends on where it now
    // starts.
    ArrangeHeaderPanel();
    if (BrightnessRegler)
        BrightnessRegler->SetOutputLimit(s.Output);
    if (MaxBrightnessField) {
        MaxBrightnessField->SetText(QString::number(s.Output) + QStringLiteral("%"));
        QPalette p = MaxBrightnessField->palette();
        // An output below 100 percent turns the field red, so a reduced maximum is noticed.
        p.setColor(QPalette::Base, s.Output >= 100 ? palette().color(QPalette::Button) : QColor(255, 0, 0));
        MaxBrightnessField->setPalette(p);
    }
    const QString typeHint = QStringLiteral("Scanned devicetype: ") + s.DevTypeCaption + QStringLiteral("  ") +
                             s.Scan_DeviceInfo + status;
    DevTypeField->setText(s.DevTypeCaption);
    DevTypeField->setToolTip(typeHint);
    if (TZRLSpeedButtonNoSubClassing* name = TrackNameField()) {
        name->setText(s.DevName);
        name->setToolTip(s.DevName + CRLF + QStringLiteral(" ") + typeHint);
        HeaderPanel()->setToolTip(name->text() + QStringLiteral(" [") + QString::number(dev) + QStringLiteral("]") +
                                  CRLF + QStringLiteral(" ") + typeHint);
    }
}

// Refreshes the header from the device state, working only for flags the hooks have raised. The
// two flags are consumed separately, so a mere state change does not redo the settings.
void TDVEXSpurControl::DisplayStatus() {
    // Returning before the flags are consumed keeps them pending, so the update is made up for on
    // a later pass.
    if (IsBusy())
        return;
    UpdateHeaderControls();
    TDVEXDeviceHooks& h = Hooks();
    const int32_t dev = Address();
    if (h.ConsumeNeedsDisplayDevState(dev)) {
        const TDVEXDeviceState s = h.DeviceState(dev);
        const TDVEXDeviceClass cls = h.DeviceClass(dev);
        int glyph;
        QString hint;
        const QString quote = QStringLiteral("\"");
        // The first match wins: global standby hides the device's own state, and for an enabled
        // device a bad COM port counts before an active standby command.
        if (h.GlobalStandbyMode()) {
            glyph = 0;
            hint = quote + QStringLiteral("Global-standby-mode") + quote + QStringLiteral(" is active") + CRLF +
                   QStringLiteral(" (Click to switch off ") + quote + QStringLiteral("Global-standby-mode") + quote +
                   QStringLiteral(")");
        } else if (s.Enabled && !s.ComPortOK) {
            glyph = 1;
            hint = QStringLiteral("Device is enabled, but the selected COM-port is not OK (") + s.ComPortText +
                   QStringLiteral(")");
        } else if (s.Enabled && s.IsActually_Standby) {
            glyph = 2;
            hint = QStringLiteral("Device is enabled, but a ") + quote + QStringLiteral("standby-command") + quote +
                   QStringLiteral(" is active");
        } else if (s.Enabled) {
            glyph = 3;
            hint = QStringLiteral("Device is enabled");
            if (cls == DVEXDeviceClass_Projector)
                hint += CRLF + QStringLiteral(" (Projector will transport to zero and lamp will be switched off,") + CRLF +
                        QStringLiteral("  EKTAPRO´s enter standby-mode)");
        } else {
            glyph = 4;
            hint = QStringLiteral("Device is disabled");
        }
        // The state number is also the index into the colours. It is remembered so that the pixmap
        // is made again only when the state changes.
        if (glyph != FEnabledGlyph) {
            FEnabledGlyph = glyph;
            static const QColor colours[] = {QColor(0x80, 0x80, 0x20), QColor(0xC0, 0x20, 0x20),
                                             QColor(0x20, 0x60, 0xC0), QColor(0x20, 0xC0, 0x40),
                                             QColor(0x60, 0x60, 0x60)};
            QPixmap p(12, 12);
            p.fill(colours[glyph]);
            EnabledButton->SetGlyph(p);
            EnabledButton->setToolTip(hint);
        }
        if (cls == DVEXDeviceClass_Projector || cls == DVEXDeviceClass_0to10V_Adapter) {
            if (BrightnessRegler) {
                BrightnessRegler->UpdateValue(s.IsActually_Brightness);
                // A closed shutter darkens the bar while its length still tells the brightness,
                // which is set independently of the shutter.
                if (cls == DVEXDeviceClass_Projector)
                    BrightnessRegler->SetBalkenColor(s.IsActually_ShutterClosed ? 0x008080 : 0x00FFFF);
            }
            if (SlideNrField && SlideNrField->isVisible()) {
                QFont f = SlideNrField->font();
                // Both 0 and 255 count as the zero position and appear as an italic 0.
                const bool zero = s.IsActually_SlideNr == 0 || s.IsActually_SlideNr == 255;
                f.setItalic(zero);
                SlideNrField->setFont(f);
                SlideNrField->SetText(zero ? QStringLiteral("0") : QString::number(s.IsActually_SlideNr));
            }
        } else if (cls == DVEXDeviceClass_Relais_Adapter) {
            for (int i = 0; i < 4; ++i)
                if (RelaisField[size_t(i)])
                    RelaisField[size_t(i)]->SetDown(s.IsActually_RelaisClosed[size_t(i)]);
        } else if (InfoByteField) {
            // Of the remaining classes, the RS-232 / MIDI and IR adapters are the ones for which
            // UpdateHeaderControls creates this label.
            const QString text = cls == DVEXDeviceClass_RS232_MIDI_Adapter ? s.Scan_RS232_String : s.Scan_IR_String;
            InfoByteField->setText(text);
            if (cls == DVEXDeviceClass_IR_Adapter)
                InfoByteField->setToolTip(text);
        }
    }
    // Tested outside the block above, since settings can change while the device state does not.
    if (h.ConsumeNeedsDisplayDevSettings(dev))
        DisplaySettings();
    TCustomSpurControl::DisplayStatus();
}

// While the timeline plays, its commands drive the devices, so the header's brightness, slide,
// relay and focus handlers refuse to start.
bool TDVEXSpurControl::HeaderLocked() const { return Playing(); }

void TDVEXSpurControl::Send(int32_t DevNr, TDVEXDirectParameter Parameter, int32_t Value) {
    Hooks().DirectChangeDVEXDeviceParameter(DevNr, Parameter, Value);
}

// Called before a new brightness or slide is sent by hand, so that the result is not hidden behind
// a closed shutter. An open shutter gets no command.
void TDVEXSpurControl::OpenShutter(int32_t DevNr) {
    if (Hooks().DeviceState(DevNr).IsActually_ShutterClosed)
        Send(DevNr, ppShutter, 0);
}

void TDVEXSpurControl::DVEXAddressFieldClick() {
    SelectDVEXAddressDLG()->Execute(DVEXAddressField);
    // The caption is read rather than the result of Execute, because 0 there stands both for a
    // refused caption and for the first address. After a cancel the caption is unchanged, so the
    // same address is assigned and scanned again.
    const int32_t a = vDVexAddressFromString(DVEXAddressField->text());
    if (a < 0)
        return;
    Hooks().SetvDVEXAddressForDevNr(Address(), a);
    Hooks().ScanDeviceTypeForVDVexAddress(a);
}

void TDVEXSpurControl::BrightnessReglerValueChanged(bool ChangedByMouse) {
    // Only the operator's mouse may send. Values that DisplayStatus puts into the control come
    // from the device and must not go back to it as commands.
    if (HeaderLocked() || !ChangedByMouse || !BrightnessRegler)
        return;
    for (int32_t n = 0; n < Hooks().DeviceCount(); ++n)
        if (DoActionForDevice(n)) {
            OpenShutter(n);
            // The parameter counts in tenths of a percent: 75 on the control is sent as 750.
            Send(n, ppBrightness, BrightnessRegler->Value() * 10);
        }
}

void TDVEXSpurControl::MaxBrightnessFieldUpDown(bool Up) {
    if (HeaderLocked())
        return;
    TDVEXDeviceHooks& h = Hooks();
    // Read once before the loop, so all devices concerned get the same output. With 80 here and 60
    // on another selected device, one step up sets both to 81.
    const int32_t o = h.DeviceState(Address()).Output;
    for (int32_t n = 0; n < h.DeviceCount(); ++n)
        if (DoActionForDevice(n)) {
            h.SetOutput(n, Up ? o + 1 : o - 1);
            OpenShutter(n);
            // The output is read back instead of computed, so the brightness sent matches what
            // SetOutput has stored.
            Send(n, ppBrightness, h.DeviceState(n).Output * 10);
        }
    DisplaySettings();
}

// Takes over a typed maximum. Text that is no number is ignored and nothing is sent.
void TDVEXSpurControl::MaxBrightnessFieldExit() {
    if (HeaderLocked() || !MaxBrightnessField)
        return;
    int64_t value = 0;
    if (!StrThousand_to_Int(value, MaxBrightnessField->GetText()))
        return;
    TDVEXDeviceHooks& h = Hooks();
    // Devices that already have this output are skipped, so leaving the field without a change
    // sends no command.
    for (int32_t n = 0; n < h.DeviceCount(); ++n)
        if (DoActionForDevice(n) && h.DeviceState(n).Output != value) {
            // The parsed number has 64 bits; limiting it before the cast makes an entry of
            // 5'000'000'000 become 2147483647 instead of wrapping to an unrelated value.
            h.SetOutput(n, int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
            Send(n, ppBrightness, h.DeviceState(n).Output * 10);
        }
    // Replaces the typed text with the output that is now stored.
    DisplaySettings();
}

// Steps each device from its own slide number, unlike the output handler, so trays that stand at
// different positions keep their distance.
void TDVEXSpurControl::SlideNrFieldUpDown(bool Up) {
    if (HeaderLocked())
        return;
    TDVEXDeviceHooks& h = Hooks();
    for (int32_t n = 0; n < h.DeviceCount(); ++n)
        if (DoActionForDevice(n)) {
            OpenShutter(n);
            int32_t v = h.DeviceState(n).IsActually_SlideNr + (Up ? 1 : -1);
            // The step may go one past the tray size: with 80 slides, a step up from 81 stays at
            // 81.
            if (v > h.TraySize(n) + 1) {
                v = h.TraySize(n) + 1;
                // A limited step may leave the device state as it was, and then nothing else would
                // ask for the field to be redrawn.
                h.SetNeedsDisplay(n);
            }
            Send(n, ppSlideNr, v);
        }
}

// Turns the typed slide number into a movement and applies it to every device concerned.
void TDVEXSpurControl::SlideNrFieldExit() {
    if (HeaderLocked() || !SlideNrField)
        return;
    bool ok = false;
    const int32_t value = SlideNrField->GetText().trimmed().toInt(&ok);
    if (!ok)
        return;
    try {
        TDVEXDeviceHooks& h = Hooks();
        // The distance is measured on this track's device. Typing 20 while it stands at 12 gives
        // 8, so another selected device goes from 30 to 38. It is taken before the loop, since the
        // commands sent there may change the state.
        const int32_t delta = value - h.DeviceState(Address()).IsActually_SlideNr;
        for (int32_t n = 0; n < h.DeviceCount(); ++n)
            if (DoActionForDevice(n)) {
                int32_t v = h.DeviceState(n).IsActually_SlideNr + delta;
                if (v > h.TraySize(n)) {
                    v = h.TraySize(n);
                    h.SetNeedsDisplay(n);
                }
                Send(n, ppSlideNr, v);
            }
    } catch (const std::exception& e) {
        // The error is logged and ends here instead of leaving the field's exit handler.
        LogMessage(QStringLiteral("Exception in TDVEXSpurControl.SlideNrFieldExit(): ") + QString::fromUtf8(e.what()),
                   true, QStringLiteral("Global"), false);
    }
}

void TDVEXSpurControl::RelaisFieldClick() {
    // The first button stands for all four, because UpdateHeaderControls creates and deletes them
    // together.
    if (HeaderLocked() || !RelaisField[0])
        return;
    int32_t value = 0;
    // Each relay is one bit, relay 1 the lowest: relays 1 and 3 down give 1 + 4 = 5. The whole
    // pattern is sent, so the other selected devices take over all four states and not just the
    // button clicked.
    for (int i = 0; i < 4; ++i)
        if (RelaisField[size_t(i)]->GetDown())
            value += 1 << i;
    for (int32_t n = 0; n < Hooks().DeviceCount(); ++n)
        if (DoActionForDevice(n))
            Send(n, ppRelais, value);
}

// Turns the mouse events of the plain focus frame into press, move and release. Global positions
// are passed on, so distances do not depend on the frame's own position. Handled events end here;
// the others go to the base class.
bool TDVEXSpurControl::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ControlFocusButton && ControlFocusButton) {
        auto* mouse = dynamic_cast<QMouseEvent*>(Event);
        if (Event->type() == QEvent::MouseButtonPress && mouse && mouse->button() == Qt::LeftButton) {
            ControlFocusButtonMouseDown(mouse->globalPosition().toPoint());
            return true;
        }
        if (Event->type() == QEvent::MouseMove && mouse) {
            ControlFocusButtonMouseMove(mouse->globalPosition().toPoint());
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease && mouse && mouse->button() == Qt::LeftButton) {
            ControlFocusButtonMouseUp();
            return true;
        }
    }
    return TCustomSpurControl::eventFilter(Watched, Event);
}

void TDVEXSpurControl::SetFocusDirection(TDVEXFocusDirection Direction) {
    // Mouse moves arrive in quick succession, so a command goes out only when the direction
    // changes. The focus acts on this track's device alone, not on the selected ones.
    if (Direction == FFocusDirection || !ControlFocusButton)
        return;
    FFocusDirection = Direction;
    Hooks().SendOutFocus(Address(), Direction);
    if (auto* caption = ControlFocusButton->findChild<QLabel*>(QStringLiteral("FocusCaption")))
        caption->setText(Direction == fdForward ? QStringLiteral("<<")
                         : Direction == fdStop  ? QStringLiteral("<>")
                                                : QStringLiteral(">>"));
    ControlFocusButton->update();
}

void TDVEXSpurControl::ControlFocusButtonMouseDown(QPoint GlobalPos) {
    if (!ControlFocusButton || HeaderLocked())
        return;
    FFocusActive = true;
    FFocusPressPos = GlobalPos;
    // Sets the starting point for SetFocusDirection without sending anything; the first sideways
    // move counts as a change and starts the motor.
    FFocusDirection = fdStop;
    QPalette p = ControlFocusButton->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    ControlFocusButton->setPalette(p);
    // The cursor is hidden while the focus runs: only its direction counts.
    ControlFocusButton->setCursor(Qt::BlankCursor);
}

void TDVEXSpurControl::ControlFocusButtonMouseMove(QPoint GlobalPos) {
    if (!FFocusActive)
        return;
    // Only the side of the press point counts, not the distance. After a press at 400, a move to
    // 397 runs forward, 405 runs backward, and returning to 400 stops.
    const int dx = GlobalPos.x() - FFocusPressPos.x();
    SetFocusDirection(dx < 0 ? fdForward : (dx > 0 ? fdBackward : fdStop));
}

void TDVEXSpurControl::ControlFocusButtonMouseUp() {
    // The playback lock is not tested here: if playing begins during the drag, the release must
    // still stop the focus.
    if (!FFocusActive || !ControlFocusButton)
        return;
    FFocusActive = false;
    // The release always stops the focus.
    FFocusDirection = fdStop;
    // Sent directly because SetFocusDirection drops a direction that is already current, and the
    // stop must go out even if the mouse is back at the press point.
    Hooks().SendOutFocus(Address(), fdStop);
    if (auto* caption = ControlFocusButton->findChild<QLabel*>(QStringLiteral("FocusCaption")))
        caption->setText(QStringLiteral("<>"));
    ControlFocusButton->setPalette(palette());
    ControlFocusButton->unsetCursor();
}

void TDVEXSpurControl::PaintContents(QPainter& G) {
    TDVEXDeviceHooks& h = Hooks();
    const int32_t dev = Address();
    // Painting is limited to the time span of the clip rectangle. Lists painted later lie over
    // earlier ones, so lamp commands form the bottom layer.
    const int64_t from = PixelToPosition(SpurClipRect().left(), false);
    const int64_t to = PixelToPosition(SpurClipRect().right(), false);
    // Lamp, shutter, transport, relay, standby, RS-232, IR.
    for (int32_t index : {0, 2, 1, 4, 3, 5, 6}) {
        // Commands changed since the last calculation must be recalculated before they are
        // painted, or the old results would be drawn.
        if (index == 1 && h.TransportFlagged(dev))
            h.ReCalc_SlideTransportCommands(dev);
        if (index == 4 && h.RelaisFlagged(dev)) {
            // Asks for the whole track again, since this pass paints only the clipped span while
            // the recalculation covers the device's relay commands.
            Invalidate();
            h.ReCalc_RelaisCommands(dev);
        }
        PaintCommandList(UsedCommandList(index, dev), from, to, G, false);
    }
}

void TDVEXSpurControl::SpurBearbeitungsModusChanged() {
    const TSBMModus mode = FBaseMSControl ? FBaseMSControl->SpurBearbeitungsModus() : SBM_Normal;
    // The range test relies on the D-VEX insert modes standing side by side in the enum; a mode
    // added outside these bounds would get the base class's cursor.
    if (mode >= SBM_InsertDVEXFadeCommands && mode <= SBM_InsertDVEXIRCommands)
        SetDefaultCursor(SBMDescription(mode).Cursor);
    else
        TCustomSpurControl::SpurBearbeitungsModusChanged();
}

// Creates one command for an insert and selects it. Own tells that the command lies on this track
// and will be dragged; commands made for other selected devices leave the mouse alone.
TCustomCommand* TDVEXSpurControl::CreateInsertCommand(TCommandClass Class, int32_t DevNr, int64_t Position, bool Own) {
    TCommandListmanager* m = CommandListManager();
    TCustomCommand* c = Class->Create(m);
    if (!c)
        return nullptr;
    c->SetAddress(DevNr);
    // Address and start must be set before the neighbour is looked up below, because that search
    // is relative to this command.
    c->SetStartZeit(Position);
    const bool fromPrev = MehrSpurControlHost().InsertValuesMode() == ivPrevCommand;
    auto* lamp = dynamic_cast<TDVEXLampCommand*>(c);
    if (lamp) {
        TCustomCommand* prev = lamp->CommandAtRelativePos(-1, false);
        if (fromPrev && prev)
            lamp->LoadReferenceDataFromCommand(prev, false);
        // A fade or flash after a lit command goes dark, else it lights up.
        const bool lit = prev && static_cast<TDVEXLampCommand*>(prev)->EndHelligkeit() > 0;
        // Set after the reference data, so the alternation wins over a copied end value. After a
        // command ending at 100 the new one ends at 0; after one ending at 0, or with none before
        // it, at 100.
        lamp->SetEndHelligkeit(lit ? 0 : 100);
        lamp->CheckRecalcCalulatedPositions(true, true);
        // Puts the mouse position on the command's end point, from which the drag of end
        // brightness and duration goes on. In a track 60 high, 100 percent lies at y 0 and 0
        // percent at y 60.
        if (Own)
            SetMausPos(QPoint(PositionToPixel(lamp->StartZeit() + lamp->Dauer(), false),
                              height() - lamp->EndHelligkeit() * height() / 100));
    } else if (auto* t = dynamic_cast<TDVEXTransportCommand*>(c)) {
        // A new transport moves one slide on from wherever the tray stands, within one second.
        t->SetIsRelativeTransport(true);
        t->SetDirectReadWrite_SlideSteps(1);
        t->SetDauer(OneSecond);
    } else if (Class == TDVEXShutterCommand::Class() || Class == TDVEXStandbyCommand::Class()) {
        c->SetDauer(OneSecond);
    }
    c->SetSelected(true);
    return c;
}

// Decides what the mouse does next, in a fixed order: the current command, then the commands under
// the mouse, and last the insert of a new one. An existing command therefore wins over an insert
// at the same place.
TMehrSpurmodus TDVEXSpurControl::CalcNextMehrSpurModus() {
    TCommandListmanager* m = CommandListManager();
    const TSBMModus sbm = FBaseMSControl ? FBaseMSControl->SpurBearbeitungsModus() : SBM_Normal;
    const TInsertMode* insert = InsertModeOf(sbm);
    // Without a manager, during a drag and drop, in modes that are neither normal nor D-VEX
    // inserts, or with the command editor open, the base class decides.
    if (!m || m->DragDropProcessing() || !(sbm == SBM_Normal || insert) ||
        MehrSpurControlHost().CommandEditor_IsOpen())
        return TCustomSpurControl::CalcNextMehrSpurModus();
    TMehrSpurmodus result = CalcActualCommandMehrSpurModus();
    if (result != msmIdle)
        return result;
    {
        // The enclosing block releases this access before the insert below asks for its own.
        TCommandListAccessGuard access(m, false);
        if (access.Granted()) {
            const int64_t viewEnd = FBaseMSControl->Range().Position() + FBaseMSControl->Range().Bereich();
            const int64_t viewStart = FBaseMSControl->Range().Position();
            // Lamp commands are tested last because they are painted first: what lies on top is
            // caught first.
            for (int32_t index : {1, 2, 3, 4, 5, 6, 0}) {
                TCommandList* list = UsedCommandList(index, Address());
                if (!list)
                    continue;
                // Walks back from the last command at the end of the view and stops at the first
                // one that ends before the view begins, so commands out of sight cost little.
                for (int32_t i = list->IndexOfLastCommandInPosition(viewEnd, -1); i >= 0 && result == msmIdle; --i) {
                    TCustomCommand* c = list->GetCommand(i);
                    if (!c)
                        continue;
                    if (c->MaxPosition() < viewStart)
                        break;
                    result = c->CalcCommandMehrSpurModus(this, ScanAllModi);
                }
                if (result != msmIdle)
                    return result;
            }
        }
    }
    if (insert && (MausKeys & MausKeys_LeftButton)) {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return msmIdle;
        const int64_t p = PixelToPosition(MausPos.x(), false);
        // Multiple selection is switched off to clear the old selection and then on, so that the
        // commands created for several devices can be selected together.
        m->MultiSelect = false;
        m->UnSelectAll();
        m->MultiSelect = true;
        // The last branch needs no test of its own: insert is set here, and IR is the one mode of
        // the table that remains.
        const TCommandClass cls = sbm == SBM_InsertDVEXFadeCommands || sbm == SBM_InsertDVEXFadeCommandsWithTransport
                                      ? TDVEXLampCommand::Class()
                                  : sbm == SBM_InsertDVEXFlashCommands     ? TDVEXFlashCommand::Class()
                                  : sbm == SBM_InsertDVEXTransportCommands ? TDVEXTransportCommand::Class()
                                  : sbm == SBM_InsertDVEXShutterCommands   ? TDVEXShutterCommand::Class()
                                  : sbm == SBM_InsertDVEXStandbyCommands   ? TDVEXStandbyCommand::Class()
                                  : sbm == SBM_InsertDVEXRelaisCommands    ? TDVEXRelaisCommand::Class()
                                  : sbm == SBM_InsertDVEXRS232Commands     ? TDVEXRS232Command::Class()
                                                                           : TDVEXIRCommand::Class();
        TCommandListProject* project = m->MehrSpurProjekt();
        const QString undo = QString::fromLatin1(insert->Undo);
        // Opens the undo step before the first command is created; the matching call after the
        // loop closes it under the same text.
        if (project)
            project->UndoManager_Merken(undo, true, true, true);
        for (int32_t n = 0; n < Hooks().DeviceCount(); ++n) {
            if (!DoActionForDevice(n))
                continue;
            const bool own = n == Address();
            TCustomCommand* c = CreateInsertCommand(cls, n, p, own);
            if (!c)
                continue;
            // The following drag works on the actual command, which must be the one on this track.
            if (own)
                m->SetActualCommand(c);
            // The cast holds because this mode creates lamp commands. The slide changes only after
            // a fade to dark: a fade that starts at 5 s and lasts 2 s gets its transport at 7 s.
            if (sbm == SBM_InsertDVEXFadeCommandsWithTransport &&
                static_cast<TDVEXLampCommand*>(c)->EndHelligkeit() == 0) {
                auto* t = static_cast<TDVEXTransportCommand*>(TDVEXTransportCommand::Class()->Create(m));
                t->SetAddress(n);
                t->SetStartZeit(c->StartZeit() + c->Dauer());
                t->SetIsRelativeTransport(true);
                t->SetDirectReadWrite_SlideSteps(1);
                t->SetDauer(0);
                t->SetSelected(true);
            }
        }
        SetMehrSpurModus(insert->Answer);
        SetDefaultCursor(insert->Cursor);
        // Joins the commands just selected into a group. It runs before the undo step is closed,
        // so the grouping belongs to the same step.
        m->BuildGroup(false);
        if (FBaseMSControl)
            FBaseMSControl->Invalidate_TracksOfClassAndAddress(SpurControlClass(), Address());
        if (project)
            project->UndoManager_Merken(undo, false, true, false);
        if (FBaseMSControl)
            FBaseMSControl->SetMerkeUndoVersion();
        // For these modes the gesture counts as moved from the start, without waiting for a first
        // mouse movement.
        if (insert->Answer == msmMoveDauer || insert->Answer == msmMoveCommand)
            MausMoved = true;
        // Remembers how far the mouse is from the command's start, so the command keeps that
        // distance while it is moved. There may be no actual command if its creation failed.
        if (insert->Answer == msmMoveCommand)
            if (TCustomCommand* c = m->ActualCommand())
                MausToCommandXOffset = PixelToPosition(MausPos.x(), true) - c->StartZeit();
        return insert->Answer;
    }
    return TCustomSpurControl::CalcNextMehrSpurModus();
}

bool TDVEXSpurControl::ActualCommandMehrSpurModusVerarbeitung() {
    const bool result = TCustomSpurControl::ActualCommandMehrSpurModusVerarbeitung();
    TCommandListmanager* m = CommandListManager();
    TCustomCommand* c = m ? m->ActualCommand() : nullptr;
    if (result && c && c->CommandClass()->InheritsFrom(TDVEXCommand::Class())) {
        if (FBaseMSControl)
            FBaseMSControl->Update();
        // repaint() draws at once, while update() would wait for the event loop; the picture thus
        // keeps up with the drag of a D-VEX command.
        repaint();
    }
    return result;
}

// ---------------------------------------------------------------------------
// Curves from the curve editor

bool TDVEXSpurControl::CurveDropTarget(QPoint Pos) {
    // Shared by the drag feedback and the drop itself, so both agree on where a curve is taken. A
    // locked timeline takes none.
    if (!FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return false;
    TCustomCommand* c = FindCommandAtPos(UsedCommandList(0, Address()), Pos, 10);
    return c && c->CommandClass()->InheritsFrom(TDVEXLampCommand::Class());
}

void TDVEXSpurControl::CurveDropped(QPoint Pos, const QString& CurveName) {
    if (!CurveDropTarget(Pos))
        return;
    TCommandListmanager* m = CommandListManager();
    // The cast is covered by CurveDropTarget, which has just found a lamp command with the same
    // search at the same position.
    auto* target = static_cast<TDVEXLampCommand*>(FindCommandAtPos(UsedCommandList(0, Address()), Pos, 10));
    std::vector<TDVEXLampCommand*> commands{target};
    // A drop on a selected command applies to all selected lamp commands, which includes this one.
    // On an unselected command, or in single mode, it changes just the target.
    if (target->Selected() && !MehrSpurControlHost().SingleModeActive()) {
        commands.clear();
        TSelCommandSearchStruct s;
        for (TCustomCommand* c = m->FindFirstSelectedCommand(TDVEXLampCommand::Class(), s); c;
             c = m->FindNextSelectedCommand(s))
            commands.push_back(static_cast<TDVEXLampCommand*>(c));
    }
    const QString undo = QStringLiteral("Dropped curve over D-VEX command");
    TCommandListProject* project = m ? m->MehrSpurProjekt() : nullptr;
    bool confirmed = false;
    bool asked = false;
    TFlashCommandCurveSelectorDLG* selector = FlashCommandCurveSelectorDLG();
    for (TDVEXLampCommand* c : commands) {
        auto* flash = dynamic_cast<TDVEXFlashCommand*>(c);
        // A plain lamp command has a single curve, so there is nothing to ask. Flash commands have
        // three and need the selector.
        if (!flash) {
            c->SetCurveName(CurveName);
            c->Refresh();
            continue;
        }
        // The dialog comes up at most once, at the first flash command, and its answer holds for
        // all that follow. After a cancel the flash commands stay unchanged, while plain lamp
        // commands still take the curve.
        if (!asked) {
            asked = true;
            confirmed = selector && selector->Execute(QStringLiteral("Select curves to set")) == QDialog::Accepted;
            if (confirmed && project)
                project->UndoManager_Merken(undo, true, true, false);
        }
        if (!confirmed)
            continue;
        if (selector->SelectFadeCurve)
            flash->SetCurveName(CurveName);
        if (selector->SelectFlashUpCurve)
            flash->SetFlashUpCurveName(CurveName);
        if (selector->SelectFlashDownCurve)
            flash->SetFlashDownCurveName(CurveName);
        flash->Refresh();
    }
    // Closes the undo step under the same condition that opened it, so the two calls stay paired.
    if (confirmed && project)
        project->UndoManager_Merken(undo, false, true, false);
}

void TDVEXSpurControl::dragEnterEvent(QDragEnterEvent* Event) {
    // A curve is accepted anywhere on entering, because Qt sends move events only after an
    // accepted enter. Whether the place fits is decided in dragMoveEvent.
    if (Event->mimeData()->hasFormat(QLatin1String(CurveDragMimeType))) {
        Event->acceptProposedAction();
        return;
    }
    TCustomSpurControl::dragEnterEvent(Event);
}

void TDVEXSpurControl::dragMoveEvent(QDragMoveEvent* Event) {
    if (Event->mimeData()->hasFormat(QLatin1String(CurveDragMimeType))) {
        if (CurveDropTarget(Event->position().toPoint()))
            Event->acceptProposedAction();
        else
            Event->ignore();
        return;
    }
    TCustomSpurControl::dragMoveEvent(Event);
}

void TDVEXSpurControl::dropEvent(QDropEvent* Event) {
    if (Event->mimeData()->hasFormat(QLatin1String(CurveDragMimeType))) {
        // The drag data is the curve's name in UTF-8. CurveDropped tests the position again, so a
        // drop beside a lamp command changes nothing.
        CurveDropped(Event->position().toPoint(),
                     QString::fromUtf8(Event->mimeData()->data(QLatin1String(CurveDragMimeType))));
        Event->acceptProposedAction();
        return;
    }
    TCustomSpurControl::dropEvent(Event);
}

} // namespace marlith
