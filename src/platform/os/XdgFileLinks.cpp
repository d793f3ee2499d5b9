#include "platform/os/XdgFileLinks.h"

#include "platform/os/SaveFileCommit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace marlith::os {

namespace {

constexpr const char* XdgMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
// The desktop-file key that records which ending uses which MIME type.
constexpr const char* XdgLinksKey = "X-KTR-Links";

struct TXdgLink {
    QString Ending;
    QString MimeType;
    bool OwnType = false;
    QString Description;
    QString IconName;
};

// Escapes a text for a desktop-file value (string type).
QString XdgEscapeValue(const QString& Text) {
    QString out;
    for (const QChar c : Text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

QString XdgUnescapeValue(QStringView Text) {
    QString out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= Text.size()) {
            out += c;
            continue;
        }
        const QChar n = Text.at(++i);
        out += n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
               : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
               : n == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
               : n == QLatin1Char('s') ? QChar(QLatin1Char(' '))
                                       : n;
    }
    return out;
}

// Characters allowed in the subtype of a MIME type name we make up.
QString XdgMimeNamePart(const QString& Text) {
    QString out;
    for (const QChar c : Text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
        else if (!out.endsWith(QLatin1Char('-')))
            out += QLatin1Char('-');
    }
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

bool XdgWriteFile(const QString& FileName, const QByteArray& Data, QString* ErrorText) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile f(FileName);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(Data);
        if (CommitSaveFile(f))
            return true;
    }
    if (ErrorText)
        *ErrorText = f.errorString() + QStringLiteral(" [") + FileName + QLatin1Char(']');
    return false;
}

bool XdgRemoveFile(const QString& FileName, QString* ErrorText) {
    if (!QFile::exists(FileName) || QFile::remove(FileName))
        return true;
    if (ErrorText)
        *ErrorText = QStringLiteral("Could not remove [") + FileName + QLatin1Char(']');
    return false;
}

} // namespace

