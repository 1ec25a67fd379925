#pragma once

// Fills the member page's entry of the routes.
void installMemberRoutes();
