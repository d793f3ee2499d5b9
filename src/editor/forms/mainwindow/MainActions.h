#pragma once

// The main window's actions: one registry built from a data table, with
// menus by category, shortcuts resolved for the keyboard layout and
// handlers bound by name. An action without a handler does nothing.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace marlith {

struct TMainActionDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
    // Key names as the user reads them ("Ctrl+Shift+A", "numeric-pad plus",
    // "OEM 102"); the primary first, secondary ones after ";".
    const char* ShortCuts;
    const char* Category;
    int ImageIndex;
    // Actions of one group above 0 are a radio group.
    int GroupIndex;
    bool Visible;
};

// The table of every action, in registry order.
const std::vector<TMainActionDef>& MainActionTable();

// The menu categories, in main-menu order, with the menu captions.
struct TMainMenuCategory {
    const char* Category;
    const char* Caption;
};
const std::vector<TMainMenuCategory>& MainMenuCategories();

// Where the keyboard layout comes from. The three layout-dependent keys
// ("OEM 3", "OEM 5" and "OEM 102") name keys by their place on the
// keyboard: the layout says which scan code each is on and which key that
// scan code produces.
class TKeyboardLayoutSource {
public:
    virtual ~TKeyboardLayoutSource() = default;
    // The layout's short name: "us", "de", "fr", "gb", ...
    virtual QString LayoutName() const = 0;
    // The native scan code (PC set 1) of an OEM key number (3, 5 or 102);
    // 0 when the layout has no such key.
    virtual uint32_t ScanCodeOfOemKey(int OemNumber) const;
    // The key an unshifted press of ScanCode produces; 0 when unknown.
    virtual int KeyOfScanCode(uint32_t ScanCode) const;
    // The key the shortcut texts name for a press that reports Key, where it
    // is another one; 0 when the press names Key itself. A key of the digit
    // row is its digit, whatever the layout types on it (a sign with Shift,
    // or on a French keyboard a letter or sign without); a layout-dependent
    // key pressed with Shift is its unshifted key. ScanCode (PC set 1, 0
    // when unknown) finds the key by its place, else the layout's table of
    // what it types finds it.
    virtual int ShortCutKeyOf(int Key, bool Shift, uint32_t ScanCode) const;
};

// A layout given by name (tests, and the system layout once read).
class TNamedKeyboardLayout : public TKeyboardLayoutSource {
public:
    explicit TNamedKeyboardLayout(QString Name) : FName(std::move(Name)) {}
    QString LayoutName() const override { return FName; }

private:
    QString FName;
};

// The layout of this machine: the X keyboard setting of the system
// (/etc/default/keyboard, XKB_DEFAULT_LAYOUT), else the input locale.
const TKeyboardLayoutSource& SystemKeyboardLayout();

// Turns one shortcut text into key sequences for Layout; names it does not
// know are reported through Unknown and skipped.
QList<QKeySequence> ParseShortCutText(const QString& Text, const TKeyboardLayoutSource& Layout,
                                      QStringList* Unknown = nullptr);

// The property of an action that this program cannot carry out here: the
// reason, which its hint also gives; such an action stays disabled.
inline constexpr const char* DisabledReasonProperty = "DisabledReason";

class TMainActionRegistry : public QObject {
    Q_OBJECT
public:
    // Creates every action of the table as a child of Owner (which makes
    // the shortcuts work in Owner's window).
    explicit TMainActionRegistry(QObject* Owner, const TKeyboardLayoutSource* Layout = nullptr);
    ~TMainActionRegistry() override;

    QAction* Action(const QString& Name) const;
    const std::vector<QAction*>& Actions() const { return FActions; }
    QString Category(const QString& Name) const;
    int IndexOf(const QString& Name) const;

    // The handler run when the action triggers; an empty one unbinds.
    bool Bind(const QString& Name, std::function<void()> Handler);
    bool IsBound(const QString& Name) const;

    // Replaces an action's shortcut text (primary first, then ";"-separated
    // secondary ones) and resolves every shortcut again.
    bool SetShortCutText(const QString& Name, const QString& Text);
    QString ShortCutText(const QString& Name) const;
    // Every key of the action, the ones owned by earlier actions included.
    QList<QKeySequence> ShortCuts(const QString& Name) const;
    // The primary key as the user reads it ("" without).
    QString ShortCutDisplay(const QString& Name) const;
    // The action a key press runs: the first in registry order that names
    // the key; nullptr when none does.
    QAction* ShortCutOwner(const QKeySequence& Key) const;

    // Resolves the layout-dependent keys again (the layout changed).
    void SetLayout(const TKeyboardLayoutSource* Layout);
    const TKeyboardLayoutSource& Layout() const;

    // The value an action shows was last computed from (the caches of the
    // idle update); 0 until set.
    double Tag(const QString& Name) const;
    void SetTag(const QString& Name, double Value);
    double Tag(QAction* Action) const;
    void SetTag(QAction* Action, double Value);
    // The image index an action shows (-1: none).
    int ImageIndex(const QString& Name) const;
    void SetImageIndex(const QString& Name, int Index);

    // One menu per category in the main-menu order; invisible actions and
    // the additional shortcuts get none.
    void FillMenuBar(QMenuBar* Bar) const;
    QMenu* Menu(const QString& Category) const;

    // Names of the actions that have no handler bound.
    QStringList UnboundNames() const;
    // Disables the action for good with its reason (appended to its hint on
    // a line of its own); false for an unknown name.
    bool DisableWithReason(const QString& Name, const QString& Reason);
    // The reason an action is disabled for good ("" when it is not).
    static QString DisabledReason(const QAction* Action);

Q_SIGNALS:
    // An action triggered that has no handler.
    void UnboundTriggered(const QString& Name);

private:
    void ResolveShortCuts();
    struct TEntry {
        QAction* Action = nullptr;
        QString Category;
        QString ShortCutText;
        QList<QKeySequence> Keys;
        std::function<void()> Handler;
        double Tag = 0;
        int ImageIndex = -1;
        bool InMenus = true;
    };
    std::vector<QAction*> FActions;
    std::vector<TEntry> FEntries;
    QHash<QString, int> FIndex;
    QHash<QAction*, int> FIndexOfAction;
    const TKeyboardLayoutSource* FLayout = nullptr;
    mutable std::map<QString, QMenu*> FMenus;
};

} // namespace marlith
