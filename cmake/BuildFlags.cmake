# Build flags as INTERFACE targets, linked where they apply:
#   vossamir_warnings    every target of ours but the game
#   vossamir_game_warnings  the game file: the same but for old-style casts,
#                        as it stays the plain procedural file it is
#   vossamir_instrument  sanitizers and libFuzzer coverage, for everything the
#                        tests run; never for the bench, which measures
#   vossamir_hardening   what a Debian package is expected to have, in Release

# A shadowed name makes a test compare a thing with itself unseen; the
# conversions taken are those that lose a value. -Wconversion and
# -Wsign-conversion stay off: here they flag int to float and int to size_t
# in pixel arithmetic, a cast on every other line.
set(vossamir_warning_flags -Wall -Wextra -Wshadow -Wcast-qual -Wfloat-conversion -Wdouble-promotion -Wextra-semi
  $<$<BOOL:${VOSSAMIR_WERROR}>:-Werror>)
add_library(vossamir_warnings INTERFACE)
target_compile_options(vossamir_warnings INTERFACE ${vossamir_warning_flags} -Wold-style-cast)
add_library(vossamir_game_warnings INTERFACE)
target_compile_options(vossamir_game_warnings INTERFACE ${vossamir_warning_flags})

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
