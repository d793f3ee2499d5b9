#pragma once

// The passwords the program presents to projectors live in a file of their
// own in the configuration folder, in the key store's text form (one key per
// client section, value "PJlink_Password"), readable and writable only by
// the user: the file is created with mode 0600 before any secret is written
// to it and replaced atomically. Never in the global settings, never in the
// log. Main thread.

#include <QByteArray>
#include <QString>

namespace marlith {

class TProjectorCredentials {
public:
    // FileName empty: "KTR_Projector_Credentials.ini" in the configuration folder.
    explicit TProjectorCredentials(const QString& FileName = QString());
    QString FileName() const { return FFileName; }

    // Empty when none is stored.
    QByteArray ReadPassword(const QString& Section) const;
    // False (and logged) when the file could not be written.
    bool WritePassword(const QString& Section, const QByteArray& Password);

    // Moves a password left in the global settings (Section, "PJlink_Password")
    // into this file and removes it there; true when one was moved.
    bool MigrateFromGlobalSettings(const QString& Section);

    static constexpr const char* PasswordValueName = "PJlink_Password";

private:
    QString FFileName;
};

} // namespace marlith
