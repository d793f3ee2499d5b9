/*
 * Shows one editor frame per head of the preset in a scrollable column and lets the owner treat
 * them as one editor. Assignment looks the preset up through the given address, makes or frees
 * just the frames by which the count differs, and gives each frame its head's configuration. Sizes
 * are settled later: assignment and resizing set CheckConstraints, and the next IdleAction does
 * the arithmetic. The change flags live in the head frames and are read here as an "or" over them.
 */
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.h"

#include "core/Globale_Definitionen_System.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_Multihead_EditorScrolling.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <exception>

namespace marlith {

TFrame_Multihead_HeadList_Editor::TFrame_Multihead_HeadList_Editor(QWidget* Owner) : QFrame(Owner) {
    setObjectName(QStringLiteral("Frame_Multihead_HeadList_Editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Contents = new QScrollArea(this);
    ScrollBox_Contents->setObjectName(QStringLiteral("ScrollBox_Contents"));
    ScrollBox_Contents->setFrameShape(QFrame::NoFrame);
    layout->addWidget(ScrollBox_Contents);
    Panel_Heads = new QWidget;
    Panel_Heads->setObjectName(QStringLiteral("Panel_Heads"));
    // The scroll area takes ownership of the panel. Its widgetResizable stays off, so the panel
    // gets its size from the code here.
    ScrollBox_Contents->setWidget(Panel_Heads);
}

void TFrame_Multihead_HeadList_Editor::SetAssigned_SingleAdapterPresentationConfiguration(TPreset** Value) {
    if (FRekursion)
        return;
    FRekursion = true;
    FAssigned = Value;
    TPreset* preset = Value ? *Value : nullptr;
    if (!preset) {
        // showAgain does not exist yet, so this exit lowers the guard itself.
        FRekursion = false;
        return;
    }
    const size_t n = size_t(std::max(0, preset->AdaptersCount()));
    const size_t l = FHeadsList.size();
    // Hidden while frames are made or freed; showAgain shows it again and lowers the guard on each
    // later exit, an exception included.
    Panel_Heads->setVisible(n == l);
    struct TShowAgain {
        TFrame_Multihead_HeadList_Editor* F;
        ~TShowAgain() {
            F->Panel_Heads->setVisible(true);
            F->FRekursion = false;
        }
    } showAgain{this};
    // From the back, so the remaining frames keep their heads: with l = 4 and n = 2, slots 3 and 2
    // go and the resize cuts them off.
    for (size_t i = l; i > n; --i)
        SafeFreeAndNil(FHeadsList[i - 1]);
    const bool countChanged = l != n;
    if (countChanged)
        FHeadsList.resize(n);
    for (size_t i = l; i < n; ++i) {
        auto* frame = new TFrame_Multihead_HeadPreset_Editor(Panel_Heads);
        FHeadsList[i] = frame;
        frame->setObjectName(QStringLiteral("Frame_Multihead_HeadPreset_Editor") + QString::number(i));
        if (OnChanged)
            frame->OnChanged = OnChanged;
    }
    for (size_t i = 0; i < n; ++i) {
        TFrame_Multihead_HeadPreset_Editor* frame = FHeadsList[i];
        frame->SetAssigned_SingleAdapterPresentationConfiguration(preset->GetAdapterConfig(int32_t(i)));
        if (countChanged) {
            frame->resize(std::max(frame->width(), frame->sizeHint().width()), frame->sizeHint().height());
            // One pixel stays free below each frame: at height 95 the frames start at 0, 96 and
            // 192.
            frame->move(0, int(i) * (frame->height() + 1));
            frame->GroupBox_Preset->setTitle(QStringLiteral("Head [") + QString::number(i) + QLatin1Char(']'));
        }
        frame->UpdateComponentsEnabledState();
    }
    if (countChanged && n > 0) {
        const TFrame_Multihead_HeadPreset_Editor* last = FHeadsList.back();
        Panel_Heads->resize(last->width(), int(n) * (last->height() + 1));
    }
    CheckConstraints = true;
}

bool TFrame_Multihead_HeadList_Editor::AnyFlag(bool (TFrame_Multihead_HeadPreset_Editor::*Flag)() const) const {
    for (const TFrame_Multihead_HeadPreset_Editor* f : FHeadsList)
        if ((f->*Flag)())
            return true;
    return false;
}

void TFrame_Multihead_HeadList_Editor::ClearFlag(void (TFrame_Multihead_HeadPreset_Editor::*Set)(bool)) {
    for (TFrame_Multihead_HeadPreset_Editor* f : FHeadsList)
        (f->*Set)(false);
}

bool TFrame_Multihead_HeadList_Editor::Changed() const { return AnyFlag(&TFrame_Multihead_HeadPreset_Editor::Changed); }

void TFrame_Multihead_HeadList_Editor::SetChanged(bool Value) {
    // The flag is derived from the frames, so setting it to true here has no effect.
    if (!Value)
        ClearFlag(&TFrame_Multihead_HeadPreset_Editor::SetChanged);
}

bool TFrame_Multihead_HeadList_Editor::ChangedDynamic() const {
    return AnyFlag(&TFrame_Multihead_HeadPreset_Editor::ChangedDynamic);
}

void TFrame_Multihead_HeadList_Editor::SetChangedDynamic(bool Value) {
    if (!Value)
        ClearFlag(&TFrame_Multihead_HeadPreset_Editor::SetChangedDynamic);
}

void TFrame_Multihead_HeadList_Editor::IdleAction(int64_t) {
    try {
        if (!CheckConstraints)
            return;
        // Lowered before the work, so a pass that throws is logged once and not repeated until the
        // next request.
        CheckConstraints = false;
        QSize minimum(0, 0);
        if (!FHeadsList.empty()) {
            for (TFrame_Multihead_HeadPreset_Editor* f : FHeadsList) {
                f->setMinimumSize(613, 95);
                f->resize(std::max(f->width(), 613), std::max(f->height(), 95));
            }
            // QRect::bottom() is top + height - 1, hence the + 1: a last frame at 96 with height
            // 95 needs 191 pixels.
            minimum = QSize(FHeadsList.front()->width(), FHeadsList.back()->geometry().bottom() + 1);
        }
        Panel_Heads->setMinimumSize(minimum);
        const QSize client = ScrollBox_Contents->viewport()->size();
        // The panel fills a larger viewport and otherwise keeps its minimum, which makes the area
        // scroll: a viewport 500 wide still gets a panel of at least 613.
        Panel_Heads->resize(std::max(client.width(), minimum.width()), std::max(client.height(), minimum.height()));
        for (TFrame_Multihead_HeadPreset_Editor* f : FHeadsList)
            f->resize(Panel_Heads->width(), f->height());
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TFrame_Multihead_HeadList_Editor.IdleAction exception: ") +
                    QString::fromUtf8(E.what()));
    }
}

bool TFrame_Multihead_HeadList_Editor::FrameMouseWheel(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons,
                                                       int WheelDelta) {
    QScrollBar* bar = MultiheadWheelScrollBar(ScrollBox_Contents, Shift, Buttons);
    if (!bar)
        return false;
    // A usual wheel notch of 120 moves 20 pixels, upwards for a positive delta. The bar clamps the
    // value, and the result is true even at its end.
    bar->setValue(bar->value() - WheelDelta / 6);
    return true;
}

void TFrame_Multihead_HeadList_Editor::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    FrameResize();
}

void TFrame_Multihead_HeadList_Editor::wheelEvent(QWheelEvent* Event) {
    if (FrameMouseWheel(Event->modifiers(), Event->buttons(), Event->angleDelta().y()))
        Event->accept();
    else
        QFrame::wheelEvent(Event);
}

} // namespace marlith
