#include "core/FindFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace marlith {

namespace {

QString FindFileWithSlash(const QString& Folder) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// "*.*" means every name, as it does on Windows; an empty pattern too.
QRegularExpression FindFilePattern(const QString& Filter) {
    if (Filter.isEmpty() || Filter == QLatin1String("*.*"))
        return QRegularExpression(QStringLiteral(".*"));
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(Filter),
                              QRegularExpression::CaseInsensitiveOption);
}

} // namespace

TFindFile::TFindFile() = default;

void TFindFile::Execute() {
    FFiles.clear();
    FFileList.clear();
    FFolderList.clear();
    FTotalSpace = 0;
    FTotalDir = 0;
    FTotalFile = 0;
    FAbort = false;
    if (BeforeExecute)
        BeforeExecute(*this);
    if (!FDirectory.isEmpty()) {
        if (FRecurse)
            WalkTree(FDirectory);
        else
            ScanFolder(FDirectory);
    }
    if (AfterExecute)
        AfterExecute(*this);
}

void TFindFile::ScanFolder(const QString& Folder) {
    const QString folder = FindFileWithSlash(Folder);
    if (OnNewPath) {
        bool abort = false;
        OnNewPath(*this, folder, abort);
        if (abort) {
            FAbort = true;
            return;
        }
    }
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QRegularExpression pattern = FindFilePattern(FFilter);
    for (const QFileInfo& e : entries) {
        if (!pattern.match(e.fileName()).hasMatch())
            continue;
        const bool isDir = e.isDir();
        // Every attribute the entry has must be asked for; plain files always
        // qualify.
        if (isDir && !FAttribs.Contains(ffDirectory))
            continue;
        if (e.fileName().startsWith(QLatin1Char('.')) && !FAttribs.Contains(ffHidden))
            continue;
        if (!e.isWritable() && !FAttribs.Contains(ffReadOnly))
            continue;
        if (!isDir && !e.isFile() && !FAttribs.Contains(ffSystem))
            continue;
        const QString path = folder + e.fileName();
        FFiles.append(path);
        if (isDir) {
            FFolderList.append(path);
            ++FTotalDir;
        } else {
            FFileList.append(path);
            ++FTotalFile;
            FTotalSpace = int32_t(uint32_t(FTotalSpace) + uint32_t(uint64_t(e.size()) & 0xFFFFFFFFu));
        }
    }
}

void TFindFile::WalkTree(const QString& Start) {
    QStringList queue{FindFileWithSlash(Start)};
    QSet<QString> seen;
    while (!queue.isEmpty() && !FAbort) {
        const QString folder = queue.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (seen.contains(canonical))
                continue;
            seen.insert(canonical);
        }
        const QFileInfoList subs = QDir(folder).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& s : subs)
            queue.append(FindFileWithSlash(folder) + s.fileName());
        ScanFolder(folder);
    }
}

} // namespace marlith
