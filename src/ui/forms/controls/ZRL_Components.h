#pragma once

// The program's own buttons, bars and panels: flat speed buttons whose hover
// border is taken away reliably, repeat and drop-down buttons, the drag
// handle button, a splitter that tells when a drag starts, the track height
// sizer, the panel with optional transparency and hover highlight, and the
// popup menu. Main thread only.

#include "core/Globale_Definitionen_Designtime.h"
#include "ui/forms/controls/ControlEvents.h"

#include <QAbstractButton>
#include <QFrame>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <functional>

class QRubberBand;
class QTimer;
class QToolButton;

namespace marlith {

// A list of equally sized images the buttons show by index.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* Parent = nullptr);
    ~TImageList() override;
    int Count() const { return int(FImages.size()); }
    QPixmap Image(int Index) const;
    int Add(const QPixmap& Image);
    void Clear();
Q_SIGNALS:
    void Changed();

private:
    QList<QPixmap> FImages;
};

// The window library's speed button: a flat or raised button with caption
// and glyph; with a GroupIndex it stays down and releases the other buttons
// of its group under the same parent (AllowAllUp lets a click raise it
// again). Clicks are the clicked() signal.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* Parent = nullptr);
    ~TSpeedButton() override;

    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
    // The down state of a grouped button (always false without a group).
    bool GetDown() const { return FDown; }
    virtual void SetDown(bool Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Glyph);
    // Fires the click.
    void Click();
    // The library's hover state (set on enter, cleared on leave).
    bool MouseInControl() const { return FMouseInControl; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    // Whether the hover border shows now.
    virtual bool ShowsHoverBorder() const { return FMouseInControl; }

private:
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FDown = false;
    bool FFlat = false;
    bool FMouseInControl = false;
    QPixmap FGlyph;
};

// A speed button whose hover border goes away even when the leave was lost
// (the idle sweep), with image-list glyphs, a right-click event and a font
// height fixed in pixels.
class TZRLSpeedButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TZRLSpeedButton(QWidget* Parent = nullptr);
    ~TZRLSpeedButton() override;

    // Called on a right-button press without modifier keys; while assigned
    // the button shows no context menu.
    TNotifyEvent OnRightClick;

    bool AutoUnBorder() const { return FAutoUnBorder; }
    void SetAutoUnBorder(bool Value) { FAutoUnBorder = Value; }
    TImageList* ImageList() const { return FImageList; }
    void SetImageList(TImageList* Value);
    int ImageIndex() const { return FImageIndexUp; }
    void SetImageIndex(int Value);
    int ImageIndexDown() const { return FImageIndexDown; }
    void SetImageIndexDown(int Value);
    // The index shown now.
    int CurrentImageIndex() const { return FImageIndex; }
    bool FontHeightFixed() const { return FFixedFontHeight >= 0; }
    void SetFontHeightFixed(bool Value);
    // -1 follows scaling, 0 fixes at the next paint, above 0 the pixels.
    int FixedFontHeight() const { return FFixedFontHeight; }

    void SetDown(bool Value) override;

    bool MouseInside() const { return FMouseInside; }

    // The idle sweep: hover borders of listed buttons that the pointer is no
    // longer over go away (only with AutoUnBorder; others just leave the
    // list). The second form takes the control under the pointer.
    static void UnBorderBorderedButtonsWithNoMouseIn();
    static void UnBorderBorderedButtonsWithNoMouseIn(QWidget* ControlUnderPointer);
    // The buttons listed as (maybe) showing the hover border.
    static int BorderedButtonCount();
    static bool IsBorderedButton(const TZRLSpeedButton* Button);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    bool ShowsHoverBorder() const override { return FMouseInside; }

    int FFixedFontHeight = -1;

private:
    int LimitImageIndex(int Value) const;
    void SetCurrentImageIndex(int Value);
    void UpdateGlyph();

    bool FMouseInside = false;
    bool FAutoUnBorder = false;
    bool FDestroying = false;
    bool FSwallowRightRelease = false;
    QPointer<TImageList> FImageList;
    QMetaObject::Connection FImageListChangeLink;
    int FImageIndex = -1;
    int FImageIndexDown = -1;
    int FImageIndexUp = -1;
};

// The same with the font height always fixed (at the first paint) and no
// rescaling.
class TZRLSpeedButtonNoSubClassing : public TZRLSpeedButton {
    Q_OBJECT
public:
    explicit TZRLSpeedButtonNoSubClassing(QWidget* Parent = nullptr);
};

