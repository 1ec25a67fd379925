#pragma once

// Fills the route to the console home and the console's own table of screens.
void installAdminRoutes();
