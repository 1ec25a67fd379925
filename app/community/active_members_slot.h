#pragma once

class QWidget;

// The active-members strip of the community feed; null while there is none to show.
QWidget* activeMembersStrip();
