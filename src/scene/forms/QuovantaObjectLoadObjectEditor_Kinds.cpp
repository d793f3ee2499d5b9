// The load-object editor's controls of the object kinds and of the basics
// page that the other page files leave: the image kind's depth image and
// basic form, the text kind's content, font and parser pages (with the
// font dialog and the list of the characters the font has), the 3D
// model's options, the base rectangle's scaling and the comment colour.
// Like every handler of the window they change only the working copy; the
// update pass writes what differs into the commands.

#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/fonts/ZRL_SurfaceFont_Glyphs.h"
#include "scene/forms/SceneEditorControls.h"
#include "ui/ColorFontRoutines.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Dialogs.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace marlith {

using loadobjecteditor::LoadCheck;
using loadobjecteditor::LoadGroup;
using loadobjecteditor::LoadShowCheck;

namespace {

// Runs Action on a double click of the watched widget.
class TKindsDoubleClick : public QObject {
public:
    // The filter is a child of the watched widget, so Qt deletes it together with that widget. A
    // caller can therefore create one with new and keep no pointer to it.
    TKindsDoubleClick(QWidget* Watched, std::function<void()> Action) : QObject(Watched), FAction(std::move(Action)) {
        Watched->installEventFilter(this);
    }
    // The result is false on every path, so the watched widget still gets the double click and all
    // its other events. The action runs before the widget sees the click.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonDblClick && FAction)
            FAction();
        return false;
    }

private:
    std::function<void()> FAction;
};

// Auto-default is switched off because in a dialog Enter presses an auto-default button, and Enter
// typed in one of the edits must not open a file or font dialog. An empty Hint leaves the button
// without a tooltip.
QPushButton* KindsButton(const QString& Name, const QString& Caption, QWidget* Parent, const QString& Hint = QString()) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    if (!Hint.isEmpty())
        b->setToolTip(Hint);
    return b;
}

// The two font-size buttons of a memo, side by side at its top: one
// button's height, so that they show whole also on a short page.
QHBoxLayout* KindsSizeButtons(QPushButton* Plus, QPushButton* Minus) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The list fixes the order on screen: plus stands left of minus, whatever order the caller
    // created them in.
    for (QPushButton* b : {Plus, Minus}) {
        // Small square buttons: the style sheet's least button width is
        // not theirs, so their size is given there too.
        const int side = b->fontMetrics().height() + 8;
        // Least and greatest size are the same, which pins the button to a square. With a font
        // height of 16 the side is 16 + 8 = 24 pixels in both directions.
        b->setStyleSheet(QStringLiteral("min-width: %1px; max-width: %1px; min-height: %1px; max-height: %1px; padding: 0px;")
                             .arg(side));
        row->addWidget(b, 0, Qt::AlignTop);
    }
    return row;
}

// Items may be empty. The basic form's box starts that way and gets its entries afterwards, each
// with a data value that a plain string list could not carry.
QComboBox* KindsCombo(const QString& Name, QWidget* Parent, const QStringList& Items) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    c->addItems(Items);
    return c;
}

// Shows a stored index without disturbing the user: a box that has the focus or an open list is
// left as it is. The signals are blocked, so no slot takes the shown index for a choice. An index
// outside the list clears the box; index 5 in a list of 3 entries becomes -1 and shows nothing.
void KindsShowIndex(QComboBox* Combo, int Index) {
    if (Combo->hasFocus() || Combo->view()->isVisible())
        return;
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Index >= 0 && Index < Combo->count() ? Index : -1);
}

// Writes only when the text differs, since setText moves the cursor and drops the undo history. No
// signal blocker is needed for the handlers here: they hang on editingFinished, which setText does
// not emit.
void KindsShowText(QLineEdit* Edit, const QString& Text) {
    if (!Edit->hasFocus() && Edit->text() != Text)
        Edit->setText(Text);
}

// Unlike a line edit's editingFinished, a memo's textChanged is also emitted when the program sets
// the text, so the signals are blocked here. The comparison keeps the cursor, the scroll position
// and the undo history when nothing has changed.
void KindsShowMemo(QPlainTextEdit* Memo, const QString& Text) {
    if (!Memo->hasFocus() && Memo->toPlainText() != Text) {
        const QSignalBlocker block(Memo);
        Memo->setPlainText(Text);
    }
}

// The text of the list of a font's characters: one line per range, each
// character followed by a blank; NUL and the characters that break lines
// (line feed, carriage return, the line and paragraph separators) stay
// out, so that each range stays one line of the memo.
QString KindsCharacterLines(const TZRL_FontUnicodeRanges& Ranges) {
    QString text;
    for (const TZRL_FontUnicodeRange& r : Ranges.Ranges) {
        // The break goes before a range and only after earlier text, so the result has neither a
        // leading nor a trailing line break.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        // Both ends of the range are included: 65 to 67 gives "A B C " with a blank at the end.
        // The counter has 32 bits, so a range that ends at 0xFFFF is left normally, where a 16-bit
        // counter would wrap to 0 and never stop.
        for (uint32_t c = r.First; c <= r.Last; ++c)
            if (c != 0 && c != 10 && c != 13 && c != 0x2028 && c != 0x2029) {
                text += QChar(char16_t(c));
                text += QLatin1Char(' ');
            }
    }
    return text;
}

} // namespace

