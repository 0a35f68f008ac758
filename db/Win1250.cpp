#include "db/Win1250.h"

#include "db/Exceptions.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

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

} // namespace

QString FromWin1250(const char *bytes, qsizetype length)
{
    const auto &table = DecodeTable();
    QString out(length, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return out;
}

QByteArray ToWin1250(const QString &text)
{
    // A NUL would silently cut the value short on its way to the server.
    if (text.contains(QChar(0)))
        throw EEncodingError(QStringLiteral("A szöveg NUL (0-s kódú) karaktert tartalmaz, ez nem küldhető az adatbázisnak"));
    QStringEncoder encoder("windows-1250", QStringConverter::Flag::Stateless);
    QByteArray out = encoder.encode(text);
    if (!encoder.hasError())
        return out;
    // Find the culprit so the operator knows what to change.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder one("windows-1250", QStringConverter::Flag::Stateless);
        (void)one.encode(text.mid(i, len));
        if (one.hasError())
            throw EEncodingError(QStringLiteral("A(z) „%1” karakter nem írható le a WIN1250 kódlapon, "
                                                "ezért nem küldhető az adatbázisnak. Kérem, javítsa a szöveget")
                                     .arg(text.mid(i, len)));
        i += len - 1;
    }
    throw EEncodingError(QStringLiteral("A szöveg nem írható le a WIN1250 kódlapon"));
}
