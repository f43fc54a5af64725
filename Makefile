# Thin driver over CMake. `make run` builds the program alone and runs the
# shipped example, `make test` builds everything and runs every test,
# `make install` installs the programs under $(PREFIX) (DESTDIR honoured).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all build configure program run install test test-sanitize test-tsan bench fuzz clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_EXTRA) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavrine

run: program
	cd examples && ../$(BUILD)/tavrine tavrine.par

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavrine tavrine-table
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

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
