#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace marlith::os {

// One file type to link: its ending with the leading "." (".KTR_Macro"),
// the text file managers show for it and the name of its icon (may be empty).
struct TXdgFileType {
    QString Ending;
    QString Description;
    QString IconName;
};

// Links file endings to this program the freedesktop way, in the user's data
// folder ($XDG_DATA_HOME, normally ~/.local/share):
// - "applications/<AppId>.desktop" names the program and lists the MIME types
//   it opens;
// - "mime/packages/<AppId>.xml" defines a MIME type of our own for each linked
//   ending that no other package knows.
// An ending that the MIME database already knows (".wav" is audio/x-wav) keeps
// its type: the program is only added as a handler. Only these two files of
// ours are ever written or removed; other programs' files stay untouched.
class TXdgFileLinks {
public:
    // AppId: the file name of both files, for example "ktr-team-holvar-marlith2".
    // DataHome empty: the user's writable data folder.
    TXdgFileLinks(const QString& AppId, const QString& AppName, const QString& ExecutablePath,
                  const QString& DataHome = QString());
    ~TXdgFileLinks();
    TXdgFileLinks(const TXdgFileLinks&) = delete;
    TXdgFileLinks& operator=(const TXdgFileLinks&) = delete;

    QString DesktopFileName() const;
    QString MimePackageFileName() const;
    // The MIME type name of our own for an ending.
    QString OwnMimeTypeName(const QString& Ending) const;
    // The MIME type a link of the ending uses: the one the database knows, or
    // our own.
    QString MimeTypeForEnding(const QString& Ending) const;
    // The open command written into the desktop file.
    QString OpenCommand() const;

    // Links one ending (replacing an older link of the same ending). False
    // with ErrorText when a file could not be written.
    bool Link(const TXdgFileType& Type, QString* ErrorText = nullptr);
    // Removes the link of one ending when there is one; true when a link was
    // removed. Unrelated links stay.
    bool Unlink(const QString& Ending, QString* ErrorText = nullptr);
    // Whether the ending is linked to this program: the desktop file lists its
    // type and, for a type of our own, the package defines it. MimeType and
    // OpenCommand receive what was found.
    bool IsLinked(const QString& Ending, QString* MimeType = nullptr, QString* OpenCommand = nullptr) const;
    // The endings linked now.
    QStringList LinkedEndings() const;

    // After a change, run update-mime-database (when installed) so that file
    // managers see the new types. On by default.
    void SetRefreshDatabases(bool Refresh);
    // Defers the refresh of several changes to the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// Quotes one argument for the Exec key of a desktop file.
QString QuoteDesktopExecArgument(const QString& Argument);

} // namespace marlith::os