// A speed button whose click repeats every 50 ms while the left button is
// held; all repeat buttons share one timer.
class TRepeatButton : public TZRLSpeedButton {
    Q_OBJECT
public:
    explicit TRepeatButton(QWidget* Parent = nullptr);
    ~TRepeatButton() override;

    // The shared timer's tick: fires the bound button's click and keeps
    // repeating while the primary mouse button is held, else frees the timer.
    static void RepeatTimerTick();
    static bool RepeatTimerExists();
    static TRepeatButton* RepeatTimerButton();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A tool-bar button that drops a panel of further buttons below itself
// while pressed; releasing over a panel button clicks it.
class TDropDownButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TDropDownButton(QWidget* Parent = nullptr);
    ~TDropDownButton() override;

    QWidget* DropDownPanel() const { return FDropDownPanel; }
    void SetDropDownPanel(QWidget* Panel);
    // The host of the dropped panel (none before the first drop).
    QScrollArea* DropDownPageScroller() const { return FDropDownPageScroller; }
    bool DroppedDown() const;
    QWidget* ControlAtMouse() const { return FControlAtMouse; }

protected:
    bool event(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void OpenDropDown();
    void CloseDropDown();
    QWidget* PanelControlAt(const QPoint& GlobalPos) const;
    void HoldControl(QWidget* Control);
    void ReleaseControl(QWidget* Control);

    QString mHint;
    int mGroupIndex = 0;
    bool MausDown = false;
    QPointer<QWidget> FControlAtMouse;
    QPointer<QScrollArea> FDropDownPageScroller;
    QPointer<QWidget> FDropDownPanel;
    QPointer<QWidget> FPanelHome; // the panel's parent before it was dropped
};

// The drag handle button: the click fires at the press (a drag into the
// timeline starts from it); it never shows a pressed state.
class TPanelDisableGray : public TSpeedButton {
    Q_OBJECT
public:
    explicit TPanelDisableGray(QWidget* Parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A splitter whose owner hears when a drag starts (left press on a handle,
// before the splitter's own handling).
class TNotifySplitter : public QSplitter {
    Q_OBJECT
public:
    explicit TNotifySplitter(Qt::Orientation Orientation, QWidget* Parent = nullptr);
    TNotifyEvent OnStartSplitting;

protected:
    QSplitterHandle* createHandle() override;
};

// The bottom edge of a track panel: dragging it changes the height of its
// parent (at least 2 pixels), showing a line while dragging.
class THeightSizer : public QWidget {
    Q_OBJECT
public:
    explicit THeightSizer(QWidget* Owner);
    ~THeightSizer() override;

    QWidget* BaseControl() const { return FBaseControl; }
    void SetBaseControl(QWidget* Value) { FBaseControl = Value; }
    TNotifyEvent OnSized;
    bool Active() const { return FActive; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void AlignToParentBottom();
    void ShowLine();

    bool FActive = false;
    int YStart = 0;
    QPointer<QWidget> FBaseControl;
    int Line_Left = 0;
    int Line_Right = 0;
    QPoint MausPos;
    QRubberBand* TheLine = nullptr; // the line shown during a drag
};

// A panel that can be transparent (its children paint, it does not) and
// can light up while the pointer is over it.
class TZRLPanel : public QFrame {
    Q_OBJECT
public:
    explicit TZRLPanel(QWidget* Parent = nullptr);
    ~TZRLPanel() override;

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value);
    bool HotSpotOnMouseEnter() const { return FHotSpotOnMouseEnter; }
    void SetHotSpotOnMouseEnter(bool Value) { FHotSpotOnMouseEnter = Value; }
    bool FullRepaint = true;
    bool Locked = false;

    // Paints the panel's child controls onto Painter.
    void PaintContents(QPainter& Painter);

    // Clicks on the panel.
    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FTransparent = false;
    bool MerkerTransparent = false;
    TColor MerkerColor = 0;
    bool FHotSpotOnMouseEnter = false;
    TColor FColor;
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
};

// The output window's popup menus.
class TKTRPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TKTRPopupMenu(QWidget* Parent = nullptr);
};

// The unit's shared state (hover list, repeat timer) is set up by the first
// button; the finalization frees it.
void Initialize_ZRL_Components();
void Finalize_ZRL_Components();

} // namespace marlith
