#pragma once

// What the warp editor frame and the soft-edge mask editor frame share: the
// right-hand column of settings and the preview panel beside it, the
// numeric fields and check boxes built from their captions, the mouse of
// the preview handed to the edited object's mouse editing, the wheel zoom,
// and the autosave that writes the edited file about 100 ms after the first
// change since the last save.

#include "multihead/ZRL_Multihead_EditorView.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWindow;

class QScrollArea;

namespace marlith {

class TMouseUpDownEdit;
class TZRL_D3D_Renderer;
class TZRL_ExtraWindowedSwapChain;
namespace gl {
class TRenderDevice;
}
class TZRL_TransparentPanel;

// The preview area: paints through the owner and hands its mouse on.
class TZRL_EditorPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TZRL_EditorPaintBox(QWidget* Parent);
    std::function<void(QPainter&)> OnPaint;
    std::function<void(uint32_t Msg, QMouseEvent* Event)> OnMouse;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

// The files an editor saved, with their content before its first save: what
// a cancelled editor puts back. TObject is a warp or a mask (FileName, Load,
// Save, IsDirty); ClearAllPoints(TObject*) empties one whose file did not
// exist before.
template <class TObject> class TZRL_EditorOriginals {
public:
    void Remember(TObject* Object) {
        for (const TOriginal& o : FOriginals)
            if (o.Object == Object)
                return;
        QFile f(Object->FileName());
        const bool existed = f.exists();
        FOriginals.push_back(
            {Object, existed && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), existed});
    }
    bool Holds(const TObject* Object) const {
        return std::any_of(FOriginals.begin(), FOriginals.end(),
                           [Object](const TOriginal& o) { return o.Object == Object; });
    }
    // Puts every remembered object back, in memory and in its file; the
    // old content is read through the object's own file reader and written
    // with its save, which replaces the file in one step. False when one
    // could not be restored.
    bool Restore() {
        bool ok = true;
        for (const TOriginal& o : FOriginals) {
            if (!o.Existed) {
                QFile::remove(o.Object->FileName());
                ClearAllPoints(o.Object);
                o.Object->SetIsDirty(false);
                continue;
            }
            QTemporaryDir dir;
            const QString copy = dir.path() + QLatin1Char('/') + QFileInfo(o.Object->FileName()).fileName();
            QFile f(copy);
            // A copy cut short (a full disk) is never read back over the file.
            if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(o.Content) != o.Content.size() ||
                !f.flush()) {
                ok = false;
                continue;
            }
            f.close();
            ok = o.Object->Load(copy, true) && o.Object->Save(o.Object->FileName(), true) && ok;
        }
        FOriginals.clear();
        return ok;
    }

private:
    struct TOriginal {
        TObject* Object;
        QByteArray Content;
        bool Existed;
    };
    std::vector<TOriginal> FOriginals;
};

class TFrame_ZRL_BezierEditorBase : public QFrame {
    Q_OBJECT
public:
    explicit TFrame_ZRL_BezierEditorBase(QWidget* Owner);
    ~TFrame_ZRL_BezierEditorBase() override;

