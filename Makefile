# Entry points for people and CI. Each target installs what is missing first.
#   make test    build everything and run every test (release preset)
#   make cli     build sonalt-cli
#   make asan    run the tests under AddressSanitizer + UBSan
#   make tsan    run the tests under ThreadSanitizer
#   make bench   build and run the benchmarks

JOBS ?= $(shell nproc)

.PHONY: deps test build cli asan tsan fuzz bench clean

deps:
	@scripts/install-deps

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

bench: build
	@bench/run.sh

clean:
	rm -rf build
