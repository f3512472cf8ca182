#pragma once
// Small pure helpers for Persian text: digits shown on screen and normalising what the player
// types. Storage and the wire keep ASCII digits and Persian letters, so two spellings of the
// same name (typed on an Arabic or a Persian keyboard) compare equal after normalise_input().
#include <string>
#include <string_view>

namespace engine {

// ASCII digits 0-9 become Persian digits U+06F0-U+06F9; everything else is kept.
std::string to_persian_digits(std::string_view utf8);

// Arabic yeh U+064A -> Persian yeh U+06CC, Arabic kaf U+0643 -> Persian keheh U+06A9, and
// Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits -> ASCII. Everything else,
// the half-space U+200C included, passes through unchanged.
std::string normalise_input(std::string_view utf8);

}  // namespace engine
