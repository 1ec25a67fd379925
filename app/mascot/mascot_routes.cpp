/*
 * Registers a factory that hands its caller a new, parentless sleeping CatStill.
 */
#include "mascot/mascot_routes.h"

#include "mascot/mascot.h"
#include "ui/routes.h"

void installMascotRoutes() {
    routes::setSleepingCat([](double size) { return new CatStill(size, CatMood::sleep); });
}
