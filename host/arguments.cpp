/*
 * Turns the process's arguments into UTF-8, from the wide command line on Windows and from argv
 * elsewhere. Each source has its own converter, and text that cannot be converted leaves an empty
 * entry, so later arguments keep their positions.
 */
#include "arguments.h"

#include "codec.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

#include <algorithm>
#include <cstring>

std::optional<QByteArray> utf8FromUtf16(std::u16string_view text) {
    constexpr size_t kMaxUnits = 32767;
    text = text.substr(0, std::min(text.size(), kMaxUnits));
    QByteArray out;
    // Three bytes a unit is the worst case: a surrogate pair needs four for its two units.
    out.reserve(qsizetype(text.size()) * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair cut in two by the length limit also ends here, as a high half with nothing
            // after it.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and ++i steps over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

QByteArray utf8OrEmpty(const char* bytes) {
    const QByteArrayView view(bytes, qsizetype(std::strlen(bytes)));
    return codec::isValidUtf8(view) ? view.toByteArray() : QByteArray();
}

QList<QByteArray> commandLineArguments(int argc, char** argv) {
    QList<QByteArray> out;
#ifdef Q_OS_WIN
    // argv is in the ANSI code page here and may have lost characters, so the wide command line is
    // read instead.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return out;
    for (int i = 1; i < count; ++i) {
        const auto* units = reinterpret_cast<const char16_t*>(wide[i]);
        out.append(utf8FromUtf16(std::u16string_view(units)).value_or(QByteArray()));
    }
    // The array and its strings are one block, freed by one call after the last copy.
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) out.append(utf8OrEmpty(argv[i]));
#endif
    return out;
}
