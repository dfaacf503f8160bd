/*
 * Decides which characters must not reach a terminal or a notice raw, and rewrites a text with
 * those spelled out as hexadecimal escapes.
 */
#include "core/common/ControlCharacters.h"

namespace dialmera {

bool IsControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString EscapedControl(char32_t c) {
    return c <= 0xff ? QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'))
                     : QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

QString EscapeControls(const QString& text, bool keepLines) {
    // Most texts hold none: they are passed on as they are.
    const auto escaped = [keepLines](QChar c) {
        // Testing single UTF-16 units is enough, as no character of the set needs a surrogate
        // pair. A carriage return is escaped even with keepLines.
        return IsControlCharacter(c.unicode()) && !(keepLines && (c == QLatin1Char('\n') || c == QLatin1Char('\t')));
    };
    qsizetype i = 0;
    while (i < text.size() && !escaped(text[i]))
        ++i;
    if (i == text.size())
        return text;
    // The stretch already found clean is copied in one piece; only the rest is tested again.
    QString out = text.left(i);
    for (; i < text.size(); ++i)
        out += escaped(text[i]) ? EscapedControl(text[i].unicode()) : QString(text[i]);
    return out;
}

} // namespace dialmera
