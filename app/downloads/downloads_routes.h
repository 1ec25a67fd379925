#pragma once

// Fills the routes to what this feature offers other features.
void installDownloadsRoutes();
