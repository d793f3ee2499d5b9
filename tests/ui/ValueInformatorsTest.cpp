#include "core/Global_StartupManager.h"
#include "ui/SysInfosSource.h"
#include "ui/forms/Sys_Infos_Thread.h"
#include "ui/forms/controls/ZRL_ValueInformators.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace marlith;

namespace {

// Feeds a graph of Width pixels with the values 1 .. Count.
void FeedGraph(TZRLSingleValueInformator& Graph, int Count)
{
    for (int i = 1; i <= Count; ++i)
        Graph.SetValue(i);
}

bool IsTeal(QRgb C)
{
    return qRed(C) == 0 && qGreen(C) == 128 && qBlue(C) == 128;
}

// The rows (from the top) of column X painted in the first series' colour.
std::vector<int> TealRows(const QImage& Image, int X)
{
    std::vector<int> Rows;
    for (int y = 0; y < Image.height(); ++y)
        if (IsTeal(Image.pixel(X, y)))
            Rows.push_back(y);
    return Rows;
}

} // namespace

TEST(ValueInformator, RingBufferFollowsTheStoredWidth)
{
    QWidget Parent;
    Parent.resize(200, 100);
    Parent.show();
    TZRLSingleValueInformator Graph(&Parent);
    Graph.show();
    Graph.resize(1, 30);
    FeedGraph(Graph, 3);
    EXPECT_EQ(Graph.BufferLength(), 1);
    EXPECT_EQ(Graph.Sample(0).Val1, 3);
    EXPECT_TRUE(Graph.BufferFilled());

    // A shrink below the write position restarts at slot 0 as wrapped; a
    // shrink that keeps the write position inside counts as not wrapped.
    Graph.resize(20, 30);
    FeedGraph(Graph, 12);
    ASSERT_EQ(Graph.BufferIndex(), 12);
    Graph.resize(8, 30);
    Graph.SetValue(99);
    EXPECT_EQ(Graph.BufferLength(), 8);
    EXPECT_EQ(Graph.Sample(0).Val1, 99);
    EXPECT_EQ(Graph.BufferIndex(), 1);
    EXPECT_TRUE(Graph.BufferFilled());
    Graph.resize(16, 30);
    Graph.SetValue(5);
    EXPECT_EQ(Graph.BufferIndex(), 2);
    EXPECT_FALSE(Graph.BufferFilled());
    EXPECT_EQ(Graph.Sample(0).Val1, 99);
}

TEST(ValueInformator, ScalesNeverDropBelowOneAndFollowTheLargestValue)
{
    TZRLSingleValueInformator Graph;
    Graph.SetValueSuffix(QStringLiteral(" fps"));
    Graph.SetMaxValue(0);
    EXPECT_EQ(Graph.MaxValue(), 1);
    Graph.SetMaxValue2(-5);
    EXPECT_EQ(Graph.MaxValue2(), 1);
    Graph.SetValue(12345);
    EXPECT_EQ(Graph.MaxValue(), 12345);
    EXPECT_EQ(Graph.MaxValueStr(), QStringLiteral("Max: 12.345 fps"));
    // A lower scale is raised again by the largest sample still kept.
    Graph.SetMaxValue(100);
    Graph.SetValue(7);
    EXPECT_EQ(Graph.MaxValue(), 12345);
    // The second series goes into the slot the next first value fills.
    Graph.SetValue2(4);
    EXPECT_EQ(Graph.Sample(Graph.BufferIndex()).Val2, 4);
    EXPECT_EQ(Graph.MaxValue2(), 4);
}

