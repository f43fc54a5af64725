# Thin driver over CMake. `make run` runs the shipped example, `make test` every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build run test test-sanitize test-tsan bench fuzz clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_EXTRA) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/tavrine tavrine.par

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_EXTRA=-DTAVRINE_SANITIZE=ON

test-tsan:
	$(MAKE) test BUILD=build-tsan CMAKE_EXTRA=-DTAVRINE_SANITIZE_THREAD=ON

bench:
	bash bench/run.sh

fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-tsan build-reference build-bench build-fuzz
