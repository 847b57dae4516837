#pragma once
// One small stored mail for the switch tests, to show which database a store landed in.

#include "core/message/MessageRecord.h"
#include "core/store/MessageStore.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace pv::dbsettings::test {

// Stores a mail under id, dated 2024/05/06 07:08:09, through conn; its file goes into dir.
inline void storeOneMessage(pv::store::Connection& conn, const QString& dir, const QString& id) {
    const QString file = QDir(dir).filePath(QStringLiteral("m.eml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("From: a@x\r\n\r\nbody\r\n");
    f.close();
    pv::message::MessageRecord r;
    r.Message_ID = id;
    r.Message_Date = QStringLiteral("2024/05/06 07:08:09");
    r.Message_ftype = QStringLiteral("1");
    r.SourceFile = file;
    auto rep = pv::store::DBUpdateExecute(conn, r, pv::store::UpdateOptions{});
    ASSERT_TRUE(rep.result.ok()) << rep.result.message.toStdString();
}

} // namespace pv::dbsettings::test
