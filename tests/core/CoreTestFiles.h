#pragma once

// Writing and reading whole files in the tests of the program core.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace marlith::test {

// Writes Content to FileName, creating its folder.
inline void WriteTestFile(const QString& FileName, const QByteArray& Content = "x") {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << FileName.toStdString();
    f.write(Content);
}

// The whole content, or "<missing>".
inline QByteArray ReadTestFile(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace marlith::test
