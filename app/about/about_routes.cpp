/*
 * Registers a factory that builds a LegalPage for either document.
 */
#include "about/about_routes.h"

#include "about/legal.h"
#include "ui/routes.h"

void installAboutRoutes() {
    routes::setLegalPage([](bool terms) { return new LegalPage(terms); });
}
