#pragma once

// Fills the community's entries of the routes: the user's own topics, one topic and the compose sheet.
void installCommunityRoutes();
