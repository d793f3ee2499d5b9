#include "app/ExplorerThumbnails.h"

#include "app/ProgramForms.h"
#include "core/ColorValues.h"
#include "core/Global_Log.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "render/objects/CachedFileInfos_Manager.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace marlith::app {

namespace {

constexpr int ThumbnailSide = 128;

// A file's thumbnail as the fetch left it; shared by an icon and its copies.
struct TThumbnailState {
    std::mutex Lock;
    bool Requested = false;
    bool Done = false;
    QImage Picture;
};

// How long the program's end waits for a thumbnail being read; a reading
// that takes longer is left to finish on its own.
constexpr int FetchFinishWaitMS = 5000;

// Reading a picture takes as long as the picture does (a huge one, one on a
// slow or damaged medium, one whose reader never returns): the thumbnails
// are fetched from the cache one after another on a thread of their own,
// never on the main thread, which paints what has arrived and repaints the
// explorer's view when another one has.
class TThumbnailFetcher {
public:
    TThumbnailFetcher() = default;
    ~TThumbnailFetcher() { Stop(); }

    void Fetch(const QString& File, const std::shared_ptr<TThumbnailState>& State) {
        if (FQueue->Stopping.load())
            return;
        // The request reaches the fetch thread through a queue under a lock
        // of its own; the pool's task only takes the next one. Taken here,
        // on the main thread: the window to repaint once the thumbnail is in.
        {
            std::lock_guard guard(FQueue->Lock);
            FQueue->Requests.push_back(TRequest{File, State, ProgramForms().FormExplorer});
        }
        if (!FPool) {
            FPool = std::make_unique<QThreadPool>();
            FPool->setMaxThreadCount(1);
        }
        // The task names its queue through the list of started tasks, not
        // in its own captures: the pool hands a task over without a lock the
        // thread sanitizer sees.
        {
            std::lock_guard guard(TasksLock);
            TaskQueues.push_back(FQueue);
        }
        FPool->start([] { RunTask(); });
    }
    // Waits a bounded time for the fetch under way; none starts afterwards.
    // A fetch still reading then keeps its pool and its queue: both are left
    // to it (the pool's destruction would wait for it again), and it hands
    // its thumbnail to no one.
    void Stop() {
        FQueue->Stopping.store(true);
        {
            std::lock_guard guard(FQueue->Lock);
            FQueue->Requests.clear();
        }
        if (!FPool)
            return;
        FPool->clear();
        // The tasks cleared from the pool never take their queue.
        {
            std::lock_guard guard(TasksLock);
            const std::shared_ptr<TQueue> stopped = FQueue;
            TaskQueues.erase(std::remove(TaskQueues.begin(), TaskQueues.end(), stopped), TaskQueues.end());
        }
        if (FPool->waitForDone(FetchFinishWaitMS))
            return;
        GlobalLog(QStringLiteral("Explorer thumbnails: a thumbnail still being read after %1 ms is left to finish")
                      .arg(FetchFinishWaitMS));
        (void)FPool.release();
    }
    // A fresh queue: a fetch left reading from before still sees its own
    // queue stopped.
    void Restart() {
        if (FQueue->Stopping.load())
            FQueue = std::make_shared<TQueue>();
    }

private:
    struct TRequest {
        QString File;
        std::shared_ptr<TThumbnailState> State;
        QPointer<TFormExplorer> Explorer;
    };
    struct TQueue {
        std::atomic<bool> Stopping{false};
        std::mutex Lock;
        std::deque<TRequest> Requests;
    };
    // On the fetch thread: the queue of the task started first, then its
    // oldest request.
    static void RunTask() {
        std::shared_ptr<TQueue> queue;
        {
            std::lock_guard guard(TasksLock);
            if (TaskQueues.empty())
                return;
            queue = std::move(TaskQueues.front());
            TaskQueues.pop_front();
        }
        if (queue)
            FetchNext(*queue);
    }
    static void FetchNext(TQueue& Queue) {
        TRequest request;
        {
            std::lock_guard guard(Queue.Lock);
            if (Queue.Requests.empty())
                return;
            request = std::move(Queue.Requests.front());
            Queue.Requests.pop_front();
        }
        if (Queue.Stopping.load())
            return;
        QImage picture = FetchFromCache(request.File);
        {
            std::lock_guard guard(request.State->Lock);
            request.State->Picture = std::move(picture);
            request.State->Done = true;
        }
        // A reading that outlasted the program's end tells no window.
        QCoreApplication* app = QCoreApplication::instance();
        if (Queue.Stopping.load() || !app)
            return;
        QMetaObject::invokeMethod(
            app,
            [explorer = request.Explorer] {
                if (explorer)
                    if (QAbstractItemView* view = explorer->FileView())
                        view->viewport()->update();
            },
            Qt::QueuedConnection);
    }
    // On the fetch thread: the cache reads the picture (under its own lock)
    // and draws the small copy it keeps. The cache is the one the fetch
    // began with: one left reading at the program's end is not freed under
    // it (see Finalize_ThumbnailsManager).
    static QImage FetchFromCache(const QString& File) {
        TCachedFileInfosWithThumbsManager* cache = ThumbnailsManager;
        if (!cache)
            return {};
        cache->Enter_Access_CS();
        QImage picture;
        try {
            if (TCachedFileInfosWithThumb* entry = cache->GetFileInfosWithThumb(File)) {
                // Out of the bounded image lists: back from its JPEG.
                if (entry->ThumbnailIndex() < 0)
                    entry->Update(false);
                QImage drawn(ThumbnailSide, ThumbnailSide, QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::transparent);
                bool ok = false;
                {
                    QPainter p(&drawn);
                    ok = entry->DrawThumb(p, QRect(0, 0, ThumbnailSide, ThumbnailSide), clNone, 0);
                }
                if (ok)
                    picture = drawn;
            }
        } catch (...) {
            picture = QImage();
        }
        cache->Leave_Access_CS();
        return picture;
    }

