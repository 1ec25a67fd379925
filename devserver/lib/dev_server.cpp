#include "lib/dev_server.h"
