# Thin wrapper around CMake.
#   make run ARGS="-config x.yaml"   build and run the wizard
#   make test                        build and run every test (SANITIZE=1: under ASan/UBSan;
#                                    CTEST_ARGS="-E Name" passes options to ctest)
#   make bench                       build and run the benchmarks
#   make install PREFIX=/usr/local   install the optimised, stripped program, its man page, shell
#                                    completions and licence; DESTDIR=/some/root puts that tree
#                                    under /some/root (for packaging), with PREFIX the final place
#   make package                     build a Debian package (in $(RELEASE_BUILD))
#   make fuzz FUZZ_SECONDS=60        build the libFuzzer targets with clang, run each that long
# `install` and `package` install only what building the program needs; the other targets also
# what the tests need.
# Warnings are errors here (WERROR=OFF lets them pass).
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD ?= build-asan
# The sanitizers need the shared C library: this build links everything dynamically. Its figures
# would mean nothing, so it builds no benchmark.
CMAKE_FLAGS += -DKEYLOOM_SANITIZE=ON -DKEYLOOM_BENCHMARKS=OFF
STATIC ?= 0
else
BUILD ?= build
CMAKE_FLAGS += -DKEYLOOM_SANITIZE=OFF
# The program that `make run` starts, the tests and the benchmarks: fully static, for start-up.
STATIC ?= 1
endif
BUILD_TYPE ?= RelWithDebInfo
# DEBUG_INFO=-g1: only the line tables a stack trace needs, in a third less compile time than
# the full -g of RelWithDebInfo (CI builds so).
DEBUG_INFO ?=
ifneq ($(DEBUG_INFO),)
CMAKE_FLAGS += -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG"
endif
WERROR ?= ON
CMAKE_FLAGS += -DKEYLOOM_WERROR=$(WERROR) -DKEYLOOM_STATIC=$(if $(filter 1 ON,$(STATIC)),ON,OFF)
# What a packager builds: optimised, the program alone, linked against the system's shared
# libraries with Debian's hardening flags (RELEASE_STATIC=1: fully static instead, portable);
# `install` and `package` use it.
RELEASE_BUILD ?= build-release
RELEASE_STATIC ?= 0
# The C library, libyaml and libtinfo stay shared (lintian refuses copies of the last two); the
# C++ runtime, RE2, utf8proc and fmt are linked in from their archives (binding and relocating
# them was most of the loader's work at each start: bench/README.md, "Linking").
# RELEASE_LINK_IN=0: all of them shared.
RELEASE_LINK_IN ?= 1
# Every hardening feature dpkg knows (immediate binding too).
HARDENING ?= hardening=+all
BUILDFLAGS = $(shell command -v dpkg-buildflags >/dev/null && \
  DEB_BUILD_MAINT_OPTIONS="$(HARDENING)" dpkg-buildflags --get $(1))
# Stack clash protection and control-flow protection, which Debian 12's dpkg-buildflags leaves
# out (later releases add them), where the compiler takes them and dpkg-buildflags did not.
MORE_HARDENING = $(foreach f,-fstack-clash-protection -fcf-protection,$(if $(findstring \
  $(f),$(call BUILDFLAGS,CXXFLAGS)),,$(shell $(CXX) -Werror $(f) -x c++ -c /dev/null -o /dev/null \
  2>/dev/null && echo $(f))))
# Less for the loader to do at every start, where the linker takes it: no library that nothing
# calls is loaded. (Packed relative relocations would need a C library newer than the one the
# package's dependencies name.)
LEANER_LINK = -Wl,--as-needed -Wl,-O1
LEANER_START = $(foreach f,$(LEANER_LINK),$(shell echo 'int main() {}' | \
  $(CXX) -Werror $(f) -x c++ - -o /dev/null 2>/dev/null && echo $(f)))
RELEASE_FLAGS = -DCMAKE_C_FLAGS="$(call BUILDFLAGS,CFLAGS) $(call BUILDFLAGS,CPPFLAGS) $(MORE_HARDENING)" \
  -DCMAKE_CXX_FLAGS="$(call BUILDFLAGS,CXXFLAGS) $(call BUILDFLAGS,CPPFLAGS) $(MORE_HARDENING)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(call BUILDFLAGS,LDFLAGS) $(LEANER_START)" \
  -DKEYLOOM_STATIC=$(if $(filter 1 ON,$(RELEASE_STATIC)),ON,OFF) \
  -DKEYLOOM_STATIC_LIBRARIES=$(if $(filter 1 ON,$(RELEASE_LINK_IN)),ON,OFF)
# dpkg-buildflags chooses the optimisation (-O2, as Debian builds every package); CMake's -O3 only
# without it. GCC 12 at -O3 also warns falsely of overlapping copies in std::string's operator+.
ifneq ($(call BUILDFLAGS,CXXFLAGS),)
RELEASE_FLAGS += -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
endif
JOBS ?= $(shell nproc)
ARGS ?=
CTEST_ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
DESTDIR ?=

.PHONY: all deps deps-build configure configure-release build run test bench install package fuzz format clean

all: build

deps:
	@scripts/install-deps

deps-build:
	@scripts/install-deps --build

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

configure-release: deps-build
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DKEYLOOM_SANITIZE=OFF -DKEYLOOM_WERROR=$(WERROR) $(RELEASE_FLAGS) >/dev/null

# Only the program is built (see scripts/run), then the wizard runs. Its failures are its own to
# report: make speaks up only when the build fails.
run: configure
	@scripts/run $(BUILD) $(JOBS) $(ARGS) || [ $$? -ne 125 ]

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: build
	@set -e; found=; for b in $(BUILD)/bench/*_bench; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$b"; "$$b"; done; \
	  [ -n "$$found" ] || echo "no benchmarks built in $(BUILD)/bench"

install: configure-release
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix $(PREFIX) --strip

# cpack under umask 022, as Debian's package builds run: the package's folders are 0755 and the
# archive's members 0644 whatever the caller's umask.
package: configure-release
	@scripts/install-deps --build file  # CPack finds the libraries the binary needs with it
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@cd $(RELEASE_BUILD) && umask 022 && cpack -G DEB

fuzz:
	@scripts/install-deps --fuzz
	@fuzz/run -t $(FUZZ_SECONDS) -j $(JOBS)

format:
	@find src tests bench \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print0 | xargs -0 -r clang-format -i

clean:
	@rm -rf $(BUILD) $(RELEASE_BUILD) build build-asan build-release build-release-static build-release-shared build-ci
