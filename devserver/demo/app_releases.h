#pragma once

#include <QString>

namespace dev {

// The size of an app's release file at a path of the GitHub stand-in
// ("/<owner>/<repo>/releases/download/<tag>/<name>"), or -1 when no demo app has it.
qint64 appReleaseFileSize(const QString& path);

}  // namespace dev
