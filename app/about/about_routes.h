#pragma once

// Fills the routes to the screens this feature owns.
void installAboutRoutes();
