#pragma once
// One stored-message row as the JSON line that list and search print: the columns of
// MAIL_VIEW without MAILBODY, in the view's order.

#include "core/store/StoredMessages.h"

#include <QString>

namespace pv::cli {

QString mailViewRowJson(const store::MailViewRow& row);

} // namespace pv::cli
