#pragma once
// Decoding the TNEF attachments of a message into the TNEF output folder "2nd" of the
// working folder, for list II: only the TNEF parts are decoded, a damaged stream reports its
// error and the others still decode, and each file is listed once.

#include "core/message/MimeReader.h"

#include <QString>
#include <QStringList>

namespace pv::attachments {

struct TnefDecodeResult {
    QStringList files;          // file names in the output folder, in the order they appeared
    QStringList errors;         // one text per stream that failed: "caption: error"
    bool oldFolderLeft = false; // the previous output folder could not be removed
};

// The output folder: workFolder + "/2nd".
QString tnefOutputFolder(const QString& workFolder);

// Removes workFolder/2nd (one retry), then decodes each caption's part (found by
// FindMessagePart; its copy goes to workFolder/tnef, never beside the message's own working
// copy) into a fresh workFolder/2nd.
TnefDecodeResult decodeTnefAttachments(const message::MimeReader& reader,
                                       const QStringList& tnefCaptions, const QString& workFolder);

// Decodes one TNEF file into outDir (created when missing); the decoder's text on failure.
QString decodeTnefFile(const QString& path, const QString& outDir);

// The names of the files in dir, in listing order (name order).
QStringList filesInFolder(const QString& dir);

} // namespace pv::attachments
