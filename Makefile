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
