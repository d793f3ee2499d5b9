/*
 * Builds the main window's actions and menus and translates shortcut texts into Qt key sequences
 * for the keyboard layout in use. The constructor makes a QAction for each distinct name in
 * MainActionTable, and ResolveShortCuts then parses all texts with ParseShortCutText and shares
 * the keys out, earlier entries first; SetShortCutText and SetLayout repeat that for the whole
 * table. An entry's position in FEntries is what the two index maps and the triggered handlers
 * hold, so entries must not be moved or removed. FillMenuBar places the finished actions in menus,
 * and ShortCutKeyOf goes the other way, from a pressed key to the key a shortcut text names.
 */
#include "editor/forms/mainwindow/MainActions.h"

#include "core/Global_Log.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdlib>

namespace marlith {

namespace mainactions {

// Scan codes (PC set 1) of the keys the layout-dependent shortcuts name.
constexpr uint32_t ScanGrave = 0x29;     // left of 1
constexpr uint32_t ScanSemicolon = 0x27; // right of L
constexpr uint32_t ScanApostrophe = 0x28;
constexpr uint32_t ScanBackslash = 0x2B; // left of Enter
constexpr uint32_t ScanLessGreater = 0x56; // left of Z on 102-key keyboards

// First of two steps from an OEM number to a Qt key; TScanKey is the second. "oem 3" on "de" leads
// to ScanSemicolon and from there to Key_Odiaeresis.
struct TOemPlace {
    const char* Layout;
    int Oem;
    uint32_t ScanCode;
};

// Which key each OEM number is on, per layout ("" is every other layout).
const TOemPlace OemPlaces[] = {
    {"de", 3, ScanSemicolon},  {"de", 5, ScanGrave},      {"de", 102, ScanLessGreater},
    {"fr", 3, ScanApostrophe}, {"fr", 5, ScanBackslash},  {"fr", 102, ScanLessGreater},
    {"gb", 3, ScanApostrophe}, {"gb", 5, ScanLessGreater}, {"gb", 102, ScanLessGreater},
    {"", 3, ScanGrave},        {"", 5, ScanBackslash},    {"", 102, ScanLessGreater},
};

// Read in both directions: by scan code to find Key, and by ShiftedKey to get back to Key when the
// scan code of a press is unknown.
struct TScanKey {
    const char* Layout;
    uint32_t ScanCode;
    int Key;
    // What the key types with Shift (0 when unknown).
    int ShiftedKey;
};

// The unshifted key each of those scan codes produces, per layout, and the
// one it produces with Shift.
const TScanKey ScanKeys[] = {
    {"de", ScanGrave, Qt::Key_Dead_Circumflex, Qt::Key_degree},
    {"de", ScanSemicolon, Qt::Key_Odiaeresis, Qt::Key_Odiaeresis},
    {"de", ScanApostrophe, Qt::Key_Adiaeresis, Qt::Key_Adiaeresis},
    {"de", ScanBackslash, Qt::Key_NumberSign, Qt::Key_Apostrophe},
    {"de", ScanLessGreater, Qt::Key_Less, Qt::Key_Greater},
    {"fr", ScanGrave, Qt::Key_twosuperior, 0},
    {"fr", ScanSemicolon, Qt::Key_M, Qt::Key_M},
    {"fr", ScanApostrophe, Qt::Key_Ugrave, Qt::Key_Percent},
    {"fr", ScanBackslash, Qt::Key_Asterisk, Qt::Key_mu},
    {"fr", ScanLessGreater, Qt::Key_Less, Qt::Key_Greater},
    {"gb", ScanGrave, Qt::Key_QuoteLeft, Qt::Key_notsign},
    {"gb", ScanSemicolon, Qt::Key_Semicolon, Qt::Key_Colon},
    {"gb", ScanApostrophe, Qt::Key_Apostrophe, Qt::Key_At},
    {"gb", ScanBackslash, Qt::Key_NumberSign, Qt::Key_AsciiTilde},
    {"gb", ScanLessGreater, Qt::Key_Backslash, Qt::Key_Bar},
    {"", ScanGrave, Qt::Key_QuoteLeft, Qt::Key_AsciiTilde},
    {"", ScanSemicolon, Qt::Key_Semicolon, Qt::Key_Colon},
    {"", ScanApostrophe, Qt::Key_Apostrophe, Qt::Key_QuoteDbl},
    {"", ScanBackslash, Qt::Key_Backslash, Qt::Key_Bar},
    {"", ScanLessGreater, Qt::Key_Less, Qt::Key_Greater},
};

// The digit row: scan codes 0x02 (1) to 0x0B (0), the digits the shortcut
// texts name by them, and what each layout types on them.
constexpr uint32_t ScanDigit1 = 0x02;
// Indexed by scan code minus ScanDigit1. The 0 key lies to the right of 9, so it comes last: 0x0B
// gives index 9 and Key_0.
constexpr int DigitRowKeys[10] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5,
                                  Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9, Qt::Key_0};

// Both arrays run in the order of DigitRowKeys, so an index found here can be used there directly.
struct TDigitRow {
    const char* Layout;
    int Unshifted[10];
    int Shifted[10];
};

// On "fr" the digits need Shift. The first key types an ampersand without it, and index 0 still
// names it Key_1.
const TDigitRow DigitRows[] = {
    {"de",
     {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9,
      Qt::Key_0},
     {Qt::Key_Exclam, Qt::Key_QuoteDbl, Qt::Key_section, Qt::Key_Dollar, Qt::Key_Percent, Qt::Key_Ampersand,
      Qt::Key_Slash, Qt::Key_ParenLeft, Qt::Key_ParenRight, Qt::Key_Equal}},
    {"fr",
     {Qt::Key_Ampersand, Qt::Key_Eacute, Qt::Key_QuoteDbl, Qt::Key_Apostrophe, Qt::Key_ParenLeft,
      Qt::Key_Minus, Qt::Key_Egrave, Qt::Key_Underscore, Qt::Key_Ccedilla, Qt::Key_Agrave},
     {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9,
      Qt::Key_0}},
    {"gb",
     {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9,
      Qt::Key_0},
     {Qt::Key_Exclam, Qt::Key_QuoteDbl, Qt::Key_sterling, Qt::Key_Dollar, Qt::Key_Percent,
      Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk, Qt::Key_ParenLeft, Qt::Key_ParenRight}},
    {"",
     {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9,
      Qt::Key_0},
     {Qt::Key_Exclam, Qt::Key_At, Qt::Key_NumberSign, Qt::Key_Dollar, Qt::Key_Percent, Qt::Key_AsciiCircum,
      Qt::Key_Ampersand, Qt::Key_Asterisk, Qt::Key_ParenLeft, Qt::Key_ParenRight}},
};

// A name accepted here must have rows in OemPlaces, ScanKeys and DigitRows, because the rows for
// other layouts no longer apply to it. The comparison respects case.
bool KnownLayout(const QString& Name) {
    return Name == QLatin1String("de") || Name == QLatin1String("fr") || Name == QLatin1String("gb");
}

struct TKeyName {
    const char* Name;
    int Key;
    // Adds the keypad flag to the sequence, which tells the plus of the keypad from that of the
    // main keyboard.
    bool Keypad;
};

// The names must be lower case, as ParseShortCutText lowers the text before comparing. Comma and
// full stop are listed because its one-character branch takes letters and digits only.
const TKeyName KeyNames[] = {
    {"space", Qt::Key_Space, false},      {"enter", Qt::Key_Return, false},
    {"return", Qt::Key_Return, false},    {"backspace", Qt::Key_Backspace, false},
    {"tab", Qt::Key_Tab, false},          {"del", Qt::Key_Delete, false},
    {"delete", Qt::Key_Delete, false},    {"ins", Qt::Key_Insert, false},
    {"insert", Qt::Key_Insert, false},    {"esc", Qt::Key_Escape, false},
    {"escape", Qt::Key_Escape, false},    {"left", Qt::Key_Left, false},
    {"right", Qt::Key_Right, false},      {"up", Qt::Key_Up, false},
    {"down", Qt::Key_Down, false},        {"pageup", Qt::Key_PageUp, false},
    {"pagedown", Qt::Key_PageDown, false}, {"pgup", Qt::Key_PageUp, false},
    {"pgdn", Qt::Key_PageDown, false},    {"home", Qt::Key_Home, false},
    {"end", Qt::Key_End, false},          {"numeric-pad plus", Qt::Key_Plus, true},
    {"numeric-pad minus", Qt::Key_Minus, true}, {"numeric-pad enter", Qt::Key_Enter, true},
    {",", Qt::Key_Comma, false},          {".", Qt::Key_Period, false},
};

// Asks the environment first, then the keyboard file, then the input locale, and takes the first
// answer that is not empty.
QString ReadSystemLayoutName() {
    // The variable may list several layouts; "de,us" gives "de".
    if (const char* env = std::getenv("XKB_DEFAULT_LAYOUT"); env && *env)
        return QString::fromLocal8Bit(env).section(QLatin1Char(','), 0, 0).trimmed();
    QFile file(QStringLiteral("/etc/default/keyboard"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        // The capture stops at a quote or comma, so XKBLAYOUT="de,us" gives "de". Lines that start
        // with # do not match, and an empty value lets the reading go on.
        static const QRegularExpression re(QStringLiteral("^\\s*XKBLAYOUT\\s*=\\s*\"?([^\",]*)"));
        while (!in.atEnd()) {
            const QRegularExpressionMatch m = re.match(in.readLine());
            if (m.hasMatch() && !m.captured(1).isEmpty())
                return m.captured(1).trimmed();
        }
    }
    QLocale locale;
    // Without an application object there is no input method to ask, and the default locale
    // decides.
    if (QGuiApplication::instance())
        if (QInputMethod* im = QGuiApplication::inputMethod())
            locale = im->locale();
    // Language comes before territory: German gives "de" in any country, while the United Kingdom
    // counts only for a language other than German and French.
    switch (locale.language()) {
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::French:
        return QStringLiteral("fr");
    default:
        break;
    }
    // "us" is not among the names in KnownLayout, so it uses the table rows for all other layouts.
    return locale.territory() == QLocale::UnitedKingdom ? QStringLiteral("gb") : QStringLiteral("us");
}

} // namespace mainactions

using namespace mainactions;

// Returns 0 for a number without a row, which ParseShortCutText reports as an unknown shortcut.
uint32_t TKeyboardLayoutSource::ScanCodeOfOemKey(int OemNumber) const {
    const QString name = LayoutName();
    const QString layout = KnownLayout(name) ? name : QString();
    for (const TOemPlace& p : OemPlaces)
        if (layout == QLatin1String(p.Layout) && p.Oem == OemNumber)
            return p.ScanCode;
    return 0;
}

// Covers the keys listed in ScanKeys; any other scan code, the digit row included, gives 0.
int TKeyboardLayoutSource::KeyOfScanCode(uint32_t ScanCode) const {
    const QString name = LayoutName();
    const QString layout = KnownLayout(name) ? name : QString();
    for (const TScanKey& k : ScanKeys)
        if (layout == QLatin1String(k.Layout) && k.ScanCode == ScanCode)
            return k.Key;
    return 0;
}

// Returns the key a shortcut text would use for this press, or 0 when that is Key itself or
// nothing is known. The position of the key decides where the scan code is known, the typed
// character otherwise.
int TKeyboardLayoutSource::ShortCutKeyOf(int Key, bool Shift, uint32_t ScanCode) const {
    const QString name = LayoutName();
    const QString layout = KnownLayout(name) ? name : QString();
    int named = 0;
    // The row spans 0x02 to 0x0B. Scan code 0x04 gives index 2 and so Key_3, whatever character
    // the layout puts there.
    if (ScanCode >= ScanDigit1 && ScanCode < ScanDigit1 + 10) {
        named = DigitRowKeys[ScanCode - ScanDigit1];
    } else if (ScanCode) {
        // Without Shift these keys already report the key the texts name. With it, scan code 0x2B
        // on "de" reports an apostrophe and is turned back into Key_NumberSign.
        if (Shift)
            named = KeyOfScanCode(ScanCode);
    } else {
        // No position known, so the typed character is looked up. On a US layout Shift with Key_At
        // is found at index 1 and becomes Key_2.
        for (const TDigitRow& row : DigitRows)
            if (layout == QLatin1String(row.Layout))
                for (int i = 0; i < 10; ++i)
                    if ((Shift ? row.Shifted : row.Unshifted)[i] == Key)
                        named = DigitRowKeys[i];
        // The digit row has priority; the other keys are searched only if it had no match.
        if (!named && Shift)
            for (const TScanKey& k : ScanKeys)
                if (layout == QLatin1String(k.Layout) && k.ShiftedKey == Key)
                    named = k.Key;
    }
    // Zero for an unchanged key keeps ShortCutsOfPress from listing the same sequence twice.
    return named == Key ? 0 : named;
}

const TKeyboardLayoutSource& SystemKeyboardLayout() {
    // Read once, on the first call. A layout switched later in the system is not noticed.
    static const TNamedKeyboardLayout layout(ReadSystemLayoutName());
    return layout;
}

const std::vector<TMainMenuCategory>& MainMenuCategories() {
    // The order is that of the menu bar. The first string has to equal the category in the action
    // table and in MenuFamilies, otherwise those actions appear in no menu.
    static const std::vector<TMainMenuCategory> categories{
        {"MainMenu_Project", "&Project"}, {"MainMenu_Edit", "&Edit"},       {"MainMenu_Modes", "&Modes"},
        {"MainMenu_Playback", "P&layback"}, {"MainMenu_Tracks", "&Tracks"}, {"MainMenu_Screen", "&Screen"},
        {"MainMenu_Windows", "&Window"},  {"MainMenu_Style", "St&yle"},     {"MainMenu_Theme", "T&heme"},
        {"MainMenu_Help", "&Help"},
    };
    return categories;
}

// Takes parts separated by semicolons: "Ctrl+Shift+F5; Del" gives two sequences. A part that
// cannot be read is left out and added to Unknown if given, and the others remain valid.
QList<QKeySequence> ParseShortCutText(const QString& Text, const TKeyboardLayoutSource& Layout,
                                      QStringList* Unknown) {
    QList<QKeySequence> result;
    for (const QString& partRaw : Text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString part = partRaw.trimmed();
        if (part.isEmpty())
            continue;
        int modifiers = 0;
        QString rest = part;
        // Modifiers come first; "numeric-pad plus" holds no separator.
        for (;;) {
            // Each round strips the prefixes it finds, and the loop ends after a round without
            // one, so their order is free. "Shift+Ctrl+A" loses "Shift+" in the first round and
            // "Ctrl+" in the second.
            bool found = false;
            for (auto [name, mod] : {std::pair{"ctrl+", int(Qt::ControlModifier)},
                                     std::pair{"shift+", int(Qt::ShiftModifier)},
                                     std::pair{"alt+", int(Qt::AltModifier)}}) {
                if (rest.startsWith(QLatin1String(name), Qt::CaseInsensitive)) {
                    modifiers |= mod;
                    rest = rest.mid(int(qstrlen(name)));
                    found = true;
                }
            }
            if (!found)
                break;
        }
        const QString key = rest.trimmed().toLower();
        int qtKey = 0;
        static const QRegularExpression oem(QStringLiteral("^oem\\s*(\\d+)$"));
        static const QRegularExpression fkey(QStringLiteral("^f(\\d{1,2})$"));
        static const QRegularExpression pad(QStringLiteral("^numeric-pad (\\d)$"));
        if (QRegularExpressionMatch m = oem.match(key); m.hasMatch()) {
            const uint32_t scan = Layout.ScanCodeOfOemKey(m.captured(1).toInt());
            // A scan code of 0 leaves qtKey at 0, and the part ends up among the unknown ones.
            qtKey = scan ? Layout.KeyOfScanCode(scan) : 0;
        } else if (QRegularExpressionMatch f = fkey.match(key); f.hasMatch() && f.captured(1).toInt() >= 1 &&
                                                                 f.captured(1).toInt() <= 24) {
            // Relies on Qt numbering the function keys in sequence: "f5" gives Key_F1 + 4. A
            // number outside 1 to 24 fails the condition and is not found in KeyNames either.
            qtKey = Qt::Key_F1 + f.captured(1).toInt() - 1;
        } else if (QRegularExpressionMatch p = pad.match(key); p.hasMatch()) {
            qtKey = Qt::Key_0 + p.captured(1).toInt();
            modifiers |= Qt::KeypadModifier;
        } else if (key.size() == 1 && key[0].isLetterOrNumber() && key[0].unicode() < 128) {
            // For A to Z and 0 to 9 Qt's key code equals the upper-case ASCII code. The limit of
            // 128 keeps out letters such as umlauts, which isLetterOrNumber would accept.
            qtKey = key[0].toUpper().unicode();
        } else {
            for (const TKeyName& n : KeyNames) {
                if (key == QLatin1String(n.Name)) {
                    qtKey = n.Key;
                    if (n.Keypad)
                        modifiers |= Qt::KeypadModifier;
                    break;
                }
            }
        }
        if (qtKey == 0) {
            if (Unknown)
                *Unknown << part;
            continue;
        }
        // Key code and modifier flags use separate bits, so they can be joined with an or.
        result << QKeySequence(QKeyCombination::fromCombined(modifiers | qtKey));
    }
    return result;
}

// The order of the table counts beyond the menus: when two actions name one key, the earlier one
// gets it.
TMainActionRegistry::TMainActionRegistry(QObject* Owner, const TKeyboardLayoutSource* Layout)
    : QObject(Owner), FLayout(Layout) {
    const auto& table = MainActionTable();
    FActions.reserve(table.size());
    FEntries.reserve(table.size());
    std::map<int, QActionGroup*> groups;
    for (const TMainActionDef& def : table) {
        const QString name = QString::fromLatin1(def.Name);
        // The first row with a name wins and a repeated one is skipped. Positions are therefore
        // counted in FEntries and not by table row.
        if (FIndex.contains(name))
            continue;
        // The action is a child of Owner, not of the registry.
        auto* action = new QAction(Owner);
        action->setObjectName(name);
        action->setText(QString::fromUtf8(def.Caption));
        const QString hint = QString::fromUtf8(def.Hint);
        action->setStatusTip(hint);
        // Without a hint the caption serves as tool tip.
        action->setToolTip(hint.isEmpty() ? action->text() : hint);
        // The window's shortcuts work in the whole window, not only where
        // the focus is.
        action->setShortcutContext(Qt::WindowShortcut);
        if (def.GroupIndex > 0) {
            // A reference into the map, so the group made for the first member is found again by
            // the later ones with the same number.
            QActionGroup*& group = groups[def.GroupIndex];
            if (!group) {
                group = new QActionGroup(this);
                group->setExclusive(true);
            }
            action->setCheckable(true);
            group->addAction(action);
        }
        const int index = static_cast<int>(FEntries.size());
        TEntry entry;
        entry.Action = action;
        entry.Category = QString::fromLatin1(def.Category);
        entry.ShortCutText = QString::fromLatin1(def.ShortCuts);
        entry.ImageIndex = def.ImageIndex;
        // A hidden action only stays out of the menus: its shortcut works.
        entry.InMenus = def.Visible;
        FEntries.push_back(std::move(entry));
        FActions.push_back(action);
        FIndex.insert(name, index);
        FIndexOfAction.insert(action, index);
        // Captures the position and looks the handler up when the action fires, so a handler bound
        // or replaced later takes effect without a new connection.
        connect(action, &QAction::triggered, this, [this, index] {
            const TEntry& e = FEntries[size_t(index)];
            if (e.Handler)
                e.Handler();
            else
                Q_EMIT UnboundTriggered(e.Action->objectName());
        });
    }
    // Runs once after the loop, because sharing out the keys needs all entries to be present.
    ResolveShortCuts();
}

TMainActionRegistry::~TMainActionRegistry() = default;

QAction* TMainActionRegistry::Action(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[size_t(i)].Action : nullptr;
}

// Gives -1 for an unknown name; the accessors turn that into null, false, an empty value or a
// default.
int TMainActionRegistry::IndexOf(const QString& Name) const {
    return FIndex.value(Name, -1);
}

QString TMainActionRegistry::Category(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[size_t(i)].Category : QString();
}

// Replaces a handler bound before. An empty Handler unbinds the action, which then emits
// UnboundTriggered again.
bool TMainActionRegistry::Bind(const QString& Name, std::function<void()> Handler) {
    const int i = IndexOf(Name);
    if (i < 0)
        return false;
    FEntries[size_t(i)].Handler = std::move(Handler);
    return true;
}

bool TMainActionRegistry::IsBound(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 && static_cast<bool>(FEntries[size_t(i)].Handler);
}

bool TMainActionRegistry::SetShortCutText(const QString& Name, const QString& Text) {
    const int i = IndexOf(Name);
    if (i < 0)
        return false;
    FEntries[size_t(i)].ShortCutText = Text;
    // All entries are resolved again, not just this one: a key given up here may now go to a later
    // action that also names it.
    ResolveShortCuts();
    return true;
}

QString TMainActionRegistry::ShortCutText(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[size_t(i)].ShortCutText : QString();
}

// Returns the keys as parsed from the text, including those an earlier action holds. The keys the
// action really reacts to are in its shortcuts().
QList<QKeySequence> TMainActionRegistry::ShortCuts(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[size_t(i)].Keys : QList<QKeySequence>();
}

QString TMainActionRegistry::ShortCutDisplay(const QString& Name) const {
    const QList<QKeySequence> keys = ShortCuts(Name);
    return keys.isEmpty() ? QString() : keys.first().toString(QKeySequence::NativeText);
}

// The first entry in table order that names the key, which is also the one ResolveShortCuts gives
// it to.
QAction* TMainActionRegistry::ShortCutOwner(const QKeySequence& Key) const {
    for (const TEntry& e : FEntries)
        if (e.Keys.contains(Key))
            return e.Action;
    return nullptr;
}

// The pointer is kept and not owned, so the layout must outlive its use here. Null switches to the
// system's layout.
void TMainActionRegistry::SetLayout(const TKeyboardLayoutSource* Layout) {
    FLayout = Layout;
    ResolveShortCuts();
}

const TKeyboardLayoutSource& TMainActionRegistry::Layout() const {
    return FLayout ? *FLayout : SystemKeyboardLayout();
}

void TMainActionRegistry::ResolveShortCuts() {
    // A key two actions name goes to the earlier one only: two actions
    // holding one key would make the key do nothing at all.
    QList<QKeySequence> taken;
    for (TEntry& e : FEntries) {
        QStringList unknown;
        // Keys receives the full parsed list; the list cut down to free keys goes to the QAction
        // alone.
        e.Keys = ParseShortCutText(e.ShortCutText, Layout(), &unknown);
        for (const QString& u : unknown)
            GlobalLog(QStringLiteral("Unknown shortcut [") + u + QStringLiteral("] of ") + e.Action->objectName());
        QList<QKeySequence> own;
        // If one action has "F5" and a later one "F5; F6", the later one is left with F6. A key
        // written twice in one text is dropped the second time in the same way.
        for (const QKeySequence& k : e.Keys)
            if (!taken.contains(k)) {
                own << k;
                taken << k;
            }
        // Set even when the list is empty, which removes keys the action held before.
        e.Action->setShortcuts(own);
    }
}

// An unknown name gives 0, the same as a tag of that value.
double TMainActionRegistry::Tag(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[size_t(i)].Tag : 0;
}

void TMainActionRegistry::SetTag(const QString& Name, double Value) {
    const int i = IndexOf(Name);
    if (i >= 0)
        FEntries[size_t(i)].Tag = Value;
}

// Finds the entry by pointer, so it works without the name. An action that is not in the registry
// gives 0.
double TMainActionRegistry::Tag(QAction* Action) const {
    const int i = FIndexOfAction.value(Action, -1);
    return i >= 0 ? FEntries[size_t(i)].Tag : 0;
}

void TMainActionRegistry::SetTag(QAction* Action, double Value) {
    const int i = FIndexOfAction.value(Action, -1);
    if (i >= 0)
        FEntries[size_t(i)].Tag = Value;
}

// An unknown name gives -1.
int TMainActionRegistry::ImageIndex(const QString& Name) const {
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[size_t(i)].ImageIndex : -1;
}

void TMainActionRegistry::SetImageIndex(const QString& Name, int Index) {
    const int i = IndexOf(Name);
    if (i >= 0)
        FEntries[size_t(i)].ImageIndex = Index;
}

namespace {
// A submenu of a main menu: the entry of the family's own action opens it,
// and it holds the family's actions of that menu (those whose names begin
// with the prefix), in table order. The repeat actions of the tool panel
// ("..._DoLast...") stay in the menu itself.
struct TMenuFamily {
    const char* Category;
    const char* MenuAction;
    // Serves as the submenu's object name and as its key for Menu().
    const char* Name;
    // Compared with case, so it must be spelled exactly as in the action names.
    const char* Prefix;
};
constexpr TMenuFamily MenuFamilies[] = {
    // The play and scroll modes: their entries show the mode and open the
    // modes to choose from, as their tool buttons drop them.
    {"MainMenu_Playback", "Action_Playback_Playmode", "MI_Playback_Playmode", "Action_Playback_Playmode_"},
    {"MainMenu_Playback", "Action_Playback_Scrollmode", "MI_Playback_Scrollmode", "Action_Playback_ScrollMode_"},
    {"MainMenu_Tracks", "Action_Tracks_Zoom", "MI_Tracks_Zoom", "Action_View_Zoom_"},
    {"MainMenu_Tracks", "Action_Tracks_Scroll", "MI_Tracks_Scroll", "Action_View_Scroll_"},
    {"MainMenu_Tracks", "Action_Tracks_Size", "MI_Tracks_Size", "Action_Tracks_Size_"},
    {"MainMenu_Tracks", "Action_Tracks_Select", "MI_Tracks_Select", "Action_Tracks_Select_"},
    {"MainMenu_Tracks", "Action_Tracks_Area", "MI_Tracks_Area", "Action_Area_"},
    {"MainMenu_Project", "Action_Project_Export", "MI_Project_Export", "Action_Project_Export_"},
    {"MainMenu_Edit", "Action_Edit_Commands_Select", "MI_Edit_Commands_Select", "Action_Commands_Select_"},
    {"MainMenu_Screen", "Action_quovanta_BrightnessFullscreen", "MI_quovanta_BrightnessFullscreen",
     "Action_quovanta_BrightnessFullscreen_"},
    {"MainMenu_Screen", "Action_quovanta_ActualCamera", "MI_quovanta_ActualCamera", "Action_quovanta_ActualCamera_"},
    {"MainMenu_Windows", "Action_WindowManager_Savewindows", "MI_WindowManager_Savewindows",
     "Action_WindowManager_Save_"},
    // The information modes of the track headers and of the tracks: each
    // main entry opens its modes (the headers' with their toggler).
    {"MainMenu_Modes", "Action_InformationsMode_Headerpanel_Main", "MI_InformationsMode_Headerpanel",
     "Action_InformationsMode_Headerpanel_"},
    {"MainMenu_Modes", "Action_InformationsMode_Track_Main", "MI_InformationsMode_Track",
     "Action_InformationsMode_Track_"},
};

// Returns a pointer into MenuFamilies, which FillMenuBar uses as map key, or null for an action
// that stays in the menu itself.
const TMenuFamily* FamilyOf(const QString& Category, const QString& Name) {
    if (Name.contains(QLatin1String("_DoLast")))
        return nullptr;
    // The opening action must not land in its own submenu. The last test matters for
    // Action_InformationsMode_Headerpanel_Main, whose name begins with the prefix of its own
    // family.
    for (const TMenuFamily& f : MenuFamilies)
        if (Category == QLatin1String(f.Category) && Name.startsWith(QLatin1String(f.Prefix)) &&
            Name != QLatin1String(f.MenuAction))
            return &f;
    return nullptr;
}
} // namespace

// Keeps the hint and puts the reason on a new line after it. False means the name is unknown and
// nothing was changed.
bool TMainActionRegistry::DisableWithReason(const QString& Name, const QString& Reason) {
    QAction* a = Action(Name);
    if (!a)
        return false;
    a->setProperty(DisabledReasonProperty, Reason);
    a->setStatusTip(a->statusTip().isEmpty() ? Reason : a->statusTip() + QStringLiteral("\r\n") + Reason);
    // Taken from the status tip just built, so the tool tip shows hint and reason too. For an
    // action without a hint the reason replaces the caption there.
    a->setToolTip(a->statusTip());
    a->setEnabled(false);
    return true;
}

// Empty for a null action and for one not disabled through DisableWithReason.
QString TMainActionRegistry::DisabledReason(const QAction* Action) {
    return Action ? Action->property(DisabledReasonProperty).toString() : QString();
}

void TMainActionRegistry::FillMenuBar(QMenuBar* Bar) const {
    for (const TMainMenuCategory& c : MainMenuCategories()) {
        const QString category = QString::fromLatin1(c.Category);
        QMenu* menu = Bar->addMenu(QString::fromUtf8(c.Caption));
        menu->setObjectName(QStringLiteral("MI_") + category);
        // Makes the menu available to Menu(), which returns null for it until this has run.
        FMenus[category] = menu;
        // The submenus first, each on the entry of its own action, so that
        // the family's actions land in them wherever the table lists them.
        std::map<const TMenuFamily*, QMenu*> submenus;
        for (const TMenuFamily& f : MenuFamilies) {
            // Without the opening action in the table no submenu is made, and the family's actions
            // fall back to the main menu below.
            QAction* own = Action(QLatin1String(f.MenuAction));
            if (category != QLatin1String(f.Category) || !own)
                continue;
            auto* sub = new QMenu(menu);
            sub->setObjectName(QLatin1String(f.Name));
            sub->setTitle(own->text());
            // The opening action becomes a submenu entry; the loop below adds it to the menu like
            // any other. ExecuteMenuShortCut from now on searches its submenu instead of its own
            // shortcut.
            own->setMenu(sub);
            submenus[&f] = sub;
            FMenus[QLatin1String(f.Name)] = sub;
        }
        for (const TEntry& e : FEntries) {
            if (e.Category != category || !e.InMenus)
                continue;
            // In MainMenu_Tracks, an action whose name begins with Action_View_Zoom_ goes to the
            // submenu MI_Tracks_Zoom; one without a family, or whose family has no submenu, goes
            // to the menu itself.
            const TMenuFamily* family = FamilyOf(category, e.Action->objectName());
            auto sub = family ? submenus.find(family) : submenus.end();
            (sub != submenus.end() ? sub->second : menu)->addAction(e.Action);
        }
    }
}

// Accepts a category such as "MainMenu_Edit" or a submenu name such as "MI_Tracks_Zoom".
QMenu* TMainActionRegistry::Menu(const QString& Category) const {
    auto it = FMenus.find(Category);
    return it != FMenus.end() ? it->second : nullptr;
}

// Lists, in table order, the actions that would emit UnboundTriggered instead of running
// something.
QStringList TMainActionRegistry::UnboundNames() const {
    QStringList names;
    for (const TEntry& e : FEntries)
        if (!e.Handler)
            names << e.Action->objectName();
    return names;
}

} // namespace marlith
