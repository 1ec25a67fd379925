#pragma once

#include <QImage>

// The program's logo, decoded once for every place in the application that shows it.
// Where the host already gave the application its window icon, that decoded picture is
// taken; otherwise the asset file is read, once.
const QImage& logoImage();
