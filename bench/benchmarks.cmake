# Included by tests/CMakeLists.txt, not added as a folder of its own: QtTest
# gives each target its folder as a definition, so the benchmarks share the
# test support libraries' precompiled headers only as targets of tests/. Their
# programs are still written to build/bench/.
#
# Benchmark programs print figures beside their comparisons; they never fail
# on time. They are ctest entries labelled "bench", left out of the default
# run (scripts/test.sh excludes the label; without -DTILLVORO_BENCH=ON they
# are also disabled): scripts/bench.sh runs them.
option(TILLVORO_BENCH "Enable the benchmark entries of ctest" OFF)
set(bench ${CMAKE_CURRENT_LIST_DIR})
add_library(tillvoro_bench_support STATIC ${bench}/bench_support.cpp ${bench}/bench_support.h)
target_include_directories(tillvoro_bench_support PUBLIC ${bench})
target_link_libraries(tillvoro_bench_support PUBLIC tillvoro_test_support SQLite::SQLite3)
target_precompile_headers(tillvoro_bench_support REUSE_FROM tillvoro_test_support)

file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${bench}/bench_*.cpp)
list(REMOVE_ITEM BENCH_SOURCES ${bench}/bench_support.cpp)
foreach(src ${BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE tillvoro_bench_support tillvoro_core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endforeach()

function(tillvoro_bench name)
  add_test(NAME bench.${name} COMMAND ${ARGN})
  set(disabled ON)
  if(TILLVORO_BENCH)
    set(disabled OFF)
  endif()
  set_tests_properties(bench.${name} PROPERTIES LABELS bench RUN_SERIAL ON TIMEOUT 900 DISABLED ${disabled}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
foreach(size 5000 20000 50000 100000)
  tillvoro_bench(catalogue_${size} bench_catalogue ${size})
endforeach()
# The sale save into files of 5,000, 20,000, 50,000 and 100,000 sale lines.
foreach(lines 5000 20000 50000 100000)
  tillvoro_bench(sale_${lines} bench_sale 300 ${lines})
endforeach()
# The stock report of 5,000 lines and the back office's first pages.
tillvoro_bench(reports bench_reports 5000 30)
foreach(name bench_catalogue bench_sale bench_reports)
  target_precompile_headers(${name} REUSE_FROM tillvoro_test_support)
endforeach()
# The products screen's benchmark draws the screen too.
target_link_libraries(bench_products PRIVATE tillvoro_ui_test_support tillvoro_ui)
target_precompile_headers(bench_products REUSE_FROM tillvoro_ui_test_support)
# Start-up, sign-in and memory: launches the client binary and the
# stand-alone test back end, and drives a client (itself with --client).
target_link_libraries(bench_startup PRIVATE tillvoro_ui_test_support tillvoro_ui)
target_precompile_headers(bench_startup REUSE_FROM tillvoro_ui_test_support)
target_compile_definitions(bench_startup PRIVATE
  TILLVORO_CLIENT_BINARY="$<TARGET_FILE:tillvoro-desk>"
  TILLVORO_BACKEND_BINARY="$<TARGET_FILE:tillvoro-test-backend>")
add_dependencies(bench_startup tillvoro-desk tillvoro-test-backend)
tillvoro_bench(startup bench_startup 20000 5000 10 2)
# The sign-in against a back end answering at once, at 100,000 variations.
tillvoro_bench(startup_100000 bench_startup 100000 5000 0 3)
# The sign-in against a back end that takes 0.35 to 1.3 s for each page of
# the catalogue and of the customer list, and the memory once the customers
# are in, at three catalogue sizes (5,000 customers).
foreach(size 5000 20000 50000 100000)
  tillvoro_bench(signin_${size} bench_startup ${size} 5000 0 3 --page-delay 350-1300)
endforeach()
# The shop day: tills as worker processes (tests/helpers/sale_worker.cpp)
# over the test back end, the books checked at closing.
target_include_directories(bench_shop_day PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
add_dependencies(bench_shop_day tillvoro-sale-worker)
target_precompile_headers(bench_shop_day REUSE_FROM tillvoro_test_support)
tillvoro_bench(shop_day bench_shop_day 200 9)
set_tests_properties(bench.shop_day PROPERTIES TIMEOUT 3600)
