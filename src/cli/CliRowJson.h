#pragma once
// One stored-message row as the JSON line that list and search print: the columns of
// MAIL_VIEW without MAILBODY, in the view's order, as UTF-8 without the line end.

#include "core/store/StoredMessages.h"

#include <QByteArray>

namespace pv::cli {

QByteArray mailViewRowJson(const store::MailViewRow& row);

} // namespace pv::cli
