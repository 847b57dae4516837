#pragma once
// Date boxes that take a date typed over a selection of their whole text (select all, then
// type "2024/01/05"): the typing starts again at the first section instead of being refused.

class QDateTimeEdit;

namespace pv::app {

// Installs the behaviour on box (the filter lives as long as the box).
void acceptDateTypedOverSelection(QDateTimeEdit* box);

} // namespace pv::app