    // 0 after creation; the dialog sets 1 when it draws the first preview.
    int Tag = 0;
    // Draws the preview once: the renderer draws the edited object into the
    // preview window through the extra swap chain, on this (the main)
    // thread. Without a window surface nothing is drawn.
    void Paint();
    // The swap chain of the preview window (nil before the first preview).
    TZRL_ExtraWindowedSwapChain* ExtraWindowedSwapChain() const { return FExtraWindowedSwapChain.get(); }
    // The window the renderer draws the preview into; it lets the mouse
    // through to the paint box below it.
    QWindow* PreviewWindow() const { return FPreviewWindow; }
    // One wheel step of the editor view: in for a positive delta, out for
    // a negative one; further queued wheel events are dropped.
    void FrameMouseWheel(int WheelDelta, bool& Handled);
    // The autosave step (run every 10 ms and after every change).
    void Timer_AutosaveTimer();
    TZRL_EditorPaintBox* PaintBox() const { return FPaintBox; }
    TZRL_TransparentPanel* EditorPanel() const { return FEditorPanel; }
    // The settings column's scroll area (it scrolls when the window is lower
    // than the settings).
    QScrollArea* ColumnScroll() const { return FColumnScroll; }

protected:
    // Redraws the preview when its window is exposed or resized.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // ---- Building the column ------------------------------------------------
    QGroupBox* AddGroup(const char* Name, const QString& Caption);
    // A caption label and a numeric field in the group's next cell; Column
    // 0 starts a new row.
    TMouseUpDownEdit* AddEdit(QGroupBox* Group, const QString& Caption, const char* Name, int Column = 0,
                              QLabel** Label = nullptr, const char* LabelName = nullptr);
    QCheckBox* AddCheck(QGroupBox* Group, const QString& Caption, const char* Name, int Column = 0);
    QPushButton* AddButton(QWidget* Group, const QString& Caption, const char* Name,
                           const QString& Hint = {});
    QToolButton* AddToggle(QWidget* Group, const QString& Caption, const char* Name,
                           const QString& Hint = {});
    QLabel* AddHintLabel(QGroupBox* Group, const QString& Caption, const QString& Hint);
    // A brightness track bar from 0 to 100 in its own row.
    QSlider* AddTrackBar(QGroupBox* Group, const QString& Caption, const char* Name);
    QGridLayout* GridOf(QGroupBox* Group) const;
    // The selector group both editors start with: the name list (returned)
    // under the caption Label, and the save, load, reset and save-as buttons.
    template <class TControls>
    QComboBox* BuildNameGroup(TControls& c, const char* GroupName, const QString& Caption,
                              const QString& Label, const char* ListName) {
        QGroupBox* g = AddGroup(GroupName, Caption);
        GridOf(g)->addWidget(new QLabel(Label, g), 0, 0);
        auto* list = new QComboBox(g);
        list->setObjectName(QString::fromLatin1(ListName));
        list->setProperty("Tag", 0);
        GridOf(g)->addWidget(list, 0, 1, 1, 3);
        auto* names = new QWidget(g);
        names->setObjectName(QStringLiteral("Panel_WarpName"));
        names->setLayout(new QHBoxLayout);
        names->layout()->setContentsMargins(0, 0, 0, 0);
        GridOf(g)->addWidget(names, 1, 0, 1, 4);
        c.Button_Save = AddButton(names, QStringLiteral("Save"), "Button_Save");
        c.Button_LoadFrom = AddButton(names, QStringLiteral("Load from..."), "Button_LoadFrom",
                                      QStringLiteral("Import warp-data from another file"));
        c.Button_ResetPoints = AddButton(names, QStringLiteral("Reset"), "Button_ResetPoints",
                                         QStringLiteral("Clear all points and reset to an empty warp"));
        c.Button_SaveAs = AddButton(names, QStringLiteral("Save as..."), "Button_SaveAs",
                                    QStringLiteral("Save warp-data to another file"));
        return list;
    }
    // The line point group both editors build alike: position, line factor
    // and the two control vectors with their length settings.
    template <class TControls> QGroupBox* BuildLinePointGroup(TControls& c) {
        QGroupBox* g = c.GroupBox_Selected_Point_Line =
            AddGroup("GroupBox_Selected_Point_Line", QStringLiteral("Selected line-point"));
        c.PosX = AddEdit(g, QStringLiteral("Position X:"), "MouseUpDownEdit_SelectedPoint_PositionX", 0,
                         &c.Label_Position, "Label_Position");
        c.PosY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedPoint_PositionY", 1);
        c.PosZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedPoint_PositionZ");
        c.LineFactor =
            AddEdit(g, QStringLiteral("Line factor:"), "MouseUpDownEdit_SelectedPoint_LineFactor", 1);
        c.PrevX =
            AddEdit(g, QStringLiteral("PREV-Vector X:"), "MouseUpDownEdit_SelectedPoint_CVPrev_PositionX", 0,
                    &c.Label_CVPrev, "Label_CVPrev");
        c.PrevY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedPoint_CVPrev_PositionY", 1);
        c.PrevZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedPoint_CVPrev_PositionZ");
        c.Linked = AddCheck(g, QStringLiteral("Smooth:"), "CheckBox_SelectedPoint_LinkedControlVectors", 1);
        c.PrevLength = AddEdit(g, QStringLiteral("Length:"), "MouseUpDownEdit_SelectedPoint_CVPrev_Length");
        c.PrevLinear = AddCheck(g, QStringLiteral("Linear:"), "CheckBox_SelectedPoint_CVPrev_Linear", 1);
        c.PrevFixed = AddCheck(g, QStringLiteral("Fixed:"), "CheckBox_SelectedPoint_CVPrev_Fixed");
        c.NextX =
            AddEdit(g, QStringLiteral("NEXT-Vector X:"), "MouseUpDownEdit_SelectedPoint_CVNext_PositionX", 0,
                    &c.Label_CVNext, "Label_CVNext");
        c.NextY = AddEdit(g, QStringLiteral("Y:"), "MouseUpDownEdit_SelectedPoint_CVNext_PositionY", 1);
        c.NextZ = AddEdit(g, QStringLiteral("Z:"), "MouseUpDownEdit_SelectedPoint_CVNext_PositionZ");
        c.NextLength =
            AddEdit(g, QStringLiteral("Length:"), "MouseUpDownEdit_SelectedPoint_CVNext_Length", 1);
        c.NextLinear = AddCheck(g, QStringLiteral("Linear:"), "CheckBox_SelectedPoint_CVNect_Linear");
        c.NextFixed = AddCheck(g, QStringLiteral("Fixed:"), "CheckBox_SelectedPoint_CVNext_Fixed", 1);
        c.SameLength = AddCheck(g, QStringLiteral("Length:"), "CheckBox_SelectedPoint_CVsSameLength");
        return g;
    }
    QVBoxLayout* Column() const { return FColumnLayout; }

