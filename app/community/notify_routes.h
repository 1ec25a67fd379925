#pragma once

// Fills the notifications' entries of the routes: the messages page and its switches.
void installNotifyRoutes();
