#include "core/Globale_Definitionen_System.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

namespace marlith {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t SystemFileTimeEpochOffsetS = 11644473600LL;

const char* const SystemChannelNames[] = {"1 Left", "2 Right",    "3 Center",
                                          "4 LFE",  "5 S/R-Left", "6 S/R-Right"};

QString SystemNotOnLinux() {
    return QStringLiteral("Not available on Linux");
}

} // namespace

void LogFreeAndNilException(const QString& Message) {
    GlobalLog(QStringLiteral("FreeAndNil() exception: ") + Message);
}

bool EnableProcessPrivilege(const QString& PrivilegeName, QString& ErrorText) {
    ErrorText = SystemNotOnLinux();
    GlobalLog(QStringLiteral("EnableProcessPrivilege(") + PrivilegeName + QStringLiteral(") FAILED: ") +
              ErrorText);
    return false;
}

bool GetProcessPrivilegeLevel(QString& Text) {
    Text = SystemNotOnLinux();
    return false;
}

QList<int> ParseTargetIndexList(QString& Text, bool BracketsOnly, int DefaultIndex) {
    auto readNumbers = [](const QString& Part) {
        QList<int> list;
        qsizetype i = 0;
        while (i < Part.size()) {
            while (i < Part.size() && !Part.at(i).isDigit())
                ++i;
            const qsizetype start = i;
            while (i < Part.size() && Part.at(i) >= QLatin1Char('0') && Part.at(i) <= QLatin1Char('9'))
                ++i;
            if (i > start) {
                bool ok = false;
                const int v = Part.mid(start, i - start).toInt(&ok);
                if (ok)
                    list.append(v);
            } else if (i < Part.size()) {
                ++i; // a digit of another script: skip it
            }
        }
        return list;
    };
    if (Text.isEmpty())
        return {DefaultIndex};
    if (Text.startsWith(QLatin1Char('['))) {
        const qsizetype close = Text.indexOf(QLatin1Char(']'));
        if (close < 0 || close == 1) {
            Text.remove(0, 1);
            return {DefaultIndex};
        }
        const QString part = Text.mid(1, close - 1);
        Text.remove(0, close + 1);
        return readNumbers(part);
    }
    if (!BracketsOnly && Text.at(0) >= QLatin1Char('0') && Text.at(0) <= QLatin1Char('9')) {
        qsizetype end = 0;
        while (end < Text.size() && ((Text.at(end) >= QLatin1Char('0') && Text.at(end) <= QLatin1Char('9')) ||
                                     Text.at(end) == QLatin1Char(',')))
            ++end;
        const QString part = Text.left(end);
        Text.remove(0, end);
        return readNumbers(part);
    }
    return {DefaultIndex};
}

QString ChannelMatrixCellText(int Column, int Row) {
    if (Column == 0 && Row == 0)
        return QStringLiteral("In \\ Out");
    const int header = Row == 0 ? Column : (Column == 0 ? Row : 0);
    if (header > 0)
        return header <= 6 ? QString::fromLatin1(SystemChannelNames[header - 1]) : QString::number(header);
    return FloatToStrDot(0.0f, false, 7);
}

bool InitChannelMatrixGrid(QAbstractItemModel* Grid) {
    if (!Grid)
        return false;
    for (int row = 0; row < Grid->rowCount(); ++row)
        for (int col = 0; col < Grid->columnCount(); ++col)
            Grid->setData(Grid->index(row, col), ChannelMatrixCellText(col, row));
    return true;
}

QByteArray MD5DigestHex(const QByteArray& Text) {
    return QCryptographicHash::hash(Text, QCryptographicHash::Md5).toHex();
}

