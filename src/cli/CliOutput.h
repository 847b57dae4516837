#pragma once
// What list, search and show write: JSON for scripts (the default, "--format json") or text
// for a person ("--format text": aligned columns of date, sender and subject; a record as
// labelled lines and its body).

#include "cli/CliArguments.h"
#include "cli/CliRecord.h"
#include "core/store/StoredMessages.h"

#include <QByteArray>

namespace pv::cli {

#define PV_CLI_FORMAT_USAGE "[--format text|json]"

enum class OutputFormat { Json, Text };

inline OptionSpec formatOption() {
    return {"--format"};
}
// The --format given; a value other than text or json is a usage error.
Result<OutputFormat> outputFormatOf(const CliArguments& args);

// Columns a terminal gives the text: 2 for East Asian wide and full-width characters, 0 for
// combining marks, 1 otherwise.
int displayWidth(const QString& text);
// text cut ("…") or padded with blanks to exactly width columns.
QString fitToWidth(const QString& text, int width);

// The heading line of the text list (日時, 送信者, 題目) and one row under it, each with its
// line end.
QByteArray mailListTextHeader();
QByteArray mailListTextRow(const store::MailViewRow& row);
// One row in the chosen form, with its line end.
QByteArray mailListLine(const store::MailViewRow& row, OutputFormat format);

// A stored record for a person: labelled lines, an empty line, the body.
QString recordText(const CliMailRecord& mail);

} // namespace pv::cli
