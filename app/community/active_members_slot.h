#pragma once

class QWidget;

// The active-members strip of the community feed (it stays hidden while it has nobody to show).
QWidget* activeMembersStrip();
