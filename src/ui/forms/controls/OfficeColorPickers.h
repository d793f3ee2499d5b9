#pragma once

// The colour pickers of the more-colours dialog: a hexagon of colours with
// an intensity slider, a hue/saturation field with a luminance bar, and the
// colour swatches. Each reports its changes through a signal.

#include "ui/OfficeColorValues.h"

#include <QFrame>
#include <QPointF>
#include <QWidget>
#include <vector>

class QSlider;

namespace marlith {

class TColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget* Parent = nullptr);
    TPickerColor Color() const { return FColor; }
    // Emits ColorChanged when the colour differs.
    void SetColor(TPickerColor Value);
Q_SIGNALS:
    void ColorChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TPickerColor FColor = 0xFFFFFF;
};

// The hexagon picker: 127 cells in seven rings, hue around the centre,
// white in the middle to full colours at the rim (darker or lighter by the
// intensity).
class THexaColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit THexaColorPicker(QWidget* Parent = nullptr);

    TPickerColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(TPickerColor Value);
    // 0..100, 50 at start.
    int Intensity() const;
    void SetIntensity(int Value);
    QString IntensityText() const { return FIntensityText; }
    void SetIntensityText(const QString& Value);

    int CellCount() const { return int(FCells.size()); }
    TPickerColor CellColor(int Index) const;
    // The centre of a cell (widget coordinates), for pointing at it.
    QPoint CellCenter(int Index) const;
    // The cell at a point, or -1.
    int CellAt(const QPoint& Point) const;

Q_SIGNALS:
    void ColorChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TCell {
        int Q, R, Ring;
        QPointF Center;
    };
    void Layout();

    std::vector<TCell> FCells;
    double FCellRadius = 10;
    TPickerColor FSelectedColor = 0xFFFFFF;
    QSlider* FIntensity = nullptr;
    QString FIntensityText = QStringLiteral("Intensity");
};

// The hue/saturation field (hue left to right, saturation top to bottom)
// with the luminance bar at the right.
class THSLColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit THSLColorPicker(QWidget* Parent = nullptr);

    TPickerColor SelectedColor() const { return FColor; }
    void SetSelectedColor(TPickerColor Value);
    int Hue() const { return FHue; }
    int Saturation() const { return FSat; }
    int Luminance() const { return FLum; }
    void SetHue(int Value);
    void SetSaturation(int Value);
    void SetLuminance(int Value);
    int RValue() const { return ColorRed(FColor); }
    int GValue() const { return ColorGreen(FColor); }
    int BValue() const { return ColorBlue(FColor); }
    void SetRValue(int Value);
    void SetGValue(int Value);
    void SetBValue(int Value);

    // The field and the bar (widget coordinates).
    QRect FieldRect() const;
    QRect BarRect() const;

Q_SIGNALS:
    // ByUser: the change came from the mouse.
    void ColorChanged(bool ByUser);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void SetHSL(int H, int S, int L, bool ByUser);
    void SetRGB(TPickerColor Color, bool ByUser);
    void PickAt(const QPoint& Point);
    void UpdateHint(const QPoint& Point);

    int FHue = 0, FSat = 0, FLum = 240;
    TPickerColor FColor = 0xFFFFFF;
    int FDragging = 0; // 1 field, 2 bar
};

} // namespace marlith
