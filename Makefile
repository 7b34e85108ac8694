# Thin wrapper around CMake.
#   make run ARGS="-config x.yaml"   build and run the wizard
#   make test                        build and run every test (SANITIZE=1: under ASan/UBSan)
#   make bench                       build and run the benchmarks
#   make install PREFIX=/usr/local   install the binary and the man page
#   make package                     build a Debian package (in $(BUILD))
#   make fuzz FUZZ_SECONDS=60        build the libFuzzer targets with clang, run each that long
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD ?= build-asan
CMAKE_FLAGS += -DKEYLOOM_SANITIZE=ON
else
BUILD ?= build
CMAKE_FLAGS += -DKEYLOOM_SANITIZE=OFF
endif
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench install package fuzz format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program, and quietly (the build's output shows only when it fails), so that the
# wizard's own output stands alone.
run: configure
	@out=$$(cmake --build $(BUILD) -j $(JOBS) --target keyloom-init 2>&1) || { printf '%s\n' "$$out" >&2; exit 1; }
	@$(BUILD)/keyloom-init $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@set -e; found=; for b in $(BUILD)/bench/*_bench; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$b"; "$$b"; done; \
	  [ -n "$$found" ] || echo "no benchmarks built in $(BUILD)/bench"

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cd $(BUILD) && cpack -G DEB

fuzz:
	@scripts/install-deps --fuzz
	@fuzz/run -t $(FUZZ_SECONDS)

format:
	@find src tests bench \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print0 | xargs -0 -r clang-format -i

clean:
	@rm -rf $(BUILD) build build-asan
