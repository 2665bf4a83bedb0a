# The two commands: `make play` builds and starts the game, `make check`
# builds and runs every test. Each installs what it needs first.

.PHONY: play check deps release dev clean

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

clean:
	rm -rf build
