#pragma once

// The small live graphs of the main window's information area. A graph
// keeps a ring buffer of up to two integer series, one sample per pixel
// column, fed by producer threads and painted on the main thread. A row of
// graphs sits in a left-aligned panel whose width the user drags at its
// right edge.
//
// Locks: the row lock (Lock/Unlock) is held by a producer around a whole
// update and by SetNumValues and SetNeedsRedraw; each graph's own lock guards
// its buffer, scales and texts and is taken by every setter and by painting.
// Painting takes only the graph lock, so the main thread never waits for a
// producer's row update. Producers never read a widget's geometry: a graph
// sizes its buffer by the width the main thread stored last.

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QPainter;

namespace marlith {

struct TZRLDualValue {
    int64_t Val1 = 0;
    int64_t Val2 = 0;
};

class TZRLSingleValueInformator : public QWidget {
    Q_OBJECT
public:
    explicit TZRLSingleValueInformator(QWidget* Owner = nullptr);
    ~TZRLSingleValueInformator() override;

    // Any thread.
    void SetValue(int64_t Value);
    void SetValue2(int64_t Value);
    int64_t MaxValue() const;
    void SetMaxValue(int64_t Value); // 0 or less stores 1
    int64_t MaxValue2() const;
    void SetMaxValue2(int64_t Value);
    QString Caption() const;
    void SetCaption(const QString& Value);
    QString ValueStr() const;
    void SetValueStr(const QString& Value);
    QString ValueSuffix() const;
    void SetValueSuffix(const QString& Value);
    QString MaxValueStr() const;
    // The graph's hint; shown as its tool tip on the next paint.
    QString Hint() const;
    void SetHint(const QString& Value);
    bool NeedsRedraw() const { return FNeedsRedraw.load(); }
    void SetNeedsRedraw(bool Value) { FNeedsRedraw.store(Value); }

    // The buffer as it stands (tests and painting).
    int BufferLength() const;
    int BufferIndex() const;
    bool BufferFilled() const;
    bool Ready() const;
    TZRLDualValue Sample(int Index) const;

    // The width the buffer follows: stored by the main thread whenever the
    // graph is resized.
    int StoredWidth() const { return FStoredWidth.load(); }

    // Draws the graph into a client area of Size (background, curves,
    // header) as painting does; PlotCurves false leaves the curves out.
    void PaintGraph(QPainter& Painter, const QSize& Size, bool PlotCurves);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TZRLMultiValueInformator;
    // Main thread: remembers the current width for the producers.
    void StoreWidth() { FStoredWidth.store(width()); }
    void ResizeBufferLocked();
    void RaiseMaxValueLocked();
    void RaiseMaxValue2Locked();
    void PlotLocked(QPainter& Painter, const QSize& Size);

    QString FCaption;
    QString FValueStr;
    QString FValueSuffix;
    QString FMaxValueStr;
    QString FHint;
    QString FShownHint;
    bool FReady = false;
    mutable std::mutex FAccessCS;
    int64_t FMaxValue = 1;
    int64_t FMaxValue2 = 1;
    std::vector<TZRLDualValue> FValues;
    bool FBufferFilled = false;
    int32_t FBufferIndex = 0;
    std::atomic<bool> FNeedsRedraw{false};
    std::atomic<int> FStoredWidth{10};
};

class TZRLMultiValueInformator : public QWidget {
    Q_OBJECT
public:
    explicit TZRLMultiValueInformator(QWidget* Owner = nullptr);
    ~TZRLMultiValueInformator() override;

    // The row lock; producers hold it around a whole update.
    void Lock() { FAccessCS.lock(); }
    void Unlock() { FAccessCS.unlock(); }

    int GetNumValues() const;
    // Main thread: creates or frees graphs; each gets (row width) / Count.
    void SetNumValues(int Count);
    // nullptr outside 0 .. count - 1.
    TZRLSingleValueInformator* GetValueInformator(int Index) const;

    bool NeedsRedraw() const { return FNeedsRedraw.load(); }
    void SetNeedsRedraw(bool Value);
    // Main thread: repaints the row and its graphs.
    void InvalidateRow();

    bool IsSizingWidth() const { return FIsSizingWidth; }
    // The sizing edge at the right: this many pixels.
    static constexpr int SizingEdgeWidth = 3;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void LayoutGraphs();
    bool InSizingEdge(int X) const;

    mutable std::recursive_mutex FAccessCS;
    std::vector<TZRLSingleValueInformator*> FValueInformators;
    std::atomic<bool> FNeedsRedraw{false};
    bool FIsSizingWidth = false;
};

} // namespace marlith
