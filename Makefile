# Entry points for people and CI. Each target installs what is missing first.
#   make run      build and open the dialog
#   make screenshot  a picture of the dialog on a virtual display
#   make test     build everything and run every test (release preset)
#   make cli      build sonalt-cli
#   make asan     run the tests under AddressSanitizer + UBSan (float-cast-overflow too)
#   make tsan     run the tests under ThreadSanitizer
#   make fuzz     a bounded run of the text decoder's fuzz target
#   make bench    build and run the benchmarks
#   make install  build what is installed and install it into $(PREFIX)
#                 (default /usr/local)
#   make deb      the Debian package, build/install/sonalt_<version>-1_<arch>.deb
# make install and make deb take the programs from build/release when a release
# build is there (its flags are the installed ones), so CI builds them once;
# else they build the install preset, the programs without tests.

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
SHIP_PRESET := $(if $(wildcard build/release/CMakeCache.txt),release,install)

.PHONY: deps run screenshot build test cli asan tsan fuzz bench install-build install deb clean

deps:
	@scripts/install-deps

# make run installs only what the dialog's build needs (scripts/run).
run:
	@scripts/run

screenshot: deps
	@scripts/screenshot build/screenshot.png

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release

cli: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target sonalt-cli
	@echo "sonalt-cli: build/release/cli/sonalt-cli"

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

fuzz: deps
	scripts/fuzz-smoke

bench: build
	bench/run.sh
	bench/compare.sh
	bench/compare_text.sh
	bench/compare_tree.sh

install-build: deps
	cmake --preset $(SHIP_PRESET)
	cmake --build --preset $(SHIP_PRESET) -j $(JOBS)

install: install-build
	cmake --install build/$(SHIP_PRESET) --prefix $(PREFIX)

deb: install-build
	cd build/$(SHIP_PRESET) && cpack -G DEB -B "$(CURDIR)/build/install"

clean:
	rm -rf build