TEST(ValueInformator, PlotPutsTheNewestSampleAtTheRightAndSmallValuesAtTwoPixels)
{
    QWidget Parent;
    Parent.resize(200, 100);
    Parent.show();
    TZRLSingleValueInformator Graph(&Parent);
    Graph.show();
    Graph.resize(20, 40);
    Graph.SetMaxValue(1000);
    Graph.SetValue(1000); // older: full height
    Graph.SetValue(1);    // newest: tiny, drawn 2 px high
    QImage Image(20, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        QPainter Painter(&Image);
        Graph.PaintGraph(Painter, Image.size(), true);
    }
    const int h = 40 - 9 - 1;
    // Newest at x = width - 2, at client height - 2 - 1.
    const std::vector<int> Newest = TealRows(Image, 18);
    ASSERT_FALSE(Newest.empty());
    EXPECT_EQ(Newest.back(), 40 - 2 - 1);
    // The older full-scale sample one column to the left, at the top of the plot (y = h - 1).
    const std::vector<int> Older = TealRows(Image, 17);
    ASSERT_FALSE(Older.empty());
    EXPECT_EQ(Older.front(), 40 - (h - 1) - 1);
    // Nothing left of the two samples.
    EXPECT_TRUE(TealRows(Image, 10).empty());

    // Plot height 0: no curve at all.
    QImage Flat(20, 10, QImage::Format_RGB32);
    Flat.fill(Qt::white);
    {
        QPainter Painter(&Flat);
        Graph.PaintGraph(Painter, Flat.size(), true);
    }
    for (int x = 0; x < 20; ++x)
        EXPECT_TRUE(TealRows(Flat, x).empty()) << x;
}

TEST(ValueInformatorRow, WidthsSplitWithTheFirstGraphsWider)
{
    QWidget Parent;
    Parent.resize(200, 100);
    Parent.show();
    TZRLMultiValueInformator Row(&Parent);
    Row.show();
    Row.resize(100, 30);
    Row.SetNumValues(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row.GetValueInformator(i)->width(), 33) << i;
        EXPECT_EQ(Row.GetValueInformator(i)->x(), i * 33) << i;
    }
    Row.resize(101, 30);
    Row.resize(100, 30);
    const int Expected[] = {34, 33, 33};
    int Left = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row.GetValueInformator(i)->width(), Expected[i]) << i;
        EXPECT_EQ(Row.GetValueInformator(i)->x(), Left) << i;
        Left += Expected[i];
    }
    EXPECT_EQ(Row.GetValueInformator(-1), nullptr);
    EXPECT_EQ(Row.GetValueInformator(3), nullptr);
    Row.SetNeedsRedraw(true);
    EXPECT_TRUE(Row.GetValueInformator(2)->NeedsRedraw());
}

// A producer thread feeds the row the way the system-information thread
// does while the main thread paints and resizes; run under the thread
// sanitizer this shows the locks cover every shared field.
TEST(ValueInformatorRow, ProducerFeedsWhileTheMainThreadPaints)
{
    QWidget Parent;
    Parent.resize(200, 100);
    Parent.show();
    TZRLMultiValueInformator Row(&Parent);
    Row.show();
    Row.resize(60, 30);
    Row.SetNumValues(2);
    std::atomic<bool> Stop{false};
    std::thread Producer([&] {
        int64_t v = 0;
        while (!Stop.load()) {
            Row.Lock();
            for (int i = 0; i < Row.GetNumValues(); ++i) {
                TZRLSingleValueInformator* Graph = Row.GetValueInformator(i);
                Graph->SetMaxValue(100);
                Graph->SetValue(++v % 150);
                Graph->SetValueStr(QString::number(v));
                Graph->SetMaxValue2(10);
                Graph->SetValue2(v % 10);
                Graph->SetValueSuffix(QStringLiteral("%"));
                Graph->SetHint(QStringLiteral("hint"));
            }
            Row.SetNeedsRedraw(true);
            Row.Unlock();
        }
    });
    QImage Image(30, 30, QImage::Format_RGB32);
    for (int i = 0; i < 200; ++i) {
        Row.resize(60 + (i % 7), 30);
        QPainter Painter(&Image);
        for (int g = 0; g < 2; ++g)
            Row.GetValueInformator(g)->PaintGraph(Painter, Image.size(), true);
    }
    Stop.store(true);
    Producer.join();
    EXPECT_GT(Row.GetValueInformator(0)->MaxValue(), 0);
}

// ---------------------------------------------------------------------------

