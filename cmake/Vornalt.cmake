# vornalt_library(<name> [SUBDIRS dir...] [DEPS target...])
#
# One static library per folder: every .cpp of the folder (and of the listed family subfolders),
# includes rooted at the top of the tree ("platform/base/Types.h"). Tests are every .cpp under
# tests/ (and the family subfolders' tests/), one GoogleTest executable, each test case registered
# with CTest (except the suites named *Child, which other tests start as a second process).
function(vornalt_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    # A folder of headers only (so far).
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()

  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests/*.cpp)
  endforeach()
  file(GLOB test_sources CONFIGURE_DEPENDS ${test_globs})
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} vornalt_test_main)
    target_compile_definitions(${name}_tests PRIVATE
      VORNALT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VORNALT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    # Suites named *Child are run by other tests as a second process, never on their own.
    vornalt_discover_tests(${name}_tests 300 TEST_FILTER "-*Child.*")
  endif()
endfunction()

# vornalt_discover_tests(<program> <seconds> [TEST_FILTER filter] [LABELS label...])
#
# Each test case of a GoogleTest program registered with CTest, given <seconds> times
# VORNALT_TEST_TIMEOUT_SCALE (a sanitizer build runs several times as slow).
function(vornalt_discover_tests program seconds)
  cmake_parse_arguments(ARG "" "TEST_FILTER" "LABELS" ${ARGN})
  math(EXPR timeout "${seconds} * ${VORNALT_TEST_TIMEOUT_SCALE}")
  set(more)
  if(ARG_TEST_FILTER)
    list(APPEND more TEST_FILTER "${ARG_TEST_FILTER}")
  endif()
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS ${ARG_LABELS})
  endif()
  if("x11" IN_LIST ARG_LABELS)
    vornalt_x11_test_program(${program})
  endif()
  # A case is named as GoogleTest names it, without the value it prints for its parameter (an
  # address in some), so the name a failure printed finds it in the next run. A program lists its
  # tests in well under a second, but a sanitizer build on a busy machine took more than the
  # default 5 s, and the whole run ended before its first test.
  # The folder its pictures go to (beside it, or VORNALT_TEST_OUTPUT_DIR, the same folder) is the
  # tree's owner's, made here: one a `sudo ctest` made first would refuse the owner's pictures.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test-output)
  gtest_discover_tests(${program} ${more}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${timeout} ${labels} ${VORNALT_TEST_PROPERTIES})
endfunction()

# vornalt_x11_test_program(<program>)
#
# The target x11_tests builds every program whose tests carry the label x11, so that
# `ctest -L x11` after it finds each of them built.
function(vornalt_x11_test_program program)
  if(NOT TARGET x11_tests)
    add_custom_target(x11_tests)
  endif()
  add_dependencies(x11_tests ${program})
endfunction()

# vornalt_copy_program_data(<target>)
#
# Copies the program-folder data (data/frames, the user's reference docs/stacks.md, and
# data/gallery_themes when it exists) next to the target's binary after every build of it, where
# the program looks for it. The other documents of docs/ are the developers'.
function(vornalt_copy_program_data target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/frames $<TARGET_FILE_DIR:${target}>/frames
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/docs
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/docs/stacks.md $<TARGET_FILE_DIR:${target}>/docs/stacks.md
    VERBATIM)
  if(EXISTS ${PROJECT_SOURCE_DIR}/data/gallery_themes)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/gallery_themes
              $<TARGET_FILE_DIR:${target}>/gallery_themes
      VERBATIM)
  endif()
endfunction()

# vornalt_add_leak_suppressions()
#
# Where the build uses AddressSanitizer (scripts/test-sanitizers, scripts/fuzz), links
# cmake/lsan_suppressions.cpp into every executable of the tree. Called once, after every folder.
function(vornalt_add_leak_suppressions)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS}")
  set(folders ${PROJECT_SOURCE_DIR})
  set(programs)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        # A harness of the libFuzzer build asks for the sanitizers itself.
        get_target_property(options ${target} LINK_OPTIONS)
        if("${flags} ${options}" MATCHES "-fsanitize=[^ ;]*address")
          list(APPEND programs ${target})
        endif()
      endif()
    endforeach()
  endwhile()
  if(programs)
    add_library(vornalt_lsan_suppressions OBJECT ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
    foreach(program IN LISTS programs)
      target_sources(${program} PRIVATE $<TARGET_OBJECTS:vornalt_lsan_suppressions>)
    endforeach()
  endif()
endfunction()
