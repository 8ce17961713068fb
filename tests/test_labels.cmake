# Read by ctest after a test program's discovered tests: labels for the tests
# that need more than the build, so that they can be left out, as in
# `ctest -LE browser`. A label goes to every test of each suite (TEST,
# TEST_F, TEST_P) of a source file that holds its mark:
#   browser  headless Chromium prints a page
#   tmux     a program in a real terminal
#   vterm    a terminal emulator (libvterm) reads what was drawn
#   root     mounts a file system (as root, or under unshare -rm)
# Given: cantidex_label_sources (the program's test sources) and
# cantidex_label_tests (the names of its discovered tests).

set(cantidex_label_marks
  browser "\"chromium\""
  tmux "support/tmux_session[.]h"
  vterm "support/terminal_emulator[.]h"
  root "\"tmpfs\"")

# The suites of each label, as one regular expression over test names (a
# parameterized test's name starts with its instantiation: "Modes/Suite.Name/0").
set(cantidex_label_patterns "")
while(cantidex_label_marks)
  list(POP_FRONT cantidex_label_marks cantidex_label cantidex_label_mark)
  set(cantidex_label_suites "")
  foreach(cantidex_label_source IN LISTS cantidex_label_sources)
    file(READ "${cantidex_label_source}" cantidex_label_text)
    if(NOT cantidex_label_text MATCHES "${cantidex_label_mark}")
      continue()
    endif()
    string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P)\\(([A-Za-z0-9_]+)," cantidex_label_found "${cantidex_label_text}")
    foreach(cantidex_label_line IN LISTS cantidex_label_found)
      string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+),$" "\\1" cantidex_label_suite "${cantidex_label_line}")
      list(APPEND cantidex_label_suites ${cantidex_label_suite})
    endforeach()
  endforeach()
  if(cantidex_label_suites)
    list(REMOVE_DUPLICATES cantidex_label_suites)
    list(JOIN cantidex_label_suites "|" cantidex_label_alternatives)
    set(cantidex_label_pattern_${cantidex_label} "^([A-Za-z0-9_]+/)?(${cantidex_label_alternatives})[.]")
    list(APPEND cantidex_label_patterns ${cantidex_label})
  endif()
endwhile()

# ctest's scripts set a test's properties whole: each test gets all its labels at once.
foreach(cantidex_label_test IN LISTS cantidex_label_tests)
  set(cantidex_label_labels "")
  foreach(cantidex_label IN LISTS cantidex_label_patterns)
    if(cantidex_label_test MATCHES "${cantidex_label_pattern_${cantidex_label}}")
      list(APPEND cantidex_label_labels ${cantidex_label})
    endif()
  endforeach()
  if(cantidex_label_labels)
    set_tests_properties("${cantidex_label_test}" PROPERTIES LABELS "${cantidex_label_labels}")
  endif()
endforeach()
