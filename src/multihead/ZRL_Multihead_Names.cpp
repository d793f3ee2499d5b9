#include "multihead/ZRL_Multihead_Names.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"

#include <QDir>
#include <QFileInfo>

namespace marlith {

QString Multihead_BareName(const QString& Name) {
    QString out;
    out.reserve(Name.size());
    for (const QChar c : Name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

QString Multihead_FileNameInFolder(const QString& Folder, const QString& Name, const QString& Ending) {
    QString bare = Multihead_BareName(Name);
    for (QChar& c : bare) {
        switch (c.unicode()) {
        case u'"':
        case u'*':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'|':
        case u'\\':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return Folder + QLatin1Char('/') + bare + Ending;
}

QString Multihead_PresetFileName(const QString& Name) {
    return Multihead_FileNameInFolder(Path_Multihead(), Name, MultiHeadPresetFileType().Ending);
}

QString Multihead_WarpFileName(const QString& Name) {
    return Multihead_FileNameInFolder(Path_Warp(), Name, WarpFileType().Ending);
}

QString Multihead_SoftedgeWarpFileName(const QString& Name) {
    return Multihead_FileNameInFolder(Path_Warp(), Name, SoftedgeWarpFileType().Ending);
}

QString Multihead_SoftedgeMaskFileName(const QString& Name) {
    return Multihead_FileNameInFolder(Path_SoftedgeMask(), Name, SoftedgeMaskFileType().Ending);
}

bool Multihead_IsFileInFolder(const QString& FileName, const QString& Folder, const QString& Ending) {
    if (FileName.isEmpty() || !FileName.endsWith(Ending, Qt::CaseInsensitive))
        return false;
    const QFileInfo file(FileName);
    const QString fileDir = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString folder = QFileInfo(Folder).canonicalFilePath();
    return !fileDir.isEmpty() && fileDir == folder && !file.fileName().isEmpty();
}

} // namespace marlith