namespace {

class FakeSysInfos : public TSysInfosAtomicSource {
public:
    std::atomic<int64_t> Clock{0};
    std::atomic<int> Throws{0};
    QStringList Log;
    int64_t ClockMS() const override
    {
        if (Throws.load() > 0)
            throw std::runtime_error("counter gone");
        return Clock.load();
    }
    bool ProgramNotReady() const override { return false; }
    void LogMessage(const QString& Text) override { Log << Text; }
    // The readings the thread takes, in turn; none left: unreadable.
    mutable std::vector<TSysUsageSample> Usage;
    bool ReadUsage(TSysUsageSample& Sample) const override
    {
        if (Usage.empty())
            return false;
        Sample = Usage.front();
        Usage.erase(Usage.begin());
        return true;
    }
};

struct SysInfosFixture : ::testing::Test {
    FakeSysInfos Source;
    TZRLMultiValueInformator GPU;
    TZRLMultiValueInformator Idle;
    TSys_Infos_Thread Thread{&Source, &GPU, &Idle, false};
    TZRLSingleValueInformator& IdleGraph() { return *Idle.GetValueInformator(0); }
    TZRLSingleValueInformator& GPUGraph() { return *GPU.GetValueInformator(0); }
    int64_t LastValue(TZRLSingleValueInformator& G)
    {
        const int i = G.BufferIndex() == 0 ? G.BufferLength() - 1 : G.BufferIndex() - 1;
        return G.Sample(i).Val1;
    }
};

} // namespace

TEST_F(SysInfosFixture, UpdateRateIsPassesPerSecondWithItsHint)
{
    // The first cycle shows no rate: 5000 passes in the 10 s since the
    // clock's start are not the rate of now.
    Source.Clock = 10000;
    Source.FIdleLoopNr = 5000;
    const int First = IdleGraph().BufferIndex();
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(IdleGraph().BufferIndex(), First);
    EXPECT_FALSE(Idle.NeedsRedraw());
    Source.Clock = 10500;
    Source.FIdleLoopNr = 6000;
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(LastValue(IdleGraph()), 2000);
    EXPECT_EQ(IdleGraph().ValueStr(), QStringLiteral("2000"));
    EXPECT_EQ(IdleGraph().Hint(), QStringLiteral("UPS (Updates/second): 2000\r\n (Total: 6.000)"));
    EXPECT_TRUE(Idle.NeedsRedraw());

    // A clock that stands still changes nothing; the next cycle measures
    // from the count read last.
    const int Index = IdleGraph().BufferIndex();
    Idle.SetNeedsRedraw(false);
    Source.FIdleLoopNr = 6400;
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(IdleGraph().BufferIndex(), Index);
    EXPECT_FALSE(Idle.NeedsRedraw());
    Source.Clock = 11000;
    Source.FIdleLoopNr = 6500;
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(LastValue(IdleGraph()), 1000);
}

TEST_F(SysInfosFixture, FrameRateRowShowsScaledRatesAndObjectsLoading)
{
    Source.Clock = 1;
    Source.FRendererReady = true;
    Source.FCurrentRefreshIntervall = 60.0f;
    Source.FRenderMinFPS = 59.5f;
    Source.FRenderAverageFPS = 59.875f;
    Source.FRenderMaxFPS = 60.25f;
    Source.FNumObjectsToLoad = 3;
    Source.FAnyObjectLoadingOrBusy = true;
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(GPUGraph().MaxValue(), 6000);
    EXPECT_EQ(LastValue(GPUGraph()), 5950);
    EXPECT_EQ(GPUGraph().Sample(GPUGraph().BufferIndex()).Val2, 4);
    EXPECT_EQ(GPUGraph().Hint(), QStringLiteral("FPS: 59.88 (Min: 59.50 Max: 60.25)"));

    Source.FAnyObjectLoadingOrBusy = false;
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(GPUGraph().Sample(GPUGraph().BufferIndex()).Val2, 0);

    // A renderer that is not ready leaves the row as it is.
    const int Index = GPUGraph().BufferIndex();
    Source.FRendererReady = false;
    ASSERT_TRUE(Thread.ExecuteCycle());
    EXPECT_EQ(GPUGraph().BufferIndex(), Index);
}

