#pragma once

// The window manager's view of a real top-level widget: its restored
// rectangle is QWidget::normalGeometry, its monitor the screen under its
// centre, its work area QScreen::availableGeometry.

#include "editor/forms/windows/WindowManager.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

namespace marlith {

class TWmWidgetWindow : public TWmWindow {
public:
    TWmWidgetWindow(QWidget* Widget, TWmKind Kind, int Tag, int BorderStyle = bsSizeable);
    QWidget* Widget() const { return FWidget; }

    QString Name() const override;
    QString Caption() const override;
    int Tag() const override { return FTag; }
    TWmKind Kind() const override { return FKind; }
    bool IsKTR() const override;
    bool Visible() const override;
    void SetVisible(bool Value) override;
    int WindowState() const override;
    void SetWindowState(int State) override;
    int BorderStyle() const override { return FBorderStyle; }
    void SetBorderStyle(int Style) override { FBorderStyle = Style; }
    int FormStyle() const override;
    void SetFormStyle(int Style) override;
    QRect NormalRect() const override;
    void SetPlacement(const QRect& Normal, int ShowCommand) override;
    QRect Bounds() const override;
    void SetBounds(const QRect& Rect) override;
    QString DockedTo() const override;
    void DockIntoTools() override {}
    void Float(const QRect& Rect) override;
    bool Active() const override;
    void Raise(bool Topmost, bool ShowIt) override;
    void Focus() override;
    void Repaint() override;
    bool HiddenByWindowManager() const override;
    void SetHiddenByWindowManager(bool Value) override;
    int MerkerWindowState() const override { return FMerker; }
    void SetMerkerWindowState(int State) override { FMerker = State; }

private:
    QPointer<QWidget> FWidget;
    TWmKind FKind;
    int FTag;
    int FBorderStyle;
    int FMerker = wsNormal;
    bool FHidden = false;
};

// The window manager's view of a native window without widgets (the
// renderer's output window). The window is looked up at each call, so the
// entry may exist before the window and outlive it. Its restored rectangle
// is the geometry it last had in the normal state.
class TWmNativeWindow : public TWmWindow {
public:
    TWmNativeWindow(std::function<QWindow*()> Window, QString Name, TWmKind Kind, int Tag,
                    int BorderStyle = bsSizeable);

    QString Name() const override { return FName; }
    QString Caption() const override;
    int Tag() const override { return FTag; }
    TWmKind Kind() const override { return FKind; }
    bool Visible() const override;
    void SetVisible(bool Value) override;
    int WindowState() const override;
    void SetWindowState(int State) override;
    int BorderStyle() const override { return FBorderStyle; }
    void SetBorderStyle(int Style) override { FBorderStyle = Style; }
    int FormStyle() const override;
    void SetFormStyle(int Style) override;
    QRect NormalRect() const override;
    void SetPlacement(const QRect& Normal, int ShowCommand) override;
    QRect Bounds() const override;
    void SetBounds(const QRect& Rect) override;
    QString DockedTo() const override { return QString(); }
    void DockIntoTools() override {}
    void Float(const QRect& Rect) override { SetBounds(Rect); }
    bool Active() const override;
    void Raise(bool Topmost, bool ShowIt) override;
    void Focus() override;
    void Repaint() override;
    bool HiddenByWindowManager() const override { return FHidden; }
    void SetHiddenByWindowManager(bool Value) override { FHidden = Value; }
    int MerkerWindowState() const override { return FMerker; }
    void SetMerkerWindowState(int State) override { FMerker = State; }

private:
    QWindow* Window() const { return FWindow ? FWindow() : nullptr; }
    void NoteNormal() const;
    std::function<QWindow*()> FWindow;
    QString FName;
    TWmKind FKind;
    int FTag;
    int FBorderStyle;
    int FMerker = wsNormal;
    bool FHidden = false;
    mutable QRect FNormal;
};

// The entry of the manager's list that shows Widget (nil when none).
TWmWindow* WmWindowOf(const TWindowManager& Manager, const QWidget* Widget);

} // namespace marlith
