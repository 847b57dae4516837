#pragma once
// TDm_Ldb: the data module. It owns the one database connection for the whole run; its
// creation runs the database start-up (first database, connection, structure check) and
// sets the main window's caption from the result.

#include "core/store/Connection.h"

#include <QObject>

namespace pv::app {

class TFrmPostvault;

class TDm_Ldb : public QObject {
    Q_OBJECT
public:
    explicit TDm_Ldb(TFrmPostvault* window);

    pv::store::Connection& connection() { return m_connection; }

private:
    pv::store::Connection m_connection;
};

} // namespace pv::app
