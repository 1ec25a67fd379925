#pragma once

// Fills the routes to the screens and drawings this feature owns.
void installMascotRoutes();
