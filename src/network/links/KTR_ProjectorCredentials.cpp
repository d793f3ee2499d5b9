/*
 * Keeps projector passwords in a key store text file that is loaded, changed and written back
 * whole. CredentialsRead and CredentialsWriteFile do the file work; a write goes to a temporary
 * file that then takes the place of the old one. Passwords are bytes outside and Windows-1252 text
 * inside the store. MigrateFromGlobalSettings uses WritePassword and removes the old settings
 * entry only after that has succeeded.
 */
#include "network/links/KTR_ProjectorCredentials.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "platform/os/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlith {

namespace {

// A missing file counts as success with Data left as it was, so the first WritePassword can create
// it. False means the file exists but cannot be opened; WritePassword then stops, since writing
// would replace the other sections' passwords.
bool CredentialsRead(const QString& FileName, os::TKeyStoreData& Data)
{
    QFile F(FileName);
    if (!F.exists())
        return true;
    if (!F.open(QIODevice::ReadOnly))
        return false;
    Data.FromText(F.readAll());
    return true;
}

// Writes Text to FileName through a temporary file that is created with
// mode 0600 (whatever the umask) before any byte is written, then renamed.
bool CredentialsWriteFile(const QString& FileName, const QByteArray& Text, QString& Error)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    const QByteArray Temp = QFile::encodeName(FileName + QStringLiteral(".tmp"));
    ::unlink(Temp.constData());
    // O_EXCL makes the open fail if the name exists again after the unlink, so the text never goes
    // into a file or link someone else put there.
    const int Fd = ::open(Temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (Fd < 0) {
        Error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The umask can only take bits away from the mode given to open; fchmod sets exactly 0600.
    bool Ok = ::fchmod(Fd, S_IRUSR | S_IWUSR) == 0;
    qsizetype Done = 0;
    // One write may take just part of the text, so Done moves on until the whole size is out; an
    // interrupted call is repeated.
    while (Ok && Done < Text.size()) {
        const ssize_t N = ::write(Fd, Text.constData() + Done, static_cast<size_t>(Text.size() - Done));
        if (N < 0 && errno == EINTR)
            continue;
        Ok = N > 0;
        if (Ok)
            Done += N;
    }
    // The bytes must be on disk before the rename, or a crash could leave the real name on an
    // incomplete file.
    Ok = Ok && ::fsync(Fd) == 0;
    if (!Ok)
        Error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(Fd);
    if (Ok && ::rename(Temp.constData(), QFile::encodeName(FileName).constData()) != 0) {
        Error = QString::fromLocal8Bit(std::strerror(errno));
        Ok = false;
    }
    if (!Ok)
        ::unlink(Temp.constData());
    return Ok;
}

} // namespace

TProjectorCredentials::TProjectorCredentials(const QString& FileName)
    : FFileName(FileName.isEmpty() ? QDir(Path_Configuration()).filePath(QStringLiteral("KTR_Projector_Credentials.ini"))
                                   : FileName)
{
}

QByteArray TProjectorCredentials::ReadPassword(const QString& Section) const
{
    os::TKeyStoreData Data;
    if (!CredentialsRead(FFileName, Data))
        return QByteArray();
    QString Value;
    if (!Data.ReadValue(Section, QLatin1String(PasswordValueName), Value))
        return QByteArray();
    return EncodeWindows1252(Value);
}

bool TProjectorCredentials::WritePassword(const QString& Section, const QByteArray& Password)
{
    os::TKeyStoreData Data;
    if (!CredentialsRead(FFileName, Data)) {
        GlobalLog(QStringLiteral("Projector credentials: cannot read ") + FFileName);
        return false;
    }
    // The other sections were read into Data above and go back unchanged with this one.
    Data.WriteValue(Section, QLatin1String(PasswordValueName), DecodeWindows1252(Password.constData(), Password.size()));
    QString Error;
    if (!CredentialsWriteFile(FFileName, Data.ToText(), Error)) {
        GlobalLog(QStringLiteral("Projector credentials: cannot write ") + FFileName + QStringLiteral(" (") + Error
                  + QStringLiteral(")"));
        return false;
    }
    return true;
}

bool TProjectorCredentials::MigrateFromGlobalSettings(const QString& Section)
{
    QString Old;
    {
        TGlobalSettingsAccess Ini = GlobalSettings_GetIniFile();
        if (!Ini->ValueExists(Section, QLatin1String(PasswordValueName)))
            return false;
        Old = Ini->ReadString(Section, QLatin1String(PasswordValueName), QString());
    }
    // An empty old value is not written, so it cannot overwrite a stored password, but its key is
    // still removed below.
    if (!Old.isEmpty() && !WritePassword(Section, EncodeWindows1252(Old)))
        return false; // kept where it was rather than lost
    TGlobalSettingsAccess Ini = GlobalSettings_GetIniFile();
    Ini->DeleteKey(Section, QLatin1String(PasswordValueName));
    Ini->UpdateFile();
    return true;
}

} // namespace marlith
