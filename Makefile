# Thin wrapper over CMake: `make run` starts the menu program in a demo
# directory, `make test` builds and runs every test (plain and sanitized)
# and gives the fuzz targets a short run.
BUILD      ?= build
SAN_BUILD  ?= build-san
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO       ?= $(BUILD)/demo

.PHONY: all deps build build-san dist install uninstall test test-plain test-san fuzz fuzz-long coverage bench run clean
.PHONY: programs install-files deb

all: build

deps:
	@scripts/deps test

# The whole tree with its tests.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAV_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=ON -DTAV_TESTS=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)

# The programs and the release files alone, no test binary. A build
# directory configured before keeps its settings; a new one leaves the
# test suite out, so that nothing the tests need is asked for.
PROGRAM_TARGETS := tavello5 tainst cnflift tadial release_files
PROGRAM_CONFIG  = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DTAV_TESTS=OFF)
programs:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(PROGRAM_CONFIG) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAM_TARGETS) $(EXTRA_TARGETS)

# The release directory (the installer's distribution disk): the four
# programs, TAVELLO5.HLP and TAVELLO5.ABT. Every build lays it out.
dist:
	@scripts/deps build
	@$(MAKE) --no-print-directory programs
	@echo "release directory: $(BUILD)/dist"
	@ls $(BUILD)/dist

# The release for every user of the machine, laid out by the FHS: the
# release directory in $(PREFIX)/lib/tavello (stripped, and marked as
# the copy for every user, so each user's files go to their own
# ~/.config/tavello), the programs on the PATH, the manual pages and the
# documents. It only builds and copies: the build packages are named when
# missing, never installed.
PREFIX     ?= /usr/local
RELEASE    := $(PREFIX)/lib/tavello
MANDIR     := $(PREFIX)/share/man
DOCDIR     := $(PREFIX)/share/doc/tavello
RELEASE_PROGRAMS := tavello5 tainst cnflift tadial
STRIP      ?= strip
MAN1       := $(addsuffix .1,$(RELEASE_PROGRAMS))

install:
	@scripts/deps build --check
	@$(MAKE) --no-print-directory programs
	@$(MAKE) --no-print-directory install-files

# The copying alone, from a build that is there (the install test uses it).
install-files:
	install -d '$(DESTDIR)$(RELEASE)' '$(DESTDIR)$(PREFIX)/bin' '$(DESTDIR)$(MANDIR)/man1' '$(DESTDIR)$(MANDIR)/man5' '$(DESTDIR)$(DOCDIR)'
	for f in $(RELEASE_PROGRAMS); do \
	  install -m 755 '$(BUILD)/dist/'$$f '$(DESTDIR)$(RELEASE)/'$$f && \
	  $(STRIP) --strip-unneeded --remove-section=.comment --remove-section=.note '$(DESTDIR)$(RELEASE)/'$$f || exit 1; \
	done
	install -m 644 '$(BUILD)/dist/TAVELLO5.HLP' '$(BUILD)/dist/TAVELLO5.ABT' '$(DESTDIR)$(RELEASE)/'
	printf '%s\n' 'The programs in this directory are installed for every user of the machine:' \
	  'each user keeps the menus in ~/.config/tavello (see tavello5(1)).' > '$(DESTDIR)$(RELEASE)/.tavello-system'
	chmod 644 '$(DESTDIR)$(RELEASE)/.tavello-system'
	for f in tavello5 cnflift tadial; do ln -sf '../lib/tavello/'$$f '$(DESTDIR)$(PREFIX)/bin/'$$f || exit 1; done
	printf '%s\n' '#!/bin/sh' '# The TAVELLO installer, started in its release directory: its source.' \
	  'here=$$(dirname -- "$$(readlink -f -- "$$0")")' 'cd -- "$$here/../lib/tavello" && exec ./tainst "$$@"' \
	  > '$(DESTDIR)$(PREFIX)/bin/tainst'
	chmod 755 '$(DESTDIR)$(PREFIX)/bin/tainst'
	install -m 644 $(addprefix man/,$(MAN1)) '$(DESTDIR)$(MANDIR)/man1/'
	install -m 644 man/tavello5.5 '$(DESTDIR)$(MANDIR)/man5/'
	install -m 644 README.md LICENSE '$(DESTDIR)$(DOCDIR)/'

uninstall:
	rm -f $(foreach f,$(RELEASE_PROGRAMS),'$(DESTDIR)$(PREFIX)/bin/$(f)' '$(DESTDIR)$(MANDIR)/man1/$(f).1')
	rm -f '$(DESTDIR)$(MANDIR)/man5/tavello5.5'
	rm -rf '$(DESTDIR)$(RELEASE)' '$(DESTDIR)$(DOCDIR)'

# The Debian package, built by debhelper from this tree (debian/): linked
# against Debian's shared libraries, the test suite not run. The packages
# are left in $(DEB_OUT); what the build makes in debian/ is cleaned away.
DEB_OUT ?= $(CURDIR)/$(BUILD)/deb
deb:
	@scripts/deps deb
	dpkg-checkbuilddeps
	rm -rf '$(DEB_OUT)' && mkdir -p '$(DEB_OUT)'
	DEB_BUILD_OPTIONS="nocheck $(DEB_BUILD_OPTIONS)" DEB_OUT='$(DEB_OUT)' debian/rules build
	DEB_BUILD_OPTIONS="nocheck $(DEB_BUILD_OPTIONS)" DEB_OUT='$(DEB_OUT)' fakeroot debian/rules binary
	debian/rules clean
	lintian --tag-display-limit 0 --info '$(DEB_OUT)'/tavello_*.deb || true
	@ls -l '$(DEB_OUT)'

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

# Every benchmark runs; make fails when one of them did. The many-users
# benchmark starts MANY_USERS copies (a list: MANY_USERS=50,200,500) and
# lets them idle MANY_USERS_IDLE seconds: briefly by default, a minute
# when the copies are given.
MANY_USERS      ?= 10
MANY_USERS_IDLE ?= $(if $(filter command line environment,$(origin MANY_USERS)),60,5)

bench: build
	@failed=0; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; \
	  MANY_USERS='$(MANY_USERS)' MANY_USERS_IDLE='$(MANY_USERS_IDLE)' $$b || failed=1; done; exit $$failed

run:
	@scripts/deps build
	@$(MAKE) --no-print-directory programs EXTRA_TARGETS=mkdemo
	@scripts/demo $(BUILD) $(DEMO)
	cd $(DEMO) && ./tavello5

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(COV_BUILD)
