// The session's text conversion. Bytes the server sends become one character
// each and go back unchanged; text the operator types either goes out as one
// byte per character and comes back equal, or is refused with EEncodingError
// exactly when it holds a character the code page has no byte for (or a NUL).

#include "db/Exceptions.h"
#include "db/Win1250.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Characters some byte other than 0 decodes to: what WIN1250 can carry.
const QSet<char16_t> &Representable()
{
    static const QSet<char16_t> set = [] {
        QSet<char16_t> s;
        for (int b = 1; b < 256; ++b) {
            const char byte = char(b);
            const QString one = FromWin1250(&byte, 1);
            if (one.size() != 1)
                abort();
            if (one.at(0) != QChar::ReplacementCharacter)
                s.insert(one.at(0).unicode());
        }
        return s;
    }();
    return set;
}

void Check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QSet<char16_t> &representable = Representable();

    // Server bytes -> text -> bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = FromWin1250(bytes);
    Check(text.size() == bytes.size());
    bool carried = true;
    for (QChar c : text)
        carried = carried && representable.contains(c.unicode());
    try {
        Check(ToWin1250(text) == bytes);
        Check(carried);
    } catch (const EEncodingError &e) {
        Check(!carried && !e.Message().isEmpty());
    }

    // Typed text (any UTF-16, lone surrogates included) -> bytes -> text.
    QString typed(qsizetype(size / 2), Qt::Uninitialized);
    if (size >= 2)
        std::memcpy(typed.data(), data, (size / 2) * 2);
    bool typable = true;
    for (QChar c : typed)
        typable = typable && representable.contains(c.unicode());
    try {
        const QByteArray sent = ToWin1250(typed);
        Check(typable);
        Check(sent.size() == typed.size());
        Check(!sent.contains('\0'));
        Check(FromWin1250(sent) == typed);
    } catch (const EEncodingError &e) {
        Check(!typable && !e.Message().isEmpty());
    }
    return 0;
}
