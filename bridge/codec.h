#pragma once
// placeholder until the codec lands
