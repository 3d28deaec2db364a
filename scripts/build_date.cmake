# Writes the build's date as a C++ unit into OUT, leaving the file alone when
# the date is the one it already holds. string(TIMESTAMP) follows
# SOURCE_DATE_EPOCH, so a reproducible build gets the date it is given.
string(TIMESTAMP year "%Y")
string(TIMESTAMP month "%m")
string(TIMESTAMP day "%d")
math(EXPR month "${month}")
math(EXPR day "${day}")
set(text "// Generated at build time: the date the menu program was built.\n#include \"menu/settings/build_date.h\"\n\nnamespace tav {\nconst BuildDate kBuildDate = {${year}, ${month}, ${day}};\n}  // namespace tav\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
