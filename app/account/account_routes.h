#pragma once

// Fills the entries of ui/routes.h that the account area serves.
void installAccountRoutes();
