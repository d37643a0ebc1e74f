// printable.hpp - names as the terminal may show them
//
// A file name may hold any byte but '/' and NUL: a newline that forges a
// second message, an escape sequence that moves the cursor or retitles the
// window.  Everything the tool prints about a file goes through Printable.
#pragma once

#include <string>
#include <string_view>

namespace nuvreduc::tool {

// `text` with control characters (C0, DEL, and C1 whether as UTF-8 or as
// single bytes) and bytes that are not UTF-8 written as \n, \t, \r or \xHH;
// well-formed UTF-8 otherwise stays as it is.
std::string Printable(std::string_view text);

}  // namespace nuvreduc::tool
