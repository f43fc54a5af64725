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

# The Python and R suites run once, beside the release build; the sanitizer
# builds run the C++ tests only. The R package is built first: the manual's R
# snippets run in the Python suite's documentation test.
PYTHON_TESTS ?= 1
R_TESTS ?= $(PYTHON_TESTS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	if [ "$(R_TESTS)" = 1 ]; then $(MAKE) test-r BUILD=$(BUILD); fi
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

# The R package (r/tavrine/), with Debian's R and packages only, linked
# against the same position-independent core as the Python package, installed
# into a library folder of the build for the tests.
R_LIBRARY = $(abspath $(BUILD))/r/library
PIC_CORE = $(abspath build/python/core)
R_SITE_DIR = $(PREFIX)/lib/R/site-library

.PHONY: r test-r install-r

r:
	sh r/require_packages.sh
	mkdir -p $(R_LIBRARY)
	TAVRINE_CORE_BUILD=$(PIC_CORE) R CMD INSTALL --no-multiarch -l $(R_LIBRARY) r/tavrine >$(BUILD)/r/install.log 2>&1 \
	  || { cat $(BUILD)/r/install.log; exit 1; }

test-r: r
	cd r/tavrine/tests/testthat && R_LIBS=$(R_LIBRARY) TAVRINE_SOURCE=$(CURDIR) TAVRINE_BUILD=$(abspath $(BUILD)) \
	  Rscript -e 'testthat::test_dir(".", package = "tavrine", load_package = "installed", stop_on_failure = TRUE)'

# Into R's site library for local installs under PREFIX, which Debian's R
# reads: $(PREFIX)/lib/R/site-library.
install-r:
	sh r/require_packages.sh
	mkdir -p $(DESTDIR)$(R_SITE_DIR)
	TAVRINE_CORE_BUILD=$(PIC_CORE) R CMD INSTALL --no-multiarch -l $(DESTDIR)$(R_SITE_DIR) r/tavrine

install: install-r

clean:
	rm -rf build build-sanitize build-tsan build-reference build-bench build-fuzz
