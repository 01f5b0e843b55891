# vornalt_read_test_lists_whole(<directory>)
#
# ctest reads a test program's list of tests through the file gtest_discover_tests gives the
# directory (TEST_INCLUDE_FILES). With DISCOVERY_MODE PRE_TEST that file writes the list anew when
# the program was built after it, and CMake's module writes it in pieces, straight into the list.
# Two ctest runs started together in one build folder would write one list at once and read it
# half written (tests missing, tests twice, tests without their properties: the fixture real_home
# among them, so its compare would run while they still start), and a run stopped while it writes
# leaves a cut list that every later run would read as it is, newer than the program (D557, D591).
#
# Here each such file of the directory and the folders below it is read under a lock of its own,
# held until its list is read, so a second run waits for the first one's list. Under the lock a
# list that does not end as a whole list ends (with the line that sets the list of its tests' names)
# is removed, so it is written again, and a list is written into a file of its own first, which is
# renamed over the list once it is whole: a run stopped at any moment leaves the old list or the
# new one, and every run reads a whole list of every program, up to date.
# ctest's own log folder is the tree's owner's too: one a `sudo ctest` made first would leave the
# owner's next ctest without its log, and it would run no test.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/Testing/Temporary")

function(vornalt_read_test_lists_whole directory)
  get_property(files DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES)
  set(locked "")
  foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.cmake$" "" base "${file}")
    # gtest_discover_tests names the list after its include file: <program>[n]_tests.cmake.
    string(REGEX REPLACE "_include$" "_tests.cmake" list "${base}")
    # The lock's file is the tree's owner's: one a ctest run as root made first (`sudo ctest`)
    # would refuse every later run of that owner's. One such a run made before configure made them
    # is replaced, as the owner may in a folder of theirs.
    if(EXISTS "${base}.lock")
      execute_process(COMMAND test -w "${base}.lock" RESULT_VARIABLE unwritable)
      if(NOT unwritable EQUAL 0)
        file(REMOVE "${base}.lock")
      endif()
    endif()
    file(TOUCH "${base}.lock")
    # In a function: ctest has no lock that ends with a file (GUARD FILE ends it with a crash).
    file(CONFIGURE OUTPUT "${base}_whole.cmake" @ONLY CONTENT [===[
function(vornalt_read_whole)
  file(LOCK "@base@.lock" GUARD FUNCTION)
  set(include "@file@")
  set(list "@list@")
  file(READ "${include}" script)
  if(NOT script MATCHES "gtest_discover_tests_impl\\(")
    include("${include}") # not a list gtest_discover_tests writes before a run
    return()
  endif()
  if(EXISTS "${list}")
    file(READ "${list}" text)
    # Its last command names every test of it: "set( <program>_TESTS ...)".
    if(NOT text MATCHES "(^|\n)set\\( [^\n]*\\)\n$")
      file(REMOVE "${list}")
    endif()
  endif()
  set(whole "CTEST_FILE [==[${list}]==]")
  set(read "  include(\"${list}\")\n")
  string(FIND "${script}" "${whole}" at_list)
  string(FIND "${script}" "  endif()\n${read}" at_read)
  if(at_list EQUAL -1 OR at_read EQUAL -1)
    message(FATAL_ERROR "${include} is not as cmake/TestLists.cmake knows it: the list cannot be written whole")
  endif()
  string(REPLACE "${whole}" "CTEST_FILE [==[${list}.part]==]" script "${script}")
  string(REPLACE "  endif()\n${read}" "    file(RENAME \"${list}.part\" \"${list}\")\n  endif()\n${read}" script "${script}")
  string(REPLACE "\${CMAKE_CURRENT_LIST_FILE}" "${include}" script "${script}")
  cmake_language(EVAL CODE "${script}")
endfunction()
vornalt_read_whole()
]===])
    list(APPEND locked "${base}_whole.cmake")
  endforeach()
  set_property(DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES "${locked}")
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    vornalt_read_test_lists_whole(${folder})
  endforeach()
endfunction()
