# The test programs. Every tests/**/tst_*.cpp is one QtTest test class with
# its own main(); ctest runs each as a test of its own name.
#
# Compiling a test alone costs more in fixed work than in its own code:
# loading the precompiled header, parsing the project's headers it includes
# and linking the program. So the tests are compiled several to a program:
# a generated batch file includes each test inside a namespace of its own
# (tst_Name_ns), so the names one test defines for itself never meet
# another's, and a main() of the batch runs the test it is asked for: by the
# name it was started under — the build folder has a link per test, so
# `./tst_Name -functions` works as before and the process bears the test's
# name — or by its first argument (`tests_base_3 tst_Name -functions`).
#
# A test whose file cannot live inside a namespace compiles alone: one that
# declares metatypes (Q_DECLARE_METATYPE belongs at global scope), opens
# namespace QTest or sprylo, or needs definitions of its own.
# -DSPRYLO_TEST_BATCHES=OFF builds every test alone.

option(SPRYLO_TEST_BATCHES "Compile the tests several to a program" ON)
set(SPRYLO_TEST_BATCH_SIZE 8)
set(SPRYLO_TESTS_ALONE tst_Install)

# The test's moc output, made from its own file only: a test class's
# meta-object needs nothing from the headers the test includes, and letting
# moc read them took longer than compiling the test.
function(sprylo_test_moc target test_src)
  get_filename_component(name ${test_src} NAME_WE)
  set(out ${CMAKE_BINARY_DIR}/test_moc/${name}.moc)
  add_custom_command(OUTPUT ${out}
                     COMMAND Qt6::moc -DQT_NO_KEYWORDS ${test_src} -o ${out}
                     DEPENDS ${test_src} Qt6::moc
                     COMMENT "moc ${name}.cpp" VERBATIM)
  set_source_files_properties(${out} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# What every test program has: options, libraries, the shared precompiled
# header of its kind (app or base) and the folder of the tests' moc outputs.
function(sprylo_test_program target kind)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_compile_options(${target} PRIVATE ${SPRYLO_TEST_OPTIONS})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/test_moc)
  target_link_libraries(${target} PRIVATE sprylo_testsupport)
  if(kind STREQUAL "app")
    target_link_libraries(${target} PRIVATE sprylo_app)
  endif()
  sprylo_share_precompiled(${target} sprylo_test_pch_${kind})
endfunction()

# Each test gets five minutes (more in a sanitized build), and so does each
# of its functions: QtTest's own limit for one function.
function(sprylo_add_test name)
  math(EXPR timeout "300 * ${SPRYLO_TEST_TIME_SCALE}")
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SPRYLO_SPRYLO_BIN=$<TARGET_FILE:sprylo>;QTEST_FUNCTION_TIMEOUT=${timeout}000;${SPRYLO_SANITIZER_ENV}"
    TIMEOUT ${timeout})
endfunction()

# sprylo_add_tests(<test source>...)
function(sprylo_add_tests)
  set(batched_app)
  set(batched_base)
  foreach(test_src ${ARGN})
    get_filename_component(name ${test_src} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${test_src})
    # Tests of the widgets, the tray and the root link the application; the
    # rest the base only.
    if(rel MATCHES "^(UI|MenuBar|CommandLine)/" OR NOT rel MATCHES "/")
      set(kind app)
    else()
      set(kind base)
    endif()
    set(alone OFF)
    if(NOT SPRYLO_TEST_BATCHES OR name IN_LIST SPRYLO_TESTS_ALONE)
      set(alone ON)
    else()
      file(STRINGS ${test_src} clashes REGEX "Q_DECLARE_METATYPE|^namespace (QTest|sprylo)")
      if(clashes)
        set(alone ON)
      endif()
    endif()
    if(alone)
      add_executable(${name} ${test_src})
      sprylo_test_program(${name} ${kind})
      sprylo_test_moc(${name} ${test_src})
      sprylo_add_test(${name} ${name})
    else()
      list(APPEND batched_${kind} ${test_src})
    endif()
  endforeach()

  foreach(kind app base)
    list(SORT batched_${kind})
    list(LENGTH batched_${kind} count)
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR last "${count} - 1")
    set(batch 0)
    foreach(start RANGE 0 ${last} ${SPRYLO_TEST_BATCH_SIZE})
      list(SUBLIST batched_${kind} ${start} ${SPRYLO_TEST_BATCH_SIZE} members)
      sprylo_test_batch(tests_${kind}_${batch} ${kind} ${members})
      math(EXPR batch "${batch} + 1")
    endforeach()
  endforeach()
endfunction()

# sprylo_test_batch(<target> <kind> <test source>...): one program of the
# given tests.
function(sprylo_test_batch target kind)
  set(includes)
  set(bodies)
  set(entries)
  set(names)
  foreach(test_src ${ARGN})
    get_filename_component(name ${test_src} NAME_WE)
    get_filename_component(dir ${test_src} DIRECTORY)
    # The headers each test includes come first, at global scope; inside the
    # namespace the test's own includes then find them already read.
    file(STRINGS ${test_src} lines REGEX "^#include")
    # The batch is written when the build is configured: a test that gains an
    # include must configure again, or its header is read inside the namespace.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${test_src})
    foreach(line ${lines})
      if(line MATCHES "\\.moc\"")
        continue()
      endif()
      if(line MATCHES "^#include \"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        if(EXISTS ${dir}/${header})
          set(line "#include \"${dir}/${header}\"")
        endif()
      endif()
      list(APPEND includes "${line}")
    endforeach()
    string(APPEND bodies "namespace ${name}_ns {\n#include \"${test_src}\"\n} // namespace ${name}_ns\n")
    string(APPEND entries "    {\"${name}\", &${name}_ns::main},\n")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(JOIN includes "\n" includes)
  list(JOIN names " " listed)
  set(file ${CMAKE_BINARY_DIR}/test_batches/${target}.cpp)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT [[
// Generated by cmake/Tests.cmake: the tests @listed@.
@includes@

@bodies@
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    struct Test {
        const char* name;
        int (*main)(int, char**);
    };
    static const Test tests[] = {
@entries@    };
    // Started through a test's link: that test.
    std::string_view self = argv[0];
    self = self.substr(self.rfind('/') + 1);
    for (const Test& test : tests)
        if (self == test.name)
            return test.main(argc, argv);
    // Otherwise the test the first argument names, with the arguments after
    // it, started as if through its link (a test may start itself again).
    if (argc > 1)
        for (const Test& test : tests)
            if (std::strcmp(argv[1], test.name) == 0) {
                static std::string link;
                link = std::string(argv[0]).substr(0, std::string_view(argv[0]).rfind('/') + 1) + test.name;
                argv[1] = link.data();
                return test.main(argc - 1, argv + 1);
            }
    std::fprintf(stderr, "Usage: %s TEST [QtTest options]\nThe tests here: @listed@\n", argv[0]);
    return 2;
}
]])
  add_executable(${target} ${file})
  sprylo_test_program(${target} ${kind})
  # GCC takes an included file for a header and warns when a class of a named
  # namespace holds one of an unnamed one; here both are in this one file.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  foreach(test_src ${ARGN})
    get_filename_component(name ${test_src} NAME_WE)
    sprylo_test_moc(${target} ${test_src})
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/${name}
                       COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> ${CMAKE_BINARY_DIR}/${name}
                       VERBATIM)
    # Through its link, so that the process is named after the test.
    sprylo_add_test(${name} ${CMAKE_BINARY_DIR}/${name})
  endforeach()
endfunction()
