// The session's text conversion. Bytes the server sends become one character
// each and go back unchanged; text the operator types either goes out as one
// byte per character and comes back equal, or, when it holds a character the
// code page has no byte for, as a carrier of its exact text: the same bytes a
// UTF-8 read of it gives. Only a NUL and half a character (a lone surrogate)
// are refused with EEncodingError.

#include "db/Exceptions.h"
#include "db/Win1250.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// What WIN1250 can carry: the characters some byte other than 0 decodes to
// and is sent back as. The carrier's mark and the bytes the code page leaves
// undefined are no characters of it: the server never sends them.
const QSet<char16_t> &Representable()
{
    static const QSet<char16_t> set = [] {
        QSet<char16_t> s;
        for (int b = 1; b < 256; ++b) {
            const char byte = char(b);
            if (byte == kCarrierMark)
                continue;
            const QString one = FromWin1250(&byte, 1);
            if (one.size() != 1)
                abort();
            if (one.at(0) != QChar::ReplacementCharacter && ToWin1250(one) == QByteArray(1, byte))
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

// Half of a character: a surrogate without its other half.
bool HasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QSet<char16_t> &representable = Representable();

    // Server bytes -> text -> bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!IsRewritten(bytes)) {
        const QString text = FromWin1250(bytes);
        Check(text.size() == bytes.size());
        bool carried = !bytes.contains('\0');
        for (QChar c : text)
            carried = carried && representable.contains(c.unicode());
        if (carried)
            Check(ToWin1250(text) == bytes);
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
        Check(!typed.contains(QChar(0)) && !HasLoneSurrogate(typed));
        Check(!sent.contains('\0'));
        const QByteArray utf8 = typed.toUtf8();
        Check(Win1250ToUtf8(sent.constData(), sent.size()) == utf8);
        Check(Utf8ToWin1250(utf8.constData(), utf8.size()) == sent);
        if (typable) {
            Check(!IsRewritten(sent) && sent.size() == typed.size() && FromWin1250(sent) == typed);
        } else {
            Check(IsRewritten(sent) && ExactText(sent) == typed);
        }
    } catch (const EEncodingError &e) {
        Check((typed.contains(QChar(0)) || HasLoneSurrogate(typed)) && !e.Message().isEmpty());
    }
    return 0;
}
