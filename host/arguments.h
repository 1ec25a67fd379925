#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <string_view>

// The process's arguments without the program path, each as UTF-8; one that cannot be
// converted becomes an empty text in its place.
QList<QByteArray> commandLineArguments(int argc, char** argv);

// UTF-16 to UTF-8 with unpaired surrogates refused, reading at most 32,767 code units.
std::optional<QByteArray> utf8FromUtf16(std::u16string_view text);
// argv bytes as they came, or "" when they are not valid UTF-8.
QByteArray utf8OrEmpty(const char* bytes);