// ----- Basics: scaling; comment page: colour -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateScalingAndCommentColor(QWidget* Basics, QVBoxLayout* Layout) {
    // LoadGroup hands back the new group's grid through this variable. It is used for two groups
    // in turn, so each group's controls must be added before the next LoadGroup call replaces the
    // pointer.
    QGridLayout* grid = nullptr;
    QGroupBox* g = LoadGroup(QStringLiteral("GroupBox_Scaling"), QStringLiteral("Scaling"), Basics, grid,
                             QStringLiteral("CheckBox_Selected_ImageScaling"), 2);
    CheckBox_quovanta_ScaleNewObjects_BIG =
        LoadCheck(QStringLiteral("CheckBox_quovanta_ScaleNewObjects_BIG"), QStringLiteral("Touch from outside"), g,
                  QStringLiteral("Touch objects base aspect ratio rectangle from outside"));
    CheckBox_quovanta_ScaleNewObjects_SMALL =
        LoadCheck(QStringLiteral("CheckBox_quovanta_ScaleNewObjects_SMALL"), QStringLiteral("Touch from inside"), g,
                  QStringLiteral("Touch objects base aspect ratio rectangle from inside"));
    grid->addWidget(CheckBox_quovanta_ScaleNewObjects_BIG, 0, 0);
    grid->addWidget(CheckBox_quovanta_ScaleNewObjects_SMALL, 0, 1);
    grid->setColumnStretch(1, 1);
    Layout->addWidget(g);
    // The signal is clicked and not toggled: clicked comes only from the user, so the setChecked
    // calls that show a state do not run the handler again.
    connect(CheckBox_quovanta_ScaleNewObjects_BIG, &QCheckBox::clicked, this, [this] { ScaleNewObjectsClick(true); });
    connect(CheckBox_quovanta_ScaleNewObjects_SMALL, &QCheckBox::clicked, this, [this] { ScaleNewObjectsClick(false); });

    // The colour group joins the frame's comment page.
    auto* comment = qobject_cast<QVBoxLayout*>(TabSheet_Basics->layout());
    g = LoadGroup(QStringLiteral("GroupBox_CommentColor"), QStringLiteral("Color"), TabSheet_Basics, grid,
                  QStringLiteral("CheckBox_Selected_Comment_Color"), 1);
    g->setToolTip(QStringLiteral("Color shown in vertical scrollbar if this command is actually loaded"));
    TFrame_KTR_ColorBox_CommentColor = new TFrame_KTR_ColorBox(g);
    TFrame_KTR_ColorBox_CommentColor->setObjectName(QStringLiteral("TFrame_KTR_ColorBox_CommentColor"));
    grid->addWidget(TFrame_KTR_ColorBox_CommentColor, 0, 0);
    grid->setColumnStretch(0, 1);
    // If the page has no vertical box layout the cast gives null. The group then remains a child
    // of the page but no layout places it.
    if (comment)
        comment->addWidget(g);
    // The colour goes straight into the working copy, with no show-all pass. While FShowing is set
    // the event is ignored, so a colour set by the program does not count as an edit.
    TFrame_KTR_ColorBox_CommentColor->OnColorChangeWithinDialogEvent = [this](QObject*) {
        if (!FShowing)
            Copy.New_CommentColor = TFrame_KTR_ColorBox_CommentColor->GetSelectedColor();
    };
}

// Makes two check boxes act as one choice, which can also be switched by clicking the box that is
// already checked. If the outside box is on and gets clicked, it goes off, the inside box goes on,
// and New_ImageTouchFromOutside becomes false.
void TForm_QuovantaObjectLoadObjectCommandEditor::ScaleNewObjectsClick(bool FromOutside) {
    if (FShowing)
        return;
    // The two boxes always show opposite states; the outside box decides.
    QCheckBox* clicked = FromOutside ? CheckBox_quovanta_ScaleNewObjects_BIG : CheckBox_quovanta_ScaleNewObjects_SMALL;
    QCheckBox* other = FromOutside ? CheckBox_quovanta_ScaleNewObjects_SMALL : CheckBox_quovanta_ScaleNewObjects_BIG;
    LoadShowCheck(other, !clicked->isChecked());
    // This has to follow the update of the other box. After a click on the inside box, the outside
    // box has its new state only from the line above, and reading it earlier would store the old
    // choice.
    Copy.New_ImageTouchFromOutside = CheckBox_quovanta_ScaleNewObjects_BIG->isChecked();
    Force_Alles_Anzeigen();
}

// ----- the image kind: depth image and basic form -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateImageKindGroups(QWidget* Page, QVBoxLayout* Layout) {
    QGridLayout* grid = nullptr;
    QGroupBox* g = LoadGroup(QStringLiteral("GroupBox_ZImage"), QStringLiteral("Z-image"), Page, grid,
                             QStringLiteral("CheckBox_Selected_ZImage"), 2);
    g->setToolTip(QStringLiteral("The Z-image modifies the Z-coordinates of the basic-form."));
    QPushButton* browse = loadobjecteditor::LoadFileEdit(g, grid, QStringLiteral("Edit_ZImagefile"),
                                                         QStringLiteral("Button_Browse_ZImage"), Edit_ZImagefile);
    Layout->addWidget(g);
    // Leaving the edit or pressing Enter emits editingFinished, so a half-typed name is not
    // checked at every key.
    connect(Edit_ZImagefile, &QLineEdit::editingFinished, this, [this] { Edit_ZImagefileExit(); });
    connect(browse, &QPushButton::clicked, this, [this] { Button_Browse_ZImageClick(); });
    // A dropped file name goes through the same handler as a typed one and so meets the same check
    // of the name. The drop needs its own callback, because setting an edit's text does not emit
    // editingFinished.
    RegisterFileDropEdit(Edit_ZImagefile, [this] { Edit_ZImagefileExit(); });

    g = LoadGroup(QStringLiteral("GroupBox_BasicForm"), QStringLiteral("Basic Form"), Page, grid,
                  QStringLiteral("CheckBox_Selected_Appearance"), 1);
    ComboBox_BasicForm = KindsCombo(QStringLiteral("ComboBox_BasicForm"), g, {});
    // Each entry carries its form number as item data. The handler and the display both go by this
    // number and not by the position, so the list can be reordered or shortened without changing
    // what is stored.
    for (const int32_t form : LoadObjectBasicForms())
        ComboBox_BasicForm->addItem(ModifierImageSourceTable[size_t(form)].Descr, form);
    grid->addWidget(ComboBox_BasicForm, 0, 0);
    grid->setColumnStretch(0, 1);
    Layout->addWidget(g);
    connect(ComboBox_BasicForm, &QComboBox::activated, this, [this] { ComboBox_BasicFormSelect(); });
}

