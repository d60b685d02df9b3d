# The two commands of the README, and the rest.
PRESETS ?= dev i686 release
JOBS ?= $(shell nproc)

.PHONY: demo test bootstrap build-% test-% clean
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

# The main job: the headless demo.
demo: build-release
	build/release/bin/kv-inspect

clean:
	rm -rf build out
