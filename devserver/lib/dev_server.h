#pragma once
// placeholder until the loopback backend lands
