/*
 * Short forms over parameters(); each call asks the implementing context for its list and keeps
 * nothing itself.
 */
#include "app/session/PartContext.h"

#include "core/settings/ParameterList.h"

namespace pv::ui {

QString PartContext::parameter(const QString& key) {
    return parameters().value(key).value_or(QString());
}

void PartContext::setParameter(const QString& key, const QString& value) {
    parameters().setValue(key, value);
}

} // namespace pv::ui
