#include "core/WindowsPath.h"

namespace marlith {

namespace {

bool WindowsPathHasDriveLetter(const QString& Path) {
    if (Path.size() < 2 || Path.at(1) != QLatin1Char(':'))
        return false;
    const QChar c = Path.at(0);
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

bool IsWindowsPath(const QString& Path) {
    return Path.contains(QLatin1Char('\\')) || WindowsPathHasDriveLetter(Path);
}

QString WindowsPathToPosix(const QString& Path) {
    if (!IsWindowsPath(Path))
        return Path;
    QString p = Path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (WindowsPathHasDriveLetter(p)) {
        p.remove(0, 2);
        if (p.isEmpty())
            return QStringLiteral("/");
    }
    // A network path keeps server and share as its first folders.
    while (p.startsWith(QStringLiteral("//")))
        p.remove(0, 1);
    return p;
}

} // namespace marlith
