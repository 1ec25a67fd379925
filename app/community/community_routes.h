#pragma once

// Fills the community's entries of the routes: the user's own topics and one topic.
void installCommunityRoutes();
