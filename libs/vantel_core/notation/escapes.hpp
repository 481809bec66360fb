#pragma once
// Which characters the writer escapes as \u{..} inside strings and chars: controls, characters
// that do not print and combining marks.
namespace vantel_core::notation {
bool needs_escape(char32_t c);
}
