#pragma once

// Drives the mouse editing of a warp or mask the way the editor window does:
// editor positions are turned into client pixels of a 1000 x 1000 window
// through the object's own editor view.

#include "core/MessageBox.h"
#include "multihead/ZRL_Multihead_EditorPainter.h"
#include "multihead/ZRL_Multihead_EditorView.h"
#include "multihead/ZRL_Warp_Rendering.h"

#include <QList>
#include <QString>
#include <functional>
#include <type_traits>

namespace marlith::test {

template <class TObject> class TEditorMouse {
public:
    explicit TEditorMouse(TObject& Object) : FObject(Object) {}

    // Through the transforms the editor view draws and picks with.
    QPoint Pixel(const TD3DVector& P) const {
        TD3DVector px{};
        ProjectToViewportPixel(P, Matrices().WorldViewProj(),
                               gl::TViewport{0, 0, uint32_t(Client.width()), uint32_t(Client.height()), 0, 1}, px);
        return QPointF(px.x, px.y).toPoint();
    }
    TD3DVector EditorAt(QPoint Pos) const {
        TD3DVector p{};
        ZRL_EditorView_PixelToPlane(Pos, Client, Matrices().WorldViewProj(), p);
        return p;
    }
    bool Send(uint32_t Msg, QPoint Pos) {
        TZRL_EditorMouseInput in;
        in.Pos = Pos;
        in.ClientSize = Client;
        in.LButtonDown = LButton;
        in.RButtonDown = RButton;
        in.ShiftDown = Shift;
        in.CtrlDown = Ctrl;
        return FObject.ProccessMouseEditing(in, Msg);
    }
    bool MoveTo(const TD3DVector& P) { return Send(WM_MOUSEMOVE, Pixel(P)); }
    // Press, drag to To in Steps mouse steps, release.
    void Drag(const TD3DVector& From, const TD3DVector& To, int Steps = 4) {
        MoveTo(From);
        LButton = true;
        Send(WM_LBUTTONDOWN, Pixel(From));
        const QPoint a = Pixel(From), b = Pixel(To);
        for (int i = 1; i <= Steps; ++i)
            Send(WM_MOUSEMOVE, a + (b - a) * i / Steps);
        LButton = false;
        Send(WM_LBUTTONUP, b);
    }
    bool DoubleClick(const TD3DVector& P) {
        MoveTo(P);
        return Send(WM_LBUTTONDBLCLK, Pixel(P));
    }

    QSize Client{1000, 1000};
    bool LButton = false;
    bool RButton = false;
    bool Shift = false;
    bool Ctrl = false;

private:
    TZRL_EditorViewMatrices Matrices() const {
        if constexpr (std::is_same_v<TObject, TZRL_WarpConfiguration>)
            return Warp_EditorMatrices(FObject);
        else
            return SoftedgeMask_EditorMatrices(FObject);
    }
    TObject& FObject;
};

// Answers the editors' questions and records them, with the holds of the
// rendering lock at the moment each question was asked.
struct TQuestionScript {
    static TQuestionScript*& Current() {
        static TQuestionScript* S = nullptr;
        return S;
    }
    int Answer = IDYES;
    QList<QString> Texts;
    QList<int> HoldsWhileAsked;
    std::function<int()> Holds;

    TQuestionScript() {
        Current() = this;
        SetMessageBoxHook(&Hook);
    }
    ~TQuestionScript() {
        SetMessageBoxHook(nullptr);
        Current() = nullptr;
    }
    static int Hook(const QString& Text, const QString&, uint32_t, int) {
        TQuestionScript* s = Current();
        s->Texts << Text;
        s->HoldsWhileAsked << (s->Holds ? s->Holds() : 0);
        return s->Answer;
    }
};

inline float Distance2D(const TD3DVector& A, const TD3DVector& B) {
    return std::hypot(A.x - B.x, A.y - B.y);
}

} // namespace marlith::test
