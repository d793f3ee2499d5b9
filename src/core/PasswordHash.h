#pragma once

#include <QString>

namespace marlith {

// Salted password hashes for the passwords the program checks (tool-window
// lock, edit lock, web access): PBKDF2 with HMAC-SHA-256, stored as
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>". A password is
// never kept or written in clear.

// A new hash with a random salt; the empty password gives the empty text
// ("no password").
QString MakePasswordHash(const QString& Password);
// Whether Password matches the stored hash. The empty hash accepts only the
// empty password; a damaged hash accepts nothing.
bool VerifyPasswordHash(const QString& Password, const QString& StoredHash);
// Whether a stored text has the hash form (settings of older versions kept
// the password in clear).
bool IsPasswordHash(const QString& Stored);

} // namespace marlith
