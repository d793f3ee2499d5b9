#include "core/PasswordHash.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace marlith {

namespace {

constexpr int PasswordHashIterations = 60000;
constexpr int PasswordHashSaltBytes = 16;
constexpr int PasswordHashMaxIterations = 10'000'000;
const char PasswordHashScheme[] = "pbkdf2-sha256";

// PBKDF2 (RFC 8018) with HMAC-SHA-256, one 32-byte block.
QByteArray PasswordHashPbkdf2(const QByteArray& Password, const QByteArray& Salt, int Iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, Password);
    mac.addData(Salt);
    mac.addData(QByteArray("\x00\x00\x00\x01", 4));
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < Iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < t.size(); ++k)
            t[k] = char(t[k] ^ u[k]);
    }
    return t;
}

bool PasswordHashEqual(const QByteArray& A, const QByteArray& B) {
    if (A.size() != B.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i)
        diff |= static_cast<unsigned char>(A[i] ^ B[i]);
    return diff == 0;
}

} // namespace

QString MakePasswordHash(const QString& Password) {
    if (Password.isEmpty())
        return QString();
    QByteArray salt(PasswordHashSaltBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), PasswordHashSaltBytes / 4);
    const QByteArray hash = PasswordHashPbkdf2(Password.toUtf8(), salt, PasswordHashIterations);
    return QLatin1String(PasswordHashScheme) + QLatin1Char('$') + QString::number(PasswordHashIterations) +
           QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(hash.toBase64());
}

bool IsPasswordHash(const QString& Stored) {
    const QStringList parts = Stored.split(QLatin1Char('$'));
    return parts.size() == 4 && parts[0] == QLatin1String(PasswordHashScheme);
}

bool VerifyPasswordHash(const QString& Password, const QString& StoredHash) {
    if (StoredHash.isEmpty())
        return Password.isEmpty();
    const QStringList parts = StoredHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(PasswordHashScheme))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > PasswordHashMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    return PasswordHashEqual(PasswordHashPbkdf2(Password.toUtf8(), salt, iterations), expected);
}

} // namespace marlith
