# Thin wrapper over CMake: `make run` starts the menu program in a demo
# directory, `make test` builds and runs every test (plain and sanitized)
# and gives the fuzz targets a short run.
BUILD      ?= build
SAN_BUILD  ?= build-san
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO       ?= $(BUILD)/demo

.PHONY: all deps build build-san dist install uninstall test test-plain test-san fuzz fuzz-long coverage bench run clean

all: build

deps:
	@scripts/deps

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)

# The release directory (the installer's distribution disk): the four
# programs, TAVELLO5.HLP and TAVELLO5.ABT. Every build lays it out.
dist: build
	@echo "release directory: $(BUILD)/dist"
	@ls $(BUILD)/dist

# The release for every user of the machine: the release directory in
# $(PREFIX)/share/tavello and a `tainst` on the PATH that runs the
# installer from there, as from a distribution disk.
PREFIX     ?= /usr/local
RELEASE    := $(PREFIX)/share/tavello
RELEASE_PROGRAMS := tavello5 tainst cnflift tadial

install: build
	install -d '$(DESTDIR)$(RELEASE)' '$(DESTDIR)$(PREFIX)/bin'
	@for f in $(RELEASE_PROGRAMS); do \
	  if [ -f '$(BUILD)/dist/'$$f ]; then install -m 755 '$(BUILD)/dist/'$$f '$(DESTDIR)$(RELEASE)/'$$f; fi; \
	done
	install -m 644 '$(BUILD)/dist/TAVELLO5.HLP' '$(BUILD)/dist/TAVELLO5.ABT' '$(DESTDIR)$(RELEASE)/'
	printf '#!/bin/sh\n# The TAVELLO installer, started in its release directory.\ncd %s && exec ./tainst "$$@"\n' \
	  "'$(RELEASE)'" > '$(DESTDIR)$(PREFIX)/bin/tainst'
	chmod 755 '$(DESTDIR)$(PREFIX)/bin/tainst'

uninstall:
	rm -f '$(DESTDIR)$(PREFIX)/bin/tainst'
	rm -rf '$(DESTDIR)$(RELEASE)'

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san: build-san
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer needs clang; the sanitizers come with it (-fsanitize=fuzzer
# joins -fsanitize=address,undefined). Only the fuzz targets are built.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^fuzz_'

# Every fuzz target for MINUTES minutes, JOBS of them at a time; what they
# find lands in $(FUZZ_BUILD)/fuzz/corpus_NAME and as crash-* files there.
MINUTES ?= 10
fuzz-long: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@scripts/fuzz_long $(FUZZ_BUILD)/fuzz fuzz/corpus $(MINUTES) $(JOBS)

# Source-based coverage of the tests and the fuzz corpora, per source file.
COV_BUILD ?= build-cov
coverage: deps
	@scripts/coverage $(COV_BUILD) $(JOBS)

test: test-plain test-san fuzz

# Every benchmark runs; make fails when one of them did.
bench: build
	@failed=0; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || failed=1; done; exit $$failed

run: build
	@scripts/demo $(BUILD) $(DEMO)
	cd $(DEMO) && ./tavello5

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(COV_BUILD)