QString QuoteDesktopExecArgument(const QString& Argument) {
    // Inside double quotes, '"', '`', '$' and '\' are escaped with a backslash;
    // '%' is doubled because it starts a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : Argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

struct TXdgFileLinks::TPrivate {
    QString AppId;
    QString AppName;
    QString Executable;
    QString DataHome;
    bool Refresh = true;
    int UpdateDepth = 0;
    bool RefreshPending = false;

    QString DesktopFile() const {
        return DataHome + QStringLiteral("/applications/") + AppId + QStringLiteral(".desktop");
    }
    QString PackageFile() const {
        return DataHome + QStringLiteral("/mime/packages/") + AppId + QStringLiteral(".xml");
    }
    QString OwnPrefix() const {
        return QStringLiteral("application/x-") + XdgMimeNamePart(AppId) + QLatin1Char('-');
    }

    // Reads the links from our two files. Missing files mean no links.
    QList<TXdgLink> Load(QString* Exec = nullptr) const {
        QList<TXdgLink> links;
        QStringList listedTypes;
        QFile desktop(DesktopFile());
        if (desktop.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(desktop.readAll());
            bool inEntry = false;
            for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
                line = line.trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    inEntry = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (!inEntry || eq <= 0)
                    continue;
                const QStringView key = line.left(eq).trimmed();
                const QString value = XdgUnescapeValue(line.mid(eq + 1).trimmed());
                if (key == QLatin1String("Exec") && Exec) {
                    *Exec = value;
                } else if (key == QLatin1String("MimeType")) {
                    listedTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                } else if (key == QLatin1String(XdgLinksKey)) {
                    for (const QString& pair : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                        const qsizetype bar = pair.indexOf(QLatin1Char('|'));
                        if (bar > 0)
                            links.append(TXdgLink{pair.left(bar), pair.mid(bar + 1), false, {}, {}});
                    }
                }
            }
        }
        // A link counts only when the desktop file lists its type.
        links.removeIf([&](const TXdgLink& l) { return !listedTypes.contains(l.MimeType); });

        QFile package(PackageFile());
        if (package.open(QIODevice::ReadOnly)) {
            QXmlStreamReader xml(&package);
            TXdgLink* current = nullptr;
            QStringList globs;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("mime-type")) {
                    current = nullptr;
                    globs.clear();
                    const QString type = xml.attributes().value(QLatin1String("type")).toString();
                    for (TXdgLink& l : links)
                        if (l.MimeType == type)
                            current = &l;
                } else if (current && xml.isStartElement() && xml.name() == QLatin1String("glob")) {
                    globs.append(xml.attributes().value(QLatin1String("pattern")).toString());
                } else if (current && xml.isStartElement() && xml.name() == QLatin1String("comment")) {
                    current->Description = xml.readElementText();
                } else if (current && xml.isStartElement() && xml.name() == QLatin1String("icon")) {
                    current->IconName = xml.attributes().value(QLatin1String("name")).toString();
                } else if (current && xml.isEndElement() && xml.name() == QLatin1String("mime-type")) {
                    current->OwnType =
                        globs.contains(QLatin1Char('*') + current->Ending, Qt::CaseInsensitive);
                    current = nullptr;
                }
            }
        }
        // A type of our own must be defined by our package.
        const QString own = OwnPrefix();
        links.removeIf([&](const TXdgLink& l) { return l.MimeType.startsWith(own) && !l.OwnType; });
        return links;
    }

    bool Save(const QList<TXdgLink>& Links, bool PackageChanged, QString* ErrorText) {
        bool ok = true;
        if (Links.isEmpty()) {
            ok = XdgRemoveFile(DesktopFile(), ErrorText) && ok;
            ok = XdgRemoveFile(PackageFile(), ErrorText) && ok;
        } else {
            QStringList types, pairs;
            for (const TXdgLink& l : Links) {
                if (!types.contains(l.MimeType))
                    types.append(l.MimeType);
                pairs.append(l.Ending + QLatin1Char('|') + l.MimeType);
            }
            QString desktop = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.5\n");
            desktop += QStringLiteral("Name=") + XdgEscapeValue(AppName) + QLatin1Char('\n');
            desktop += QStringLiteral("Exec=") + XdgEscapeValue(ExecLine()) + QLatin1Char('\n');
            desktop += QStringLiteral("Icon=") + XdgEscapeValue(AppId) + QLatin1Char('\n');
            desktop += QStringLiteral("Terminal=false\nNoDisplay=true\n");
            desktop += QStringLiteral("MimeType=") + XdgEscapeValue(types.join(QLatin1Char(';'))) +
                       QStringLiteral(";\n");
            desktop += QLatin1String(XdgLinksKey) + QLatin1Char('=') +
                       XdgEscapeValue(pairs.join(QLatin1Char(';'))) + QStringLiteral(";\n");
            ok = XdgWriteFile(DesktopFile(), desktop.toUtf8(), ErrorText) && ok;

            bool anyOwn = false;
            QByteArray xmlData;
            QXmlStreamWriter xml(&xmlData);
            xml.setAutoFormatting(true);
            xml.writeStartDocument();
            xml.writeDefaultNamespace(QLatin1String(XdgMimeNamespace));
            xml.writeStartElement(QLatin1String("mime-info"));
            for (const TXdgLink& l : Links) {
                if (!l.OwnType)
                    continue;
                anyOwn = true;
                xml.writeStartElement(QLatin1String("mime-type"));
                xml.writeAttribute(QLatin1String("type"), l.MimeType);
                xml.writeTextElement(QLatin1String("comment"), l.Description);
                if (!l.IconName.isEmpty()) {
                    xml.writeEmptyElement(QLatin1String("icon"));
                    xml.writeAttribute(QLatin1String("name"), l.IconName);
                }
                xml.writeEmptyElement(QLatin1String("glob"));
                xml.writeAttribute(QLatin1String("pattern"), QLatin1Char('*') + l.Ending);
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndDocument();
            if (anyOwn)
                ok = XdgWriteFile(PackageFile(), xmlData, ErrorText) && ok;
            else
                ok = XdgRemoveFile(PackageFile(), ErrorText) && ok;
        }
        if (PackageChanged)
            RefreshPending = true;
        if (UpdateDepth == 0)
            RefreshDatabases();
        return ok;
    }

    QString ExecLine() const { return QuoteDesktopExecArgument(Executable) + QStringLiteral(" %f"); }

    // The desktop environment's caches; best effort, like the shell's change
    // notification.
    void RefreshDatabases() {
        if (!RefreshPending || !Refresh)
            return;
        RefreshPending = false;
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (tool.isEmpty())
            return;
        QDir().mkpath(DataHome + QStringLiteral("/mime/packages"));
        QProcess p;
        p.setProgram(tool);
        p.setArguments({DataHome + QStringLiteral("/mime")});
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start();
        if (p.waitForStarted(5000) && !p.waitForFinished(20000))
            p.kill();
    }
};