QUuid TextToGUID(const QString& Text) {
    if (Text.isEmpty())
        return QUuid();
    QString t = Text;
    const qsizetype brace = t.indexOf(QLatin1Char('{'));
    if (brace >= 1)
        t.remove(0, brace);
    const qsizetype close = t.lastIndexOf(QLatin1Char('}'));
    if (close < 0)
        return QUuid();
    t.truncate(close + 1);
    // Only the exact brace form "{8-4-4-4-12}" converts.
    if (t.size() != 38 || !t.startsWith(QLatin1Char('{')))
        return QUuid();
    return QUuid::fromString(t);
}

TFileTime DateTimeToFileTime(const QDateTime& Time) {
    if (!Time.isValid())
        return TFileTime{};
    const int64_t ms = Time.toMSecsSinceEpoch() + SystemFileTimeEpochOffsetS * 1000;
    return ms <= 0 ? TFileTime{} : TFileTime::FromUInt64(uint64_t(ms) * 10000u);
}

QDateTime FileTimeToDateTime(const TFileTime& Time) {
    const int64_t ms = int64_t(Time.ToUInt64() / 10000u) - SystemFileTimeEpochOffsetS * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

int CompareFileTimeTolerant(const TFileTime& A, const TFileTime& B) {
    const QDateTime a = FileTimeToDateTime(A);
    const QDateTime b = FileTimeToDateTime(B);
    if (a.date() == b.date() && a.time().hour() == b.time().hour() &&
        a.time().minute() == b.time().minute() && std::abs(a.time().second() - b.time().second()) < 3)
        return 0;
    const uint64_t va = A.ToUInt64(), vb = B.ToUInt64();
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

bool GetFileInfoData(const QString& FileName, TFileInfoData& Info) {
    Info = TFileInfoData{};
    const QFileInfo f(FileName);
    if (FileName.isEmpty() || !f.exists())
        return false;
    uint32_t attr = f.isDir() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!f.isWritable())
        attr |= FILE_ATTRIBUTE_READONLY;
    if (f.fileName().startsWith(QLatin1Char('.')))
        attr |= FILE_ATTRIBUTE_HIDDEN;
    Info.dwFileAttributes = attr;
    QDateTime created = f.birthTime();
    if (!created.isValid())
        created = f.metadataChangeTime();
    Info.ftCreationTime = DateTimeToFileTime(created);
    Info.ftLastAccessTime = DateTimeToFileTime(f.lastRead());
    Info.ftLastWriteTime = DateTimeToFileTime(f.lastModified());
    const uint64_t size = f.isDir() ? 0u : uint64_t(f.size());
    Info.nFileSizeHigh = uint32_t(size >> 32);
    Info.nFileSizeLow = uint32_t(size & 0xFFFFFFFFu);
    return true;
}

QString DateTimeToGeneralText(const QDateTime& Time) {
    const QString date = Time.toString(QStringLiteral("dd.MM.yyyy"));
    if (Time.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + Time.toString(QStringLiteral("hh:mm:ss"));
}

QString FileInfoToText(const TFileInfoData& Info) {
    if (Info.ftCreationTime.ToUInt64() == 0 && Info.ftLastWriteTime.ToUInt64() == 0) {
        const QString size =
            Info.nFileSizeLow == 0 ? QStringLiteral("??") : QString::number(Info.nFileSizeLow);
        return QStringLiteral("Size: ") + size +
               QStringLiteral(" bytes.   (Created: ?"
                              "?   Modified: ?"
                              "?)");
    }
    const uint64_t size = (uint64_t(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
    return QStringLiteral("Size: ") + QString::number(size) + QStringLiteral(" bytes.   (Created: ") +
           DateTimeToGeneralText(FileTimeToDateTime(Info.ftCreationTime)) + QStringLiteral("   Modified: ") +
           DateTimeToGeneralText(FileTimeToDateTime(Info.ftLastWriteTime)) + QLatin1Char(')');
}

bool GetFileInfoText(const QString& FileName, TFileInfoData& Info, QString& Text) {
    const bool ok = GetFileInfoData(FileName, Info);
    Text = FileInfoToText(Info);
    return ok;
}

} // namespace marlith
