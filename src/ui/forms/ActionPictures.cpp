#include "ui/forms/ActionPictures.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>

namespace marlith {

namespace {

QString PicturePath(const QString& Name) {
    return QStringLiteral(":/images/actions/") + Name + QStringLiteral(".svg");
}

QIcon RenderPicture(const QString& Path) {
    QSvgRenderer renderer(Path);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    // The sizes buttons and menus ask for; others scale from the nearest.
    for (int size : {16, 20, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

bool HasActionPicture(const QString& Name) {
    return !Name.isEmpty() && QFile::exists(PicturePath(Name));
}

QIcon ActionPicture(const QString& Name) {
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(Name);
    if (it != cache.constEnd())
        return *it;
    const QIcon icon = HasActionPicture(Name) ? RenderPicture(PicturePath(Name)) : QIcon();
    cache.insert(Name, icon);
    return icon;
}

int SetActionPictures(const QList<QAction*>& Actions) {
    int count = 0;
    for (QAction* a : Actions) {
        if (!a)
            continue;
        const QIcon icon = ActionPicture(a->objectName());
        if (icon.isNull())
            continue;
        a->setIcon(icon);
        ++count;
    }
    return count;
}

bool ShowPictureOnly(QAbstractButton* Button, const QString& PictureName) {
    const QIcon icon = ActionPicture(PictureName);
    if (icon.isNull())
        return false;
    Button->setIcon(icon);
    if (Button->toolTip().isEmpty())
        Button->setToolTip(Button->text());
    if (auto* tool = qobject_cast<QToolButton*>(Button))
        tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return true;
}

} // namespace marlith