TXdgFileLinks::TXdgFileLinks(const QString& AppId, const QString& AppName, const QString& ExecutablePath,
                             const QString& DataHome)
    : d(std::make_unique<TPrivate>()) {
    d->AppId = AppId;
    d->AppName = AppName;
    d->Executable = ExecutablePath;
    d->DataHome = DataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                     : QDir::cleanPath(DataHome);
}

TXdgFileLinks::~TXdgFileLinks() = default;

QString TXdgFileLinks::DesktopFileName() const {
    return d->DesktopFile();
}

QString TXdgFileLinks::MimePackageFileName() const {
    return d->PackageFile();
}

QString TXdgFileLinks::OwnMimeTypeName(const QString& Ending) const {
    return d->OwnPrefix() + XdgMimeNamePart(Ending);
}

QString TXdgFileLinks::MimeTypeForEnding(const QString& Ending) const {
    const QString own = d->OwnPrefix();
    const QMimeDatabase db;
    for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("file") + Ending))
        if (t.isValid() && !t.isDefault() && !t.name().startsWith(own))
            return t.name();
    return OwnMimeTypeName(Ending);
}

QString TXdgFileLinks::OpenCommand() const {
    return d->ExecLine();
}

bool TXdgFileLinks::Link(const TXdgFileType& Type, QString* ErrorText) {
    if (Type.Ending.size() < 2 || !Type.Ending.startsWith(QLatin1Char('.'))) {
        if (ErrorText)
            *ErrorText = QStringLiteral("Not a file ending: ") + Type.Ending;
        return false;
    }
    QList<TXdgLink> links = d->Load();
    links.removeIf(
        [&](const TXdgLink& l) { return l.Ending.compare(Type.Ending, Qt::CaseInsensitive) == 0; });
    TXdgLink link;
    link.Ending = Type.Ending;
    link.MimeType = MimeTypeForEnding(Type.Ending);
    link.OwnType = link.MimeType.startsWith(d->OwnPrefix());
    link.Description = Type.Description;
    if (!Type.IconName.isEmpty())
        link.IconName = XdgMimeNamePart(d->AppId + QLatin1Char('-') + Type.IconName);
    links.append(link);
    return d->Save(links, link.OwnType, ErrorText);
}

bool TXdgFileLinks::Unlink(const QString& Ending, QString* ErrorText) {
    QList<TXdgLink> links = d->Load();
    bool packageChanged = false;
    const qsizetype removed = links.removeIf([&](const TXdgLink& l) {
        const bool match = l.Ending.compare(Ending, Qt::CaseInsensitive) == 0;
        packageChanged = packageChanged || (match && l.OwnType);
        return match;
    });
    if (removed == 0)
        return false;
    return d->Save(links, packageChanged, ErrorText);
}

bool TXdgFileLinks::IsLinked(const QString& Ending, QString* MimeType, QString* OpenCommand) const {
    QString exec;
    for (const TXdgLink& l : d->Load(&exec))
        if (l.Ending.compare(Ending, Qt::CaseInsensitive) == 0) {
            if (MimeType)
                *MimeType = l.MimeType;
            if (OpenCommand)
                *OpenCommand = exec;
            return true;
        }
    return false;
}

QStringList TXdgFileLinks::LinkedEndings() const {
    QStringList endings;
    for (const TXdgLink& l : d->Load())
        endings.append(l.Ending);
    return endings;
}

void TXdgFileLinks::SetRefreshDatabases(bool Refresh) {
    d->Refresh = Refresh;
}

void TXdgFileLinks::BeginUpdate() {
    ++d->UpdateDepth;
}

void TXdgFileLinks::EndUpdate() {
    if (d->UpdateDepth > 0 && --d->UpdateDepth == 0)
        d->RefreshDatabases();
}

} // namespace marlith::os