    std::unique_ptr<QThreadPool> FPool;
    std::shared_ptr<TQueue> FQueue = std::make_shared<TQueue>();
    // One entry per task started and not yet run: the queue it serves.
    static inline std::mutex TasksLock;
    static inline std::deque<std::shared_ptr<TQueue>> TaskQueues;
};

TThumbnailFetcher& Fetcher() {
    static TThumbnailFetcher fetcher;
    return fetcher;
}

// A file's thumbnail, asked for the first time it is drawn. The file model
// makes its icons on its gatherer thread, where neither a pixmap nor the
// cache may be touched: the icon holds only the file name there, and a view
// painting it on the main thread has the fetch started.
class TThumbnailIconEngine final : public QIconEngine {
public:
    explicit TThumbnailIconEngine(const QString& File)
        : FFile(File), FState(std::make_shared<TThumbnailState>()) {}

    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode, QIcon::State) override {
        const QImage picture = Picture();
        if (picture.isNull())
            return;
        // Kept square and centred in Rect.
        const int side = std::min(Rect.width(), Rect.height());
        const QRect target(Rect.x() + (Rect.width() - side) / 2, Rect.y() + (Rect.height() - side) / 2, side, side);
        Painter->save();
        Painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        Painter->drawImage(target, picture);
        Painter->restore();
    }
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
        QPixmap pixmap(Size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), Size), Mode, State);
        return pixmap;
    }
    QSize actualSize(const QSize& Size, QIcon::Mode, QIcon::State) override { return Size; }
    QIconEngine* clone() const override { return new TThumbnailIconEngine(*this); }
    QString key() const override { return QStringLiteral("MarlithThumbnail"); }
    bool isNull() override { return false; }

private:
    // The fetched thumbnail; empty until it has arrived.
    QImage Picture() {
        bool fetch = false;
        {
            std::lock_guard guard(FState->Lock);
            if (FState->Done)
                return FState->Picture;
            // Off the main thread nothing is asked for.
            if (!FState->Requested && QThread::currentThread() == QCoreApplication::instance()->thread() &&
                ThumbnailsManager)
                fetch = FState->Requested = true;
        }
        if (fetch)
            Fetcher().Fetch(FFile, FState);
        return {};
    }

    QString FFile;
    std::shared_ptr<TThumbnailState> FState;
};

} // namespace

bool ExplorerShowsThumbnail(const QString& File) {
    const QString suffix = QFileInfo(File).suffix();
    return ThumbnailsManager && !suffix.isEmpty() &&
           ThumbnailsManager->ExtensionsList_Images().IndexOf(QLatin1Char('.') + suffix) >= 0;
}

void InstallExplorerThumbnails() {
    Fetcher().Restart();
    SetExplorerThumbnailProc([](const QFileInfo& File, int) -> QIcon {
        if (!File.isFile() || !ExplorerShowsThumbnail(File.fileName()))
            return {};
        return QIcon(new TThumbnailIconEngine(File.absoluteFilePath()));
    });
}

void RemoveExplorerThumbnails() {
    SetExplorerThumbnailProc(nullptr);
    // The cache goes after the windows: no fetch may still be reading it.
    Fetcher().Stop();
}

} // namespace marlith::app
