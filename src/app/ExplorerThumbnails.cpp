#include "app/ExplorerThumbnails.h"

#include "core/ColorValues.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "render/objects/CachedFileInfos_Manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <algorithm>

namespace marlith::app {

namespace {

constexpr int ThumbnailSide = 128;

// A file's thumbnail, fetched from the cache the first time it is drawn.
// The file model makes its icons on its gatherer thread, where neither a
// pixmap nor the cache may be touched: the icon holds only the file name
// there, and the cache is asked when a view paints it on the main thread.
class TThumbnailIconEngine final : public QIconEngine {
public:
    explicit TThumbnailIconEngine(const QString& File) : FFile(File) {}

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
    QImage Picture() {
        if (FFetched)
            return FPicture;
        // Off the main thread nothing is fetched (and nothing remembered).
        if (QThread::currentThread() != QCoreApplication::instance()->thread() || !ThumbnailsManager)
            return {};
        FFetched = true;
        TCachedFileInfosWithThumb* entry = ThumbnailsManager->GetFileInfosWithThumb(FFile);
        if (!entry)
            return {};
        QImage picture(ThumbnailSide, ThumbnailSide, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        bool drawn = false;
        {
            QPainter p(&picture);
            drawn = entry->DrawThumb(p, QRect(0, 0, ThumbnailSide, ThumbnailSide), clNone, 0);
        }
        if (drawn)
            FPicture = picture;
        return FPicture;
    }

    QString FFile;
    QImage FPicture;
    bool FFetched = false;
};

} // namespace

bool ExplorerShowsThumbnail(const QString& File) {
    const QString suffix = QFileInfo(File).suffix();
    return ThumbnailsManager && !suffix.isEmpty() &&
           ThumbnailsManager->ExtensionsList_Images().IndexOf(QLatin1Char('.') + suffix) >= 0;
}

void InstallExplorerThumbnails() {
    SetExplorerThumbnailProc([](const QFileInfo& File, int) -> QIcon {
        if (!File.isFile() || !ExplorerShowsThumbnail(File.fileName()))
            return {};
        return QIcon(new TThumbnailIconEngine(File.absoluteFilePath()));
    });
}

void RemoveExplorerThumbnails() {
    SetExplorerThumbnailProc(nullptr);
}

} // namespace marlith::app
