/*
 * Changes views by signal alone; enter does not touch the mode word.
 */
#include "app/session/ViewMode.h"

namespace pv::ui {

void ViewMode::enter(View view) {
    for (View other : {View::Backup, View::Sending, View::List})
        if (other != view) leave(other);
}

} // namespace pv::ui
