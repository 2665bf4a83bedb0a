# The two commands: `make play` builds and starts the game, `make check`
# builds and runs every test, the page's in chromium and firefox-esr too. Each
# installs what it needs first. Every build here is a CMake preset
# (CMakePresets.json).

.PHONY: play check deps deps-web release dev web serve-web bench bench-web fuzz soak deb demo clean

play: release
	./build/release/vossamir

check: dev
	ctest --preset dev

deps:
	./scripts/install-deps

deps-web:
	./scripts/install-deps web

release: deps
	cmake --preset release
	cmake --build --preset release

dev: deps-web
	cmake --preset dev
	cmake --build --preset dev

# `make web`: the game as a web page in build/web (index.html, with vossamir.js
# inside it, vossamir.wasm, vossamir-gif.js, and vossamir-web.zip of them for game hosts);
# `make serve-web` serves the zip's files, and only those, on 127.0.0.1.
web: deps-web
	cmake --preset web
	cmake --build --preset web

SERVE_PORT ?= 8000

serve-web: web
	@./scripts/serve-web build/web/vossamir-web.zip $(SERVE_PORT)

# `make bench`: the optimised game against the floor under a private Xvfb
# (bench/README.md); BENCH_ARGS passes options on, e.g. BENCH_ARGS=--quick.
bench: deps
	cmake --preset bench
	cmake --build --preset bench
	python3 bench/bench.py $(BENCH_ARGS)

# `make bench-web`: the web page in headless chromium, and its memory in
# firefox-esr on an Xvfb too (bench/web.js, 28 minutes at a load of 25 to 60); prints its
# section and writes it into bench/RESULTS.md in place of the last one.
bench-web: web
	cmake --preset dev
	cmake --build --preset dev --target xvfb_launcher
	node bench/web.js

# `make fuzz`: the libFuzzer target for FUZZ_SECONDS. New inputs collect in
# build/fuzz/corpus; a crash lands in tests/fuzz/corpus, which `make check` replays.
FUZZ_SECONDS ?= 120

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	mkdir -p build/fuzz/corpus
	./build/fuzz/tests/fuzz/fuzz_game -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=30 \
	  -print_final_stats=1 -artifact_prefix=$(CURDIR)/tests/fuzz/corpus/crash- \
	  $(CURDIR)/build/fuzz/corpus $(CURDIR)/tests/fuzz/corpus

# `make soak`: the optimised game for SOAK_SECONDS under a private Xvfb and a
# seeded random stream of XTest input; its figures replace the last run's in
# tests/soak/RESULTS.md.
SOAK_SECONDS ?= 600
SOAK_RESULTS ?= tests/soak/RESULTS.md

soak: deps
	cmake --preset soak
	cmake --build --preset soak
	./build/tools/tests/soak/vossamir_soak --game build/tools/vossamir --seconds $(SOAK_SECONDS) \
	  --min-fps 59 --results $(SOAK_RESULTS)

# `make deb`: the Debian package of the release build,
# build/release/vossamir_<version>_<arch>.deb (cmake/Package.cmake).
deb: release
	cd build/release && cpack -G DEB

# `make demo`: a short scripted game on the optimised game under a private
# Xvfb (tools/demo.cpp), for a machine without a display. Its screenshot and
# GIF land in demo/.
demo: deps
	cmake --preset demo
	cmake --build --preset demo
	./build/tools/tools/vossamir_demo build/tools/vossamir demo

clean:
	rm -rf build
