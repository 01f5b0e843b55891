// Read first in a Release build by GCC 12 (CMakeLists.txt): the standard library's string header,
// with -Wrestrict off within its own text. At -O3, GCC 12 takes the copy its string code makes when
// a string is built from a literal and another string, or assigned a literal, for one between
// overlapping buffers; GCC 13 no longer does. Code outside the header is warned about as before.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
