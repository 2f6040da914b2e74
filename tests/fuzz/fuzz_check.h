// What every fuzz target shares: reading the fuzzer's bytes as text or numbers, and checking a promise.
// A broken promise prints what was expected and aborts, so libFuzzer keeps the input as a crash.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// The bytes as UTF-8 text (invalid sequences become replacement characters, as when pasting).
inline QString text_of(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// The bytes as UTF-16 units, lone surrogates included: what a line edit may hold after a bad paste.
inline QString utf16_of(const uint8_t* data, size_t size)
{
    QString text(static_cast<int>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    return text;
}

// The input as text: UTF-16 units when the first byte is odd, else UTF-8 (the first byte left out).
inline QString any_text(const uint8_t* data, size_t size)
{
    if (size == 0)
        return QString();
    return (data[0] & 1) ? utf16_of(data + 1, size - 1) : text_of(data + 1, size - 1);
}

inline void check(bool ok, const char* promise, const QString& input, const QString& got = QString())
{
    if (ok)
        return;
    std::fprintf(stderr, "broken promise: %s\n  input: %s\n  got:   %s\n", promise, input.toUtf8().constData(),
                 got.toUtf8().constData());
    std::abort();
}

} // namespace fuzz
