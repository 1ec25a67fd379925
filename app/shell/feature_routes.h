#pragma once

// Lets every feature fill the routes to its screens; called once before the first screen.
void installFeatureRoutes();
