# Fake application libraries for the host's tests, built beside the test programs:
# <build>/fakeapps/<kind>.so. The test copies brivane and one of them into a folder of its own.
set(BV_FAKEAPP_KINDS good wrong_abi missing_symbol null_view)
set(BV_FAKEAPP_TARGETS)
foreach(kind ${BV_FAKEAPP_KINDS})
  add_library(fakeapp_${kind} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fakeapps/fake_app.cpp)
  string(TOUPPER ${kind} upper)
  target_compile_definitions(fakeapp_${kind} PRIVATE FAKEAPP_${upper})
  target_link_libraries(fakeapp_${kind} PRIVATE bridge Qt6::Widgets)
  set_target_properties(fakeapp_${kind} PROPERTIES
    PREFIX "" OUTPUT_NAME ${kind}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fakeapps
    CXX_VISIBILITY_PRESET hidden)
  list(APPEND BV_FAKEAPP_TARGETS fakeapp_${kind})
endforeach()

add_library(bv_fakeapps INTERFACE)
target_compile_definitions(bv_fakeapps INTERFACE
  BV_FAKEAPPS_DIR="${CMAKE_BINARY_DIR}/fakeapps" BV_FAKEAPP_SUFFIX="${CMAKE_SHARED_MODULE_SUFFIX}")
add_dependencies(bv_fakeapps ${BV_FAKEAPP_TARGETS} brivane)

set(BV_TEST_host_LIBS bv_fakeapps)
set(BV_TEST_host_parts_LIBS brivane_host)
