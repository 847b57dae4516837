#pragma once
// File helpers for tests that fail the test when the file system says no: a fixture that
// was never written must not turn into a confusing failure (or a pass) further on.

#include "SourceLocation.h"

#include <QByteArray>
#include <QString>

namespace pvtest {

// Writes bytes to path (replacing it) and returns path; a failed write fails the test.
QString writeFile(const QString& path, const QByteArray& bytes,
                  SourceLocation at = SourceLocation::current());
// The whole file; a file that cannot be read fails the test and gives an empty array.
QByteArray readFile(const QString& path, SourceLocation at = SourceLocation::current());
// Copies source to target (replacing it) and returns target; a failed copy fails the test.
QString copyFile(const QString& source, const QString& target,
                 SourceLocation at = SourceLocation::current());

} // namespace pvtest
