#pragma once

#include <QString>

// What is never sent raw to a terminal or into a notice: whatever the arguments or a file held is written out.

namespace dialmera {

// A character that would act on a terminal or a notice instead of being read: C0 and C1 controls and DEL
// (escape sequences, clear-screen, a bell, NUL), line and paragraph separators and the marks that turn text
// round (bidi overrides and isolates).
bool IsControlCharacter(char32_t c);
// Such a character written out: "\x1b" below U+0100, "\u202e" above.
QString EscapedControl(char32_t c);
// The text with each such character written out; keepLines keeps line ends and tabs, which the messages use.
QString EscapeControls(const QString& text, bool keepLines);

} // namespace dialmera
