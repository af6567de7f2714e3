BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)
# WERROR=ON turns warnings into errors (CI).
WERROR ?= OFF

.PHONY: all deps configure build program run test clean bench

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DSPRYLO_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: no tests, no benchmarks.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sprylo

run: program
	$(BUILD)/sprylo $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done
	@for s in bench/*.sh; do echo "== $$s"; bash $$s $(BUILD)/sprylo; done

clean:
	rm -rf $(BUILD)