    // ---- What the editors differ in ----------------------------------------
    virtual bool HasObject() const = 0;
    virtual void Refill() = 0;
    // The rendering lock of the renderer the edited file belongs to: the
    // frame loop reads what the editor writes. False when not had in time.
    virtual bool LockForRefill() = 0;
    virtual void UnlockForRefill() = 0;
    // Holds that lock for a scope; Release gives it back earlier.
    class TEditLock {
    public:
        explicit TEditLock(TFrame_ZRL_BezierEditorBase& Frame)
            : FFrame(Frame), FHeld(Frame.LockForRefill()) {}
        ~TEditLock() { Release(); }
        TEditLock(const TEditLock&) = delete;
        TEditLock& operator=(const TEditLock&) = delete;
        bool Held() const { return FHeld; }
        void Release() {
            if (FHeld)
                FFrame.UnlockForRefill();
            FHeld = false;
        }

    private:
        TFrame_ZRL_BezierEditorBase& FFrame;
        bool FHeld;
    };
    virtual bool ProcessMouse(const TZRL_EditorMouseInput& Input, uint32_t Msg) = 0;
    virtual void SaveForAutosave() = 0;
    // The renderer that draws the preview (nil: none, nothing is drawn).
    virtual TZRL_D3D_Renderer* PreviewRenderer() const = 0;
    // Draws the edited object's editor view on Device, whose target is the
    // preview window's back buffer.
    virtual HRESULT RenderPreview(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device) = 0;
    virtual float EditorZoom() const = 0;
    virtual void SetEditorZoom(float Value) = 0;
    // The point buttons' enabled states after each autosave step.
    virtual void UpdatePointButtons() = 0;
    // The control whose focus holds the autosave back (the name list).
    virtual QWidget* NameList() const = 0;

    // The common step after every change: preview, refill, autosave.
    void DataChanged();
    // A Yes/No question with Yes as default; true for Yes.
    static bool AskYes(const QString& Caption, const QString& Text);
    // The number in a field ("." as separator), Old when it is none.
    static float FieldValue(const TMouseUpDownEdit* Edit, float Old);
    // Writes a number into an unfocused field.
    static void ShowValue(TMouseUpDownEdit* Edit, float Value);
    static void ShowInteger(TMouseUpDownEdit* Edit, int Value);
    static void SetBold(QWidget* Label, bool Bold);
    // Selects the entry of the name list that reads Name (case-insensitive;
    // none when there is no such entry) with the list's own change handler
    // held back by FSelectName_Rekursion.
    void SelectName(QComboBox* List, const QString& Name);