TEST_F(SysInfosFixture, AnExceptionIsLoggedKeptAsInfoTextAndPauses)
{
    Source.Throws = 1;
    EXPECT_FALSE(Thread.ExecuteCycle());
    EXPECT_EQ(Source.InfoStr_CPUUsage(), QStringLiteral("counter gone"));
    ASSERT_EQ(Source.Log.size(), 1);
    EXPECT_EQ(Source.Log[0], QStringLiteral("TSys_Infos_Thread: TPerfMonitor Exception: counter gone"));
    // The row lock was released on the way out: another thread gets it.
    std::thread([&] {
        Idle.Lock();
        Idle.Unlock();
    }).join();
}

// Each cycle measures the processor load since the cycle before and keeps it
// with the memory figures as the CPU-usage texts; the first reading only
// gives the base, and a reading without ticks passed keeps the texts.
TEST_F(SysInfosFixture, ProcessorLoadAndMemoryBecomeTheUsageTexts)
{
    constexpr int64_t MB = 1024 * 1024;
    // Disk "sda" busy 100 ms of each 500 ms, "sdb" 300 ms.
    const auto sample = [&](int64_t Total, int64_t Idle, int64_t Process, int64_t Program, int64_t At,
                            std::vector<TDiskBusy> Disks) {
        TSysUsageSample s;
        s.Cpu = {Total, Idle, Process};
        s.ProgramMemory = Program;
        s.AvailableMemory = 10240 * MB;
        s.TotalMemory = 15872 * MB;
        s.Disks = std::move(Disks);
        s.ReadAtMS = At;
        return s;
    };
    const auto disks = [](int64_t Cycle) {
        return std::vector<TDiskBusy>{{QStringLiteral("sda"), 100 * Cycle}, {QStringLiteral("sdb"), 300 * Cycle}};
    };
    Source.Clock = 1;
    Source.Usage = {sample(1000, 800, 50, 312 * MB, 500, disks(1)), sample(2000, 1550, 150, 312 * MB, 1000, disks(2)),
                    sample(2000, 1550, 150, 312 * MB, 1500, disks(3)), sample(3000, 2500, 200, -1, 2000, {})};
    const QString loaded = QStringLiteral("CPU: 25% (program: 10%), RAM: program 312 MB, 10.240 of 15.872 MB available");
    const struct {
        const char* Name;
        QString Text, Short;
        double Total;
        QString HD;
    } cycles[] = {
        {"the base", QString(), QString(), 0.0, QString()},
        {"a quarter busy", loaded, QStringLiteral("CPU: 25%"), 25.0, QStringLiteral("Disk: 60% busy (sdb)")},
        {"no tick passed", loaded, QStringLiteral("CPU: 25%"), 25.0, QStringLiteral("Disk: 60% busy (sdb)")},
        {"without the program's memory and disks", QStringLiteral("CPU: 5% (program: 5%)"), QStringLiteral("CPU: 5%"),
         5.0, QString()},
        {"unreadable", QStringLiteral("CPU: 5% (program: 5%)"), QStringLiteral("CPU: 5%"), 5.0, QString()},
    };
    for (const auto& k : cycles) {
        SCOPED_TRACE(k.Name);
        ASSERT_TRUE(Thread.ExecuteCycle());
        EXPECT_EQ(Source.InfoStr_CPUUsage(), k.Text);
        EXPECT_EQ(Source.InfoStr_CPUUsageShort(), k.Short);
        EXPECT_DOUBLE_EQ(Source.CPU_Total_Current(), k.Total);
        EXPECT_EQ(Source.InfoStr_HDUsage(), k.HD);
    }
}

TEST(SysInfosThread, StopsPromptlyWhenDestroyed)
{
    FakeSysInfos Source;
    TZRLMultiValueInformator GPU;
    TZRLMultiValueInformator Idle;
    auto Thread = std::make_unique<TSys_Infos_Thread>(&Source, &GPU, &Idle);
    Thread.reset(); // waits for the thread; a missed wake-up would hang here
    SUCCEED();
}
