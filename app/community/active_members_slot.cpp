/*
 * Hands out the strip as a plain, parentless QWidget, so callers don't need its class but must
 * give it a parent.
 */
#include "community/active_members_slot.h"

#include "community/active_members.h"

QWidget* activeMembersStrip() {
    return new ActiveMembers;
}