    // The selected point's groups, filled alike by both editors: TControls
    // is the editor's own control set, TPoint its bezier point. The line
    // group's lengths are enabled along their "fixed" boxes when
    // EnableLengths is set.
    template <class TControls, class TPoint>
    static void ShowLinePoint(TControls& c, const TPoint* s, bool EnableLengths) {
        ShowValue(c.PosX, s->DestPosition.x);
        ShowValue(c.PosY, s->DestPosition.y);
        ShowValue(c.PosZ, s->DestPosition.z);
        ShowValue(c.LineFactor, s->SourceFactor);
        c.Linked->setChecked(s->ControlVectorsRelative);
        c.SameLength->setChecked(s->ControlVectorsSameLength);
        ShowValue(c.PrevX, s->ControlVectorPrev.x);
        ShowValue(c.PrevY, s->ControlVectorPrev.y);
        ShowValue(c.PrevZ, s->ControlVectorPrev.z);
        ShowValue(c.PrevLength, s->ControlVectorPrevLength);
        c.PrevLinear->setChecked(s->ControlVectorPrevLengthLinear);
        c.PrevFixed->setChecked(s->ControlVectorPrevLengthFixed);
        if (EnableLengths)
            c.PrevLength->setEnabled(s->ControlVectorPrevLengthFixed);
        ShowValue(c.NextX, s->ControlVectorNext.x);
        ShowValue(c.NextY, s->ControlVectorNext.y);
        ShowValue(c.NextZ, s->ControlVectorNext.z);
        ShowValue(c.NextLength, s->ControlVectorNextLength);
        c.NextLinear->setChecked(s->ControlVectorNextLengthLinear);
        c.NextFixed->setChecked(s->ControlVectorNextLengthFixed);
        if (EnableLengths)
            c.NextLength->setEnabled(s->ControlVectorNextLengthFixed);
    }
    // A field edited by the operator (Sender) taken into Field; true when
    // Sender is that field.
    static bool TakeNumber(QObject* Sender, TMouseUpDownEdit* Edit, float& Field);
    static bool TakeCheck(QObject* Sender, QCheckBox* Box, bool& Field);
    // The edited field Sender of the line group's control vectors taken
    // into the selected line point; true when the point changed.
    template <class TControls, class TPoint>
    static bool TakeLinePointVectors(const TControls& c, QObject* Sender, TPoint* s) {
        bool mark = false;
        mark = TakeCheck(Sender, c.Linked, s->ControlVectorsRelative) || mark;
        mark = TakeCheck(Sender, c.SameLength, s->ControlVectorsSameLength) || mark;
        mark = TakeNumber(Sender, c.PrevX, s->ControlVectorPrev.x) || mark;
        mark = TakeNumber(Sender, c.PrevY, s->ControlVectorPrev.y) || mark;
        mark = TakeNumber(Sender, c.PrevZ, s->ControlVectorPrev.z) || mark;
        mark = TakeNumber(Sender, c.PrevLength, s->ControlVectorPrevLength) || mark;
        mark = TakeCheck(Sender, c.PrevLinear, s->ControlVectorPrevLengthLinear) || mark;
        mark = TakeCheck(Sender, c.PrevFixed, s->ControlVectorPrevLengthFixed) || mark;
        mark = TakeNumber(Sender, c.NextX, s->ControlVectorNext.x) || mark;
        mark = TakeNumber(Sender, c.NextY, s->ControlVectorNext.y) || mark;
        mark = TakeNumber(Sender, c.NextZ, s->ControlVectorNext.z) || mark;
        mark = TakeNumber(Sender, c.NextLength, s->ControlVectorNextLength) || mark;
        mark = TakeCheck(Sender, c.NextLinear, s->ControlVectorNextLengthLinear) || mark;
        mark = TakeCheck(Sender, c.NextFixed, s->ControlVectorNextLengthFixed) || mark;
        return mark;
    }
    // The edited field Sender of the inner point group taken into the
    // selected inner point; the smooth box is compared on every event.
    // True when the point changed.
    template <class TControls, class TPoint, class TCalcType>
    static bool TakeAdditionalPoint(const TControls& c, QObject* Sender, TPoint* s, TCalcType Smooth,
                                    TCalcType Linear) {
        bool mark = false;
        mark = TakeNumber(Sender, c.SrcX, s->SourcePosition.x) || mark;
        mark = TakeNumber(Sender, c.SrcY, s->SourcePosition.y) || mark;
        mark = TakeNumber(Sender, c.SrcZ, s->SourcePosition.z) || mark;
        mark = TakeNumber(Sender, c.DstX, s->DestPosition.x) || mark;
        mark = TakeNumber(Sender, c.DstY, s->DestPosition.y) || mark;
        mark = TakeNumber(Sender, c.DstZ, s->DestPosition.z) || mark;
        mark = TakeNumber(Sender, c.BorderLeft, s->LeftAncor) || mark;
        mark = TakeNumber(Sender, c.BorderRight, s->RightAncor) || mark;
        mark = TakeNumber(Sender, c.BorderTop, s->TopAncor) || mark;
        mark = TakeNumber(Sender, c.BorderBottom, s->BottomAncor) || mark;
        if (c.Smooth->isChecked() != (s->CalcType == Smooth)) {
            s->CalcType = c.Smooth->isChecked() ? Smooth : Linear;
            mark = true;
        }
        return mark;
    }
    template <class TControls, class TPoint>
    static void ShowAdditionalPoint(TControls& c, const TPoint* s, bool Smooth) {
        ShowValue(c.SrcX, s->SourcePosition.x);
        ShowValue(c.SrcY, s->SourcePosition.y);
        ShowValue(c.SrcZ, s->SourcePosition.z);
        ShowValue(c.DstX, s->DestPosition.x);
        ShowValue(c.DstY, s->DestPosition.y);
        ShowValue(c.DstZ, s->DestPosition.z);
        c.Smooth->setChecked(Smooth);
        ShowValue(c.BorderLeft, s->LeftAncor);
        ShowValue(c.BorderRight, s->RightAncor);
        ShowValue(c.BorderTop, s->TopAncor);
        ShowValue(c.BorderBottom, s->BottomAncor);
    }

