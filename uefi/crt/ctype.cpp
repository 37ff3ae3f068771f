// Character classes of the "C" locale.
#include <ctype.h>
#include <stdio.h>

namespace {
// Classifies characters by comparing their codes with inclusive ASCII ranges and looks nothing up
// in a table, so a negative value such as EOF or a code above 0x7F simply falls in no class.
constexpr bool InRange(int c, int Low, int High) { return c >= Low && c <= High; }
}  // namespace

extern "C" int isdigit(int c) { return InRange(c, '0', '9'); }
extern "C" int isupper(int c) { return InRange(c, 'A', 'Z'); }
extern "C" int islower(int c) { return InRange(c, 'a', 'z'); }
extern "C" int isalpha(int c) { return isupper(c) || islower(c); }
extern "C" int isalnum(int c) { return isalpha(c) || isdigit(c); }
extern "C" int isxdigit(int c) { return isdigit(c) || InRange(c, 'A', 'F') || InRange(c, 'a', 'f'); }
// Tab to carriage return is codes 9 to 13, which also takes in line feed, vertical tab and form
// feed.
extern "C" int isspace(int c) { return c == ' ' || InRange(c, '\t', '\r'); }
extern "C" int isblank(int c) { return c == ' ' || c == '\t'; }
extern "C" int iscntrl(int c) { return InRange(c, 0, 0x1F) || c == 0x7F; }
extern "C" int isprint(int c) { return InRange(c, 0x20, 0x7E); }
extern "C" int isgraph(int c) { return InRange(c, 0x21, 0x7E); }
extern "C" int ispunct(int c) { return isgraph(c) && !isalnum(c); }
extern "C" int tolower(int c) { return isupper(c) ? c - 'A' + 'a' : c; }
extern "C" int toupper(int c) { return islower(c) ? c - 'a' + 'A' : c; }
