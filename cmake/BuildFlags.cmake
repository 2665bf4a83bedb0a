# Build flags as INTERFACE targets, linked where they apply:
#   vossamir_warnings    every target of ours
#   vossamir_instrument  sanitizers and libFuzzer coverage, for everything the
#                        tests run; never for the bench, which measures
#   vossamir_hardening   what a Debian package is expected to have, in Release

add_library(vossamir_warnings INTERFACE)
target_compile_options(vossamir_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VOSSAMIR_WERROR}>:-Werror>)

add_library(vossamir_instrument INTERFACE)
if(VOSSAMIR_SANITIZE)
  target_compile_options(vossamir_instrument INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vossamir_instrument INTERFACE -fsanitize=address,undefined)
endif()
if(VOSSAMIR_FUZZ)
  target_compile_options(vossamir_instrument INTERFACE -fsanitize=fuzzer-no-link)
endif()

add_library(vossamir_hardening INTERFACE)
target_compile_definitions(vossamir_hardening INTERFACE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
target_link_options(vossamir_hardening INTERFACE $<$<CONFIG:Release>:-Wl,-z,relro,-z,now>)
