#pragma once

// Fills the share sheet's entry of the routes.
void installShareRoutes();
