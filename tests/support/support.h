#pragma once
// placeholder until the test helpers land