// Takes the typed name into the working copy if it passes as an image file name, with blanks at
// both ends removed first. The copy is changed only in that case.
void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_ZImagefileExit() {
    const QString text = Edit_ZImagefile->text().trimmed();
    // A name that is no image file: the edit shows the depth image again.
    if (IsValidImageFileName(text, false)) {
        Copy.New_ZImageFileName = text;
        Force_Alles_Anzeigen();
    } else {
        // The text is set directly and not by KindsShowText, which would skip an edit that has the
        // focus, as it still has after Enter.
        Edit_ZImagefile->setText(Copy.New_ZImageFileName);
    }
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_Browse_ZImageClick() {
    // The dialog is a replaceable callable. An unset one gives an empty string, just like a
    // cancelled dialog, and both leave the working copy as it was.
    const QString chosen = OpenImageDialog ? OpenImageDialog(Copy.New_ZImageFileName) : QString();
    if (chosen.isEmpty())
        return;
    Copy.New_ZImageFileName = chosen;
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::ComboBox_BasicFormSelect() {
    // With no entry selected currentData is invalid and toInt would give 0, which would be stored
    // as if the user had chosen form 0.
    if (FShowing || ComboBox_BasicForm->currentIndex() < 0)
        return;
    Copy.New_ImageForm = ComboBox_BasicForm->currentData().toInt();
    Force_Alles_Anzeigen();
}

// ----- the text kind: content, font and parser -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateTextPages(QWidget* Page, QVBoxLayout* Layout) {
    // The three tabs are built first and the signals are connected at the end. Filling the boxes
    // and setting the ranges therefore runs none of the handlers while some controls do not exist
    // yet.
    PageControl_FontSettings = new QTabWidget(Page);
    PageControl_FontSettings->setObjectName(QStringLiteral("PageControl_FontSettings"));
    Layout->addWidget(PageControl_FontSettings, 1);
    QGridLayout* grid = nullptr;

    // Content: the text itself or the file (or address) it comes from.
    auto* content = new QWidget(PageControl_FontSettings);
    content->setObjectName(QStringLiteral("TabSheet_Font_Content"));
    auto* c = new QVBoxLayout(content);
    QGroupBox* g = LoadGroup(QStringLiteral("GroupBox_TextContent_Direct"), QStringLiteral("Text"), content, grid,
                             QStringLiteral("CheckBox_Selected_Text_Content"), 2);
    Memo_Text_Content = new QPlainTextEdit(g);
    Memo_Text_Content->setObjectName(QStringLiteral("Memo_Text_Content"));
    // Room for at least four lines and a small margin: a line spacing of 15 gives 15 * 4 + 12 = 72
    // pixels.
    Memo_Text_Content->setMinimumHeight(Memo_Text_Content->fontMetrics().lineSpacing() * 4 + 12);
    QPushButton* contentMinus =
        KindsButton(QStringLiteral("Button_Font_Content_Size_Minus"), QStringLiteral("-"), g, QStringLiteral("Smaller editor-fontsize"));
    QPushButton* contentPlus =
        KindsButton(QStringLiteral("Button_Font_Content_Size_Plus"), QStringLiteral("+"), g, QStringLiteral("Bigger editor-fontsize"));
    grid->addWidget(Memo_Text_Content, 0, 0);
    grid->addLayout(KindsSizeButtons(contentPlus, contentMinus), 0, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    c->addWidget(g, 1);
    g = LoadGroup(QStringLiteral("GroupBox17"), QStringLiteral("Filename/URL"), content, grid,
                  QStringLiteral("CheckBox_Selected_Text_FilenameURLXML"), 2);
    Edit_TextSource_FileNameURL = new QLineEdit(g);
    Edit_TextSource_FileNameURL->setObjectName(QStringLiteral("Edit_TextSource_FileNameURL"));
    QPushButton* select = KindsButton(QStringLiteral("Button_TextSource_FileNameURL_Select"), QStringLiteral("select..."), g);
    grid->addWidget(Edit_TextSource_FileNameURL, 0, 0);
    grid->addWidget(select, 0, 1);
    grid->setColumnStretch(0, 1);
    c->addWidget(g);
    PageControl_FontSettings->addTab(content, QStringLiteral("Content"));

    // Font: the face, its kind and how the text is laid out; the
    // characters the face has.
    auto* fontPage = new QWidget(PageControl_FontSettings);
    fontPage->setObjectName(QStringLiteral("TabSheet_FontSettings_Common"));
    auto* outer = new QVBoxLayout(fontPage);
    outer->setContentsMargins(0, 0, 0, 0);
    // The groups of this page go into the layout returned here, the one inside the scroll area,
    // and not into outer. On a low window they scroll instead of being squeezed.
    QVBoxLayout* f = loadobjecteditor::LoadScrollContent(fontPage, outer, QStringLiteral("ScrollBox_FontSettings"),
                                                         QStringLiteral("Panel_FontSettings"));
    g = LoadGroup(QStringLiteral("GroupBox16"), QStringLiteral("Name"), fontPage, grid,
                  QStringLiteral("CheckBox_Selected_Text_Font"), 3);
    Edit_Text_Font = new QLineEdit(g);
    Edit_Text_Font->setObjectName(QStringLiteral("Edit_Text_Font"));
    // The font is changed only through the font dialog. The edit shows a description made of name,
    // height and style, which is never read back.
    Edit_Text_Font->setReadOnly(true);
    QPushButton* chooseFont = KindsButton(QStringLiteral("Button_Text_Font"), QStringLiteral("select..."), g);
    // The order of the entries matters: ShowKindPages selects index 0 for sft2DTexture and index 1
    // otherwise.
    ComboBox_Text_Type = KindsCombo(QStringLiteral("ComboBox_Text_Type"), g, {QStringLiteral("2D Texture"), QStringLiteral("3D Mesh")});
    grid->addWidget(Edit_Text_Font, 0, 0, 1, 2);
    grid->addWidget(chooseFont, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Type:"), g), 1, 0);
    grid->addWidget(ComboBox_Text_Type, 1, 1);
    grid->setColumnStretch(1, 1);
    f->addWidget(g);

    g = LoadGroup(QStringLiteral("GroupBox18"), QStringLiteral("Settings"), fontPage, grid,
                  QStringLiteral("CheckBox_Selected_Text_Type"), 4);
    // The position in this table is the index used for LoadObjectFontValue, LoadObjectFontDefault
    // and FontValueEdits. The placing below and the number formats in ShowKindPages rely on it
    // too: 0 is the line-break width, 1 to 3 are the spacings, 4 is the depth and 5 the deviation.
    // Moving a row would tie a caption to another value.
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
    } values[LoadObjectFontValueCount] = {
        {"MouseUpDownEdit_Font_MaxLineWidth", "Linebreak:", "Automatic linebreaking if linewidth >= limit (0 = OFF)"},
        {"MouseUpDownEdit_Font_LineSpacing", "Line:", ""},
        {"MouseUpDownEdit_Font_CharacterSpacing", "Character:", ""},
        {"MouseUpDownEdit_Font_BlankSpacing", "Blank:", ""},
        {"MouseUpDownEdit_Text_3DDepth", "3D-depth:", "3D-depth (extrusion) for 3D-Mesh font"},
        {"MouseUpDownEdit_Text_Deviation", "Deviation:", "Font Deviation - Smaller value gives more detailed letters..."},
    };
    QGridLayout* spacing = nullptr;
    QGroupBox* spacingGroup = LoadGroup(QStringLiteral("GroupBox22"), QStringLiteral("Spacing"), g, spacing);
    for (int32_t i = 0; i < LoadObjectFontValueCount; ++i) {
        // The three spacings live in the inner group box and the other values in the outer one.
        // The label gets the same parent as its edit, so both land in the grid that belongs to
        // that parent.
        QWidget* parent = i >= 1 && i <= 3 ? static_cast<QWidget*>(spacingGroup) : g;
        TMouseUpDownEdit* e = SceneEditorValueField(QLatin1String(values[i].Name), parent);
        if (*values[i].Hint)
            e->setToolTip(QLatin1String(values[i].Hint));
        auto* label = new QLabel(QLatin1String(values[i].Caption), parent);
        // Only these two labels get an object name, because ShowKindPages finds them by it to grey
        // them out together with their edits.
        if (i == 4)
            label->setObjectName(QStringLiteral("Label_Font3D_Depth"));
        if (i == 5)
            label->setObjectName(QStringLiteral("Label_Font3D_Deviation"));
        FontValueEdits[size_t(i)] = e;
        // The index is captured by value, since the loop variable is gone when the signal arrives.
        // One pair of handlers thus serves all the value edits.
        connect(e, &QLineEdit::editingFinished, this, [this, i] { FontValueExit(i); });
        e->OnDblClick = [this, i](QObject*) { FontValueDefault(i); };
        if (i >= 1 && i <= 3) {
            spacing->addWidget(label, i - 1, 0);
            spacing->addWidget(e, i - 1, 1);
        } else {
            // Line-break width first; depth and deviation after the
            // alignment and scaling rows.
            const int row = i == 0 ? 0 : i - 1;
            // Index 0 gets row 0, index 4 row 3 and index 5 row 4. Rows 1, 2 and 5 stay free for
            // the two alignment boxes and the scaling box added below.
            grid->addWidget(label, row, 0);
            grid->addWidget(e, row, 1);
        }
    }
    // The position in the list is the stored value: 0 is left, 1 centered, 2 right. The vertical
    // box works the same way with 0 to 4, so new entries belong at the end if stored values are to
    // keep their meaning.
    ComboBox_Text_SurfaceFontTextAlignment_X = KindsCombo(
        QStringLiteral("ComboBox_Text_SurfaceFontTextAlignment_X"), g,
        {QStringLiteral("Left aligned"), QStringLiteral("Centered"), QStringLiteral("Right aligned")});
    ComboBox_Text_SurfaceFontTextAlignment_X->setToolTip(QStringLiteral("Choose the way the text is aligned horizontally"));
    ComboBox_Text_SurfaceFontTextAlignment_Y = KindsCombo(
        QStringLiteral("ComboBox_Text_SurfaceFontTextAlignment_Y"), g,
        {QStringLiteral("Top aligned"), QStringLiteral("Centered (first line)"), QStringLiteral("Bottom aligned (first line)"),
         QStringLiteral("Centered (complete text)"), QStringLiteral("Bottom aligned (complete text)")});
    ComboBox_Text_SurfaceFontTextAlignment_Y->setToolTip(QStringLiteral("Choose the way the text is aligned vertically"));
    SpinEdit_Text_ScalingType = new QSpinBox(g);
    SpinEdit_Text_ScalingType->setObjectName(QStringLiteral("SpinEdit_Text_ScalingType"));
    SpinEdit_Text_ScalingType->setRange(0, 1000);
    SpinEdit_Text_ScalingType->setToolTip(QStringLiteral("Text scaling (0 = Auto, 1 = 1line, 2=lines...)"));
    grid->addWidget(new QLabel(QStringLiteral("Alignment-X:"), g), 1, 0);
    grid->addWidget(ComboBox_Text_SurfaceFontTextAlignment_X, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Alignment-Y:"), g), 2, 0);
    grid->addWidget(ComboBox_Text_SurfaceFontTextAlignment_Y, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Scaling:"), g), 5, 0);
    grid->addWidget(SpinEdit_Text_ScalingType, 5, 1);
    // The spacing group covers rows 0 to 3 in columns 2 and 3, beside the first four value rows.
    // This leaves row 4 of these columns for the check box.
    grid->addWidget(spacingGroup, 0, 2, 4, 2);
    // The box is the inverse of the setting CharactersOnly: checked means that the setting is
    // false. Both the click handler and ShowKindPages turn the value round.
    CheckBox_Text_NOT_CharactersOnly =
        LoadCheck(QStringLiteral("CheckBox_Text_NOT_CharactersOnly"), QStringLiteral("Full alphabet"), g,
                  QStringLiteral("Load all characters, not only the content (longer loading)..."));
    grid->addWidget(CheckBox_Text_NOT_CharactersOnly, 4, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    f->addWidget(g);

    // This group is given no selection check box, as it only displays what ShowFontCharacters
    // finds and holds nothing that goes into the working copy.
    GroupBox_Text_Characters = LoadGroup(QStringLiteral("GroupBox_Text_Characters"), QStringLiteral("Characters"), fontPage, grid);
    Memo_TextCharacters = new QPlainTextEdit(GroupBox_Text_Characters);
    Memo_TextCharacters->setObjectName(QStringLiteral("Memo_TextCharacters"));
    Memo_TextCharacters->setReadOnly(true);
    // A whole range stands on one line and can be very long, so the memo wraps it at its own
    // width.
    Memo_TextCharacters->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo_TextCharacters->setMinimumHeight(Memo_TextCharacters->fontMetrics().lineSpacing() * 5 + 12);
    QPushButton* charactersPlus =
        KindsButton(QStringLiteral("Button_Font_Characters_Size_Plus"), QStringLiteral("+"), GroupBox_Text_Characters);
    QPushButton* charactersMinus =
        KindsButton(QStringLiteral("Button_Font_Characters_Size_Minus"), QStringLiteral("-"), GroupBox_Text_Characters);
    grid->addWidget(Memo_TextCharacters, 0, 0);
    grid->addLayout(KindsSizeButtons(charactersPlus, charactersMinus), 0, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    f->addWidget(GroupBox_Text_Characters, 1);
    PageControl_FontSettings->addTab(fontPage, QStringLiteral("Font"));

    // Parser: the XML tags and the two kinds of parsing.
    auto* parser = new QWidget(PageControl_FontSettings);
    parser->setObjectName(QStringLiteral("TabSheet_FontSettings_XMLParser"));
    auto* p = new QVBoxLayout(parser);
    g = LoadGroup(QStringLiteral("GroupBox21"), QStringLiteral("Tag[.Tag][@[CDATA;] Fontsize; Margin-Up, -Down; R;G;B;A}]"),
                  parser, grid, QStringLiteral("CheckBox_Selected_Text_Parsing"), 1);
    Memo_Font_XMLTaglistEditor = new QPlainTextEdit(g);
    Memo_Font_XMLTaglistEditor->setObjectName(QStringLiteral("Memo_Font_XMLTaglistEditor"));
    grid->addWidget(Memo_Font_XMLTaglistEditor, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    auto* panel = new QWidget(g);
    panel->setObjectName(QStringLiteral("Panel10"));
    auto* boxes = new QHBoxLayout(panel);
    boxes->setContentsMargins(0, 0, 0, 0);
    CheckBox_Font_XMLParser_Enabled = LoadCheck(QStringLiteral("CheckBox_Font_XMLParser_Enabled"), QStringLiteral("XML parsing"), panel);
    CheckBox_Font_Parser_Enabled = LoadCheck(QStringLiteral("CheckBox_Font_Parser_Enabled"), QStringLiteral("Render parsing"), panel);
    boxes->addWidget(CheckBox_Font_XMLParser_Enabled);
    boxes->addWidget(CheckBox_Font_Parser_Enabled);
    boxes->addStretch(1);
    // The panel is added after the memo but takes row 0, so the two check boxes stand above the
    // tag list in row 1.
    grid->addWidget(panel, 0, 0);
    p->addWidget(g, 1);
    PageControl_FontSettings->addTab(parser, QStringLiteral("Parser"));

    // The dialog is created once, owned by the window, and used again for each choice.
    // Button_Text_FontClick loads the current font into it before it opens.
    FontDialog_Text = new TZRLFontDialog(this);
    FontDialog_Text->setObjectName(QStringLiteral("FontDialog_Text"));
    // Kept as a callable so that it can be replaced. The stay-on-top update is disabled only while
    // the file dialog runs, and every path passes the second call that enables it again. A
    // cancelled dialog returns an empty string.
    OpenTextSourceDialog = [this](const QString& Current) {
        SetDisableStayOnTopUpdate(true);
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open a text file..."), Current,
                                                            QStringLiteral("Text files (*.txt *.xml);;All files (*)"));
        SetDisableStayOnTopUpdate(false);
        return chosen;
    };

    // The text is stored at each change and no show-all pass follows, because the memo already
    // shows what was typed. The next pass finds both texts equal and leaves the cursor alone.
    connect(Memo_Text_Content, &QPlainTextEdit::textChanged, this, [this] {
        if (!FShowing)
            Copy.New_SurfaceFont_Text = Memo_Text_Content->toPlainText();
    });
    connect(contentMinus, &QPushButton::clicked, this, [this] { MemoFontSizeStep(Memo_Text_Content, -1); });
    connect(contentPlus, &QPushButton::clicked, this, [this] { MemoFontSizeStep(Memo_Text_Content, 1); });
    connect(charactersMinus, &QPushButton::clicked, this, [this] { MemoFontSizeStep(Memo_TextCharacters, -1); });
    connect(charactersPlus, &QPushButton::clicked, this, [this] { MemoFontSizeStep(Memo_TextCharacters, 1); });
    connect(Edit_TextSource_FileNameURL, &QLineEdit::editingFinished, this, [this] { Edit_TextSource_FileNameURLExit(); });
    RegisterFileDropEdit(Edit_TextSource_FileNameURL, [this] { Edit_TextSource_FileNameURLExit(); });
    connect(select, &QPushButton::clicked, this, [this] { Button_TextSource_FileNameURL_SelectClick(); });
    connect(chooseFont, &QPushButton::clicked, this, [this] { Button_Text_FontClick(); });
    // The object is not stored, as its constructor makes it a child of the edit. A double click on
    // the font description opens the same dialog as the button.
    new TKindsDoubleClick(Edit_Text_Font, [this] { Button_Text_FontClick(); });
    connect(ComboBox_Text_Type, &QComboBox::activated, this, [this] { ComboBox_Text_TypeChange(); });
    // Both boxes share one handler body. The captured pointer tells which box was used and so
    // which of the two alignment fields receives the index.
    for (QComboBox* combo : {ComboBox_Text_SurfaceFontTextAlignment_X, ComboBox_Text_SurfaceFontTextAlignment_Y})
        connect(combo, &QComboBox::activated, this, [this, combo](int Index) {
            if (FShowing || Index < 0)
                return;
            (combo == ComboBox_Text_SurfaceFontTextAlignment_X ? Copy.New_FontSettings.TextAlignment_X
                                                               : Copy.New_FontSettings.TextAlignment_Y) = Index;
            Force_Alles_Anzeigen();
        });
    // valueChanged also fires when the program sets the value, so the handler tests FShowing and
    // ShowKindPages blocks the signals as well.
    connect(SpinEdit_Text_ScalingType, &QSpinBox::valueChanged, this, [this](int Value) {
        if (FShowing)
            return;
        Copy.New_FontSettings.ScalingType = Value;
        Force_Alles_Anzeigen();
    });
    connect(CheckBox_Text_NOT_CharactersOnly, &QCheckBox::clicked, this, [this](bool On) {
        if (FShowing)
            return;
        Copy.New_FontSettings.CharactersOnly = !On;
        Force_Alles_Anzeigen();
    });
    connect(Memo_Font_XMLTaglistEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!FShowing)
            Copy.New_FontParsing.XMLTagList = Memo_Font_XMLTaglistEditor->toPlainText();
    });
    // No test of FShowing is needed in these two handlers, since clicked is not emitted when the
    // program changes the check state.
    connect(CheckBox_Font_XMLParser_Enabled, &QCheckBox::clicked, this, [this](bool On) {
        Copy.New_FontParsing.XMLParserEnabled = On;
        Force_Alles_Anzeigen();
    });
    connect(CheckBox_Font_Parser_Enabled, &QCheckBox::clicked, this, [this](bool On) {
        Copy.New_FontParsing.ParserEnabled = On;
        Force_Alles_Anzeigen();
    });
}

// Translates the working copy's font into a QFont, runs the dialog and takes the result back
// through FontDialog_TextApply. That method also serves the Apply button, so an applied font is
// already in the copy while the dialog is open and stays there if the user then cancels.
void TForm_QuovantaObjectLoadObjectCommandEditor::Button_Text_FontClick() {
    const TLoadObjectFont& f = Copy.New_Font;
    QFont font(f.Name);
    // Qt accepts only point sizes above 0. A height of 0 or less therefore leaves the QFont at its
    // default size.
    if (f.Height > 0)
        font.setPointSize(f.Height);
    font.setBold((f.Style & fsBold) != 0);
    font.setItalic((f.Style & fsItalic) != 0);
    font.setUnderline((f.Style & fsUnderline) != 0);
    font.setStrikeOut((f.Style & fsStrikeOut) != 0);
    font.setFixedPitch(f.Pitch == fpFixed);
    FontDialog_Text->Font = font;
    FontDialog_Text->OnApply = [this](const QFont& Font) { FontDialog_TextApply(Font); };
    SetDisableStayOnTopUpdate(true);
    const bool ok = FontDialog_Text->Execute(this);
    SetDisableStayOnTopUpdate(false);
    if (ok)
        FontDialog_TextApply(FontDialog_Text->Font);
}

// Writes a chosen font into the working copy. Parts the QFont does not state keep their old value:
// an empty family leaves the name, and a size given in pixels, for which pointSize returns -1,
// leaves the height.
void TForm_QuovantaObjectLoadObjectCommandEditor::FontDialog_TextApply(const QFont& Font) {
    TLoadObjectFont& f = Copy.New_Font;
    if (!Font.family().isEmpty())
        f.Name = Font.family();
    if (Font.pointSize() > 0)
        f.Height = Font.pointSize();
    // The style is built anew from the four flags and not merged into the old one, so a flag the
    // user has switched off really disappears. Bold with underline gives fsBold | fsUnderline.
    f.Style = (Font.bold() ? fsBold : 0) | (Font.italic() ? fsItalic : 0) | (Font.underline() ? fsUnderline : 0) |
              (Font.strikeOut() ? fsStrikeOut : 0);
    // Qt tells only whether the face has a fixed pitch: a variable pitch
    // keeps the command's own setting.
    if (QFontInfo(Font).fixedPitch())
        f.Pitch = fpFixed;
    else if (f.Pitch == fpFixed)
        f.Pitch = fpDefault;
    Force_Alles_Anzeigen();
}

// Stores one edited font value. The index range is checked first because it selects both the field
// and the edit.
void TForm_QuovantaObjectLoadObjectCommandEditor::FontValueExit(int32_t Index) {
    if (FShowing || Index < 0 || Index >= LoadObjectFontValueCount)
        return;
    // This is a reference into the working copy, so the assignment below changes the field itself.
    // The old value also goes into the conversion as its second argument.
    float& value = LoadObjectFontValue(Copy.New_FontSettings, Index);
    value = LoadObjectEditorFloat(FontValueEdits[size_t(Index)]->text(), value);
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::FontValueDefault(int32_t Index) {
    if (Index < 0 || Index >= LoadObjectFontValueCount)
        return;
    // The edit gives up the focus, so that the show-all pass writes it.
    FontValueEdits[size_t(Index)]->clearFocus();
    // The default must be written after the focus is given up. Losing the focus can emit
    // editingFinished, and FontValueExit then stores the text of the edit; in the opposite order
    // that text would overwrite the default.
    LoadObjectFontValue(Copy.New_FontSettings, Index) = LoadObjectFontDefault(Index);
    Force_Alles_Anzeigen();
}

// The text is taken without a check, apart from the blanks removed at its ends, because it may be
// an address as well as a file name. An empty edit is accepted and clears the source.
void TForm_QuovantaObjectLoadObjectCommandEditor::Edit_TextSource_FileNameURLExit() {
    if (FShowing)
        return;
    Copy.New_SurfaceFont_TextSourceFileNameURL = Edit_TextSource_FileNameURL->text().trimmed();
    Force_Alles_Anzeigen();
}

void TForm_QuovantaObjectLoadObjectCommandEditor::Button_TextSource_FileNameURL_SelectClick() {
    const QString chosen = OpenTextSourceDialog ? OpenTextSourceDialog(Copy.New_SurfaceFont_TextSourceFileNameURL) : QString();
    // Empty means cancelled here, so the button cannot clear the source; only emptying the edit
    // does that.
    if (chosen.isEmpty())
        return;
    Copy.New_SurfaceFont_TextSourceFileNameURL = chosen;
    Force_Alles_Anzeigen();
}

// Changes only how the memo is displayed, not the working copy. The clamp keeps the size valid for
// setPointSize: at size 1 a step of -1 gives 0, which becomes 1 again, and at 200 a step up stays
// at 200.
void TForm_QuovantaObjectLoadObjectCommandEditor::MemoFontSizeStep(QPlainTextEdit* Memo, int32_t Step) {
    QFont font = Memo->font();
    font.setPointSize(std::clamp(font.pointSize() + Step, 1, 200));
    Memo->setFont(font);
}

// ShowKindPages calls this at every pass, so the work is done only when the font's name or style
// differs from the last one shown. The height is not part of the key, as it does not change which
// characters a face has.
void TForm_QuovantaObjectLoadObjectCommandEditor::ShowFontCharacters() {
    const TLoadObjectFont& f = Copy.New_Font;
    const QString key = f.Name + QLatin1Char('|') + QString::number(f.Style);
    if (key == FShownCharactersFont)
        return;
    // The key is stored before the face is opened. A font that cannot be opened is therefore tried
    // once and not again at each pass, until its name or style changes.
    FShownCharactersFont = key;
    // The content is edited in the font it is drawn with.
    QFont content = Memo_Text_Content->font();
    // Only the family is replaced in the memo's present font, so a size set with the plus and
    // minus buttons survives a change of font. The character list below gets a new font instead
    // and goes back to 10 points.
    content.setFamily(f.Name);
    Memo_Text_Content->setFont(content);
    QFont characters(f.Name);
    characters.setPointSize(10);
    characters.setBold((f.Style & fsBold) != 0);
    characters.setItalic((f.Style & fsItalic) != 0);
    Memo_TextCharacters->setFont(characters);
    // The face the renderer opens for the name (fontconfig's choice).
    TZRL_FontFace face;
    QString error;
    // The ranges stay as constructed if the name is empty or the face does not open. The title and
    // the memo are still written then, so nothing of the font shown before remains.
    TZRL_FontUnicodeRanges ranges;
    if (!f.Name.isEmpty() && face.Open(f.Name, (f.Style & fsBold) != 0, (f.Style & fsItalic) != 0, error))
        ranges = face.UnicodeRanges();
    GroupBox_Text_Characters->setTitle(QStringLiteral("Font-characters: %1 total (in %2 ranges)")
                                           .arg(ranges.GlyphsSupported)
                                           .arg(ranges.Ranges.size()));
    Memo_TextCharacters->setPlainText(KindsCharacterLines(ranges));
}

// ----- the 3D model's options -----

void TForm_QuovantaObjectLoadObjectCommandEditor::CreateModelOptions(QWidget* Page, QVBoxLayout* Layout) {
    QGridLayout* grid = nullptr;
    QGroupBox* g = LoadGroup(QStringLiteral("GroupBox19"), QStringLiteral("Options"), Page, grid,
                             QStringLiteral("CheckBox_Selected_ThreedeeModel_Options"), 3);
    CheckBox_ThreedeeModel_Options_Autoscale = LoadCheck(QStringLiteral("CheckBox_ThreedeeModel_Options_Autoscale"),
                                                         QStringLiteral("Auto scale (to standard size 1)"), g);
    CheckBox_ThreeDeeModel_Options_LoadTextures = LoadCheck(QStringLiteral("CheckBox_ThreeDeeModel_Options_LoadTextures"),
                                                            QStringLiteral("Load referenced textures"), g);
    grid->addWidget(CheckBox_ThreedeeModel_Options_Autoscale, 0, 0, 1, 2);
    grid->addWidget(CheckBox_ThreeDeeModel_Options_LoadTextures, 1, 0, 1, 2);
    for (int32_t i = 0; i < 3; ++i) {
        // The index is stored as the calculation type: 0 is none, 1 is XY, 2 is XZ and 3 is YZ.
        // The order of the entries is thus part of the stored value, and four entries fit easily
        // into the uint8_t.
        QComboBox* calc = KindsCombo(QStringLiteral("ComboBox_ThreeDeeModel_Options_TexCalctype_%1").arg(i), g,
                                     {QStringLiteral("none"), QStringLiteral("XY"), QStringLiteral("XZ"), QStringLiteral("YZ")});
        QCheckBox* correct = LoadCheck(QStringLiteral("CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords_%1").arg(i),
                                       QStringLiteral("Auto correct coordinates"), g);
        ComboBox_ThreeDeeModel_Options_TexCalctype[size_t(i)] = calc;
        CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[size_t(i)] = correct;
        // The two check boxes above fill rows 0 and 1, so texture i gets row 2 + i, which is row 4
        // for the last one.
        grid->addWidget(new QLabel(QStringLiteral("Tex[%1] calculation:").arg(i), g), 2 + i, 0);
        grid->addWidget(calc, 2 + i, 1);
        grid->addWidget(correct, 2 + i, 2);
        connect(calc, &QComboBox::activated, this, [this, i](int Index) {
            if (FShowing || Index < 0)
                return;
            Copy.New_ModelOptions.TexCalcOp[size_t(i)] = uint8_t(Index);
            Force_Alles_Anzeigen();
        });
        // The captured i names the texture whose flag changes. Nothing else on the page depends on
        // the flag, so it is stored without a show-all pass.
        connect(correct, &QCheckBox::clicked, this, [this, i](bool On) {
            if (!FShowing)
                Copy.New_ModelOptions.AutoCorrectTexCoords[size_t(i)] = On;
        });
    }
    grid->setColumnStretch(1, 1);
    Layout->addWidget(g);
    connect(CheckBox_ThreedeeModel_Options_Autoscale, &QCheckBox::clicked, this, [this](bool On) {
        if (!FShowing)
            Copy.New_ModelOptions.AutoScale = On;
    });
    connect(CheckBox_ThreeDeeModel_Options_LoadTextures, &QCheckBox::clicked, this, [this](bool On) {
        if (!FShowing)
            Copy.New_ModelOptions.LoadOwnTextures = On;
    });
}

// ----- their display -----

void TForm_QuovantaObjectLoadObjectCommandEditor::ShowKindPages() {
    // The whole method copies values from the working copy into the controls and never the other
    // way. The helpers for boxes, edits and memos skip a control that has the focus, so a pass set
    // off by one control does not overwrite what the user is typing in another.
    LoadShowCheck(CheckBox_quovanta_ScaleNewObjects_BIG, Copy.New_ImageTouchFromOutside);
    LoadShowCheck(CheckBox_quovanta_ScaleNewObjects_SMALL, !Copy.New_ImageTouchFromOutside);
    // The colour is left alone while its list is open, so the selection does not jump under the
    // user's mouse. The comparison avoids setting a colour that is already shown.
    if (!TFrame_KTR_ColorBox_CommentColor->ColorBox_Color->view()->isVisible() &&
        TFrame_KTR_ColorBox_CommentColor->GetSelectedColor() != Copy.New_CommentColor)
        TFrame_KTR_ColorBox_CommentColor->SetSelectedColor(Copy.New_CommentColor);

    KindsShowText(Edit_ZImagefile, Copy.New_ZImageFileName);
    // A form the list does not offer shows no choice.
    KindsShowIndex(ComboBox_BasicForm, ComboBox_BasicForm->findData(Copy.New_ImageForm));

    const TLoadObjectFont& font = Copy.New_Font;
    const TLoadObjectFontSettings& settings = Copy.New_FontSettings;
    KindsShowIndex(ComboBox_Text_Type, font.Type == sft2DTexture ? 0 : 1);
    KindsShowIndex(ComboBox_Text_SurfaceFontTextAlignment_X, settings.TextAlignment_X);
    KindsShowIndex(ComboBox_Text_SurfaceFontTextAlignment_Y, settings.TextAlignment_Y);
    if (!SpinEdit_Text_ScalingType->hasFocus()) {
        // The spin box limits what it shows to 0 to 1000. As the signals are blocked, a stored
        // value beyond that, such as 1500, appears as 1000 but remains 1500 in the working copy.
        const QSignalBlocker block(SpinEdit_Text_ScalingType);
        SpinEdit_Text_ScalingType->setValue(settings.ScalingType);
    }
    // LoadObjectFontValue is used elsewhere to write through its result, while settings is a const
    // reference. The loop therefore reads from a local copy that can be passed without const.
    TLoadObjectFontSettings shown = settings;
    for (int32_t i = 0; i < LoadObjectFontValueCount; ++i) {
        const float v = LoadObjectFontValue(shown, i);
        // The line-break width plain, the spacings with four decimals, the
        // mesh values with seven.
        const QString text = i == 0 ? FloatToStrDot(v, true, 7) : i <= 3 ? FloatToStrDot(v, false, 4) : FloatToStrDot(v, false, 7);
        KindsShowText(FontValueEdits[size_t(i)], text);
    }
    // Depth and deviation shape only the letters of a mesh font.
    const bool mesh = font.Type == sft3DMesh;
    // The labels are found by the object names given in CreateTextPages. If a name is changed in
    // one place only, the search returns null and the label silently stays enabled.
    for (const char* name : {"Label_Font3D_Depth", "Label_Font3D_Deviation"})
        if (QWidget* w = findChild<QWidget*>(QLatin1String(name)))
            w->setEnabled(mesh);
    // 4 and 5 are the depth and the deviation in the value table of CreateTextPages. For a texture
    // font the edits are greyed out but keep showing their values, which come back into use with
    // the mesh type.
    FontValueEdits[4]->setEnabled(mesh);
    FontValueEdits[5]->setEnabled(mesh);
    LoadShowCheck(CheckBox_Text_NOT_CharactersOnly, !settings.CharactersOnly);
    // Costs almost nothing on most passes, because it returns at once while the font's name and
    // style are unchanged.
    ShowFontCharacters();
    KindsShowText(Edit_Text_Font, FontToDescription(font.Name, font.Height, font.Style));
    KindsShowMemo(Memo_Text_Content, Copy.New_SurfaceFont_Text);
    KindsShowText(Edit_TextSource_FileNameURL, Copy.New_SurfaceFont_TextSourceFileNameURL);
    KindsShowMemo(Memo_Font_XMLTaglistEditor, Copy.New_FontParsing.XMLTagList);
    LoadShowCheck(CheckBox_Font_XMLParser_Enabled, Copy.New_FontParsing.XMLParserEnabled);
    LoadShowCheck(CheckBox_Font_Parser_Enabled, Copy.New_FontParsing.ParserEnabled);

    const TLoadObjectModelOptions& model = Copy.New_ModelOptions;
    LoadShowCheck(CheckBox_ThreedeeModel_Options_Autoscale, model.AutoScale);
    LoadShowCheck(CheckBox_ThreeDeeModel_Options_LoadTextures, model.LoadOwnTextures);
    for (size_t i = 0; i < 3; ++i) {
        // The stored number is used directly as the position in the list. A number above 3 has no
        // entry, so the box then shows no choice and the stored value stays untouched.
        KindsShowIndex(ComboBox_ThreeDeeModel_Options_TexCalctype[i], model.TexCalcOp[i]);
        LoadShowCheck(CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[i], model.AutoCorrectTexCoords[i]);
    }
    // The group is looked up by its object name, and nothing happens if there is none. A blend
    // count of 0 hides it, and a count of 1 or more shows it.
    if (QWidget* blend = findChild<QWidget*>(QStringLiteral("GroupBox_3DModel_Blend_0")))
        blend->setVisible(SpinEdit_3DModel_Blend_Count->value() > 0);
}

} // namespace marlith
