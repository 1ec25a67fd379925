#include "shell/feature_routes.h"

#include "detail/detail_routes.h"
#include "mascot/mascot_routes.h"

void installFeatureRoutes() {
    installDetailRoutes();
    installMascotRoutes();
}
