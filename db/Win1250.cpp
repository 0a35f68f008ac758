#include "db/Win1250.h"

#include "db/Exceptions.h"

#include <QList>
#include <QStringDecoder>
#include <array>
#include <cstring>

namespace {

// One lookup per byte: the table is filled once from Qt's own windows-1250 codec,
// so drawing a cell costs no converter call.
const std::array<char16_t, 256> &DecodeTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1250", QStringConverter::Flag::Stateless);
        const QString decoded = decoder.decode(all);
        for (int i = 0; i < 256; ++i)
            t[i] = i < decoded.size() ? char16_t(decoded.at(i).unicode()) : char16_t(0xFFFD);
        return t;
    }();
    return table;
}

// The bytes that are no character of the code page: what WIN1250 delivers never
// holds them, and the first of them marks a carrier.
constexpr bool Undefined(int byte) { return byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98; }

// The highest code point WIN1250 holds is U+2122 (™).
constexpr char32_t kEncodeLimit = 0x2123;

// Code point -> WIN1250 byte; 0 where the code page has none (U+0000 stays 0).
const std::array<unsigned char, kEncodeLimit> &EncodeTable()
{
    static const std::array<unsigned char, kEncodeLimit> table = [] {
        std::array<unsigned char, kEncodeLimit> t{};
        const auto &decode = DecodeTable();
        for (int i = 1; i < 256; ++i)
            if (!Undefined(i) && decode[i] != 0xFFFD && decode[i] < kEncodeLimit)
                t[decode[i]] = static_cast<unsigned char>(i);
        return t;
    }();
    return table;
}

// 0 when WIN1250 has no byte for the code point.
unsigned char Encoded(char32_t cp)
{
    if (cp == 0)
        return 0;
    return cp < kEncodeLimit ? EncodeTable()[cp] : 0;
}

// The letters a Latin-1 system leaves for Hungarian ones, shown as those.
char32_t StandIn(char32_t cp)
{
    switch (cp) {
    case U'õ':
        return U'ő';
    case U'û':
        return U'ű';
    case U'Õ':
        return U'Ő';
    case U'Û':
        return U'Ű';
    default:
        return cp;
    }
}

QByteArray Carrier(const QString &text, const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(text.size() + 1 + utf8.size());
    for (char32_t cp : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        const unsigned char byte = Encoded(StandIn(cp));
        out += byte ? char(byte) : '?';
    }
    out += kCarrierMark;
    out += utf8;
    return out;
}

const char *Mark(const char *bytes, qsizetype length)
{
    return length > 0 ? static_cast<const char *>(std::memchr(bytes, kCarrierMark, size_t(length))) : nullptr;
}

} // namespace

QString FromWin1250(const char *bytes, qsizetype length)
{
    if (const char *mark = Mark(bytes, length))
        length = mark - bytes;
    const auto &table = DecodeTable();
    QString out(length, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return out;
}

namespace {
// UTF-8 as it is: QString::fromUtf8 would drop a leading U+FEFF, which is a
// character of the name here, not a byte order mark.
QString Utf8Text(const char *bytes, qsizetype length)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes, length));
}
} // namespace

QString ExactText(const char *bytes, qsizetype length)
{
    if (const char *mark = Mark(bytes, length))
        return Utf8Text(mark + 1, length - (mark + 1 - bytes));
    return FromWin1250(bytes, length);
}

bool IsRewritten(const char *bytes, qsizetype length) { return Mark(bytes, length) != nullptr; }

QByteArray ToWin1250(const QString &text)
{
    // A NUL would silently cut the value short on its way to the server.
    if (text.contains(QChar(0)))
        throw EEncodingError(QStringLiteral("A szöveg NUL (0-s kódú) karaktert tartalmaz, ez nem küldhető az adatbázisnak"));
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const unsigned char byte = c < 0x80 ? static_cast<unsigned char>(c) : Encoded(c);
        if (!byte) {
            // Half of a character has no text to send; UTF-8 would make it "�".
            if (!QStringView(text).isValidUtf16())
                throw EEncodingError(QStringLiteral("A szöveg egy csonka (fél) karaktert tartalmaz, ez nem küldhető "
                                                    "az adatbázisnak. Kérem, javítsa a szöveget"));
            return Carrier(text, text.toUtf8());
        }
        dst[i] = char(byte);
    }
    return out;
}

QByteArray Win1250ToUtf8(const char *bytes, qsizetype length)
{
    if (const char *mark = Mark(bytes, length))
        return QByteArray(mark + 1, length - (mark + 1 - bytes));
    const auto &table = DecodeTable();
    QByteArray out;
    out.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += char(b);
            continue;
        }
        const char16_t cp = table[b];
        if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
        }
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

QByteArray Utf8ToWin1250(const char *bytes, qsizetype length)
{
    QByteArray out(length, Qt::Uninitialized);
    char *dst = out.data();
    qsizetype n = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    for (qsizetype i = 0; i < length;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            dst[n++] = char(b);
            ++i;
            continue;
        }
        // The server sends valid UTF-8; anything longer than three bytes lies
        // outside the code page anyway.
        char32_t cp = 0;
        if ((b & 0xE0) == 0xC0 && i + 1 < length) {
            cp = char32_t(b & 0x1F) << 6 | (s[i + 1] & 0x3F);
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < length) {
            cp = char32_t(b & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            i += 3;
        }
        const unsigned char byte = Encoded(cp);
        if (!byte) {
            const QByteArray utf8(bytes, length);
            return Carrier(Utf8Text(utf8.constData(), utf8.size()), utf8);
        }
        dst[n++] = char(byte);
    }
    out.truncate(n);
    return out;
}

QString FirstOutsideWin1250(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0 || (c >= 0x80 && !Encoded(c)))
            return text.mid(i, text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
    }
    return {};
}