    bool WithinAssignment = false;
    bool FSelectName_Rekursion = false;
    uint32_t NeedsSavingTimer = 0;
    int _altX = -1;
    int _altY = -1;
    QSlider* TrackBar_GridBrightness = nullptr;
    QSlider* TrackBar_ContentBrightness = nullptr;

private:
    void HandleMouse(uint32_t Msg, QMouseEvent* Event);

    TZRL_TransparentPanel* FColumn = nullptr;
    // The column's scroll box: as wide as the column's settings need (it
    // scrolls up and down only), never narrower than 345.
    QScrollArea* FColumnScroll = nullptr;
    void FitColumnWidth();
    QVBoxLayout* FColumnLayout = nullptr;
    TZRL_TransparentPanel* FEditorPanel = nullptr;
    TZRL_EditorPaintBox* FPaintBox = nullptr;
    QTimer* FAutosave = nullptr;
    QWindow* FPreviewWindow = nullptr;
    std::unique_ptr<TZRL_ExtraWindowedSwapChain> FExtraWindowedSwapChain;
    TZRL_D3D_Renderer* FChainRenderer = nullptr;
};

// The modal window around an editor frame: hands the wheel to the frame and
// has it draw its first preview at the first idle moment after showing.
class TForm_ZRL_BezierEditorBase : public TFormKTRDialog {
    Q_OBJECT
public:
    void IdleAction(int64_t IdleTime) override;

protected:
    TForm_ZRL_BezierEditorBase(const QString& Name, QWidget* Owner);
    void wheelEvent(QWheelEvent* Event) override;
    // The frame the window shows, set when the window builds it.
    TFrame_ZRL_BezierEditorBase* FEditorFrame = nullptr;
};

// The window the editor dialogs belong to: the main window, nullptr when
// there is none.
QWidget* ZRL_EditorDialogOwner();

} // namespace marlith
