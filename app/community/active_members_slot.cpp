#include "community/active_members_slot.h"

QWidget* activeMembersStrip() {
    return nullptr;
}
