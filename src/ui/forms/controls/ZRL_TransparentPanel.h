#pragma once

// Containers and dividers of the program's windows: a panel, a scroll box
// and a splitter that behave as the window library's, with a Border property
// (the splitter draws a frame around itself when it is set).

#include "ui/forms/controls/ControlEvents.h"

#include <QFrame>
#include <QScrollArea>
#include <QSplitter>
#include <functional>

class QPainter;

namespace marlith {

class TZRL_TransparentPanel : public QFrame {
    Q_OBJECT
public:
    explicit TZRL_TransparentPanel(QWidget* Parent = nullptr);
    ~TZRL_TransparentPanel() override;

    // When set the panel does not clear its background (its children paint).
    bool Ignore_WM_ERASEBKGND() const { return FIgnore_WM_ERASEBKGND; }
    void SetIgnore_WM_ERASEBKGND(bool Value);
    bool Border() const { return Fborder; }
    void SetBorder(bool Value);

private:
    bool FIgnore_WM_ERASEBKGND = false;
    bool Fborder = false;
};

class TZRL_TransparentScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TZRL_TransparentScrollBox(QWidget* Parent = nullptr);
    ~TZRL_TransparentScrollBox() override;
    bool Border() const { return Fborder; }
    void SetBorder(bool Value) { Fborder = Value; }

private:
    bool Fborder = false;
};

// The splitter's handles paint as usual, then a frame in the button-shadow
// colour when Border is set, then the OnPaint event.
class TZRL_TransparentSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit TZRL_TransparentSplitter(Qt::Orientation Orientation, QWidget* Parent = nullptr);
    ~TZRL_TransparentSplitter() override;
    bool Border() const { return Fborder; }
    void SetBorder(bool Value);

    // Paints on a handle after the splitter's own painting.
    std::function<void(QSplitterHandle* Handle, QPainter& Painter)> OnPaint;

protected:
    QSplitterHandle* createHandle() override;

private:
    bool Fborder = false;
};

} // namespace marlith
