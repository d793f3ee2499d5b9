#include "core/Globale_Definitionen_Namespace.h"

#include "core/CachedFile_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marlith {

namespace shell_item_detail {

void ShellLog(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("Global"));
}

// The times of a file as the file system keeps them.
void ReadTimes(const QFileInfo& Info, QDateTime& Created, QDateTime& Accessed, QDateTime& Written) {
    Written = Info.lastModified();
    Created = Info.birthTime();
    if (!Created.isValid())
        Created = Info.metadataChangeTime();
    Accessed = Info.lastRead();
}

} // namespace shell_item_detail

using namespace shell_item_detail;

void SetShellLinkText(char16_t (&Field)[ShellLinkTextLength + 1], const QString& Text) {
    const qsizetype n = std::min<qsizetype>(Text.size(), ShellLinkTextLength);
    for (qsizetype i = 0; i < n; ++i)
        Field[i] = Text.at(i).unicode();
    for (qsizetype i = n; i <= ShellLinkTextLength; ++i)
        Field[i] = 0;
}

QString ShellLinkText(const char16_t (&Field)[ShellLinkTextLength + 1]) {
    qsizetype n = 0;
    while (n < ShellLinkTextLength && Field[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar*>(Field), n);
}

TFileTime TNamespace::ConvertDateTimeToFileTime(const QDateTime& DateTime, bool UseLocalTimeZone) {
    if (!DateTime.isValid())
        return TFileTime{};
    const QDateTime fields(DateTime.date(), DateTime.time(), UseLocalTimeZone ? Qt::LocalTime : Qt::UTC);
    if (!fields.isValid())
        return TFileTime{};
    return DateTimeToFileTime(fields.toUTC());
}

void TNamespace::ReadItem(const QString& Name) {
    const QFileInfo info(Name);
    FFolder = info.isDir();
    FFileSize = info.isFile() ? info.size() : 0;
    ReadTimes(info, FCreationTime, FLastAccessTime, FLastWriteTime);
    FLastWriteTimeRaw = ConvertDateTimeToFileTime(FLastWriteTime.toLocalTime(), true);
    FCreationTimeRaw = ConvertDateTimeToFileTime(FCreationTime.toLocalTime(), true);
    FLastAccessTimeRaw = ConvertDateTimeToFileTime(FLastAccessTime.toLocalTime(), true);
    FLink = info.isSymLink();
    if (FLink) {
        SetShellLinkText(FShellLinkInfoStruct.FullPathAndNameOfLinkFile, Name);
        const QString target = info.symLinkTarget();
        SetShellLinkText(FShellLinkInfoStruct.FullPathAndNameOfFileToExecute, target);
        const QFileInfo targetInfo(target);
        if (targetInfo.exists()) {
            SetShellLinkText(FShellLinkInfoStruct.FullPathAndNameOfWorkingDirectroy, targetInfo.absolutePath());
            QDateTime c, a, w;
            ReadTimes(targetInfo, c, a, w);
            FShellLinkInfoStruct.TargetCreationTime = DateTimeToFileTime(c);
            FShellLinkInfoStruct.TargetLastAccessTime = DateTimeToFileTime(a);
            FShellLinkInfoStruct.TargetLastWriteTime = DateTimeToFileTime(w);
            FShellLinkInfoStruct.TargetSize = targetInfo.isFile() ? targetInfo.size() : 0;
        }
    }
}

std::unique_ptr<TNamespace> TNamespace::CreateFromFileName(const QString& FileName) {
    std::unique_ptr<TNamespace> item(new TNamespace());
    item->FOriginalFileName = FileName;
    item->FFileType = ExtractFileExtAny(FileName).toLower();
    if (FileName.isEmpty())
        return item;
    QString name = FileName;
    item->FFilesystem = QFileInfo::exists(name);
    if (item->FFilesystem && QFileInfo(name).isRelative()) {
        name = QDir::current().absoluteFilePath(name);
        item->FOriginalFileName = name;
    }
    const QFileInfo info(name);
    if (!info.exists() && !info.isSymLink())
        return item; // nothing to read: stays off-line
    item->ReadItem(name);
    item->FOffline = false;
    return item;
}

std::unique_ptr<TNamespace> TNamespace::CreateFromSpecialNameSpace(QStandardPaths::StandardLocation Location) {
    std::unique_ptr<TNamespace> item(new TNamespace());
    const QString path = QStandardPaths::writableLocation(Location);
    if (path.isEmpty())
        return item;
    item->FOriginalFileName = path;
    item->FFileType = ExtractFileExtAny(path).toLower();
    item->FFilesystem = QFileInfo::exists(path);
    if (item->FFilesystem) {
        item->ReadItem(path);
        item->FOffline = false;
    }
    return item;
}

bool TNamespace::AddLinkTo(const QString& pDestinationFolder) {
    const QFileInfo info(FOriginalFileName);
    const QString link = QDir(pDestinationFolder).filePath(info.fileName());
    if (FOriginalFileName.isEmpty() || !QFile::link(info.absoluteFilePath(), link)) {
        ShellLog(QStringLiteral("TNamespace.AddLinkTo exception") + QStringLiteral("cannot link ") + link);
        return false;
    }
    return true;
}

QString TNamespace::SizeOfFileKB_Str() const {
    return SizeKBText(FFileSize);
}

} // namespace marlith
