# The two commands of the README, and the rest.
PRESETS ?= dev i686 release
JOBS ?= $(shell nproc)

.PHONY: demo inspect test bootstrap build-% test-% clean
.DEFAULT_GOAL := demo

bootstrap:
	@tools/bootstrap.sh

build-%: bootstrap
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

test-%: build-%
	ctest --preset $* -j $(JOBS)

# Builds every preset and runs every test.
test: bootstrap
	@set -e; for p in $(PRESETS); do \
	  echo "== preset $$p"; \
	  $(MAKE) --no-print-directory test-$$p; \
	done
	@if [ "$(WINDOWS_STAGE)" = 1 ]; then echo "== preset windows-i686"; $(MAKE) --no-print-directory test-windows; fi

# The main job: the headless demo game; writes out/demo.gif and out/demo.png.
demo: build-release
	build/release/bin/kv-demo --out out

# What the plugin registers, through the host.
inspect: build-release
	build/release/bin/kv-inspect

clean:
	rm -rf build out

# The benchmarks of the release build: the scene benchmark's table, with the
# other benchmark programs' results added to it; fails on a wrong frame.
.PHONY: bench
bench: build-release
	@tools/bench.sh build/release/bin

# The demo game in a window (SDL2, on the real clock): arrows steer, Space
# fires, a click ends it. Without a display it says so.
.PHONY: play
play: build-release
	@if [ -x build/release/bin/kv-play ]; then build/release/bin/kv-play; \
	else echo "kv-play was not built: SDL2 was not found (apt-get install libsdl2-dev)"; exit 1; fi

# The module users install, for 32-bit Windows (the windows-i686 preset:
# optimised, assertions and bounds checks kept), and nothing else built: the
# folder build/windows-i686/dist/KVSpriteSurface600 (the module, kv-inspect.exe,
# the reference page, the licence) and its zip beside it. `make dist` is the same.
.PHONY: windows dist
windows:
	@tools/bootstrap.sh --windows
	cmake --preset windows-i686 >/dev/null
	cmake --build --preset windows-i686 -j $(JOBS) --target dist

dist: windows

# The Windows module and the whole suite on a real GDI: the windows-i686
# preset, its tests run under Wine (skipped, saying why, where the cross
# compiler or Wine cannot be had). `make test WINDOWS_STAGE=0` leaves it out.
WINDOWS_STAGE ?= 1
.PHONY: test-windows
test-windows: bootstrap
	@JOBS=$(JOBS) tools/test-windows.sh

# The robustness fuzzer: the random tester's calls driven by libFuzzer with
# clang, ASan and UBSan, in a build tree of its own (build/fuzz). It runs for
# FUZZ_SECONDS in fuzz/corpus-run, which starts from the seeds of fuzz/corpus
# and keeps what it learns; any crash goes to build/fuzz/ (a test of a
# planted fault first shows that a crash leaves its input there).
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	@tools/bootstrap.sh clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz -G Ninja >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	ctest --test-dir build/fuzz --output-on-failure
	mkdir -p fuzz/corpus-run
	cp -n fuzz/corpus/* fuzz/corpus-run/
	build/fuzz/robust_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=6144 \
	  -artifact_prefix=build/fuzz/ fuzz/corpus-run
