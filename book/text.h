#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's texts as both front ends write them: into a terminal, a log or a window.
namespace book {

// Program text as it may go to a terminal: every control character (C0, DEL and C1) as \xNN.
std::string escapeControls(std::string_view utf8);

// "record N", or "records N-M" for more than one.
std::string recordSpan(std::uint32_t first, std::uint32_t last);

}  // namespace book
