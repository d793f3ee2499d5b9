// The operating system as the system commands use it: programs start with an
// argument vector and never through a shell; documents open with the
// desktop's opener; power-off goes to the login manager.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "platform/os/SystemPower.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace marlith {

namespace {

class TRemoteCommandsOwnSystem final : public TRemoteCommandsSystem {
public:
    // The window state of the started program is the program's own choice
    // here: the desktop gives no say over another program's first window.
    int StartProgram(const QString& FileName, const QStringList& Arguments,
                     TRemoteCommandsShowMode /*Mode*/) override {
        const QFileInfo info(FileName);
        if (!info.exists())
            return 2;
        if (info.isFile() && info.isExecutable()) {
            QProcess process;
            process.setProgram(info.absoluteFilePath());
            process.setArguments(Arguments);
            process.setStandardInputFile(QProcess::nullDevice());
            if (process.startDetached())
                return 33;
            return info.isReadable() ? 11 : 5;
        }
        if (!info.isReadable())
            return 5;
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty())
            return 31;
        return QProcess::startDetached(opener, {info.absoluteFilePath()}) ? 33 : 31;
    }
    bool PowerOff(QString& ErrorText) override { return os::RequestSystemPowerOff(ErrorText); }
};

} // namespace

TRemoteCommandsSystem& DefaultRemoteCommandsSystem() {
    static TRemoteCommandsOwnSystem System;
    return System;
}

} // namespace marlith
