# Thin wrapper around CMake.
#   make run ARGS="-config x.yaml"   build and run the wizard
#   make test                        build and run every test (SANITIZE=1: under ASan/UBSan)
#   make bench                       build and run the benchmarks
#   make install PREFIX=/usr/local   install the optimised, stripped binary and the man page
#   make package                     build a Debian package (in $(RELEASE_BUILD))
#   make fuzz FUZZ_SECONDS=60        build the libFuzzer targets with clang, run each that long
# Warnings are errors here (WERROR=OFF lets them pass).
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD ?= build-asan
CMAKE_FLAGS += -DKEYLOOM_SANITIZE=ON
else
BUILD ?= build
CMAKE_FLAGS += -DKEYLOOM_SANITIZE=OFF
endif
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= ON
CMAKE_FLAGS += -DKEYLOOM_WERROR=$(WERROR)
# What a packager builds: optimised, the program alone; `install` and `package` use it.
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps configure configure-release build run test bench install package fuzz format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

configure-release: deps
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DKEYLOOM_SANITIZE=OFF -DKEYLOOM_WERROR=$(WERROR) >/dev/null

# Only the program is built (see scripts/run), then the wizard runs. Its failures are its own to
# report: make speaks up only when the build fails.
run: configure
	@scripts/run $(BUILD) $(JOBS) $(ARGS) || [ $$? -ne 125 ]

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@set -e; found=; for b in $(BUILD)/bench/*_bench; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$b"; "$$b"; done; \
	  [ -n "$$found" ] || echo "no benchmarks built in $(BUILD)/bench"

install: configure-release
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@cmake --install $(RELEASE_BUILD) --prefix $(PREFIX) --strip

package: configure-release
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@cd $(RELEASE_BUILD) && cpack -G DEB

fuzz:
	@scripts/install-deps --fuzz
	@fuzz/run -t $(FUZZ_SECONDS)

format:
	@find src tests bench \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print0 | xargs -0 -r clang-format -i

clean:
	@rm -rf $(BUILD) $(RELEASE_BUILD) build build-asan build-release build-ci
