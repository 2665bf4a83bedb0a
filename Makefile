# The two commands: `make play` builds and starts the game, `make check`
# builds and runs every test. Each installs what it needs first.

.PHONY: play check deps release dev clean fuzz bench soak

play: release
	./build/release/vossamir

check: deps
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev

deps:
	./scripts/install-deps

release: deps
	cmake --preset release
	cmake --build --preset release

# `make bench`: the release binary against the floor under a private Xvfb
# (bench/README.md); BENCH_ARGS passes options on, e.g. BENCH_ARGS=--quick.
bench: release
	python3 bench/bench.py $(BENCH_ARGS)

# `make fuzz`: the libFuzzer target for FUZZ_SECONDS. New inputs collect in
# build/fuzz/corpus; a crash lands in tests/fuzz/corpus, which `make check` replays.
FUZZ_SECONDS ?= 120

fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVOSSAMIR_TESTS=ON -DVOSSAMIR_SANITIZE=ON -DVOSSAMIR_FUZZ=ON
	cmake --build build/fuzz --target fuzz_game
	mkdir -p build/fuzz/corpus
	./build/fuzz/tests/fuzz/fuzz_game -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=30 \
	  -print_final_stats=1 -artifact_prefix=$(CURDIR)/tests/fuzz/corpus/crash- \
	  $(CURDIR)/build/fuzz/corpus $(CURDIR)/tests/fuzz/corpus

# `make soak`: the release binary for SOAK_SECONDS under a private Xvfb and a
# seeded random stream of XTest input; its figures are appended to bench/RESULTS.md.
SOAK_SECONDS ?= 600
SOAK_RESULTS ?= bench/RESULTS.md

soak: release
	cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOSSAMIR_TESTS=ON
	cmake --build build/soak --target vossamir_soak vossamir_swaptrace
	./build/soak/tests/soak/vossamir_soak --game build/release/vossamir --seconds $(SOAK_SECONDS) \
	  --min-fps 59 --results $(SOAK_RESULTS)

# `make deb`: the Debian package of the release build,
# build/release/vossamir_<version>_<arch>.deb (cmake/Package.cmake).
.PHONY: deb demo
deb: release
	cd build/release && cpack -G DEB

# `make demo`: a short scripted game on the release binary under a private
# Xvfb (tools/demo.cpp), for a machine without a display. Its screenshot and
# GIF land in demo/. The driver stands on the display tests' harness.
demo: release
	cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOSSAMIR_TESTS=ON
	cmake --build build/demo --target vossamir_demo
	./build/demo/tests/package/vossamir_demo build/release/vossamir demo

clean:
	rm -rf build
