#pragma once
// File helpers for tests that fail the test when the file system says no: a fixture that
// was never written must not turn into a confusing failure (or a pass) further on.

#include <QByteArray>
#include <QString>
#include <source_location>

namespace pvtest {

// Writes bytes to path (replacing it) and returns path; a failed write fails the test.
QString writeFile(const QString& path, const QByteArray& bytes,
                  std::source_location at = std::source_location::current());
// The whole file; a file that cannot be read fails the test and gives an empty array.
QByteArray readFile(const QString& path, std::source_location at = std::source_location::current());
// Copies source to target (replacing it) and returns target; a failed copy fails the test.
QString copyFile(const QString& source, const QString& target,
                 std::source_location at = std::source_location::current());

} // namespace pvtest
