# Thin driver over CMake. `make run` builds the program alone and runs the
# shipped example, `make test` builds everything and runs every test,
# `make install` installs the programs and their manual pages under $(PREFIX)
# (DESTDIR honoured).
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

# The Python suite runs once, beside the release build; the sanitizer builds
# run the C++ tests only.
PYTHON_TESTS ?= 1

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	if [ "$(PYTHON_TESTS)" = 1 ]; then $(MAKE) test-python BUILD=$(BUILD); fi

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_EXTRA=-DTAVRINE_SANITIZE=ON PYTHON_TESTS=0

test-tsan:
	$(MAKE) test BUILD=build-tsan CMAKE_EXTRA=-DTAVRINE_SANITIZE_THREAD=ON PYTHON_TESTS=0

bench:
	bash bench/run.sh

fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

# The Python package (python/), with Debian's python3 and packages only: a
# virtual environment that sees them, the package installed into it.
PYTHON ?= /usr/bin/python3
VENV ?= build/venv
PREFIX ?= /usr/local

.PHONY: python test-python install install-python pictures

python:
	sh python/require_packages.sh
	test -x $(VENV)/bin/python || $(PYTHON) -m venv --system-site-packages $(VENV)
	$(VENV)/bin/pip install --quiet --root-user-action=ignore --no-build-isolation --no-deps .

test-python: python
	cd python/tests && TAVRINE_BUILD=$(abspath $(BUILD)) $(abspath $(VENV))/bin/python -m pytest -q -p no:cacheprovider

# Into Debian's site folder for local installs under PREFIX, which Debian's
# python3 reads: $(PREFIX)/lib/python3.X/dist-packages.
SITE_DIR = $(PREFIX)/lib/$(shell $(PYTHON) -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/dist-packages

install-python: python
	$(PYTHON) -m pip install --quiet --root-user-action=ignore --no-build-isolation --no-deps --upgrade --target $(DESTDIR)$(SITE_DIR) .

install: install-python

pictures: python
	$(VENV)/bin/python examples/python/workflow.py docs

clean:
	rm -rf build build-sanitize build-tsan build-reference build-bench build-fuzz
